/*
 * Turns a number of pieces into a price from two lab lists: the article tree kept by the base
 * class and the transfer list held here. The homog_min entries of the transfer list give a
 * discount level for the quantity, the level with a delivery type and an input source picks a
 * price element, and its cents become currency units. The two lists are set separately, and
 * pricing by level needs both.
 */
#include "protocols/dodi/BRXTCIData.h"

#include "protocols/dodi/DODICore.h"

#include "helpers/LMLog.h"
#include "helpers/XMLTree.h"
#include "model/cart/BRShoppingCart.h"
#include "model/product/BRProduct.h"

namespace {

const QString kHomogMin = QStringLiteral("homog_min");
const QString kLevel = QStringLiteral("level");

int intAttribute(const XMLTreePtr &node, const QString &name)
{
    return node->attributeNamed(name).trimmed().toInt();
}

} // namespace

void BRXTCIData::setXMLTree(const XMLTreePtr &tree)
{
    BRProtocolData::setXMLTree(tree);
    if (!tree)
        return;
    // A tree without a size element resets both values to zero, whereas a null tree has already
    // returned with them untouched.
    const XMLTreePtr size = tree->childNamed(QStringLiteral("size"));
    m_dotsPerMM = size ? intAttribute(size, QStringLiteral("dots_per_mm")) : 0;
    m_pictureSize = size ? QSizeF(intAttribute(size, QStringLiteral("width")), intAttribute(size, QStringLiteral("height")))
                         : QSizeF(0, 0);
}

int BRXTCIData::levelForQuantity(int quantity) const
{
    int level = 0;
    // Starting at -1 lets a minimum of 0 count. With minima 1, 50 and 100 for levels 0, 1 and 2, a
    // quantity of 75 ends at level 1 in whatever order the entries come; below every minimum the
    // level stays 0.
    int bestMinimum = -1;
    // Among equal minima the first entry wins.
    for (const XMLTreePtr &entry : childElements(m_transferData, kHomogMin)) {
        const int minimum = entry->description().trimmed().toInt();
        if (minimum <= quantity && minimum > bestMinimum) {
            bestMinimum = minimum;
            level = intAttribute(entry, kLevel);
        }
    }
    return level;
}

int BRXTCIData::numberOfPrices() const
{
    // The first level applies from one piece whether or not the lab writes
    // it out; written out, it is no tier of its own.
    int levels = 1;
    for (const XMLTreePtr &entry : childElements(m_transferData, kHomogMin))
        if (intAttribute(entry, kLevel) != 0)
            ++levels;
    return levels;
}

int BRXTCIData::quantityForPriceNumber(int number) const
{
    if (number == 1)
        return 1;
    // Price number n stands for level n - 1, so number 3 looks for the text "2"; a result of 0
    // means that no entry has that level.
    const QString level = QString::number(number - 1);
    for (const XMLTreePtr &entry : childElements(m_transferData, kHomogMin))
        if (entry->attributeNamed(kLevel) == level)
            return entry->description().trimmed().toInt();
    return 0;
}

QVariant BRXTCIData::priceInfo(const QVariant &selection) const
{
    const QVariantMap selector = selection.toMap();
    const XMLTreePtr tree = xmlTree();
    const XMLTreePtr prices = tree ? tree->childNamed(QStringLiteral("prices")) : nullptr;
    // A missing attribute or selector never matches.
    const auto matches = [&](const XMLTreePtr &price, const QString &attribute, const QString &key) {
        const QString value = price->attributeNamed(attribute);
        return !value.isNull() && selector.contains(key) && value == selector.value(key).toString();
    };
    for (const XMLTreePtr &price : childElements(prices, QStringLiteral("price"))) {
        if (matches(price, QStringLiteral("delivery_type"), DODIDeliveryType)
            && matches(price, QStringLiteral("input_source"), DODIInputSource)
            && matches(price, QStringLiteral("discount_level"), DODIDiscountLevel))
            return QVariantMap{{DODIPriceArtID, price->attributeNamed(QStringLiteral("art_id"))},
                               {DODIPrice, price->attributeNamed(QStringLiteral("price"))}};
    }
    return {};
}

float BRXTCIData::priceForQuantity(int quantity) const
{
    QVariantMap selector{{DODIDeliveryType, QStringLiteral("0")},
                         {DODIInputSource, QStringLiteral("0")},
                         {DODIDiscountLevel, QString::number(levelForQuantity(quantity))}};
    QVariant info = priceInfo(selector);
    // Delivery type 1 is tried only when type 0 has no price at this level; the input source stays
    // 0 both times.
    if (!info.isValid()) {
        selector.insert(DODIDeliveryType, QStringLiteral("1"));
        info = priceInfo(selector);
    }
    if (!info.isValid()) {
        LMLogWarn("WARNING : No Price found");
        return 0.0f;
    }
    // The text holds whole cents: "1250" gives 12.5, and text that is no integer gives 0.
    return float(info.toMap().value(DODIPrice).toString().trimmed().toInt()) / 100.0f;
}

float BRXTCIData::defaultPriceForProduct(const BRProduct *product) const
{
    // Stays 0 without a product. The cart is asked with a shared pointer, so the product must be
    // owned by one, or the lock yields null.
    int quantity = 0;
    if (product)
        quantity = BRShoppingCart::sharedShoppingCart()->quantityOfProduct(
            std::const_pointer_cast<BRProduct>(product->weak_from_this().lock()));
    return priceForQuantity(quantity);
}

float BRXTCIData::defaultPriceForExclusivlyOrderedProductOfQuantity(int quantity) const
{
    return priceForQuantity(quantity);
}
