/*
 * These tests drive the whole grid through reloads, scrolls, resizes and notifications, and then
 * look at its cells, scroll position or painted region. Usually makeView feeds the shared m_source
 * to a fresh view and calls grab, which paints at once without the event loop; whatever the grid
 * puts off to timers or loading is awaited afterwards with the QTRY macros. RecordingView adds up
 * the region of the paint events, and flushPaints marks the point at which earlier updates are
 * through. The image pool is shared by the process and emptied after each test, so previews have
 * to be loaded anew.
 */
#include <QtTest/QtTest>

#include <QScrollBar>

#include "browser/BRImageView.h"
#include "browser/BRImageViewCell.h"
#include "browser/BRZoomSlider.h"
#include "core/BRPreferences.h"
#include "images/BRImage.h"
#include "images/BRImageLoadingSystem.h"
#include "images/BRImagePool.h"
#include "platform/NotificationCenter.h"
#include "support/TestSupport.h"

#include "BrowserTestSupport.h"

namespace {

// Exposes the preview rule and records what the viewport repaints.
class RecordingView : public BRImageView
{
    Q_OBJECT

public:
    // A scroll area paints on its viewport, so the paint events have to be caught there and not on
    // the view.
    RecordingView() { viewport()->installEventFilter(this); }
    using BRImageView::imageViewNeedsNeededPixelSizeForCell;

    // Only listens: the event always goes on to the base class, so the grid draws as usual. The
    // region grows until a test clears it.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == viewport() && event->type() == QEvent::Paint)
            painted += static_cast<QPaintEvent *>(event)->region();
        return BRImageView::eventFilter(watched, event);
    }

    QRegion painted;
};

// A kind of the grid, as the prints grid is.
class KindView : public RecordingView
{
    Q_OBJECT
};

// Tells whether its date line is laid out (the grid showing dates only).
class DateCell : public BRImageViewCell
{
public:
    bool dateLaidOut(const BRImageView &view)
    {
        return isLaidOut(stringOfDate(), view.captionFont(), imageFrame().width());
    }
};

class DateView : public RecordingView
{
    Q_OBJECT

protected:
    // Makes the grid fill itself with DateCell objects, which is what allows the static_cast in
    // captionsOfABurstSpreadOverPasses.
    std::shared_ptr<BRImageViewCell> makeCell() const override { return std::make_shared<DateCell>(); }
};

// The indexes of the cells whose frames meet the visible rectangle.
QList<int> visibleIndexes(BRImageView &view, qreal margin = 0)
{
    // Goes by the layout alone, so it also lists cells that are not made yet. A cell partly in
    // view counts, one that merely touches the edge does not. The margin widens the area above and
    // below, not at the sides.
    QList<int> indexes;
    const QRectF visible = view.visibleRect().adjusted(0, -margin, 0, margin);
    for (int i = 0; i < int(view.imageCount()); ++i)
        if (view.cellRectForCellAtIndex(i).intersects(visible))
            indexes << i;
    return indexes;
}

// A null object is a cell not made yet. An empty list gives true, so a caller that needs cells has
// to check for them separately.
bool allMade(BRImageView &view, const QList<int> &indexes)
{
    return std::all_of(indexes.begin(), indexes.end(), [&view](int i) { return view.objectAtIndex(i); });
}

// Every visible cell shows its preview: no load for them is pending.
bool settled(BRImageView &view)
{
    // Taken anew on each call, so repeated polling follows a scroll. A cell that is not made
    // counts as unsettled.
    const QList<int> indexes = visibleIndexes(view);
    return std::all_of(indexes.begin(), indexes.end(), [&view](int i) {
        const BRImageViewCell *cell = view.objectAtIndex(i);
        return cell && !cell->representation().isNull();
    });
}

// Paints a corner pixel and waits for it, so that every earlier update is through.
QRect flushPaints(RecordingView &view)
{
    // In a viewport of 800 by 600 this is the square from 798, 598 to the corner, away from the
    // rectangle that loadedPreviewRedraws expects.
    const QRect marker(view.viewport()->width() - 2, view.viewport()->height() - 2, 2, 2);
    view.viewport()->update(marker);
    // update() only queues a repaint, so the event loop has to run. An empty result tells the
    // caller that the wait timed out.
    if (!QTest::qWaitFor([&] { return view.painted.contains(marker); }, 10000))
        return {};
    return marker;
}

} // namespace

// Drawing the grid: lazy cells, preview sizes, redraws and the look.
class tst_BRImageView : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs initTestCase and cleanupTestCase once around all tests, but cleanup after every
    // test and every data row.
    void initTestCase();
    void cleanupTestCase();
    void cleanup();
    void previewRule_data();
    void previewRule();
    void loadedPreviewRedraws_data();
    void loadedPreviewRedraws();
    void noCellsWhileScrollingThenAllVisible();
    void captionsOfABurstSpreadOverPasses();
    void resizeKeepsTheAnchorCell_data();
    void resizeKeepsTheAnchorCell();
    void reloadKeepsTheTop_data();
    void reloadKeepsTheTop();
    void backgroundWhite_data();
    void backgroundWhite();
    void emptySourceDrawsOnlyTheBackground();
    void movingIntoAnotherWindowReloads();
    void screenshots();

private:
    std::unique_ptr<RecordingView> makeView(std::vector<unsigned> counts, QSize size = {800, 600});

    std::unique_ptr<TemporaryHome> m_home;
    std::unique_ptr<PreviewConverter> m_converter;
    // Shared by all tests: setCounts replaces its contents, while prepareCount is never reset
    // here. Views get just its address, and it outlives them.
    FakeGridSource m_source;
};

void tst_BRImageView::initTestCase()
{
    // The temporary home comes first, so that the preferences and the converter are set up within
    // it; cleanupTestCase takes them down in reverse order.
    m_home = std::make_unique<TemporaryHome>();
    BRPreferences::resetForTests();
    m_converter = std::make_unique<PreviewConverter>();
}

void tst_BRImageView::cleanupTestCase()
{
    m_converter.reset();
    BRPreferences::resetForTests();
    m_home.reset();
}

void tst_BRImageView::cleanup()
{
    // Otherwise a preview loaded for one row would be there at once in the next, and the waits for
    // loading would prove nothing.
    BRImagePool::pool()->removeAllImagesForTests();
}

std::unique_ptr<RecordingView> tst_BRImageView::makeView(std::vector<unsigned> counts, QSize size)
{
    m_source.setCounts(std::move(counts));
    auto view = std::make_unique<RecordingView>();
    view->resize(size);
    view->setDataSource(&m_source);
    view->show();
    view->reloadData();
    // Lays out and paints the view before it is returned, so callers can ask for cell frames
    // straight away.
    view->grab();
    return view;
}

void tst_BRImageView::previewRule_data()
{
    QTest::addColumn<float>("zoom");
    QTest::addColumn<bool>("forced");
    QTest::addColumn<int>("pixels");
    QTest::newRow("small thumbnails") << 15.f << true << 180;
    // This row and the next lie on either side of the step from 180 to 400 pixel previews: zoom 62
    // gives thumbnails of 196, zoom 64 gives 202.
    QTest::newRow("thumbnail 196") << 62.f << false << 180;
    QTest::newRow("thumbnail 202") << 64.f << false << 400;
    // The zoom is the same in the last two rows; only the kind of pass decides between 400 and
    // 1200.
    QTest::newRow("maximum size, settled") << 100.f << false << 400;
    QTest::newRow("maximum size, forced pass") << 100.f << true << 1200;
}

void tst_BRImageView::previewRule()
{
    QFETCH(float, zoom);
    QFETCH(bool, forced);
    QFETCH(int, pixels);
    auto view = makeView({40});
    view->setZoomValue(zoom);
    // After reloadData no paint follows before the question is put, so the forced pass still
    // stands. The grab carries the paint out and leaves the view settled.
    if (forced)
        view->reloadData();
    else
        view->grab();
    // Asked without a cell, so the answer can depend only on the zoom and the state of the view.
    QCOMPARE(view->imageViewNeedsNeededPixelSizeForCell(nullptr), pixels);
}

void tst_BRImageView::loadedPreviewRedraws_data()
{
    QTest::addColumn<int>("sender"); // 0 none, 1 this grid, 2 another base grid, 3 a kind of grid
    QTest::addColumn<bool>("receiverIsKind");
    QTest::addColumn<bool>("succeeded");
    QTest::addColumn<bool>("withRect");
    QTest::addColumn<int>("expected"); // 0 nothing, 1 the rectangle, 2 everything
    QTest::newRow("own request: its rectangle") << 1 << false << true << true << 1;
    QTest::newRow("another base grid: its rectangle") << 2 << false << true << true << 1;
    // KindView derives from the base grid, so the base answers for its requests. The next row
    // shows that this does not hold the other way round.
    QTest::newRow("a kind's request reaches the base") << 3 << false << true << true << 1;
    QTest::newRow("a base's request skips the kind") << 2 << true << true << true << 0;
    QTest::newRow("no sender: the rectangle") << 0 << false << true << true << 1;
    QTest::newRow("own request without a rectangle: everything") << 1 << false << true << false << 2;
    QTest::newRow("failed load: its cell, for the broken mark") << 1 << false << false << true << 1;
}

void tst_BRImageView::loadedPreviewRedraws()
{
    QFETCH(int, sender);
    QFETCH(bool, receiverIsKind);
    QFETCH(bool, succeeded);
    QFETCH(bool, withRect);
    QFETCH(int, expected);
    // makeView builds only the base class, so its steps are repeated here for a receiver of either
    // class.
    m_source.setCounts({400});
    std::unique_ptr<RecordingView> view = receiverIsKind ? std::make_unique<KindView>() : std::make_unique<RecordingView>();
    view->resize(800, 600);
    view->setDataSource(&m_source);
    view->show();
    view->reloadData();
    QVERIFY(QTest::qWaitForWindowExposed(view.get()));
    // Scrolled away from the top, content and viewport coordinates differ; at 0 a missing
    // conversion of the rectangle would go unnoticed.
    view->verticalScrollBar()->setValue(150);
    QTRY_VERIFY_WITH_TIMEOUT(settled(*view), 10000);
    // The pass after the scroll has run, and no late load of the margin rows is pending.
    for (QTimer *timer : view->findChildren<QTimer *>())
        QTRY_VERIFY_WITH_TIMEOUT(!timer->isActive(), 10000);
    QVERIFY(BRImageLoadingSystem::sharedLoadingSystem()->waitUntilIdle(10000));
    // The loads are done, but what they announce may still be queued; it has to be delivered
    // before the painted region is measured.
    QCoreApplication::processEvents();
    // These two are never shown and get no data source; they serve only as senders. The array
    // below is indexed by the sender column.
    RecordingView base;
    KindView kind;
    QObject *senders[] = {nullptr, view.get(), &base, &kind};

    // In content coordinates, in view.
    const QRectF rect(80, view->visibleRect().y() + 10, 80, 75);
    QVariantMap inner;
    // For sender 0 the key is left out altogether instead of holding a null pointer.
    if (sender)
        inner.insert(QStringLiteral("sender"), QVariant::fromValue(QPointer<QObject>(senders[sender])));
    if (withRect)
        inner.insert(QStringLiteral("redrawRect"), rect);
    // Paints still due from the setup are let through first and then forgotten, so what is
    // recorded from here on follows from the notification.
    QVERIFY(!flushPaints(*view).isEmpty());
    view->painted = QRegion();
    NotificationCenter::defaultCenter()->post(BRImageLoadedNotification, nullptr,
                                              {{QStringLiteral("succeeded"), succeeded},
                                               {QStringLiteral("userInfo"), inner}});
    // A marker paint that always comes, so that "nothing" is seen as such.
    const QRect marker = flushPaints(*view);
    QVERIFY(!marker.isEmpty());
    const QRegion painted = view->painted - QRegion(marker);
    switch (expected) {
    case 0:
        QVERIFY(painted.isEmpty());
        break;
    case 1: {
        // A preview of another cell that arrives late repaints its own cell
        // too (seen on two busy cores); what matters is this rectangle, not the view.
        const QRect expectedRect = rect.translated(0, -view->visibleRect().y()).toRect();
        // The rectangle lies 10 below the top of the view, so in the viewport it is 80, 10 with a
        // size of 80 by 75. All of it must be painted, and painting more is allowed within the
        // limits of the next check.
        QVERIFY2((QRegion(expectedRect) - painted).isEmpty(), qPrintable(QDebug::toString(painted)));
        QVERIFY2(painted.boundingRect() != view->viewport()->rect() && painted.rectCount() <= 2,
                 qPrintable(QDebug::toString(painted)));
        break;
    }
    // Taking the marker out of a fully painted region only cuts a corner, so the bounding
    // rectangle is still the whole viewport.
    default:
        QCOMPARE(painted.boundingRect(), view->viewport()->rect());
    }
}

void tst_BRImageView::noCellsWhileScrollingThenAllVisible()
{
    auto view = makeView({3000});
    QVERIFY(QTest::qWaitForWindowExposed(view.get()));
    QTRY_VERIFY_WITH_TIMEOUT(allMade(*view, visibleIndexes(*view)), 10000);
    // A jump far beyond the rows made so far. The grab right after it paints before the event loop
    // runs again, while the view still counts as scrolling.
    view->verticalScrollBar()->setValue(9000);
    view->grab();
    // Kept for both checks: the same cells must be missing now and present later.
    const QList<int> there = visibleIndexes(*view);
    QVERIFY(!there.isEmpty());
    for (int i : there)
        QVERIFY2(!view->objectAtIndex(i), qPrintable(QString::number(i)));
    // Nothing else is asked of the view here; the cells come from a pass that the grid starts by
    // itself once the event loop runs.
    QTRY_VERIFY_WITH_TIMEOUT(allMade(*view, there), 10000);
    // And their previews arrive.
    QTRY_VERIFY_WITH_TIMEOUT(!view->objectAtIndex(there.last())->representation().isNull(), 10000);
}

void tst_BRImageView::captionsOfABurstSpreadOverPasses()
{
    // Zoom 15 with one caption line: eight rows of fifteen on screen.
    m_source.setCounts({600});
    DateView view;
    view.resize(1200, 800);
    view.setDataSource(&m_source);
    view.setDisplaysImageDates(true);
    view.setZoomValue(15);
    view.reloadData();
    // Makes the cells and asks for their previews.
    view.grab();
    QVERIFY(BRImageLoadingSystem::sharedLoadingSystem()->waitUntilIdle(10000));
    // Hidden, the grid repaints nothing for the previews that came.
    QCoreApplication::processEvents();
    const QList<int> visible = visibleIndexes(view);
    // Eight rows of fifteen are 120 cells; the lower limit leaves some room for a slightly
    // different layout.
    QVERIFY(visible.size() >= 100);
    // Counts afresh on each call, because the comparison at the end polls it. The cells must all
    // exist, as the pointer is not checked.
    const auto laidOut = [&] {
        return std::count_if(visible.begin(), visible.end(),
                             [&](int i) { return static_cast<DateCell *>(view.objectAtIndex(i))->dateLaidOut(view); });
    };
    // The pass that finds every preview at once draws them all, but lays out a share of the captions only.
    view.grab();
    QVERIFY(settled(view));
    const auto first = laidOut();
    // With 120 cells in view the first pass may lay out 1 to 59 dates: none would mean no
    // progress, half or more would mean no spreading.
    QVERIFY2(first > 0 && first < visible.size() / 2, qPrintable(QString::number(first)));
    // The rest follows in passes of its own, without any further event.
    view.show();
    // Showing the view lets its own repaints run, which the hidden view did not get.
    QTRY_COMPARE_WITH_TIMEOUT(laidOut(), visible.size(), 10000);
}

void tst_BRImageView::resizeKeepsTheAnchorCell_data()
{
    QTest::addColumn<int>("selected");
    QTest::addColumn<int>("anchor");
    // Without a selection the cell in the middle of the view is kept. In the next row the selected
    // cell wins, although it is far out of view.
    QTest::newRow("the centred cell") << -1 << 505;
    QTest::newRow("the selected cell") << 1234 << 1234;
}

void tst_BRImageView::resizeKeepsTheAnchorCell()
{
    QFETCH(int, selected);
    QFETCH(int, anchor);
    auto view = makeView({2000});
    QVERIFY(QTest::qWaitForWindowExposed(view.get()));
    // Taking the focus may have selected the first cell.
    view->unselectAllCells();
    if (selected >= 0)
        view->selectCellAtIndex(selected);
    view->scrollCellAtIndexToVisible(505, true);
    view->grab();
    // Checks the starting point: if 505 were not in the middle, the first row would expect the
    // wrong anchor.
    QCOMPARE(view->layouter()->drawRangeAtPoint(view->visibleRect().center(), nullptr), 505);
    view->resize(500, 600);
    view->grab();
    const QRectF after = view->cellRectForCellAtIndex(anchor);
    QVERIFY(after.width() > 0);
    // The narrower view has fewer columns, so the anchor may move sideways. The point therefore
    // takes its x from the anchor and its y from the middle of the view: only the row has to be
    // right.
    QCOMPARE(view->layouter()->drawRangeAtPoint(QPointF(after.center().x(), view->visibleRect().center().y()), nullptr),
             anchor);
}

void tst_BRImageView::reloadKeepsTheTop_data()
{
    QTest::addColumn<float>("zoom");
    QTest::addColumn<bool>("slider");
    QTest::newRow("small") << 15.f << false;
    QTest::newRow("middle") << 40.f << false;
    QTest::newRow("large") << 70.f << false;
    QTest::newRow("middle, slider") << 40.4f << true;
    QTest::newRow("large, slider") << 70.7f << true;
}

// A grid at its top stays there through reloads and resizes, whatever zoom they re-apply.
void tst_BRImageView::reloadKeepsTheTop()
{
    QFETCH(float, zoom);
    QFETCH(bool, slider);
    auto view = makeView({200});
    BRZoomSlider zoomSlider;
    if (slider)
        view->setSlider(&zoomSlider);
    QVERIFY(QTest::qWaitForWindowExposed(view.get()));
    view->setZoomValue(zoom);
    view->grab();
    // The change of zoom may have moved the view, so it is put at the top before the loop starts.
    view->verticalScrollBar()->setValue(0);
    view->grab();
    for (int i = 0; i < 3; ++i) {
        view->reloadData();
        view->grab();
        QCOMPARE(view->verticalScrollBar()->value(), 0);
        // Starting from 800 by 600, the sizes are 800 by 560, 770 by 520 and 710 by 480, so the
        // layout is exercised with the width kept and with it reduced.
        view->resize(view->width() - 30 * i, view->height() - 40);
        view->grab();
        QCOMPARE(view->verticalScrollBar()->value(), 0);
        QCOMPARE(view->cellRectForCellAtIndex(0).top(), 0.0);
    }
    // The slider is declared after the view and so destroyed before it; the view has to let go of
    // it first.
    view->setSlider(nullptr);
}

void tst_BRImageView::backgroundWhite_data()
{
    QTest::addColumn<float>("white");
    QTest::addColumn<float>("background");
    QTest::addColumn<float>("border");
    QTest::addColumn<QColor>("caption");
    QTest::newRow("0.25") << 0.25f << 0.25f << 0.8f << QColor(Qt::white);
    QTest::newRow("0.5") << 0.5f << 0.5f << 0.6f << QColor(Qt::black);
    // A refused value leaves the view at its initial 0.25, so the last two rows expect the same
    // colours as the first.
    QTest::newRow("below 0 is ignored") << -0.1f << 0.25f << 0.8f << QColor(Qt::white);
    QTest::newRow("above 1 is ignored") << 1.5f << 0.25f << 0.8f << QColor(Qt::white);
}

void tst_BRImageView::backgroundWhite()
{
    QFETCH(float, white);
    QFETCH(float, background);
    QFETCH(float, border);
    QFETCH(QColor, caption);
    BRImageView view;
    view.setBackgroundColorWhite(white);
    // QColor keeps its channels as integers, so 0.6 does not come back exactly; whole hundredths
    // are compared instead.
    QCOMPARE(qRound(view.backgroundColor().redF() * 100), qRound(background * 100));
    QCOMPARE(qRound(view.borderColor().redF() * 100), qRound(border * 100));
    QCOMPARE(view.captionColor(), caption);
}

void tst_BRImageView::emptySourceDrawsOnlyTheBackground()
{
    auto view = makeView({});
    const QImage shot = view->grab().toImage();
    // Even without rows the content is as high as the visible area.
    QCOMPARE(view->frameHeight(), float(view->visibleRect().height()));
    const QRgb background = view->backgroundColor().rgb();
    // Every seventh pixel each way is enough: 9890 comparisons for a picture of 800 by 600 instead
    // of 480000.
    for (int y = 0; y < shot.height(); y += 7)
        for (int x = 0; x < shot.width(); x += 7)
            QCOMPARE(shot.pixel(x, y), background);
}

void tst_BRImageView::movingIntoAnotherWindowReloads()
{
    m_source.setCounts({40});
    QWidget first;
    QWidget second;
    auto *inner = new QWidget(&first);
    auto *view = new RecordingView;
    view->resize(800, 600);
    view->setDataSource(&m_source);
    view->setZoomValue(30);
    // The source has counted through earlier tests too, so only differences from this value mean
    // anything. Nothing is laid out yet, since the view is in no window.
    const int prepared = m_source.prepareCount;
    QCOMPARE(view->imageCount(), 0u);

    view->setParent(&first);
    QCOMPARE(m_source.prepareCount, prepared + 1);
    QCOMPARE(view->imageCount(), 40u);
    QCOMPARE(view->imageSize(), 100.f);
    // The selection serves as a witness: it survives a move within the window and is lost with a
    // reload.
    QVERIFY(view->selectCellAtIndex(5));

    // Within the same window the grid keeps what it has.
    view->setParent(inner);
    QCOMPARE(m_source.prepareCount, prepared + 1);
    QCOMPARE(view->selectedIndexes(), std::vector<int>{5});

    view->setParent(&second);
    QCOMPARE(m_source.prepareCount, prepared + 2);
    QVERIFY(view->selectedIndexes().empty());

    // Carried along by its container, it reloads when it is shown there.
    view->setParent(inner);
    QCOMPARE(m_source.prepareCount, prepared + 3);
    // The parent of the view itself does not change here, and inner->show() cannot make it visible
    // while second is hidden. The reload therefore waits for second.show().
    inner->setParent(&second);
    inner->show();
    QCOMPARE(m_source.prepareCount, prepared + 3);
    second.show();
    QCOMPARE(m_source.prepareCount, prepared + 4);
}

void tst_BRImageView::screenshots()
{
    // Writes pictures for a person to look at and compares nothing, so it runs only on request.
    const QString folder = qEnvironmentVariable("LUMARO_SCREENSHOTS");
    if (folder.isEmpty())
        QSKIP("Set LUMARO_SCREENSHOTS to a folder to write the grid's pictures.");
    auto view = makeView({7, 0, 12, 30});
    view->setDisplaysImageCaptions(true);
    view->setDisplaysImageDates(true);
    view->setDisplaysImageRatings(true);
    view->setDisplaysImageKeywords(true);
    view->setZoomValue(30);
    QVERIFY(QTest::qWaitForWindowExposed(view.get()));
    view->grab();
    view->verticalScrollBar()->setValue(0);
    view->grab();
    QTRY_VERIFY_WITH_TIMEOUT(allMade(*view, visibleIndexes(*view)), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!view->objectAtIndex(visibleIndexes(*view).last())->representation().isNull(), 10000);
    // Taking the focus may have selected a cell, which would show in the picture of the plain
    // groups.
    view->unselectAllCells();
    QVERIFY(view->grab().save(folder + QStringLiteral("/grid-groups.png")));
    view->selectCellAtIndex(1);
    view->selectCellAtIndex(2);
    QVERIFY(view->grab().save(folder + QStringLiteral("/grid-selection.png")));
    // A rubber band from beside picture 0 over the first two pictures of the second row.
    QTest::mousePress(view->viewport(), Qt::LeftButton, {}, QPoint(8, 80));
    // Built by hand to say that the left button is held: a move has no button of its own but lists
    // the pressed ones.
    QMouseEvent move(QEvent::MouseMove, QPointF(300, 330), view->viewport()->mapToGlobal(QPointF(300, 330)),
                     Qt::NoButton, Qt::LeftButton, {});
    QCoreApplication::sendEvent(view->viewport(), &move);
    // Taken before the release, while the drag and its rubber band are still there.
    QVERIFY(view->grab().save(folder + QStringLiteral("/grid-rubberband.png")));
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, QPoint(300, 330));
    view->setZoomValue(100);
    view->grab();
    // The larger zoom can call for a bigger preview, so the wait is repeated before the last
    // picture.
    QTRY_VERIFY_WITH_TIMEOUT(!view->objectAtIndex(visibleIndexes(*view).first())->representation().isNull(), 10000);
    QVERIFY(view->grab().save(folder + QStringLiteral("/grid-maximum.png")));
}

QTEST_MAIN(tst_BRImageView)
#include "tst_BRImageView.moc"
