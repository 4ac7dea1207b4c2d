#pragma once

#include <QColor>
#include <QRect>
#include <QWidget>

// The flash window's content: the colour everywhere but the hole.
class LMFlashView : public QWidget
{
    Q_OBJECT
public:
    // hole: in screen coordinates; an empty rectangle for none.
    LMFlashView(const QRect &frame, const QColor &color, const QRect &hole, QWidget *parent = nullptr);

    QColor color() const { return m_color; }
    void setColor(const QColor &color);
    QRect hole() const { return m_hole; }
    bool isOpaque() const { return m_hole.isEmpty(); }
    // The four bands around the hole (below, above, left, right) in the
    // view's coordinates, clipped to bounds; the bounds alone without a hole.
    static QList<QRect> bandsAroundHole(const QRect &bounds, const QRect &hole);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_color;
    QRect m_hole;
};
