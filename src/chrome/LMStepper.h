#pragma once

#include <QWidget>

class QToolButton;

// Two small arrow buttons that step a number between a minimum and a
// maximum. Clicks, held presses and the Up and Down keys step it and report
// the new value through stepped(); setValue() reports nothing. Main thread only.
class LMStepper : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(double value READ value WRITE setValue)
public:
    explicit LMStepper(QWidget *parent = nullptr);

    double value() const { return m_value; }
    // Clamped to the limits.
    void setValue(double value);
    double minimum() const { return m_minimum; }
    void setMinimum(double minimum);
    double maximum() const { return m_maximum; }
    void setMaximum(double maximum);
    double increment() const { return m_increment; }
    void setIncrement(double increment) { m_increment = increment; }
    // Past a limit the value goes round to the other one.
    bool valueWraps() const { return m_wraps; }
    void setValueWraps(bool wraps) { m_wraps = wraps; }

    // One step up (+1) or down (-1), as a click does.
    void stepBy(int steps);

    QSize sizeHint() const override;

signals:
    // The user changed the value.
    void stepped(double value);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QToolButton *m_up = nullptr;
    QToolButton *m_down = nullptr;
    double m_value = 0;
    double m_minimum = 0;
    double m_maximum = 59;
    double m_increment = 1;
    bool m_wraps = false;
};
