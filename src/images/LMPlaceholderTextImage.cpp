/*
 * Strokes a thin grey outline just inside the given rectangle, ignoring the requested opacity and
 * restoring the painter's state afterwards.
 */
#include "images/LMPlaceholderTextImage.h"

#include <QPainter>
#include <QPen>

namespace {
constexpr qreal kLineWidthPlaceholderTextImage = 0.5;
} // namespace

const LMPlaceholderTextImage *LMPlaceholderTextImage::placeholderImage()
{
    static const LMPlaceholderTextImage shared;
    return &shared;
}

void LMPlaceholderTextImage::drawInRect(QPainter &painter, const QRectF &rect, qreal) const
{
    painter.save();
    painter.setPen(QPen(placeholderColor(), kLineWidthPlaceholderTextImage));
    painter.setBrush(Qt::NoBrush);
    // The stroke is centred on its path: inset by 0.5, a left edge at 0 is painted from 0.25 to
    // 0.75, within rect.
    painter.drawRect(rect.adjusted(kLineWidthPlaceholderTextImage, kLineWidthPlaceholderTextImage, -kLineWidthPlaceholderTextImage, -kLineWidthPlaceholderTextImage));
    painter.restore();
}
