#pragma once

#include <QColor>
#include <QImage>
#include <QList>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>

class LMSplitView;
class LMSplitViewAnimation;

// What a split view tells its owner; override only what is needed.
class LMSplitViewDelegate
{
public:
    virtual ~LMSplitViewDelegate() = default;
    // A single click on a divider, told apart from a drag; doubleClick is always false.
    virtual void splitViewClickedDividerDouble(LMSplitView *splitView, bool doubleClick);
    // Lays the panes out after a resize made without animation and when the
    // split view changes size; the default is the proportional layout.
    virtual void splitViewResizeSubviewsWithOldSize(LMSplitView *splitView, const QSize &oldSize);
    // While a divider is dragged: the least and greatest position of divider
    // dividerIndex (along the split axis, in the split view's coordinates) and
    // where a proposed position snaps to. The defaults keep the proposals.
    virtual int splitViewConstrainMinCoordinate(LMSplitView *splitView, int proposedMinimum, int dividerIndex);
    virtual int splitViewConstrainMaxCoordinate(LMSplitView *splitView, int proposedMaximum, int dividerIndex);
    virtual int splitViewConstrainSplitPosition(LMSplitView *splitView, int proposedPosition, int dividerIndex);
};

// A pane container with dividers that collapses a pane against its
// neighbour and expands it again to its former width, animated, hides and
// shows panes and resizes the outer panes. Panes are direct children added
// with addSubview(); a pane's length along the split axis is its widget
// width (side by side) or height (stacked). Main thread only.
class LMSplitView : public QWidget
{
    Q_OBJECT
public:
    static constexpr const char *WillCollapseNotification = "LMSplitViewWillCollapse";
    static constexpr const char *WillExpandNotification = "LMSplitViewWillExpand";
    static constexpr const char *SubviewKey = "subview";
    // Width an expanded pane gets when it has no remembered width.
    static constexpr int DefaultExpandedWidth = 100;
    static constexpr int StandardDividerThickness = 9;

    explicit LMSplitView(QWidget *parent = nullptr);
    ~LMSplitView() override;

    // Side by side (vertical dividers, panes left to right) or stacked.
    void setVertical(bool vertical);
    bool isVertical() const { return m_vertical; }

    // Panes, in order. addSubview takes ownership and keeps the view's length
    // along the split axis (the next layout pass scales all panes to fit).
    void addSubview(QWidget *view);
    QList<QWidget *> subviews() const { return m_panes; }
    QWidget *firstSubview() const;
    QWidget *lastSubview() const;
    QWidget *nextToLastSubview() const;

    void setDelegate(LMSplitViewDelegate *delegate) { m_delegate = delegate; }
    LMSplitViewDelegate *delegate() const { return m_delegate; }

    void setBackgroundColor(const QColor &color);
    QColor backgroundColor() const { return m_backgroundColor; }
    // The handle drawn in the middle of each divider.
    void setImage(const QImage &image);
    QImage image() const { return m_dividerImage; }
    void setTitle(const QString &title);
    QString title() const { return m_title; }
    // A disabled split view inside a window shows no dividers.
    void setSplitEnabled(bool enabled);
    bool isSplitEnabled() const { return m_enabled; }

    int dividerThickness() const;
    QRect dividerRect(int index) const;
    // The area that shows the resize cursor for a divider rectangle.
    QRect cursorRectForDivider(const QRect &dividerRect) const;
    // Whether point (in this view's coordinates) lies on a divider.
    bool clickedDivider(const QPoint &point) const;
    // Moves divider index so that its leading edge lies at position.
    void setPositionOfDivider(int position, int index);

    bool isSubviewCollapsed(const QWidget *view) const;
    qsizetype indexOfCollapsableView(const QWidget *view) const;
    QRect rectForCollapsableView(const QWidget *view) const;
    void toggleView(QWidget *view, bool animate);

    void resizeForLeftRightSide(const QSize &left, const QSize &right, bool animate);
    void resizeForTop(const QSize &top, bool animate);
    void resizeView(QWidget *view1, const QRect &frame1, QWidget *view2, const QRect &frame2,
                    bool animate);
    bool isAnimating() const;
    void releaseAnimationAndReset(bool reset);

    // The proportional layout pass; saves the frames unless animating.
    void adjustSubviews();
    void animationDidEnd();

    bool isHiddenView(const QWidget *view) const;
    void showView(QWidget *view);
    void hideView(QWidget *view);

signals:
    // After every resize of the panes (animation end, two-pane resize, divider drag).
    void didResizeSubviews();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void childEvent(QChildEvent *event) override;

private:
    struct PaneRecord
    {
        QPointer<QWidget> target;
        QRect frame;
    };
    struct HiddenRecord
    {
        QPointer<QWidget> view;
        bool hidden = false;
        int index = 0;
        QRect frame;
    };

    int lengthOf(const QRect &frame) const;
    int dividerIndexAt(const QPoint &point) const;
    QList<PaneRecord> currentFrames() const;
    void saveFrames();
    void drawDividerInRect(QPainter &painter, const QRect &rect) const;
    void drawStandardDivider(QPainter &painter, const QRect &rect) const;
    void beginDividerDrag(const QPoint &point);
    // The dragged divider's position after the delegate's snap and limits.
    int constrainedDragPosition(int proposed, int dividerIndex);
    void mouseUpOnDivider(const QPoint &point);

    bool m_vertical = true;
    QList<QWidget *> m_panes;
    LMSplitViewDelegate *m_delegate = nullptr;
    LMSplitViewAnimation *m_animation = nullptr;
    QList<PaneRecord> m_savedFrames;
    QList<PaneRecord> m_collapsedFrames;
    QList<HiddenRecord> m_hiddenViews;
    QColor m_backgroundColor;
    QImage m_dividerImage;
    QString m_title;
    bool m_enabled = true;
    QImage m_sharedBackground;

    // Mouse state: a press on a divider waits for a release (a click) or a drag.
    bool m_clickPending = false;
    QPoint m_pressPoint;
    int m_dragDivider = -1;
    int m_dragOffset = 0;
};
