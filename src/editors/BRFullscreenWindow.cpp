/*
 * Shows a window by fading its opacity in and hides it after fading the opacity out. orderFront
 * and orderOut each start the one shared fade, whose end arrives in animationDidEnd. The window is
 * still visible when orderOut returns, so code that needs it gone waits for orderedOut.
 */
#include "editors/BRFullscreenWindow.h"

#include <QScreen>

#include "editors/BRPreviewClock.h"

BRFullscreenWindow::BRFullscreenWindow(QScreen *screen)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint),
      m_animation(new BRPreviewFade(FadeMs, FramesPerSecond, [this](qreal value) { setWindowOpacity(value); }, this))
{
    setObjectName(QStringLiteral("bookPreviewWindow"));
    setAttribute(Qt::WA_NoSystemBackground);
    // The window is shown before the fade's first step, so it must already be transparent or it
    // would flash.
    setWindowOpacity(0.0);
    if (screen) {
        setScreen(screen);
        setGeometry(screen->geometry());
    }
    connect(m_animation, &BRPreviewFade::finished, this, &BRFullscreenWindow::animationDidEnd);
}

BRFullscreenWindow::~BRFullscreenWindow() = default;

bool BRFullscreenWindow::isFading() const
{
    return m_animation->isRunning();
}

void BRFullscreenWindow::orderFront()
{
    showFullScreen();
    raise();
    releaseAnimation();
    fadeInWindow();
}

void BRFullscreenWindow::orderOut()
{
    // Starting the fade again would jump the opacity back to 1.
    if (m_fadingOut)
        return;
    releaseAnimation();
    m_fadingOut = true;
    fadeOutWindow();
}

void BRFullscreenWindow::releaseAnimation()
{
    m_animation->stop();
}

void BRFullscreenWindow::fadeInWindow()
{
    m_animation->start(true);
}

void BRFullscreenWindow::fadeOutWindow()
{
    m_animation->start(false);
}

void BRFullscreenWindow::animationDidEnd(bool in)
{
    if (in) {
        setMouseTracking(true);
        activateWindow();
        return;
    }
    setMouseTracking(false);
    // Cleared before the signal, so a slot on orderedOut already sees isFadingOut as false.
    m_fadingOut = false;
    hide();
    emit orderedOut();
}
