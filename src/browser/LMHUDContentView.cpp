/*
 * Provides a frameless panel window and the view that paints its title bar, body and close button.
 * Having no system frame, the view moves and hides its window itself, using two flags set on press
 * and cleared on release. Painting and hit testing share the same rectangle methods, so the close
 * button reacts exactly where it is drawn. Hiding by any route ends in the window's hidden()
 * signal.
 */
#include "browser/LMHUDContentView.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace {
constexpr qreal kCornerRadius = 8;
constexpr int kCloseButtonSide = 12;

// The close button: a grey disc with a white cross, drawn once.
QImage closeButtonImage()
{
    // The image has 24 by 24 pixels but a ratio of 2, so the drawing below works in 12 by 12 units
    // and stays sharp on dense screens. It has to be filled first, since a new QImage holds
    // undefined pixels.
    QImage image(kCloseButtonSide * 2, kCloseButtonSide * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(200, 200, 200, 220));
    painter.drawEllipse(QRectF(0.5, 0.5, kCloseButtonSide - 1, kCloseButtonSide - 1));
    painter.setPen(QPen(QColor(40, 40, 40), 1.5, Qt::SolidLine, Qt::RoundCap));
    const qreal inset = 3.5;
    painter.drawLine(QPointF(inset, inset), QPointF(kCloseButtonSide - inset, kCloseButtonSide - inset));
    painter.drawLine(QPointF(inset, kCloseButtonSide - inset), QPointF(kCloseButtonSide - inset, inset));
    return image;
}

QPainterPath roundedPath(const QRectF &rect, bool top)
{
    // Two corners rounded, the other two square.
    QPainterPath path;
    // Both outlines run clockwise. Qt counts angles anticlockwise from three o'clock, so each
    // corner sweeps by -90: the top left one goes from 180 (left) to 90 (top).
    const qreal r = kCornerRadius;
    if (top) {
        path.moveTo(rect.left(), rect.bottom());
        path.lineTo(rect.left(), rect.top() + r);
        path.arcTo(QRectF(rect.left(), rect.top(), 2 * r, 2 * r), 180, -90);
        path.lineTo(rect.right() - r, rect.top());
        path.arcTo(QRectF(rect.right() - 2 * r, rect.top(), 2 * r, 2 * r), 90, -90);
        path.lineTo(rect.right(), rect.bottom());
    } else {
        path.moveTo(rect.right(), rect.top());
        path.lineTo(rect.right(), rect.bottom() - r);
        path.arcTo(QRectF(rect.right() - 2 * r, rect.bottom() - 2 * r, 2 * r, 2 * r), 0, -90);
        path.lineTo(rect.left() + r, rect.bottom());
        path.arcTo(QRectF(rect.left(), rect.bottom() - 2 * r, 2 * r, 2 * r), 270, -90);
        path.lineTo(rect.left(), rect.top());
    }
    path.closeSubpath();
    return path;
}
} // namespace

// --- LMInfoWindow ---

LMInfoWindow::LMInfoWindow(QWidget *parent) : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint)
{
    // Lets whatever lies behind the window show through outside the rounded corners.
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
}

void LMInfoWindow::setContentHeight(int height)
{
    // The position is read before resizing and restored afterwards, so the height changes at the
    // bottom edge.
    const QPoint topLeft = pos();
    resize(width(), height);
    move(topLeft);
}

void LMInfoWindow::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        // Hides the window without closing or deleting it, so it can be shown again.
        hide();
        return;
    }
    QWidget::keyPressEvent(event);
}

void LMInfoWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    emit shown();
}

void LMInfoWindow::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    emit hidden();
}

// --- LMHUDContentView ---

LMHUDContentView::LMHUDContentView(QWidget *parent) : QWidget(parent), m_closeButtonImage(closeButtonImage())
{
    setAttribute(Qt::WA_TranslucentBackground);
}

void LMHUDContentView::setTitle(const QString &title)
{
    m_title = title;
    // Only the title strip depends on the title, so the body is not repainted.
    QWidget::update(titleRect());
}

QRect LMHUDContentView::titleRect() const
{
    return QRect(0, 0, width(), TitleBarHeight);
}

QRect LMHUDContentView::contentRect() const
{
    return rect().adjusted(0, TitleBarHeight, 0, 0);
}

QRect LMHUDContentView::closeButtonRect() const
{
    const QRect bar = titleRect();
    // The gap is (20 - 12) / 2 = 4, the same from the left and from the top.
    const int spare = (bar.height() - kCloseButtonSide) / 2;
    return QRect(bar.left() + spare, bar.top() + spare, kCloseButtonSide, kCloseButtonSide);
}

void LMHUDContentView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-unit inset puts the one-wide outline on whole pixels. The body's top and the bar's
    // bottom are not inset, so the two shapes meet without a gap.
    const QRectF body = QRectF(contentRect()).adjusted(0.5, 0, -0.5, -0.5);
    const QPainterPath bodyPath = roundedPath(body, false);
    painter.fillPath(bodyPath, QColor(26, 26, 26, 230));
    painter.strokePath(bodyPath, QPen(QColor(128, 128, 128, 128), 1));
    const QRectF bar = QRectF(titleRect()).adjusted(0.5, 0.5, -0.5, 0);
    const bool key = window()->isActiveWindow();
    painter.fillPath(roundedPath(bar, true), key ? QColor(72, 72, 72, 230) : QColor(58, 58, 58, 230));
    if (!m_title.isEmpty()) {
        QFont font = painter.font();
        font.setPixelSize(11);
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(titleRect(), Qt::AlignCenter, m_title);
    }
    painter.drawImage(closeButtonRect(), m_closeButtonImage);
}

void LMHUDContentView::mousePressEvent(QMouseEvent *event)
{
    if (closeButtonRect().contains(event->position().toPoint())) {
        // Returning here leaves the drag unstarted, so a press on the button cannot move the
        // window.
        m_closeClicked = true;
        return;
    }
    m_closeClicked = false;
    m_dragging = event->button() == Qt::LeftButton;
    // Global coordinates are used because local ones shift with the window. A press at (510, 305)
    // on a window at (500, 300) stores (10, 5); moving to (610, 355) then puts the window at (600,
    // 350).
    m_dragOffset = event->globalPosition().toPoint() - window()->pos();
}

void LMHUDContentView::mouseMoveEvent(QMouseEvent *event)
{
    if (m_dragging)
        window()->move(event->globalPosition().toPoint() - m_dragOffset);
}

void LMHUDContentView::mouseReleaseEvent(QMouseEvent *event)
{
    m_dragging = false;
    const bool onButton = closeButtonRect().contains(event->position().toPoint());
    // Hiding emits hidden() before this method ends, and m_closeClicked is written afterwards, so
    // a directly connected receiver must not delete the view on the spot.
    if (m_closeClicked && onButton)
        window()->hide();
    m_closeClicked = false;
}
