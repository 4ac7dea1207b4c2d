/*
 * Serves pictures that are still on a camera, from two tables keyed by picture id: one for
 * thumbnails, one for downloads. imageRepForImage looks in the tables first; if nothing usable is
 * there, it either asks for a thumbnail in the background and answers "not yet", or downloads the
 * picture on the calling thread. The thumbnail callback also fills in the metadata that
 * metaDataForImage and dataForImage read later. Backend calls are made with no table lock held,
 * because they can take long or call back into this class.
 */
#include "images/LMCameraConverter.h"

#include "helpers/LMLog.h"
#include "images/BRImage.h"
#include "images/BitmapResizing.h"
#include "images/LMCameraBackend.h"
#include "images/LMCameraDetection.h"
#include "images/LMFilePathConverter.h"

#include <QFileInfo>
#include <QThread>

#include <limits>

namespace {
const QString kWidth = QStringLiteral("0100");
const QString kHeight = QStringLiteral("0101");
const QString kSize = QStringLiteral("isize");

// Reads the digits at the start of the text: "17l" gives 17. No leading digit, or a value above
// 4294967295, gives 0, which callers treat as "no id".
quint32 leadingNumber(const QString &text)
{
    qsizetype end = 0;
    while (end < text.size() && text.at(end).isDigit())
        ++end;
    bool ok = false;
    const qulonglong value = text.left(end).toULongLong(&ok);
    return ok && value <= std::numeric_limits<quint32>::max() ? quint32(value) : 0;
}
} // namespace

LMCameraConverter *LMCameraConverter::converter()
{
    static LMCameraConverter *shared = new LMCameraConverter; // lives for the run
    return shared;
}

LMCameraConverter::LMCameraConverter(LMCameraBackend *backend)
    : m_backend(backend)
{
}

LMCameraConverter::~LMCameraConverter()
{
    // Each running completion uses this object and its tables, so destruction has to wait until
    // the count is back to 0. A completion that the backend never runs would block here for good.
    while (m_pendingThumbnails.load() > 0)
        QThread::msleep(5);
}

LMCameraBackend *LMCameraConverter::backend() const
{
    return m_backend ? m_backend : LMCameraBackend::shared();
}

std::pair<quint32, quint32> LMCameraConverter::idsForPath(const QString &path)
{
    const QStringList parts = path.split(u'/');
    if (parts.size() < 2)
        return {0, 0};
    return {leadingNumber(parts.at(parts.size() - 2)), leadingNumber(parts.last())};
}

std::optional<LMCameraConverter::Entry> LMCameraConverter::thumbnailEntry(quint32 objectId)
{
    std::lock_guard lock(m_thumbnailsMutex);
    const auto found = m_thumbnails.constFind(objectId);
    return found == m_thumbnails.constEnd() ? std::nullopt : std::optional<Entry>(found.value());
}

std::optional<LMCameraConverter::Entry> LMCameraConverter::downloadEntry(quint32 objectId)
{
    std::lock_guard lock(m_imagesMutex);
    const auto found = m_images.constFind(objectId);
    return found == m_images.constEnd() ? std::nullopt : std::optional<Entry>(found.value());
}

bool LMCameraConverter::canLoadImage(const BRImage &image, int)
{
    const auto [deviceId, objectId] = idsForPath(image.path());
    return deviceId != 0 && objectId != 0;
}

LMImageRepResult LMCameraConverter::scaled(const QImage &rep, int size)
{
    // A null image has width and height 0, which would make the division below meaningless.
    if (rep.isNull())
        return {};
    // The longer side becomes size and the proportions stay: 4000 x 3000 at 1200 gives a factor of
    // 0.3 and 1200 x 900. The factor can exceed 1, so a 160 x 120 thumbnail asked for at 320
    // becomes 320 x 240.
    const qreal f = qreal(size) / std::max(rep.width(), rep.height());
    return {resizing::representationWithSize(rep, QSizeF(rep.width() * f, rep.height() * f)), false};
}

LMImageRepResult LMCameraConverter::imageRepForImage(BRImage &image, int size)
{
    // 1. Find the camera and the picture.
    const auto [deviceId, objectId] = idsForPath(image.path());
    if (deviceId == 0 || objectId == 0) {
        LMLogError("Cant find deviceId or icao in %@", image.path());
        return {};
    }
    // 2. Take the thumbnail or the download.
    std::optional<Entry> entry = size < DownloadSize ? thumbnailEntry(objectId) : std::nullopt;
    // Sizes of 1200 and above never look at the thumbnails. A smaller size without a thumbnail
    // entry can still be served from an earlier download.
    if (!entry)
        entry = downloadEntry(objectId);
    // 3. Scale a picture already there.
    if (entry && !entry->imageRep.isNull())
        return scaled(entry->imageRep, size);
    // 4. Otherwise start a download once.
    const int state = entry ? entry->loaded : NotAsked;
    // A started download without a picture is still running in another call; true tells the loader
    // to ask again later.
    if (state >= DownloadStarted)
        return {QImage(), true};
    LMLogDebug("Load image for %ul", objectId);
    if (state == NotAsked && size < DownloadSize) {
        fetchImageThumbnailOf(objectId);
        return {QImage(), true};
    }
    // Blocks until the download has ended. A failure comes back as a null image, which scaled
    // turns into an empty result.
    return scaled(fetchImageForLocalStorageFrom(deviceId, objectId), size);
}

QString LMCameraConverter::localPathForImage(const BRImage &image)
{
    const quint32 objectId = idsForPath(image.path()).second;
    if (objectId == 0) {
        LMLogError("Cant find icao in %@", image.path());
        return {};
    }
    // The path is empty until fetchImageForLocalStorageFrom has stored a finished download; this
    // method starts none itself.
    const QString path = downloadEntry(objectId).value_or(Entry()).path;
    if (!path.isEmpty() && !QFileInfo::exists(path))
        LMLogException("No file at %@", path);
    return path;
}

std::optional<QVariantMap> LMCameraConverter::metaDataForImage(const BRImage &image)
{
    const quint32 objectId = idsForPath(image.path()).second;
    if (objectId == 0) {
        LMLogError("Cant find icao in %@", image.path());
        return std::nullopt;
    }
    const std::optional<Entry> entry = thumbnailEntry(objectId);
    return entry ? entry->metaData : std::nullopt;
}

BRImageData LMCameraConverter::dataForImage(const BRImage &image)
{
    const QVariantMap metaData = metaDataForImage(image).value_or(QVariantMap());
    BRImageData data;
    // Metadata arrives together with the thumbnail. Before that the missing values convert to 0,
    // giving a size of 0 x 0 and 0 bytes.
    data.pixelSize = QSizeF(metaData.value(kWidth).toDouble(), metaData.value(kHeight).toDouble());
    data.filesize = metaData.value(kSize).toUInt();
    return data;
}

void LMCameraConverter::fetchImageThumbnailOf(quint32 objectId)
{
    {
        // The entry goes in before the request, or it could overwrite a result that arrives at
        // once. The inner block frees the lock first, since a completion run on this same thread
        // takes it again.
        std::lock_guard lock(m_thumbnailsMutex);
        m_thumbnails.insert(objectId, Entry{ThumbnailAsked, {}, std::nullopt, {}});
    }
    // Counted before the request, because the completion may run before fetchThumbnail returns. It
    // counts down last, when it no longer needs the object, so that the destructor cannot finish
    // too early.
    ++m_pendingThumbnails;
    backend()->fetchThumbnail(objectId, [this, objectId](const QByteArray &jpeg, int error) {
        fetchImageThumbnailCallback(objectId, jpeg, error);
        --m_pendingThumbnails;
    });
}

void LMCameraConverter::fetchImageThumbnailCallback(quint32 objectId, const QByteArray &jpeg, int error)
{
    // A thumbnail that failed leaves its entry asked: the next request downloads the picture.
    if (error != 0)
        return;
    const QImage rep = QImage::fromData(jpeg);
    Entry entry{ThumbnailAsked, rep, std::nullopt, {}};
    // Asks the backend before the lock below is taken, so that other threads can read the table
    // meanwhile.
    if (!rep.isNull())
        entry.metaData = fetchImageMetadataOf(objectId);
    std::lock_guard lock(m_thumbnailsMutex);
    m_thumbnails.insert(objectId, entry);
}

std::optional<QVariantMap> LMCameraConverter::fetchImageMetadataOf(quint32 objectId)
{
    QVariantMap properties;
    const int error = backend()->objectProperties(objectId, &properties);
    if (error != 0) {
        LMLogError("Failed to get properties of %ul: error %d", objectId, error);
        return std::nullopt;
    }
    return properties;
}

std::optional<QString> LMCameraConverter::storeImageForLocalStorageFrom(quint32 deviceId, quint32 objectId)
{
    // 1. Find the folder to download into.
    const QString folder = LMCameraDetection::temporaryDirectoryForDevice(deviceId);
    if (!QFileInfo(folder).isDir())
        LMLogError("Error  making ref of %@", folder);
    // 2. Mark the download as started.
    {
        std::lock_guard lock(m_imagesMutex);
        // Lets other requests see the running download. After a success the entry still has no
        // picture or path, so the caller must complete or remove it, as
        // fetchImageForLocalStorageFrom does.
        m_images.insert(objectId, Entry{DownloadStarted, {}, std::nullopt, {}});
    }
    // 3. Download the picture.
    int error = 0;
    const std::optional<QString> path = backend()->download(objectId, folder, &error);
    // 4. A failed download is dropped.
    if (!path) {
        LMLogError("Error accessing camera to download %ul :: %d", objectId, error);
        // Dropped, so that a later request tries again instead of waiting for ever.
        std::lock_guard lock(m_imagesMutex);
        m_images.remove(objectId);
        return std::nullopt;
    }
    LMLogDebug("downloaded image from camera to: %@", *path);
    return path;
}

QImage LMCameraConverter::fetchImageForLocalStorageFrom(quint32 deviceId, quint32 objectId)
{
    const std::optional<QString> path = storeImageForLocalStorageFrom(deviceId, objectId);
    if (!path)
        return {};
    // The file is loaded for 1200 pixels, and later requests of any size are scaled from this one
    // image.
    const QImage rep = LMFilePathConverter::imageRepForPath(*path, DownloadSize);
    if (rep.isNull()) {
        std::lock_guard lock(m_imagesMutex);
        // An unreadable file is treated like a failed download: without its entry, a later request
        // starts again.
        m_images.remove(objectId);
        return {};
    }
    std::lock_guard lock(m_imagesMutex);
    m_images.insert(objectId, Entry{DownloadStarted, rep, std::nullopt, *path});
    return rep;
}
