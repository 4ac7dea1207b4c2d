#pragma once

#include <QList>
#include <QRect>

#include "chrome/LMTitleView.h"

class LMResizableTitleView;
class LMSplitView;

// What a pane header asks its owner (a product list or editor controller).
class LMTitleViewDelegate
{
public:
    virtual ~LMTitleViewDelegate() = default;
    // A name for the pane; empty: the header's title serves.
    virtual QString defaultProductCategoryIdentifier() const { return {}; }
    virtual bool willShowProductInfo() const { return false; }
    virtual void showProductInfo(LMResizableTitleView *) {}
};

// The header of a pane inside a split view: handles at its ends move the
// neighbouring divider (drag) or collapse and expand a pane (double click),
// and an information button at its right end. Main thread only.
class LMResizableTitleView : public LMTitleView
{
    Q_OBJECT
public:
    enum ResizerMode { NoResizer = 0, LeftResizer = 1, RightResizer = 2, BothResizers = 3 };

    explicit LMResizableTitleView(QWidget *parent = nullptr);

    LMTitleViewDelegate *delegate() const { return m_delegate; }
    void setDelegate(LMTitleViewDelegate *delegate) { m_delegate = delegate; }

    QString identifier() const override;
    // The nearest enclosing split view of view, and in pane (when given)
    // the split view's pane that holds it.
    static LMSplitView *enclosedSplitView(QWidget **pane, const QWidget *view);
    // This header's pane index among the split view's panes; -1 without one.
    qsizetype indexInEnclosedSplitView() const;
    int resizerMode() const;
    QList<QRect> resizerRects() const;
    QRect titleRect() const override;
    QRect infoRect() const;
    int resizerModeForPoint(const QPoint &point) const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    QSize handleSize() const;
    QSize infoSize() const;
    void toggleForDoubleClick(int mode);

    LMTitleViewDelegate *m_delegate = nullptr;
    // A press on a handle: the divider it drags once the mouse moves.
    int m_pressMode = NoResizer;
    int m_dragDivider = -1;
    int m_dragStart = 0;
    QPoint m_pressPoint;
};
