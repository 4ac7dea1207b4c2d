#pragma once

#include <QImage>
#include <QString>

// Icons of the source nodes. Main thread (they use the platform's icon theme).
namespace sourceicons {

// An image of the application bundle by file name ("icon_camera" or
// "icon_iphoto_album.tiff"); PNG is tried first, so an edition may ship either.
// Kept for the run once looked up.
QImage bundleImage(const QString &fileName);
// The desktop's icon of a file or folder.
QImage fileIcon(const QString &path);
QImage genericFolderIcon();
// The icon at the given square size in points.
QImage sized(const QImage &icon, int side);

} // namespace sourceicons
