#pragma once

#include <QWidget>

class QMenu;

// The rating search: five marks between a search button and a cancel button,
// no text. Clicking or dragging across the marks sets the least rating live
// (the far left gives 0: no filter); the cancel button gives the text search
// back. Main thread only.
class LMRatingSearchField : public QWidget
{
    Q_OBJECT

public:
    static constexpr int ButtonWidth = 20;

    explicit LMRatingSearchField(QWidget *parent = nullptr);

    int intValue() const { return m_value; }
    void setIntValue(int value);
    // Shown from the search button; not owned.
    void setSearchMenu(QMenu *menu) { m_menu = menu; }
    QMenu *searchMenu() const { return m_menu; }

    QRectF searchButtonRect() const;
    QRectF cancelButtonRect() const;
    QRectF starRect() const;
    double step() const { return starRect().width() / 5.5; }
    // 0 .. 5 for a point in the field.
    int integerValueAtPoint(const QPointF &point) const;

    QSize sizeHint() const override;

signals:
    // The user set a new value.
    void valueChanged(int value);
    void canceled();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    void trackAt(const QPointF &point);
    QFont markFont() const;

    int m_value = 0;
    QMenu *m_menu = nullptr;
};
