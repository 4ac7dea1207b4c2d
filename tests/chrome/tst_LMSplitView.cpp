/*
 * Drives LMSplitView through toggling, hiding, resizing and mouse drags, and compares the pane
 * widths after each step. init() builds a fresh window with three panes before each test and
 * cleanup() deletes it, so tests share no layout. The widths of visible panes and their dividers
 * always have to fill the same length, which is how the expected numbers are found. The last tests
 * add LMResizableTitleView headers to panes and work the split view through the handles in them.
 */
#include <QtTest/QtTest>

#include "chrome/LMChromeImages.h"
#include "chrome/LMResizableTitleView.h"
#include "chrome/LMSplitView.h"
#include "platform/NotificationCenter.h"

namespace {
// Counts divider clicks and keeps the flag that came with the latest one.
class RecordingDelegate : public LMSplitViewDelegate
{
public:
    void splitViewClickedDividerDouble(LMSplitView *, bool doubleClick) override
    {
        ++clicks;
        lastDouble = doubleClick;
    }
    int clicks = 0;
    // Starts as true, so that finding false after a single click proves the callback wrote it.
    bool lastDouble = true;
};

// Keeps the first divider between 150 and 260 and snaps it to 150 below 180;
// records what the split view proposed.
class LimitingDelegate : public LMSplitViewDelegate
{
public:
    // The limits replace the proposal for divider 0 alone; other dividers get back what was
    // proposed. The proposal is stored in both cases, so the test can check it for either divider.
    int splitViewConstrainMinCoordinate(LMSplitView *, int proposed, int index) override
    {
        proposedMinimum = proposed;
        return index == 0 ? 150 : proposed;
    }
    int splitViewConstrainMaxCoordinate(LMSplitView *, int proposed, int index) override
    {
        proposedMaximum = proposed;
        return index == 0 ? 260 : proposed;
    }
    int splitViewConstrainSplitPosition(LMSplitView *, int proposed, int index) override
    {
        // The condition covers both tests before the "?": divider 0 at 170 becomes 150, at 180 it
        // stays 180, and divider 1 keeps 170.
        return index == 0 && proposed < 180 ? 150 : proposed;
    }
    // No expected proposal is negative, so -1 left in place means the split view never asked.
    int proposedMinimum = -1;
    int proposedMaximum = -1;
};

QImage solidImage(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(Qt::darkGray);
    return image;
}
} // namespace

class tst_LMSplitView : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void collapseAndExpandRestoresWidths();
    void expandWithoutRecordUsesDefaultWidth();
    void toggleRefusedCases();
    void notificationsPrecedeTheChange();
    void hideAndShowMiddlePane();
    void resizeForLeftRightSide();
    void resizeForLeftRightSideSameWidthDoesNothing();
    void resizeForTop();
    void animatedCollapseEndsAtTarget();
    void secondResizeRestoresPreAnimationLayout();
    void dividerThickness();
    void dividerClicks();
    void clickOutsideHandleIsNoDividerClick();
    void resizerModes_data();
    void resizerModes();
    void doubleClickOnHandleTogglesPane();
    void dragOnHandleMovesDivider();
    void dragAsksTheDelegateForLimits_data();
    void dragAsksTheDelegateForLimits();

private:
    // Three side-by-side panes 200, 300 and 300 wide with 1-point dividers.
    void makeThreePanes();
    QList<int> widths() const;

    QWidget *m_window = nullptr;
    LMSplitView *m_split = nullptr;
    QWidget *m_panes[3] = {};
};

// Clears cached chrome images first, so a test does not start with images loaded during an earlier
// one.
void tst_LMSplitView::init()
{
    LMChromeImages::clearCache();
    makeThreePanes();
}

void tst_LMSplitView::cleanup()
{
    // The split view is a child of the window and is destroyed with it. m_split is not reset, so
    // it may be used only between init() and cleanup().
    delete m_window;
    m_window = nullptr;
}

void tst_LMSplitView::makeThreePanes()
{
    m_window = new QWidget;
    m_split = new LMSplitView(m_window);
    // 802 is 200 + 300 + 300 plus two dividers of 1, so the panes fit exactly and keep the widths
    // they were given.
    m_split->setGeometry(0, 0, 802, 400);
    const int widths[3] = {200, 300, 300};
    for (int i = 0; i < 3; ++i) {
        m_panes[i] = new QWidget;
        m_panes[i]->resize(widths[i], 400);
        m_split->addSubview(m_panes[i]);
    }
}

// Reads the panes the split view currently lists, in their order. A collapsed pane appears with
// width 0, whereas a hidden one is absent and makes the list shorter.
QList<int> tst_LMSplitView::widths() const
{
    QList<int> result;
    for (QWidget *pane : m_split->subviews())
        result << pane->width();
    return result;
}

void tst_LMSplitView::collapseAndExpandRestoresWidths()
{
    QCOMPARE(widths(), (QList<int>{200, 300, 300}));
    QCOMPARE(m_split->dividerThickness(), 1);

    // The middle pane gives its width to the pane before it.
    m_split->toggleView(m_panes[1], false);
    // The 300 points of the middle pane go to the first: 200 + 300 = 500.
    QCOMPARE(widths(), (QList<int>{500, 0, 300}));
    QVERIFY(m_split->isSubviewCollapsed(m_panes[1]));
    // The width from before the collapse stays on record; the next toggle needs it to bring back
    // 300 and not a default.
    QCOMPARE(m_split->rectForCollapsableView(m_panes[1]).width(), 300);
    // 502 is 500 for the first pane, a divider, nothing for the collapsed pane and another
    // divider: the divider beside a collapsed pane keeps its point.
    QCOMPARE(m_panes[2]->x(), 502);

    m_split->toggleView(m_panes[1], false);
    QCOMPARE(widths(), (QList<int>{200, 300, 300}));
    QCOMPARE(m_panes[1]->x(), 201);

    // The first pane collapses against the one after it.
    m_split->toggleView(m_panes[0], false);
    QCOMPARE(widths(), (QList<int>{0, 500, 300}));
    m_split->toggleView(m_panes[0], false);
    QCOMPARE(widths(), (QList<int>{200, 300, 300}));
}

void tst_LMSplitView::expandWithoutRecordUsesDefaultWidth()
{
    // A pane collapsed by dragging, never by toggling.
    m_split->setPositionOfDivider(0, 0);
    QCOMPARE(widths(), (QList<int>{0, 500, 300}));
    // -1 means there is no record for this pane, because setPositionOfDivider() collapsed it
    // without toggleView() noting its width.
    QCOMPARE(m_split->indexOfCollapsableView(m_panes[0]), qsizetype(-1));
    m_split->toggleView(m_panes[0], false);
    // The first two panes have 500 points to share. With 400 left to the second, the default width
    // has to be 100 for this comparison to hold.
    QCOMPARE(widths(), (QList<int>{LMSplitView::DefaultExpandedWidth, 400, 300}));
}

void tst_LMSplitView::toggleRefusedCases()
{
    // A widget that is not a pane of this split view is ignored, and the layout stays as it was.
    QWidget stranger;
    m_split->toggleView(&stranger, false);
    QCOMPARE(widths(), (QList<int>{200, 300, 300}));

    // A lone pane cannot be collapsed, as there is no neighbour to take over its width.
    LMSplitView single;
    single.resize(300, 100);
    auto *only = new QWidget;
    only->resize(300, 100);
    single.addSubview(only);
    single.toggleView(only, false);
    QCOMPARE(only->width(), 300);
}

void tst_LMSplitView::notificationsPrecedeTheChange()
{
    QStringList seen;
    QList<int> widthAtNotice;
    QObject context;
    // A failing QCOMPARE in here leaves the lambda, not the test. The test is still marked as
    // failed, and the missing entries show up in the comparisons below.
    auto record = [&](const Notification &note) {
        QCOMPARE(note.object, static_cast<const void *>(m_split));
        QCOMPARE(note.userInfo.value(QStringLiteral("subview")).value<QObject *>(), m_panes[2]);
        seen << note.name;
        widthAtNotice << m_panes[2]->width();
    };
    NotificationCenter::defaultCenter()->addObserver(&context, QStringLiteral("LMSplitViewWillCollapse"), record);
    NotificationCenter::defaultCenter()->addObserver(&context, QStringLiteral("LMSplitViewWillExpand"), record);
    m_split->toggleView(m_panes[2], false);
    m_split->toggleView(m_panes[2], false);
    QCOMPARE(seen, (QStringList{QStringLiteral("LMSplitViewWillCollapse"), QStringLiteral("LMSplitViewWillExpand")}));
    // The pane still has 300 when the collapse is announced and still 0 when the expansion is, so
    // both notices come before the layout changes.
    QCOMPARE(widthAtNotice, (QList<int>{300, 0}));
}

void tst_LMSplitView::hideAndShowMiddlePane()
{
    const QRect before[3] = {m_panes[0]->geometry(), m_panes[1]->geometry(), m_panes[2]->geometry()};
    // Hiding takes the pane out of the list, whereas collapsing leaves it there with width 0. The
    // last pane grows to 300 + 300 + 1 = 601, starts at 201 and still ends at 802.
    m_split->hideView(m_panes[1]);
    QVERIFY(m_split->isHiddenView(m_panes[1]));
    QCOMPARE(m_split->subviews(), (QList<QWidget *>{m_panes[0], m_panes[2]}));
    // The next pane takes the hidden pane's width and its divider.
    QCOMPARE(m_panes[2]->width(), 300 + 300 + m_split->dividerThickness());
    QCOMPARE(m_panes[2]->x(), before[1].x());
    QCOMPARE(m_panes[0]->geometry(), before[0]);

    // Hiding a pane that is already hidden changes nothing; in particular it does not take a
    // second pane out.
    m_split->hideView(m_panes[1]);
    QCOMPARE(m_split->subviews().size(), 2);

    // The pane returns to its old place between the others, not to the end, and the earlier
    // geometries come back exactly.
    m_split->showView(m_panes[1]);
    QVERIFY(!m_split->isHiddenView(m_panes[1]));
    QCOMPARE(m_split->subviews(), (QList<QWidget *>{m_panes[0], m_panes[1], m_panes[2]}));
    for (int i = 0; i < 3; ++i)
        QCOMPARE(m_panes[i]->geometry(), before[i]);
    m_split->showView(m_panes[1]);
    QCOMPARE(m_split->subviews().size(), 3);
}

void tst_LMSplitView::resizeForLeftRightSide()
{
    QSignalSpy resized(m_split, &LMSplitView::didResizeSubviews);
    // The first size goes to the middle pane and the second to the last one. The first pane keeps
    // its 200, and 200 + 400 + 200 with two dividers is 802 again.
    m_split->resizeForLeftRightSide(QSize(400, 0), QSize(200, 0), false);
    QCOMPARE(widths(), (QList<int>{200, 400, 200}));
    QCOMPARE(m_panes[2]->x() + m_panes[2]->width(), 802);
    QCOMPARE(resized.count(), 1);
}

void tst_LMSplitView::resizeForLeftRightSideSameWidthDoesNothing()
{
    QSignalSpy resized(m_split, &LMSplitView::didResizeSubviews);
    // The last pane is already 300 wide, and that alone stops the resize: the middle pane stays at
    // 300 although 100 was asked for it, and no signal is sent.
    m_split->resizeForLeftRightSide(QSize(100, 0), QSize(300, 0), false);
    QCOMPARE(widths(), (QList<int>{200, 300, 300}));
    QCOMPARE(resized.count(), 0);
}

void tst_LMSplitView::resizeForTop()
{
    LMSplitView stacked;
    // Panes now lie one above the other, and the divider has the standard thickness in place of
    // the 1 point seen between side-by-side panes.
    stacked.setVertical(false);
    stacked.resize(300, 400);
    const int thickness = stacked.dividerThickness();
    QCOMPARE(thickness, LMSplitView::StandardDividerThickness);
    auto *top = new QWidget;
    auto *bottom = new QWidget;
    top->resize(300, 100);
    // The bottom pane gets what the top pane and the divider leave of 400, so the starting layout
    // has no gap.
    bottom->resize(300, 400 - 100 - thickness);
    stacked.addSubview(top);
    stacked.addSubview(bottom);
    stacked.resizeForTop(QSize(0, 150), false);
    QCOMPARE(top->height(), 150);
    QCOMPARE(bottom->height(), 400 - 150 - thickness);
    QCOMPARE(bottom->y() + bottom->height(), 400);
}

void tst_LMSplitView::animatedCollapseEndsAtTarget()
{
    QSignalSpy resized(m_split, &LMSplitView::didResizeSubviews);
    m_split->toggleView(m_panes[2], true);
    QVERIFY(m_split->isAnimating());
    // Toggling again while the animation runs is refused.
    m_split->toggleView(m_panes[0], true);
    QTRY_VERIFY(!m_split->isAnimating());
    QCOMPARE(widths(), (QList<int>{200, 600, 0}));
    // One signal for the whole animation: none per frame, and none for the refused toggle. Had
    // that toggle been accepted, the first pane would have ended at 0 as well.
    QCOMPARE(resized.count(), 1);
}

void tst_LMSplitView::secondResizeRestoresPreAnimationLayout()
{
    m_split->toggleView(m_panes[2], true);
    // Waits until a frame has really changed the pane. Without this the resize could start from an
    // untouched layout and the test would prove nothing.
    QTRY_VERIFY_WITH_TIMEOUT(m_panes[2]->width() < 300, 10000);
    // A machine slow enough to stall the whole animation gives no midway to test.
    if (!m_split->isAnimating())
        QSKIP("the animation ended before a frame midway was seen");
    // The new resize starts from the frames before the animation.
    m_split->resizeForLeftRightSide(QSize(250, 0), QSize(350, 0), false);
    QVERIFY(!m_split->isAnimating());
    // 200 + 250 + 350 fills the 800 points. The first pane is back at its starting width, and
    // nothing of the half-finished frame is left in the sums.
    QCOMPARE(widths(), (QList<int>{200, 250, 350}));
    // Gives a leftover animation step time to arrive; it would overwrite the layout compared next.
    QTest::qWait(400);
    QCOMPARE(widths(), (QList<int>{200, 250, 350}));
}

void tst_LMSplitView::dividerThickness()
{
    m_split->setImage(solidImage(6, 30));
    QCOMPARE(m_split->dividerThickness(), 6);
    // Once disabled, this split view gives its divider no room at all, even though the 6-point
    // image is still set.
    m_split->setSplitEnabled(false);
    QCOMPARE(m_split->dividerThickness(), 0);

    // A split view with no parent, panes or image answers 1 even when it is disabled.
    LMSplitView outside;
    outside.setSplitEnabled(false);
    QCOMPARE(outside.dividerThickness(), 1);
}

void tst_LMSplitView::dividerClicks()
{
    RecordingDelegate delegate;
    m_split->setDelegate(&delegate);
    // The image makes the divider 8 points wide and gives it a handle that the clicks below can
    // hit.
    m_split->setImage(solidImage(8, 30));
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    const QPoint onDivider = m_split->dividerRect(0).center();

    QTest::mouseClick(m_split, Qt::LeftButton, {}, onDivider);
    QCOMPARE(delegate.clicks, 1);
    QCOMPARE(delegate.lastDouble, false);

    // The second click of a double click reports nothing.
    QTest::mouseDClick(m_split, Qt::LeftButton, {}, onDivider);
    // The release ends the double click, so that the drag further down begins with no button held.
    QTest::mouseRelease(m_split, Qt::LeftButton, {}, onDivider);
    QCOMPARE(delegate.clicks, 1);

    // A drag moves the divider and reports nothing.
    const QList<int> before = widths();
    QTest::mousePress(m_split, Qt::LeftButton, {}, onDivider);
    // Built by hand so that it names the left button as held during the move. The button that
    // caused the event is none, as usual for a move.
    QMouseEvent move(QEvent::MouseMove, QPointF(onDivider + QPoint(40, 0)), m_split->mapToGlobal(QPointF(onDivider + QPoint(40, 0))),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(m_split, &move);
    QTest::mouseRelease(m_split, Qt::LeftButton, {}, onDivider + QPoint(40, 0));
    QCOMPARE(delegate.clicks, 1);
    QCOMPARE(widths().at(0), before.at(0) + 40);
    QCOMPARE(widths().at(1), before.at(1) - 40);
}

void tst_LMSplitView::clickOutsideHandleIsNoDividerClick()
{
    m_split->setImage(solidImage(8, 30));
    m_split->setBackgroundColor(Qt::black);
    const QRect divider = m_split->dividerRect(0);
    // The handle is 30 points high and covers y 200 of the 400. At y 20 and y 380 the point lies
    // on the divider but off the handle, and x 50 is inside the first pane; none of these three
    // count.
    QVERIFY(m_split->clickedDivider(QPoint(divider.center().x(), 200)));
    QVERIFY(!m_split->clickedDivider(QPoint(divider.center().x(), 20)));
    QVERIFY(!m_split->clickedDivider(QPoint(divider.center().x(), 380)));
    QVERIFY(!m_split->clickedDivider(QPoint(50, 200)));
    QCOMPARE(m_split->cursorRectForDivider(divider).size(), QSize(8, 30));
}

void tst_LMSplitView::resizerModes_data()
{
    QTest::addColumn<int>("panes");
    QTest::addColumn<QList<int>>("collapsed");
    // One mode per pane: 0 is no handle, 1 a handle on the left, 2 one on the right, 3 both. With
    // three open panes the outer headers carry the handles; when an outer pane collapses, the
    // middle header takes over the handle for that divider.
    QTest::addColumn<QList<int>>("modes");
    QTest::newRow("three expanded") << 3 << QList<int>{} << QList<int>{2, 0, 1};
    QTest::newRow("first collapsed") << 3 << QList<int>{0} << QList<int>{0, 1, 1};
    QTest::newRow("last collapsed") << 3 << QList<int>{2} << QList<int>{2, 2, 0};
    QTest::newRow("both outer collapsed") << 3 << QList<int>{0, 2} << QList<int>{0, 3, 0};
    QTest::newRow("two expanded") << 2 << QList<int>{} << QList<int>{2, 0};
    QTest::newRow("two, first collapsed") << 2 << QList<int>{0} << QList<int>{0, 1};
}

void tst_LMSplitView::resizerModes()
{
    QFETCH(int, panes);
    QFETCH(QList<int>, collapsed);
    QFETCH(QList<int>, modes);
    LMSplitView split;
    // One point is added for each divider: three panes of 200 need 602, two panes of 300 need 601.
    split.resize(600 + panes - 1, 300);
    QList<LMResizableTitleView *> headers;
    for (int i = 0; i < panes; ++i) {
        auto *pane = new QWidget;
        pane->resize(600 / panes, 300);
        auto *header = new LMResizableTitleView(pane);
        header->setGeometry(0, 0, 600 / panes, 20);
        headers << header;
        split.addSubview(pane);
    }
    // Collapses without animation, because a second toggle would be refused while the first was
    // still running.
    for (int index : collapsed)
        split.toggleView(split.subviews().at(index), false);
    for (int i = 0; i < panes; ++i) {
        QCOMPARE(headers.at(i)->indexInEnclosedSplitView(), qsizetype(i));
        QCOMPARE(headers.at(i)->resizerMode(), modes.at(i));
    }
    // A header outside a split view has no index, no mode and no handle rectangles.
    LMResizableTitleView outside;
    outside.resize(200, 20);
    QCOMPARE(outside.resizerMode(), 0);
    QCOMPARE(outside.indexInEnclosedSplitView(), qsizetype(-1));
    QVERIFY(outside.resizerRects().isEmpty());
}

void tst_LMSplitView::doubleClickOnHandleTogglesPane()
{
    auto *header = new LMResizableTitleView(m_panes[0]);
    header->setGeometry(0, 0, 200, 20);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    QCOMPARE(header->resizerMode(), int(LMResizableTitleView::RightResizer));
    const QPoint onHandle = header->resizerRects().first().center();
    // A press and release without movement does nothing.
    QTest::mouseClick(header, Qt::LeftButton, {}, onHandle);
    QCOMPARE(widths(), (QList<int>{200, 300, 300}));
    QTest::mouseDClick(header, Qt::LeftButton, {}, onHandle);
    // The double click toggles with animation, so the widths can be compared only after it has
    // ended.
    QVERIFY(m_split->isAnimating());
    QTRY_VERIFY(!m_split->isAnimating());
    QCOMPARE(widths(), (QList<int>{0, 500, 300}));
}

void tst_LMSplitView::dragOnHandleMovesDivider()
{
    auto *header = new LMResizableTitleView(m_panes[1]);
    header->setGeometry(0, 0, 300, 20);
    // The collapse must come first: with three open panes the middle header has no handle, and the
    // list of rectangles read below would have no first entry.
    m_split->toggleView(m_panes[0], false);
    QCOMPARE(header->resizerMode(), int(LMResizableTitleView::LeftResizer));
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    // Dragging the middle pane's left handle pulls the collapsed first pane open.
    const QPoint onHandle = header->resizerRects().first().center();
    QTest::mousePress(header, Qt::LeftButton, {}, onHandle);
    QMouseEvent move(QEvent::MouseMove, QPointF(onHandle + QPoint(120, 0)),
                     header->mapToGlobal(QPointF(onHandle + QPoint(120, 0))), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(header, &move);
    QTest::mouseRelease(header, Qt::LeftButton, {}, onHandle + QPoint(120, 0));
    // The collapse left 0, 500 and 300. Moving the divider by 120 gives the first pane 120 and
    // leaves 500 - 120 = 380 to the middle one.
    QCOMPARE(widths(), (QList<int>{120, 380, 300}));
}

void tst_LMSplitView::dragAsksTheDelegateForLimits_data()
{
    QTest::addColumn<int>("divider");
    QTest::addColumn<int>("dragTo");
    QTest::addColumn<QList<int>>("expected");
    QTest::newRow("within the limits it follows the mouse") << 0 << 220 << QList<int>{220, 280, 300};
    QTest::newRow("below the snap it snaps to the minimum") << 0 << 170 << QList<int>{150, 350, 300};
    // 20 lies below the minimum of 150, so the divider stops there and the second pane gets 500 -
    // 150 = 350.
    QTest::newRow("below the minimum it stops there") << 0 << 20 << QList<int>{150, 350, 300};
    QTest::newRow("beyond the maximum it stops there") << 0 << 480 << QList<int>{260, 240, 300};
    // The second pane runs from 201 to 420, which is 219; the last one runs from 421 to 802, which
    // is 381.
    QTest::newRow("another divider keeps the proposals") << 1 << 420 << QList<int>{200, 219, 381};
    // The divider needs its own point inside the 802, so it stops at 801: 801 - 201 = 600 for the
    // second pane and nothing for the last.
    QTest::newRow("but not past its panes") << 1 << 900 << QList<int>{200, 600, 0};
}

void tst_LMSplitView::dragAsksTheDelegateForLimits()
{
    QFETCH(int, divider);
    QFETCH(int, dragTo);
    QFETCH(QList<int>, expected);
    LimitingDelegate delegate;
    m_split->setDelegate(&delegate);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    // Pressing on the left edge of the divider makes the mouse position equal to the divider
    // position, so dragTo can be compared without an offset.
    const QPoint onDivider(m_split->dividerRect(divider).x(), 200);
    const QPoint target(dragTo, 200);
    QTest::mousePress(m_split, Qt::LeftButton, {}, onDivider);
    QMouseEvent move(QEvent::MouseMove, QPointF(target), m_split->mapToGlobal(QPointF(target)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(m_split, &move);
    QTest::mouseRelease(m_split, Qt::LeftButton, {}, target);
    QCOMPARE(widths(), expected);
    // The proposals span the two panes beside the divider.
    QCOMPARE(delegate.proposedMinimum, divider == 0 ? 0 : 201);
    // Divider 0 may move from 0 to 501, the right end of the second pane (201 + 300). Divider 1
    // may move from 201, where the second pane starts, to 802.
    QCOMPARE(delegate.proposedMaximum, divider == 0 ? 501 : 802);
}

QTEST_MAIN(tst_LMSplitView)
#include "tst_LMSplitView.moc"
