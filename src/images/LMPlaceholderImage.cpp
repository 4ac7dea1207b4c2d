/*
 * Draws a plain grey box with a thin darker frame, and a plus sign in its middle when asked. The
 * box and the plus are separate calls, so the caller chooses whether to add the plus, and both put
 * the painter back as they found it.
 */
#include "images/LMPlaceholderImage.h"

#include <QPainter>
#include <QPen>

#include <algorithm>

namespace {
constexpr int kPlaceholderGrey = 178;
constexpr qreal kLineWidth = 0.5;
constexpr qreal kArm = 15;
constexpr qreal kMinimumArm = 5;
constexpr qreal kArmMargin = 5;
} // namespace

const LMPlaceholderImage *LMPlaceholderImage::placeholderImage()
{
    static const LMPlaceholderImage shared;
    return &shared;
}

QColor LMPlaceholderImage::placeholderColor()
{
    return QColor(kPlaceholderGrey, kPlaceholderGrey, kPlaceholderGrey);
}

QColor LMPlaceholderImage::darkerColor()
{
    // Shaded half way towards black.
    const int shade = kPlaceholderGrey / 2;
    return QColor(shade, shade, shade);
}

QImage LMPlaceholderImage::image() const
{
    QImage bitmap(1, 1, QImage::Format_ARGB32_Premultiplied);
    bitmap.fill(placeholderColor());
    return bitmap;
}

void LMPlaceholderImage::drawInRect(QPainter &painter, const QRectF &rect, qreal fraction) const
{
    painter.save();
    // 1. Fill the placeholder.
    QColor fill = placeholderColor();
    // The fraction fades only the fill; the frame keeps its full strength, so at 0 the frame alone
    // shows.
    fill.setAlphaF(float(fraction));
    painter.fillRect(rect, fill);
    // 2. and 3. Frame it.
    painter.setPen(QPen(darkerColor(), kLineWidth));
    painter.setBrush(Qt::NoBrush);
    // Moved in by the line width so that the stroke, centred on this outline, stays inside rect:
    // it covers 0.25 to 0.75 from the edge.
    painter.drawRect(rect.adjusted(kLineWidth, kLineWidth, -kLineWidth, -kLineWidth));
    painter.restore();
}

qreal LMPlaceholderImage::plusArmLength(const QRectF &rect, qreal scalingFactor)
{
    qreal arm = kArm * scalingFactor;
    const qreal room = std::min(rect.width(), rect.height()) - kArmMargin;
    if (2 * arm > room)
        arm = room / 2;
    // At scale 1 a 100 x 60 rectangle keeps the arm of 15; 25 x 40 leaves 20 of room and gives 10;
    // 10 x 10 gives 2.5, raised to 5. When the shorter side is below 15 the minimum wins over the
    // margin.
    return std::max(arm, kMinimumArm);
}

void LMPlaceholderImage::drawAdditionalContentInRect(QPainter &painter, const QRectF &rect, qreal scalingFactor) const
{
    // 1. Work out the arm of the plus.
    const qreal arm = plusArmLength(rect, scalingFactor);
    // 2. Pick the pen.
    painter.save();
    painter.setPen(QPen(darkerColor(), kLineWidth));
    // 3. Draw the plus.
    const QPointF c = rect.center();
    painter.drawLine(QPointF(c.x() - arm, c.y()), QPointF(c.x() + arm, c.y()));
    painter.drawLine(QPointF(c.x(), c.y() - arm), QPointF(c.x(), c.y() + arm));
    painter.restore();
}
