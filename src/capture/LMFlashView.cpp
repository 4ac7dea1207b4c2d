/*
 * Fills the view with one colour while leaving the hole unpainted. The hole stays in screen
 * coordinates and is converted at each paint, then the area around it is split into bands.
 */
#include "capture/LMFlashView.h"

#include <QPainter>

LMFlashView::LMFlashView(const QRect &frame, const QColor &color, const QRect &hole, QWidget *parent)
    : QWidget(parent), m_color(color), m_hole(hole)
{
    setGeometry(frame);
    // Opaque painting makes Qt skip clearing the background, which is valid only when the whole
    // view gets painted.
    setAttribute(Qt::WA_OpaquePaintEvent, isOpaque());
}

void LMFlashView::setColor(const QColor &color)
{
    m_color = color;
    update();
}

QList<QRect> LMFlashView::bandsAroundHole(const QRect &bounds, const QRect &hole)
{
    if (hole.isEmpty())
        return {bounds};
    // Each band spans from an edge of the bounds to the hole; a hole that
    // reaches past the bounds leaves that band empty, never negative.
    const int left = bounds.left(), top = bounds.top();
    // These edges are exclusive, one past QRect::right() and QRect::bottom(), so widths are plain
    // differences.
    const int right = bounds.left() + bounds.width(), bottom = bounds.top() + bounds.height();
    // For bounds from 0 to 100 and a hole from 80 to 130, holeRight becomes 100 and the right band
    // has width 0.
    const int holeLeft = qBound(left, hole.left(), right), holeRight = qBound(left, hole.left() + hole.width(), right);
    const int holeTop = qBound(top, hole.top(), bottom), holeBottom = qBound(top, hole.top() + hole.height(), bottom);
    return {QRect(left, holeBottom, right - left, bottom - holeBottom), QRect(left, top, right - left, holeTop - top),
            QRect(left, holeTop, holeLeft - left, holeBottom - holeTop),
            QRect(holeRight, holeTop, right - holeRight, holeBottom - holeTop)};
}

void LMFlashView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QRect localHole = m_hole.translated(-mapToGlobal(QPoint(0, 0)));
    for (const QRect &band : bandsAroundHole(rect(), m_hole.isEmpty() ? QRect() : localHole))
        if (!band.isEmpty())
            painter.fillRect(band, m_color);
}
