#pragma once

#include <QWidget>

// A level indicator the program sets and the user cannot change: a bar
// between a minimum and a maximum, filled up to its value, in the warning
// colour from the warning value and in the critical colour from the critical
// value (or below them, when the critical value lies under the warning
// value). The prints screen's pocket counter and the cart rows use it.
// Main thread only.
class LMPocketIndicator : public QWidget
{
    Q_OBJECT
public:
    explicit LMPocketIndicator(QWidget *parent = nullptr);

    double minValue() const { return m_minValue; }
    void setMinValue(double value);
    double maxValue() const { return m_maxValue; }
    void setMaxValue(double value);
    double doubleValue() const { return m_value; }
    void setDoubleValue(double value);
    double warningValue() const { return m_warningValue; }
    void setWarningValue(double value);
    double criticalValue() const { return m_criticalValue; }
    void setCriticalValue(double value);

    // The colour the bar is filled with at its current value.
    QColor fillColor() const;

    QSize sizeHint() const override;

protected:
    // Clicks change nothing.
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    double m_minValue = 0;
    double m_maxValue = 1;
    double m_value = 0;
    double m_warningValue = 0;
    double m_criticalValue = 0;
};
