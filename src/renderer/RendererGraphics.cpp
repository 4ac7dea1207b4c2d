#include "renderer/RendererGraphics.h"

#include "images/CoreImageHelper.h"
#include "images/LMShadowBlur.h"

#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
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

// Rows of a desaturation's band, whose masks and pixels are reused band after
// band. Qt's raster engine hands a fill of more than about 96 spans (runs of
// one row) to its shared thread pool and sleeps until the pool's threads have
// done it; on a busy machine every such hand-over cost the painting thread a
// wake-up, tens of milliseconds in all at a spread's first paint. A band of a
// few rows stays under that, so the painting thread fills it itself.
constexpr int DesaturationBandRows = 4;

// A widget on the screen paints through its backing store, which the paint
// engine names as its device.
QPaintDevice *pixelDevice(QPainter &painter)
{
    QPaintEngine *engine = painter.paintEngine();
    return engine && engine->paintDevice() ? engine->paintDevice() : painter.device();
}

// Copies rect (device pixels) of what the painter paints on into the top left
// of canvas: an image, or a pixmap (a widget being grabbed or painted through
// a pixmap backing store).
void readDevicePixels(QPaintDevice &device, const QRect &rect, QImage &canvas)
{
    QPainter copy(&canvas);
    copy.setCompositionMode(QPainter::CompositionMode_Source);
    if (auto *image = dynamic_cast<QImage *>(&device))
        copy.drawImage(QPoint(0, 0), *image, rect);
    else if (auto *pixmap = dynamic_cast<QPixmap *>(&device))
        copy.drawPixmap(QPoint(0, 0), *pixmap, rect);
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

// Greys the pixels of piece as far as the mask covers them (the mask and the
// canvas share their pixels' places).
void desaturatePiece(QImage &canvas, const QImage &mask, const QRect &piece)
{
    for (int y = piece.top(); y <= piece.bottom(); ++y) {
        const uchar *coverage = mask.constScanLine(y);
        auto *row = reinterpret_cast<QRgb *>(canvas.scanLine(y));
        for (int x = piece.left(); x <= piece.right(); ++x) {
            const int a = coverage[x];
            if (a == 0)
                continue;
            const QRgb pixel = row[x];
            const int grey = (qRed(pixel) * 11 + qGreen(pixel) * 16 + qBlue(pixel) * 5) / 32;
            auto mix = [&](int channel) { return channel + (grey - channel) * a / 255; };
            row[x] = qRgba(mix(qRed(pixel)), mix(qGreen(pixel)), mix(qBlue(pixel)), qAlpha(pixel));
        }
    }
}

// Whether the raster engine draws border as a line of one device pixel
// (antialiased), as it does a pen no wider than that: such a line is drawn
// band by band as it is; a wider border is stroked once and its outline
// filled band by band.
bool drawnAsThinLine(const QPen &border, const QTransform &toDevice, bool antialiased)
{
    const qreal width = border.widthF() > 0.0 ? border.widthF() : 1.0;
    if (border.isCosmetic())
        return width <= 1.0;
    const QTransform::TransformationType type = toDevice.type();
    if (type > QTransform::TxScale)
        return false;
    const qreal sx = qAbs(toDevice.m11());
    const qreal sy = qAbs(toDevice.m22());
    const bool uniform = type <= QTransform::TxTranslate || qFuzzyCompare(sx, sy);
    const qreal scale = type <= QTransform::TxTranslate ? 1.0 : std::max(sx, sy);
    return (uniform || !antialiased) && width * scale <= 1.0;
}

// The rectangles of a band's pixels that the overlay changed, in changed
// (the band's size), as coveredPieces gives them.
std::vector<QRect> changedPieces(const QImage &canvas, const QImage &original, QImage &changed, int rows)
{
    const int width = canvas.width();
    for (int y = 0; y < rows; ++y) {
        const auto *now = reinterpret_cast<const QRgb *>(canvas.constScanLine(y));
        const auto *before = reinterpret_cast<const QRgb *>(original.constScanLine(y));
        uchar *mark = changed.scanLine(y);
        for (int x = 0; x < width;) {
            // Most of a band is as it was: compared eight pixels at a time.
            if (x + 8 <= width && std::memcmp(now + x, before + x, 8 * sizeof(QRgb)) == 0) {
                std::memset(mark + x, 0, 8);
                x += 8;
                continue;
            }
            mark[x] = now[x] != before[x] ? 255 : 0;
            ++x;
        }
    }
    return coveredPieces(changed, rows);
}

} // namespace

void desaturatePath(QPainter &painter, const QPainterPath &path, const QBrush &tint, const QPen &border)
{
    const bool overlay = tint.style() != Qt::NoBrush || border.style() != Qt::NoPen;
    const auto drawOverlay = [&] {
        if (!overlay)
            return;
        painter.save();
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        painter.setBrush(tint);
        painter.setPen(border);
        painter.drawPath(path);
        painter.restore();
    };
    bool invertible = false;
    const QTransform toDevice = painter.deviceTransform();
    const QTransform fromDevice = toDevice.inverted(&invertible);
    QPaintDevice *device = pixelDevice(painter);
    // A printer or a PDF holds no pixels to grey: the overlay is drawn as such.
    if (!invertible || !device || (!dynamic_cast<QImage *>(device) && !dynamic_cast<QPixmap *>(device))) {
        drawOverlay();
        return;
    }
    const bool antialiased = painter.testRenderHint(QPainter::Antialiasing);
    const QPainterPath devicePath = toDevice.map(path);
    const bool thinBorder = border.style() != Qt::NoPen && drawnAsThinLine(border, toDevice, antialiased);
    QPainterPath borderOutline;
    if (border.style() != Qt::NoPen && !thinBorder)
        borderOutline = toDevice.map(QPainterPathStroker(border).createStroke(path));
    // Only what the device holds: zoomed in, the path reaches far beyond it.
    QRectF reach = devicePath.boundingRect();
    if (border.style() != Qt::NoPen)
        reach = reach.adjusted(-1, -1, 1, 1) | borderOutline.boundingRect();
    QRect bounds = reach.toAlignedRect() & QRect(0, 0, device->width(), device->height());
    // Nor beyond what this drawing may change: redrawing one frame's area
    // must not grey the whole page around it.
    if (const QPaintEngine *engine = painter.paintEngine(); engine && !engine->systemClip().isEmpty())
        bounds &= engine->systemClip().boundingRect();
    if (painter.hasClipping())
        bounds &= toDevice.mapRect(painter.clipBoundingRect()).toAlignedRect();
    if (bounds.isEmpty())
        return;
    // The path's coverage is worked out a band of rows at a time: a mask of
    // the whole area (740 kB for a spread) was fresh memory at the editor's
    // first paint, a page fault a page.
    const int rows = std::min(bounds.height(), DesaturationBandRows);
    QImage mask(bounds.width(), rows, QImage::Format_Alpha8);
    QImage canvas(bounds.width(), rows, QImage::Format_ARGB32_Premultiplied);
    // With a tint or a border, the band's pixels as they were, to find what changed.
    QImage original = overlay ? QImage(canvas.size(), canvas.format()) : QImage();
    QImage changed = overlay ? QImage(mask.size(), mask.format()) : QImage();
    if (mask.isNull() || canvas.isNull() || (overlay && (original.isNull() || changed.isNull())))
        return drawOverlay();
    for (int top = bounds.top(); top <= bounds.bottom(); top += rows) {
        const QRect bandArea(bounds.left(), top, bounds.width(), std::min(rows, bounds.bottom() + 1 - top));
        mask.fill(0);
        {
            QPainter maskPainter(&mask);
            maskPainter.setRenderHint(QPainter::Antialiasing, antialiased);
            maskPainter.translate(-bandArea.topLeft());
            maskPainter.fillPath(devicePath, Qt::black);
        }
        // The path is often a frame around a whole page: only the pieces it
        // covers are greyed and drawn back, not the band's whole width.
        const std::vector<QRect> greyed = coveredPieces(mask, bandArea.height());
        if (greyed.empty() && !overlay)
            continue;
        readDevicePixels(*device, bandArea, canvas);
        if (overlay)
            std::memcpy(original.bits(), canvas.constBits(), size_t(canvas.sizeInBytes()));
        for (const QRect &piece : greyed)
            desaturatePiece(canvas, mask, piece);
        if (overlay) {
            // Filled, then stroked, as drawing the path does.
            QPainter canvasPainter(&canvas);
            canvasPainter.setRenderHint(QPainter::Antialiasing, antialiased);
            canvasPainter.setOpacity(painter.opacity());
            canvasPainter.setTransform(toDevice * QTransform::fromTranslate(-bandArea.left(), -bandArea.top()));
            canvasPainter.fillPath(path, tint);
            if (thinBorder) {
                canvasPainter.strokePath(path, border);
            } else if (!borderOutline.isEmpty()) {
                canvasPainter.setTransform(QTransform::fromTranslate(-bandArea.left(), -bandArea.top()));
                canvasPainter.fillPath(borderOutline, border.brush());
            }
        }
        const std::vector<QRect> pieces =
            overlay ? changedPieces(canvas, original, changed, bandArea.height()) : greyed;
        // Drawn back through the painter, in device pixels, so that its clip
        // (and a widget's exposed region) keeps everything else as it was.
        painter.save();
        painter.setWorldTransform(fromDevice * painter.worldTransform());
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.setOpacity(1.0);
        for (const QRect &piece : pieces)
            painter.drawImage(piece.topLeft() + bandArea.topLeft(), canvas, piece);
        painter.restore();
    }
}

} // namespace gfx
