#pragma once

#include <QFrame>
#include <QPointer>

class QSlider;

// The photo zoom control that floats over the selected picture frame: a
// frameless child of the main window drawn above its panes, since a Wayland
// client cannot place windows of its own. Main thread only.
class LMZoomSliderOverlay : public QFrame
{
    Q_OBJECT
public:
    explicit LMZoomSliderOverlay(QWidget *parent = nullptr);

    QSlider *slider() const { return m_slider; }
    // Shows the overlay above window's contents (its current window when null).
    void orderFront(QWidget *window = nullptr);
    void orderOut();
    bool isShown() const { return isVisible(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPointer<QSlider> m_slider;
};
