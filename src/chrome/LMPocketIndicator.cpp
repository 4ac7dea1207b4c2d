/*
 * Draws a value as a horizontal bar over a track and picks its colour from two thresholds. The
 * setters only store a number and ask for a repaint, so they can be called in any order. The range
 * is judged in paintEvent and the thresholds in fillColor, each time the bar is drawn.
 */
#include "chrome/LMPocketIndicator.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace {
const QColor kPocketNormal = QColor(0x3c, 0xb3, 0x4a);
const QColor kPocketWarning = QColor(0xf2, 0xc1, 0x1b);
const QColor kPocketCritical = QColor(0xd9, 0x3a, 0x2b);
const QColor kPocketTrack = QColor(0xe4, 0xe4, 0xe4);
const QColor kPocketFrame = QColor(0x8c, 0x8c, 0x8c);
} // namespace

LMPocketIndicator::LMPocketIndicator(QWidget *parent)
    : QWidget(parent)
{
    setFocusPolicy(Qt::NoFocus);
}

void LMPocketIndicator::setMinValue(double value)
{
    m_minValue = value;
    update();
}

void LMPocketIndicator::setMaxValue(double value)
{
    m_maxValue = value;
    update();
}

void LMPocketIndicator::setDoubleValue(double value)
{
    m_value = value;
    update();
}

void LMPocketIndicator::setWarningValue(double value)
{
    m_warningValue = value;
    update();
}

void LMPocketIndicator::setCriticalValue(double value)
{
    m_criticalValue = value;
    update();
}

// Equal thresholds never give the critical colour: both at 0 means no threshold at all, and any
// other shared value gives the warning colour from there up.
QColor LMPocketIndicator::fillColor() const
{
    // Rising values turn critical above the warning, falling ones below it.
    if (m_warningValue == m_criticalValue)
        return m_warningValue != 0 && m_value >= m_warningValue ? kPocketWarning : kPocketNormal;
    if (m_criticalValue > m_warningValue) {
        if (m_value >= m_criticalValue)
            return kPocketCritical;
        return m_value >= m_warningValue ? kPocketWarning : kPocketNormal;
    }
    // With warning 20 and critical 10, a value of 15 gets the warning colour and 10 the critical
    // one.
    if (m_value <= m_criticalValue)
        return kPocketCritical;
    return m_value <= m_warningValue ? kPocketWarning : kPocketNormal;
}

QSize LMPocketIndicator::sizeHint() const
{
    return QSize(96, 12);
}

// Accepting the event keeps Qt from offering it to the parent widget.
void LMPocketIndicator::mousePressEvent(QMouseEvent *event)
{
    event->accept();
}

void LMPocketIndicator::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
}

void LMPocketIndicator::mouseMoveEvent(QMouseEvent *event)
{
    event->accept();
}

void LMPocketIndicator::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // The half-pixel inset keeps the one-pixel frame within the widget.
    const QRectF track = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.fillRect(track, kPocketTrack);
    const double span = m_maxValue - m_minValue;
    // An empty or reversed range counts as 0 and avoids a division by zero. In a range of 0 to 40,
    // 10 fills a quarter and 50 is held at the full width.
    const double share = span > 0 ? std::clamp((m_value - m_minValue) / span, 0.0, 1.0) : 0.0;
    if (share > 0)
        painter.fillRect(QRectF(track.left(), track.top(), track.width() * share, track.height()), fillColor());
    painter.setPen(kPocketFrame);
    painter.drawRect(track);
}
