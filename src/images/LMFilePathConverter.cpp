#include "images/LMFilePathConverter.h"

#include "helpers/LMConfiguration.h"
#include "helpers/LMCorruptedFiles.h"
#include "helpers/LMExtensions.h"
#include "helpers/LMFileCrypter.h"
#include "helpers/LMLocalizedString.h"
#include "helpers/LMLog.h"
#include "images/BRImage.h"
#include "images/BitmapResizing.h"
#include "images/ImageEXIFExtensions.h"
#include "images/ImageSizeExtensions.h"
#include "images/LMImageProvider.h"
#include "images/LMJpeg2000Codec.h"
#include "images/LMJpegCodec.h"
#include "images/LMLazyImageNode.h"
#include "images/LMMagickCodec.h"
#include "images/LMPSDCodec.h"
#include "platform/Bundle.h"
#include "platform/MainThread.h"
#include "platform/NotificationCenter.h"
#include "platform/RegularFile.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImageReader>
#include <QStorageInfo>

#include <sys/stat.h>
#include <sys/vfs.h>

#include <cerrno>
#include <cstring>

namespace {
// Enough for the markers ahead of a JPEG's size (several EXIF and colour
// profile blocks of up to 64 kB each) and the headers of other formats.
constexpr qint64 PictureHeaderBytes = 256 * 1024;
}

namespace {
const QString kLumaroDomain = QStringLiteral("Lumaro");
constexpr int kPictureLoadingError = 5300;
const QString kCouldNotLoadImageKey = QStringLiteral("CouldNotLoadImage");
const QString kFileIsCorruptKey = QStringLiteral("FileIsCorrupt%@");
const QString kFormatNotSupportedKey = QStringLiteral("FileFormatNotSupported%@");
const QString kErrorAttribute = QStringLiteral("Error");
constexpr qint64 kSmallestPictureFile = 4;
constexpr int kThumbnailSides[] = {70, 180};

// Formats Qt has no reader for, each decoded by a codec of its own.
const QSet<QString> &extensionsOfOwnCodecs()
{
    static const QSet<QString> extensions{QStringLiteral("psd"), QStringLiteral("pict"), QStringLiteral("pct"),
                                          QStringLiteral("pic"), QStringLiteral("fpx")};
    return extensions;
}

const QSet<QString> &knownGoodExtensions()
{
    static const QSet<QString> extensions = [] {
        QSet<QString> known{
            QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("jpe"), QStringLiteral("jp2"),
            QStringLiteral("jpx"), QStringLiteral("jpf"), QStringLiteral("j2k"), QStringLiteral("tif"),
            QStringLiteral("tiff"), QStringLiteral("png"), QStringLiteral("bmp"), QStringLiteral("gif"),
            QStringLiteral("psd")};
        // A picture listed must decode: FlashPix only where the library reads it.
        for (const QString &extension : extensionsOfOwnCodecs())
            if (magickcodec::readsExtension(extension))
                known.insert(extension);
        return known;
    }();
    return extensions;
}

std::mutex g_relaxedMutex;
QStringList &relaxedCanLoadImagePaths()
{
    static QStringList paths = [] {
        QStringList list;
        list.reserve(8);
        return list;
    }();
    return paths;
}

QString resolvedAlias(const QString &path)
{
    return extensions::stringByResolvingAliasInPath(path);
}

bool isJPEGExtension(const QString &path)
{
    return QFileInfo(path).suffix().toLower().startsWith(QLatin1String("jp"));
}

// Whether a decoder here recognises the data's format (whether or not the
// rest of the file is sound); a Photoshop file is read only under its own name.
bool isKnownPictureFormat(const QByteArray &data, const QString &extension)
{
    if (data.startsWith("\xff\xd8") || jpeg2000codec::isJpeg2000(data)
        || (psdcodec::isPSD(data) && extension.compare(QLatin1String("psd"), Qt::CaseInsensitive) == 0))
        return true;
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    return !QImageReader::imageFormat(&buffer).isEmpty();
}

QImage decodeWithReader(const QByteArray &data, const QString &extension)
{
    // Qt has no reader for these.
    const QString lower = extension.toLower();
    if (extensionsOfOwnCodecs().contains(lower)) {
        QString errorText;
        const QImage image = lower == QLatin1String("psd") ? psdcodec::decode(data, &errorText)
                                                           : magickcodec::decode(data, lower, &errorText);
        if (image.isNull())
            LMLogError("Decoding the %@ picture failed: %@", lower, errorText);
        return image;
    }
    if (jpeg2000codec::isJpeg2000(data)) {
        QString errorText;
        QImage image = jpeg2000codec::decode(data, &errorText);
        if (image.isNull())
            LMLogError("JPEG 2000 decoder returned no pixels: %@", errorText);
        return image;
    }
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(false);
    return reader.read();
}

// The size a picture file's header gives. A file as large as a picture may
// be is not read whole to learn it: the codecs read the first bytes, Qt's
// readers what they need from the file itself. A scrambled file can only be
// descrambled whole; a format whose reader cannot tell its size without its
// pixels is decoded.
QSize headerSizeOfFile(const QString &path, const QString &extension)
{
    const QByteArray lead = cryptography::leadingDataOfEncryptedPrivateFile(path, PictureHeaderBytes);
    QSize size;
    if (lead.startsWith("\xff\xd8"))
        size = jpegcodec::headerSize(lead);
    else if (jpeg2000codec::isJpeg2000(lead))
        size = jpeg2000codec::size(lead);
    else if (extension == QLatin1String("psd"))
        size = psdcodec::size(lead);
    else if (extensionsOfOwnCodecs().contains(extension))
        size = magickcodec::size(lead, extension);
    if ((size.isValid() && !size.isEmpty()) || lead.isEmpty())
        return size;
    // Qt's readers try the first bytes too (a GIF's reader would scan the
    // whole file for its frames); those that need more read the file itself.
    QBuffer buffer;
    buffer.setData(lead);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(false);
    size = reader.size();
    // The lead is the whole picture when it is shorter than asked for or
    // differs from the file's bytes (a scrambled file, descrambled).
    QFile file;
    if (!size.isValid() && lead.size() >= PictureHeaderBytes && regularfile::open(file, path)
        && file.peek(16) == lead.left(16)) {
        reader.setDevice(&file);
        size = reader.size();
    }
    if (!size.isValid() && reader.canRead() && !reader.supportsOption(QImageIOHandler::Size))
        size = reader.read().size();
    return size;
}

// Remote file-system magic numbers (statfs(2)).
bool isRemoteFileSystem(const QString &path)
{
    struct statfs info;
    if (statfs(QFile::encodeName(path).constData(), &info) != 0)
        return false;
    switch (static_cast<unsigned long>(info.f_type)) {
    case 0x6969:      // NFS
    case 0x517B:      // SMB
    case 0xFF534D42:  // CIFS
    case 0xFE534D42:  // SMB2
    case 0x5346414F:  // AFS
    case 0x73757245:  // Coda
    case 0x564C:      // NCP
        return true;
    case 0x65735546: { // FUSE: remote only for network file systems
        const QByteArray type = QStorageInfo(path).fileSystemType();
        return type.contains("sshfs") || type.contains("davfs") || type.contains("smb") || type.contains("nfs");
    }
    default:
        return false;
    }
}
} // namespace

LMFilePathConverter *LMFilePathConverter::converter()
{
    static LMFilePathConverter *shared = new LMFilePathConverter; // lives for the run
    return shared;
}

bool LMFilePathConverter::isSupportedExtension(const QString &extension)
{
    return knownGoodExtensions().contains(extension.toLower());
}

bool LMFilePathConverter::canLoadImageAtPath(const QString &path, bool fullCheck)
{
    // 1. A path is needed.
    if (path.isNull()) {
        LMLogError("called with nil path");
        return false;
    }
    // 2. Refuse known corrupt files.
    if (LMCorruptedFiles::sharedInstance()->isFileCorrupted(path))
        return false;
    // 3. A file name is needed.
    const QString lastComponent = path.section(QLatin1Char('/'), -1);
    if (lastComponent.isEmpty()) {
        LMLogError("called with empty lastPathComponent (%@)", path);
        return false;
    }
    // 4. Leave out hidden files.
    if (lastComponent.startsWith(QLatin1Char('.')))
        return false;
    // 5. Leave out unknown extensions.
    if (!isSupportedExtension(QFileInfo(lastComponent).suffix()))
        return false;
    // 6. Accept only a regular file, following an alias file once.
    QString current = path;
    for (int pass = 0; pass < 2; ++pass) {
        struct stat status;
        if (::stat(QFile::encodeName(current).constData(), &status) != 0) {
            LMLogError("called with non-stat-able path '%@' (%s)", current, std::strerror(errno));
            return false;
        }
        if (S_ISDIR(status.st_mode))
            return false;
        if (!S_ISREG(status.st_mode)) {
            LMLogError("called with non-regular path '%@'", current);
            return false;
        }
        if (status.st_size >= kSmallestPictureFile)
            break;
        if (pass == 1)
            return false;
        LMLogWarn("called with less than 4 bytes at '%@' - trying alias", current);
        const QString target = resolvedAlias(current);
        if (target == current) {
            LMLogError("not an alias");
            return false;
        }
        LMLogDebug("file 4< 4b is an alias - now %@", target);
        current = target;
    }
    // 7. A quick check ends here.
    if (!fullCheck)
        return true;
    // 8. Check the picture can be read.
    if (canLoadImageRelaxedAtPath(current))
        return true;
    QFile file;
    if (regularfile::open(file, current)) {
        QImageReader reader(&file);
        if (reader.canRead() && reader.size().isValid())
            return true;
    }
    LMLogError("cannot load %@ after full check", current);
    return false;
}

void LMFilePathConverter::relaxCanLoadImageForPath(const QString &folder)
{
    std::lock_guard lock(g_relaxedMutex);
    if (!relaxedCanLoadImagePaths().contains(folder))
        relaxedCanLoadImagePaths().append(folder);
}

bool LMFilePathConverter::canLoadImageRelaxedAtPath(const QString &path)
{
    {
        std::lock_guard lock(g_relaxedMutex);
        for (const QString &folder : std::as_const(relaxedCanLoadImagePaths())) {
            if (!folder.isEmpty() && path.startsWith(folder))
                return true;
        }
    }
    const QString bundlePath = Bundle::main().bundlePath();
    return !bundlePath.isEmpty() && path.startsWith(bundlePath);
}

Error LMFilePathConverter::loadError(const QString &path)
{
    // A file in a format no decoder here knows is not damaged: say which it is.
    const QString resolved = resolvedAlias(path);
    const QString suggestion = isKnownPictureFormat(cryptography::dataWithContentsOfEncryptedPrivateFile(resolved),
                                                    QFileInfo(resolved).suffix())
                                   ? LMLocalizedString(kFileIsCorruptKey, path)
                                   : LMLocalizedString(kFormatNotSupportedKey, path);
    return Error::withTexts(kLumaroDomain, kPictureLoadingError, LMLocalizedString(kCouldNotLoadImageKey), suggestion);
}

bool LMFilePathConverter::canLoadImage(const BRImage &image, int)
{
    return canLoadImageAtPath(image.path(), false);
}

LMImageRepResult LMFilePathConverter::imageRepForImage(BRImage &image, int size)
{
    // 1. Use the thumbnail for small sizes.
    QString path = image.path();
    const QString thumb = image.thumb();
    if (!thumb.isEmpty() && (size == kThumbnailSides[0] || size == kThumbnailSides[1]))
        path = thumb;
    // 2. Take a cached remote picture.
    QImage full = cachedRemoteImage(path);
    // 3. Fetch a remote picture.
    if (full.isNull() && fileIsRemote(path)) {
        full = imageRepForPath(path, 0);
        if (full.isNull())
            return {};
        cacheRemoteImage(path, full);
    }
    if (!full.isNull()) {
        // 6. Scale the loaded picture.
        LMLogWarn("WARN: scale already loaded rep at %@", path);
        if (size <= 0)
            return {full, false};
        const qreal f = qreal(size) / std::max(full.width(), full.height());
        return {resizing::representationWithSize(full, QSizeF(full.width() * f, full.height() * f)), false};
    }
    // 4. Load the picture, noting a failure.
    const QImage rep = imageRepForPath(path, size);
    if (rep.isNull()) {
        const Error error = loadError(path);
        image.setAttribute(QVariant::fromValue(error), kErrorAttribute);
        LMCorruptedFiles::sharedInstance()->addFilePath(path, error);
        reportCorruptPicture(image, path);
    }
    // 5. Hand it back.
    LMLogDebug("Load rep from %@", path);
    return {rep, false};
}

bool LMFilePathConverter::isTooLargeToShow(const QString &path)
{
    const QSize size = imagesize::pixelSizeOfFile(path);
    const qint64 limitBytes = qint64(QImageReader::allocationLimit()) << 20;
    return size.isValid() && limitBytes > 0 && qint64(size.width()) * size.height() * 4 > limitBytes;
}

// The node and its source live on the main thread: both are told there.
void LMFilePathConverter::reportCorruptPicture(BRImage &image, const QString &)
{
    // Taken as the weak reference itself: this thread must never hold the
    // last owner of a main-thread node.
    const QVariant nodeValue = image.attributes().value(LMImageRecordNodeKey);
    if (!nodeValue.canConvert<std::weak_ptr<LMImageNode>>())
        return;
    const std::weak_ptr<LMImageNode> weakNode = nodeValue.value<std::weak_ptr<LMImageNode>>();
    if (weakNode.expired())
        return;
    platform::runOnMainThread([weakNode] {
        const LMImageNode::Ptr node = weakNode.lock();
        if (!node)
            return;
        auto *lazy = dynamic_cast<LMLazyImageNode *>(node.get());
        if (lazy && lazy->keepsUnreadablePictures())
            return; // the grid shows it as broken
        if (lazy)
            lazy->resetImages();
        if (LMImageProvider *provider = LMImageProvider::providerFromVariant(node->attributeForKey(LMNodeProviderKey)))
            NotificationCenter::defaultCenter()->post(LMProviderNotesChanged, provider,
                                                      {{LMPhotoModelPhotosChanged, QVariantList()}});
    });
}

QString LMFilePathConverter::localPathForImage(const BRImage &image)
{
    return image.path();
}

BRImageData LMFilePathConverter::dataForImage(const BRImage &image)
{
    const QString path = image.path();
    BRImageData data;
    // 1. Read the size from EXIF.
    const QSizeF exifSize = exifextensions::exifSizeForImageAtPath(path);
    if (exifSize.width() > 0 && exifSize.height() > 0) {
        data.pixelSize = QSizeF(int(exifSize.width()), int(exifSize.height()));
        const std::optional<QVariantMap> meta = exifextensions::metaDataForImageAtPath(path);
        data.filesize = meta ? quint32(meta->value(QStringLiteral("kMDItemFSSize")).toULongLong()) : 0;
        return data;
    }
    // 2. Otherwise read the picture itself.
    data.pixelSize = sizeOfImageAtPath(path);
    LMLogDebug("Size of image at %@ is %@", path, data.pixelSize);
    data.filesize = 100;
    return data;
}

QImage LMFilePathConverter::imageRepForPath(const QString &path, int size)
{
    QByteArray data;
    QImage rep;
    // 1. JPEG: decoded scaled down inside the decoder.
    if (isJPEGExtension(path)) {
        data = cryptography::dataWithContentsOfEncryptedPrivateFile(resolvedAlias(path));
        const QSize full = jpegcodec::headerSize(data);
        // A header may claim a zero side; there is nothing to scale then.
        if (full.isValid() && !full.isEmpty()) {
            QSize target = full;
            if (size > 0) {
                const qreal s = qreal(size) / std::max(full.width(), full.height());
                target = QSize(int(full.width() * s), int(full.height() * s));
            } else {
                LMLogWarn("Load %@ at original size", path);
            }
            QString errorText;
            rep = jpegcodec::decodeScaled(data, target, &errorText);
            if (rep.isNull())
                LMLogError("JPEG decoder returned no pixels for %@: %@", path, errorText);
        }
    }
    if (!rep.isNull())
        return rep;
    // 2. Other formats, or the JPEG decoder failed: Qt's readers, then scaling.
    const QString resolved = resolvedAlias(path);
    if (!isSupportedExtension(QFileInfo(resolved).suffix()))
        return {};
    if (data.isEmpty())
        data = cryptography::dataWithContentsOfEncryptedPrivateFile(resolved);
    rep = decodeWithReader(data, QFileInfo(resolved).suffix());
    if (rep.isNull()) {
        LMLogError("Reading the picture at %@ failed", path);
        return {};
    }
    LMLogWarn("non jpeg data from %@ must be scaled", path);
    if (size <= 0)
        return rep;
    const qreal f = qreal(size) / std::max(rep.width(), rep.height());
    return resizing::representationWithSize(rep, QSizeF(rep.width() * f, rep.height() * f));
}

QSizeF LMFilePathConverter::sizeOfImageAtPath(const QString &path)
{
    const QString resolved = resolvedAlias(path);
    const QString extension = QFileInfo(resolved).suffix().toLower();
    if (isJPEGExtension(path) || isSupportedExtension(extension)) {
        const QSize size = headerSizeOfFile(resolved, extension);
        if (size.isValid() && !size.isEmpty())
            return size;
    }
    LMLogError("Cannot read the size of the picture at %@", path);
    return QSizeF(0, 0);
}

bool LMFilePathConverter::fileIsRemote(const QString &path) const
{
    std::function<bool(const QString &)> predicate;
    {
        std::lock_guard lock(m_cacheMutex);
        predicate = m_remotePredicate;
    }
    return predicate ? predicate(path) : isRemoteFileSystem(path);
}

QImage LMFilePathConverter::cachedRemoteImage(const QString &path)
{
    std::lock_guard lock(m_cacheMutex);
    auto it = m_mImages.find(path);
    if (it == m_mImages.end())
        return {};
    m_recency.splice(m_recency.begin(), m_recency, it->recency);
    return it->image;
}

void LMFilePathConverter::cacheRemoteImage(const QString &path, const QImage &image)
{
    const qint64 bytes = image.sizeInBytes();
    std::lock_guard lock(m_cacheMutex);
    if (m_mImages.contains(path) || bytes > m_cacheLimit)
        return;
    m_recency.push_front(path);
    m_mImages.insert(path, CacheEntry{image, m_recency.begin()});
    m_cacheBytes += bytes;
    evictOverLimitLocked();
}

void LMFilePathConverter::evictOverLimitLocked()
{
    while (m_cacheBytes > m_cacheLimit && !m_recency.empty()) {
        const QString oldest = m_recency.back();
        m_recency.pop_back();
        m_cacheBytes -= m_mImages.take(oldest).image.sizeInBytes();
    }
}

void LMFilePathConverter::setRemoteCacheLimit(qint64 bytes)
{
    std::lock_guard lock(m_cacheMutex);
    m_cacheLimit = bytes;
    evictOverLimitLocked();
}

qint64 LMFilePathConverter::remoteCacheBytes() const
{
    std::lock_guard lock(m_cacheMutex);
    return m_cacheBytes;
}

int LMFilePathConverter::remoteCacheCount() const
{
    std::lock_guard lock(m_cacheMutex);
    return int(m_mImages.size());
}

void LMFilePathConverter::setRemotePredicateForTests(std::function<bool(const QString &)> isRemote)
{
    std::lock_guard lock(m_cacheMutex);
    m_remotePredicate = std::move(isRemote);
}

void LMFilePathConverter::clearRemoteCacheForTests()
{
    std::lock_guard lock(m_cacheMutex);
    m_mImages.clear();
    m_recency.clear();
    m_cacheBytes = 0;
}
