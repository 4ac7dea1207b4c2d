/*
 * Decides how a dragged or resized element sticks to one alignment line, and draws that line. A
 * guide is built with its placement and point. During a drag snapVector corrects the requested
 * move and stores whether the guide is active. That flag then gates the rest:
 * updateDrawRectForElement refreshes the drawn extent only while the guide is active, and
 * drawGuide paints nothing otherwise, so the extent has to be updated after the snap and before
 * painting. snapVectorForElement stands apart, measuring an offset without touching the state.
 */
#include "designer/BRDGuide.h"

#include <cmath>

#include <QPainter>

#include "designer/BRDElement.h"
#include "helpers/LMExtensions.h"
#include "platform/NotificationCenter.h"

namespace {

// Movements and corrections below this count as none.
constexpr double kNoMovement = 0.00001;
// Compared with corrections after scaling, so the reach is in the units of the element's bounds,
// not in those of the incoming vector.
constexpr double kSnapDistance = 1.5;
constexpr double kStripOverhang = 12.0;
constexpr double kLineWidth = 0.5;

// The candidate of the smaller magnitude; ties go to the second.
double nearer(double first, double second)
{
    return std::abs(first) < std::abs(second) ? first : second;
}

QString rectText(const QRectF &rect)
{
    return QStringLiteral("{%1, %2}").arg(extensions::stringFromPoint(rect.topLeft()),
                                          extensions::stringFromPoint(QPointF(rect.width(), rect.height())));
}

} // namespace

// Leaves the draw rectangle unset; updateDrawRectForElement supplies it once the guide is active.
BRDGuidePtr BRDGuide::guideWithPlacement(int placement, int source, QPointF point, bool active, const QRectF &rect)
{
    auto guide = std::make_shared<BRDGuide>();
    guide->m_placement = placement;
    guide->m_source = source;
    guide->m_point = point;
    guide->m_isActive = active;
    guide->m_rect = rect;
    return guide;
}

bool BRDGuide::isVertical() const
{
    return m_placement == VerticalOrigin || m_placement == VerticalMiddle || m_placement == VerticalSize;
}

// A strip one unit thick starting at the guide's point and overhanging the draw rectangle at both
// ends. With x 40 and a draw rectangle from y 10 of height 50, a vertical guide gives x 40, y -2,
// width 1, height 74.
QRectF BRDGuide::drawRect() const
{
    if (isVertical())
        return {m_point.x(), m_drawRect.y() - kStripOverhang, 1.0, m_drawRect.height() + 2 * kStripOverhang};
    return {m_drawRect.x() - kStripOverhang, m_point.y(), m_drawRect.width() + 2 * kStripOverhang, 1.0};
}

// Unites from the guide's own rectangle each time instead of growing the last result, so the strip
// shrinks again when the element comes back. An inactive guide keeps its previous extent.
void BRDGuide::updateDrawRectForElement(const BRDElement &element)
{
    if (m_isActive)
        m_drawRect = m_rect.united(element.drawingBounds());
}

// Takes and returns the move in the caller's units, while all comparisons happen in scaled ones.
// With factor 2, a move of 3 and an element from x 10 to 30, the left edge would land on 16; a
// VerticalOrigin guide at 17 corrects by 1, so the scaled move becomes 7 and 3.5 is returned.
QPointF BRDGuide::snapVector(QPointF vector, const BRDElement &element, const QVariantMap &userInfo)
{
    // 1. Read the scale and the knob being dragged.
    double factor = userInfo.value(ScalingFactorKey).toDouble();
    // A missing key also reads as 0, so this covers both cases and keeps the division at the end
    // valid.
    if (factor == 0.0)
        factor = 1.0;
    const int knob = userInfo.contains(KnobCodeKey) ? userInfo.value(KnobCodeKey).toInt() : MoveKnob;
    double dx = factor * vector.x();
    double dy = factor * vector.y();
    // 2. Work out the element's new bounds.
    const QRectF bounds = element.drawingBounds();
    const double minX = bounds.x() + dx;
    const double minY = bounds.y() + dy;
    const double maxX = minX + bounds.width();
    const double maxY = minY + bounds.height();
    const double midX = minX + (maxX - minX) / 2.0;
    const double midY = minY + (maxY - minY) / 2.0;
    // 3. Measure the distance to the guide.
    bool active = m_isActive;
    // These stay 0 when the dragged knob does not concern this guide; the move then passes through
    // uncorrected and an active guide is not released.
    double sx = 0.0;
    double sy = 0.0;
    const QPointF &p = m_point;
    switch (m_placement) {
    case VerticalOrigin:
    case VerticalSize: {
        const bool origin = m_placement == VerticalOrigin;
        // A whole-element move may catch the guide with either edge, whichever is closer, while a
        // resize measures just the edge being dragged.
        if (knob == MoveKnob)
            sx = origin ? nearer(p.x() - minX, p.x() - maxX) : nearer(p.x() - maxX, p.x() - minX);
        else if (knob == BRDElement::LowXKnob)
            sx = p.x() - minX;
        else if (knob == BRDElement::HighXKnob)
            sx = p.x() - maxX;
        break;
    }
    case VerticalMiddle:
        // Resizing never snaps to a middle guide; only a move of the whole element does.
        if (knob == MoveKnob)
            sx = p.x() - midX;
        break;
    case HorizontalOrigin:
    case HorizontalSize: {
        const bool origin = m_placement == HorizontalOrigin;
        if (knob == MoveKnob)
            sy = origin ? nearer(p.y() - minY, p.y() - maxY) : nearer(p.y() - maxY, p.y() - minY);
        else if (knob == BRDElement::LowYKnob)
            sy = p.y() - minY;
        else if (knob == BRDElement::HighYKnob)
            sy = p.y() - maxY;
        break;
    }
    case HorizontalMiddle:
        if (knob == MoveKnob)
            sy = p.y() - midY;
        break;
    default:
        break;
    }
    bool applied = false;
    // 4. An element already on an edge guide holds to it.
    if (knob == MoveKnob && !m_isActive) {
        const bool verticalEdge = m_placement == VerticalOrigin || m_placement == VerticalSize;
        const bool horizontalEdge = m_placement == HorizontalOrigin || m_placement == HorizontalSize;
        // An edge landing exactly on the guide has no correction for the snap below to apply, so
        // the guide is activated here.
        if (verticalEdge && sx == 0.0) {
            active = applied = true;
            if (std::abs(dx) < kNoMovement)
                dx = 0.0;
        } else if (horizontalEdge && sy == 0.0) {
            active = applied = true;
            if (std::abs(dy) < kNoMovement)
                dy = 0.0;
        }
    }
    // 5. and 6. Snap the move onto the guide.
    const auto snap = [&](double &delta, double correction) {
        // An axis that is not moving is left alone, so a purely vertical drag is never pulled
        // sideways. A correction of exactly 1.5 still snaps.
        if (std::abs(delta) > kNoMovement && std::abs(correction) > kNoMovement && std::abs(correction) <= kSnapDistance) {
            delta += correction;
            active = applied = true;
            // Removes rounding residue when the correction cancels the move: an element whose left
            // edge sits on the guide and is moved by 1 gets a correction of -1 and stays put.
            if (std::abs(delta) < kNoMovement)
                delta = 0.0;
        }
    };
    snap(dx, sx);
    snap(dy, sy);
    // 7. Let go of the guide once the move leaves it.
    const bool leaves = (std::abs(dx) > kNoMovement && std::abs(sx) > kSnapDistance)
        || (std::abs(dy) > kNoMovement && std::abs(sy) > kSnapDistance);
    // The distances were measured before any correction, so an active guide survives until the
    // requested position is more than 1.5 away along a moving axis. Only this release posts the
    // notification; activation does not.
    if (!applied && m_isActive && leaves) {
        active = false;
        NotificationCenter::defaultCenter()->post(ChangedNotification, this);
    }
    // 8. Keep the state and hand back the move, unscaled.
    m_isActive = active;
    return {dx / factor, dy / factor};
}

// Gives the full offset that brings the edge named by the placement onto the guide, with no
// distance limit and no choice of the nearer edge. A right edge at 30 and a VerticalSize guide at
// 33 give 3 in x. Middle placements give no offset.
QPointF BRDGuide::snapVectorForElement(const BRDElement &element) const
{
    const QRectF bounds = element.drawingBounds();
    switch (m_placement) {
    case VerticalOrigin:
        return {m_point.x() - bounds.left(), 0.0};
    case HorizontalOrigin:
        return {0.0, m_point.y() - bounds.top()};
    case VerticalSize:
        return {m_point.x() - bounds.right(), 0.0};
    case HorizontalSize:
        return {0.0, m_point.y() - bounds.bottom()};
    default:
        return {0.0, 0.0};
    }
}

void BRDGuide::drawGuide(QPainter &painter) const
{
    if (!m_isActive)
        return;
    // 1. Draw the guide's line in blue.
    const QRectF r = drawRect();
    // Saving and restoring keeps the blue pen from leaking into whatever the caller paints next.
    painter.save();
    painter.setPen(QPen(QColor(0, 0, 255), kLineWidth));
    // 2. and 3. Draw along the guide's middle.
    if (isVertical())
        painter.drawLine(QPointF(r.x() + r.width() / 2.0, r.y()), QPointF(r.x() + r.width() / 2.0, r.y() + r.height()));
    else
        painter.drawLine(QPointF(r.x(), r.y() + r.height() / 2.0), QPointF(r.x() + r.width(), r.y() + r.height() / 2.0));
    painter.restore();
}

QString BRDGuide::placementDescription() const
{
    switch (m_placement) {
    case VerticalOrigin:
        return QStringLiteral("vertical origin");
    case HorizontalOrigin:
        return QStringLiteral("horizontal origin");
    case VerticalMiddle:
        return QStringLiteral("vertical middle");
    case HorizontalMiddle:
        return QStringLiteral("horizontal middle");
    case VerticalSize:
        return QStringLiteral("vertical size");
    case HorizontalSize:
        return QStringLiteral("horizontal size");
    default:
        return QStringLiteral("undefined");
    }
}

// Prints the overhanging strip from drawRect(), not the stored draw rectangle, and shows any
// source other than Parent as a sibling.
QString BRDGuide::description() const
{
    return QStringLiteral("%1 %2 %3 point=%4 drawRect=%5")
        .arg(m_isActive ? QStringLiteral("active") : QStringLiteral("inactive"),
             m_source == Parent ? QStringLiteral("parent") : QStringLiteral("sibling"), placementDescription(),
             extensions::stringFromPoint(m_point), rectText(drawRect()));
}
