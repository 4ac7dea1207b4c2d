#pragma once

#include <QSlider>
#include <QWidget>

// The zoom overlay's slider: the platform's bar with the edition's
// "zoom_overlay_slider" knob. Main thread only.
class LMZoomSliderCell : public QSlider
{
    Q_OBJECT

public:
    explicit LMZoomSliderCell(QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};

// The zoom overlay's content: the "zoom_overlay_bg" background, the title
// "Zoom image", a close button in the top left corner and the slider. A
// click on the background goes on to the window, which is dragged by it.
class LMZoomSlider : public QWidget
{
    Q_OBJECT

public:
    explicit LMZoomSlider(QWidget *parent = nullptr);

    LMZoomSliderCell *slider() const { return m_slider; }
    // The close button, in the view's coordinates.
    QRectF closeRect() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    LMZoomSliderCell *m_slider = nullptr;
    bool m_closeClicked = false;
};
