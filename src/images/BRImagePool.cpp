/*
 * Maps each picture path to a shared image object under one mutex and hands out the placeholders
 * for empty frames. Lookups copy a shared pointer out under the lock, so an image in use survives
 * its removal from the pool. The methods that create images go through addImageAtPath, which keeps
 * the object already pooled for a path. The mutex is not recursive, so methods that call one
 * another do so before taking it, and a check and the change after it are separate steps.
 */
#include "images/BRImagePool.h"

#include "helpers/LMLog.h"
#include "images/LMPlaceholderTextImage.h"

#include <stdexcept>

namespace {
const QString kImagePathKeyImagePool = QStringLiteral("ImagePath");
} // namespace

BRImagePool *BRImagePool::pool()
{
    static BRImagePool *shared = new BRImagePool; // lives for the run
    return shared;
}

// Returns a snapshot: later additions and removals don't show in it, but its image objects are the
// pooled ones.
QHash<QString, std::shared_ptr<BRImage>> BRImagePool::images() const
{
    std::lock_guard lock(m_mutex);
    return m_images;
}

std::shared_ptr<BRImage> BRImagePool::entry(const QString &path) const
{
    std::lock_guard lock(m_mutex);
    // value() gives a null pointer for an unknown path and, unlike operator[], adds no entry.
    return m_images.value(path);
}

std::shared_ptr<BRImage> BRImagePool::addImageAtPath(const QString &path, const QString &thumbnailPath)
{
    if (std::shared_ptr<BRImage> existing = entry(path))
        return existing;
    // Made outside the lock: the load check reads the file system.
    std::shared_ptr<BRImage> image = BRImage::create(path, thumbnailPath);
    std::lock_guard lock(m_mutex);
    // Another thread may have made one meanwhile; the first one stays.
    auto it = m_images.constFind(path);
    if (it != m_images.constEnd())
        return it.value();
    m_images.insert(path, image);
    return image;
}

bool BRImagePool::containsImageForPath(const QString &path) const
{
    std::lock_guard lock(m_mutex);
    return m_images.contains(path);
}

std::shared_ptr<BRImage> BRImagePool::imageForPath(const QString &path)
{
    if (path.isEmpty())
        return nullptr;
    std::shared_ptr<BRImage> image = addImageAtPath(path);
    if (image && image->path() != path) {
        LMLogWarn("imageForPath: detects inconsistent image path set new path:%@", path);
        image->setPath(path);
    }
    return image;
}

void BRImagePool::removeImageAtPath(const QString &path)
{
    if (path.isEmpty()) {
        LMLogError("BRImagePool: removeImageAtPath: no image path given.");
        return;
    }
    // Locals are destroyed in reverse order, so the mutex is released first and an image's
    // destructor never runs while it is held.
    std::shared_ptr<BRImage> removed; // released outside the lock
    std::lock_guard lock(m_mutex);
    removed = m_images.take(path);
}

void BRImagePool::removeImagesContainingKeyPath(const QString &text)
{
    if (text.isEmpty())
        return;
    QList<std::shared_ptr<BRImage>> removed;
    std::lock_guard lock(m_mutex);
    // Keys are collected first because taking entries out during the walk would invalidate the
    // iterator. The match is case-sensitive and finds text anywhere: "/a/b" also takes
    // "/a/bc.jpg".
    QStringList keys;
    for (auto it = m_images.cbegin(); it != m_images.cend(); ++it) {
        if (it.key().contains(text))
            keys.append(it.key());
    }
    if (keys.isEmpty())
        return;
    LMLogDebug("removing %d keys from ImagePool", int(keys.size()));
    for (const QString &key : std::as_const(keys))
        removed.append(m_images.take(key));
}

void BRImagePool::registerImage(const std::shared_ptr<BRImage> &image, const QString &path)
{
    // 1. A picture needs a path.
    if (path.isEmpty())
        throw std::invalid_argument("Image path to register in pool can't be nil or emtpy");
    // 2. Without a picture, add one for the path.
    if (!image) {
        std::shared_ptr<BRImage> pooled = addImageAtPath(path);
        if (!pooled) {
            LMLogError("BRImagePool: image is nil to register for path: %@", path);
            return;
        }
        pooled->setPath(path);
        std::lock_guard lock(m_mutex);
        // Puts the entry back if it was removed since addImageAtPath returned.
        m_images.insert(path, pooled);
        return;
    }
    // 3. A picture pooled elsewhere is copied.
    if (containsImageForPath(image->path())) {
        std::shared_ptr<BRImage> copy = image->copy();
        std::lock_guard lock(m_mutex);
        m_images.insert(path, copy);
        return;
    }
    // 4. Pool the picture under the path.
    image->setPath(path);
    std::lock_guard lock(m_mutex);
    m_images.insert(path, image);
}

void BRImagePool::reloadImageAtPath(const QString &path)
{
    // Removal must come first, since addImageAtPath would otherwise return the old object. An
    // empty path is only logged here, then throws in registerImage.
    removeImageAtPath(path);
    registerImage(nullptr, path);
}

QString BRImagePool::localPathForImageWithPath(const QString &path)
{
    // The empty path is kept from registerImage, which would throw; it normally finds no entry and
    // yields an empty string.
    if (!path.isEmpty() && !containsImageForPath(path))
        registerImage(nullptr, path);
    const std::shared_ptr<BRImage> image = entry(path);
    return image ? image->localPath() : QString();
}

// Repeated paths are kept: {"/a", "", "/a"} with a loadable "/a" returns {"/a", "/a"} and logs one
// warning. A picture that fails to load is left out of the result but stays pooled.
QStringList BRImagePool::addSupportedImages(const QStringList &paths)
{
    QStringList accepted;
    for (const QString &path : paths) {
        const std::shared_ptr<BRImage> image = path.isEmpty() ? nullptr : addImageAtPath(path);
        if (image && !image->failedToLoad()) {
            image->setPath(path);
            image->setAttributes({{kImagePathKeyImagePool, path}});
            accepted.append(path);
        } else {
            LMLogWarn("Couldnt add %@", path);
        }
    }
    return accepted;
}

const LMPlaceholderImage *BRImagePool::flippedEmptyPhotoImage() const
{
    return LMPlaceholderImage::placeholderImage();
}

const LMPlaceholderImage *BRImagePool::flippedEmptyVerticalPhotoImage() const
{
    return LMPlaceholderImage::placeholderImage();
}

const LMPlaceholderImage *BRImagePool::flippedEmptyHorizontalPhotoImage() const
{
    return LMPlaceholderImage::placeholderImage();
}

const LMPlaceholderImage *BRImagePool::flippedEmptyTextImage() const
{
    return LMPlaceholderTextImage::placeholderImage();
}

void BRImagePool::removeAllImagesForTests()
{
    QHash<QString, std::shared_ptr<BRImage>> removed;
    std::lock_guard lock(m_mutex);
    // The swap empties the pool under the lock; the images are released after it.
    removed.swap(m_images);
}
