#pragma once

#include <QPoint>
#include <QPointer>
#include <QWidget>

class QPropertyAnimation;

// A small floating, frameless, translucent window that rides above the main
// window: the editors' zoom overlay and the base of the information panel's
// window. It fades in and out over 0.3 s (unless told not to), can be
// dragged by its background, and closes with Esc in kinds that take the
// keyboard. Main thread only.
class LMZoomSliderWindow : public QWidget
{
    Q_OBJECT

public:
    enum class State { Hidden, FadingIn, Shown, FadingOut };

    // The window every overlay rides above; not owned. Without one the
    // application's active window is taken.
    static void setMainWindow(QWidget *window);
    static QWidget *mainWindow();

    explicit LMZoomSliderWindow(const QRect &contentRect = {});
    ~LMZoomSliderWindow() override;

    void setSuppressAnimation(bool suppress) { m_suppressAnimation = suppress; }
    bool suppressAnimation() const { return m_suppressAnimation; }

    // Shows the window above the main window; a window already riding on one
    // is only raised.
    virtual void orderFront();
    // Fades the window out and takes it off the main window; nothing while a
    // fade-out runs or when it rides on no window.
    virtual void orderOut();

    // The window it rides on; null while hidden.
    QWidget *parentWindow() const { return m_parentWindow; }
    State state() const;
    // Whether Esc and the keyboard reach the window; the overlay's never do.
    virtual bool canBecomeKeyWindow() const { return false; }

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void releaseAnimation();
    void fadeInWindow();
    void fadeOutWindow();
    void animationDidEnd();
    void detachFromParent();
    void startFade(qreal from, qreal to);

    QPoint m_initialLocation;
    QPointer<QPropertyAnimation> m_animation;
    bool m_fadingOut = false;
    bool m_suppressAnimation = false;
    QPointer<QWidget> m_parentWindow;
};
