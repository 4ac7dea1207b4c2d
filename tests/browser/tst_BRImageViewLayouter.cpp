/*
 * Checks grid layout and row lookup in data-driven tests that need no window. A fake source
 * supplies the cell counts per group and a fake host supplies the measures. The layout call has to
 * come first, because the hit test and the range queries answer from the rows it worked out. The
 * geometry tests read the returned layout info, while the query tests go through LaidOut, which
 * does the layout step on construction. At 800 points with the host's usual thumbnail, a row holds
 * ten cells, 80 wide and 75 high, and a group's band adds 45 to its first row.
 */
#include <QtTest/QtTest>

#include "browser/BRImageViewLayouter.h"

#include "BrowserTestSupport.h"

// QtTest passes column values through the meta-type system, so the vector type used in the tables
// is declared to it here, at global scope and ahead of its first use.
Q_DECLARE_METATYPE(std::vector<unsigned>)

namespace {

// A layouter that has laid out groups of the given counts at 800 points.
struct LaidOut
{
    explicit LaidOut(std::vector<unsigned> counts) : source(std::move(counts))
    {
        // The host keeps a plain pointer to the sibling member, so a copied or moved LaidOut would
        // still point into the old object. Build it in place and let it outlive any use of its
        // layouter.
        host.source = &source;
        layouter.retileImagesForCountAndGroups(host, 800);
    }
    FakeGridSource source;
    FakeLayoutHost host;
    BRImageViewLayouterImpl layouter;
};

} // namespace

// Rows, cell geometry, scroller room and the queries over the rows.
class tst_BRImageViewLayouter : public QObject
{
    Q_OBJECT

private slots:
    void cellGeometry_data();
    void cellGeometry();
    void groupsAndBands_data();
    void groupsAndBands();
    void maximumSizeFillsTheVisibleRect();
    void scrollerRelayout_data();
    void scrollerRelayout();
    void hitTest_data();
    void hitTest();
    void drawRangesForRect_data();
    void drawRangesForRect();
    void drawRangeForCell_data();
    void drawRangeForCell();
};

void tst_BRImageViewLayouter::cellGeometry_data()
{
    QTest::addColumn<float>("width");
    QTest::addColumn<float>("thumbnail");
    QTest::addColumn<int>("lines");
    QTest::addColumn<unsigned>("perRow");
    QTest::addColumn<float>("cellWidth");
    QTest::addColumn<float>("cellHeight");
    // Caption line height 15.5: two lines give ceil(75 + 31 + 10).
    QTest::newRow("zoom 15 at 800") << 800.f << 55.f << 0 << 10u << 80.f << 75.f;
    // The arithmetic is a pitch of 55 + 20 = 75, floor(800 / 75) = 10 cells a row and 800 / 10 =
    // 80 points each. Captions change the height alone. One line gives 75 + 15.5 + 10 = 100.5,
    // which the next case expects as 101.
    QTest::newRow("two caption lines") << 800.f << 55.f << 2 << 10u << 80.f << 116.f;
    QTest::newRow("one caption line rounds up") << 800.f << 55.f << 1 << 10u << 80.f << 101.f;
    // 810 / 75 still gives ten cells, and the 60 points left over are shared out, so each becomes
    // 81 wide.
    QTest::newRow("uneven width spreads the rest") << 810.f << 55.f << 0 << 10u << 81.f << 75.f;
    // 55.5 + 20 = 75.5 becomes 76, and 800 / 76 still leaves room for ten cells.
    QTest::newRow("fractional thumbnail rounds the pitch up") << 800.f << 55.5f << 0 << 10u << 80.f << 76.f;
    // 60 / 75 would give no cell at all. At least one per row is expected, as wide as the view,
    // and its height stays at 75.
    QTest::newRow("narrower than a pitch: one full-width cell") << 60.f << 55.f << 0 << 1u << 60.f << 75.f;
}

void tst_BRImageViewLayouter::cellGeometry()
{
    QFETCH(float, width);
    QFETCH(float, thumbnail);
    QFETCH(int, lines);
    QFETCH(unsigned, perRow);
    QFETCH(float, cellWidth);
    QFETCH(float, cellHeight);
    FakeGridSource source({25});
    FakeLayoutHost host;
    host.source = &source;
    host.thumbnail = thumbnail;
    host.lines = lines;
    BRImageViewLayouterImpl layouter;
    const BRImageViewLayoutInfo info = layouter.retileImagesForCountAndGroups(host, width);
    QCOMPARE(info.cellsPerRow, perRow);
    QCOMPARE(info.cellWidth, cellWidth);
    QCOMPARE(info.cellHeight, cellHeight);
    QCOMPARE(info.width, width);
    // Division rounded up: 25 cells at ten a row give 34 / 10 = 3 rows, and at one a row 25.
    QCOMPARE(info.rowCount, (25 + perRow - 1) / perRow);
    QCOMPARE(info.height, float(info.rowCount) * cellHeight);
}

void tst_BRImageViewLayouter::groupsAndBands_data()
{
    QTest::addColumn<std::vector<unsigned>>("counts");
    QTest::addColumn<float>("height");
    QTest::addColumn<unsigned>("rows");
    QTest::addColumn<std::vector<unsigned>>("groupIndexes");
    QTest::addColumn<QList<QRectF>>("rowRects");
    QTest::newRow("empty source") << std::vector<unsigned>{} << 0.f << 0u << std::vector<unsigned>{}
                                  << QList<QRectF>{};
    // Twelve cells fill one row of ten and start a second, so the height is 2 × 75 = 150.
    QTest::newRow("one group: no band") << std::vector<unsigned>{12} << 150.f << 2u << std::vector<unsigned>{0}
                                        << QList<QRectF>{{0, 0, 800, 75}, {0, 75, 800, 75}};
    // The band depends on the number of groups, not on how many have cells: 75 + 45 = 120 for the
    // first row, then 75. The empty group adds no entry to groupIndexes, yet groupCount is still
    // two.
    QTest::newRow("one of two groups empty: band, no header")
        << std::vector<unsigned>{0, 12} << 195.f << 2u << std::vector<unsigned>{0}
        << QList<QRectF>{{0, 0, 800, 120}, {0, 120, 800, 75}};
    // The second group starts a new row although the first row has seven free places. Its eleven
    // cells need two rows, and only the first of them carries the band: 120 + 120 + 75 = 315.
    QTest::newRow("two groups: a band each, groups on new rows")
        << std::vector<unsigned>{3, 11} << 315.f << 3u << std::vector<unsigned>{0, 3}
        << QList<QRectF>{{0, 0, 800, 120}, {0, 120, 800, 120}, {0, 240, 800, 75}};
}

void tst_BRImageViewLayouter::groupsAndBands()
{
    QFETCH(std::vector<unsigned>, counts);
    QFETCH(float, height);
    QFETCH(unsigned, rows);
    QFETCH(std::vector<unsigned>, groupIndexes);
    QFETCH(QList<QRectF>, rowRects);
    FakeGridSource source(counts);
    FakeLayoutHost host;
    host.source = &source;
    BRImageViewLayouterImpl layouter;
    const BRImageViewLayoutInfo info = layouter.retileImagesForCountAndGroups(host, 800);
    QCOMPARE(info.height, height);
    QCOMPARE(info.rowCount, rows);
    QCOMPARE(info.groupIndexes, groupIndexes);
    QCOMPARE(info.groupCount, unsigned(counts.size()));
    QVERIFY(info.groupsOnNewRow);
    for (int r = 0; r < rowRects.size(); ++r) {
        // With the row's own number as the hint, the search starts there, so the front range is
        // the row under test even though its neighbours come back too. The empty source has no row
        // rects and skips this loop.
        const auto range = layouter.drawRangesForRect(rowRects[r], r).front();
        QCOMPARE(range.rowRect.value(), rowRects[r]);
    }
}

void tst_BRImageViewLayouter::maximumSizeFillsTheVisibleRect()
{
    FakeGridSource source({2, 1});
    FakeLayoutHost host;
    host.source = &source;
    host.maxSize = true;
    // Four caption lines would normally add to the height. Here the cell must still be exactly as
    // high as the visible rect, so captions have no say.
    host.lines = 4;
    host.visible = QRectF(0, 0, 700, 500);
    BRImageViewLayouterImpl layouter;
    const BRImageViewLayoutInfo info = layouter.retileImagesForCountAndGroups(host, 700);
    QCOMPARE(info.cellsPerRow, 1u);
    QCOMPARE(info.cellWidth, 700.f);
    QCOMPARE(info.cellHeight, 500.f);
    // No header bands at maximum size, even with several groups.
    QCOMPARE(info.height, 1500.f);
    // Starts as true so that the check below proves the call writes false. Rows are 500 high, so y
    // 510 lies in the second one. With a 45-point band the first row would reach 545 and the
    // answer would be 0.
    bool header = true;
    QCOMPARE(layouter.drawRangeAtPoint({10, 510}, &header), 1);
    QVERIFY(!header);
}

void tst_BRImageViewLayouter::scrollerRelayout_data()
{
    QTest::addColumn<unsigned>("cells");
    QTest::addColumn<float>("frame");
    QTest::addColumn<float>("assumedWidth");
    // 20 cells at 800 make two rows (150 points); 100 make ten (750).
    QTest::newRow("fits, no scroller") << 20u << 600.f << 800.f;
    // The scroller takes 15 points: 800 - 15 = 785 when it appears, and 800 + 15 = 815 when it
    // goes. Both widths still hold ten cells of pitch 75, so the row count that led to the
    // decision stays the same.
    QTest::newRow("starts to need the scroller") << 100u << 600.f << 785.f;
    QTest::newRow("keeps the scroller it needs") << 100u << 900.f << 800.f;
    QTest::newRow("no longer needs the scroller") << 20u << 900.f << 815.f;
}

void tst_BRImageViewLayouter::scrollerRelayout()
{
    QFETCH(unsigned, cells);
    QFETCH(float, frame);
    QFETCH(float, assumedWidth);
    FakeGridSource source({cells});
    FakeLayoutHost host;
    host.source = &source;
    host.frame = frame;
    BRImageViewLayouterImpl layouter;
    // Called without a width, so the layouter starts from the host's and corrects it for the
    // scroller.
    QCOMPARE(layouter.retileImagesForCountAndGroups(host).width, assumedWidth);
}

void tst_BRImageViewLayouter::hitTest_data()
{
    QTest::addColumn<QPointF>("point");
    QTest::addColumn<bool>("askGroup");
    QTest::addColumn<int>("index");
    QTest::addColumn<bool>("header");
    // Groups of 3 and 11 at 800: rows (0, 120) 0..2, (120, 120) 3..12, (240, 75) 13.
    QTest::newRow("header band top") << QPointF(500, 0) << true << 0 << true;
    QTest::newRow("40 points down is still the header") << QPointF(500, 40) << true << 0 << true;
    // x 500 is column 6, but the row has three cells, so the answer is its last cell, 2. The
    // header area ends at 40 points although the band adds 45.
    QTest::newRow("41 points down is a cell") << QPointF(500, 41) << true << 2 << false;
    QTest::newRow("band without asking gives the column") << QPointF(90, 10) << false << 1 << false;
    QTest::newRow("past a short row's end: its last cell") << QPointF(700, 100) << true << 2 << false;
    QTest::newRow("second group header") << QPointF(10, 130) << true << 3 << true;
    // y 240 ends the second row and starts the third. The upper one wins, and column 2 there is
    // cell 3 + 2 = 5.
    QTest::newRow("shared edge belongs to the upper row") << QPointF(170, 240) << true << 5 << false;
    QTest::newRow("last row") << QPointF(170, 250) << true << 13 << false;
    QTest::newRow("below the rows") << QPointF(10, 400) << true << -1 << false;
}

void tst_BRImageViewLayouter::hitTest()
{
    QFETCH(QPointF, point);
    QFETCH(bool, askGroup);
    QFETCH(int, index);
    QFETCH(bool, header);
    LaidOut grid({3, 11});
    auto &layouter = grid.layouter;
    bool hitGroup = false;
    // Passing null turns header detection off. hitGroup then keeps its initial false, which is
    // what such a case expects.
    QCOMPARE(layouter.drawRangeAtPoint(point, askGroup ? &hitGroup : nullptr), index);
    QCOMPARE(hitGroup, header);
}

void tst_BRImageViewLayouter::drawRangesForRect_data()
{
    QTest::addColumn<QRectF>("rect");
    QTest::addColumn<int>("hint");
    QTest::addColumn<QList<int>>("firsts");
    // 200 cells, 10 a row, rows 75 high: row r starts at cell 10 r and y 75 r.
    QTest::newRow("top: one row below as margin") << QRectF(0, 0, 800, 150) << 0 << QList<int>{0, 10, 20, 30};
    // Row 3 ends at 300, where the rect begins, and row 7 starts at 525, one row height below its
    // end at 450. Both belong to the result.
    QTest::newRow("middle: one row each side") << QRectF(0, 300, 800, 150) << 0
                                               << QList<int>{30, 40, 50, 60, 70};
    // The order is part of the contract: from the hinted row down to the last match, then from the
    // row above the hint upwards.
    QTest::newRow("hint inside: forward, then backward") << QRectF(0, 300, 800, 150) << 5
                                                         << QList<int>{50, 60, 70, 40, 30};
    QTest::newRow("hint past the rows: backward only") << QRectF(0, 300, 800, 150) << 99
                                                       << QList<int>{70, 60, 50, 40, 30};
    // The walk passes rows 10 to 17 without a match. Row 17 ends at 1350, 50 points above the
    // rect, and stays out.
    QTest::newRow("bottom") << QRectF(0, 1400, 800, 100) << 10 << QList<int>{180, 190};
    QTest::newRow("nothing near: (0, 1)") << QRectF(0, 5000, 800, 100) << 0 << QList<int>{0};
}

void tst_BRImageViewLayouter::drawRangesForRect()
{
    QFETCH(QRectF, rect);
    QFETCH(int, hint);
    QFETCH(QList<int>, firsts);
    LaidOut grid({200});
    auto &layouter = grid.layouter;
    const auto &ranges = layouter.drawRangesForRect(rect, hint);
    QList<int> got;
    for (const auto &range : ranges)
        got << range.first;
    QCOMPARE(got, firsts);
    // With no row near, the result is still not empty: it is a single range (0, 1) placed at the
    // rect's corner, without a row rect. Callers can therefore take front() without asking first.
    if (firsts == QList<int>{0} && rect.y() > 2000) {
        QCOMPARE(ranges.front().length, 1);
        QCOMPARE(ranges.front().origin, rect.topLeft());
        QVERIFY(!ranges.front().rowRect);
    } else {
        for (const auto &range : ranges) {
            QCOMPARE(range.length, 10);
            // Ten cells share a height of 75, so the row top is 7.5 times its first index: cell 30
            // gives 225.
            QCOMPARE(range.origin, QPointF(0, 7.5 * range.first));
        }
    }
}

void tst_BRImageViewLayouter::drawRangeForCell_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<bool>("found");
    QTest::addColumn<QPointF>("origin");
    // Groups of 3 and 11: the second group's row starts at 120, its band on top.
    QTest::newRow("first") << 0 << true << QPointF(0, 0);
    QTest::newRow("end of a part-filled row") << 2 << true << QPointF(160, 0);
    // The origin is the top of the row with its band, so y is 120 and not 165.
    QTest::newRow("first of the next group") << 3 << true << QPointF(0, 120);
    QTest::newRow("last") << 13 << true << QPointF(0, 240);
    QTest::newRow("past the last") << 14 << false << QPointF();
    QTest::newRow("negative") << -1 << false << QPointF();
}

void tst_BRImageViewLayouter::drawRangeForCell()
{
    QFETCH(int, index);
    QFETCH(bool, found);
    QFETCH(QPointF, origin);
    LaidOut grid({3, 11});
    auto &layouter = grid.layouter;
    const auto range = layouter.drawRangeForCellAtIndex(index);
    QCOMPARE(range.has_value(), found);
    // For an index outside the cells the optional is empty and must not be dereferenced.
    if (found) {
        QCOMPARE(range->first, index);
        QCOMPARE(range->length, 1);
        QCOMPARE(range->origin, origin);
    }
}

QTEST_GUILESS_MAIN(tst_BRImageViewLayouter)
#include "tst_BRImageViewLayouter.moc"
