/*
 * Tests how a book's page list handles drags, drops and pastes, without the platform's own drag
 * loop. Each test builds a PageList, which shows the fixture book in a window and logs what the
 * list asks of its display. Page drags are nested calls: pressAndDrag makes the list start a drag,
 * PageDrag's runner stands in for the loop, and its during script sends events back to the same
 * list, so both must be set up before the press. Content drags and pastes go to the list directly.
 * Pictures are checked on worker threads, so those tests wait before reading the frames.
 */
#include "EditorsTestSupport.h"

#include "designer/BRDPhotoElement.h"
#include "designview/BRDPasteboard.h"
#include "editors/BRBookListDropRules.h"
#include "images/BRImagePool.h"
#include "renderer/BRRenderer.h"

#include <QClipboard>
#include <QDrag>
#include <QScrollBar>

#include <sys/stat.h>

#include "support/HeldPool.h"
#include "support/UserInput.h"

using namespace designviewtest;
using namespace designpasteboard;
using namespace editorstest;

namespace {
const QColor kMarkColor = QColor::fromRgbF(1.0f, 0.5f, 0.0f);

// The fixture book's page list, 200 points wide, its viewport three rows high.
struct PageList
{
    // Shows the book in a 200 by 300 window and waits until it is exposed. The list gets only the
    // address of display, so the two have to live equally long.
    explicit PageList(const BRBookPtr &book) : window(QSize(200, 300), QSize(200, 100))
    {
        list()->setBookDisplay(&display);
        list()->setBook(book);
        list()->setNeedsDisplay();
        QApplication::setActiveWindow(&window.area);
        // QVERIFY returns from the function it stands in, here the constructor. A window that
        // fails to appear is recorded as a failure, but the test that built the PageList still
        // runs on.
        QVERIFY(QTest::qWaitForWindowExposed(&window.area));
    }
    BRBookListView *list() const { return window.view; }

    // Sends a move, with an enter before it if asked, and returns the operation the list settled
    // on. The events go straight to the list in its own coordinates, so a point such as (100, 820)
    // works while the viewport still shows 0 to 300.
    int dragOver(const QMimeData *data, QPointF point, bool enter = false) const
    {
        if (enter) {
            QDragEnterEvent event(point.toPoint(), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(list(), &event);
            // Qt sends no moves to a widget that refused the enter, so a refusal here already is
            // the answer.
            if (!event.isAccepted())
                return BRDView::DragOperationNone;
        }
        QDragMoveEvent event(point.toPoint(), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(list(), &event);
        return list()->lastDragOperation();
    }
    // Sends the drop whatever the last move answered. Callers that want the platform's behaviour
    // look at dragOver first; others call this after a refusal to see that the drop is turned down
    // by itself.
    bool dropAt(const QMimeData *data, QPointF point) const
    {
        QDropEvent event(point, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(list(), &event);
        return event.isAccepted();
    }
    // A left press at from, then a move far enough to start the page drag.
    void pressAndDrag(QPointF from) const
    {
        // The page drag is chosen by the press and not by the move. With Qt's usual start distance
        // of 10, a press at (60, 392) moves on to y 403, which is in row 4, yet the tests expect
        // page 3 to be dragged.
        QTest::mousePress(list(), Qt::LeftButton, {}, from.toPoint());
        const QPointF to = from + QPointF(0, QApplication::startDragDistance() + 1);
        // A move has no button of its own; the held left button is given in the buttons argument,
        // where a drag is recognised.
        QMouseEvent move(QEvent::MouseMove, to, list()->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        // sendEvent returns once the list has handled the move. The runner and its during script
        // have finished by then, so the release below comes after the drag.
        QApplication::sendEvent(list(), &move);
        QTest::mouseRelease(list(), Qt::LeftButton, {}, to.toPoint());
    }
    // Gives the rectangle the page is drawn in, in list coordinates. The renderer's scale is set
    // for this page and thumbnail first, since the drawing rectangle depends on it; that rectangle
    // is worked out from a zero origin and then moved to the row's place.
    QRectF pageRect(int row) const
    {
        const BRDPageElementPtr page = list()->bookPtr()->pageAtIndex(row);
        const QRectF thumb = list()->thumbnailRectForRow(row);
        list()->renderer()->calculateScalingFactorForElement(*page, list(), thumb);
        return list()->renderer()
            ->drawingRectForElement(*page, page.get(), QRectF(QPointF(0, 0), thumb.size()))
            .translated(thumb.topLeft());
    }

    // Members are destroyed in reverse order, so the window goes first, while the display its list
    // points to still exists. Keep window last.
    CountingBindingCalls binding;
    RecordingListDisplay display;
    ViewWindow<BRBookListView> window;
};

// Runs the page drag's script while the drag is under way, as the platform's drag loop would.
struct PageDrag
{
    // The runner is a static setting of the list class and captures this object, so one PageDrag
    // at a time can be in force, and it has to outlive the drag it serves.
    PageDrag()
    {
        BRBookListView::setPageDragRunner([this](QDrag &drag) {
            ++runs;
            // The payload is kept as a plain map, because the drag and its mime data need not
            // outlive the run while the tests compare it afterwards.
            payload = propertyListForType(drag.mimeData(), PageThumbType).toMap();
            if (during)
                during(drag.mimeData());
        });
    }
    // Takes the runner away so that the list class keeps no call into a destroyed object.
    ~PageDrag() { BRBookListView::setPageDragRunner(nullptr); }
    int runs = 0;
    QVariantMap payload;
    // The script for the time the drag is under way. Left empty, the drag starts and ends without
    // an event being sent; a check that fails inside it leaves the script, not the test.
    std::function<void(const QMimeData *)> during;
};

// The points where the mark colour was drawn in one row.
QRect markBounds(const QImage &image, int row)
{
    // Stays a null rectangle if no pixel matches, which callers test with isEmpty or compare with
    // QRect(). The image has to be of the whole list at one pixel per point, since row 7 is read
    // from y 700 to 799.
    QRect bounds;
    for (int y = row * 100; y < row * 100 + 100; ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Full red, half green and no blue is about (255, 128, 0), and small rounding
            // differences pass. A pixel blended half with white has a blue near 128 and is left
            // out, so soft edges do not widen the bounds.
            if (c.red() > 240 && c.green() > 110 && c.green() < 145 && c.blue() < 20)
                bounds |= QRect(x, y, 1, 1);
        }
    return bounds;
}
// The frames, left to right, of the side the paste tests click on (page 8's left).
QList<BRDPhotoElementPtr> pastedOntoPhotos(const BRBook &book)
{
    // The photo elements are created before they are listed, and sorted so that first() is the
    // frame a paste fills first. The tests keep these objects and read their paths after the paste
    // or drop.
    const BRDPrintElementPtr side = book.pageAtIndex(8)->leftPrintElement();
    side->createPhotoElements();
    QList<BRDPhotoElementPtr> photos = side->allPhotoElements();
    BRDElement::sortPhotoElements(photos, true);
    return photos;
}
} // namespace

// Makes the enum known to Qt's meta-type system, through which test data columns carry their
// values. The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(booklistdrop::InsertionEdge)

// Drags pages and sides on the real page list and drops content on it,
// with synthesised drag events, and reads what the book editor was asked.
class tst_BRBookListViewDragging : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void pressingChoosesWhatIsDragged_data();
    void pressingChoosesWhatIsDragged();
    void dropsAskTheEditorToMove_data();
    void dropsAskTheEditorToMove();
    void insertionMarks_data();
    void insertionMarks();
    void foreignPagePayloadsChangeNothing();
    void nothingIsDroppedWhileTheTextSheetIsOpen();
    void holdingStillOverARefusedPlaceKeepsRefusing();
    void contentDragsByRow_data();
    void contentDragsByRow();
    void droppedPicturesFillFramesByX();
    void elementDataFillsAFrameAndSkipsUnknownEffects();
    void backgroundsAndLayoutsGoToTheEditor();
    void paste_data();
    void paste();
    void pastedPicturesAreCheckedOffTheMainThread();
    void tooLongAPictureListIsRefused();
    void droppedPicturesAreCheckedOffTheMainThread_data();
    void droppedPicturesAreCheckedOffTheMainThread();
    void unreadableDroppedPicturesAreRefused_data();
    void unreadableDroppedPicturesAreRefused();
    void autoscrollRunsOnATimer();
    void screenshot();

private:
    // Declared so that, without cleanup, the book would still go first, then the folder with its
    // files, then the edition.
    std::unique_ptr<documentstest::DemoEdition> m_edition;
    std::unique_ptr<QTemporaryDir> m_dir;
    BRBookPtr m_book;
};

// Qt Test calls this before each test function and again for each data row, so every row starts
// with an unchanged book. The rows below count on its 13 pages, numbered 0 to 12.
void tst_BRBookListViewDragging::init()
{
    m_edition = std::make_unique<documentstest::DemoEdition>();
    m_dir = std::make_unique<QTemporaryDir>();
    m_book = fixtureBook(m_dir->path());
    QVERIFY(m_book);
    QCOMPARE(m_book->pages().size(), 13);
}

void tst_BRBookListViewDragging::cleanup()
{
    // Images may still be loading from the temporary folder. The loader has to be idle, within 20
    // seconds, before the book is let go and the folder deleted with its files.
    QVERIFY(BRImageLoadingSystem::sharedLoadingSystem()->waitUntilIdle(20000));
    m_book.reset();
    m_dir.reset();
    m_edition.reset();
}

// Points are in list coordinates with rows 100 high: y 340 lies 40 into row 3, and y 392 in the
// margin under its page. An x of 70 is on the left half and 130 on the right.
void tst_BRBookListViewDragging::pressingChoosesWhatIsDragged_data()
{
    QTest::addColumn<QPointF>("press");
    QTest::addColumn<bool>("dragged");
    QTest::addColumn<int>("index");
    QTest::addColumn<bool>("right");
    QTest::addColumn<bool>("bothSides");
    QTest::addColumn<bool>("doubleSided");
    QTest::newRow("the cover cannot be dragged") << QPointF(100, 40) << false << 0 << false << false << false;
    QTest::newRow("on the left page: its side") << QPointF(70, 340) << true << 3 << false << false << false;
    QTest::newRow("on the right page: its side") << QPointF(130, 340) << true << 3 << true << false << false;
    QTest::newRow("in the margin: the whole page") << QPointF(60, 392) << true << 3 << false << true << false;
    // A double page moves as one and is marked by doubleSided, with bothSides left false even from
    // the margin. The right column still tells which half was pressed.
    QTest::newRow("a double page, on it") << QPointF(70, 540) << true << 5 << false << false << true;
    QTest::newRow("a double page, in the margin") << QPointF(130, 592) << true << 5 << true << false << true;
}

void tst_BRBookListViewDragging::pressingChoosesWhatIsDragged()
{
    QFETCH(QPointF, press);
    QFETCH(bool, dragged);
    PageList pages(m_book);
    PageDrag drag;
    pages.pressAndDrag(press);
    QCOMPARE(drag.runs, dragged ? 1 : 0);
    // The cover starts no drag and so leaves no payload; the remaining columns of its row are
    // fillers that are not compared.
    if (!dragged)
        return;
    QFETCH(int, index);
    QFETCH(bool, right);
    QFETCH(bool, bothSides);
    QFETCH(bool, doubleSided);
    QCOMPARE(drag.payload.value(QStringLiteral("index")).toInt(), index);
    QCOMPARE(drag.payload.value(QStringLiteral("rightSideSelected")).toBool(), right);
    QCOMPARE(drag.payload.value(QStringLiteral("draggingBothSides")).toBool(), bothSides);
    QCOMPARE(drag.payload.value(QStringLiteral("isDoubleSided")).toBool(), doubleSided);
    // The drag over, nothing of it is left on the list.
    QVERIFY(!pages.list()->isDraggingPages());
    QVERIFY(!pages.list()->drawsInsertMarks());
}

// The accepted column tells whether the list takes the drop, the asked column what it then asks of
// the editor. The two differ where a page or side is dropped on its own place: taken, but with no
// move to ask for.
void tst_BRBookListViewDragging::dropsAskTheEditorToMove_data()
{
    QTest::addColumn<QPointF>("press");
    QTest::addColumn<QPointF>("drop");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("asked");
    // The first number is the page dragged, the second its place after the move. Dropped before
    // row 8, page 3 leaves a gap above that closes, so it ends at 8 - 1 = 7. After row 8 it would
    // be 9 - 1 = 8.
    QTest::newRow("page onto the upper half of a later row lands before it")
        << QPointF(60, 392) << QPointF(100, 820) << true << QStringLiteral("movePage 3 7 0");
    QTest::newRow("page onto the lower half of a later row lands after it")
        << QPointF(60, 392) << QPointF(100, 875) << true << QStringLiteral("movePage 3 8 0");
    // Going up, nothing above the target closes up, so no one is taken off: after row 2 is place
    // 3.
    QTest::newRow("page onto the lower half of an earlier row lands after it")
        << QPointF(60, 992) << QPointF(100, 275) << true << QStringLiteral("movePage 9 3 0");
    QTest::newRow("page dropped where it came from") << QPointF(60, 392) << QPointF(100, 320) << true << QString();
    // Before row 4 is place 4 - 1 = 3, where page 3 already is, so this too asks for nothing.
    QTest::newRow("page onto the upper half of the next row") << QPointF(60, 392) << QPointF(100, 420) << true
                                                               << QString();
    // The cover and a double page refuse a dragged page outright, in contrast to the rows above.
    QTest::newRow("page onto the cover") << QPointF(60, 392) << QPointF(100, 40) << false << QString();
    QTest::newRow("page onto a double page") << QPointF(60, 392) << QPointF(100, 540) << false << QString();
    // The last number is 1 for a double page and 0 for the pages above.
    QTest::newRow("double page after a later page") << QPointF(70, 540) << QPointF(100, 875) << true
                                                     << QStringLiteral("movePage 5 8 1");
    // The source side is written 1 for left and 2 for right. The last pair fits the side that the
    // moved one is to follow, 0 for left and 1 for right: the outer right of page 7 gives 7 1, the
    // outer left of page 7 comes after page 6's right and gives 6 1, and the spine of page 2 gives
    // 2 0.
    QTest::newRow("left side onto the outer right of a later page")
        << QPointF(70, 240) << QPointF(190, 740) << true << QStringLiteral("moveSide 2 1 7 1");
    QTest::newRow("right side onto the outer left of a later page")
        << QPointF(130, 240) << QPointF(10, 740) << true << QStringLiteral("moveSide 2 2 6 1");
    QTest::newRow("right side onto the spine of an earlier page")
        << QPointF(130, 840) << QPointF(90, 240) << true << QStringLiteral("moveSide 8 2 2 0");
    QTest::newRow("side dropped on its own place") << QPointF(70, 240) << QPointF(10, 240) << true << QString();
    QTest::newRow("side onto the cover") << QPointF(70, 240) << QPointF(100, 40) << false << QString();
}

void tst_BRBookListViewDragging::dropsAskTheEditorToMove()
{
    QFETCH(QPointF, press);
    QFETCH(QPointF, drop);
    QFETCH(bool, accepted);
    QFETCH(QString, asked);
    PageList pages(m_book);
    PageDrag drag;
    bool dropped = false;
    drag.during = [&](const QMimeData *data) {
        // The press may already have logged a selection, so the log is emptied to hold just what
        // this drag causes.
        pages.display.log.clear();
        // As the platform does, a drop comes only where the last move was taken.
        dropped = pages.dragOver(data, drop, true) != BRDView::DragOperationNone && pages.dropAt(data, drop);
    };
    pages.pressAndDrag(press);
    QCOMPARE(drag.runs, 1);
    QCOMPARE(dropped, accepted);
    // The log also holds entries such as selections; the expected strings are about the moves
    // alone.
    const QStringList moves = pages.display.log.filter(QRegularExpression(QStringLiteral("^move")));
    // An empty asked means an empty list, so an unwanted move fails as surely as a wrong or
    // doubled one.
    QCOMPARE(moves, asked.isEmpty() ? QStringList() : QStringList{asked});
    QVERIFY(!pages.list()->isDraggingPages());
}

void tst_BRBookListViewDragging::insertionMarks_data()
{
    QTest::addColumn<QPointF>("press");
    QTest::addColumn<QPointF>("over");
    QTest::addColumn<booklistdrop::InsertionEdge>("edge");
    QTest::addColumn<double>("at"); // 0 left page edge, 0.5 spine, 1 right page edge
    using booklistdrop::InsertionEdge;
    // A dragged page is marked on the top or bottom edge by the half of the row it is over: y 720
    // is in the upper half, 775 in the lower. The at column is not read for these two.
    QTest::newRow("page before") << QPointF(60, 392) << QPointF(100, 720) << InsertionEdge::Top << 0.0;
    QTest::newRow("page after") << QPointF(60, 392) << QPointF(100, 775) << InsertionEdge::Bottom << 0.0;
    QTest::newRow("left page, outer") << QPointF(70, 240) << QPointF(10, 740) << InsertionEdge::Left << 0.0;
    // The spine can be reached from both sides. At x 80 it is the right edge of the left page, at
    // x 120 the left edge of the right page, and the mark is expected at 0.5 for both.
    QTest::newRow("left page, spine") << QPointF(70, 240) << QPointF(80, 740) << InsertionEdge::Right << 0.5;
    QTest::newRow("right page, spine") << QPointF(70, 240) << QPointF(120, 740) << InsertionEdge::Left << 0.5;
    QTest::newRow("right page, outer") << QPointF(70, 240) << QPointF(190, 740) << InsertionEdge::Right << 1.0;
}

void tst_BRBookListViewDragging::insertionMarks()
{
    QFETCH(QPointF, press);
    QFETCH(QPointF, over);
    QFETCH(booklistdrop::InsertionEdge, edge);
    QFETCH(double, at);
    PageList pages(m_book);
    PageDrag drag;
    QImage image;
    drag.during = [&](const QMimeData *data) {
        // A failure here leaves only the script, before the image is taken; the null check after
        // the drag then ends the test.
        QCOMPARE(pages.dragOver(data, over, true), int(BRDView::DragOperationCopy));
        // Only the rows in the viewport are drawn.
        pages.window.area.verticalScrollBar()->setValue(600);
        // Taken while the drag runs, since the marks are gone once it ends. The picture is of the
        // whole list and not of the viewport, so row 7 is still at y 700.
        image = pages.list()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    };
    pages.pressAndDrag(press);
    QVERIFY(!image.isNull());
    const QRect mark = markBounds(image, 7);
    QVERIFY2(!mark.isEmpty(), "no insertion mark in the row");
    const QRectF page = pages.pageRect(7);
    if (edge == booklistdrop::InsertionEdge::Top || edge == booklistdrop::InsertionEdge::Bottom) {
        // A line across the page, three points thick, on the edge.
        QVERIFY2(mark.height() <= 4 && mark.width() >= page.width() - 2, qPrintable(QDebug::toString(mark)));
        // A page's mark lies on its upper or lower edge; two points are allowed for the line's
        // thickness and for rounding.
        const double y = edge == booklistdrop::InsertionEdge::Top ? page.top() : page.bottom();
        QVERIFY(std::abs(mark.center().y() - y) <= 2.0);
    } else {
        // An upright mark has to be thin and to cover at least half the page's height, less two
        // points for rounding.
        QVERIFY2(mark.width() <= 4 && mark.height() >= page.height() / 2.0 - 2,
                 qPrintable(QDebug::toString(mark)));
        // For a page drawn from x 20 to 180, an at of 0.5 gives 20 + 0.5 * 160 = 100, the spine.
        const double x = page.left() + at * page.width();
        QVERIFY2(std::abs(mark.center().x() - x) <= 2.0, qPrintable(QDebug::toString(mark) + QDebug::toString(page)));
    }
    // The row's selection frame gives way to the mark while a page is dragged.
    QCOMPARE(markBounds(image, 2), QRect());
}

void tst_BRBookListViewDragging::foreignPagePayloadsChangeNothing()
{
    PageList pages(m_book);
    // Builds a payload for page 3 dragged whole, correct in form, so that the token is what sets
    // it apart from the list's own.
    const auto payloadWith = [](const QString &token) {
        auto *data = new QMimeData;
        setPropertyList(*data, PageThumbType,
                        booklistdrop::payloadDictionary({3, false, true, false}, token));
        return std::unique_ptr<QMimeData>(data);
    };
    // Another program's payload, written while no page drag runs.
    const std::unique_ptr<QMimeData> foreign = payloadWith(QStringLiteral("guessed"));
    // The move, the drop and the direct call are each asked, as each has to refuse by itself.
    QCOMPARE(pages.dragOver(foreign.get(), QPointF(100, 820), true), int(BRDView::DragOperationNone));
    QVERIFY(!pages.dropAt(foreign.get(), QPointF(100, 820)));
    QVERIFY(!pages.list()->LM_movePageOfPasteboard(foreign.get()));
    // Even a well-formed payload on the clipboard is never a page move.
    const std::unique_ptr<QMimeData> fromList(pages.list()->pageDragPasteboard(3, false, true, false));
    pages.list()->selectPageAtIndex(7);
    QVERIFY(!pages.list()->BR_addDataFromPasteboard(fromList.get(), pages.list()->mouseOverElement(), false));
    QCOMPARE(pages.display.log.filter(QRegularExpression(QStringLiteral("^move"))), QStringList());
    // During a drag, an index outside the inner pages is refused.
    PageDrag drag;
    // Starts as true so that the check below fails if the script does not get as far as the drop.
    bool dropped = true;
    drag.during = [&](const QMimeData *data) {
        // The running drag's own token is reused, which leaves the index as the one thing wrong:
        // with 13 pages the last is 12, so 13 is just past the end.
        const QString token = propertyListForType(data, PageThumbType).toMap().value(QStringLiteral("dragToken")).toString();
        QMimeData forged;
        setPropertyList(forged, PageThumbType, booklistdrop::payloadDictionary({13, false, true, false}, token));
        pages.dragOver(&forged, QPointF(100, 820), true);
        // Dropped without regard to the move's answer, so the drop has to check the index too.
        dropped = pages.dropAt(&forged, QPointF(100, 820));
    };
    pages.pressAndDrag(QPointF(60, 392));
    QCOMPARE(drag.runs, 1);
    QVERIFY(!dropped);
    QCOMPARE(pages.display.log.filter(QRegularExpression(QStringLiteral("^move"))), QStringList());
}

void tst_BRBookListViewDragging::nothingIsDroppedWhileTheTextSheetIsOpen()
{
    PageList pages(m_book);
    QMimeData pictures;
    setPropertyList(pictures, PictureType, QStringList{m_dir->filePath(QStringLiteral("pictures/picture0.jpg"))});
    // The same data and point are tried with the sheet open and again after it closes, so the
    // refusal can only come from the open sheet.
    NotificationCenter::defaultCenter()->post(BRDView::TextEditorOpenedNotification, nullptr);
    QCOMPARE(pages.dragOver(&pictures, QPointF(100, 820), true), int(BRDView::DragOperationNone));
    NotificationCenter::defaultCenter()->post(BRDView::TextEditorClosedNotification, nullptr);
    QCOMPARE(pages.dragOver(&pictures, QPointF(100, 820), true), int(BRDView::DragOperationCopy));
}

void tst_BRBookListViewDragging::holdingStillOverARefusedPlaceKeepsRefusing()
{
    PageList pages(m_book);
    PageDrag drag;
    QList<int> answers;
    drag.during = [&](const QMimeData *data) {
        // The first answer may come from the enter or from the move behind it. The three that
        // follow repeat the point exactly, and an unmoved pointer must not turn the refusal into a
        // yes. The last move shows that the refusal ends with the place.
        answers << pages.dragOver(data, QPointF(100, 40), true);
        for (int i = 0; i < 3; ++i)
            answers << pages.dragOver(data, QPointF(100, 40));
        answers << pages.dragOver(data, QPointF(100, 820));
    };
    pages.pressAndDrag(QPointF(60, 392));
    QCOMPARE(answers, (QList<int>{0, 0, 0, 0, BRDView::DragOperationCopy}));
}

void tst_BRBookListViewDragging::contentDragsByRow_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QPointF>("over");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("page layout onto the cover") << LayoutType << QPointF(60, 40) << false;
    QTest::newRow("page layout onto an inner page") << LayoutType << QPointF(60, 740) << true;
    QTest::newRow("cover layout onto an inner page") << CoverLayoutType << QPointF(60, 740) << false;
    QTest::newRow("cover layout onto the cover") << CoverLayoutType << QPointF(60, 40) << true;
    QTest::newRow("picture onto the cover") << PictureType << QPointF(60, 40) << true;
    QTest::newRow("picture onto an inner page") << PictureType << QPointF(60, 740) << true;
}

void tst_BRBookListViewDragging::contentDragsByRow()
{
    QFETCH(QString, type);
    QFETCH(QPointF, over);
    QFETCH(bool, accepted);
    PageList pages(m_book);
    QMimeData data;
    setPropertyList(data, type, QStringList{m_dir->filePath(QStringLiteral("pictures/picture0.jpg"))});
    // The drag enters over row 2 and then moves on, so the answer compared below is the move's and
    // not the enter's.
    pages.dragOver(&data, QPointF(100, 240), true);
    QCOMPARE(pages.dragOver(&data, over), accepted ? int(BRDView::DragOperationCopy) : int(BRDView::DragOperationNone));
    // Content shows no insertion mark, and the editor follows the row.
    QVERIFY(!pages.list()->drawsInsertMarks());
    // The row is the whole-number part of y / 100: 740 gives 7 and 40 gives 0. The side is left
    // because each point has x 60. The selection follows even where the content is refused.
    QCOMPARE(pages.display.log.last(), QStringLiteral("selected %1 %2").arg(int(over.y()) / 100).arg("left"));
}

void tst_BRBookListViewDragging::droppedPicturesFillFramesByX()
{
    PageList pages(m_book);
    const BRDPrintElementPtr side = m_book->pageAtIndex(8)->leftPrintElement();
    side->createPhotoElements();
    QList<BRDPhotoElementPtr> photos = side->allPhotoElements();
    QVERIFY(!photos.isEmpty());
    BRDElement::sortPhotoElements(photos, true);
    QStringList paths;
    // One real picture for each frame, as a file that cannot be read would be left out and shift
    // the rest.
    for (int i = 0; i < photos.size(); ++i)
        paths << documentstest::writePicture(m_dir->filePath(QStringLiteral("drop/%1.jpg").arg(i)), Qt::blue);
    // The same picture twice fills one frame only.
    QVariantList items(paths.begin(), paths.end());
    // With three frames the list is 0, 0, 1, 2. Counted twice, picture 0 would fill two frames and
    // push the others along by one.
    items.prepend(paths.first());
    QMimeData data;
    setPropertyList(data, PictureType, items);
    QCOMPARE(pages.dragOver(&data, QPointF(70, 840), true), int(BRDView::DragOperationCopy));
    QVERIFY(pages.dropAt(&data, QPointF(70, 840)));
    // The drop returns before its pictures have been checked, so the frames can be read only after
    // this wait.
    waitForPastedPictures();
    for (int i = 0; i < photos.size(); ++i)
        QCOMPARE(photos.at(i)->imagePath(), paths.at(i));
}

void tst_BRBookListViewDragging::elementDataFillsAFrameAndSkipsUnknownEffects()
{
    PageList pages(m_book);
    const BRDPrintElementPtr side = m_book->pageAtIndex(8)->rightPrintElement();
    side->createPhotoElements();
    QList<BRDPhotoElementPtr> photos = side->allPhotoElements();
    QVERIFY(!photos.isEmpty());
    BRDElement::sortPhotoElements(photos, true);
    const QString path = documentstest::writePicture(m_dir->filePath(QStringLiteral("element.jpg")), Qt::green);
    QMimeData data;
    // An effect name that is not known must not stop the rest: the picture and the zoom are still
    // taken over.
    setPropertyList(data, ElementType,
                    QVariantMap{{ImagePathKey, path},
                                {EffectNamesKey, QStringList{QStringLiteral("NoSuchEffect")}},
                                {ZoomKey, 1.5}});
    pages.dragOver(&data, QPointF(130, 840), true);
    QVERIFY(pages.dropAt(&data, QPointF(130, 840)));
    // Read straight after the drop: unlike a picture list, element data has filled its frame by
    // the time the drop returns.
    QCOMPARE(photos.first()->imagePath(), path);
    // Zoom and effects are kept by the photo's parent, not by the photo itself.
    BRDElement *frame = photos.first()->parent();
    QVERIFY(frame);
    QCOMPARE(frame->photoZoom(), 1.5f);
    QVERIFY(dynamic_cast<BRDPictureElement *>(frame)->effects().isEmpty());
}

void tst_BRBookListViewDragging::backgroundsAndLayoutsGoToTheEditor()
{
    PageList pages(m_book);
    RecordingDelegate editor;
    pages.list()->setDelegate(&editor);
    for (const QString &type : {BackgroundType, LayoutType}) {
        // Emptied for each type, so that the count of one below belongs to this drop alone.
        editor.log.clear();
        QMimeData data;
        setPropertyList(data, type, QVariantMap{{QStringLiteral("name"), QStringLiteral("sky")}});
        QCOMPARE(pages.dragOver(&data, QPointF(60, 840), true), int(BRDView::DragOperationCopy));
        QVERIFY(pages.dropAt(&data, QPointF(60, 840)));
        QCOMPARE(editor.log.filter(QStringLiteral("receivedPasteboard")).size(), 1);
    }
    // The editor is declared after pages and so is destroyed first; the list must not keep a
    // pointer to it.
    pages.list()->setDelegate(nullptr);
}

void tst_BRBookListViewDragging::paste_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<bool>("withData");
    QTest::addColumn<bool>("alert");
    QTest::addColumn<bool>("filled");
    QTest::newRow("picture paths fill a frame of the selected side") << PictureType << true << false << true;
    QTest::newRow("a type without data tells the user") << PictureType << false << true << false;
    // Unlike a type without data, this is passed over in silence: no alert, no move and no frame
    // filled.
    QTest::newRow("a page payload is never taken from the clipboard") << PageThumbType << true << false << false;
}

void tst_BRBookListViewDragging::paste()
{
    QFETCH(QString, type);
    QFETCH(bool, withData);
    QFETCH(bool, alert);
    QFETCH(bool, filled);
    PageList pages(m_book);
    documentstest::ScriptedAlerts alerts;
    const QList<BRDPhotoElementPtr> photos = pastedOntoPhotos(*m_book);
    const QString path = documentstest::writePicture(m_dir->filePath(QStringLiteral("pasted.jpg")), Qt::red);
    // The clipboard takes ownership in setMimeData, so the data is not deleted here.
    auto *data = new QMimeData;
    // The type is announced but has no content behind it, which is the case that has to tell the
    // user.
    if (!withData)
        data->setData(type, QByteArray());
    else if (type == PageThumbType)
        setPropertyList(*data, type, booklistdrop::payloadDictionary({3, false, true, false}, QStringLiteral("t")));
    else
        setPropertyList(*data, type, QStringList{path});
    QApplication::clipboard()->setMimeData(data);
    // Selects the left side of page 8, the side whose frames photos holds; the paste goes to the
    // selected side.
    QTest::mouseClick(pages.list(), Qt::LeftButton, {}, QPoint(60, 840));
    pages.list()->paste();
    waitForPastedPictures();
    QCOMPARE(alerts.shown.size(), alert ? 1 : 0);
    if (alert) {
        QCOMPARE(alerts.shown.first().title, QStringLiteral("Paste Error"));
        QCOMPARE(alerts.shown.first().message, QStringLiteral("Sorry, but the paste operation failed"));
    }
    QCOMPARE(photos.first()->imagePath(), filled ? path : QString());
    QCOMPARE(pages.display.log.filter(QRegularExpression(QStringLiteral("^move"))), QStringList());
    // The clipboard is shared by the whole program, so it is emptied for the tests that follow.
    QApplication::clipboard()->clear();
}

// With every worker busy the paste returns at once, before any file is
// looked at; the pictures come in once a worker has checked them, a pipe
// among them left out.
void tst_BRBookListViewDragging::pastedPicturesAreCheckedOffTheMainThread()
{
    PageList pages(m_book);
    documentstest::ScriptedAlerts alerts;
    const QList<BRDPhotoElementPtr> photos = pastedOntoPhotos(*m_book);
    const QString path = documentstest::writePicture(m_dir->filePath(QStringLiteral("pasted.jpg")), Qt::red);
    const QString pipe = m_dir->filePath(QStringLiteral("pipe.jpg"));
    // Opening a pipe for reading waits until something opens it for writing. Nothing does here, so
    // code that simply opened the file would hang.
    QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    auto *data = new QMimeData;
    // The pipe comes first, so the first frame gets the real picture only if the pipe is dropped
    // from the list without using up a frame.
    setPropertyList(*data, PictureType, QStringList{pipe, path});
    QApplication::clipboard()->setMimeData(data);
    QTest::mouseClick(pages.list(), Qt::LeftButton, {}, QPoint(60, 840));
    // No paint while the pool is held: the raster engine hands work to it.
    HeldPool held;
    // Were the paste to wait for a check it could not come back, since no worker is free until
    // release.
    pages.list()->paste();
    QCOMPARE(photos.first()->imagePath(), QString());
    held.release();
    QTRY_COMPARE(photos.first()->imagePath(), path);
    QVERIFY(alerts.shown.isEmpty());
    QApplication::clipboard()->clear();
}

void tst_BRBookListViewDragging::tooLongAPictureListIsRefused()
{
    PageList pages(m_book);
    documentstest::ScriptedAlerts alerts;
    const QList<BRDPhotoElementPtr> photos = pastedOntoPhotos(*m_book);
    QStringList paths;
    // Counts up to and including the limit, so there is one path too many: 1001 for the 1000 named
    // in the message. The files are not created, yet the message is about the number, so the count
    // is judged before the files.
    for (int i = 0; i <= int(MostPicturesAtOnce); ++i)
        paths << m_dir->filePath(QStringLiteral("p%1.jpg").arg(i));
    auto *data = new QMimeData;
    setPropertyList(*data, PictureType, paths);
    QApplication::clipboard()->setMimeData(data);
    QTest::mouseClick(pages.list(), Qt::LeftButton, {}, QPoint(60, 840));
    pages.list()->paste();
    waitForPastedPictures();
    QCOMPARE(alerts.shown.size(), 1);
    QCOMPARE(alerts.shown.first().message, QStringLiteral("You can add at most 1000 pictures at once."));
    QVERIFY(std::all_of(photos.cbegin(), photos.cend(), [](const BRDPhotoElementPtr &photo) { return photo->isEmpty(); }));
    QApplication::clipboard()->clear();
}

void tst_BRBookListViewDragging::droppedPicturesAreCheckedOffTheMainThread_data()
{
    QTest::addColumn<bool>("asFiles");
    QTest::newRow("the program's picture list") << false;
    QTest::newRow("a file list") << true;
}

// With every worker busy, the drag's enter, move and drop return at once,
// before any file is looked at; the pictures come in once a worker has
// checked them, a pipe among them left out.
void tst_BRBookListViewDragging::droppedPicturesAreCheckedOffTheMainThread()
{
    QFETCH(bool, asFiles);
    PageList pages(m_book);
    documentstest::ScriptedAlerts alerts;
    const QList<BRDPhotoElementPtr> photos = pastedOntoPhotos(*m_book);
    const QString path = documentstest::writePicture(m_dir->filePath(QStringLiteral("dropped.jpg")), Qt::red);
    const QString pipe = m_dir->filePath(QStringLiteral("pipe.jpg"));
    QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    QMimeData data;
    if (asFiles)
        data.setUrls({QUrl::fromLocalFile(pipe), QUrl::fromLocalFile(path)});
    else
        setPropertyList(data, PictureType, QStringList{pipe, path});
    // userDrop acts on the visible list; scrolled to 700, the point (60, 840) is 140 below the
    // viewport's top.
    pages.window.area.verticalScrollBar()->setValue(700);
    // Lets the repaint caused by scrolling happen now, before the workers are held.
    QCoreApplication::processEvents();
    {
        // No paint while the pool is held: the raster engine hands work to it.
        HeldPool held;
        QString why;
        QVERIFY2(testsupport::userDrop(&data, pages.list(), QPoint(60, 840), &why), qPrintable(why));
        QCOMPARE(photos.first()->imagePath(), QString());
    }
    // The pool is free again once held has left its block, and only then can the frame be filled.
    QTRY_COMPARE(photos.first()->imagePath(), path);
    QVERIFY(alerts.shown.isEmpty());
}

void tst_BRBookListViewDragging::unreadableDroppedPicturesAreRefused_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("a named pipe") << QStringLiteral("pipe");
    QTest::newRow("a link to a device") << QStringLiteral("device");
    QTest::newRow("a folder") << QStringLiteral("folder");
    QTest::newRow("a missing file") << QStringLiteral("missing");
}

// A drop made before the check has ended is told of once it has, nothing
// filled; dragged again once checked, the same list is refused.
void tst_BRBookListViewDragging::unreadableDroppedPicturesAreRefused()
{
    QFETCH(QString, kind);
    PageList pages(m_book);
    documentstest::ScriptedAlerts alerts;
    const QList<BRDPhotoElementPtr> photos = pastedOntoPhotos(*m_book);
    const QString path = m_dir->filePath(kind + QStringLiteral(".jpg"));
    // Each kind has the ending .jpg, so the name gives nothing away. The missing file has no
    // branch because its path is simply left empty, and /dev/zero is a device whose reading has no
    // end.
    if (kind == QStringLiteral("pipe"))
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    else if (kind == QStringLiteral("device"))
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path));
    else if (kind == QStringLiteral("folder"))
        QVERIFY(QDir().mkpath(path));
    QMimeData data;
    setPropertyList(data, PictureType, QStringList{path});
    pages.window.area.verticalScrollBar()->setValue(700);
    QCoreApplication::processEvents();
    {
        HeldPool held;
        QString why;
        // The check cannot have run yet, so the drop has to be taken; the refusal comes later, as
        // an alert.
        QVERIFY2(testsupport::userDrop(&data, pages.list(), QPoint(60, 840), &why), qPrintable(why));
    }
    QTRY_COMPARE(alerts.shown.size(), 1);
    QCOMPARE(alerts.shown.first().message, QStringLiteral("Sorry, but the paste operation failed"));
    QVERIFY(std::all_of(photos.cbegin(), photos.cend(), [](const BRDPhotoElementPtr &photo) { return photo->isEmpty(); }));
    // Starts a second drag of the same list. Its answer is not looked at, since the check may
    // still be running.
    pages.dragOver(&data, QPointF(60, 840), true);
    QThreadPool::globalInstance()->waitForDone();
    // Asked once the workers are done, and one point further on, so that it is not a repeat of the
    // last move.
    QCOMPARE(pages.dragOver(&data, QPointF(61, 840)), int(BRDView::DragOperationNone));
}

void tst_BRBookListViewDragging::autoscrollRunsOnATimer()
{
    PageList pages(m_book);
    QMimeData data;
    setPropertyList(data, PictureType, QStringList{QStringLiteral("x")});
    QScrollBar *bar = pages.window.area.verticalScrollBar();
    QCOMPARE(bar->value(), 0);
    // Just above the viewport's bottom edge.
    pages.dragOver(&data, QPointF(100, 295), true);
    // The viewport shows 0 to 300, so y 295 is within the strip along its edge that starts the
    // scrolling. The timer is checked for null before it is used.
    QVERIFY(pages.list()->autoscrollTimer());
    QCOMPARE(pages.list()->autoscrollTimer()->interval(), 100);
    // The pointer resting there, the list goes on scrolling.
    QTRY_VERIFY_WITH_TIMEOUT(bar->value() >= 20, 10000);
    QCOMPARE(bar->singleStep(), 10);
    // Leaving the list has to stop the timer and put the step back from 10 to 100, one row, or the
    // list would scroll on and its scroll bar would stay slow.
    QDragLeaveEvent leave;
    QApplication::sendEvent(pages.list(), &leave);
    QVERIFY(!pages.list()->autoscrollTimer()->isActive());
    QCOMPARE(bar->singleStep(), 100);
}

void tst_BRBookListViewDragging::screenshot()
{
    // Each insertion mark on row 7, side by side in one picture.
    PageList pages(m_book);
    pages.window.area.verticalScrollBar()->setValue(650);
    const QList<QPair<QPointF, QPointF>> drags{{QPointF(60, 392), QPointF(100, 720)}, {QPointF(60, 392), QPointF(100, 775)},
                                               {QPointF(70, 240), QPointF(10, 740)},  {QPointF(70, 240), QPointF(80, 740)},
                                               {QPointF(70, 240), QPointF(120, 740)}, {QPointF(70, 240), QPointF(190, 740)}};
    // Six drags, each grabbed at 200 by 300, make a sheet of 1200 by 300; drag number i is drawn
    // at x 200 * i.
    QImage sheet(QSize(200 * int(drags.size()), 300), QImage::Format_RGB32);
    sheet.fill(Qt::white);
    QPainter painter(&sheet);
    for (int i = 0; i < drags.size(); ++i) {
        // A new PageDrag for each round: its destructor clears the runner before the next one sets
        // its own.
        PageDrag drag;
        drag.during = [&](const QMimeData *data) {
            pages.dragOver(data, drags.at(i).second, true);
            // Set again in case the drag has scrolled the list, so that all six pictures show y
            // 650 to 950, with row 7 starting 50 down.
            pages.window.area.verticalScrollBar()->setValue(650);
            painter.drawImage(QPoint(200 * i, 0), pages.window.area.grab().toImage());
        };
        pages.pressAndDrag(drags.at(i).first);
    }
    // The painter has to be finished with the sheet before the image is saved.
    painter.end();
    QDir folder(QCoreApplication::applicationDirPath() + QStringLiteral("/../screenshots"));
    QVERIFY(folder.mkpath(QStringLiteral(".")));
    QVERIFY(sheet.save(folder.filePath(QStringLiteral("pagelist-insertion-marks.png"))));
}

// The class with Q_OBJECT is defined in a .cpp file, so the moc file has to be included after it;
// without that its meta-object would be undefined at link time.
QTEST_MAIN(tst_BRBookListViewDragging)
#include "tst_BRBookListViewDragging.moc"
