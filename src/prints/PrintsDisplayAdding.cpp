// The road by which pictures reach a print format: the entries (browser,
// drops, pastes, camera), the format suggestion, the group, count and value
// checks, one picture's addition and removal, and the cart's recalculation.
#include "prints/PrintsDisplay.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QPushButton>
#include <QUrl>

#include "core/BRBundleKeys.h"
#include "core/BRPreferences.h"
#include "helpers/LMExtensions.h"
#include "helpers/LMFileFormats.h"
#include "helpers/LMLocalizedString.h"
#include "helpers/LMLog.h"
#include "helpers/LMRunAlertPanel.h"
#include "images/BRImage.h"
#include "images/BRImageDataReader.h"
#include "images/BRImagePool.h"
#include "images/LMImageUseTracker.h"
#include "model/cart/BRShoppingCart.h"
#include "model/cart/LMCartFullAlert.h"
#include "model/cart/LMCartPackage.h"
#include "model/protocol/LMProtocolController.h"
#include "model/protocol/TMSProtocol.h"
#include "platform/PropertyList.h"
#include "preferences/LMProtocolWork.h"
#include "prints/BRListTableView.h"
#include "prints/BRPrintsImageView.h"

namespace {
const QString kAddingImagePathKey = QStringLiteral("ImagePath");
const QString kAddingCountKey = QStringLiteral("count");
const QString kAddingIndexPrintKey = QStringLiteral("IndexPrint");
const QString kAddingIndexTitleKey = QStringLiteral("IndexTitle");
const QString kAddingPocketKey = QStringLiteral("is_pocket");
// As the ratio of a picture or of a format this matches every other ratio, so it never leads to a
// format suggestion. It also stands in for a picture whose size has not been read yet.
const QString kAddingVarRatio = QStringLiteral("var");

// Accepts both shapes a description may have, a map with the path under "ImagePath" or the bare
// path. Anything else gives an empty path, which the callers must check before they ask the pool.
QString pathOfDescription(const QVariant &description)
{
    if (description.metaType() == QMetaType::fromType<QVariantMap>())
        return description.toMap().value(kAddingImagePathKey).toString();
    if (description.metaType() == QMetaType::fromType<QString>())
        return description.toString();
    return {};
}

// A property list of picture paths; none when it is anything else.
std::optional<QVariantList> picturePathsOfPropertyList(const QByteArray &data)
{
    // Data that cannot be parsed become an invalid variant here, so the type check below turns
    // them away together with lists of another kind.
    const QVariant list = PropertyList::fromData(data).value_or(QVariant());
    if (list.metaType() != QMetaType::fromType<QVariantList>())
        return std::nullopt;
    // One bad element rejects the whole list: a valid path followed by an empty one gives none,
    // not a list of one. An empty list passes and comes back empty, so callers still have to check
    // for that.
    for (const QVariant &path : list.toList())
        if (path.metaType() != QMetaType::fromType<QString>() || path.toString().isEmpty())
            return std::nullopt;
    return list.toList();
}

// The cart keeps the lab's totals for the cart panel and the order; a
// failed calculation (none, or empty) leaves the last ones.
void keepCartTotals(BRShoppingCart &cart, const std::optional<QVariantMap> &totals)
{
    if (totals && !totals->isEmpty())
        cart.setPriceInfo(*totals);
}

// The path must already be canonical; only the folder is resolved here. The slash added to the
// folder keeps a neighbour with the same beginning out: "/data/ab/x.jpg" is not inside "/data/a".
// A folder that does not exist resolves to an empty path and contains nothing.
bool isInsideFolder(const QString &canonicalPath, const QString &folder)
{
    const QString canonicalFolder = QFileInfo(folder).canonicalFilePath();
    return !canonicalFolder.isEmpty() && canonicalPath.startsWith(canonicalFolder + u'/');
}
} // namespace

// May be null, so each use in this file checks it first. Without a protocol the mixable groups
// stay as they were and no prices are calculated.
TMSProtocol *PrintsDisplay::protocol() const
{
    return LMProtocolController::sharedController()->networkProtocol();
}

// ---- Entries

void PrintsDisplay::addImagesWithAttributesToSelectedProduct(const QVariantList &descriptions)
{
    QStringList unreadable;
    std::vector<std::shared_ptr<BRImage>> unread;
    const QVariantList readable = readablePictures(descriptions, &unreadable, &unread);
    // 1. Keep the pictures the customer confirms for the selected format.
    const QVariantList pictures = confirmAddImagesWithAttributesToSelectedProduct(readable);
    // Read after the confirmation on purpose: a suggestion the customer accepts switches the
    // selected format, lays pictures there through this same method, and then sets the selection
    // back.
    const BRProductPtr format = selectedProduct();
    if (!pictures.isEmpty() && format) {
        // 2. Ask the lab whether groups may mix.
        BRShoppingCart *cart = shoppingCart();
        if (TMSProtocol *lab = protocol())
            cart->setMixableGroups(lab->canMixGroup(cart->group()));
        // 3. and 4. Add the pictures when the cart accepts the format's group.
        if (cart->allowChangeToGroup(format->categoryName()))
            addBatch(pictures, format);
    }
    // Runs even when nothing was laid, because it is also what names the unreadable pictures.
    // Pictures of unknown size always pass the confirmation as matching, so this format is the one
    // to look for them on.
    checkOnceRead(std::move(unread), format, unreadable);
}

// Records whose path is empty or gives no image from the pool are logged and dropped without
// telling the customer; the rest go on as one batch.
void PrintsDisplay::addCapturedImages(const QVariantList &records)
{
    QVariantList collected;
    for (const QVariant &value : records) {
        const QVariantMap record = value.toMap();
        const QString path = record.value(kAddingImagePathKey).toString();
        const std::shared_ptr<BRImage> image = path.isEmpty() ? nullptr : BRImagePool::pool()->imageForPath(path);
        if (!image) {
            LMLogWarn("could not get captured image with attributes %@ from pool", record);
            continue;
        }
        // The confirmation step builds its pictures from the image's own attributes and not from
        // the description it receives, so what the record says has to be stored on the image
        // before the batch starts.
        image->setAttributes(record);
        collected.append(record);
    }
    if (!collected.isEmpty())
        addImagesWithAttributesToSelectedProduct(collected);
}

// Answers true for every drag, even one with no data or with nothing that can be laid. The list's
// own pasteboard type wins over file URLs when a drag carries both.
bool PrintsDisplay::listTableViewReceivedDrag(const QMimeData *data)
{
    if (!data)
        return true;
    QVariantList descriptions;
    QStringList unreadable;
    if (data->hasFormat(BRListTableView::PasteboardType)) {
        descriptions = picturePathsOfPropertyList(data->data(BRListTableView::PasteboardType)).value_or(QVariantList());
    } else {
        QStringList files;
        for (const QUrl &url : data->urls())
            if (url.isLocalFile())
                files << url.toLocalFile();
        // Files the pool does not accept are kept by name, so that they appear in the same alert
        // as pictures that turn out to be unreadable later. URLs that are not local files were
        // left out before this and are not named.
        const QStringList accepted = BRImagePool::pool()->addSupportedImages(files);
        for (const QString &file : files) {
            if (accepted.contains(file))
                descriptions << file;
            else
                unreadable << file;
        }
    }
    syncProductImageView();
    addDroppedOrPasted(descriptions, unreadable);
    return true;
}

bool PrintsDisplay::listTableViewReceivedPaste(QObject *)
{
    const QMimeData *data = QApplication::clipboard()->mimeData();
    const QVariantList paths = data && data->hasFormat(BRListTableView::PasteboardType)
                                   ? picturePathsOfPropertyList(data->data(BRListTableView::PasteboardType)).value_or(QVariantList())
                                   : QVariantList();
    // Unlike a drop, a paste without usable paths answers false and changes nothing. A clipboard
    // without data, one of another type and a malformed list all end here as an empty list.
    if (paths.isEmpty())
        return false;
    syncProductImageView();
    addDroppedOrPasted(paths, {});
    return true;
}

// The unreadable list arrives with the files already refused and is extended by the readability
// check, which runs before the confirmation because its result is the confirmation's argument.
void PrintsDisplay::addDroppedOrPasted(const QVariantList &descriptions, QStringList unreadable)
{
    std::vector<std::shared_ptr<BRImage>> unread;
    const QVariantList pictures =
        confirmAddImagesWithAttributesToSelectedProduct(readablePictures(descriptions, &unreadable, &unread));
    // Each picture's own group check applies; there is none for the batch.
    if (!pictures.isEmpty() && selectedProduct())
        addBatch(pictures, selectedProduct());
    tableView()->viewport()->update();
    checkOnceRead(std::move(unread), selectedProduct(), unreadable);
}

bool PrintsDisplay::addImageWithAttributesToSelectedProduct(const QVariantMap &attributes)
{
    // The row selected in the list becomes the selected format first, since everything below works
    // on the selected format.
    setSelectedProduct(selectedProductInListView());
    bool added = false;
    if (selectedProduct()) {
        QStringList unreadable;
        std::vector<std::shared_ptr<BRImage>> unread;
        // The result serves only as a yes or no: the picture is laid with the attributes given,
        // and no format is suggested at this point. If its size is still unknown, the later check
        // can take it off again although this method answered true.
        if (!readablePictures({attributes}, &unreadable, &unread).isEmpty())
            added = addImageWithAttributes(attributes, selectedProduct());
        checkOnceRead(std::move(unread), selectedProduct(), unreadable);
    }
    updateDetailViewForCurrentProduct();
    return added;
}

QVariantList PrintsDisplay::readablePictures(const QVariantList &descriptions, QStringList *unreadable,
                                             std::vector<std::shared_ptr<BRImage>> *unread) const
{
    // A picture whose size was never read is laid at once and checked once
    // the size reader has it (checkOnceRead): a thousand files read here
    // would hold the window.
    QVariantList readable;
    for (const QVariant &description : descriptions) {
        const QString path = pathOfDescription(description);
        const std::shared_ptr<BRImage> image = path.isEmpty() ? nullptr : BRImagePool::pool()->imageForPath(path);
        const std::optional<BRImageData> known = image ? image->knownImageData() : std::nullopt;
        // Three cases: a known size that is not empty is readable; an unknown size is readable for
        // now and also noted in unread; a known but empty size, a failed load or no image at all
        // counts as unreadable.
        if (image && !image->failedToLoad() && (!known || !known->pixelSize.isEmpty())) {
            readable.append(description);
            if (!known)
                unread->push_back(image);
        } else {
            LMLogWarn("picture %@ cannot be read and is not laid on", path);
            unreadable->append(path.isEmpty() ? description.toString() : path);
        }
    }
    return readable;
}

void PrintsDisplay::checkOnceRead(std::vector<std::shared_ptr<BRImage>> images, const BRProductPtr &format,
                                  const QStringList &unreadable)
{
    // The customer is told once, of all the pictures left out.
    if (images.empty() || !format) {
        alertUnreadable(unreadable);
        return;
    }
    // The callback holds its own copies of the image pointers, the format and the names, so they
    // outlive this call. The customer may have changed the prints by the time it runs, which is
    // why laidPicturesRead looks each picture up again.
    BRImageDataReader::sharedReader()->readImageData(images, this, [this, images, format, unreadable] {
        laidPicturesRead(images, format, unreadable);
    });
}

// Works in passes: take off what has no size, collect what has the wrong ratio, ask once about a
// better format, then move the collected pictures. Additions and removals on this format skip
// their own refresh, and one refresh follows for all.
void PrintsDisplay::laidPicturesRead(const std::vector<std::shared_ptr<BRImage>> &images, const BRProductPtr &format,
                                     QStringList unreadable)
{
    const BRPrintsCartItemPtr item = shoppingCart()->printsCartItemForProduct(format);
    QVariantList mismatching;
    QString lastRatio;
    bool changed = false;
    for (const std::shared_ptr<BRImage> &image : images) {
        const QString path = image->path();
        const LMPrintEntry entry = item ? item->dictionaryForImageAtPath(path) : LMPrintEntry();
        // The picture may never have been laid, because the batch was refused, or may have been
        // removed while its size was being read. Index prints stay on their format whatever their
        // ratio.
        if (entry.isNull() || entry.indexPrint)
            continue;
        // 1. A picture without a size leaves the format it was laid on.
        const std::optional<BRImageData> known = image->knownImageData();
        if (!known || known->pixelSize.isEmpty()) {
            LMLogWarn("picture %@ cannot be read and is taken off", path);
            // The two false arguments mean all copies go, and no refresh happens here; the block
            // for changed below does it once.
            removeImageWithAttributes({{kAddingImagePathKey, path}}, format, false, false);
            unreadable << path;
            changed = true;
            continue;
        }
        // 2. One of another side ratio goes where it would have gone had
        // its size been known when it was laid: after the others, or to the
        // format the customer takes instead.
        const QString ratio = image->simpleRatio();
        const QString formatRatio = item->simpleRatioOfFormat();
        if (ratio != formatRatio && ratio != kAddingVarRatio && formatRatio != kAddingVarRatio) {
            QVariantMap attributes = image->attributes();
            attributes.insert(kAddingImagePathKey, path);
            // Keeps the number of copies when the picture is laid again on the same format: an
            // entry with 3 copies is removed and addOneImage then lays 3, where a missing count
            // would lay 1.
            attributes.insert(kAddingCountKey, entry.count);
            mismatching << attributes;
            lastRatio = ratio;
        }
    }
    // The customer is asked before anything is moved, and once for all the pictures. When they
    // differ in ratio among themselves, the last one decides which format is looked for. A
    // mismatch exists only where there is an item, so the item passed on is never null.
    const BRPrintsCartItemPtr suggested = mismatching.isEmpty() ? nullptr : acceptedSuggestion(item, lastRatio);
    // All are taken off before any is laid again. Laid again in the same order, they end up behind
    // the pictures that matched, and the copies taken off no longer count when addOneImage checks
    // the room.
    for (const QVariant &picture : std::as_const(mismatching)) {
        removeImageWithAttributes(picture.toMap(), format, false, false);
        changed = true;
    }
    if (!suggested) {
        bool wasPresent = false;
        for (const QVariant &picture : std::as_const(mismatching))
            if (!addOneImage(picture.toMap(), format, &wasPresent))
                break;
    }
    // 3. The grid shows the format as it is now, the list and prices with it.
    if (changed) {
        // The grid may show another format by now; loading this one would then take the customer
        // away from what is on screen.
        if (m_printsObject && m_printsObject->product() == format)
            reloadImageViewForProduct(format);
        recalculateCart();
        updateDetailViewForCurrentProduct();
        updateSummary();
        resetMixableGroupsWhenEmpty();
    }
    // Comes after the old format's refresh, because it switches the selection to the suggested
    // format and back, and goes through the whole entry path again with its group check.
    if (suggested)
        addToSuggestedFormat(mismatching, suggested);
    m_imageView->viewport()->update();
    tableView()->viewport()->update();
    alertUnreadable(unreadable);
}

void PrintsDisplay::alertUnreadable(const QStringList &unreadable) const
{
    if (unreadable.isEmpty())
        return;
    QVariantList names;
    for (const QString &path : unreadable)
        names << QFileInfo(path).fileName();
    LMRunAlertPanel(LMLocalizedString(QStringLiteral("Some pictures could not be added")),
                    QStringLiteral("These pictures are missing or damaged and were not added: %@"), LMLocalizedString(QStringLiteral("OK")),
                    {}, {}, names);
}

// ---- Format suggestion

QVariantList PrintsDisplay::confirmAddImagesWithAttributesToSelectedProduct(const QVariantList &descriptions)
{
    // 1. The ratio the pictures should have.
    const BRPrintsCartItemPtr item = currentPrintsCartItem();
    // Without a prints item there is no ratio to compare with, so every picture matches. This also
    // means the suggestion below is never asked for with a null item.
    const QString formatRatio = item ? item->simpleRatioOfFormat() : kAddingVarRatio;
    // 2. Sort the pictures by whether their ratio matches.
    QVariantList matching;
    QVariantList mismatching;
    QString lastRatio;
    for (const QVariant &description : descriptions) {
        const QString path = pathOfDescription(description);
        const std::shared_ptr<BRImage> image = path.isEmpty() ? nullptr : BRImagePool::pool()->imageForPath(path);
        if (!image)
            continue;
        QVariantMap attributes = image->attributes();
        // An image without attributes still needs its path in the map, since addOneImage finds the
        // picture by it.
        if (attributes.isEmpty())
            attributes = {{kAddingImagePathKey, path}};
        // A size not read yet matches for now; the check once it is read asks again.
        const QString ratio = image->knownImageData() ? image->simpleRatio() : kAddingVarRatio;
        // Equal ratios match, and so does a variable ratio on either side. Only two fixed ratios
        // that differ make a mismatch.
        if (ratio == formatRatio || ratio == kAddingVarRatio || formatRatio == kAddingVarRatio) {
            matching.append(attributes);
        } else {
            mismatching.append(attributes);
            lastRatio = ratio;
        }
    }
    // 3. Offer a format that fits the mismatching pictures.
    if (!mismatching.isEmpty()) {
        if (const BRPrintsCartItemPtr suggested = acceptedSuggestion(item, lastRatio)) {
            addToSuggestedFormat(mismatching, suggested);
            mismatching.clear();
        } else {
            // Without an accepted suggestion the mismatching pictures are laid too, after the
            // matching ones. Of 5 pictures with 2 mismatching this returns all 5; with the
            // suggestion accepted it returns 3, and the other 2 have already been handed to the
            // other format.
            matching.append(mismatching);
        }
    }
    // 4. Only matching pictures go on.
    LMLogDebug("All attributes inputted: %d", int(descriptions.size()));
    LMLogDebug("imagesWithRightFormat confirmed: %d", int(matching.size()));
    LMLogDebug("imagesWithWrongFormat added: %d", int(mismatching.size()));
    return matching;
}

// Null means the pictures stay with their format: the edition does not suggest, no format fits, or
// the customer declined. The item is used without a null check as soon as suggesting is on, so
// callers must pass a real one.
BRPrintsCartItemPtr PrintsDisplay::acceptedSuggestion(const BRPrintsCartItemPtr &item, const QString &ratio) const
{
    BRPreferences *preferences = BRPreferences::preferences();
    // Both parts are needed: an edition without the key counts as not suggesting, whatever reading
    // the missing value would give.
    const bool suggesting =
        preferences->hasBundleKey(BRBundleCanSuggestFormat) && preferences->bundleBoolValue(BRBundleCanSuggestFormat);
    const BRPrintsCartItemPtr suggested = suggesting ? item->closestWithSimpleRatio(ratio, *shoppingCart()) : nullptr;
    if (suggested
        && LMRunAlertPanel(LMLocalizedString(QStringLiteral("msgDetermineOptimalFormatTitle")),
                           QStringLiteral("msgDetermineOptimalFormatMesssage"),
                           LMLocalizedString(QStringLiteral("msgDetermineOptimalFormatYes")),
                           LMLocalizedString(QStringLiteral("msgDetermineOptimalFormatNo")))
               == LMAlertDefaultReturn) {
        LMLogTrace("add to: %@", suggested->product()->productIDPath());
        return suggested;
    }
    if (suggesting)
        LMLogTrace("add wrong to right");
    return nullptr;
}

void PrintsDisplay::addToSuggestedFormat(const QVariantList &pictures, const BRPrintsCartItemPtr &suggested)
{
    const BRProductPtr previous = selectedProduct();
    const BRPrintsCartItemPtr shown = m_printsObject;
    // The entry method called next lays pictures on the selected format and takes no format of its
    // own, so the selection has to be moved for the duration of the call and restored afterwards.
    setSelectedProduct(suggested->product());
    addImagesWithAttributesToSelectedProduct(pictures);
    setSelectedProduct(previous);
    // The grid goes back to the format it showed.
    if (shown && m_printsObject != shown)
        reloadImageViewForProduct(shown->product());
    updateDetailViewForCurrentProduct();
}

// ---- One picture

bool PrintsDisplay::canAddCopyOfImageWithAttributes(const QVariantMap &attributes, const BRProductPtr &format) const
{
    const BRShoppingCart *cart = shoppingCart();
    const BRPrintsCartItemPtr item = cart->printsCartItemForProduct(format);
    if (!item)
        return true;
    const LMPrintEntry entry = item->dictionaryForImageAtPath(attributes.value(kAddingImagePathKey).toString());
    // A picture not on the format yet has no copies to add to, and a pocket format is not held to
    // the limit below, so both are allowed at this point. addOneImage checks the cart's room
    // separately.
    if (entry.isNull() || (format && extensions::boolValue(format->attribute(kAddingPocketKey))))
        return true;
    return entry.count + 1 <= cart->maxMoreToAddToProduct(format);
}

bool PrintsDisplay::addImageWithAttributes(const QVariantMap &attributes, const BRProductPtr &format, bool refreshingAll)
{
    // 1. Add the picture to the format.
    const BRProductPtr target = format ? format : selectedProduct();
    // Tells a new picture from more copies of one already laid. Only a new one needs the grid
    // loaded anew, because addOneImage updates the count of an existing cell itself.
    bool wasPresent = false;
    if (!addOneImage(attributes, target, &wasPresent))
        return false;
    // 7. Refresh the display unless a batch does it at the end.
    if (refreshingAll)
        refreshAfterAdding(target, !wasPresent);
    return true;
}

// Lays one picture without refreshing the views, so a batch can call it many times and refresh
// once. False means it was refused; wasPresent is written only after all checks have passed, so
// callers set it to false beforehand.
bool PrintsDisplay::addOneImage(const QVariantMap &attributes, const BRProductPtr &format, bool *wasPresent)
{
    if (!format)
        return false;
    BRShoppingCart *cart = shoppingCart();
    // 2. A change of group needs the cart's consent.
    if (cart->group() != format->categoryName()) {
        if (TMSProtocol *lab = protocol())
            cart->setMixableGroups(lab->canMixGroup(cart->group()));
        if (!cart->allowChangeToGroup(format->categoryName()))
            return false;
    }
    // 3. A count below 1 counts as 1.
    const int copies = std::max(attributes.value(kAddingCountKey).toInt(), 1);
    // 4. Refuse more copies than the cart has room for.
    const int room = cart->maxMoreToAddToProduct(format);
    // The request is refused as a whole and never cut down: with room for 2, asking for 3 copies
    // lays none, and the alert is given the 2.
    if (copies > room) {
        cartfullalert::run(room);
        return false;
    }
    // 5. A format without a prints item gets one.
    BRPrintsCartItemPtr item = cart->printsCartItemForProduct(format);
    if (!item)
        item = cart->addPrintsItemForFormat(format);
    // Follows the screen's mode at the moment of laying: true while an item opened from the cart
    // is edited, false while prints are being collected.
    item->setWillOrder(m_editMode);
    // Only further copies of a picture already laid can be refused here, since the question is
    // answered with true for a picture without an entry.
    if (!canAddCopyOfImageWithAttributes(attributes, format))
        return false;
    const QString path = attributes.value(kAddingImagePathKey).toString();
    // The use count is kept for each pair of format and picture, so the same picture on two
    // formats is counted separately. Removal builds the same key and must keep doing so, or the
    // count would never go back.
    const QString useKey = LMImageUseTracker::keyForProduct(format->productIDPath(), path);
    const LMPrintEntry entry = item->dictionaryForImageAtPath(path);
    *wasPresent = !entry.isNull();
    // The copies are added to those already there: 2 laid and 3 more make 5. Entry, grid cell and
    // use count all receive the total, not the difference. The method returns here, so the index
    // print mark and title are set only when a picture is first laid.
    if (*wasPresent) {
        const int count = entry.count + copies;
        item->setCountForImageAtPath(path, count);
        m_imageView->setImageCountForImageAtPath(count, path);
        LMImageUseTracker::sharedTracker()->setUseCount(count, useKey);
        m_addCopyButton->setEnabled(canAddCopyOfImageWithAttributes(attributes, format));
        return true;
    }
    // 6. Add the copies and remember the picture's use.
    item->addImage(path, copies);
    if (attributes.contains(kAddingIndexPrintKey))
        item->setIndexPrintForImageAtPath(attributes.value(kAddingIndexPrintKey).toBool(),
                                          attributes.value(kAddingIndexTitleKey).toString(), path);
    LMImageUseTracker::sharedTracker()->setUseCount(copies, useKey);
    return true;
}

void PrintsDisplay::refreshAfterAdding(const BRProductPtr &format, bool reloadGrid)
{
    // 8. Bring grid, cart, detail and summary up to date.
    if (reloadGrid)
        reloadImageViewForProduct(format);
    // Comes before the detail panel and the summary so that they show the new totals when these
    // are calculated at once. When a worker asks the lab instead, its finish refreshes both again.
    recalculateCart();
    updateDetailViewForCurrentProduct();
    tableView()->viewport()->update();
    updateSummary();
    if (reloadGrid)
        m_imageView->viewport()->update();
    else
        endEditing();
}

void PrintsDisplay::addBatch(const QVariantList &pictures, const BRProductPtr &format)
{
    // Laid without refreshing, then shown once: also when a refusal ends the
    // batch, and with the grid loaded anew when any picture is new on it.
    bool added = false;
    bool anyNew = false;
    // The first refusal ends the batch, but what was laid before it stays: if the third of 5
    // pictures is refused, two remain and are shown, and the last two are not tried.
    for (const QVariant &picture : pictures) {
        bool wasPresent = false;
        if (!addOneImage(picture.toMap(), format, &wasPresent))
            break;
        added = true;
        anyNew = anyNew || !wasPresent;
    }
    if (added)
        refreshAfterAdding(format, anyNew);
}

// With refreshingAll false only the entry, its cell count and the use count change; the caller
// must then reload the grid, recalculate and update the views, as laidPicturesRead does.
void PrintsDisplay::removeImageWithAttributes(const QVariantMap &attributes, const BRProductPtr &format,
                                              bool onlyRemoveOneCopy, bool refreshingAll)
{
    // 1. The given format, or the one selected in the list.
    const BRProductPtr target = format ? format : selectedProductInListView();
    // 2. Find the picture in the format's prints.
    const BRPrintsCartItemPtr item = shoppingCart()->printsCartItemForProduct(target);
    const QString path = attributes.value(kAddingImagePathKey).toString();
    // Stays -1 when the format has no prints item or the picture is not on it. Nothing is removed
    // then, though a requested refresh still takes place.
    const int index = item ? printentries::indexOfCartItemWithPath(item->images(), path) : -1;
    bool removed = false;
    if (index >= 0) {
        const int count = item->images().at(index).count;
        const QString useKey = LMImageUseTracker::keyForProduct(target->productIDPath(), path);
        LMImageUseTracker *tracker = LMImageUseTracker::sharedTracker();
        // With onlyRemoveOneCopy a count of 3 becomes 2 and the entry stays, while a count of 1
        // removes the entry. Without it the entry goes whatever its count.
        if (onlyRemoveOneCopy && count > 1) {
            // 3. Take one copy away.
            item->setCountForImageAtPath(path, count - 1);
            m_imageView->setImageCountForImageAtPath(count - 1, path);
            tracker->setUseCount(count - 1, useKey);
            if (!m_addCopyButton->isEnabled())
                m_addCopyButton->setEnabled(canAddCopyOfImageWithAttributes(attributes, target));
        } else if (!onlyRemoveOneCopy || count == 1) {
            // 3. and 4. Remove the last copy, or all of them.
            tracker->setUseCount(0, useKey);
            item->removeImageAtIndex(index);
            // Only a vanished entry requires the grid to be loaded anew; a lower count has already
            // been written to its cell.
            removed = true;
        }
    }
    // 5. Refresh the display unless a batch does it at the end.
    if (!refreshingAll)
        return;
    if (removed)
        reloadImageViewForProduct(target);
    m_imageView->viewport()->update();
    recalculateCart();
    updateDetailViewForCurrentProduct();
    updateSummary();
    resetMixableGroupsWhenEmpty();
}

void PrintsDisplay::resetMixableGroupsWhenEmpty()
{
    // Emptiness is judged by the grid and not by the cart, so callers must have loaded the grid
    // anew after a removal before they come here.
    if (m_imageView->numberOfImages() != 0)
        return;
    if (TMSProtocol *lab = protocol())
        shoppingCart()->setMixableGroups(lab->canMixGroup(QString()));
}

// ---- The cart's prices

void PrintsDisplay::recalculateCart()
{
    TMSProtocol *lab = protocol();
    BRShoppingCart *cart = shoppingCart();
    if (!lab)
        return;
    // One lab calculation at a time; one more follows for what changed meanwhile.
    if (m_labWork->isRunning()) {
        // A flag and not a counter: however many changes arrive during a calculation, one more run
        // covers them all, because it builds its request from the cart as it is then.
        m_recalculateAgain = true;
        return;
    }
    // No request means the protocol needs no answer from the lab for this cart, and the totals are
    // calculated right here before the method returns.
    const std::optional<QVariant> request = lab->labCartCalculationRequest(cart);
    if (!request) {
        keepCartTotals(*cart, lab->calculateCart(cart));
        return;
    }
    // The work is split in two: the outer function only sends the prepared request and brings back
    // the reply, and the function it returns writes to the cart and the views. Anything touching
    // the screen belongs in the second, as this class is for the main thread only.
    m_labWork->run([this, lab, request = *request]() -> LMProtocolWork::Finish {
        const QVariant reply = lab->askLabForCartCalculation(request);
        return [this, lab, reply] {
            // Fetched again instead of captured, so the reply is applied to the cart the screen
            // has when the lab answers.
            BRShoppingCart *current = shoppingCart();
            keepCartTotals(*current, lab->applyLabCartCalculation(current, reply));
            updateDetailViewForCurrentProduct();
            updateSummary();
            tableView()->viewport()->update();
            if (m_recalculateAgain) {
                // Cleared before the next run starts. Left set, it would make each finished
                // calculation start another one without end.
                m_recalculateAgain = false;
                recalculateCart();
            }
        };
    });
}

bool PrintsDisplay::isCalculatingPrices() const
{
    return m_labWork->isRunning();
}

// ---- Index prints

void PrintsDisplay::openIndexPrint(const QString &path) const
{
    // A cart file from elsewhere can name any file: only our own JPEG pages open.
    const QFileInfo file(path);
    // Resolves links and ".." parts, so the folder checks compare real locations. It is empty when
    // the file does not exist, and the page is then refused.
    const QString canonical = file.canonicalFilePath();
    const QString cartPath = shoppingCart()->filePath();
    // The cart may be stored as a folder or as a single file. For a folder the storage folder is
    // looked for within it, for a file beside it.
    const QString cartFolder = QFileInfo(cartPath).isDir() ? cartPath : QFileInfo(cartPath).absolutePath();
    const bool inside = !canonical.isEmpty()
        && (isInsideFolder(canonical, LMFileFormats::temporaryDirectory())
            || (!cartPath.isEmpty() && isInsideFolder(canonical, cartFolder + u'/' + cartpackage::StorageFolderName)));
    QFile data(canonical);
    // Looks at the content and not at the file's ending: the first three bytes must be those a
    // JPEG starts with. A shorter file or one that cannot be opened fails the comparison.
    const bool jpeg = file.isFile() && data.open(QIODevice::ReadOnly) && data.read(3) == QByteArray("\xFF\xD8\xFF", 3);
    if (!inside || !jpeg) {
        LMLogWarn("index print %@ is not opened: not a JPEG page of ours", path);
        return;
    }
    // Opens the resolved path that was checked above, not the one passed in, which might lead
    // there through a link.
    QDesktopServices::openUrl(QUrl::fromLocalFile(canonical));
}
