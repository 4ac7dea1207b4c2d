/*
 * Drives the split pane and the button bars of a loaded BookDisplay through its real widgets.
 * init() builds a new Fixture for each test and waits until its book has loaded, and the tests
 * then reach the panes through the window that m_f->w() returns. Some tests ask the split view's
 * delegate methods directly, while the others click, resize or toggle and compare sizes and
 * positions before and after. Animated changes are awaited with the QTRY macros, so a test starts
 * its next action only after the previous one has settled.
 */
#include "BookDisplayTestSupport.h"

#include <QLabel>
#include <QPushButton>

#include "chrome/BRBackgroundView.h"

using namespace bookdisplaytest;

class tst_BookDisplayPanes : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void sidePanelDividerStopsAt141_data();
    void sidePanelDividerStopsAt141();
    void onlyTheSidePanelCollapses();
    void dividerClickTogglesTheSidePanel();
    void resizingGivesTheExtraHeightToTheSpreadEditor();
    void collapsingThePageListMovesTheButtons();
    void movingIntoTheSameBarChangesNothing();

private:
    std::unique_ptr<Fixture> m_f;
};

namespace {
struct Placement
{
    QWidget *parent;
    int distance; // from the bar's right edge to the widget's left side
    bool operator==(const Placement &) const = default;
};

// Measuring from the right edge makes placements comparable between bars of different widths: in a
// bar 500 wide, a widget at x 420 has distance 80.
Placement placement(const QWidget *widget)
{
    return {widget->parentWidget(), widget->parentWidget()->width() - widget->x()};
}
} // namespace

void tst_BookDisplayPanes::init()
{
    m_f = std::make_unique<Fixture>();
    // The spy has to exist before the activation, or a bookLoaded emitted during that call would
    // be missed.
    QSignalSpy loaded(m_f->display.get(), &BookDisplay::bookLoaded);
    m_f->display->activateForProduct(softcover());
    QVERIFY(m_f->waitForLoad(loaded));
    QCoreApplication::processEvents();
}

void tst_BookDisplayPanes::cleanup()
{
    m_f.reset();
}

void tst_BookDisplayPanes::sidePanelDividerStopsAt141_data()
{
    QTest::addColumn<int>("proposed");
    QTest::addColumn<int>("divider");
    QTest::addColumn<int>("expected");
    // The cap of 141 binds divider 0 only: 300 is cut to 141 there, 100 passes unchanged, and
    // divider 1 keeps its 300.
    QTest::newRow("past the cap") << 300 << 0 << 141;
    QTest::newRow("below the cap") << 100 << 0 << 100;
    QTest::newRow("another divider") << 300 << 1 << 300;
}

void tst_BookDisplayPanes::sidePanelDividerStopsAt141()
{
    QFETCH(int, proposed);
    QFETCH(int, divider);
    QFETCH(int, expected);
    LMSplitView *splitter = m_f->w().mSplitter;
    QCOMPARE(m_f->display->splitViewConstrainMaxCoordinate(splitter, proposed, divider), expected);
    // The minimum comes back as proposed in each row, so only the upper end is limited.
    QCOMPARE(m_f->display->splitViewConstrainMinCoordinate(splitter, proposed, divider), proposed);
}

void tst_BookDisplayPanes::onlyTheSidePanelCollapses()
{
    LMSplitView *splitter = m_f->w().mSplitter;
    QVERIFY(m_f->display->splitViewCanCollapseSubview(splitter, m_f->w().mTopView));
    QVERIFY(!m_f->display->splitViewCanCollapseSubview(splitter, m_f->w().mDesignPane));
}

void tst_BookDisplayPanes::dividerClickTogglesTheSidePanel()
{
    LMSplitView *splitter = m_f->w().mSplitter;
    QWidget *top = m_f->w().mTopView;
    QCOMPARE(top->height(), 141);
    QTest::mouseClick(splitter, Qt::LeftButton, {}, splitter->dividerRect(0).center());
    QTRY_COMPARE(top->height(), 0);
    // The height can reach its end value before the animation has finished, so the second click
    // waits for both.
    QTRY_VERIFY(!splitter->isAnimating());
    QTest::mouseClick(splitter, Qt::LeftButton, {}, splitter->dividerRect(0).center());
    QTRY_COMPARE(top->height(), 141);
    QTRY_VERIFY(!splitter->isAnimating());
    QCOMPARE(top->width(), splitter->width());
}

void tst_BookDisplayPanes::resizingGivesTheExtraHeightToTheSpreadEditor()
{
    QWidget *top = m_f->w().mTopView;
    QWidget *lower = m_f->w().mDesignPane;
    LMSplitView *splitter = m_f->w().mSplitter;
    const int topHeight = top->height();
    const int lowerHeight = lower->height();
    m_f->host.window.resize(m_f->host.window.width() + 80, m_f->host.window.height() + 100);
    // All 100 added pixels must go to the lower pane. Once this wait succeeds the layout is done,
    // and the remaining checks can compare at once.
    QTRY_COMPARE(lower->height(), lowerHeight + 100);
    QCOMPARE(top->height(), topHeight);
    QCOMPARE(top->width(), splitter->width());
    QCOMPARE(lower->width(), splitter->width());
    // The lower pane starts right after the divider, without a gap or an overlap.
    QCOMPARE(lower->y(), top->y() + topHeight + splitter->dividerThickness());
}

void tst_BookDisplayPanes::collapsingThePageListMovesTheButtons()
{
    BookDisplayWindow &w = m_f->w();
    QWidget *pageBar = w.mPageBackgroundView;
    QWidget *orderBar = w.mOrderBackgroundView;
    const Placement order = placement(w.mOrderButton);
    const Placement back = placement(w.mBackButton);
    const Placement label = placement(w.mPageLabelGroup);
    const Placement preview = placement(w.mPreviewButton);
    QCOMPARE(order.parent, orderBar);
    const int dB = back.distance;

    m_f->host.split->toggleView(m_f->host.right, false);
    QTRY_COMPARE(w.mOrderButton->parentWidget(), pageBar);
    QCOMPARE(placement(w.mOrderButton), (Placement{pageBar, order.distance}));
    QCOMPARE(placement(w.mBackButton), (Placement{pageBar, dB}));
    // The back button keeps its own distance, and the label and preview button move left by that
    // amount. With dB 100, a label that was 60 from the right edge must now be at 160.
    QCOMPARE(placement(w.mPageLabelGroup), (Placement{pageBar, label.distance + dB}));
    QCOMPARE(placement(w.mPreviewButton), (Placement{pageBar, preview.distance + dB}));
    // Qt hides a widget when its parent changes, so a moved button has to be shown again
    // explicitly.
    for (QWidget *view : QList<QWidget *>{w.mOrderButton, w.mBackButton, w.mPageLabelGroup})
        QVERIFY(view->isVisible());

    // The call is the same as before: it toggles, so this time the list opens and each widget must
    // return to its first bar and distance.
    m_f->host.split->toggleView(m_f->host.right, false);
    QTRY_COMPARE(w.mOrderButton->parentWidget(), orderBar);
    QCOMPARE(placement(w.mOrderButton), order);
    QCOMPARE(placement(w.mBackButton), back);
    QCOMPARE(placement(w.mPageLabelGroup), label);
    QCOMPARE(placement(w.mPreviewButton), preview);
}

void tst_BookDisplayPanes::movingIntoTheSameBarChangesNothing()
{
    BookDisplayWindow &w = m_f->w();
    const QList<QWidget *> views{w.mOrderButton, w.mBackButton, w.mPageLabelGroup, w.mPreviewButton, w.mLayoutButton};
    QList<QRect> before;
    for (QWidget *view : views)
        before << view->geometry();
    // The order button already sits in this bar, so the offsets must not be applied a second time.
    m_f->display->moveOrderButtonToView(w.mOrderBackgroundView.data());
    for (int i = 0; i < views.size(); ++i)
        QCOMPARE(views[i]->geometry(), before[i]);
    QCOMPARE(w.mOrderButton->parentWidget(), w.mOrderBackgroundView.data());
}

QTEST_MAIN(tst_BookDisplayPanes)
#include "tst_BookDisplayPanes.moc"
