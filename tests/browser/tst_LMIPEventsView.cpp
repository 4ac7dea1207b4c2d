/*
 * Tests a grid that shows one cell per event and flips through the event's pictures as the mouse
 * crosses the cell. It works on three levels: the pure calculation in skimModifier(), the layouter
 * with a fake host, and a real widget driven by mouse and keys. The fake source numbers pictures
 * across all events and the tests read that number back from the image in a cell, so they can tell
 * exactly which picture is shown. Its filtered flag switches between event cells and the plain
 * picture grid, and a change takes effect with the next reloadData(). The widget tests begin with
 * show(), which waits until the cells are drawn.
 */
#include <QtTest/QtTest>

#include "browser/LMIPEventsView.h"
#include "core/BRPreferences.h"
#include "helpers/LMExtensions.h"
#include "images/BRImagePool.h"
#include "support/TestSupport.h"

#include "BrowserTestSupport.h"

namespace {

// Events of the given picture counts; picture j of event e is the picture
// numbered by its place over all events. The key picture is an event's middle
// one; event e starts on day 10 * e and lasts one day per picture.
class FakeEventsSource : public FakeGridSource, public LMIPEventsViewDataSource
{
public:
    // The base class is initialised before m_events, so it still sees the full counts; they are
    // moved away only afterwards.
    explicit FakeEventsSource(std::vector<unsigned> counts)
        : FakeGridSource(counts), m_events(std::move(counts))
    {
    }

    // The meaning of index depends on the mode: a picture's number over all events when filtered,
    // otherwise an event's number, answered with that event's key picture.
    QVariantMap imageViewNeedsImageAtIndex(BRImageView *view, int index) override
    {
        if (filtered)
            return FakeGridSource::imageViewNeedsImageAtIndex(view, index);
        return eventsViewNeedsImageAtIndex(nullptr, index, LMIPEventsViewCell::KeyPictureModifier);
    }
    QVariantMap eventsViewNeedsImageAtIndex(LMIPEventsView *, int index, int modifier) override
    {
        // An index out of range or an event without pictures gives an empty map. This also keeps n
        // above zero for the divisions below.
        if (index < 0 || std::size_t(index) >= m_events.size() || m_events[std::size_t(index)] == 0)
            return {};
        const int n = int(m_events[std::size_t(index)]);
        // The number of the event's first picture over all events: with counts 10, 300 and 1 the
        // events start at 0, 10 and 310.
        const int first = int(indexOfGroupNumber(unsigned(index), nullptr));
        // The key picture of ten is number 5, of one number 0. Other modifiers wrap in both
        // directions: with ten pictures, 10 gives 0 and -1 gives (-1 + 10) % 10 = 9.
        const int m = modifier == LMIPEventsViewCell::KeyPictureModifier ? n / 2 : ((modifier % n) + n) % n;
        const QDate start = QDate(2026, 1, 1).addDays(10 * index);
        return {{QStringLiteral("ImagePath"), pathAt(first + m)},
                {QStringLiteral("Date"), start},
                {QStringLiteral("Date2"), start.addDays(n - 1)},
                {QStringLiteral("name"), QStringLiteral("Event %1").arg(index)},
                {QStringLiteral("Keywords"), QStringList{QStringLiteral("%1 images").arg(n)}}};
    }
    bool eventsViewIsFiltered(LMIPEventsView *) override { return filtered; }

    // Set directly by the tests, which must call reloadData() on the view afterwards.
    bool filtered = false;

private:
    std::vector<unsigned> m_events;
};

} // namespace

// The events overview: one cell per event, and skimming across a cell.
class tst_LMIPEventsView : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();
    void skimModifier_data();
    void skimModifier();
    void layout_data();
    void layout();
    void skimming();
    void steppingThroughALargeEvent();
    void dateLines();
    void searchFallsBackToThePlainGrid();
    void keysAndSelectAllStopAtTheLastEvent();

private:
    void show(std::vector<unsigned> counts);
    void moveTo(const QPointF &contentPoint);
    int shownPicture(int index) const;

    std::unique_ptr<TemporaryHome> m_home;
    std::unique_ptr<PreviewConverter> m_converter;
    // The view is given a plain pointer to the source, so the source has to outlive it. cleanup()
    // keeps that order, and so does the order of these two members.
    std::unique_ptr<FakeEventsSource> m_source;
    std::unique_ptr<LMIPEventsView> m_view;
};

void tst_LMIPEventsView::initTestCase()
{
    m_home = std::make_unique<TemporaryHome>();
    BRPreferences::resetForTests();
    m_converter = std::make_unique<PreviewConverter>();
}

void tst_LMIPEventsView::cleanupTestCase()
{
    // Undoes initTestCase() in reverse: the temporary home goes last, after the preferences have
    // been reset.
    m_converter.reset();
    BRPreferences::resetForTests();
    m_home.reset();
}

void tst_LMIPEventsView::cleanup()
{
    // The view goes first because it refers to the source. Emptying the pool keeps one test's
    // images from being found by the next.
    m_view.reset();
    m_source.reset();
    BRImagePool::pool()->removeAllImagesForTests();
}

void tst_LMIPEventsView::skimModifier_data()
{
    QTest::addColumn<int>("current");
    QTest::addColumn<int>("count");
    QTest::addColumn<qreal>("x");
    QTest::addColumn<qreal>("dx");
    QTest::addColumn<int>("expected");

    // A cell whose content starts at 50 and is 100 points wide.
    QTest::newRow("ten: left edge") << -666 << 10 << 50.0 << 1.0 << 0;
    // Up to one picture per point, the position alone decides: (59.9 - 50) * 10 / 100 is 0.99, cut
    // to 0, while 60.0 in the next row gives exactly 1.
    QTest::newRow("ten: first tenth") << 0 << 10 << 59.9 << 1.0 << 0;
    QTest::newRow("ten: second tenth") << 0 << 10 << 60.0 << 1.0 << 1;
    // Neither the current picture, 9, nor the direction counts here: (100 - 50) * 10 / 100 = 5.
    QTest::newRow("ten: middle, moving left") << 9 << 10 << 100.0 << -1.0 << 5;
    QTest::newRow("ten: rightmost tenth") << 0 << 10 << 140.0 << 1.0 << 9;
    // The plain formula would give 10 at the right edge, one past the last picture, so the result
    // is held at 9.
    QTest::newRow("ten: right edge") << 0 << 10 << 150.0 << 1.0 << 9;
    QTest::newRow("one picture") << -666 << 1 << 149.0 << 1.0 << 0;
    // The boundary case: 100 pictures on 100 points still go by position, 49.5 cut to 49.
    QTest::newRow("as many as points") << 0 << 100 << 99.5 << 1.0 << 49;
    // With more pictures than points, each move is one step in its direction. From the key
    // picture, moving right begins with the first picture and moving left with the last.
    QTest::newRow("300: from the key picture right") << -666 << 300 << 120.0 << 3.0 << 0;
    QTest::newRow("300: from the key picture left") << -666 << 300 << 120.0 << -3.0 << 299;
    // The length of the move does not count: 7 points still lead from 41 to 42.
    QTest::newRow("300: steps up") << 41 << 300 << 60.0 << 7.0 << 42;
    // The position does not count either: x is far to the right, yet a move to the left goes from
    // 41 down to 40.
    QTest::newRow("300: steps down") << 41 << 300 << 140.0 << -1.0 << 40;
    QTest::newRow("300: wraps past the last") << 299 << 300 << 60.0 << 1.0 << 0;
    QTest::newRow("300: wraps before the first") << 0 << 300 << 60.0 << -1.0 << 299;
    // Without pictures there is nothing to step through, so the current value comes back
    // unchanged.
    QTest::newRow("empty event keeps its picture") << 3 << 0 << 60.0 << 1.0 << 3;
}

void tst_LMIPEventsView::skimModifier()
{
    QFETCH(int, current);
    QFETCH(int, count);
    QFETCH(qreal, x);
    QFETCH(qreal, dx);
    QFETCH(int, expected);
    QCOMPARE(LMIPEventsView::skimModifier(current, count, 50, 100, x, dx), expected);
}

void tst_LMIPEventsView::layout_data()
{
    QTest::addColumn<std::vector<unsigned>>("events");
    QTest::addColumn<float>("width");
    QTest::addColumn<bool>("traditional");
    QTest::addColumn<unsigned>("rows");
    QTest::addColumn<int>("lastRowLength");
    QTest::addColumn<float>("height");

    // Thumbnail 55: pitch 75, cell height ceil(75 + 2 × 15.5 + 10) = 116.
    QTest::newRow("one row") << std::vector<unsigned>{300, 10, 1} << 800.0f << false << 1u << 3 << 116.0f;
    // 800 points hold ten cells of pitch 75, so 20 events fill two rows, and 2 * 116 = 232.
    QTest::newRow("full rows") << std::vector<unsigned>(20, 2) << 800.0f << false << 2u << 10 << 232.0f;
    // 23 events make rows of 10, 10 and 3, and 3 * 116 = 348.
    QTest::newRow("short last row") << std::vector<unsigned>(23, 2) << 800.0f << false << 3u << 3 << 348.0f;
    // The width is smaller than one pitch, but a row still takes one cell.
    QTest::newRow("narrow: one a row") << std::vector<unsigned>{5, 5} << 70.0f << false << 2u << 1 << 232.0f;
    // The -1 is a filler: layout() returns before comparing the row length when there are no rows.
    QTest::newRow("no events") << std::vector<unsigned>{} << 800.0f << false << 0u << -1 << 0.0f;
    // Filtered: the pictures in groups with header bands.
    QTest::newRow("traditional") << std::vector<unsigned>{12, 3} << 800.0f << true << 3u << 3 << 438.0f;
}

void tst_LMIPEventsView::layout()
{
    QFETCH(std::vector<unsigned>, events);
    QFETCH(float, width);
    QFETCH(bool, traditional);
    QFETCH(unsigned, rows);
    QFETCH(int, lastRowLength);
    QFETCH(float, height);

    FakeEventsSource source(events);
    FakeLayoutHost host;
    host.source = &source;
    host.lines = 2;
    LMIPEventsViewLayouterImpl layouter;
    layouter.setTraditional(traditional);
    const BRImageViewLayoutInfo info = layouter.retileImagesForCountAndGroups(host, width);
    QCOMPARE(info.rowCount, rows);
    // In the traditional case 12 pictures take rows of 10 and 2, and the other 3 one row. That is
    // 3 * 116 = 348, and the remaining 90 of the 438 are the header bands.
    QCOMPARE(info.height, height);
    QCOMPARE(info.cellHeight, 116.0f);
    if (!traditional) {
        // No headers; each cell index is an event index.
        QVERIFY(info.groupIndexes.empty());
        QCOMPARE(info.groupCount, 1u);
        for (int e = 0; e < int(events.size()); ++e) {
            const auto range = layouter.drawRangeForCellAtIndex(e);
            QVERIFY(range);
            // Cells run left to right, then down: with ten in a row, event 11 sits at column 1,
            // row 1, so at y = 116. The integer division gives the row.
            QCOMPARE(range->origin, QPointF((e % info.cellsPerRow) * info.cellWidth, (e / info.cellsPerRow) * 116.0));
        }
        // Beyond the events no cell is placed, though the pictures number more.
        QVERIFY(!layouter.drawRangeForCellAtIndex(int(events.size())));
    }
    // The rectangle is made taller than the layout, so that it takes in all the rows.
    const auto &ranges = layouter.drawRangesForRect(QRectF(0, 0, width, height + 1000), 0);
    if (rows == 0)
        return;
    // The ranges are not assumed to be sorted; the one with the highest first index is the last
    // row, and its length is the number of cells in it.
    const auto last = std::max_element(ranges.begin(), ranges.end(),
                                       [](const auto &a, const auto &b) { return a.first < b.first; });
    QCOMPARE(last->length, lastRowLength);
}

void tst_LMIPEventsView::show(std::vector<unsigned> counts)
{
    m_source = std::make_unique<FakeEventsSource>(std::move(counts));
    m_view = std::make_unique<LMIPEventsView>();
    m_view->resize(800, 600);
    // The same object serves both interfaces: the grid's own source, used for the plain pictures,
    // and the source of the events.
    m_view->setDataSource(m_source.get());
    m_view->setEventsDataSource(m_source.get());
    m_view->setZoomValue(45);
    m_view->show();
    m_view->reloadData();
    QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
    // Only cells drawn with their pictures skim.
    const int events = int(m_source->numberOfGoupsInImageView(nullptr));
    // An image frame that is not empty is taken as the sign that a cell has been drawn with its
    // picture. The loop runs over events, not pictures.
    for (int i = 0; i < events; ++i)
        QTRY_VERIFY_WITH_TIMEOUT(m_view->objectAtIndex(i) && !m_view->objectAtIndex(i)->imageFrame().isEmpty(), 10000);
    // A layout ends skimming; let the one after the window's first resizes pass.
    QTRY_VERIFY_WITH_TIMEOUT(!m_view->inLiveResize(), 10000);
    m_view->viewport()->repaint();
}

void tst_LMIPEventsView::moveTo(const QPointF &contentPoint)
{
    // Takes a point in content coordinates, as contentFrame() gives it, and subtracts the vertical
    // scroll offset to get viewport coordinates. The result is rounded to whole points.
    QTest::mouseMove(m_view->viewport(), (contentPoint - QPointF(0, m_view->visibleRect().y())).toPoint());
}

int tst_LMIPEventsView::shownPicture(int index) const
{
    // Returns -1 when the cell or its image is not there, a value no picture has.
    const BRImageViewCell *cell = m_view->objectAtIndex(index);
    return cell && cell->image() ? PreviewConverter::numberOf(*cell->image()) : -1;
}

void tst_LMIPEventsView::skimming()
{
    show({10, 300, 1});
    auto *cell = dynamic_cast<LMIPEventsViewCell *>(m_view->objectAtIndex(0));
    QVERIFY(cell);
    QCOMPARE(shownPicture(0), 5);
    const QRectF content = cell->contentFrame();
    // Each tenth is then more than 10 points wide, so rounding in moveTo() cannot push a move
    // aimed at its middle into the next tenth.
    QVERIFY(content.width() > 100);

    // Across the cell from left to right: picture k in the k-th tenth.
    QList<int> seen;
    for (int k = 0; k < 10; ++k) {
        moveTo(QPointF(content.x() + (k + 0.5) * content.width() / 10, content.center().y()));
        QVERIFY(cell->isHovered());
        // The hovered index is the event's index and stays 0 while the pictures change.
        QCOMPARE(m_view->hoveredIndex(), 0);
        seen << shownPicture(0);
    }
    QCOMPARE(seen, (QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    // The event's own texts stay while its pictures pass.
    QCOMPARE(cell->stringOfCaption(), QStringLiteral("Event 0"));
    QCOMPARE(cell->stringOfKeywords(), QStringLiteral("10 images"));
    QVERIFY(!cell->representation().isNull());
    const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/../screenshots");
    QDir().mkpath(dir);
    QVERIFY(m_view->grab().save(dir + QStringLiteral("/events-skimming.png")));

    // Leaving the cell brings the key picture back, with the same texts.
    moveTo(QPointF(content.center().x(), content.bottom() + 40));
    QVERIFY(!cell->isHovered());
    // The cell must go back to the key picture and not stay on the last one skimmed, number 9.
    QCOMPARE(cell->modifier(), LMIPEventsViewCell::KeyPictureModifier);
    QCOMPARE(shownPicture(0), 5);
    QCOMPARE(cell->stringOfCaption(), QStringLiteral("Event 0"));
    QCOMPARE(cell->stringOfKeywords(), QStringLiteral("10 images"));
    QCOMPARE(m_view->hoveredIndex(), -1);
    QVERIFY(m_view->grab().save(dir + QStringLiteral("/events-overview.png")));
}

void tst_LMIPEventsView::steppingThroughALargeEvent()
{
    show({10, 300, 1});
    auto *cell = dynamic_cast<LMIPEventsViewCell *>(m_view->objectAtIndex(1));
    QVERIFY(cell);
    const QRectF content = cell->contentFrame();
    // Fewer points than the event's 300 pictures, so skimming goes by steps and not by position.
    QVERIFY(content.width() < 300);
    // Event 1's pictures are numbered 10 .. 309.
    QPointF p(content.center().x(), content.center().y());
    // This move enters the cell and the next one steps inside it. The test then reads where that
    // has led instead of expecting a fixed number.
    moveTo(p);
    p += QPointF(1, 0);
    moveTo(p);
    const int start = cell->modifier();
    for (int k = 1; k <= 3; ++k) {
        p += QPointF(1, 0);
        moveTo(p);
        QCOMPARE(cell->modifier(), (start + k) % 300);
        // The cell's modifier counts within the event; adding 10, the pictures of event 0, gives
        // the number over all events.
        QCOMPARE(shownPicture(1), 10 + (start + k) % 300);
    }
    // Jumps straight to the last picture, so that a single move to the right tests the wrap to the
    // first.
    cell->setModifier(299);
    p += QPointF(1, 0);
    moveTo(p);
    QCOMPARE(cell->modifier(), 0);
    QCOMPARE(shownPicture(1), 10);
    // One point back to the left wraps the other way, from 0 to 299, which is picture 10 + 299 =
    // 309.
    p -= QPointF(1, 0);
    moveTo(p);
    QCOMPARE(cell->modifier(), 299);
    QCOMPARE(shownPicture(1), 309);
}

void tst_LMIPEventsView::dateLines()
{
    show({10, 300, 1});
    auto *longEvent = dynamic_cast<LMIPEventsViewCell *>(m_view->objectAtIndex(0));
    auto *oneDay = dynamic_cast<LMIPEventsViewCell *>(m_view->objectAtIndex(2));
    QVERIFY(longEvent && oneDay);
    // An event that begins and ends on the same day shows no date line at all.
    QCOMPARE(oneDay->stringOfDate(), QString());
    const QString expected = extensions::onlyDateString(QDate(2026, 1, 1)) + QStringLiteral(" - ")
        + extensions::onlyDateString(QDate(2026, 1, 10));
    QCOMPARE(longEvent->stringOfDate(), expected);
}

void tst_LMIPEventsView::searchFallsBackToThePlainGrid()
{
    show({10, 300, 1});
    // The view counts pictures, 10 + 300 + 1, although it has three cells. Code that walks over
    // cells must not use this number as its limit.
    QCOMPARE(m_view->imageCount(), 311u);
    QVERIFY(!m_view->objectAtIndex(3));

    m_source->filtered = true;
    m_view->reloadData();
    QTRY_VERIFY_WITH_TIMEOUT(m_view->objectAtIndex(3) && !m_view->objectAtIndex(3)->imageFrame().isEmpty(), 10000);
    // When filtered, the view makes plain cells, so the cast has to fail; index 3 is now the
    // fourth picture and not a missing event.
    QVERIFY(!dynamic_cast<LMIPEventsViewCell *>(m_view->objectAtIndex(0)));
    QCOMPARE(shownPicture(3), 3);

    m_source->filtered = false;
    m_view->reloadData();
    QTRY_VERIFY_WITH_TIMEOUT(m_view->objectAtIndex(0) && !m_view->objectAtIndex(0)->imageFrame().isEmpty(), 10000);
    QVERIFY(dynamic_cast<LMIPEventsViewCell *>(m_view->objectAtIndex(0)));
    QCOMPARE(shownPicture(0), 5);
    // Back in the overview, the cells beyond the third event must be gone again.
    QVERIFY(!m_view->objectAtIndex(3));
}

void tst_LMIPEventsView::keysAndSelectAllStopAtTheLastEvent()
{
    show({10, 300, 1});
    m_view->selectAll();
    // Selecting all has to stop at the number of events and not run on to the 311 pictures.
    QCOMPARE(m_view->selectedIndexes(), (std::vector<int>{0, 1, 2}));
    // Each event cell stands for all its pictures.
    QCOMPARE(m_view->selectedImages().size(), std::size_t(311));

    m_view->unselectAllCells();
    QVERIFY(m_view->selectCellAtIndex(2));
    // Event 2 is the last cell, so right and down both leave the selection where it is instead of
    // moving to an index without a cell.
    QTest::keyClick(m_view.get(), Qt::Key_Right);
    QCOMPARE(m_view->selectedIndexes(), std::vector<int>{2});
    QTest::keyClick(m_view.get(), Qt::Key_Down);
    QCOMPARE(m_view->selectedIndexes(), std::vector<int>{2});
    QTest::keyClick(m_view.get(), Qt::Key_Left);
    QCOMPARE(m_view->selectedIndexes(), std::vector<int>{1});

    // Up with nothing selected starts at the last event.
    m_view->unselectAllCells();
    QTest::keyClick(m_view.get(), Qt::Key_Up);
    QCOMPARE(m_view->selectedIndexes(), std::vector<int>{2});

    // The plain grid of a search reaches every picture.
    m_source->filtered = true;
    m_view->reloadData();
    m_view->selectAll();
    // The limit follows the mode: with the filter on, the same call selects 311 cells, one for
    // each picture.
    QCOMPARE(m_view->selectedIndexes().size(), std::size_t(311));
}

QTEST_MAIN(tst_LMIPEventsView)
#include "tst_LMIPEventsView.moc"
