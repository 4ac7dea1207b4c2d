/*
 * Finds icons in the application bundle or through the desktop's file icon provider and scales
 * them on request. Bundle lookups go through a static cache without a lock, so they must stay on
 * one thread; desktop icons are fetched anew on each call.
 */
#include "images/LMSourceIcons.h"

#include "platform/Bundle.h"

#include <QFileIconProvider>
#include <QFileInfo>
#include <QHash>
#include <QIcon>

namespace sourceicons {

QImage bundleImage(const QString &fileName)
{
    // A library tree asks for the same few icons thousands of times.
    static QHash<QString, QImage> cache;
    const auto cached = cache.constFind(fileName);
    if (cached != cache.constEnd())
        return cached.value();
    // "icon_iphoto_album.tiff" is looked up as png, then as tiff; "icon_camera" has no suffix and
    // gets only the png lookup.
    const QFileInfo info(fileName);
    const QString base = info.completeBaseName();
    const QString extension = info.suffix();
    QString path = Bundle::main().pathForResource(base, QStringLiteral("png"));
    if (path.isEmpty() && !extension.isEmpty())
        path = Bundle::main().pathForResource(base, extension);
    const QImage image = path.isEmpty() ? QImage() : QImage(path);
    // A failed lookup is kept too, as a null image, so it is not repeated.
    cache.insert(fileName, image);
    return image;
}

QImage fileIcon(const QString &path)
{
    const QIcon icon = QFileIconProvider().icon(QFileInfo(path));
    return icon.isNull() ? genericFolderIcon() : icon.pixmap(QSize(32, 32)).toImage();
}

QImage genericFolderIcon()
{
    return QFileIconProvider().icon(QFileIconProvider::Folder).pixmap(QSize(32, 32)).toImage();
}

QImage sized(const QImage &icon, int side)
{
    if (icon.isNull() || icon.size() == QSize(side, side))
        return icon;
    return icon.scaled(side, side, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

} // namespace sourceicons
