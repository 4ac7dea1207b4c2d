#pragma once

#include <QImage>
#include <QList>
#include <QRectF>
#include <QSize>
#include <QSizeF>

class QPainter;

// Small image helpers shared by several subsystems.
namespace imagesize {

// The pixel size of the largest representation: one replaces the best so far
// only when it is both wider and higher. Zero for none.
QSize realSize(const QList<QImage> &representations);
// The pixel size a picture file's header declares, read from a regular file
// within regularfile::kLargestFile only (a pipe or a device is never opened);
// invalid otherwise. It opens the file: not on the main thread.
QSize pixelSizeOfFile(const QString &path);
// The picture size (pixels) reduced to what a print of printSize pixels
// needs, keeping the picture's aspect. Keeps no state; any thread.
QSizeF minimumSizeOfImageWithSize(const QSizeF &pictureSize, const QSizeF &printSize);
// Draws image scaled to fit rect, placed at rect's top-left corner, source-over.
void drawInRect(QPainter &painter, const QImage &image, const QRectF &rect);
// The image at the 14-point height of a source-list icon (by device pixel
// ratio; pixels untouched). Higher images give a copy kept for the run, the
// same copy on every call. Main thread.
QImage smallCellImage(const QImage &image);
// value × 10^digits in single precision, divided by 10^digits; not rounded.
float roundTof(float value, unsigned digits);

} // namespace imagesize
