/*
 * Draws a small dark bar with a zoom slider between a minus and a plus sign. It starts hidden;
 * orderFront() moves it into the wanted window and shows it on top, and orderOut() hides it while
 * keeping the slider and its value.
 */
#include "editors/LMZoomSliderOverlay.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QSlider>

#include "helpers/LMLocalizedString.h"

namespace {
constexpr int kWidth = 180;
constexpr int kHeight = 30;
constexpr qreal kCornerRadius = 8;
} // namespace

LMZoomSliderOverlay::LMZoomSliderOverlay(QWidget *parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("zoomSliderWindow"));
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(kWidth, kHeight);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 4, 10, 4);
    auto *small = new QLabel(QStringLiteral("−"), this);
    auto *large = new QLabel(QStringLiteral("+"), this);
    for (QLabel *label : {small, large})
        label->setStyleSheet(QStringLiteral("color: white; font-weight: bold;"));
    m_slider = new QSlider(Qt::Horizontal, this);
    m_slider->setObjectName(QStringLiteral("photoZoomSlider"));
    m_slider->setToolTip(LMLocalizedString(QStringLiteral("Zoom the photo in its frame")));
    // Dragging the slider leaves the keyboard focus where it was.
    m_slider->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(small);
    layout->addWidget(m_slider, 1);
    layout->addWidget(large);
    hide();
}

void LMZoomSliderOverlay::orderFront(QWidget *window)
{
    QWidget *target = window ? window : this->window();
    // An overlay without a parent is its own window() and can't become its own parent.
    if (target && target != this && parentWidget() != target) {
        setParent(target);
    }
    // Needed after setParent(), which hides a widget; raise() then puts it above its siblings.
    show();
    raise();
}

void LMZoomSliderOverlay::orderOut()
{
    hide();
}

void LMZoomSliderOverlay::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // Black at 170 of 255, about two thirds opaque.
    painter.setBrush(QColor(0, 0, 0, 170));
    painter.drawRoundedRect(QRectF(rect()), kCornerRadius, kCornerRadius);
}
