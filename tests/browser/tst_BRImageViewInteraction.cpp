/*
 * Sends mouse presses, drags and keys to a bare grid and compares the selection, the delegate's
 * records, the scroll position and the drag and clipboard data with expected values. Each test
 * gets a new 800 × 600 grid over 42 pictures in two groups, waits until they are drawn, and starts
 * with no selection. A starting selection is made through a helper that also wipes the delegate's
 * records, so just the action under test is counted. The coordinates in the tables hold for this
 * size and zoom 15; changing either means working them out again.
 */
#include <QtTest/QtTest>

#include <QClipboard>
#include <QMimeData>
#include <QScrollBar>

#include "browser/BRImageView.h"
#include "browser/BRImageViewCell.h"
#include "browser/BRImageViewDelegate.h"
#include "browser/BRZoomSlider.h"
#include "chrome/LMChromeImages.h"
#include "core/BRPreferences.h"
#include "images/BRImagePool.h"
#include "platform/Bundle.h"
#include "platform/PropertyList.h"
#include "support/TestSupport.h"

#include "BrowserTestSupport.h"

namespace {

struct CountingDelegate : BRImageViewDelegate
{
    void imageViewDoubleClickedIndex(BRImageView *, int index) override { doubleClicked << index; }
    void imageViewChangedSelection(BRImageView *) override { ++changes; }
    QList<int> doubleClicked;
    int changes = 0;
};

// Both ends are included: range(3, 7) gives 3, 4, 5, 6, 7. If to is below from, the list is empty.
QList<int> range(int from, int to)
{
    QList<int> list;
    for (int i = from; i <= to; ++i)
        list << i;
    return list;
}

} // namespace

// Clicks, keys and zoom of the grid. Groups of 12 and 30 at 800 × 600, zoom 15:
// ten cells a row; group 1's band row starts at y 195.
class tst_BRImageViewInteraction : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void clicks_data();
    void clicks();
    void cellRectsUnderPoints_data();
    void cellRectsUnderPoints();
    void cellRectForCell();
    void keys_data();
    void keys();
    void pagingAndShortcuts();
    void zoom_data();
    void zoom();
    void selectAllNotifiesOnce();
    void dragPayloadAndBadge();
    void copyWritesThePaths();
    void rubberBand_data();
    void rubberBand();

private:
    void select(const QList<int> &indexes);
    QList<int> selection() const;
    QPoint pointOnCell(int index) const;

    std::unique_ptr<TemporaryHome> m_home;
    std::unique_ptr<PreviewConverter> m_converter;
    FakeGridSource m_source;
    CountingDelegate m_delegate;
    // Points at m_source and m_delegate. It is declared after them, so it is destroyed before them
    // even if cleanup() did not run.
    std::unique_ptr<BRImageView> m_view;
};

void tst_BRImageViewInteraction::initTestCase()
{
    m_home = std::make_unique<TemporaryHome>();
    BRPreferences::resetForTests();
    m_converter = std::make_unique<PreviewConverter>();
}

void tst_BRImageViewInteraction::cleanupTestCase()
{
    // The reverse of initTestCase(): the converter goes first, and the preferences are reset while
    // the temporary home still exists.
    m_converter.reset();
    BRPreferences::resetForTests();
    m_home.reset();
}

void tst_BRImageViewInteraction::init()
{
    // Group 0 has indexes 0 to 11, group 1 has 12 to 41. At ten cells a row the first group leaves
    // a second row with two pictures, which the tests of gaps, arrows and bands rely on.
    m_source.setCounts({12, 30});
    m_view = std::make_unique<BRImageView>();
    m_view->resize(800, 600);
    m_view->setDataSource(&m_source);
    m_view->setDelegate(&m_delegate);
    m_view->show();
    m_view->reloadData();
    QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
    // Clicks and bands land on pictures only once they are drawn; previews
    // arrive in no fixed order, so wait for every one.
    const auto allDrawn = [this] {
        // 42 is 12 + 30 and must follow the counts set above. A cell may be missing or not drawn
        // yet; either keeps the wait going.
        for (int index = 0; index < 42; ++index)
            if (!m_view->objectAtIndex(index) || m_view->objectAtIndex(index)->imageFrame().isEmpty())
                return false;
        return true;
    };
    QTRY_VERIFY_WITH_TIMEOUT(allDrawn(), 10000);
    m_view->unselectAllCells();
    // Last, because showing the grid and clearing the selection may already have been counted.
    m_delegate = CountingDelegate();
}

void tst_BRImageViewInteraction::cleanup()
{
    // The grid goes before the pool is emptied, so it no longer shows the images being dropped.
    m_view.reset();
    BRImagePool::pool()->removeAllImagesForTests();
}

// Selects the pictures one after another, each added to those before, so the order given becomes
// the order of selection.
void tst_BRImageViewInteraction::select(const QList<int> &indexes)
{
    for (int index : indexes)
        QVERIFY(m_view->selectCellAtIndex(index));
    // Forgets the notifications caused by this setup. The view keeps its pointer, as the object is
    // overwritten and not replaced.
    m_delegate = CountingDelegate();
}

// Returns the selected indexes in ascending order. If a cell's own flag disagrees with the grid's
// list, it returns −1 alone, an index no picture has, so the caller's comparison fails whatever it
// expected.
QList<int> tst_BRImageViewInteraction::selection() const
{
    QList<int> list(m_view->selectedIndexes().begin(), m_view->selectedIndexes().end());
    // The grid lists pictures in the order they were selected, the tables in ascending order.
    std::sort(list.begin(), list.end());
    // The cells' own flags agree with the list.
    for (int i = 0; i < int(m_view->imageCount()); ++i)
        if (const BRImageViewCell *cell = m_view->objectAtIndex(i); cell && cell->isSelected() != list.contains(i))
            return {-1};
    return list;
}

// The middle of the picture in viewport coordinates, which is where mouse events count from. The
// cell must exist and be drawn; init() has waited for that.
QPoint tst_BRImageViewInteraction::pointOnCell(int index) const
{
    return (m_view->objectAtIndex(index)->imageFrame().center() - QPointF(0, m_view->visibleRect().y())).toPoint();
}

void tst_BRImageViewInteraction::clicks_data()
{
    QTest::addColumn<QList<int>>("before");
    QTest::addColumn<int>("cell"); // -1: click at point instead
    QTest::addColumn<QPoint>("point");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<QList<int>>("after");
    QTest::addColumn<int>("changes");
    const auto none = Qt::KeyboardModifiers();
    // The 30 pictures of group 1 take three rows, which end above y 520; 550 is below them and
    // still inside the view.
    QTest::newRow("empty area clears") << QList<int>{3} << -1 << QPoint(400, 550) << none << QList<int>{} << 1;
    QTest::newRow("Ctrl on the empty area keeps") << QList<int>{3} << -1 << QPoint(400, 550)
                                                  << Qt::KeyboardModifiers(Qt::ControlModifier) << QList<int>{3} << 0;
    // The same band as in the next row but further right: a header takes clicks in its first 100
    // points.
    QTest::newRow("header past 100 points does nothing") << QList<int>{3} << -1 << QPoint(150, 10) << none
                                                         << QList<int>{3} << 0;
    // Picture 30 belongs to the other group and is dropped. Twelve pictures become selected with a
    // single notification.
    QTest::newRow("header selects its group") << QList<int>{30} << -1 << QPoint(50, 10) << none << range(0, 11) << 1;
    QTest::newRow("Shift header adds its group") << QList<int>{3} << -1 << QPoint(50, 230)
                                                 << Qt::KeyboardModifiers(Qt::ShiftModifier)
                                                 << QList<int>{3} + range(12, 41) << 1;
    // Shift extends from a picture already selected; with none there is nothing to extend from,
    // and picture 7 is not selected on its own.
    QTest::newRow("Shift with no selection selects nothing") << QList<int>{} << 7 << QPoint()
                                                             << Qt::KeyboardModifiers(Qt::ShiftModifier) << QList<int>{}
                                                             << 0;
    QTest::newRow("3, then Shift-7") << QList<int>{3} << 7 << QPoint() << Qt::KeyboardModifiers(Qt::ShiftModifier)
                                     << range(3, 7) << 1;
    // Picture 14 is in group 1 and 9 in group 0. The range runs over indexes, so the group border
    // does not stop it, and it works downwards too.
    QTest::newRow("Shift backwards across a group") << QList<int>{14} << 9 << QPoint()
                                                    << Qt::KeyboardModifiers(Qt::ShiftModifier) << range(9, 14) << 1;
    // The selection changes here but the expected count is 0: taking a picture out with Ctrl does
    // not notify the delegate, while adding one in the next row does.
    QTest::newRow("Ctrl removes quietly") << QList<int>{3, 5} << 5 << QPoint()
                                          << Qt::KeyboardModifiers(Qt::ControlModifier) << QList<int>{3} << 0;
    QTest::newRow("Ctrl adds") << QList<int>{3} << 5 << QPoint() << Qt::KeyboardModifiers(Qt::ControlModifier)
                               << QList<int>{3, 5} << 1;
    QTest::newRow("click selects only the picture") << QList<int>{3, 5} << 8 << QPoint() << none << QList<int>{8} << 1;
    // Pressing on one of several selected pictures must not reduce the selection to it, or a drag
    // could never carry more than one.
    QTest::newRow("click on a selected picture keeps the selection")
        << QList<int>{3, 5} << 5 << QPoint() << none << QList<int>{3, 5} << 0;
}

void tst_BRImageViewInteraction::clicks()
{
    QFETCH(QList<int>, before);
    QFETCH(int, cell);
    QFETCH(QPoint, point);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(QList<int>, after);
    QFETCH(int, changes);
    select(before);
    // Only the press is sent, so the expected selection has to be in place before any release.
    QTest::mousePress(m_view->viewport(), Qt::LeftButton, modifiers, cell >= 0 ? pointOnCell(cell) : point);
    QCOMPARE(selection(), after);
    QCOMPARE(m_delegate.changes, changes);
}

void tst_BRImageViewInteraction::cellRectsUnderPoints_data()
{
    QTest::addColumn<QPointF>("point"); // content coordinates
    QTest::addColumn<QRectF>("rect");
    QTest::addColumn<bool>("onImage");
    // Pictures are 60 × 45, standing on the bottom of their 80 × 75 cells
    // (no caption lines); a band row's cell rectangle starts at the band.
    QTest::newRow("on a picture") << QPointF(270, 80) << QRectF(240, 0, 80, 75) << true;
    // Cell 3 runs from x 240 to 320 and its picture from 250 to 310. At 245 the point is in the
    // cell but not on the picture.
    QTest::newRow("beside a picture") << QPointF(245, 80) << QRectF(240, 0, 80, 75) << false;
    // The row from y 120 holds only pictures 10 and 11. A point further right gets the rectangle
    // of 11, which starts at x 80.
    QTest::newRow("past a part-filled row's last cell") << QPointF(400, 150) << QRectF(80, 120, 80, 75) << false;
    // The band belongs to the first row of its group, and a point at x 50 falls into that row's
    // first cell, picture 12.
    QTest::newRow("on a header") << QPointF(50, 200) << QRectF(0, 195, 80, 75) << false;
    QTest::newRow("below the last row") << QPointF(400, 520) << QRectF() << false;
}

void tst_BRImageViewInteraction::cellRectsUnderPoints()
{
    QFETCH(QPointF, point);
    QFETCH(QRectF, rect);
    QFETCH(bool, onImage);
    // Starts as the opposite of the expected answer, so a call that does not write it fails.
    bool on = !onImage;
    QCOMPARE(m_view->cellRectUnderPoint(point, &on), rect);
    QCOMPARE(on, onImage);
    // The flag is optional; the rectangle has to be the same without it.
    QCOMPARE(m_view->cellRectUnderPoint(point), rect);
}

void tst_BRImageViewInteraction::cellRectForCell()
{
    // Picture 13 is the second of group 1: one cell to the right, x 80, with the rectangle
    // starting at the band, y 195.
    QCOMPARE(m_view->cellRectForCell(m_view->objectAtIndex(13)), QRectF(80, 195, 80, 75));
    QCOMPARE(m_view->cellRectForCell(m_view->objectAtIndex(41)), m_view->cellRectForCellAtIndex(41));
    // A cell of no grid, and none.
    const BRImageViewCell stranger;
    QCOMPARE(m_view->cellRectForCell(&stranger), QRectF());
    QCOMPARE(m_view->cellRectForCell(nullptr), QRectF());
}

void tst_BRImageViewInteraction::keys_data()
{
    QTest::addColumn<QList<int>>("before");
    QTest::addColumn<int>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<QList<int>>("after");
    QTest::addColumn<QList<int>>("doubleClicked");
    QTest::addColumn<bool>("accepted");
    const auto none = Qt::KeyboardModifiers();
    const auto shift = Qt::KeyboardModifiers(Qt::ShiftModifier);
    // Picture 5 is selected, yet the delegate gets 0. The number is not the selected picture, so a
    // receiver has to ask the grid for its selection.
    QTest::newRow("Return sends index 0") << QList<int>{5} << int(Qt::Key_Return) << none << QList<int>{5}
                                          << QList<int>{0} << true;
    QTest::newRow("space sends index 0") << QList<int>{5} << int(Qt::Key_Space) << none << QList<int>{5}
                                         << QList<int>{0} << true;
    // With nothing selected the delegate hears nothing, but the key still counts as used and does
    // not travel on.
    QTest::newRow("Return without a selection") << QList<int>{} << int(Qt::Key_Return) << none << QList<int>{}
                                                << QList<int>{} << true;
    // The last index is 12 + 30 − 1 = 41.
    QTest::newRow("Up with nothing: the last cell") << QList<int>{} << int(Qt::Key_Up) << none << QList<int>{41}
                                                    << QList<int>{} << true;
    QTest::newRow("Down with nothing: cell 0") << QList<int>{} << int(Qt::Key_Down) << none << QList<int>{0}
                                               << QList<int>{} << true;
    // Only Up and Down start a selection; Left and Right need one to move from.
    QTest::newRow("Left with nothing: nothing") << QList<int>{} << int(Qt::Key_Left) << none << QList<int>{}
                                                << QList<int>{} << true;
    QTest::newRow("Right with nothing: nothing") << QList<int>{} << int(Qt::Key_Right) << none << QList<int>{}
                                                 << QList<int>{} << true;
    QTest::newRow("Right") << QList<int>{3} << int(Qt::Key_Right) << none << QList<int>{4} << QList<int>{} << true;
    QTest::newRow("Shift-Right extends") << QList<int>{3} << int(Qt::Key_Right) << shift << QList<int>{3, 4}
                                         << QList<int>{} << true;
    QTest::newRow("Left at 0 stays") << QList<int>{0} << int(Qt::Key_Left) << none << QList<int>{0} << QList<int>{}
                                     << true;
    // Down adds ten to the index: 3 + 10 = 13. That is not the picture below, since the next row
    // ends at 11 and 13 stands in the second column of group 1.
    QTest::newRow("Down steps a row of indexes") << QList<int>{3} << int(Qt::Key_Down) << none << QList<int>{13}
                                                 << QList<int>{} << true;
    // 13 − 10 = 3, and the eleven pictures from 3 to 13 are selected, not just the two ends.
    QTest::newRow("Shift-Up extends a row") << QList<int>{13} << int(Qt::Key_Up) << shift << range(3, 13)
                                            << QList<int>{} << true;
    // The grid leaves this key unaccepted, which is how Qt passes it on to the parent widget.
    QTest::newRow("Delete travels on") << QList<int>{3} << int(Qt::Key_Delete) << none << QList<int>{3}
                                       << QList<int>{} << false;
}

void tst_BRImageViewInteraction::keys()
{
    QFETCH(QList<int>, before);
    QFETCH(int, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(QList<int>, after);
    QFETCH(QList<int>, doubleClicked);
    QFETCH(bool, accepted);
    select(before);
    // Built by hand because the accepted flag is read afterwards, which keyClick() does not give
    // back. A real space key carries its character as text, so this one does too.
    QKeyEvent event(QEvent::KeyPress, key, modifiers, key == Qt::Key_Space ? QStringLiteral(" ") : QString());
    QCoreApplication::sendEvent(m_view.get(), &event);
    // A new event starts out accepted, so false shows that the grid turned it down.
    QCOMPARE(event.isAccepted(), accepted);
    QCOMPARE(selection(), after);
    QCOMPARE(m_delegate.doubleClicked, doubleClicked);
}

void tst_BRImageViewInteraction::pagingAndShortcuts()
{
    // Replaces the two groups by one long one, since 42 pictures leave too little to scroll.
    // Scrolling continues from step to step in this test, so their order matters.
    m_source.setCounts({400});
    m_view->reloadData();
    m_view->grab();
    const int page = int(m_view->visibleRect().height());
    QTest::keyClick(m_view.get(), Qt::Key_PageDown);
    // A page is the full visible height, with no overlap between one page and the next.
    QCOMPARE(m_view->verticalScrollBar()->value(), page);
    QTest::keyClick(m_view.get(), Qt::Key_Down, Qt::ControlModifier);
    // With Ctrl the arrows scroll to the ends instead of moving the selection as in keys().
    QCOMPARE(m_view->verticalScrollBar()->value(), m_view->verticalScrollBar()->maximum());
    QTest::keyClick(m_view.get(), Qt::Key_Up, Qt::ControlModifier);
    QCOMPARE(m_view->verticalScrollBar()->value(), 0);
    // With ten cells of height 75 in a row, 25 rows or 1875 points lie above picture 250, so it is
    // far outside a view that stands at the top.
    select({250});
    QTest::keyClick(m_view.get(), Qt::Key_J, Qt::ControlModifier);
    // The whole cell has to be visible, not just its edge.
    QVERIFY(m_view->visibleRect().contains(m_view->cellRectForCellAtIndex(250)));
    const float zoom = m_view->zoomValue();
    QTest::keyClick(m_view.get(), Qt::Key_Plus, Qt::ControlModifier);
    // One step is 1 on the zoom scale, and the opposite step leads back to the same value.
    QCOMPARE(m_view->zoomValue(), zoom + 1);
    QTest::keyClick(m_view.get(), Qt::Key_Minus, Qt::ControlModifier);
    QCOMPARE(m_view->zoomValue(), zoom);
}

void tst_BRImageViewInteraction::zoom_data()
{
    QTest::addColumn<float>("asked");
    QTest::addColumn<float>("zoom");
    QTest::addColumn<bool>("maximum");
    QTest::addColumn<float>("imageSize");
    // From 98 on the zoom itself jumps to 100, while 97 in the next row stays as asked. Both count
    // as maximum size and give 600, so a maximum size does not mean a zoom of 100.
    QTest::newRow("98 snaps to 100") << 98.f << 100.f << true << 600.f;
    QTest::newRow("97 is maximum size") << 97.f << 97.f << true << 600.f;
    // Just below the maximum the size is 301 and not close to 600: the last stretch is a jump, not
    // a slope.
    QTest::newRow("96.2 gives 301") << 96.2f << 96.2f << false << 301.f;
    QTest::newRow("15 gives 55") << 15.f << 15.f << false << 55.f;
}

void tst_BRImageViewInteraction::zoom()
{
    QFETCH(float, asked);
    QFETCH(float, zoom);
    QFETCH(bool, maximum);
    QFETCH(float, imageSize);
    // The grid keeps its zoom in the settings only while the user has a slider for it.
    BRZoomSlider slider;
    m_view->setSlider(&slider);
    m_view->setZoomValue(asked);
    QCOMPARE(m_view->zoomValue(), zoom);
    QCOMPARE(m_view->isMaxSize(), maximum);
    QCOMPARE(m_view->imageSize(), imageSize);
    // The stored value is the snapped one: asked for 98, the settings hold 100.
    QCOMPARE(BRPreferences::preferences()->keyValue(QStringLiteral("BRPrefsImageViewImageSize")).toFloat(), zoom);
}

void tst_BRImageViewInteraction::selectAllNotifiesOnce()
{
    m_view->selectAll();
    QCOMPARE(selection(), range(0, 41));
    // 42 pictures are selected with one notification. One for each would make the delegate do its
    // work 42 times.
    QCOMPARE(m_delegate.changes, 1);
}

void tst_BRImageViewInteraction::dragPayloadAndBadge()
{
    // Selected in descending order on purpose, so that the order of the paths below shows whether
    // it is kept.
    select({4, 2});
    std::unique_ptr<QMimeData> payload(m_view->dragPayload());
    // The grid's own type is the only one offered; an extra format would make the drag acceptable
    // to other receivers.
    QCOMPARE(payload->formats(), QStringList{BRImageView::PasteboardType});
    const auto paths = PropertyList::fromData(payload->data(BRImageView::PasteboardType));
    QVERIFY(paths);
    // Picture 4 was selected first and stays first.
    QCOMPARE(paths->toStringList(), (QStringList{m_source.pathAt(4), m_source.pathAt(2)}));
    const QImage single = m_view->dragImage(4, 1);
    const QImage two = m_view->dragImage(4, 2);
    QVERIFY(!single.isNull());
    // The green badge sits at the lower right, 25 points in from the edge.
    const QColor badge = two.pixelColor(two.width() - 25 + 4, two.height() - 4 - 9);
    QVERIFY2(badge.green() > 120 && badge.red() < 110, qPrintable(badge.name()));
    // The same spot without a badge. An alpha of 153 is 0.6 × 255, so the dragged picture is 60
    // percent opaque; the 1 allows for rounding.
    QVERIFY(qAbs(single.pixelColor(single.width() - 25 + 4, single.height() - 4 - 9).alpha() - 153) <= 1);

    // The edition's own badge picture stands with its lower left corner 25
    // points in; without it the green disc is drawn around the same place.
    const QString bundle = Bundle::main().bundlePath();
    const QImage picture = LMChromeImages::image(QStringLiteral("countBadge"));
    QVERIFY2(!picture.isNull(), "the demo edition has a count badge picture");
    const QPoint bottomLeft(two.width() - 25, two.height() - 1);
    const QPoint inPicture(picture.width() / 2, picture.height() - 3);
    // Maps a point of the badge picture to the drag image by putting the two bottom rows together.
    // With a picture 20 high the point is at y 17, and 17 − 19 puts it 2 above the last row of the
    // drag image. Alpha is left out by rgb().
    QCOMPARE(two.pixelColor(bottomLeft + inPicture - QPoint(0, picture.height() - 1)).rgb(),
             picture.pixelColor(inPicture).rgb());
    QTemporaryDir empty;
    // An empty folder stands in as the bundle, so the badge picture cannot be found and the grid
    // has to draw its own.
    Bundle::setMainBundlePath(empty.path());
    const QImage drawn = m_view->dragImage(4, 2);
    // Put back before the checks: a failing one leaves the function at once, and later tests would
    // run with the empty bundle.
    Bundle::setMainBundlePath(bundle);
    QVERIFY(drawn != two);
    const QColor disc = drawn.pixelColor(drawn.width() - 25 + 4, drawn.height() - 4 - 9);
    QVERIFY2(disc.green() > 120 && disc.red() < 110, qPrintable(disc.name()));
}

void tst_BRImageViewInteraction::copyWritesThePaths()
{
    select({7});
    QTest::keyClick(m_view.get(), Qt::Key_C, Qt::ControlModifier);
    // The clipboard keeps ownership of this object, so it is not deleted here.
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    QVERIFY(data);
    // Copying uses the same type and the same list of paths as a drag, so one reader can take
    // both.
    QCOMPARE(PropertyList::fromData(data->data(BRImageView::PasteboardType))->toStringList(),
             QStringList{m_source.pathAt(7)});
}

void tst_BRImageViewInteraction::rubberBand_data()
{
    QTest::addColumn<QList<int>>("before");
    QTest::addColumn<QPointF>("from"); // content coordinates
    QTest::addColumn<QPointF>("to");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<QList<int>>("after");
    const auto none = Qt::KeyboardModifiers();
    // Pictures are 60 × 45, centred in 80 × 75 cells. Group 0's second row
    // holds cells 10 and 11 only; group 1's band starts at 195. Bands start
    // beside the pictures, so that they are not drags.
    QTest::newRow("from below the last row: nothing") << QList<int>{} << QPointF(400, 520) << QPointF(600, 560)
                                                      << none << QList<int>{};
    // The band spans x 85 to 260. Pictures 1, 2 and 3 span 90 to 150, 170 to 230 and 250 to 310,
    // so the last is only touched by 10 points and still counts.
    QTest::newRow("within a row") << QList<int>{} << QPointF(85, 50) << QPointF(260, 80) << none
                                  << QList<int>{1, 2, 3};
    // From x 65 to 180 the band touches the first three columns, at 10 to 70, 90 to 150 and 170 to
    // 230. The part-filled row has nothing in the third, so it gives 10 and 11, and the next row
    // gives 12, 13 and 14.
    QTest::newRow("across a part-filled row and a group") << QList<int>{} << QPointF(65, 125) << QPointF(180, 260)
                                                          << none << QList<int>{10, 11, 12, 13, 14};
    // The band of the second row again: picture 30 lies outside it and survives because Shift is
    // held.
    QTest::newRow("Shift keeps the earlier selection") << QList<int>{30} << QPointF(85, 50) << QPointF(260, 80)
                                                       << Qt::KeyboardModifiers(Qt::ShiftModifier)
                                                       << QList<int>{1, 2, 3, 30};
}

void tst_BRImageViewInteraction::rubberBand()
{
    QFETCH(QList<int>, before);
    QFETCH(QPointF, from);
    QFETCH(QPointF, to);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(QList<int>, after);
    select(before);
    QWidget *viewport = m_view->viewport();
    // The table has content coordinates, mouse events need viewport ones.
    const QPointF offset(0, m_view->visibleRect().y());
    QTest::mousePress(viewport, Qt::LeftButton, modifiers, (from - offset).toPoint());
    // While a mouse moves, Qt reports no button as changed and the held one among the buttons.
    // Without the held left button this would be a plain hover and no drag.
    QMouseEvent move(QEvent::MouseMove, to - offset, viewport->mapToGlobal(to - offset), Qt::NoButton, Qt::LeftButton,
                     modifiers);
    QCoreApplication::sendEvent(viewport, &move);
    // The selection follows the band while the button is still down; the release below must leave
    // it as it is.
    QCOMPARE(selection(), after);
    QTest::mouseRelease(viewport, Qt::LeftButton, modifiers, (to - offset).toPoint());
    QCOMPARE(selection(), after);
}

QTEST_MAIN(tst_BRImageViewInteraction)
#include "tst_BRImageViewInteraction.moc"
