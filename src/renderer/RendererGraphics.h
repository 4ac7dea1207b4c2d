#pragma once

#include <QBrush>
#include <QColor>
#include <QPen>
#include <QRectF>

class QImage;
class QPainter;
class QPainterPath;
struct ExtentImage;

// The renderer's thin drawing layer over QPainter. Targets are y-down, so
// pictures are drawn as they are; compositing is source-over throughout.
namespace gfx {
// Draws the source part of image into target at the fraction's opacity.
void drawImage(QPainter &painter, const QImage &image, const QRectF &target, const QRectF &source, qreal fraction);
// A frame of the given width inside rect, as a frame-rectangle fill draws it.
void frameRect(QPainter &painter, const QRectF &rect, const QColor &color, qreal width);
// The part of a picture, in its pixels from the top-left corner, as an image placed at the origin.
ExtentImage cropToVisiblePart(const ExtentImage &image, const QRectF &part);
// That part smoothly scaled to size, placed at the origin.
ExtentImage visiblePartAtSize(const ExtentImage &image, const QRectF &part, QSizeF size);
// Turns what lies under path into grey tones, on images as on widgets and
// pixmaps (whatever the raster engine paints on), then fills it with tint and
// strokes it with border over the grey, as drawing the path would.
void desaturatePath(QPainter &painter, const QPainterPath &path, const QBrush &tint = Qt::NoBrush,
                    const QPen &border = Qt::NoPen);
} // namespace gfx
