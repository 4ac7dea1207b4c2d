/*
 * Drives a page list in a window over a fixture book of thirteen pages and checks its geometry,
 * selection, numbers, repaints and pictures. PageList joins the list to its recorders: the display
 * logs reported selections and the binding counts draw calls, while a PaintSpy collects painted
 * regions where a test needs them. A fresh book is built before each run and released after image
 * loading has come to rest. Tests that watch repaints let the list settle first, then act, let
 * events run and only then read the record.
 */
#include "EditorsTestSupport.h"

#include "core/LMLocale.h"
#include "images/BRImage.h"
#include "images/BRImagePool.h"
#include "renderer/BRRenderer.h"

#include <QScrollBar>

using namespace designviewtest;
using namespace editorstest;

namespace {
// The page list of the fixture book in a window, 200 points wide, its
// viewport showing three rows.
struct PageList
{
    explicit PageList(const BRBookPtr &book, QSize viewport = QSize(200, 300)) : window(viewport, QSize(200, 100))
    {
        list()->setBookDisplay(&display);
        list()->setBook(book);
        list()->setNeedsDisplay();
        // Only a widget in the active window gets the keyboard focus, so the tests that call
        // setFocus() and wait for it depend on this.
        QApplication::setActiveWindow(&window.area);
        QTest::qWaitForWindowExposed(&window.area);
        // Runs what showing the window has queued, so that this work does not fall into a test's
        // own measurements.
        QCoreApplication::processEvents();
    }
    BRBookListView *list() const { return window.view; }
    // Draws until every preview the rows ask for has come, so that no late
    // load repaints while a test watches.
    void settle() const
    {
        // A grab makes the rows ask for previews, the wait lets those loads finish, and the short
        // qWait() delivers the events they cause. The next round draws with what has arrived and
        // picks up anything asked for meanwhile.
        for (int round = 0; round < 3; ++round) {
            list()->grab();
            QVERIFY(BRImageLoadingSystem::sharedLoadingSystem()->waitUntilIdle(20000));
            QTest::qWait(20);
        }
    }
    QStringList labels(int row) const
    {
        QStringList texts;
        for (const BRBookListView::PageNumberLabel &label : list()->pageNumberLabels(row))
            texts << label.text;
        return texts;
    }

    // The order of these members matters: the window is built last and destroyed first, so the
    // display handed to the list by pointer is still there while the window goes away.
    CountingBindingCalls binding;
    RecordingListDisplay display;
    ViewWindow<BRBookListView> window;
};

void postImageLoaded(const QVariantMap &request)
{
    // The request sits one level down, under userInfo, beside the flag for success. Its sender and
    // redrawRect entries are what the list uses to tell whose load it was and where to repaint.
    NotificationCenter::defaultCenter()->post(BRImageLoadedNotification, nullptr,
                                              {{QStringLiteral("succeeded"), true}, {QStringLiteral("userInfo"), request}});
}

QVariant senderOf(QObject *view)
{
    // The variant holds exactly a QPointer<QObject>, whatever the class of the view, because a
    // variant is read back by its stored type.
    return QVariant::fromValue(QPointer<QObject>(view));
}
} // namespace

// Drives the page list with clicks, keys and notifications, and reads its
// rows, numbers and repaints.
class tst_BRBookListView : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void geometry_data();
    void geometry();
    void rowSearchStopsAtItsLimit();
    void clicksSelectAPageAndItsSide_data();
    void clicksSelectAPageAndItsSide();
    void arrowKeysMoveWithinThePages();
    void pageNumbers_data();
    void pageNumbers();
    void selectedRowTakesTheHighlight();
    void editsRedrawTheSelectedRow();
    void imageLoadsRedrawWhatTheyName();
    void insideCoverIsDrawnUnderInnerPagesOnly();
    void aDragDrawsOnlyTheVisibleRows_data();
    void aDragDrawsOnlyTheVisibleRows();
    void fourRowsMatchTheReference();
    void screenshot();

private:
    std::unique_ptr<documentstest::DemoEdition> m_edition;
    std::unique_ptr<QTemporaryDir> m_dir;
    BRBookPtr m_book;
};

void tst_BRBookListView::init()
{
    // Qt Test calls this before every test and again before every row of a table, so a change a
    // test makes to the book does not reach the next run.
    m_edition = std::make_unique<documentstest::DemoEdition>();
    m_dir = std::make_unique<QTemporaryDir>();
    m_book = fixtureBook(m_dir->path());
    QVERIFY(m_book);
    // Thirteen pages means rows 0, the cover, to 12. The row tables, the list height of 1300 and
    // the largest scroll value of 1000 all rest on this count.
    QCOMPARE(m_book->pages().size(), 13);
}

void tst_BRBookListView::cleanup()
{
    // Loads still running may use the book and its files, so they must end before anything is
    // released. The release then goes backwards through init(): book, folder, edition.
    QVERIFY(BRImageLoadingSystem::sharedLoadingSystem()->waitUntilIdle(20000));
    m_book.reset();
    m_dir.reset();
    m_edition.reset();
    LMLocale::resetForTests();
}

void tst_BRBookListView::geometry_data()
{
    QTest::addColumn<QPointF>("point");
    QTest::addColumn<int>("row");
    // The near edges belong to a row and the far edges do not: y 99.5 is still row 0 and y 100 is
    // row 1, x 0 is inside and x 200 outside. Points outside the rows give -1.
    QTest::newRow("cover, top left") << QPointF(0, 0) << 0;
    QTest::newRow("cover, last line") << QPointF(199, 99.5) << 0;
    QTest::newRow("first inner row") << QPointF(100, 100) << 1;
    QTest::newRow("double page") << QPointF(100, 550) << 5;
    QTest::newRow("last row") << QPointF(100, 1299) << 12;
    QTest::newRow("below every row") << QPointF(100, 1450) << -1;
    QTest::newRow("left of the rows") << QPointF(-1, 50) << -1;
    QTest::newRow("right of the rows") << QPointF(200, 50) << -1;
}

void tst_BRBookListView::geometry()
{
    QFETCH(QPointF, point);
    QFETCH(int, row);
    PageList pages(m_book);
    BRBookListView *list = pages.list();
    // Sized to its rows, rows of 100 points, the thumbnail 3 in from each side
    // with a 20-point strip for the numbers.
    QCOMPARE(list->size(), QSize(200, 1300));
    QCOMPARE(list->rowHeight(), 100.0);
    // Row 4 starts at 4 * 100 = 400. Its thumbnail is 200 - 2 * 3 = 194 wide and 100 - 20 = 80
    // high.
    QCOMPARE(list->rectForRow(4), QRectF(0, 400, 200, 100));
    QCOMPARE(list->thumbnailRectForRow(4), QRectF(3, 400, 194, 80));
    QCOMPARE(list->rowAtPoint(point), row);
    QCOMPARE(list->viewType(), QStringLiteral("BookEditor"));
}

void tst_BRBookListView::rowSearchStopsAtItsLimit()
{
    BRBookListView list;
    // Rows one point high make the row number equal the whole part of y. The widget is 200000
    // high, so both points lie inside it, and the -1 comes from the search limit after row 100001
    // rather than from the widget's edge. The list has no book, so the page count plays no part
    // either.
    list.setRowHeight(1.0);
    list.resize(10, 200000);
    QCOMPARE(list.rowAtPoint(QPointF(5, 100001.5)), 100001);
    QCOMPARE(list.rowAtPoint(QPointF(5, 100002.5)), -1);
}

void tst_BRBookListView::clicksSelectAPageAndItsSide_data()
{
    QTest::addColumn<QPoint>("click");
    QTest::addColumn<QString>("reported");
    QTest::addColumn<QString>("element");
    // The half that was clicked is reported for every page, but it becomes the selected element
    // only where the page has separate sides. On the cover and on a double page the element is the
    // page itself.
    QTest::newRow("cover, right half") << QPoint(150, 50) << "selected 0 right" << "page";
    QTest::newRow("inner page, left half") << QPoint(40, 150) << "selected 1 left" << "left";
    QTest::newRow("inner page, right half") << QPoint(160, 250) << "selected 2 right" << "right";
    QTest::newRow("double page, left half") << QPoint(40, 550) << "selected 5 left" << "page";
    QTest::newRow("below the last row") << QPoint(40, 1350) << "" << "none";
}

void tst_BRBookListView::clicksSelectAPageAndItsSide()
{
    QFETCH(QPoint, click);
    QFETCH(QString, reported);
    QFETCH(QString, element);
    PageList pages(m_book);
    BRBookListView *list = pages.list();
    // A new list selects nothing.
    QCOMPARE(list->indexOfSelectedPage(), -1);
    QVERIFY(!list->mouseOverElement());
    // The click goes straight to the widget in the list's own coordinates, so rows below the
    // viewport can be clicked without scrolling.
    QTest::mouseClick(list, Qt::LeftButton, {}, click);
    // Joining the log also catches extra reports: a second one would show up behind a bar and fail
    // the comparison.
    QCOMPARE(pages.display.log.join(QLatin1Char('|')), reported);
    const int row = click.y() / 100;
    // Below the last row the computed row would be 13, which is no page, so this case must leave
    // before the book is asked for it.
    if (element == QLatin1String("none")) {
        QCOMPARE(list->indexOfSelectedPage(), -1);
        return;
    }
    QCOMPARE(list->indexOfSelectedPage(), row);
    const BRDPageElementPtr page = m_book->pageAtIndex(row);
    // The casts give the branches one common pointer type, which the conditional operator needs.
    const BRDElementPtr expected = element == QLatin1String("page") ? BRDElementPtr(page)
        : element == QLatin1String("left")                         ? BRDElementPtr(page->leftPrintElement())
                                                                   : BRDElementPtr(page->rightPrintElement());
    QCOMPARE(list->mouseOverElement(), expected);
    QCOMPARE(list->selectedElement(), expected);
}

void tst_BRBookListView::arrowKeysMoveWithinThePages()
{
    PageList pages(m_book);
    BRBookListView *list = pages.list();
    list->setFocus();
    // A click in the right half picks the cover and sets the side that the arrow keys are expected
    // to keep. Its own report is then cleared from the log.
    QTest::mouseClick(list, Qt::LeftButton, {}, QPoint(160, 50));
    pages.display.log.clear();
    // Up on the cover stays.
    QTest::keyClick(list, Qt::Key_Up);
    QCOMPARE(list->indexOfSelectedPage(), 0);
    QVERIFY(pages.display.log.isEmpty());
    // Down keeps the side and reports each page.
    QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Down);
    QCOMPARE(pages.display.log, QStringList({"selected 1 right", "selected 2 right"}));
    QCOMPARE(list->selectedElement(), BRDElementPtr(m_book->pageAtIndex(2)->rightPrintElement()));
    // The selected row scrolls into view.
    QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Down);
    // Four steps down from the cover lead to row 4, at 400 to 500. The viewport shows only 300
    // points, so the list must have scrolled.
    QVERIFY(pages.window.area.verticalScrollBar()->value() > 0);
    // Down on the last page stays.
    list->selectPageAtIndex(12);
    // Clears whatever the jump to the last page reported, so the log shows the key press alone.
    pages.display.log.clear();
    QTest::keyClick(list, Qt::Key_Down);
    QCOMPARE(list->indexOfSelectedPage(), 12);
    QVERIFY(pages.display.log.isEmpty());
    // An index outside the pages leaves the selection.
    list->selectPageAtIndex(13);
    QCOMPARE(list->indexOfSelectedPage(), 12);
}

void tst_BRBookListView::pageNumbers_data()
{
    QTest::addColumn<QString>("setting");
    QTest::addColumn<int>("row");
    QTest::addColumn<QStringList>("labels");
    QTest::newRow("cover") << "" << 0 << QStringList();
    // Without settings, inner row n carries 2n - 2 and 2n - 1. Row 1 would show 0 and 1, and the 0
    // is left out; row 5 gives 8 and 9, joined into one label on a double page. Each cover setting
    // adds one, so both together turn 2 and 3 into 4 and 5. In a single-page book the row number
    // is the page number.
    QTest::newRow("first inner row: the left page is 0") << "" << 1 << QStringList({"1"});
    QTest::newRow("second inner row") << "" << 2 << QStringList({"2", "3"});
    QTest::newRow("double page") << "" << 5 << QStringList({"8  +  9"});
    QTest::newRow("editable inner cover front, first row") << "editable_inner_cover_front" << 1 << QStringList({"2"});
    QTest::newRow("editable inner cover front") << "editable_inner_cover_front" << 2 << QStringList({"3", "4"});
    QTest::newRow("cover counted as pages") << "count_cover_as_pages" << 2 << QStringList({"3", "4"});
    QTest::newRow("both settings") << "both" << 2 << QStringList({"4", "5"});
    QTest::newRow("single-page book") << "single_print_def" << 3 << QStringList({"3"});
}

void tst_BRBookListView::pageNumbers()
{
    QFETCH(QString, setting);
    QFETCH(int, row);
    QFETCH(QStringList, labels);
    const BRDElementPtr definition = m_book->photoBookDefinitionElement();
    QVERIFY(definition);
    for (const QString &key : {QStringLiteral("editable_inner_cover_front"), QStringLiteral("count_cover_as_pages")})
        if (setting == key || setting == QLatin1String("both"))
            definition->setAttribute(QStringLiteral("1"), key);
    if (setting == QLatin1String("single_print_def"))
        definition->setAttribute(QStringLiteral("1"), setting);
    // The list is made after the attributes are set, so it sees the settings from its first draw.
    PageList pages(m_book);
    QCOMPARE(pages.labels(row), labels);
    // Left numbers end at the middle of the thumbnail, right ones start there, 82 points down.
    const QList<BRBookListView::PageNumberLabel> placed = pages.list()->pageNumberLabels(row);
    const double middle = pages.list()->thumbnailRectForRow(row).center().x();
    // The middle is 3 + 194 / 2 = 100, and the labels are set 3 points to the right of it. So the
    // left edge, the right edge or the centre must lie at 103; the centre suits a label that spans
    // both halves. The cover has no labels and skips the loop.
    for (const BRBookListView::PageNumberLabel &label : placed) {
        QCOMPARE(label.rect.top(), row * 100.0 + 82.0);
        QCOMPARE(label.rect.height(), 12.0);
        QVERIFY(qAbs(label.rect.left() - 3.0 - middle) < 0.01 || qAbs(label.rect.right() - 3.0 - middle) < 0.01
                || qAbs(label.rect.center().x() - 3.0 - middle) < 0.01);
    }
    QCOMPARE(BRBookListView::pageNumberFont().pointSizeF(), 9.0);
}

void tst_BRBookListView::selectedRowTakesTheHighlight()
{
    QPalette palette = QApplication::palette();
    // Two clearly different colours tell the focused selection from the unfocused one.
    palette.setColor(QPalette::Active, QPalette::Highlight, QColor(10, 80, 200));
    palette.setColor(QPalette::Inactive, QPalette::Highlight, QColor(190, 190, 190));
    QApplication::setPalette(palette);
    QLineEdit other;
    PageList pages(m_book);
    BRBookListView *list = pages.list();
    list->setPalette(palette);
    list->selectPageAtIndex(2);
    list->setFocus();
    QTRY_VERIFY(list->hasFocus());
    // The strip left of the thumbnail shows the row's fill.
    QCOMPARE(list->grab(QRect(0, 0, 200, 300)).toImage().pixelColor(1, 250), QColor(10, 80, 200));
    // Compared as 8-bit values, because fromRgbF() keeps finer components than a pixel read from
    // the image, and the colours would differ in their last digits.
    QCOMPARE(list->grab(QRect(0, 0, 200, 300)).toImage().pixelColor(1, 150).rgb(),
             QColor::fromRgbF(0.9f, 0.97f, 1.0f).rgb());
    QCOMPARE(list->grab(QRect(0, 0, 200, 300)).toImage().pixelColor(1, 50), QColor(Qt::white));
    // Another view has the focus: the inactive selection colour.
    other.show();
    other.setFocus();
    // Focus changes arrive through the event loop, so the test waits for the loss before it reads
    // the colour.
    QTRY_VERIFY(!list->hasFocus());
    QCOMPARE(list->grab(QRect(0, 0, 200, 300)).toImage().pixelColor(1, 250), QColor(190, 190, 190));
    // The palette belongs to the whole application and would otherwise colour the tests that
    // follow.
    QApplication::setPalette(QPalette());
}

void tst_BRBookListView::editsRedrawTheSelectedRow()
{
    PageList pages(m_book);
    BRBookListView *list = pages.list();
    list->selectPageAtIndex(1);
    // Settling comes before the spy is attached, so late previews cannot be mistaken for the
    // redraws under test.
    pages.settle();
    PaintSpy spy(list);
    NotificationCenter *center = NotificationCenter::defaultCenter();
    // Without an edit a plain request is ignored.
    center->post(BRDView::PageNeedsDisplayNotification, nullptr);
    // Lets a queued repaint run, if there is one, so that an empty record means the request was
    // really ignored.
    QCoreApplication::processEvents();
    QVERIFY(spy.painted().isEmpty());
    // An edit marks the list; the next request redraws the selected row only.
    center->post(BRDElement::WasEditedNotification, nullptr, {{QStringLiteral("Edited"), true}});
    center->post(BRDView::PageNeedsDisplayNotification, nullptr);
    QTRY_VERIFY(!spy.painted().isEmpty());
    // Row 1 covers 100 to 200. It is cut to the visible part of the list because nothing outside
    // that is painted.
    QCOMPARE(spy.painted().boundingRect(), QRect(0, 100, 200, 100).intersected(list->visibleRegion().boundingRect()));
    QVERIFY(!list->needsRowDisplay());
    // ForceDisplay redraws without an edit.
    spy.regions.clear();
    // The edit mark was cleared by the redraw before, so this repaint can come only from
    // ForceDisplay.
    center->post(BRDView::PageNeedsDisplayNotification, nullptr, {{QStringLiteral("ForceDisplay"), true}});
    QTRY_VERIFY(!spy.painted().isEmpty());
    QCOMPARE(spy.painted().boundingRect(), QRect(0, 100, 200, 100).intersected(list->visibleRegion().boundingRect()));
}

void tst_BRBookListView::imageLoadsRedrawWhatTheyName()
{
    PageList pages(m_book);
    BRBookListView *list = pages.list();
    BRDBookView spreadEditor;
    BRDView otherView;
    // The display knows this view as the spread editor, while otherView stays unknown to it. That
    // is the only difference between the load that redraws the list and the loads that are
    // ignored.
    pages.display.spreadEditor = &spreadEditor;
    pages.settle();
    PaintSpy spy(list);
    // Lies inside row 1 and inside the viewport, so the painted region can match it exactly
    // without being clipped.
    const QRectF named(20, 120, 50, 30);
    // The list's own load with its rectangle: only that rectangle.
    postImageLoaded({{QStringLiteral("sender"), senderOf(list)}, {QStringLiteral("redrawRect"), named}});
    QTRY_VERIFY(!spy.painted().isEmpty());
    QCOMPARE(spy.painted(), QRegion(named.toAlignedRect()));
    // Another view's load: ignored, rectangle or not.
    spy.regions.clear();
    postImageLoaded({{QStringLiteral("sender"), senderOf(&otherView)}, {QStringLiteral("redrawRect"), named}});
    postImageLoaded({{QStringLiteral("sender"), senderOf(&otherView)}});
    // Nothing is expected here, so there is no condition to wait for. The pause gives a wrong
    // repaint time to show up.
    QTest::qWait(50);
    QVERIFY2(spy.painted().isEmpty(), qPrintable(QDebug::toString(spy.painted())));
    // The spread editor's load redraws the whole visible list.
    postImageLoaded({{QStringLiteral("sender"), senderOf(&spreadEditor)}});
    QTRY_VERIFY(!spy.painted().isEmpty());
    QCOMPARE(spy.painted().boundingRect(), list->visibleRegion().boundingRect());
    // A failed load changes nothing.
    spy.regions.clear();
    NotificationCenter::defaultCenter()->post(BRImageLoadedNotification, nullptr,
                                              {{QStringLiteral("succeeded"), false}});
    QTest::qWait(50);
    QVERIFY(spy.painted().isEmpty());
}

void tst_BRBookListView::insideCoverIsDrawnUnderInnerPagesOnly()
{
    PageList pages(m_book);
    BRBookListView *list = pages.list();
    // Showing the list has already drawn rows. The records are emptied so that they hold this one
    // grab, whose 300 points cover rows 0 to 2.
    pages.binding.calls.clear();
    pages.binding.insideCoverRects.clear();
    list->grab(QRect(0, 0, 200, 300));
    // Rows 1 and 2 are inner pages; the cover gets none.
    QCOMPARE(pages.binding.count(QStringLiteral("drawInsideCover")), 2);
    // The cover adds no rectangle, so entry 0 belongs to row 1 and entry 1 to row 2.
    for (int i = 0; i < pages.binding.insideCoverRects.size(); ++i) {
        const QRectF thumb = list->thumbnailRectForRow(i + 1);
        QVERIFY2(thumb.contains(pages.binding.insideCoverRects.at(i).center()),
                 qPrintable(QStringLiteral("row %1").arg(i + 1)));
    }
    // The cover's board pictures are dropped only while the cover is selected.
    list->selectPageAtIndex(2);
    // The record is not emptied between the two calls, so the final count of 1 covers both and
    // belongs to the cover alone.
    list->invalidateCurrent();
    QCOMPARE(pages.binding.count(QStringLiteral("flushImageCacheForInsideCover")), 0);
    list->selectPageAtIndex(0);
    list->invalidateCurrent();
    QCOMPARE(pages.binding.count(QStringLiteral("flushImageCacheForInsideCover")), 1);
    // Every element is said to have binding images: the controller's draw calls decide.
    QVERIFY(list->hasBindingImageForElement(*m_book->coverPageElement()));
    QVERIFY(list->hasOverlayBindingImageForElement(*m_book->coverPageElement()));
}

void tst_BRBookListView::aDragDrawsOnlyTheVisibleRows_data()
{
    QTest::addColumn<int>("scroll");
    QTest::addColumn<QStringList>("drawn");
    // Three rows of a hundred points on screen; the cover has no inside cover under it.
    QTest::newRow("top") << 0 << QStringList{QStringLiteral("1"), QStringLiteral("2")};
    // The viewport then shows 450 to 750, so rows 4 and 7 are half visible and still count as
    // drawn.
    QTest::newRow("middle, two rows cut") << 450 << QStringList{QStringLiteral("4"), QStringLiteral("5"), QStringLiteral("6"), QStringLiteral("7")};
    QTest::newRow("bottom") << 1000 << QStringList{QStringLiteral("10"), QStringLiteral("11"), QStringLiteral("12")};
}

void tst_BRBookListView::aDragDrawsOnlyTheVisibleRows()
{
    QFETCH(int, scroll);
    QFETCH(QStringList, drawn);
    PageList pages(m_book);
    BRBookListView *list = pages.list();
    pages.window.area.verticalScrollBar()->setValue(scroll);
    // A scroll bar limits values to its range without complaint. This makes sure the rows expected
    // by the table are really the ones on screen; the largest value is 1300 - 300 = 1000.
    QCOMPARE(pages.window.area.verticalScrollBar()->value(), scroll);
    list->setDraggingPages(true);
    // Emptied after scrolling and after the drag has begun, so that only the explicit drawRect()
    // below is recorded.
    pages.binding.calls.clear();
    pages.binding.insideCoverRects.clear();
    // The dirty rectangle covers the whole list; only the rows on screen are drawn.
    QPixmap canvas(list->size());
    QPainter painter(&canvas);
    list->drawRect(painter, QRectF(list->rect()));
    QStringList rows;
    // The row is found from the top of each rectangle: one between 400 and 500 gives 4. Comparing
    // the lists checks the order from top to bottom and rules out rows drawn twice.
    for (const QRectF &rect : std::as_const(pages.binding.insideCoverRects))
        rows << QString::number(int(rect.top() / list->rowHeight()));
    QCOMPARE(rows, drawn);
}

// The cover and three inner rows, the second selected (right side), drawn as
// the reference shows them: rows, thumbnails, numbers, the selection.
void tst_BRBookListView::fourRowsMatchTheReference()
{
    // Loads every size of every photo before the list is made, so that the picture does not depend
    // on which previews happen to arrive in time. Photos without a path have nothing to load.
    for (const BRDPhotoElementPtr &photo : m_book->photoBookElement()->allPhotoElements()) {
        if (photo->imagePath().isEmpty())
            continue;
        if (const std::shared_ptr<BRImage> image = BRImagePool::pool()->imageForPath(photo->imagePath())) {
            image->synchron_loadSmallImage();
            image->synchron_loadMidImage();
            image->synchron_loadBigImage();
        }
    }
    PageList pages(m_book, QSize(260, 400));
    BRBookListView *list = pages.list();
    // A scroll bar would take part of the 260 points and change what the list shows.
    pages.window.area.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    pages.window.area.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->resize(260, list->height());
    // Row 1 is hit at y 150, and x 200 is beyond the middle of 130, so its right side is selected.
    QTest::mouseClick(list, Qt::LeftButton, {}, QPoint(200, 150));
    QVERIFY(BRImageLoadingSystem::sharedLoadingSystem()->waitUntilIdle(20000));
    QCoreApplication::processEvents();
    // Both pictures are brought to the same format, so the pixel values can be compared directly.
    const QImage drawn = list->grab(QRect(0, 0, 260, 400)).toImage().convertToFormat(QImage::Format_RGB32);
    QDir folder(QCoreApplication::applicationDirPath() + QStringLiteral("/../screenshots"));
    QVERIFY(folder.mkpath(QStringLiteral(".")));
    // Saved before the comparison, so that the drawn picture is there to look at when the check
    // fails.
    QVERIFY(drawn.save(folder.filePath(QStringLiteral("pagelist-four-rows.png"))));
    const QImage reference =
        QImage(testsupport::fixturePath(QStringLiteral("editors/pagelist-four-rows.png"))).convertToFormat(QImage::Format_RGB32);
    // Equal sizes keep the loop below inside both pictures. A reference that cannot be read has
    // size 0 and also ends the test here.
    QCOMPARE(drawn.size(), reference.size());
    // Text may land a pixel apart between font versions: a few pixels may differ, no more.
    int differing = 0;
    for (int y = 0; y < drawn.height(); ++y)
        for (int x = 0; x < drawn.width(); ++x) {
            const QRgb a = drawn.pixel(x, y);
            const QRgb b = reference.pixel(x, y);
            // A pixel counts once if any of its channels is more than 24 off, so slight
            // differences in smoothing do not count at all.
            if (qAbs(qRed(a) - qRed(b)) > 24 || qAbs(qGreen(a) - qGreen(b)) > 24 || qAbs(qBlue(a) - qBlue(b)) > 24)
                ++differing;
        }
    // The limit is half a percent of the picture: 260 * 400 / 200 = 520 pixels.
    QVERIFY2(differing <= drawn.width() * drawn.height() / 200, qPrintable(QString::number(differing)));
}

void tst_BRBookListView::screenshot()
{
    // Compares nothing with a reference. It leaves two pictures for the eye, with and without the
    // focus, and fails only if the focus does not arrive or a file cannot be written.
    PageList pages(m_book, QSize(260, 400));
    BRBookListView *list = pages.list();
    list->resize(260, list->height());
    list->setNeedsDisplay();
    list->selectPageAtIndex(2);
    QDir folder(QCoreApplication::applicationDirPath() + QStringLiteral("/../screenshots"));
    QVERIFY(folder.mkpath(QStringLiteral(".")));
    list->setFocus();
    // Without this wait the first picture might still show the selection in its unfocused colour.
    QTRY_VERIFY(list->hasFocus());
    QVERIFY(pages.window.area.grab().save(folder.filePath(QStringLiteral("pagelist-focused.png"))));
    list->clearFocus();
    QVERIFY(pages.window.area.grab().save(folder.filePath(QStringLiteral("pagelist-unfocused.png"))));
}

// Unlike the drop rules, these tests need widgets, and so a full application object.
QTEST_MAIN(tst_BRBookListView)
#include "tst_BRBookListView.moc"
