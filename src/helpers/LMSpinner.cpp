/*
 * Draws twelve spokes around the widget's centre and lets a timer move the darkest one on by one
 * place every 80 milliseconds. The timer only changes m_step and asks for a repaint; paintEvent
 * derives each shade from that step. Stopping keeps the step, so a restart goes on from the same
 * spoke.
 */
#include "helpers/LMSpinner.h"

#include <QPainter>

#include <cmath>

namespace {
constexpr int Spokes = 12;
constexpr int StepMilliseconds = 80;
} // namespace

LMSpinner::LMSpinner(QWidget *parent)
    : QWidget(parent), m_color(0x40, 0x40, 0x40)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(Size, Size);
    m_timer.setInterval(StepMilliseconds);
    connect(&m_timer, &QTimer::timeout, this, &LMSpinner::advance);
}

void LMSpinner::startAnimation()
{
    m_timer.start();
    update();
}

void LMSpinner::stopAnimation()
{
    m_timer.stop();
}

void LMSpinner::setColor(const QColor &color)
{
    m_color = color;
    update();
}

void LMSpinner::advance()
{
    m_step = (m_step + 1) % Spokes;
    update();
}

void LMSpinner::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal side = std::min(width(), height());
    const qreal outer = side / 2.0 - 0.5;
    const qreal inner = outer * 0.45;
    QPen pen(m_color, std::max(1.0, side / 9.0), Qt::SolidLine, Qt::RoundCap);
    painter.translate(width() / 2.0, height() / 2.0);
    for (int i = 0; i < Spokes; ++i) {
        // The leading spoke is darkest; the ones behind it fade out.
        const int age = (m_step - i + Spokes) % Spokes;
        QColor color = m_color;
        // Age 0 gives an alpha of 1.0 and age 11 gives 0.2, so even the oldest spoke stays
        // visible.
        color.setAlphaF(1.0 - 0.8 * age / (Spokes - 1));
        pen.setColor(color);
        painter.setPen(pen);
        // The quarter turn puts spoke 0 at the top; y grows downwards, so rising i runs clockwise.
        const qreal angle = 2 * M_PI * i / Spokes - M_PI / 2;
        painter.drawLine(QPointF(inner * std::cos(angle), inner * std::sin(angle)),
                         QPointF(outer * std::cos(angle), outer * std::sin(angle)));
    }
}
