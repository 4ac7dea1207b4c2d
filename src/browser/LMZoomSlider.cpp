/*
 * Paints a small zoom overlay: a titled background, a close button and a slider whose bar and knob
 * are drawn here. Background, close button and knob each use a chrome image when it loads and
 * simple shapes when it is null. Closing takes a press and a release inside closeRect(), with
 * m_closeClicked carrying the state between them. Other presses and releases are ignored, so they
 * travel on to the window.
 */
#include "browser/LMZoomSlider.h"

#include <algorithm>

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QStyleOptionSlider>

#include "browser/LMZoomSliderWindow.h"
#include "chrome/LMChromeImages.h"
#include "helpers/LMLocalizedString.h"

namespace {

constexpr int kCloseInset = 2;
constexpr int kCloseSide = 13;
constexpr int kTitleHeight = 16;
constexpr int kSliderMargin = 12;

// Used for both closeRect() and painting, so the clickable area has the size of what is drawn.
QImage closeImage()
{
    return LMChromeImages::image(QStringLiteral("zoom_overlay_close"));
}

} // namespace

// ---- Slider

LMZoomSliderCell::LMZoomSliderCell(QWidget *parent) : QSlider(Qt::Horizontal, parent)
{
    // Using the slider leaves keyboard focus where it was.
    setFocusPolicy(Qt::NoFocus);
}

QSize LMZoomSliderCell::sizeHint() const
{
    return {160, 18};
}

void LMZoomSliderCell::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QStyleOptionSlider option;
    initStyleOption(&option);
    // The style is asked just for the groove and handle rectangles, so the knob is drawn where the
    // inherited mouse handling expects it.
    const QRect groove = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, this);
    const QRectF knobArea = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
    // The bar: a thin light line across the groove.
    const QRectF bar(groove.x(), groove.center().y() - 1.5, groove.width(), 3);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 255, 255, isEnabled() ? 150 : 60));
    painter.drawRoundedRect(bar, 1.5, 1.5);
    const QImage knob = LMChromeImages::image(QStringLiteral("zoom_overlay_slider"));
    // A handle rectangle may start above the widget; the knob is then centred in the part from 0
    // down. From y -4 to 20 the centre becomes 10 instead of 8.
    const qreal top = std::max(knobArea.y(), 0.0);
    const QPointF centre(knobArea.center().x(), top + (knobArea.bottom() - top) / 2);
    if (!knob.isNull()) {
        painter.drawImage(QPointF(centre.x() - knob.width() / 2.0, centre.y() - knob.height() / 2.0), knob);
        return;
    }
    painter.setPen(QPen(QColor(40, 40, 40), 1));
    painter.setBrush(isEnabled() ? QColor(235, 235, 235) : QColor(140, 140, 140));
    painter.drawEllipse(centre, 6, 6);
}

// ---- Content view

LMZoomSlider::LMZoomSlider(QWidget *parent) : QWidget(parent), m_slider(new LMZoomSliderCell(this))
{
    resize(sizeHint());
}

QSize LMZoomSlider::sizeHint() const
{
    return {200, 46};
}

void LMZoomSlider::resizeEvent(QResizeEvent *)
{
    const int height = m_slider->sizeHint().height();
    // Centres the slider in the space below the title. At 200 by 46 with a slider height of 18, y
    // is 16 + (46 - 16 - 18) / 2 = 22 and the width is 200 - 24 = 176.
    m_slider->setGeometry(kSliderMargin, kTitleHeight + (this->height() - kTitleHeight - height) / 2,
                          width() - 2 * kSliderMargin, height);
}

QRectF LMZoomSlider::closeRect() const
{
    const QImage image = closeImage();
    // Follows the image's own size, or 13 by 13 without one.
    const QSizeF size = image.isNull() ? QSizeF(kCloseSide, kCloseSide) : QSizeF(image.size());
    return {QPointF(kCloseInset, kCloseInset), size};
}

void LMZoomSlider::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QImage background = LMChromeImages::image(QStringLiteral("zoom_overlay_bg"));
    if (!background.isNull()) {
        // Stretched to fill the widget, unlike the close image and the knob, which keep their own
        // size.
        painter.drawImage(QRectF(rect()), background);
    } else {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(20, 20, 20, 200));
        painter.drawRoundedRect(QRectF(rect()), 8, 8);
    }
    QFont font;
    font.setBold(true);
    font.setPixelSize(9);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QRectF(0, 3, width(), kTitleHeight), Qt::AlignHCenter | Qt::AlignTop,
                     LMLocalizedString(QStringLiteral("Zoom image")));
    const QRectF close = closeRect();
    const QImage image = closeImage();
    if (!image.isNull()) {
        painter.drawImage(close.topLeft(), image);
        return;
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(200, 200, 200));
    painter.drawEllipse(close);
    painter.setPen(QPen(QColor(40, 40, 40), 1.5));
    // Inset by 4 on each side: the 13 by 13 circle at (2, 2) gets a cross from (6, 6) to (11, 11).
    const QRectF cross = close.adjusted(4, 4, -4, -4);
    painter.drawLine(cross.topLeft(), cross.bottomRight());
    painter.drawLine(cross.topRight(), cross.bottomLeft());
}

void LMZoomSlider::mousePressEvent(QMouseEvent *event)
{
    m_closeClicked = closeRect().contains(event->position());
    if (!m_closeClicked)
        event->ignore(); // the window drags itself
}

void LMZoomSlider::mouseReleaseEvent(QMouseEvent *event)
{
    // Sliding off the button before letting go cancels the close. The flag is cleared on every
    // release, so it cannot affect the next click.
    const bool close = m_closeClicked && closeRect().contains(event->position());
    m_closeClicked = false;
    if (!close) {
        event->ignore();
        return;
    }
    // The local variable hides the member function of the same name, hence this->window(). In a
    // window of another type the cast gives null and the click does nothing.
    if (auto *window = qobject_cast<LMZoomSliderWindow *>(this->window()))
        window->orderOut();
}
