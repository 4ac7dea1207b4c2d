#include "renderer/RendererGraphics.h"

#include "images/CoreImageHelper.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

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

void desaturatePath(QPainter &painter, const QPainterPath &path)
{
    auto *target = dynamic_cast<QImage *>(painter.device());
    if (!target || target->format() != QImage::Format_ARGB32_Premultiplied)
        return;
    const QPainterPath devicePath = painter.combinedTransform().map(path);
    const QRect area = devicePath.boundingRect().toAlignedRect() & target->rect();
    if (area.isEmpty())
        return;
    QImage mask(area.size(), QImage::Format_Alpha8);
    mask.fill(0);
    {
        QPainter maskPainter(&mask);
        maskPainter.setRenderHint(QPainter::Antialiasing, painter.testRenderHint(QPainter::Antialiasing));
        maskPainter.translate(-area.topLeft());
        if (painter.hasClipping())
            maskPainter.setClipPath(painter.transform().map(painter.clipPath()));
        maskPainter.fillPath(devicePath, Qt::black);
    }
    for (int y = 0; y < area.height(); ++y) {
        const uchar *coverage = mask.constScanLine(y);
        auto *row = reinterpret_cast<QRgb *>(target->scanLine(area.y() + y)) + area.x();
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
}

} // namespace gfx
