#pragma once

#include "editors/BRBookElementCell.h"

#include <QList>
#include <QPointF>
#include <QVariantMap>
#include <QWidget>

class QMimeData;

// What the new-element matrix tells its owner.
class BRBookElementsViewDelegate
{
public:
    virtual ~BRBookElementsViewDelegate() = default;
    // data: {"elementClassName", "elementSize"} of the chosen cell.
    virtual void bookElementsViewDoubleClicked(const QVariantMap &data) { Q_UNUSED(data) }
};

// The new-element matrix: one row of cells of 160 × 120, each a new-element
// description ("title", "image", "dragImage", "element", "elementSize"),
// chosen by double click, Return or space or dragged onto a page. Main thread.
class BRBookElementsView : public QWidget
{
    Q_OBJECT
public:
    static constexpr int CellWidth = 160;
    static constexpr int CellHeight = 120;

    explicit BRBookElementsView(QWidget *parent = nullptr);

    void setDelegate(BRBookElementsViewDelegate *delegate) { m_delegate = delegate; } // not owned
    // One cell a description, in order.
    void setElements(const QVariantList &descriptions);
    int numberOfColumns() const { return int(m_cells.size()); }
    int numberOfRows() const { return m_cells.isEmpty() ? 0 : 1; }
    int selectedColumn() const { return m_selectedColumn; }
    int selectedRow() const { return m_selectedColumn < 0 ? -1 : 0; }
    void selectCell(int column);
    const BRBookElementCell &cellAt(int column) const { return m_cells.at(column); }
    // -1 outside the cells.
    int columnAtPoint(QPointF point) const;
    // The drag data of the cell; null (logged) when its description lacks data. Caller owns it.
    QMimeData *dragDataForColumn(int column, QImage *dragImage) const;

    // The selection moves of the keys.
    void moveLeft();
    void moveRight();
    void moveUp();
    void moveDown();

signals:
    void dragStarted();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    // The cell's {"elementClassName", "elementSize"}; empty (logged) when the description lacks them.
    QVariantMap elementDataForColumn(int column) const;
    void chooseSelected();

    BRBookElementsViewDelegate *m_delegate = nullptr;
    QList<BRBookElementCell> m_cells;
    int m_selectedColumn = -1;
    QPointF m_mouseStartPoint;
    bool m_dragArmed = false;
};
