#pragma once

#include <QColor>
#include <QFont>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <vector>

#include "model/cart/BRCartItem.h"
#include "renderer/LMQualityIndicator.h"

class BRShoppingCart;
class LMCartRow;
class LMCartViewDelegate;
class LMOrderHost;

// The shared cart as one list: a heading per product category and an
// 80-point row per entry (LMCartRow), which places its controls on the list.
// It sits in a QScrollArea and makes itself as wide as the visible part and
// as high as its content, at least as high as the visible part. Drawn
// without controls it is the preview of a saved cart package. Main thread only.
class LMCartView : public QWidget, private LMToolTipOwner
{
    Q_OBJECT
public:
    static constexpr int HeadingHeight = 40;

    explicit LMCartView(QWidget *parent = nullptr);
    ~LMCartView() override;

    // Numbers the rows (owned from now on), groups them under headings and
    // links their controls for the keyboard; answers the number of headings.
    int initForSortedForRows(std::vector<std::unique_ptr<LMCartRow>> rows);
    // The item of the row at index; none outside the rows.
    BRCartItemPtr itemAtIndex(int index) const;
    // Rebuilds the rows from the shared cart.
    void reloadData();
    // Rebuilds the rows unless keepRows (then nothing happens: callers redraw).
    void LM_reloadData(bool keepRows);

    // Headings and the empty text: bold, 12 points, dark grey.
    static QFont bigStringBoldDict();
    static QColor bigStringBoldColor();
    QColor backgroundColor() const { return Qt::white; }

    void setDelegate(LMCartViewDelegate *delegate) { m_delegate = delegate; }
    LMCartViewDelegate *delegate() const { return m_delegate; }
    // Receives Edit and Remove; not owned.
    void setAppController(LMOrderHost *host) { m_appController = host; }
    LMOrderHost *appController() const { return m_appController; }
    void setDrawsControls(bool draws) { m_drawsControls = draws; }
    bool drawsControls() const { return m_drawsControls; }
    // Where the keyboard goes after the last row's last control.
    void setNextKeyView(QWidget *view) { m_nextKeyView = view; }
    QWidget *nextKeyView() const { return m_nextKeyView; }

    // The row whose frame, narrowed by 10 points on both sides, holds point; -1 when none.
    int LM_rowIndexUnderPoint(const QPointF &point) const;
    // Draws headings and rows into the painter for the part rect of the list.
    void drawRect(QPainter &painter, const QRectF &rect);

    // The heading over the row at index's category: the plural name of the
    // nearest ancestor of its product that has one, else the category name.
    QString headingTextForRow(int index) const;
    // Whether a heading comes before the row at index.
    bool rowStartsHeading(int index) const;
    int numberOfRows() const { return int(m_cells.size()); }
    int numberOfHeadings() const { return m_numberOfHeadings; }
    LMCartRow *rowAtIndex(int index) const;
    // The frame of the row at index in the list.
    QRectF rowFrame(int index) const;
    // headings × 40 + rows × 80 + 10.
    int contentHeight() const;
    // The part of the list its scroll area shows (its bounds without one).
    QRect visibleRect() const;
    // Makes the list as wide as the visible part and as high as it needs.
    void updateFrame();

protected:
    void focusInEvent(QFocusEvent *event) override;
    // Tab and Backtab run through the rows' controls in row order.
    bool focusNextPrevChild(bool next) override;
    void moveEvent(QMoveEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    int addToolTipRect(const QRectF &rect, const QString &text) override;
    void layoutRows();
    // Gives the rows near the visible part their controls and takes them
    // from the others (but a focused one).
    void placeControls();
    void linkKeyLoop();
    // controlIndex -1: the row's last control.
    void focusControl(int rowIndex, int controlIndex, Qt::FocusReason reason);
    void focusBeforeTheList();
    void scrollToTop();

    BRShoppingCart *m_cart = nullptr;
    std::vector<std::unique_ptr<LMCartRow>> m_cells;
    // Per row: its top, and whether a heading comes before it.
    std::vector<int> m_rowTops;
    std::vector<bool> m_startsHeading;
    int m_numberOfHeadings = 0;
    LMCartViewDelegate *m_delegate = nullptr;
    LMOrderHost *m_appController = nullptr;
    bool m_drawsControls = true;
    QPointer<QWidget> m_nextKeyView;
    QPointer<QWidget> m_watchedParent;
    int m_placedWidth = -1;
    QString m_toolTip;
};
