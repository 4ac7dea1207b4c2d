#pragma once

#include <QWidget>

class BRPreviewFade;
class QScreen;

// The frameless window that covers one screen for the full-screen preview:
// it fades in over a second when ordered front and fades out over a second
// when ordered out, then hides. There is no desktop mode that hides the
// panels with an automatic menu bar; a full-screen window covers them. Main thread.
class BRFullscreenWindow : public QWidget
{
    Q_OBJECT
public:
    static constexpr int FadeMs = 1000;
    static constexpr int FramesPerSecond = 30;

    explicit BRFullscreenWindow(QScreen *screen);
    ~BRFullscreenWindow() override;

    void orderFront();
    // Ignored while already fading out.
    void orderOut();
    void releaseAnimation();
    bool isFadingOut() const { return m_fadingOut; }
    bool isFading() const;

signals:
    // The fade-out has ended and the window is hidden.
    void orderedOut();

private:
    void fadeInWindow();
    void fadeOutWindow();
    void animationDidEnd(bool in);

    BRPreviewFade *m_animation;
    bool m_fadingOut = false;
};
