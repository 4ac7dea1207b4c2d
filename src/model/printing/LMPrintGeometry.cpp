/*
 * Does the ratio, orientation and scaling arithmetic of print layout in free functions that keep
 * no state. The ratio helpers fall back to 1 for a degenerate size, so a caller can divide by the
 * result. Rectangles are scaled in a landscape frame and turned back afterwards, which lets one
 * set of formulas serve both orientations.
 */
#include "model/printing/LMPrintGeometry.h"

#include "platform/Format.h"

#include <algorithm>
#include <cmath>

namespace {
float quotient(double numerator, double denominator)
{
    const float result = float(numerator / denominator);
    // Tested after narrowing to float: a zero denominator gives infinity or NaN, and a tiny
    // quotient can shrink to 0. These cases become 1.
    return std::isfinite(result) && result != 0 ? result : 1.0f;
}
} // namespace

int LMOrientationForSize(const QSizeF &size)
{
    // An empty 0 x 0 size divides to NaN, which fails the comparison and so counts as landscape.
    return size.width() / size.height() < 1 ? 1 : 0;
}

float LMRatioForSize(const QSizeF &size)
{
    return quotient(size.width(), size.height());
}

float LMInvertedRatio(float ratio)
{
    if (ratio == 0)
        return 1;
    const double result = 1.0 / double(ratio);
    return result == 0 ? 1.0f : float(result);
}

float LMInvertedRatioForSize(const QSizeF &size)
{
    return quotient(size.height(), size.width());
}

QPointF LMInvertedPoint(const QPointF &point)
{
    return QPointF(point.y(), point.x());
}

QSizeF LMInvertedSize(const QSizeF &size)
{
    return size.transposed();
}

QRectF LMInvertedRect(const QRectF &rect)
{
    return QRectF(LMInvertedPoint(rect.topLeft()), LMInvertedSize(rect.size()));
}

QSizeF LMScaledSizeToSize(const QSizeF &size, const QSizeF &target)
{
    // Only the target's longer side matters, whichever way it is turned: 3000 x 2000 into 300 x
    // 400 gives 400 x 266.7.
    const qreal longSide = std::max(target.width(), target.height());
    if (LMOrientationForSize(size) == 1)
        return QSizeF(longSide * size.width() / size.height(), longSide);
    return QSizeF(longSide, longSide * size.height() / size.width());
}

bool LMIsNormalizedSize(const QSizeF &size)
{
    const qreal ratio = size.width() / size.height();
    return ratio == 0 || ratio >= 1;
}

QSizeF LMNormalizedSize(const QSizeF &size)
{
    const qreal ratio = size.width() / size.height();
    // A zero or undefined ratio fails this test, so such a size comes back unturned.
    return ratio > 0 && ratio < 1 ? size.transposed() : size;
}

float LMNormalizedRatioForSize(const QSizeF &size)
{
    const float ratio = LMRatioForSize(size);
    return ratio >= 1 ? ratio : LMInvertedRatioForSize(size);
}

QRectF LMNormalizedRect(const QRectF &rect)
{
    return LMRatioForSize(rect.size()) >= 1 ? rect : LMInvertedRect(rect);
}

QRectF LMScaledRectToSize(const QRectF &rect, const QSizeF &target)
{
    // 1. Work in landscape.
    const bool inverted = rect.width() / rect.height() < 1;
    const QRectF frame = inverted ? LMInvertedRect(rect) : rect;
    // 2. and 3. Work out the scale factor.
    const qreal longSide = std::max(target.width(), target.height());
    const qreal shortSide = std::min(target.width(), target.height());
    // A frame touching the top is taken to span the short side, one set lower to span the long
    // side. Into 300 x 200, (300, 0, 1200, 1200) scales by 200 / 1200 to (50, 0, 200, 200), while
    // (0, 50, 600, 300) scales by 300 / 600 to (0, 25, 300, 150).
    const qreal factor = frame.y() == 0 ? shortSide / frame.height() : longSide / frame.width();
    // 4. Scale the rectangle.
    const qreal width = frame.width() * factor;
    const QRectF scaled(frame.x() * factor, frame.y() * factor, width, width * (frame.height() / frame.width()));
    // 5. Turn it back.
    return inverted ? LMInvertedRect(scaled) : scaled;
}

// The two operations choose opposite sides. For a 3000 x 2000 picture and ratio 4:3, fit fixes the
// width because 1.5 > 1.33, while crop fixes the height because 2000 is not above 3000 * 0.75 =
// 2250.
bool LMNeedFixedWidth(int operation, float width, float height, float ratio)
{
    if (operation == 1)
        return LMRatioForSize(QSizeF(width, height)) > ratio;
    if (operation == 0)
        return height > width * LMInvertedRatio(ratio);
    return false;
}

QString LMSizeDescription(const QSizeF &size)
{
    return platform::format("{%@, %@}", size.width(), size.height());
}

QString LMRectDescription(const QRectF &rect)
{
    return platform::format("{{%@, %@}, {%@, %@}}", rect.x(), rect.y(), rect.width(), rect.height());
}
