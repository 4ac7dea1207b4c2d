/*
 * Runs an overlay window through fading in, showing, fading out and hiding. orderFront and
 * orderOut start the two halves; unless animation is suppressed, both go through startFade, whose
 * finished signal comes back to animationDidEnd. state() is not stored but worked out from
 * m_parentWindow, m_fadingOut and the running animation, so these must change together.
 */
#include "browser/LMZoomSliderWindow.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPropertyAnimation>
#include <QScreen>
#include <QWindow>

namespace {

QPointer<QWidget> s_mainWindow;
constexpr int kFadeMs = 300;

} // namespace

void LMZoomSliderWindow::setMainWindow(QWidget *window)
{
    s_mainWindow = window;
}

QWidget *LMZoomSliderWindow::mainWindow()
{
    return s_mainWindow ? s_mainWindow.data() : QApplication::activeWindow();
}

LMZoomSliderWindow::LMZoomSliderWindow(const QRect &contentRect)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint)
{
    setAttribute(Qt::WA_TranslucentBackground);
    if (!contentRect.isNull())
        setGeometry(contentRect);
}

LMZoomSliderWindow::~LMZoomSliderWindow()
{
    releaseAnimation();
}

LMZoomSliderWindow::State LMZoomSliderWindow::state() const
{
    if (!m_parentWindow)
        return State::Hidden;
    // Asked before the animation, because a fade-out has a running animation too and would
    // otherwise be taken for a fade-in.
    if (m_fadingOut)
        return State::FadingOut;
    if (m_animation && m_animation->state() == QAbstractAnimation::Running)
        return State::FadingIn;
    return State::Shown;
}

void LMZoomSliderWindow::orderFront()
{
    show();
    raise();
    if (m_parentWindow)
        return;
    QWidget *main = mainWindow();
    if (!main || main == this)
        return;
    m_parentWindow = main;
    // winId() forces the native window into being; windowHandle() is null until there is one.
    winId();
    if (QWindow *window = windowHandle())
        window->setTransientParent(main->window()->windowHandle());
    releaseAnimation();
    fadeInWindow();
}

void LMZoomSliderWindow::fadeInWindow()
{
    if (m_suppressAnimation) {
        setWindowOpacity(1);
        return;
    }
    startFade(0, 1);
}

void LMZoomSliderWindow::orderOut()
{
    if (m_fadingOut || !m_parentWindow)
        return;
    releaseAnimation();
    fadeOutWindow();
}

void LMZoomSliderWindow::fadeOutWindow()
{
    if (m_suppressAnimation) {
        detachFromParent();
        hide();
        return;
    }
    m_fadingOut = true;
    // Starting at the present opacity avoids a jump when a fade-in is cut short: at 0.4 the fade
    // goes from 0.4 to 0, still over 300 ms.
    startFade(windowOpacity(), 0);
}

void LMZoomSliderWindow::startFade(qreal from, qreal to)
{
    auto *animation = new QPropertyAnimation(this, "windowOpacity", this);
    animation->setDuration(kFadeMs);
    animation->setStartValue(from);
    animation->setEndValue(to);
    connect(animation, &QPropertyAnimation::finished, this, &LMZoomSliderWindow::animationDidEnd);
    m_animation = animation;
    setWindowOpacity(from);
    animation->start();
}

void LMZoomSliderWindow::animationDidEnd()
{
    if (!m_fadingOut)
        return;
    m_fadingOut = false;
    detachFromParent();
    hide();
    // Restored only once the window is hidden, so that it does not flash up at the end of the
    // fade.
    setWindowOpacity(1);
}

void LMZoomSliderWindow::releaseAnimation()
{
    if (!m_animation)
        return;
    QPropertyAnimation *animation = m_animation;
    m_animation = nullptr;
    // The connection is cut before stopping, so that an abandoned fade cannot reach
    // animationDidEnd and act on the state of the next one.
    disconnect(animation, nullptr, this, nullptr);
    animation->stop();
    animation->deleteLater();
}

void LMZoomSliderWindow::detachFromParent()
{
    m_parentWindow = nullptr;
    if (QWindow *window = windowHandle())
        window->setTransientParent(nullptr);
}

void LMZoomSliderWindow::showEvent(QShowEvent *event)
{
    // Asked at each show and not in the constructor, where a subclass's canBecomeKeyWindow() could
    // not be reached yet.
    setAttribute(Qt::WA_ShowWithoutActivating, !canBecomeKeyWindow());
    QWidget::showEvent(event);
}

void LMZoomSliderWindow::mousePressEvent(QMouseEvent *event)
{
    m_initialLocation = event->globalPosition().toPoint() - frameGeometry().topLeft();
}

void LMZoomSliderWindow::mouseMoveEvent(QMouseEvent *event)
{
    if (!(event->buttons() & Qt::LeftButton))
        return;
    // The press stored the mouse's offset in the window. Pressed at (130, 215) on a window at
    // (100, 200) it is (30, 15), so a move to (160, 225) puts the window at (130, 210).
    QPoint origin = event->globalPosition().toPoint() - m_initialLocation;
    // Only the top edge is held on the screen: the title must stay reachable.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        origin.setY(std::max(origin.y(), screen->geometry().top()));
    move(origin);
}

void LMZoomSliderWindow::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && canBecomeKeyWindow()) {
        orderOut();
        return;
    }
    QWidget::keyPressEvent(event);
}
