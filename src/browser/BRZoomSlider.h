#pragma once

#include <QPointer>
#include <QSlider>

class BRZoomSlider;

// Told when the mouse goes down on a zoom slider and when it comes up, also
// when the slider's own tracking ends it.
class BRZoomSliderDelegate
{
public:
    virtual ~BRZoomSliderDelegate() = default;
    virtual void zoomSliderMouseDown(BRZoomSlider *, bool) {}
    virtual void zoomSliderMouseUp(BRZoomSlider *, bool) {}
};

// The grid's zoom slider: a horizontal slider drawn with the edition's
// "ui_slider_bg" bar and "ui_slider_button" knob. Its value is fractional
// (hundredths), so zoom values such as 96.2 survive. Main thread only.
class BRZoomSlider : public QSlider
{
    Q_OBJECT

public:
    explicit BRZoomSlider(QWidget *parent = nullptr);

    double doubleValue() const { return m_value; }
    void setDoubleValue(double value);
    double minimumDouble() const { return minimum() / kScale; }
    double maximumDouble() const { return maximum() / kScale; }
    void setDoubleRange(double minimum, double maximum);

    // Not owned.
    void setZoomDelegate(BRZoomSliderDelegate *delegate) { m_delegate = delegate; }

    QSize sizeHint() const override;

signals:
    // The user or a caller moved the value.
    void doubleValueChanged(double value);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    static constexpr double kScale = 100;
    QRect knobRect() const;

    double m_value = 0;
    BRZoomSliderDelegate *m_delegate = nullptr;
};
