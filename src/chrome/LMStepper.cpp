/*
 * Turns clicks, held presses and arrow keys into bounded steps of one number. All of them go
 * through stepBy(), which alone emits stepped(), while the setters clamp the value silently. The
 * arrows are child buttons laid out again on each resize, and the widget itself paints only a
 * focus frame.
 */
#include "chrome/LMStepper.h"

#include <QKeyEvent>
#include <QStyleOptionFocusRect>
#include <QStylePainter>
#include <QToolButton>

#include <algorithm>

namespace {
// A small stepper's size.
constexpr int kStepperWidth = 15;
constexpr int kStepperHeight = 22;
constexpr int kRepeatDelayMs = 400;
constexpr int kRepeatIntervalMs = 80;

QToolButton *makeStepperArrow(QWidget *parent, Qt::ArrowType arrow)
{
    auto *button = new QToolButton(parent);
    button->setArrowType(arrow);
    // The arrows take no focus, so the stepper itself holds it and gets the Up and Down keys.
    button->setFocusPolicy(Qt::NoFocus);
    // A held arrow keeps emitting clicked(), after 400 ms and then every 80 ms.
    button->setAutoRepeat(true);
    button->setAutoRepeatDelay(kRepeatDelayMs);
    button->setAutoRepeatInterval(kRepeatIntervalMs);
    button->setAutoRaise(false);
    return button;
}
} // namespace

LMStepper::LMStepper(QWidget *parent)
    : QWidget(parent), m_up(makeStepperArrow(this, Qt::UpArrow)), m_down(makeStepperArrow(this, Qt::DownArrow))
{
    setFocusPolicy(Qt::StrongFocus);
    connect(m_up, &QToolButton::clicked, this, [this] { stepBy(1); });
    connect(m_down, &QToolButton::clicked, this, [this] { stepBy(-1); });
    resize(sizeHint());
}

void LMStepper::setValue(double value)
{
    // std::clamp() needs its low bound not above its high one, so a maximum below the minimum
    // counts as equal to it.
    m_value = std::clamp(value, m_minimum, std::max(m_minimum, m_maximum));
}

void LMStepper::setMinimum(double minimum)
{
    m_minimum = minimum;
    setValue(m_value);
}

void LMStepper::setMaximum(double maximum)
{
    m_maximum = maximum;
    setValue(m_value);
}

void LMStepper::stepBy(int steps)
{
    double next = m_value + steps * m_increment;
    // Wrapping lands on the other limit, not on the remainder: with 0 to 59 and an increment of 5,
    // 57 + 5 = 62 gives 0.
    if (next > m_maximum)
        next = m_wraps ? m_minimum : m_maximum;
    else if (next < m_minimum)
        next = m_wraps ? m_maximum : m_minimum;
    if (next == m_value)
        return;
    m_value = next;
    emit stepped(m_value);
}

QSize LMStepper::sizeHint() const
{
    return QSize(kStepperWidth, kStepperHeight);
}

void LMStepper::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Up)
        stepBy(1);
    else if (event->key() == Qt::Key_Down)
        stepBy(-1);
    else
        QWidget::keyPressEvent(event);
}

void LMStepper::paintEvent(QPaintEvent *)
{
    if (!hasFocus())
        return;
    QStylePainter painter(this);
    QStyleOptionFocusRect option;
    option.initFrom(this);
    painter.drawPrimitive(QStyle::PE_FrameFocusRect, option);
}

void LMStepper::resizeEvent(QResizeEvent *)
{
    const int half = height() / 2;
    m_up->setGeometry(0, 0, width(), half);
    // The lower arrow gets the odd pixel: a height of 23 splits into 11 and 12.
    m_down->setGeometry(0, half, width(), height() - half);
}
