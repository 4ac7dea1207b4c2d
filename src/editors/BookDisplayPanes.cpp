// The editor's panes: the side panel pane above the spread editor, at most
// 141 points high and collapsible, and the order and back buttons that move
// between the page list's bar and the spread editor's bar as the page list
// pane collapses and expands.
#include "editors/BookDisplay.h"

#include <QPushButton>

#include "chrome/BRBackgroundView.h"
#include "chrome/LMGradientView.h"
#include "chrome/LMResizableTitleView.h"
#include "editors/BookDisplayWindow.h"
#include "editors/BookSidePanel.h"
#include "platform/NotificationCenter.h"

void BookDisplay::observeSplitViews()
{
    auto *center = NotificationCenter::defaultCenter();
    const auto toggle = [this](const Notification &note) {
        // A missing entry or an object that is not a widget becomes null here, which
        // splitViewWillToggle() ignores.
        splitViewWillToggle(qobject_cast<QWidget *>(
            note.userInfo.value(QString::fromLatin1(LMSplitView::SubviewKey)).value<QObject *>()));
    };
    // Collapse and expand share one handler, since the buttons must be hidden before either. The
    // handler isn't told which split view sent the note; splitViewWillToggle() goes by the subview
    // alone.
    m_observers << center->addObserver(this, QString::fromLatin1(LMSplitView::WillCollapseNotification), toggle)
                << center->addObserver(this, QString::fromLatin1(LMSplitView::WillExpandNotification), toggle);
    LMSplitView *splitter = m_window->mSplitter;
    connect(splitter, &LMSplitView::didResizeSubviews, this, [this, splitter] {
        // The heights passed through during an animation must not be remembered as the side
        // panel's height.
        if (splitter->isAnimating())
            return;
        // A drag or a toggle sets the side panel's height; a squeezed layout does not.
        const int height = m_window->mTopView->height();
        // When the splitter is too low, the pane is squeezed to fill it. With 141 remembered, a
        // splitter of 100 and a divider of 8, the pane gets 92; 92 is not below 92, so 141 is kept
        // and comes back when the window grows. A collapse does store 0.
        if (height < splitter->height() - splitter->dividerThickness())
            m_sidePanelHeight = height;
        m_sidePanel->bookViewChangedBounds();
    });
}

// Needs the page list pane to be in its place already, as it climbs from there through the
// parents. startLoad() calls it on each load, after filling the main window's panes.
void BookDisplay::followEnclosingSplitViews()
{
    // Every split view the page list sits in tells the editor when it resized.
    for (QWidget *view = m_window->mRightView->parentWidget(); view; view = view->parentWidget()) {
        auto *splitView = qobject_cast<LMSplitView *>(view);
        if (!splitView || m_followedSplitViews.contains(splitView))
            continue;
        // Remembered so that a later load does not connect the same split view twice, which would
        // run the handler twice for each resize.
        m_followedSplitViews << splitView;
        connect(splitView, &LMSplitView::didResizeSubviews, this, [this, splitView] { splitViewDidResizeSubviews(splitView); });
    }
}

bool BookDisplay::splitViewCanCollapseSubview(LMSplitView *, QWidget *subview) const
{
    // The spread editor's pane can't be collapsed, only the side panel's.
    return subview == m_window->mTopView;
}

int BookDisplay::splitViewConstrainMinCoordinate(LMSplitView *, int proposedMinimum, int)
{
    return proposedMinimum;
}

int BookDisplay::splitViewConstrainMaxCoordinate(LMSplitView *, int proposedMaximum, int dividerIndex)
{
    // Divider 0 lies under the side panel, so its position is the panel's height: a lower proposal
    // stays, a higher one is cut to the maximum.
    return dividerIndex == 0 ? std::min(proposedMaximum, SidePanelMaximumHeight) : proposedMaximum;
}

void BookDisplay::splitViewResizeSubviewsWithOldSize(LMSplitView *splitView, const QSize &)
{
    // Other split views, and this one while it animates, use the standard layout; the remembered
    // height would work against the animation.
    if (splitView != m_window->mSplitter || splitView->isAnimating()) {
        splitView->adjustSubviews();
        return;
    }
    // The side panel keeps its height; the spread editor takes the rest.
    QWidget *top = m_window->mTopView;
    QWidget *lower = m_window->mDesignPane;
    const int divider = splitView->dividerThickness();
    // The inner max keeps the upper bound from going below 0 when the splitter is lower than its
    // divider; std::clamp needs a lower bound no greater than the upper.
    const int topHeight = std::clamp(m_sidePanelHeight, 0, std::max(0, splitView->height() - divider));
    top->setGeometry(top->x(), top->y(), splitView->width(), topHeight);
    // With a height of 600, a remembered 141 and a divider of 8, the spread editor starts 149
    // below the top and gets 451.
    lower->setGeometry(top->x(), top->y() + topHeight + divider, splitView->width(),
                       std::max(0, splitView->height() - topHeight - divider));
}

void BookDisplay::splitViewClickedDividerDouble(LMSplitView *splitView, bool)
{
    if (splitView != m_window->mSplitter)
        return;
    QWidget *top = m_window->mTopView;
    // A collapsed panel opens to its maximum, not to the height it had before; at any other height
    // it collapses.
    splitView->resizeForTop(QSize(top->width(), top->height() <= 0 ? SidePanelMaximumHeight : 0), true);
}

void BookDisplay::splitViewWillToggle(QWidget *subview)
{
    BookDisplayWindow &w = *m_window;
    // Only the pane that holds the page list's title bar matters; toggling the side panel leaves
    // the buttons alone.
    if (!subview || !subview->isAncestorOf(w.mBookListTitleView))
        return;
    // Hidden while the pane moves; moveOrderButtonToView() shows all five again once they are in
    // their new places.
    for (QWidget *view : {w.mPageLabelGroup.data(), static_cast<QWidget *>(w.mPreviewButton.data()),
                          static_cast<QWidget *>(w.mLayoutButton.data()), static_cast<QWidget *>(w.mOrderButton.data()),
                          static_cast<QWidget *>(w.mBackButton.data())})
        view->hide();
}

void BookDisplay::splitViewDidResizeSubviews(LMSplitView *splitView)
{
    BookDisplayWindow &w = *m_window;
    // The editor's own splitter has its handler in observeSplitViews().
    if (!splitView || splitView == w.mSplitter)
        return;
    QWidget *last = splitView->lastSubview();
    if (!last || !(last == w.mRightView || last->isAncestorOf(w.mRightView)))
        return;
    const bool collapsed = splitView->isSubviewCollapsed(last);
    // Testing where the order button is now makes repeated resizes harmless: it moves only when
    // the pane's state and the button's bar disagree.
    if (collapsed && w.mOrderButton->parentWidget() == w.mOrderBackgroundView)
        moveOrderButtonToView(w.mPageBackgroundView.data());
    else if (!collapsed && w.mOrderButton->parentWidget() == w.mPageBackgroundView)
        moveOrderButtonToView(w.mOrderBackgroundView.data());
}

void BookDisplay::moveOrderButtonToView(QWidget *bar)
{
    BookDisplayWindow &w = *m_window;
    QWidget *current = w.mOrderButton->parentWidget();
    if (!bar || current == bar || (bar != w.mPageBackgroundView && bar != w.mOrderBackgroundView))
        return;
    // Distances are from the bar's right edge to a child's left side.
    const int dB = BookDisplayWindow::rightDistance(w.mBackButton);
    // Both distances must be read before setParent(), as they are measured against the bar the
    // buttons are still in.
    const int dO = BookDisplayWindow::rightDistance(w.mOrderButton);
    // The labels and the other two buttons take or give up the room of the moving pair. With dB at
    // 80, a view at distance 200 goes to 120 when the pair leaves for the page list's bar, and
    // back to 200 when it returns.
    const int shift = bar == w.mOrderBackgroundView ? dB : -dB;
    for (QWidget *view : {w.mPageLabelGroup.data(), static_cast<QWidget *>(w.mPreviewButton.data()),
                          static_cast<QWidget *>(w.mLayoutButton.data())})
        BookDisplayWindow::placeAtRightDistance(view, BookDisplayWindow::rightDistance(view) - shift);
    w.mBackButton->setParent(bar);
    w.mOrderButton->setParent(bar);
    // The same distance from the right edge keeps the pair's place although the bars may differ in
    // width.
    BookDisplayWindow::placeAtRightDistance(w.mBackButton, dB);
    BookDisplayWindow::placeAtRightDistance(w.mOrderButton, dO);
    // Qt hides a widget when its parent changes, so the moved buttons need this even when
    // splitViewWillToggle() did not hide them.
    for (QWidget *view : {w.mPageLabelGroup.data(), static_cast<QWidget *>(w.mPreviewButton.data()),
                          static_cast<QWidget *>(w.mLayoutButton.data()), static_cast<QWidget *>(w.mOrderButton.data()),
                          static_cast<QWidget *>(w.mBackButton.data())})
        view->show();
    w.layoutNameAndPrice();
}
