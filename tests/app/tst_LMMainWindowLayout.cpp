/*
 * Checks the pane arithmetic of LMMainWindowLayout with plain numbers and rectangles, without
 * opening a window. Each test starts from the same standard geometry, changes the few fields it is
 * about, and compares the limits, flags or frames that come back. The divider and collapse tests
 * cover what a user may drag, the resizing tests cover how a new width is shared out, and the
 * fitting tests cover moving width between the centre and right panes.
 */
#include <QtTest>

#include "app/LMMainWindowLayout.h"

using namespace LMMainWindowLayout;

// The size rules of the main window's three panes.
class tst_LMMainWindowLayout : public QObject
{
    Q_OBJECT

private slots:
    void dividerLimits_data();
    void dividerLimits();
    void collapsing_data();
    void collapsing();
    void narrowWindowGivesCentreItsShare();
    void sharingKeepsSidePanes();
    void productEditorSharesTwoPanes();
    void fitting_data();
    void fitting();
};

namespace {
// A 1200 point window: panes 240, 560 and 380 wide with 9 point dividers.
Panes standardPanes(int mode = 0)
{
    Panes p;
    p.windowWidth = 1200;
    p.splitWidth = 1198;
    p.splitHeight = 700;
    p.divider = 9;
    p.displayMode = mode;
    // The panes and dividers fill the split view exactly: 240 + 9 = 249, 249 + 560 + 9 = 818 and
    // 818 + 380 = 1198. Keep this sum when changing a width, as the expected values build on it.
    p.left = QRect(0, 0, 240, 700);
    p.centre = QRect(249, 0, 560, 700);
    p.right = QRect(818, 0, 380, 700);
    return p;
}
} // namespace

void tst_LMMainWindowLayout::dividerLimits_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("subviews");
    QTest::addColumn<int>("divider");
    QTest::addColumn<int>("minimum");
    QTest::addColumn<int>("maximum");
    // Maximum of divider 0 with three panes: min(1200 - 380 - 9 - 490, 500) = 321.
    QTest::newRow("browsing, left divider") << 0 << 3 << 0 << 140 << 321;
    QTest::newRow("book editor, left divider") << 1 << 3 << 0 << 220 << 321;
    // With two subviews there is no centre to keep 490 for, so only the cap of 500 remains.
    QTest::newRow("product editor, left divider") << 2 << 2 << 0 << 220 << 500;
    // Minimum of divider 1: max(240 + 9 + 490, 1200 - 500) = 739; maximum 1200 - 200.
    QTest::newRow("browsing, right divider") << 0 << 3 << 1 << 739 << 1000;
    QTest::newRow("further divider") << 0 << 3 << 2 << 300 << 321;
}

void tst_LMMainWindowLayout::dividerLimits()
{
    QFETCH(int, mode);
    QFETCH(int, subviews);
    QFETCH(int, divider);
    Panes p = standardPanes(mode);
    p.subviewCount = subviews;
    // QTEST compares with the named column of the current row; the types must agree, here int with
    // int.
    QTEST(minimumCoordinate(p, divider), "minimum");
    QTEST(maximumCoordinate(p, divider), "maximum");
}

void tst_LMMainWindowLayout::collapsing_data()
{
    QTest::addColumn<int>("subviews");
    QTest::addColumn<int>("pane");
    QTest::addColumn<bool>("collapsible");
    QTest::newRow("left") << 3 << 0 << true;
    QTest::newRow("centre never") << 3 << 1 << false;
    QTest::newRow("right") << 3 << 2 << true;
    // The right pane is still number 2 when two subviews are left, so pane numbers name fixed
    // places and do not close up.
    QTest::newRow("right beside a hidden centre") << 2 << 2 << false;
    QTest::newRow("left beside a hidden centre") << 2 << 0 << true;
}

void tst_LMMainWindowLayout::collapsing()
{
    QFETCH(int, subviews);
    QFETCH(int, pane);
    Panes p = standardPanes();
    p.subviewCount = subviews;
    QTEST(canCollapse(p, pane), "collapsible");
}

void tst_LMMainWindowLayout::narrowWindowGivesCentreItsShare()
{
    Panes p = standardPanes();
    // Keeping the side panes would leave the centre 900 - 18 - 240 - 380 = 262, well under 490, so
    // they have to shrink.
    p.windowWidth = p.splitWidth = 900;
    const Frames f = resizeSubviews(p);
    QCOMPARE(f.centre.width(), 490);
    // (900 - 490) / 2 - 9 each side.
    QCOMPARE(f.left.width(), 196);
    QCOMPARE(f.right.width(), 196);
    QCOMPARE(f.centre.x(), 196 + 9);
    QCOMPARE(f.right.x(), 196 + 9 + 490 + 9);
}

void tst_LMMainWindowLayout::sharingKeepsSidePanes()
{
    Panes p = standardPanes();
    p.splitWidth = 1400;
    const Frames f = resizeSubviews(p);
    QCOMPARE(f.left.width(), 240);
    QCOMPARE(f.right.width(), 380);
    // The centre alone takes the change in width: 1400 - 18 - 240 - 380 = 762.
    QCOMPARE(f.centre.width(), 1400 - 18 - 240 - 380);
    QCOMPARE(f.left.height(), 700);

    // A collapsed side pane gives its width to the centre.
    p.rightCollapsed = true;
    // Both dividers are still subtracted when the right pane is collapsed, giving 1142.
    QCOMPARE(resizeSubviews(p).centre.width(), 1400 - 18 - 240);

    // The book editor keeps the source list at least 220 wide.
    Panes book = standardPanes(1);
    book.left.setWidth(150);
    QCOMPARE(resizeSubviews(book).left.width(), 220);
}

void tst_LMMainWindowLayout::productEditorSharesTwoPanes()
{
    Panes p = standardPanes(2);
    p.subviewCount = 2;
    p.left.setWidth(180);
    const Frames f = resizeSubviews(p);
    QCOMPARE(f.left.width(), 220);
    // The right pane starts after the widened list, at 229, and takes the remaining 969.
    QCOMPARE(f.right, QRect(220 + 9, 0, 1198 - 220 - 9, 700));
}

void tst_LMMainWindowLayout::fitting_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("hasList");
    QTest::addColumn<double>("needed");
    QTest::addColumn<int>("left");
    QTest::addColumn<int>("right");
    QTest::newRow("list needs less: nothing moves") << 0 << true << 300.0 << 560 << 380;
    // 450.2 is rounded up to 451, since cutting it to 450 would leave the list short. The right
    // pane grows by 451 - 380 = 71 and the centre drops to 489, so the 490 used in the resizing
    // tests is not a floor here.
    QTest::newRow("list needs more: centre gives it") << 0 << true << 450.2 << 560 - 71 << 451;
    // Without a list: N = Sw - (W - 200) - d = 1198 - 1000 - 9 = 189.
    QTest::newRow("no list: right pane to the reserve") << 1 << false << 0.0 << 560 + 191 << 189;
}

void tst_LMMainWindowLayout::fitting()
{
    QFETCH(int, mode);
    QFETCH(bool, hasList);
    QFETCH(double, needed);
    const Fit fit = fitRightPane(standardPanes(mode), hasList, needed);
    QVERIFY(!fit.resizeOnly);
    // The left side here is the pane left of the moved divider, the 560 wide centre, not the 240
    // wide source list.
    QTEST(fit.leftSide.width(), "left");
    QTEST(fit.rightSide.width(), "right");
    QCOMPARE(fit.leftSide.height(), 700);
}

QTEST_GUILESS_MAIN(tst_LMMainWindowLayout)
#include "tst_LMMainWindowLayout.moc"
