/*
 * Holds one picture's record, size and four previews, and fills the previews on demand. A getter
 * returns what its slot has and queues a load when it is empty; a loader worker later brings the
 * result to setImage, which stores it, reports it to the preview budget, posts a notification and
 * wakes threads blocked in synchronLoad. One mutex guards the fields and each slot has its own; no
 * method here holds two of them at once. The failure flag covers the whole picture, so while it is
 * set no slot queues a load.
 */
#include "images/BRImage.h"

#include "helpers/LMLog.h"
#include "core/BRPreferences.h"
#include "images/BRImageLoadingSystem.h"
#include "images/BRPreviewBudget.h"
#include "images/ImageEXIFExtensions.h"
#include "images/LMFilePathConverter.h"
#include "images/LMImageConverter.h"
#include "images/LMImageConverterFactory.h"
#include "platform/NotificationCenter.h"

#include <chrono>
#include <cmath>

namespace {
const QString kOptimizeByDefaultKey = QStringLiteral("optimizeByDefault");
const QString kSucceededKey = QStringLiteral("succeeded");
const QString kUserInfoKey = QStringLiteral("userInfo");
const QString kImageKey = QStringLiteral("image");
const QString kCanceledKey = QStringLiteral("canceled");
// Side in pixels that create asks the loader about; the loader hands only the width on to the
// converter.
constexpr int kLoadCheckSide = 400;
constexpr auto kSynchronPollInterval = std::chrono::milliseconds(100);

BRImageLoadingSystem *loader()
{
    return BRImageLoadingSystem::sharedLoadingSystem();
}
} // namespace

int BRImage::sideForSlot(Slot slot)
{
    // Indexed by the enum's value, so the order must follow Slot: Slot::Big is 2 and gives 400.
    static constexpr int sides[SlotCount] = {70, 180, 400, 1200};
    return sides[int(slot)];
}

QString BRImage::setterNameForSlot(Slot slot)
{
    // Same order as Slot again. The loader puts the name into a request's description; the result
    // itself arrives through setImage with the slot.
    static const QString names[SlotCount] = {QStringLiteral("setSmallImage:"), QStringLiteral("setMidImage:"),
                                             QStringLiteral("setBigImage:"), QStringLiteral("setVeryBigImage:")};
    return names[int(slot)];
}

BRImage::BRImage(const QString &path, const QString &thumbnailPath)
    : m_path(path)
    , m_thumb(thumbnailPath)
    , m_appliesOptimization(BRPreferences::preferences()->bundleBoolValue(kOptimizeByDefaultKey))
{
}

BRImage::~BRImage()
{
    // The budget gets the bare pointer: no shared owner is left by now, so shared_from_this would
    // throw here.
    BRPreviewBudget::shared()->forget(this);
}

std::shared_ptr<BRImage> BRImage::create(const QString &path, const QString &thumbnailPath)
{
    // The constructor is private, which rules out make_shared. The image must belong to a
    // shared_ptr before a preview is asked for, since loads are queued with shared_from_this.
    std::shared_ptr<BRImage> image(new BRImage(path, thumbnailPath));
    if (!loader()->canLoadImage(*image, QSize(kLoadCheckSide, kLoadCheckSide))) {
        LMLogWarn("Cant load %@ as image", path);
        // Set before anyone else sees the image, so that its getters answer null without queueing
        // a load.
        image->m_failedToLoad.store(true);
    }
    return image;
}

std::shared_ptr<BRImage> BRImage::copy() const
{
    LMLogDebug("Copying image with book path %@", path());
    // Goes through create, so the copy gets its own check with the loader and its own failure
    // flag.
    std::shared_ptr<BRImage> other = create(path(), thumb());
    other->setAttributes(attributes());
    other->setCaption(caption());
    other->setCut(cut());
    other->setAppliesOptimization(appliesOptimization());
    return other;
}

// Returns a copy, as the other field getters do: the lock ends with the call, and a reference
// would be read while another thread may be setting the field.
QString BRImage::path() const
{
    std::lock_guard lock(m_fieldsMutex);
    return m_path;
}

void BRImage::setPath(const QString &path)
{
    std::lock_guard lock(m_fieldsMutex);
    m_path = path;
}

QString BRImage::thumb() const
{
    std::lock_guard lock(m_fieldsMutex);
    return m_thumb;
}

void BRImage::setThumb(const QString &thumb)
{
    std::lock_guard lock(m_fieldsMutex);
    m_thumb = thumb;
}

QString BRImage::caption() const
{
    std::lock_guard lock(m_fieldsMutex);
    // Tests for null, not for empty: a caption set to "" hides the record's caption, while a null
    // one lets it through again.
    return m_caption.isNull() ? m_attributes.value(LMInfoCaptionKey).toString() : m_caption;
}

void BRImage::setCaption(const QString &caption)
{
    std::lock_guard lock(m_fieldsMutex);
    m_caption = caption;
}

int BRImage::cut() const
{
    std::lock_guard lock(m_fieldsMutex);
    return m_appliedCut;
}

void BRImage::setCut(int cut)
{
    std::lock_guard lock(m_fieldsMutex);
    m_appliedCut = cut;
}

bool BRImage::appliesOptimization() const
{
    std::lock_guard lock(m_fieldsMutex);
    return m_appliesOptimization;
}

void BRImage::setAppliesOptimization(bool applies)
{
    std::lock_guard lock(m_fieldsMutex);
    m_appliesOptimization = applies;
}

QVariantMap BRImage::attributes() const
{
    std::lock_guard lock(m_fieldsMutex);
    return m_attributes;
}

void BRImage::setAttributes(const QVariantMap &attributes)
{
    std::lock_guard lock(m_fieldsMutex);
    m_attributes = attributes;
}

void BRImage::setAttribute(const QVariant &value, const QString &key)
{
    if (key.isEmpty())
        return;
    std::lock_guard lock(m_fieldsMutex);
    // Removing a key that is not there would change nothing, so the map is left untouched.
    if (!value.isValid() && !m_attributes.contains(key))
        return;
    if (value.isValid())
        m_attributes.insert(key, value);
    else
        m_attributes.remove(key);
}

// The first caller to get an answer publishes it, and later calls return it without a lock. The
// converter is asked with no lock held, so several threads may read the file at the same time
// before that.
BRImageData BRImage::imageData()
{
    if (m_imageDataState.load(std::memory_order_acquire) == DataState::Published)
        return m_imageData;
    BRImageData data;
    if (LMImageConverter *converter = LMImageConverterFactory::converterForImage(this))
        data = converter->dataForImage(*this);
    else
        LMLogError("No converter for loading imageData");
    if (data.filesize == 0)
        LMLogException("No data for image");
    // All three values must be zero for this: 0 x 0 pixels with a file size of 100 is an answer
    // and gets published.
    if (data.isZero())
        return data;
    // A thread that loses the race answers what it read: the same file's data.
    DataState expected = DataState::Unknown;
    // Only one thread can move the state on from Unknown, so m_imageData has a single writer. The
    // release store below pairs with the acquire loads in the readers: whoever sees Published also
    // sees the whole data.
    if (m_imageDataState.compare_exchange_strong(expected, DataState::Publishing, std::memory_order_acquire)) {
        m_imageData = data;
        m_imageDataState.store(DataState::Published, std::memory_order_release);
    }
    return data;
}

std::optional<BRImageData> BRImage::knownImageData() const
{
    // Only a published size is whole; one being written counts as unknown.
    if (m_imageDataState.load(std::memory_order_acquire) != DataState::Published)
        return std::nullopt;
    return m_imageData;
}

// Compares the shorter side over the longer one with both ratios, within a tenth. 3000 x 2000
// gives 0.667 and so "2/3"; 4000 x 3000 gives 0.75, which misses the first test by 0.125 and
// matches "3/4"; a square gives 1 and ends as "var".
QString BRImage::simpleRatio()
{
    const QSizeF size = imageData().pixelSize;
    // Also keeps an unknown size of 0 x 0 out of the division.
    if (size.width() <= 0 || size.height() <= 0)
        return QStringLiteral("var");
    double r = size.width() / size.height();
    if (r > 1)
        r = 1 / r;
    // The two ranges overlap between about 0.675 and 0.733, and the order of the tests decides
    // there: 700 x 1000 gives 0.7, passes both and is called "2/3".
    if (std::abs(1.5 * r - 1) < 0.1)
        return QStringLiteral("2/3");
    if (std::abs(4 * r / 3 - 1) < 0.1)
        return QStringLiteral("3/4");
    return QStringLiteral("var");
}

QString BRImage::localPath()
{
    LMImageConverter *converter = LMImageConverterFactory::converterForImage(this);
    if (!converter) {
        LMLogError("No converter for loading localPath");
        return {};
    }
    const QString local = converter->localPathForImage(*this);
    if (!local.isEmpty())
        return local;
    LMLogWarn("Wait for localPath");
    // Loaded for its effect on the converter's answer, not for the preview. The second answer may
    // still be empty, for instance after a failed load, so callers must check it.
    synchron_loadVeryBigImage();
    return converter->localPathForImage(*this);
}

QImage BRImage::smallImage()
{
    // The small preview carries no user info, neither in its request nor in its notification.
    return previewForSlot(Slot::Small, std::nullopt);
}

QImage BRImage::midImage(const QVariantMap &userInfo)
{
    return previewForSlot(Slot::Mid, userInfo);
}

QImage BRImage::bigImage(const QVariantMap &userInfo)
{
    return previewForSlot(Slot::Big, userInfo);
}

QImage BRImage::veryBigImage(const QVariantMap &userInfo)
{
    return previewForSlot(Slot::VeryBig, userInfo);
}

// Checks the slot and marks it as loading under one lock, so that of several threads painting the
// same empty slot only one queues the load. The others get a null image and learn of the picture
// from the notification.
QImage BRImage::previewForSlot(Slot slot, const std::optional<QVariantMap> &userInfo)
{
    SlotState &state = m_slots[int(slot)];
    QImage preview;
    bool queue = false;
    {
        // 1. Take the picture loaded so far.
        std::lock_guard lock(state.mutex);
        preview = state.image;
        // 2. Queue a load unless one runs, it failed, or loading is held.
        if (preview.isNull() && !state.loading && !failedToLoad()
            && (slot == Slot::Small || !loader()->suspendLoading())) {
            state.loading = true;
            queue = true;
        }
    }
    // Queued outside the slot lock: the loader's clear calls setters, which take it.
    if (queue) {
        const int side = sideForSlot(slot);
        // Asked for as immediate: the loader drops other requests while loading is suspended, and
        // the slot would then stay marked as loading with no result to come.
        loader()->loadImage(shared_from_this(), QSize(side, side), slot, true,
                            slot == Slot::Small ? std::nullopt : userInfo);
    }
    // The budget is told with the slot lock free, because givePreviewBack takes that same lock and
    // it is not recursive.
    if (!preview.isNull())
        BRPreviewBudget::shared()->previewDrawn(this, slot);
    // 3. Qt images are top-left based already: nothing to flip.
    return preview;
}

void BRImage::givePreviewBack(Slot slot)
{
    SlotState &state = m_slots[int(slot)];
    std::lock_guard lock(state.mutex);
    state.image = QImage();
}

bool BRImage::hasImage(Slot slot) const
{
    const SlotState &state = m_slots[int(slot)];
    std::lock_guard lock(state.mutex);
    return !state.image.isNull();
}

bool BRImage::isLoading(Slot slot) const
{
    const SlotState &state = m_slots[int(slot)];
    std::lock_guard lock(state.mutex);
    return state.loading;
}

void BRImage::setIsLoading(Slot slot, bool loading)
{
    SlotState &state = m_slots[int(slot)];
    std::lock_guard lock(state.mutex);
    state.loading = loading;
}

// Ends a load in one of three ways. A picture is stored and announced, a missing one is recorded
// and announced as a failure, and a cancellation is only counted: it posts nothing and leaves the
// failure flag alone, so the picture can be asked for again.
void BRImage::setImage(Slot slot, std::optional<QVariantMap> result)
{
    SlotState &state = m_slots[int(slot)];
    bool succeeded = false;
    qint64 bytes = 0;
    {
        std::lock_guard lock(state.mutex);
        // 1. The load is over.
        state.loading = false;
        // 2. A cancelled load leaves the slot empty.
        if (result && result->value(kCanceledKey).toBool()) {
            // A count rather than a flag, so that each waiting thread can compare it with the
            // value it saw before and nobody has to reset it.
            ++state.cancellations;
            state.ended.notify_all();
            return;
        }
        // 3. Keep the picture.
        state.image = result ? result->value(kImageKey).value<QImage>() : QImage();
        succeeded = !state.image.isNull();
        // Taken under the lock, as another thread may empty the slot as soon as it is released.
        bytes = state.image.sizeInBytes();
    }
    if (succeeded)
        BRPreviewBudget::shared()->previewStored(shared_from_this(), slot, bytes);
    // 4. Tell the listeners. The result is let go before the post: a share
    // of its user info dropped after it would meet the main thread's last
    // one in a count that Qt keeps where the race checker cannot see it.
    std::optional<QVariantMap> userInfo;
    if (slot != Slot::Small && result)
        userInfo = result->value(kUserInfoKey).toMap();
    result.reset();
    loadingImageFinished(succeeded, std::move(userInfo));
    // 5. Wake the synchronous waits, once a failure is recorded. Under the
    // slot's lock, so that a wait between its check and its sleep sees it.
    std::lock_guard lock(state.mutex);
    state.ended.notify_all();
}

// The flag follows the latest outcome of any slot: a load that was already queued and succeeds
// clears an earlier failure.
void BRImage::loadingImageFinished(bool succeeded, std::optional<QVariantMap> userInfo)
{
    // 1. Log the outcome.
    if (succeeded)
        LMLogDebug("%@ loaded %d", path(), succeeded);
    else
        LMLogError("%@ loaded %d", path(), succeeded);
    // 2. Remember a failure.
    m_failedToLoad.store(!succeeded);
    // 3. Post the news on the main thread; the note moves into the post, so
    // this thread holds none of it afterwards.
    QVariantMap note{{kSucceededKey, succeeded}};
    if (userInfo)
        note.insert(kUserInfoKey, *userInfo);
    userInfo.reset();
    NotificationCenter::defaultCenter()->postOnMainThread(BRImageLoadedNotification, this, std::move(note), false);
}

QImage BRImage::synchron_loadSmallImage()
{
    synchronLoad(Slot::Small);
    // synchronLoad has released the slot by now, so the picture is read under a new lock. It is
    // null after a failure or a cancellation.
    std::lock_guard lock(m_slots[int(Slot::Small)].mutex);
    return m_slots[int(Slot::Small)].image;
}

void BRImage::synchron_loadMidImage()
{
    synchronLoad(Slot::Mid);
}

void BRImage::synchron_loadBigImage()
{
    synchronLoad(Slot::Big);
}

QImage BRImage::synchron_loadVeryBigImage()
{
    synchronLoad(Slot::VeryBig);
    std::lock_guard lock(m_slots[int(Slot::VeryBig)].mutex);
    return m_slots[int(Slot::VeryBig)].image;
}

// Blocks until the slot has a picture, the failure flag is set or a cancellation is counted. A
// picture that has already failed queues nothing and returns without sleeping.
void BRImage::synchronLoad(Slot slot)
{
    static const char *const names[SlotCount] = {"synchron_loadSmallImage for %@", "synchron_loadMidImage for %@",
                                                 "synchron_loadBigImage for %@", "synchron_loadVeryBigImage for %@"};
    SlotState &state = m_slots[int(slot)];
    bool loading = false;
    quint64 cancellations = 0;
    {
        // 1. Nothing to wait for once the picture is there.
        std::lock_guard lock(state.mutex);
        if (!state.image.isNull())
            return;
        loading = state.loading;
        // Noted before a load is started, so that a cancellation arriving before the wait begins
        // is not missed: with 2 noted here, a cleared queue makes it 3 and the loop below does not
        // sleep.
        cancellations = state.cancellations;
    }
    // 2. Say which size is awaited.
    LMLogWarn(names[int(slot)], path());
    // 3. Start a load if none runs.
    if (!loading && !failedToLoad()) {
        const int side = sideForSlot(slot);
        loader()->loadImage(shared_from_this(), QSize(side, side), slot, true);
    }
    // 4. Wait until it arrives, fails or is cancelled. Woken when the load
    // ends: the main thread waits so for a background picture in the middle
    // of a paint. The timeout only backs that up.
    std::unique_lock lock(state.mutex);
    // wait_for may also return on its timeout or for no reason, so all three conditions are
    // checked again each time.
    while (state.image.isNull() && !failedToLoad() && state.cancellations == cancellations)
        state.ended.wait_for(lock, kSynchronPollInterval);
}

std::optional<QVariantMap> BRImage::userInfoForObject()
{
    const QString imagePath = attributes().value(LMInfoImagePathKey).toString();
    return userInfoForPath(imagePath.isEmpty() ? path() : imagePath);
}

std::optional<QVariantMap> BRImage::userInfoForPath(const QString &imagePath) const
{
    if (imagePath.isEmpty())
        return std::nullopt;
    // One copy of the record serves all the keys, so they belong to the same state, and the file
    // is read below without the lock.
    const QVariantMap record = attributes();
    QVariantMap info;
    for (const QString &key : {LMInfoCaptionKey, LMInfoRatingKey, LMInfoKeywordsKey}) {
        if (record.contains(key))
            info.insert(key, record.value(key));
    }
    if (const std::optional<QVariantMap> properties = exifextensions::propertiesForImageAtPath(imagePath))
        info.insert(LMInfoExifKey, *properties);
    if (const std::optional<QVariantMap> meta = exifextensions::metaDataForImageAtPath(imagePath))
        info.insert(LMInfoMetaKey, *meta);
    // The reason is worked out from the file only now; the flag itself just says that loading
    // failed.
    if (failedToLoad())
        info.insert(LMInfoLoadProblemKey,
                    LMFilePathConverter::isTooLargeToShow(imagePath) ? LMInfoTooLarge : LMInfoUnreadable);
    return info;
}

QString BRImage::description() const
{
    return attributes().value(LMInfoImagePathKey).toString();
}
