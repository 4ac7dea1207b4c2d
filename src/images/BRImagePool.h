#pragma once

#include "images/BRImage.h"
#include "images/LMPlaceholderImage.h"

#include <QHash>
#include <QImage>
#include <QString>
#include <QStringList>

#include <memory>
#include <mutex>

// The shared registry from picture path to its one image object, and the
// placeholders drawn in empty frames. Lookups may come from any thread
// (editor workers look images up while the main thread changes the pool);
// changes are made on the main thread.
class BRImagePool
{
public:
    static BRImagePool *pool();

    QHash<QString, std::shared_ptr<BRImage>> images() const;
    // The pooled image, made when missing; a thumbnail given for a pooled path is ignored.
    std::shared_ptr<BRImage> addImageAtPath(const QString &path, const QString &thumbnailPath = {});
    bool containsImageForPath(const QString &path) const;
    // The pooled image; null when none is, and none is made (making one looks at the file).
    std::shared_ptr<BRImage> pooledImageForPath(const QString &path) const { return entry(path); }
    // Made when missing; null for an empty path. Restores the image's path to the key.
    std::shared_ptr<BRImage> imageForPath(const QString &path);
    void removeImageAtPath(const QString &path);
    // Removes every entry whose path contains text.
    void removeImagesContainingKeyPath(const QString &text);
    // An empty path throws std::invalid_argument.
    void registerImage(const std::shared_ptr<BRImage> &image, const QString &path);
    // A fresh image object (fresh previews and load check) for the path.
    void reloadImageAtPath(const QString &path);
    QString localPathForImageWithPath(const QString &path);
    // The paths whose pictures can be loaded, in input order.
    QStringList addSupportedImages(const QStringList &paths);

    // The shared placeholders (the three photo forms are one object).
    const LMPlaceholderImage *flippedEmptyPhotoImage() const;
    const LMPlaceholderImage *flippedEmptyVerticalPhotoImage() const;
    const LMPlaceholderImage *flippedEmptyHorizontalPhotoImage() const;
    const LMPlaceholderImage *flippedEmptyTextImage() const;

    void removeAllImagesForTests();

private:
    BRImagePool() = default;
    std::shared_ptr<BRImage> entry(const QString &path) const;

    mutable std::mutex m_mutex;
    QHash<QString, std::shared_ptr<BRImage>> m_images;
};
