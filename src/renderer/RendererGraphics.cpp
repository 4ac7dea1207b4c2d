#include "renderer/RendererGraphics.h"

#include "images/CoreImageHelper.h"
#include "images/LMShadowBlur.h"

#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace gfx {

void drawImage(QPainter &painter, const QImage &image, const QRectF &target, const QRectF &source, qreal fraction)
{
    if (image.isNull() || target.isEmpty() || source.isEmpty() || fraction <= 0.0)
        return;
    // Upright pictures need no antialiased edges, which cost the raster
    // engine about half the drawing again; turned ones keep them.
    const bool antialiased = painter.testRenderHint(QPainter::Antialiasing);
    const bool upright = painter.worldTransform().type() <= QTransform::TxScale;
    if (upright && antialiased)
        painter.setRenderHint(QPainter::Antialiasing, false);
    const qreal opacity = painter.opacity();
    if (fraction < 1.0)
        painter.setOpacity(opacity * fraction);
    painter.drawImage(target, image, source);
    painter.setOpacity(opacity);
    if (upright && antialiased)
        painter.setRenderHint(QPainter::Antialiasing, true);
}

void frameRect(QPainter &painter, const QRectF &rect, const QColor &color, qreal width)
{
    if (rect.width() <= 0.0 || rect.height() <= 0.0)
        return;
    const qreal w = std::min(width, rect.width() / 2.0);
    const qreal h = std::min(width, rect.height() / 2.0);
    painter.fillRect(QRectF(rect.x(), rect.y(), rect.width(), h), color);
    painter.fillRect(QRectF(rect.x(), rect.bottom() - h, rect.width(), h), color);
    painter.fillRect(QRectF(rect.x(), rect.y() + h, w, rect.height() - 2.0 * h), color);
    painter.fillRect(QRectF(rect.right() - w, rect.y() + h, w, rect.height() - 2.0 * h), color);
}

ExtentImage cropToVisiblePart(const ExtentImage &image, const QRectF &part)
{
    if (image.isNull())
        return image;
    const QRect pixels = part.toAlignedRect() & image.image.rect();
    if (pixels.isEmpty() || pixels == image.image.rect())
        return {image.image, QRectF(QPointF(0, 0), QSizeF(image.image.size()))};
    return {image.image.copy(pixels), QRectF(QPointF(0, 0), QSizeF(pixels.size()))};
}

ExtentImage visiblePartAtSize(const ExtentImage &image, const QRectF &part, QSizeF size)
{
    if (image.isNull())
        return image;
    const bool drawable = size.width() > 0.0 && size.height() > 0.0 && std::isfinite(size.width())
        && std::isfinite(size.height()) && image.image.depth() <= 32;
    if (!drawable)
        return CoreImageHelper::moveImageToOrigin(CoreImageHelper::scaleImage(cropToVisiblePart(image, part), size));
    QRect pixels = part.toAlignedRect() & image.image.rect();
    if (pixels.isEmpty())
        pixels = image.image.rect();
    if (QSizeF(pixels.size()) == size)
        return {image.image.copy(pixels).convertToFormat(QImage::Format_ARGB32_Premultiplied),
                QRectF(QPointF(0, 0), size)};
    // One smooth drawing of the part: a copy of it, and a converted copy of
    // the whole picture before that, each cost as much again in fresh pages.
    QImage canvas = shadowblur::transparentImage(
        QSize(int(std::ceil(size.width() - 1e-6)), int(std::ceil(size.height() - 1e-6))));
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(QPointF(0, 0), size), image.image, QRectF(pixels));
    painter.end();
    return {canvas, QRectF(QPointF(0, 0), size)};
}

namespace {

// Rows of a desaturation's mask, whose memory is reused band after band.
constexpr int DesaturationBandRows = 32;

// A widget on the screen paints through its backing store, which the paint
// engine names as its device.
QPaintDevice *pixelDevice(QPainter &painter)
{
    QPaintEngine *engine = painter.paintEngine();
    return engine && engine->paintDevice() ? engine->paintDevice() : painter.device();
}

// The pixels of rect (device pixels) of what the painter paints on: an
// image, or a pixmap (a widget being grabbed or painted through a pixmap
// backing store). Null for any other target.

QImage devicePixelsInRect(QPainter &painter, QRect &rect)
{
    QPaintDevice *device = pixelDevice(painter);
    if (auto *image = dynamic_cast<QImage *>(device)) {
        rect &= image->rect();
        return rect.isEmpty() ? QImage() : image->copy(rect);
    }
    if (auto *pixmap = dynamic_cast<QPixmap *>(device)) {
        rect &= pixmap->rect();
        return rect.isEmpty() ? QImage() : pixmap->copy(rect).toImage();
    }
    return {};
}

// The rectangles (in the mask's pixels) that hold every pixel the mask
// covers: rows with the same covered runs share their rectangles. A frame
// around a page gives a handful; a shape that gives too many is read whole.
std::vector<QRect> coveredPieces(const QImage &mask, int rows)
{
    std::vector<QRect> pieces;
    std::vector<QRect> open;
    std::vector<std::pair<int, int>> runs;
    const int width = mask.width();
    for (int y = 0; y < rows; ++y) {
        runs.clear();
        const uchar *coverage = mask.constScanLine(y);
        for (int x = 0; x < width;) {
            // Most of a frame's mask is empty: skipped eight pixels at a time.
            std::uint64_t eight = 0;
            if (x + 8 <= width && (std::memcpy(&eight, coverage + x, 8), eight == 0)) {
                x += 8;
                continue;
            }
            if (coverage[x] == 0) {
                ++x;
                continue;
            }
            const int start = x;
            while (x < width && coverage[x] != 0)
                ++x;
            runs.emplace_back(start, x);
        }
        const bool same = runs.size() == open.size()
            && std::equal(runs.begin(), runs.end(), open.begin(), [](const std::pair<int, int> &run, const QRect &rect) {
                   return run.first == rect.left() && run.second == rect.right() + 1;
               });
        if (same) {
            for (QRect &rect : open)
                rect.setBottom(y);
            continue;
        }
        pieces.insert(pieces.end(), open.begin(), open.end());
        open.clear();
        for (const auto &[start, end] : runs)
            open.emplace_back(QPoint(start, y), QPoint(end - 1, y));
        if (pieces.size() + open.size() > 64)
            return {QRect(0, 0, width, rows)};
    }
    pieces.insert(pieces.end(), open.begin(), open.end());
    return pieces;
}

// Greys the pixels of piece (in the mask's pixels; the mask's origin is at
// origin on the device) as far as the mask covers them.
void desaturatePiece(QPainter &painter, const QTransform &fromDevice, const QImage &mask, const QRect &piece,
                     QPoint origin)
{
    QRect area = piece.translated(origin);
    QImage pixels = devicePixelsInRect(painter, area).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (pixels.isNull())
        return;
    const QPoint inMask = area.topLeft() - origin;
    for (int y = 0; y < area.height(); ++y) {
        const uchar *coverage = mask.constScanLine(inMask.y() + y) + inMask.x();
        auto *row = reinterpret_cast<QRgb *>(pixels.scanLine(y));
        for (int x = 0; x < area.width(); ++x) {
            const int a = coverage[x];
            if (a == 0)
                continue;
            const QRgb pixel = row[x];
            const int grey = (qRed(pixel) * 11 + qGreen(pixel) * 16 + qBlue(pixel) * 5) / 32;
            auto mix = [&](int channel) { return channel + (grey - channel) * a / 255; };
            row[x] = qRgba(mix(qRed(pixel)), mix(qGreen(pixel)), mix(qBlue(pixel)), qAlpha(pixel));
        }
    }
    // Drawn back through the painter, in device pixels, so that its clip
    // (and a widget's exposed region) keeps everything else as it was.
    painter.save();
    painter.setWorldTransform(fromDevice * painter.worldTransform());
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.setOpacity(1.0);
    painter.drawImage(area.topLeft(), pixels);
    painter.restore();
}

} // namespace

void desaturatePath(QPainter &painter, const QPainterPath &path)
{
    bool invertible = false;
    const QTransform toDevice = painter.deviceTransform();
    const QTransform fromDevice = toDevice.inverted(&invertible);
    if (!invertible)
        return;
    const QPainterPath devicePath = toDevice.map(path);
    // Only what the device holds: zoomed in, the path reaches far beyond it.
    QRect bounds = devicePath.boundingRect().toAlignedRect();
    if (const QPaintDevice *device = pixelDevice(painter))
        bounds &= QRect(0, 0, device->width(), device->height());
    // Nor beyond what this drawing may change: redrawing one frame's area
    // must not grey the whole page around it.
    if (const QPaintEngine *engine = painter.paintEngine(); engine && !engine->systemClip().isEmpty())
        bounds &= engine->systemClip().boundingRect();
    if (painter.hasClipping())
        bounds &= toDevice.mapRect(painter.clipBoundingRect()).toAlignedRect();
    if (bounds.isEmpty())
        return;
    // The path's coverage is worked out a band of rows at a time, in one
    // small mask: a mask of the whole area (740 kB for a spread) was fresh
    // memory at the editor's first paint, a page fault a page.
    QImage band(bounds.width(), std::min(bounds.height(), DesaturationBandRows), QImage::Format_Alpha8);
    if (band.isNull())
        return;
    for (int top = bounds.top(); top <= bounds.bottom(); top += band.height()) {
        const QRect bandArea(bounds.left(), top, bounds.width(), std::min(band.height(), bounds.bottom() + 1 - top));
        band.fill(0);
        {
            QPainter maskPainter(&band);
            maskPainter.setRenderHint(QPainter::Antialiasing, painter.testRenderHint(QPainter::Antialiasing));
            maskPainter.translate(-bandArea.topLeft());
            maskPainter.fillPath(devicePath, Qt::black);
        }
        // The path is often a frame around a whole page: only the pieces it
        // covers are read, greyed and drawn back, not the band's whole width.
        for (const QRect &piece : coveredPieces(band, bandArea.height()))
            desaturatePiece(painter, fromDevice, band, piece, bandArea.topLeft());
    }
}

} // namespace gfx
