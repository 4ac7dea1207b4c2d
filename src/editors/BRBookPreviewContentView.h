#pragma once

#include <QWidget>

class BRBackgroundView;
class BRBookPreviewView;
class BRPreviewFade;
class LMSpinner;
class QGraphicsOpacityEffect;
class QToolButton;

// What fills the full-screen preview: the decorative background with the
// cup in its corner, the page, and the control bar (previous, next, exit and
// the spinner of a page change) that fades away while the mouse rests. Keys:
// Escape leaves, Right and Left page. Main thread.
class BRBookPreviewContentView : public QWidget
{
    Q_OBJECT
public:
    static constexpr int FadeMs = 300;
    static constexpr int FramesPerSecond = 20;
    static constexpr int HideAfterMs = 1000;

    explicit BRBookPreviewContentView(QWidget *parent = nullptr);
    ~BRBookPreviewContentView() override;

    BRBookPreviewView *bookView() const { return m_bookView; }
    BRBackgroundView *controls() const { return m_controls; }
    QToolButton *nextButton() const { return m_nextButton; }
    QToolButton *previousButton() const { return m_previousButton; }
    QToolButton *exitButton() const { return m_exitButton; }
    LMSpinner *progressIndicator() const { return m_progressIndicator; }

    // Shows the controls and starts watching the mouse.
    void start();
    // Stops the timer and any fade, the controls shown.
    void stop();
    // pos in this view's coordinates.
    void mouseMoved(QPoint pos);
    void fadeInControls();
    void fadeOutControls();
    void releaseAnimationAndShow(bool show);
    // The bar's opacity as drawn: 0 hidden, 1 shown.
    qreal controlsOpacity() const;
    bool hidesControlsSoon() const { return m_timerToHideControls != 0; }
    bool isFadingIn() const { return m_fadingIn; }

signals:
    void cancelOperation();
    void moveRight();
    void moveLeft();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QToolButton *makeButton(const QString &picture, const QString &title);
    void layOutControls();
    void setControlsOpacity(qreal opacity);
    void cancelHideTimer();
    void myTimerFireMethod();
    void animationDidEnd(bool in);

    BRBookPreviewView *m_bookView;
    BRBackgroundView *m_controls;
    QGraphicsOpacityEffect *m_controlsOpacity;
    QToolButton *m_previousButton;
    QToolButton *m_nextButton;
    QToolButton *m_exitButton;
    LMSpinner *m_progressIndicator;
    BRPreviewFade *m_animation;
    int m_timerToHideControls = 0;
    bool m_fadingIn = false;
    QPoint m_lastMouse;
};
