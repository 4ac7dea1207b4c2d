/*
 * Keeps a fractional zoom value in step with a slider position that can only be an integer, by
 * storing the position in hundredths. Every change passes through m_value: a drag reaches it
 * through valueChanged, a caller through setDoubleValue, and both end in one doubleValueChanged.
 * Painting uses the bar and knob images when they load and drawn shapes otherwise. A delegate
 * hears of presses and releases before QSlider handles them.
 */
#include "browser/BRZoomSlider.h"

#include <algorithm>
#include <cmath>

#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionSlider>

#include "chrome/LMChromeImages.h"

namespace {

// The bar's ends keep their shape; its middle stretches.
constexpr int kBarEnd = 5;

QImage barImage()
{
    return LMChromeImages::image(QStringLiteral("ui_slider_bg"));
}

QImage knobImage()
{
    return LMChromeImages::image(QStringLiteral("ui_slider_button"));
}

} // namespace

BRZoomSlider::BRZoomSlider(QWidget *parent) : QSlider(Qt::Horizontal, parent)
{
    setTracking(true);
    setFocusPolicy(Qt::NoFocus);
    setDoubleRange(0, 100);
    connect(this, &QSlider::valueChanged, this, [this](int value) {
        // A value set with its hundredths already matches the position.
        if (std::lround(m_value * kScale) == value)
            return;
        m_value = value / kScale;
        emit doubleValueChanged(m_value);
    });
}

void BRZoomSlider::setDoubleValue(double value)
{
    // The value goes into m_value before setValue, so the valueChanged handler finds 96.2 already
    // matching position 9620 and stays quiet; otherwise doubleValueChanged would be emitted twice.
    // A value such as 96.204 keeps its extra digits here, although the position is still 9620.
    value = std::clamp(value, minimumDouble(), maximumDouble());
    if (value == m_value && std::lround(value * kScale) == this->value())
        return;
    m_value = value;
    setValue(int(std::lround(value * kScale)));
    emit doubleValueChanged(m_value);
}

void BRZoomSlider::setDoubleRange(double minimum, double maximum)
{
    // Changes range and value without any signal, so a caller that needs the new value has to read
    // doubleValue() afterwards. The minimum must not exceed the maximum, as std::clamp requires.
    // The range is set before the position because setValue limits the position to the current
    // range.
    const double kept = m_value;
    {
        const QSignalBlocker blocker(this);
        setRange(int(std::lround(minimum * kScale)), int(std::lround(maximum * kScale)));
    }
    m_value = std::clamp(kept, minimum, maximum);
    const QSignalBlocker blocker(this);
    setValue(int(std::lround(m_value * kScale)));
}

QSize BRZoomSlider::sizeHint() const
{
    const QImage knob = knobImage();
    return {120, std::max(16, knob.isNull() ? 16 : knob.height())};
}

QRect BRZoomSlider::knobRect() const
{
    QStyleOptionSlider option;
    initStyleOption(&option);
    return style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
}

void BRZoomSlider::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF bounds = rect();
    const QImage bar = barImage();
    const qreal barHeight = bar.isNull() ? 5 : bar.height();
    const QRectF track(bounds.x(), bounds.y() + (bounds.height() - barHeight) / 2, bounds.width(), barHeight);
    // A bar of 10 pixels or less has no middle left to stretch between its two ends, so it is
    // drawn as a plain shape, like a missing one.
    if (bar.isNull() || bar.width() <= 2 * kBarEnd) {
        painter.setPen(QPen(palette().color(QPalette::Mid), 1));
        painter.setBrush(palette().color(QPalette::Base));
        painter.drawRoundedRect(track.adjusted(0.5, 0.5, -0.5, -0.5), barHeight / 2, barHeight / 2);
    } else {
        // With a bar 20 pixels wide and a widget 120 wide, the ends keep 5 each and the middle 10
        // are stretched over 110.
        const qreal w = bar.width();
        painter.drawImage(QRectF(track.x(), track.y(), kBarEnd, barHeight), bar, QRectF(0, 0, kBarEnd, barHeight));
        painter.drawImage(QRectF(track.right() - kBarEnd, track.y(), kBarEnd, barHeight), bar,
                          QRectF(w - kBarEnd, 0, kBarEnd, barHeight));
        painter.drawImage(QRectF(track.x() + kBarEnd, track.y(), track.width() - 2 * kBarEnd, barHeight), bar,
                          QRectF(kBarEnd, 0, w - 2 * kBarEnd, barHeight));
    }
    const QRectF knobArea = knobRect();
    const QImage knob = knobImage();
    if (knob.isNull()) {
        const qreal side = std::min(knobArea.height(), 14.0);
        const QRectF disc(knobArea.center().x() - side / 2, knobArea.center().y() - side / 2, side, side);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(palette().color(QPalette::Dark), 1));
        painter.setBrush(palette().color(QPalette::Button));
        painter.drawEllipse(disc);
        return;
    }
    // When the style puts the handle partly above the widget, the knob is centred in the visible
    // part: a handle from -2 to 18 gives a centre of 9, not 8.
    const qreal top = std::max(knobArea.y(), 0.0);
    painter.drawImage(QPointF(knobArea.center().x() - knob.width() / 2.0,
                              top + (knobArea.bottom() - top) / 2 - knob.height() / 2.0),
                      knob);
}

void BRZoomSlider::mousePressEvent(QMouseEvent *event)
{
    if (m_delegate)
        m_delegate->zoomSliderMouseDown(this, true);
    QSlider::mousePressEvent(event);
}

void BRZoomSlider::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_delegate)
        m_delegate->zoomSliderMouseUp(this, true);
    QSlider::mouseReleaseEvent(event);
}
