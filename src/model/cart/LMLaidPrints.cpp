/*
 * Turns the pictures laid but not marked to order into a list of plain maps, and lays them again
 * from such a list. Both directions share the key names below, so a key changed here no longer
 * matches lists already kept. The way back finds the prints item by its format's ID path, adds the
 * picture, and then sets cut, index title and print settings by the picture's path, which needs
 * the picture to be on the item first. An entry that cannot be laid is skipped and the rest go on.
 */
#include "model/cart/LMLaidPrints.h"

#include <QFileInfo>

#include <algorithm>

#include "helpers/LMLog.h"
#include "images/BRImagePool.h"
#include "model/cart/BRPrintsCartItem.h"
#include "model/cart/BRShoppingCart.h"
#include "model/product/BRProduct.h"

namespace {

const QString kLaidFormat = QStringLiteral("format");
const QString kLaidPath = QStringLiteral("path");
const QString kLaidCount = QStringLiteral("count");
const QString kLaidCut = QStringLiteral("cut");
const QString kLaidIndexPrint = QStringLiteral("indexPrint");
const QString kLaidIndexTitle = QStringLiteral("indexTitle");
const QString kLaidInfoName = QStringLiteral("printInfoName");
const QString kLaidInfoOperation = QStringLiteral("printOperation");
const QString kLaidInfoSettings = QStringLiteral("printSettings");
const QString kLaidOffset = QStringLiteral("offset");

// The settings a property list can hold; the offset goes as two numbers.
QVariantMap laidStorableSettings(const QVariantMap &userInfo)
{
    // Choosing by value type drops nested maps, images and other objects without a word. The
    // offset is left out even if its type would pass, because collect writes it under its own key
    // as two numbers.
    QVariantMap kept;
    for (auto it = userInfo.cbegin(); it != userInfo.cend(); ++it) {
        switch (it.value().typeId()) {
        case QMetaType::QString:
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::Double:
        case QMetaType::Bool:
            if (it.key() != LMPrintInfoOffsetKey)
                kept.insert(it.key(), it.value());
            break;
        default:
            break;
        }
    }
    return kept;
}

} // namespace

namespace laidprints {

QVariantList collect(const BRShoppingCart &cart)
{
    QVariantList kept;
    for (const BRPrintsCartItemPtr &item : cart.prints()) {
        if (!item->product())
            continue;
        for (const LMPrintEntry &entry : item->notOrderedImages()) {
            QVariantMap laid{{kLaidFormat, item->product()->productIDPath()},
                             {kLaidPath, entry.path},
                             {kLaidCount, entry.count},
                             {kLaidCut, entry.cut}};
            if (entry.indexPrint) {
                laid.insert(kLaidIndexPrint, true);
                laid.insert(kLaidIndexTitle, entry.indexTitle);
            }
            if (entry.printInfo) {
                laid.insert(kLaidInfoName, entry.printInfo->name());
                laid.insert(kLaidInfoOperation, entry.printInfo->printOperation());
                laid.insert(kLaidInfoSettings, laidStorableSettings(entry.printInfo->userInfo()));
                // A zero offset is not written; restore then reads an empty list and leaves the
                // new print info's offset as it was created.
                const QPointF offset = entry.printInfo->offsetPercentage();
                if (!offset.isNull())
                    laid.insert(kLaidOffset, QVariantList{offset.x(), offset.y()});
            }
            kept.append(laid);
        }
    }
    return kept;
}

int restore(BRShoppingCart &cart, const QVariantList &kept)
{
    int laidCount = 0;
    for (const QVariant &value : kept) {
        const QVariantMap laid = value.toMap();
        const QString path = laid.value(kLaidPath).toString();
        const QString formatID = laid.value(kLaidFormat).toString();
        BRPrintsCartItemPtr item;
        // The loop does not stop at a match, so the last of several items with the same format ID
        // takes the picture.
        for (const BRPrintsCartItemPtr &candidate : cart.prints())
            if (candidate->product() && candidate->product()->productIDPath() == formatID)
                item = candidate;
        if (!item || path.isEmpty() || !QFileInfo(path).isFile()) {
            LMLogWarn("a picture laid on %@ before the last quit is left out: %@", formatID,
                      item ? QStringLiteral("its file is gone") : QStringLiteral("the format is not offered"));
            continue;
        }
        // The pictures laid belong to one group, which the cart takes on as
        // the prints screen gave it to them.
        const QString group = item->product()->categoryName();
        // The first picture that gets this far gives an empty cart its group. Later entries of
        // another group are passed over without a warning and are not counted.
        if (cart.group().isEmpty())
            cart.setGroup(group);
        else if (cart.group() != group)
            continue;
        if (BRImagePool::pool()->addSupportedImages({path}).isEmpty())
            continue;
        item->setWillOrder(false);
        // A missing, zero or negative count becomes 1, while a kept 5 stays 5. A picture the item
        // refuses is not counted, and its cut and settings are never applied.
        if (!item->addImage(path, std::max(laid.value(kLaidCount).toInt(), 1)))
            continue;
        item->setAppliedCutForImageAtPath(laid.value(kLaidCut).toInt(), path);
        if (laid.value(kLaidIndexPrint).toBool())
            item->setIndexPrintForImageAtPath(true, laid.value(kLaidIndexTitle).toString(), path);
        if (laid.contains(kLaidInfoName)) {
            // The print info is made anew for the format as the item has it now, with only the
            // name, operation and plain settings taken from the list.
            const LMPrintInfoPtr info =
                LMPrintInfo::printInfoWithName(laid.value(kLaidInfoName).toString(), item->format(),
                                               laid.value(kLaidInfoOperation).toInt(), laid.value(kLaidInfoSettings).toMap());
            const QVariantList offset = laid.value(kLaidOffset).toList();
            if (offset.size() == 2)
                info->setOffsetPercentage(QPointF(offset.at(0).toDouble(), offset.at(1).toDouble()));
            item->setPrintInfo(info, path);
        }
        ++laidCount;
    }
    return laidCount;
}

} // namespace laidprints
