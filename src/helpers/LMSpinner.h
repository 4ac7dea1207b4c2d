#pragma once

#include <QTimer>
#include <QWidget>

// A small spinning progress indicator: twelve spokes whose shade runs round.
// Main thread only.
class LMSpinner : public QWidget
{
    Q_OBJECT
public:
    static constexpr int Size = 14;

    explicit LMSpinner(QWidget *parent = nullptr);

    void startAnimation();
    void stopAnimation();
    bool isAnimating() const { return m_timer.isActive(); }
    void setColor(const QColor &color);

    QSize sizeHint() const override { return {Size, Size}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void advance();

    QTimer m_timer;
    int m_step = 0;
    QColor m_color;
};
