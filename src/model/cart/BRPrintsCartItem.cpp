/*
 * Keeps the pictures ordered as prints of one format, each with its copies, cut, print settings
 * and share of the upload estimate. Entries are found by path through an index built on first use,
 * so code that removes entries, replaces the list or changes paths must call entriesMoved before
 * the next lookup. Changes to copies or paths are also passed to the shared use tracker and kept
 * in a running total of the prints to order, and changes to the list end with imagesChanged.
 * Reading a cart file comes in through addImageWithDesign; saving and ordering start from
 * imagesToOrder.
 */
#include "model/cart/BRPrintsCartItem.h"

#include "designer/BRDElement.h"
#include "designer/BRDPageElement.h"
#include "designer/BRDPhotoElement.h"
#include "designer/BRDPictureElement.h"
#include "designer/BRDPrintElement.h"
#include "helpers/LMLog.h"
#include "images/BRImage.h"
#include "images/BRImagePool.h"
#include "images/LMImageProvider.h"
#include "images/LMImageUseTracker.h"
#include "model/cart/BRShoppingCart.h"
#include "model/printing/BRPrintProduct.h"
#include "model/printing/LMPrintsCutter.h"
#include "model/product/BRProduct.h"
#include "model/product/BRProtocolData.h"
#include "platform/NotificationCenter.h"

#include <QFileInfo>

#include <atomic>
#include <cmath>

namespace {

const QString kRefreshAllViews = QStringLiteral("refreshAllViews");
const QString kDefaultBioKey = QStringLiteral("default_bio");
const QString kDefChildKey = QStringLiteral("defchild");
const QString kDispNameKey = QStringLiteral("dispname");

// Adds up entries whether or not they are to be ordered, in 64 bits. The removing and restoring
// methods use it to set the item's estimate afresh from stored values, without opening a picture.
qint64 sumOfEstimates(const LMPrintEntryList &entries)
{
    qint64 sum = 0;
    for (const LMPrintEntry &entry : entries)
        sum += entry.estimatedSize;
    return sum;
}

// Without a product or its data the size is Qt's invalid one, -1 by -1, and closestWithSimpleRatio
// calculates with these numbers as they are.
QSizeF pictureSizeOf(const BRProductPtr &product)
{
    const BRProtocolDataPtr data = product ? product->protocolData() : nullptr;
    return data ? data->pictureSize() : QSizeF();
}

} // namespace

BRPrintsCartItem::BRPrintsCartItem()
{
    // The callback does not use what the notification carries; it looks for itself which picture
    // files are gone.
    NotificationCenter::defaultCenter()->addObserver(this, LMProviderNotesChanged,
                                                     [this](const Notification &) { removeVanishedImages(); });
}

BRPrintsCartItem::~BRPrintsCartItem() = default;

void BRPrintsCartItem::setProduct(const BRProductPtr &product)
{
    // The base class must store the product first, because defaultPaperType at the end reads it
    // back through product().
    BRCartItem::setProduct(product);
    m_format = BRPrintProduct::forProduct(product);
    const std::optional<QVariantMap> option =
        m_format ? LMPrintsCutter::sharedCutter()->defaultOptionForProduct(m_format) : std::nullopt;
    // Used for pictures added from now on and for paths not in the list; entries already there
    // keep the cut they have. Without a format or a default option it is 0.
    m_appliedCut = option ? option->value(LMCutOptionKey).toInt() : 0;
    m_paperType = defaultPaperType();
}

// ---- Entries

int BRPrintsCartItem::indexOfPath(const QString &path) const
{
    if (path.isEmpty())
        return -1;
    // Built at the first lookup after it was dropped. Going from the back lets the front win: with
    // one path at 0 and 2, the 2 is stored first and then overwritten by 0.
    if (!m_indexOfPath) {
        m_indexOfPath.emplace();
        // The first entry of a path counts, as in a search from the front.
        for (int index = int(m_images.size()) - 1; index >= 0; --index)
            m_indexOfPath->insert(m_images.at(index).path, index);
    }
    return m_indexOfPath->value(path, -1);
}

LMPrintEntry BRPrintsCartItem::dictionaryForImageAtPath(const QString &path) const
{
    // An unknown path gives an empty entry. The result is a copy, so changing it does not change
    // the list.
    const int index = indexOfPath(path);
    return index < 0 ? LMPrintEntry() : m_images.at(index);
}

namespace {
// Counts the calls of setUseCount, so that a test can tell how many a change to the list caused.
// Only the number matters and no other data hangs on it, hence the relaxed order.
std::atomic<qint64> g_useCountsSet{0};
} // namespace

qint64 BRPrintsCartItem::useCountsSetForTests()
{
    return g_useCountsSet.load(std::memory_order_relaxed);
}

// The key joins the product's ID path to the picture's path, so the same picture in two formats
// has two separate counts. The count is set, not added to; 0 takes the picture out of use for this
// format.
void BRPrintsCartItem::setUseCount(const QString &path, int count) const
{
    g_useCountsSet.fetch_add(1, std::memory_order_relaxed);
    const BRProductPtr format = product();
    LMImageUseTracker::sharedTracker()->setUseCount(
        count, LMImageUseTracker::keyForProduct(format ? format->productIDPath() : QString(), path));
}

bool BRPrintsCartItem::addImage(const QString &path, int count)
{
    // 1. and 2. Add to a picture already listed, within the count limit.
    int index = indexOfPath(path);
    if (index >= 0) {
        // A cart file may list one picture any number of times.
        const qint64 sum = qint64(m_images.at(index).count) + count;
        // Added in 64 bits because two int counts may not fit in an int. Refusing happens before
        // anything has changed; a sum equal to the limit is still accepted.
        if (sum > BRShoppingCart::productCountLimit()) {
            LMLogError("refusing %d more prints of one picture: it has %d already", count, m_images.at(index).count);
            return false;
        }
        m_images[index].count = int(sum);
    } else {
        LMPrintEntry entry;
        entry.path = path;
        entry.count = count;
        // A new entry takes over the item's order flag and default cut as they are now; later
        // changes of either do not reach it.
        entry.willOrder = m_willOrder;
        entry.cut = m_appliedCut;
        m_images.append(entry);
        index = int(m_images.size()) - 1;
        // Appending moves no other entry, so one insert keeps a built index right and no rebuild
        // is needed. An index not built yet is left for the next lookup.
        if (m_indexOfPath)
            m_indexOfPath->insert(path, index);
        // 4. The item's estimate stays the sum of its entries'; the
        // picture and its cut decide an entry's, not its count.
        m_images[index].estimatedSize = estimatedSizeWhenApplyingCut(m_images.at(index));
        setEstimatedSize(estimatedSizeInBytes() + m_images.at(index).estimatedSize);
    }
    // 3. Only this entry's count changed: recounting every entry for each
    // picture added made reading a cart of many pictures take their square.
    setUseCount(path, m_images.at(index).count);
    // Only the copies just added count: 3 more of an entry with 5 raise the total by 3. An entry
    // not to be ordered leaves it alone.
    if (m_images.at(index).willOrder)
        m_totalNumberOfPrints += count;
    LMLogDebug("estimated cart size is now: %d", estimatedSizeInBytes());
    // 5. Optimize pictures where the family asks for it.
    const BRProductPtr format = product();
    const BRProductPtr family = format ? format->parent() : nullptr;
    // The setting goes to two places because a new entry has no print info yet, and
    // setPrintInfoObject then only logs. The pooled image keeps it for that case, and
    // appliesOptimizationForImageAtPath falls back to it.
    if (family && family->attribute(kDefaultBioKey) == QLatin1String("1")) {
        setPrintInfoObject(true, LMPrintInfoOptimizationKey, path);
        BRImagePool::pool()->imageForPath(path)->setAppliesOptimization(true);
    }
    emit imagesChanged();
    return true;
}

void BRPrintsCartItem::setCountForImageAtPath(const QString &path, int count)
{
    const int index = indexOfPath(path);
    if (index < 0) {
        LMLogError("image not found to set count: %@", path);
        return;
    }
    // Only this entry's count moves: recounting every entry made a batch of
    // copies of every picture quadratic.
    LMPrintEntry &entry = m_images[index];
    // The difference has to be taken before the entry's count is overwritten: going from 5 to 2
    // copies changes the total by -3. The size estimate does not depend on the count and stays.
    if (entry.willOrder)
        m_totalNumberOfPrints += count - entry.count;
    entry.count = count;
    setUseCount(path, count);
    emit imagesChanged();
}

void BRPrintsCartItem::removeAllImages()
{
    // The use counts are cleared while the list still exists, since the paths are needed to find
    // them.
    for (const LMPrintEntry &entry : std::as_const(m_images))
        setUseCount(entry.path, 0);
    m_images.clear();
    entriesMoved();
    m_totalNumberOfPrints = 0;
    setEstimatedSize(0);
    emit imagesChanged();
}

void BRPrintsCartItem::replaceImagePaths(const QHash<QString, QString> &paths)
{
    bool replaced = false;
    for (LMPrintEntry &entry : m_images) {
        const auto found = paths.constFind(entry.path);
        if (found == paths.constEnd())
            continue;
        // Clears the count under the old path; updateCount sets the new ones after the loop and
        // not within it. With a replaced by b and b by c, the second step clears b, which the
        // first entry has just taken, and updateCount puts it right.
        setUseCount(entry.path, 0);
        entry.path = found.value();
        replaced = true;
    }
    if (!replaced)
        return;
    // The index still holds the old paths here, so it must go before anything looks up a new one.
    entriesMoved();
    updateCount();
    emit imagesChanged();
}

void BRPrintsCartItem::removeImageAtIndex(int index)
{
    if (index < 0 || index >= m_images.size())
        return;
    setUseCount(m_images.at(index).path, 0);
    m_images.removeAt(index);
    entriesMoved();
    // Added up anew from the remaining entries, which keeps the item's estimate equal to their
    // sum.
    setEstimatedSize(sumOfEstimates(m_images));
    LMLogDebug("estimated cart size is now: %d", estimatedSizeInBytes());
    updateCount();
    emit imagesChanged();
}

void BRPrintsCartItem::removeImages(const LMPrintEntryList &entries)
{
    // Entries are matched by path alone, so callers may pass copies with outdated counts or
    // settings. Paths not in the list are passed over.
    for (const LMPrintEntry &entry : entries) {
        const int index = indexOfPath(entry.path);
        if (index < 0)
            continue;
        setUseCount(entry.path, 0);
        m_images.removeAt(index);
        // Needed inside the loop: removing position 0 of three moves the entry at 2 to 1, and the
        // next lookup must find it there. The estimate and the total do not matter to the lookups
        // and are set once at the end.
        entriesMoved();
    }
    setEstimatedSize(sumOfEstimates(m_images));
    updateCount();
    emit imagesChanged();
}

void BRPrintsCartItem::willOrderImages(const LMPrintEntryList &entries)
{
    // Only switches entries on, and leaves the item's own order flag alone. Since more entries may
    // now count as prints to order, the total is worked out again afterwards.
    for (const LMPrintEntry &entry : entries) {
        const int index = indexOfPath(entry.path);
        if (index >= 0)
            m_images[index].willOrder = true;
    }
    updateCount();
    emit imagesChanged();
}

void BRPrintsCartItem::setIndexPrintForImageAtPath(bool indexPrint, const QString &title, const QString &path)
{
    const int index = indexOfPath(path);
    if (index < 0) {
        LMLogError("image not found to mark as index print: %@", path);
        return;
    }
    // The title is stored even when the mark is taken off; the cart file writes it only together
    // with the mark.
    m_images[index].indexPrint = indexPrint;
    m_images[index].indexTitle = title;
    emit imagesChanged();
}

LMPrintEntryList BRPrintsCartItem::imagesToOrder() const
{
    // Copies of the entries in list order, so the result stays as it is when the list changes
    // afterwards.
    LMPrintEntryList entries;
    for (const LMPrintEntry &entry : m_images)
        if (entry.willOrder)
            entries.append(entry);
    return entries;
}

LMPrintEntryList BRPrintsCartItem::notOrderedImages() const
{
    LMPrintEntryList entries;
    for (const LMPrintEntry &entry : m_images)
        if (!entry.willOrder)
            entries.append(entry);
    return entries;
}

int BRPrintsCartItem::numberOfImages() const
{
    // Counts pictures, not copies: two pictures to order with 5 and 3 copies give 2 here, while
    // count() adds up the copies.
    return int(std::count_if(m_images.cbegin(), m_images.cend(), [](const LMPrintEntry &e) { return e.willOrder; }));
}

bool BRPrintsCartItem::willOrder() const
{
    // The item's own flag is enough, so an item without pictures can also be set to be ordered.
    return m_willOrder || numberOfImages() > 0;
}

int BRPrintsCartItem::count() const
{
    // Worked out from the entries at each call and not from the running total. The base class's
    // stored count is not used, so setCount has no effect on what this returns.
    return printentries::clampedCount(printentries::countPrints(imagesToOrder()));
}

qint64 BRPrintsCartItem::updateCount()
{
    qint64 total = 0;
    // Sends the use count of each entry to the tracker, also of those not to be ordered, but adds
    // only ordered ones to the total: 5 copies to order and 3 not to order report 5 and 3 and give
    // a total of 5.
    for (const LMPrintEntry &entry : std::as_const(m_images)) {
        setUseCount(entry.path, entry.count);
        if (entry.willOrder)
            total += entry.count;
    }
    m_totalNumberOfPrints = total;
    return total;
}

void BRPrintsCartItem::restoreState(const State &state)
{
    // Clears the counts of the outgoing entries first. A picture that the restored state does not
    // have would otherwise stay marked as used, since updateCount below only reaches the restored
    // entries.
    for (const LMPrintEntry &entry : std::as_const(m_images))
        setUseCount(entry.path, 0);
    m_images = state.images;
    entriesMoved();
    m_willOrder = state.willOrder;
    setPrice(state.price);
    setOffset(state.offset);
    // Uses the estimates saved with the entries, so restoring does not open the pictures again.
    setEstimatedSize(sumOfEstimates(m_images));
    updateCount();
    emit imagesChanged();
}

void BRPrintsCartItem::removeVanishedImages()
{
    // 1. Nothing to remove from an empty item.
    if (m_images.isEmpty())
        return;
    // 2. and 3. Remove the pictures that no longer exist.
    bool removed = false;
    // Each removal shifts the entries behind it, so the search starts again from the front until a
    // pass finds nothing missing. With two files gone this takes three passes.
    for (bool found = true; found;) {
        found = false;
        for (int index = 0; index < m_images.size(); ++index) {
            if (!QFileInfo::exists(m_images.at(index).path)) {
                setUseCount(m_images.at(index).path, 0);
                removeImageAtIndex(index);
                removed = found = true;
                break;
            }
        }
    }
    // Posted once after the loop, however many pictures went; imagesChanged is emitted by each
    // removal.
    if (removed)
        NotificationCenter::defaultCenter()->post(kRefreshAllViews);
    LMLogDebug("imagesChanged");
}

// ---- Cut, print settings, paper

void BRPrintsCartItem::setAppliedCutForImageAtPath(int cut, const QString &path)
{
    const int index = indexOfPath(path);
    if (index >= 0)
        m_images[index].cut = cut;
    else
        LMLogError("image not found to apply cut: %@", path);
    emit imagesChanged();
}

int BRPrintsCartItem::appliedCutForImageAtPath(const QString &path) const
{
    // 1. Find the picture.
    const int index = indexOfPath(path);
    // A path not in the list gets the item's default cut, the one addImage would give it.
    if (index < 0)
        return m_appliedCut;
    // 2. Its own cut option wins.
    const LMPrintEntry &entry = m_images.at(index);
    if (entry.printInfo) {
        // Tested with isValid and not by value, because 0 is a real cut option and must win over
        // the entry's cut as well.
        const QVariant option = entry.printInfo->userInfo().value(LMPrintInfoOptionKey);
        if (option.isValid())
            return option.toInt();
    }
    // 3. Otherwise its cut.
    return entry.cut;
}

bool BRPrintsCartItem::appliesOptimizationForImageAtPath(const QString &path) const
{
    const int index = indexOfPath(path);
    if (index < 0)
        return false;
    // A setting in the print info wins even when it is false; only without one does the pooled
    // image decide.
    const QVariant optimization = printInfoObjectForKey(LMPrintInfoOptimizationKey, path);
    if (optimization.isValid())
        return optimization.toBool();
    return BRImagePool::pool()->imageForPath(path)->appliesOptimization();
}

QVariant BRPrintsCartItem::printInfoObjectForKey(const QString &key, const QString &path) const
{
    // These checks are active in debug builds only. In a release build an empty path finds no
    // entry, so the result is an invalid QVariant, as it is for an entry without print info.
    Q_ASSERT_X(!key.isEmpty(), "printInfoObjectForKey", "key is nil");
    Q_ASSERT_X(!path.isEmpty(), "printInfoObjectForKey", "path is nil");
    const LMPrintInfoPtr info = printInfoForImageAtPath(path);
    return info ? info->userInfo().value(key) : QVariant();
}

void BRPrintsCartItem::setPrintInfoObject(const QVariant &value, const QString &key, const QString &path)
{
    Q_ASSERT_X(!key.isEmpty(), "setPrintInfoObject", "key is nil");
    Q_ASSERT_X(!path.isEmpty(), "setPrintInfoObject", "path is nil");
    Q_ASSERT_X(value.isValid(), "setPrintInfoObject", "object is nil");
    const int index = indexOfPath(path);
    // An entry without print info has nowhere to keep the value: it is logged and dropped, not
    // created here. Call setPrintInfo first.
    if (index < 0 || !m_images.at(index).printInfo) {
        LMLogError("no printInfo found to set <%@> withKey <%@> for image at path: %@", value.toString(), key, path);
    } else {
        // A new print info: the order thread may be reading the former one.
        const LMPrintInfoPtr info = m_images.at(index).printInfo->copy();
        // Works on the copy's settings, which also keeps the change to this picture:
        // addImageWithDesign may give one print info to several pictures.
        QVariantMap userInfo = info->userInfo();
        userInfo.insert(key, value);
        info->setUserInfo(userInfo);
        m_images[index].printInfo = info;
    }
    emit imagesChanged();
}

void BRPrintsCartItem::setPrintInfo(const LMPrintInfoPtr &printInfo, const QString &path)
{
    const int index = indexOfPath(path);
    // Replaces the print info as a whole, with the paper, optimization and cut option set in the
    // former one. The pointer is shared and not copied.
    if (index >= 0)
        m_images[index].printInfo = printInfo;
    else
        LMLogError("image not found to set printInfo: %@", path);
    emit imagesChanged();
}

LMPrintInfoPtr BRPrintsCartItem::printInfoForImageAtPath(const QString &path) const
{
    const int index = indexOfPath(path);
    return index < 0 ? nullptr : m_images.at(index).printInfo;
}

void BRPrintsCartItem::setPaperTypeForImageAtPath(const QString &paperType, const QString &path)
{
    // An empty type keeps what the print has; it does not reset it to the default.
    if (paperType.isEmpty())
        return;
    setPrintInfoObject(paperType, LMPrintInfoPaperTypeKey, path);
}

void BRPrintsCartItem::setPaperType(const QString &paperType)
{
    if (paperType == m_paperType)
        return;
    m_paperType = paperType;
    // Goes over a copy of the list, because setPrintInfoObject changes m_images and emits a signal
    // while the loop runs. Entries without print info are skipped, as the call could only log an
    // error for them.
    for (const LMPrintEntry &entry : LMPrintEntryList(m_images))
        if (entry.printInfo)
            setPrintInfoObject(paperType, LMPrintInfoPaperTypeKey, entry.path);
}

QString BRPrintsCartItem::defaultPaperType() const
{
    // The format's "defchild" attribute holds the product ID of one of its children, and that
    // child's "dispname" is the paper type. Without the attribute or a matching child the result
    // is empty.
    const BRProductPtr format = product();
    const QString defaultChild = format ? format->attribute(kDefChildKey) : QString();
    if (defaultChild.isEmpty())
        return {};
    for (const BRProductPtr &child : format->children())
        if (child->productID() == defaultChild)
            return child->attribute(kDispNameKey);
    return {};
}

QString BRPrintsCartItem::paperTypeForImageAtPath(const QString &path) const
{
    // A picture that is not listed, has no print info or has no paper in it gives an empty string
    // here, and all three then get the format's default.
    const QString own = printInfoObjectForKey(LMPrintInfoPaperTypeKey, path).toString();
    return own.isEmpty() ? defaultPaperType() : own;
}

// ---- Order

qint64 BRPrintsCartItem::estimatedSizeWhenApplyingCut(const LMPrintEntry &entry) const
{
    // Without a print format there is nothing to cut to, so the entry adds 0 to the estimate.
    // Otherwise the cut in effect is used, looked up by path, and not the entry's own cut field.
    if (!m_format)
        return 0;
    return LMPrintsCutter::sharedCutter()->estimatedSizeWhenApplyingCut(appliedCutForImageAtPath(entry.path),
                                                                        entry.path, m_format);
}

QVariantMap BRPrintsCartItem::jpegApplyingCut(const LMPrintEntry &entry) const
{
    LMPrintsCutter *cutter = LMPrintsCutter::sharedCutter();
    // The print info goes first because it brings its own cut option and offset. Only without one
    // is the picture cut with the entry's plain cut to the item's format; with no format either,
    // the result is empty.
    if (entry.printInfo)
        return cutter->jpegApplyingCutToImageAt(entry.path, entry.printInfo);
    return m_format ? cutter->jpegApplyingCut(entry.cut, entry.path, m_format) : QVariantMap();
}

QString BRPrintsCartItem::simpleRatioOfFormat() const
{
    return m_format ? m_format->simplePrintRatioString() : QStringLiteral("var");
}

BRPrintsCartItemPtr BRPrintsCartItem::closestWithSimpleRatio(const QString &ratio, const BRShoppingCart &cart) const
{
    // Looks for the prints item of the cart with the given ratio whose picture size comes closest
    // to this one's. Without a category of its own it compares across categories. This item is not
    // left out if the cart lists it, and nothing is returned when no candidate has the ratio.
    const BRProductPtr own = product();
    const QString category = own ? own->categoryName() : QString();
    const QSizeF wanted = pictureSizeOf(own);
    const double width = wanted.width();
    const double height = wanted.height();
    // Differences in whole millimetres.
    const auto apart = [](double a, double b) { return std::abs(int(a - b)); };
    BRPrintsCartItemPtr best;
    QSizeF bestSize;
    for (const BRPrintsCartItemPtr &candidate : cart.prints()) {
        const BRProductPtr format = candidate->product();
        // 1. Keep to the category.
        if (!category.isEmpty() && (!format || format->categoryName() != category))
            continue;
        // 2. Keep to the ratio.
        if (candidate->simpleRatioOfFormat() != ratio)
            continue;
        const QSizeF size = pictureSizeOf(format);
        // 3. Take the first as best so far.
        if (!best) {
            best = candidate;
            bestSize = size;
            continue;
        }
        // Both tests compare with the best before this candidate, and either is enough to take it.
        // Wanted 150 x 100, best 130 x 100, candidate 150 x 112: the width test takes it (20 >=
        // 0), and the height test (0 >= 12) fails but does not undo that.
        const QSizeF before = bestSize;
        // 2.1 A height of 100 to just under 110 mm looks at the width first.
        if (int(height / 10) == 10 && apart(width, before.width()) >= apart(width, size.width())) {
            best = candidate;
            bestSize = size;
        }
        // 2.2 Then the closest height wins.
        if (apart(height, before.height()) >= apart(height, size.height())) {
            best = candidate;
            bestSize = size;
        }
    }
    return best;
}

bool BRPrintsCartItem::checkForInvalidFiles(QStringList *missing) const
{
    // Cleared first, so the list holds the result of this call alone. It may be null when only the
    // answer matters.
    if (missing)
        missing->clear();
    bool valid = true;
    // Looks at the whole list, also at pictures not to be ordered, and goes on after the first
    // missing one so that the caller gets them all.
    for (const LMPrintEntry &entry : m_images) {
        if (QFileInfo::exists(entry.path))
            continue;
        valid = false;
        if (missing)
            missing->append(entry.path);
        // The folders name the customer (home, albums); the file name is enough to find it.
        LMLogError("Missing image %@", QFileInfo(entry.path).fileName());
    }
    return valid;
}

bool BRPrintsCartItem::addImageWithDesign(const BRDElementPtr &design, int count, const LMPrintInfoPtr &printInfo)
{
    // No design counts as success with nothing added; false is kept for a picture refused at the
    // count limit.
    if (!design)
        return true;
    const QList<BRDPhotoElementPtr> photos = photoElementsOfDesign(design);
    const BRProductPtr format = product();
    LMLogDebug("setting %d designs of prints item %@: %@", int(photos.size()),
               format ? format->productIDPath() : QString(), design->description());
    // The count applies to each photo: a design with two pictures and a count of 3 adds 3 prints
    // of both. If one is refused, those before it stay in the list.
    for (const BRDPhotoElementPtr &photo : photos) {
        if (photo->imagePath().isEmpty())
            continue;
        if (!addImage(photo->imagePath(), count))
            return false;
        // Must follow addImage, which creates the entry this looks up. A picture that was already
        // listed gets the new settings for its former copies too.
        setPrintInfo(printInfo, photo->imagePath());
    }
    return true;
}

BRDElementPtr BRPrintsCartItem::designForImage(const LMPrintEntry &entry)
{
    const BRDElementPtr page = BRDPageElement::create();
    const BRDElementPtr print = BRDPrintElement::create();
    const BRDElementPtr picture = BRDPictureElement::create();
    // The photo sits inside page, print and picture; the page is the root that the cart file
    // stores. The photo can be asked for only after createPhotoElements has run.
    page->addChild(print);
    print->addChild(picture);
    picture->createPhotoElements();
    if (const auto photo = std::dynamic_pointer_cast<BRDPhotoElement>(picture->photoElement())) {
        photo->setImagePath(entry.path);
        // Starts out the same as the picture's path; createItemElement replaces it when the cart's
        // copying gave the picture a name in the storage folder.
        photo->setImagePathForStorage(entry.path);
    }
    return page;
}

QVariant BRPrintsCartItem::objectForKey(const QString &key) const
{
    if (key == QLatin1String("product"))
        return QVariant::fromValue(product());
    if (key == QLatin1String("price"))
        return price();
    // The pictures can only be read this way; setObject does not accept this key.
    if (key == QLatin1String("images"))
        return printentries::toVariantList(images());
    return {};
}

bool BRPrintsCartItem::setObject(const QVariant &value, const QString &key)
{
    if (key == QLatin1String("product")) {
        // Goes through setProduct, so the default cut and paper are set again as well. A value
        // that holds no product arrives as null and leaves the item without a format.
        setProduct(value.value<BRProductPtr>());
        return true;
    }
    if (key == QLatin1String("price")) {
        setPrice(value.toFloat());
        return true;
    }
    return false;
}
