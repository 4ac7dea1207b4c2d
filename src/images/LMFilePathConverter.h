#pragma once

#include "images/LMImageConverter.h"
#include "platform/Error.h"

#include <QHash>
#include <QImage>
#include <QSet>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <functional>
#include <list>
#include <mutex>

// The converter of picture files: decides which files count as loadable
// pictures, decodes JPEG scaled down inside the decoder and other formats
// through Qt's readers, keeps full-size pictures of remote volumes in a
// bounded memory cache, and records pictures that fail as corrupted.
// Safe from any thread.
class LMFilePathConverter : public LMImageConverter
{
public:
    static LMFilePathConverter *converter();

    static bool isSupportedExtension(const QString &extension);
    // Whether the picture's header names more pixels than a preview can be
    // made from (the decoders' memory limit): it is whole, but too large to show.
    static bool isTooLargeToShow(const QString &path);
    // Every caller in the system passes fullCheck = false.
    static bool canLoadImageAtPath(const QString &path, bool fullCheck);
    // Pictures below folder load without the full check.
    static void relaxCanLoadImageForPath(const QString &folder);
    static bool canLoadImageRelaxedAtPath(const QString &path);
    // size is the longer side in pixels; 0 or less means full size.
    static QImage imageRepForPath(const QString &path, int size);
    // Zero when the file cannot be read.
    static QSizeF sizeOfImageAtPath(const QString &path);
    // The error recorded for a picture that cannot be decoded (code 5300).
    static Error loadError(const QString &path);

    bool canLoadImage(const BRImage &image, int size) override;
    LMImageRepResult imageRepForImage(BRImage &image, int size) override;
    QString localPathForImage(const BRImage &image) override;
    BRImageData dataForImage(const BRImage &image) override;

    // Bytes the cache of full-size remote pictures may hold (least recently used go first).
    void setRemoteCacheLimit(qint64 bytes);
    qint64 remoteCacheBytes() const;
    int remoteCacheCount() const;
    // Tests stand a predicate in for the volume check (null restores it).
    void setRemotePredicateForTests(std::function<bool(const QString &)> isRemote);
    void clearRemoteCacheForTests();

private:
    LMFilePathConverter() = default;
    bool fileIsRemote(const QString &path) const;
    QImage cachedRemoteImage(const QString &path);
    void cacheRemoteImage(const QString &path, const QImage &image);
    void evictOverLimitLocked();
    static void reportCorruptPicture(BRImage &image, const QString &path);

    mutable std::mutex m_cacheMutex;
    struct CacheEntry
    {
        QImage image;
        std::list<QString>::iterator recency;
    };
    QHash<QString, CacheEntry> m_mImages;
    std::list<QString> m_recency; // most recently used first
    qint64 m_cacheBytes = 0;
    qint64 m_cacheLimit = 512LL * 1024 * 1024;
    std::function<bool(const QString &)> m_remotePredicate;
};
