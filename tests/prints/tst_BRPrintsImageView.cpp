// The prints grid and its print cells: filling, zoom, overlays, commands,
// drops, which crops can be edited and how a crop is dragged.
#include <QtTest>

#include <QMimeData>
#include <QPainter>

#include "images/BRImage.h"
#include "platform/NotificationCenter.h"
#include "prints/BRListTableView.h"
#include "prints/BRPrintsImageView.h"
#include "prints/BRPrintsImageViewDelegate.h"
#include "prints/LMPrintImageViewCell.h"

#include "model/printing/PrintingTestSupport.h"
#include "PrintsTestSupport.h"

using namespace printstest;

namespace {

// Drives a prints grid in a test window with synthetic mouse, key and drag events and checks the
// resulting sizes, pixels, cell states and delegate calls. init() builds the edition, the format,
// the window and the grid anew; record() then makes a picture with its attributes,
// addImagesWithAttributes() lays it with a copy count, and cell() hands out its cell. Commands
// from the grid end up as strings in the recording delegate, so their order and arguments can be
// compared in one go. The crop tests start from editedCell(), because a drag needs a window on
// screen and a print already made.
class RecordingPrintsDelegate : public BRPrintsImageViewDelegate
{
public:
    bool listTableViewReceivedPaste(QObject *) override
    {
        calls << QStringLiteral("paste");
        return true;
    }
    bool listTableViewReceivedDrag(const QMimeData *) override
    {
        calls << QStringLiteral("drop");
        return true;
    }
    // Packs the arguments into one line: base name of the picture, "format" or "shown" for a
    // product given or null, one copy or all, refresh or wait. Deleting picture a with the last
    // call of a run gives "remove a shown all refresh".
    void removeImageWithAttributes(const QVariantMap &attributes, const BRProductPtr &product, bool one,
                                   bool refreshingAll) override
    {
        calls << QStringLiteral("remove %1 %2 %3 %4")
                     .arg(QFileInfo(attributes.value(QStringLiteral("ImagePath")).toString()).baseName())
                     .arg(product ? QStringLiteral("format") : QStringLiteral("shown"))
                     .arg(one ? QStringLiteral("one") : QStringLiteral("all"))
                     .arg(refreshingAll ? QStringLiteral("refresh") : QStringLiteral("wait"));
    }
    void dumpCuttedImage(QObject *) override { calls << QStringLiteral("dump"); }
    void imageViewDoubleClickedIndex(BRImageView *, int) override { calls << QStringLiteral("open"); }
    // Counted apart from the calls, so that selecting cells in a test adds nothing to the command
    // list it compares as a whole.
    void imageViewChangedSelection(BRImageView *) override { ++selectionChanges; }
    QStringList calls;
    int selectionChanges = 0;
};

// The grid with its overlay hook and paint count open to the test.
class OpenGrid : public BRPrintsImageView
{
public:
    using BRPrintsImageView::imageDrawnAtIndex;
    // Paint events of the viewport so far; a test sets it to zero before the step it watches.
    int paints = 0;

protected:
    // A scroll area paints on its viewport, and the viewport's events come through here rather
    // than through event(). The event is passed on after counting, so the grid still draws as
    // usual.
    bool viewportEvent(QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return BRPrintsImageView::viewportEvent(event);
    }
};

// The cut travels as an entry of the user info, so whoever replaces the user info later has to
// supply the cut again, as editedCellHasNoOverlays() does.
LMPrintInfoPtr printInfo(int operation, int cut, const LMPrintProductPtr &format)
{
    return LMPrintInfo::printInfoWithName(QStringLiteral("fixture"), format, operation,
                                          {{LMPrintInfoOptionKey, cut}});
}

// A new QImage holds undefined pixels until it is filled, so the fill keeps the tests repeatable.
QImage blank(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    return image;
}

// Delivers the event synchronously: the grid's handlers have run when this returns. The point is
// in the target's own coordinates, for the grid those of the viewport and not of the scrolled
// content.
void send(QWidget *target, QEvent::Type type, QPointF point, Qt::MouseButton button)
{
    // Qt reports the buttons still held after the event, so a release of the one button in use has
    // none, while a press or a move has it down.
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent event(type, point, target->mapToGlobal(point), button, buttons, {});
    QApplication::sendEvent(target, &event);
}

} // namespace

class tst_BRPrintsImageView : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void thumbnailSize_data();
    void thumbnailSize();
    void zoomFollowsTheWidth();
    void oneReloadForManyPictures();
    void countsAndTheOnlyGroup();
    void copiesBadgeFromTwo();
    void editedCellHasNoOverlays();
    void overlayForAMissingCount();
    void canEdit_data();
    void canEdit();
    void variablePrintAtItsTargetSize_data();
    void variablePrintAtItsTargetSize();
    void deleteRemovesAllCopies_data();
    void deleteRemovesAllCopies();
    void returnReachesOnlyTheDump();
    void dropsAndPastes();
    void quickClickPostsNothing();
    void heldPressPostsTheChange();
    void dragStopsAtTheEdge();
    void dragStartsFromTheStoredOffset();
    void rightClickDeselects();
    void cellTakesItsRecordsPrintInfo();

private:
    QVariantMap record(const QString &name, QSize size, int operation = LMPrintOperationCrop, int cut = LMCutTypeClassic23,
                       bool loaded = false);
    LMPrintImageViewCell *cell(int index);
    // A shown grid with one crop picture in crop editing.
    LMPrintImageViewCell *editedCell();

    // Makes the picture files that record() refers to, so it has to exist before the first record
    // and is dropped after the window.
    std::unique_ptr<PrintsEdition> m_edition;
    // Read by record() at the moment of the call: a test that wants another format must replace
    // this first.
    std::shared_ptr<FakeFormat> m_format;
    std::unique_ptr<QWidget> m_window;
    // Owned by m_window as its child. It dangles between cleanup() and the next init(), so nothing
    // may use it there.
    OpenGrid *m_grid = nullptr;
    RecordingPrintsDelegate m_delegate;
};

// Qt Test runs this before every test function and again for every data row, so no pictures,
// counts or calls carry over from one row to the next.
void tst_BRPrintsImageView::init()
{
    m_edition = std::make_unique<PrintsEdition>();
    m_format = std::make_shared<FakeFormat>(QSizeF(89, 127), 10.0f);
    m_window = std::make_unique<QWidget>();
    m_window->resize(820, 620);
    m_grid = new OpenGrid;
    m_grid->setParent(m_window.get());
    m_grid->setGeometry(0, 0, 820, 620);
    // Assigning a fresh delegate empties the calls and the counter but keeps the address that is
    // handed to the grid on the next line.
    m_delegate = RecordingPrintsDelegate();
    m_grid->setPrintsDelegate(&m_delegate);
}

// The window goes first and takes the grid with it, so no grid is left showing the edition's
// pictures when the edition goes.
void tst_BRPrintsImageView::cleanup()
{
    m_window.reset();
    m_edition.reset();
}

// Returns the attributes that later identify the picture in the grid. The cut is stored twice,
// inside the print info and under its own key, so it is still there when a test removes the print
// info.
QVariantMap tst_BRPrintsImageView::record(const QString &name, QSize size, int operation, int cut, bool loaded)
{
    const QString path = m_edition->picture(name, size);
    if (loaded) {
        // The previews the shown grid draws, in memory before it asks.
        const std::shared_ptr<BRImage> image = BRImagePool::pool()->imageForPath(path);
        image->synchron_loadSmallImage();
        image->synchron_loadMidImage();
        image->synchron_loadBigImage();
    }
    return {{QStringLiteral("ImagePath"), path},
            {QStringLiteral("PrintInfo"), QVariant::fromValue(printInfo(operation, cut, m_format))},
            {QStringLiteral("Cut"), cut}};
}

// imageAtIndex() is called for its effect alone and its result dropped, before the cell is
// fetched. The static cast checks nothing, so the index must belong to a picture already laid.
LMPrintImageViewCell *tst_BRPrintsImageView::cell(int index)
{
    m_grid->imageAtIndex(index);
    return static_cast<LMPrintImageViewCell *>(m_grid->objectAtIndex(index));
}

// The expected size is width * zoom / 1.618 and at least 48. 194 * 0.4 / 1.618 is 47.96 and comes
// up to 48, 809 / 1.618 is exactly 500, 400 * 0.5 / 1.618 is about 123.6, and a width of 0 still
// gives 48.
void tst_BRPrintsImageView::thumbnailSize_data()
{
    QTest::addColumn<float>("zoom");
    QTest::addColumn<float>("width");
    QTest::addColumn<float>("expected");
    QTest::newRow("194 wide at 0.4: the smallest") << 0.4f << 194.0f << 48.0f;
    QTest::newRow("809 wide at 1.0") << 1.0f << 809.0f << 500.0f;
    QTest::newRow("400 wide at 0.5") << 0.5f << 400.0f << float(200 / 1.618);
    QTest::newRow("no width yet") << 1.0f << 0.0f << 48.0f;
}

void tst_BRPrintsImageView::thumbnailSize()
{
    QFETCH(float, zoom);
    QFETCH(float, width);
    QFETCH(float, expected);
    // Compared in whole hundredths, so that float rounding in the last digits does not fail a row.
    QCOMPARE(qRound(BRPrintsImageView::thumbnailSizeForZoom(zoom, width) * 100), qRound(expected * 100));
}

void tst_BRPrintsImageView::zoomFollowsTheWidth()
{
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    // 809 is 500 * 1.618, which makes the thumbnail size at zoom 1.0 a round number.
    m_grid->setGeometry(0, 0, 809, 620);
    QCoreApplication::processEvents();
    // The sizes below hold only if neither a frame nor a scroll bar takes any of the width.
    QCOMPARE(m_grid->viewport()->width(), 809);
    QCOMPARE(m_grid->zoomValue(), 1.0f);
    QCOMPARE(m_grid->imageSize(), 500.0f);
    m_grid->changeZoom(0.4f);
    QCOMPARE(m_grid->zoomValue(), 0.4f);
    QCOMPARE(qRound(m_grid->imageSize()), 200);
    // 0.1 lies below the smallest zoom, so the value stays at 0.4.
    m_grid->changeZoom(0.1f);
    QCOMPARE(m_grid->zoomValue(), 0.4f);
    // A narrower grid keeps the thumbnails' share of its width.
    m_grid->setGeometry(0, 0, 404, 620);
    QCoreApplication::processEvents();
    // 404 * 0.4 / 1.618 is 99.9, so about 100: half the width gives half the size while the zoom
    // value stays put.
    QCOMPARE(qRound(m_grid->imageSize()), qRound(404 * 0.4 / 1.618));
}

// The selection message serves as the measure of a reload: five pictures laid in one call give one
// message, the same five laid singly give five.
void tst_BRPrintsImageView::oneReloadForManyPictures()
{
    QVariantList records;
    for (int i = 0; i < 5; ++i)
        records << record(QStringLiteral("r%1").arg(i), QSize(300, 200));
    m_delegate.selectionChanges = 0;
    m_grid->addImagesWithAttributes(records, {1, 2, 1, 1, 3});
    QCOMPARE(m_delegate.selectionChanges, 1);
    QCOMPARE(m_grid->imageCount(), 5u);
    m_grid->removeAllImages();
    // Set to zero after the removal, so that a message sent by removeAllImages() itself is not
    // counted.
    m_delegate.selectionChanges = 0;
    for (const QVariant &each : records)
        m_grid->addImageWithAttributes(each.toMap(), 1);
    QCOMPARE(m_delegate.selectionChanges, 5);
}

void tst_BRPrintsImageView::countsAndTheOnlyGroup()
{
    const QVariantMap first = record(QStringLiteral("a"), QSize(300, 200));
    const QVariantMap second = record(QStringLiteral("b"), QSize(300, 200));
    m_grid->addImagesWithAttributes({first, second}, {1, 1});
    // The picture is found by its attributes, not by an index: the second one goes to 4 and the
    // first keeps its 1.
    m_grid->setImageCountForImageWithAttributes(4, second);
    QCOMPARE(m_grid->imageCountAtIndex(1), 4);
    QCOMPARE(m_grid->imageCountAtIndex(0), 1);
    // This picture was never laid in the grid, so its count of 9 must go nowhere and the sum stays
    // 1 + 4.
    m_grid->setImageCountForImageWithAttributes(9, record(QStringLiteral("c"), QSize(300, 200)));
    QCOMPARE(m_grid->imageCountAtIndex(0) + m_grid->imageCountAtIndex(1), 5);
    BRImageViewDataSource *source = m_grid->dataSource();
    // However many pictures there are, the data source answers with one group, number 0, which
    // starts at cell 0 and holds both cells. Its own attributes are empty.
    QCOMPARE(source->numberOfGoupsInImageView(m_grid), 1u);
    QCOMPARE(source->indexOfGroupNumber(0, m_grid), 0u);
    QCOMPARE(source->numberOfGroupAtIndex(1, m_grid), 0u);
    QCOMPARE(source->numberOfCellsInGroupAtIndex(0, m_grid), 2u);
    QVERIFY(source->imageViewNeedsGroupAtIndex(m_grid, 0).isEmpty());
}

void tst_BRPrintsImageView::copiesBadgeFromTwo()
{
    m_grid->addImagesWithAttributes({record(QStringLiteral("a"), QSize(300, 200)), record(QStringLiteral("b"), QSize(300, 200))},
                                    {1, 2});
    const QRectF frame(10, 10, 120, 80);
    // Draws nothing but the overlay of one cell on black, so any pixel that differs from the plain
    // image comes from the overlay. One copy must leave the image untouched, two must not.
    auto drawn = [&](int index) {
        QImage image(200, 120, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::black);
        QPainter painter(&image);
        cell(index);
        m_grid->imageDrawnAtIndex(painter, index, frame);
        return image;
    };
    QImage plain(200, 120, QImage::Format_ARGB32_Premultiplied);
    plain.fill(Qt::black);
    QCOMPARE(drawn(0), plain);
    QVERIFY(drawn(1) != plain);
}

void tst_BRPrintsImageView::editedCellHasNoOverlays()
{
    QVariantMap optimized = record(QStringLiteral("a"), QSize(300, 200));
    // value() returns a copy of the variant, but the shared pointer in it leads to the same print
    // info, so the change reaches the record. setUserInfo() is given the cut again beside the
    // optimization mark.
    optimized.value(QStringLiteral("PrintInfo")).value<LMPrintInfoPtr>()->setUserInfo(
        {{LMPrintInfoOptionKey, LMCutTypeClassic23}, {LMPrintInfoOptimizationKey, true}});
    m_grid->addImagesWithAttributes({optimized}, {3});
    LMPrintImageViewCell *edited = cell(0);
    edited->setPrintFromImage(blank(QSize(300, 200)));
    QImage plain(200, 120, QImage::Format_ARGB32_Premultiplied);
    plain.fill(Qt::black);
    QImage image = plain;
    {
        // The inner block ends the painter before the image is compared or assigned anew.
        QPainter painter(&image);
        m_grid->imageDrawnAtIndex(painter, 0, QRectF(10, 10, 120, 80));
    }
    // Proves that this cell does have overlays outside editing; without it the comparison at the
    // end would also pass for a cell that never draws one.
    QVERIFY(image != plain);
    edited->setEditing(true);
    image = plain;
    {
        QPainter painter(&image);
        m_grid->imageDrawnAtIndex(painter, 0, QRectF(10, 10, 120, 80));
    }
    QCOMPARE(image, plain);
}

// The grid is empty, so index 3 has no count. The call must log the index and the list's size and
// return instead of reading past the end. The image is left unfilled because the test looks at the
// log alone.
void tst_BRPrintsImageView::overlayForAMissingCount()
{
    QImage image(50, 50, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    ConsoleCapture console;
    m_grid->imageDrawnAtIndex(painter, 3, QRectF(0, 0, 40, 40));
    QVERIFY(console.text().contains(QStringLiteral("_imageCounts objectAtIndex 3 called with only count 0. Canceling operation.")));
}

// A fit print is never editable here, whatever its cut. A crop print is, except with cut paper or
// fit in; the variable cut also needs a picture that differs from its target size, see
// variablePrintAtItsTargetSize().
void tst_BRPrintsImageView::canEdit_data()
{
    QTest::addColumn<int>("operation");
    QTest::addColumn<int>("cut");
    QTest::addColumn<bool>("editable");
    QTest::newRow("crop, cut paper") << int(LMPrintOperationCrop) << int(LMCutTypeCutPaper) << false;
    QTest::newRow("crop, classic 2:3") << int(LMPrintOperationCrop) << int(LMCutTypeClassic23) << true;
    QTest::newRow("crop, variable with room") << int(LMPrintOperationCrop) << int(LMCutTypeVariable) << true;
    QTest::newRow("crop, fit in") << int(LMPrintOperationCrop) << int(LMCutTypeFitIn) << false;
    QTest::newRow("crop, overlap") << int(LMPrintOperationCrop) << int(LMCutTypeCutOverlap) << true;
    QTest::newRow("fit, classic 2:3") << int(LMPrintOperationFit) << int(LMCutTypeClassic23) << false;
    QTest::newRow("fit, overlap") << int(LMPrintOperationFit) << int(LMCutTypeCutOverlap) << false;
    QTest::newRow("fit, fit in") << int(LMPrintOperationFit) << int(LMCutTypeFitIn) << false;
}

void tst_BRPrintsImageView::canEdit()
{
    QFETCH(int, operation);
    QFETCH(int, cut);
    QFETCH(bool, editable);
    m_grid->addImagesWithAttributes({record(QStringLiteral("a"), QSize(300, 200), operation, cut)}, {1});
    LMPrintImageViewCell *printCell = cell(0);
    // Before it has a print the cell cannot be edited, even in the rows that end up editable.
    QVERIFY(!printCell->canEdit());
    printCell->setPrintFromImage(blank(QSize(300, 200)));
    QVERIFY(printCell->print());
    QCOMPARE(printCell->canEdit(), editable);
    // Border and hidden cut follow the operation and not the cut: a crop with fit in is not
    // editable, yet draws its border and hides its cut.
    QCOMPARE(printCell->drawPaperBorder(), operation == LMPrintOperationCrop);
    QCOMPARE(printCell->hideCut(), operation == LMPrintOperationCrop);
    // Editing is set in the rows that are not editable too, since setEditing() alone has to bring
    // the cut back into view.
    printCell->setEditing(true);
    QVERIFY(!printCell->hideCut());
}

// 300 x 100 pixels have the 3:1 shape of the 150 x 50 mm strip, so nothing is left over to move. A
// single extra pixel in either direction already makes the print editable.
void tst_BRPrintsImageView::variablePrintAtItsTargetSize_data()
{
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<bool>("editable");
    QTest::newRow("exactly the target size") << QSize(300, 100) << false;
    QTest::newRow("one pixel wider") << QSize(301, 100) << true;
    QTest::newRow("one pixel taller") << QSize(300, 101) << true;
}

void tst_BRPrintsImageView::variablePrintAtItsTargetSize()
{
    QFETCH(QSize, picture);
    QFETCH(bool, editable);
    // A strip of fixed length: 150 x 50 mm.
    m_format = std::make_shared<FakeFormat>(QSizeF(100, 50), 10.0f);
    // Equal lower and upper limits pin the variable length to 150, in place of the 100 the format
    // was built with.
    m_format->minWidth = 150;
    m_format->maxWidth = 150;
    m_grid->addImagesWithAttributes({record(QStringLiteral("v"), picture, LMPrintOperationCrop, LMCutTypeVariable)}, {1});
    LMPrintImageViewCell *printCell = cell(0);
    printCell->setPrintFromImage(blank(picture));
    QCOMPARE(printCell->canEdit(), editable);
}

void tst_BRPrintsImageView::deleteRemovesAllCopies_data()
{
    QTest::addColumn<int>("key");
    QTest::newRow("Delete") << int(Qt::Key_Delete);
    QTest::newRow("Backspace") << int(Qt::Key_Backspace);
}

// The counts 2 and 3 do not multiply the calls: a selected picture gives one call for all its
// copies, and the unselected b gives none. Only the last call asks for a refresh, so the grid is
// rebuilt once for the whole deletion.
void tst_BRPrintsImageView::deleteRemovesAllCopies()
{
    QFETCH(int, key);
    m_grid->addImagesWithAttributes({record(QStringLiteral("a"), QSize(300, 200)), record(QStringLiteral("b"), QSize(300, 200)),
                                     record(QStringLiteral("c"), QSize(300, 200))},
                                    {2, 1, 3});
    m_grid->selectCellAtIndex(2);
    m_grid->selectCellAtIndex(0);
    QTest::keyClick(m_grid, Qt::Key(key));
    QCOMPARE(m_delegate.calls, (QStringList{"remove c shown all wait", "remove a shown all refresh"}));
}

void tst_BRPrintsImageView::returnReachesOnlyTheDump()
{
    m_grid->addImagesWithAttributes({record(QStringLiteral("a"), QSize(300, 200))}, {1});
    m_grid->selectCellAtIndex(0);
    QTest::keyClick(m_grid, Qt::Key_Return);
    // The Enter key of the number pad arrives as a key code of its own with the keypad modifier,
    // so it is tried apart from Return.
    QTest::keyClick(m_grid, Qt::Key_Enter, Qt::KeypadModifier);
    QCOMPARE(m_delegate.calls, (QStringList{"dump", "dump"}));
}

void tst_BRPrintsImageView::dropsAndPastes()
{
    QMimeData paths;
    // The grid goes by the type of the data: the same drag with plain text is refused further
    // down.
    paths.setData(BRListTableView::PasteboardType, PropertyList::toXml(QVariant(QStringList{"/tmp/a.jpg"})));
    QDragEnterEvent enter(QPoint(30, 30), Qt::CopyAction, &paths, Qt::LeftButton, {});
    // A scroll area receives drags on its viewport, so the events go there, while the paste key
    // goes to the grid itself.
    QApplication::sendEvent(m_grid->viewport(), &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(30, 30), Qt::CopyAction, &paths, Qt::LeftButton, {});
    QApplication::sendEvent(m_grid->viewport(), &drop);
    QVERIFY(drop.isAccepted());
    QMimeData text;
    text.setText(QStringLiteral("words"));
    QDragEnterEvent refused(QPoint(30, 30), Qt::CopyAction, &text, Qt::LeftButton, {});
    QApplication::sendEvent(m_grid->viewport(), &refused);
    QVERIFY(!refused.isAccepted());
    QTest::keyClick(m_grid, Qt::Key_V, Qt::ControlModifier);
    // Neither drag enter event shows up here: the delegate hears of the drop, not of the drag that
    // leads to it.
    QCOMPARE(m_delegate.calls, (QStringList{"drop", "paste"}));
}

// The 900 x 300 picture is far wider than the 2:3 crop, which leaves room to drag it sideways.
// Returns null if the window does not appear or no print was made; callers check that first, since
// QVERIFY cannot be used in a function that returns a value.
LMPrintImageViewCell *tst_BRPrintsImageView::editedCell()
{
    m_grid->addImagesWithAttributes(
        {record(QStringLiteral("crop"), QSize(900, 300), LMPrintOperationCrop, LMCutTypeClassic23, true)}, {1});
    m_window->show();
    if (!QTest::qWaitForWindowExposed(m_window.get()))
        return nullptr;
    // Gives the grid time to paint. No test image is set on this cell, so its print has to come
    // from the grid's own work with the previews loaded beforehand.
    QTest::qWait(50);
    LMPrintImageViewCell *edited = cell(0);
    m_grid->selectCellAtIndex(0);
    edited->setEditing(true);
    m_grid->viewport()->update();
    QTest::qWait(50);
    return edited->print() ? edited : nullptr;
}

void tst_BRPrintsImageView::quickClickPostsNothing()
{
    LMPrintImageViewCell *edited = editedCell();
    QVERIFY(edited);
    int posts = 0;
    QObject observer;
    NotificationCenter::defaultCenter()->addObserver(&observer, BRPrintsImageView::PrintInfoChangedNotification,
                                                     [&](const Notification &) { ++posts; });
    // The content frame counts from the top of the scrolled content, mouse events from the top of
    // the viewport, so the scroll position is taken off.
    const QPointF centre = edited->contentFrame().center() - QPointF(0, m_grid->visibleRect().y());
    send(m_grid->viewport(), QEvent::MouseButtonPress, centre, Qt::LeftButton);
    QCOMPARE(m_grid->trackingCell(), edited);
    // Released at once, well before a crop period has passed: the press counts as a click,
    // tracking ends, and the cell stays in editing.
    send(m_grid->viewport(), QEvent::MouseButtonRelease, centre, Qt::LeftButton);
    QCOMPARE(posts, 0);
    QVERIFY(!m_grid->trackingCell());
    QVERIFY(edited->isEditing());
}

// Holding the button is enough to count as a change, even without a move: after three crop periods
// the release posts exactly one notification, with the print as its object.
void tst_BRPrintsImageView::heldPressPostsTheChange()
{
    LMPrintImageViewCell *edited = editedCell();
    QVERIFY(edited);
    QList<const void *> posted;
    QObject observer;
    NotificationCenter::defaultCenter()->addObserver(&observer, BRPrintsImageView::PrintInfoChangedNotification,
                                                     [&](const Notification &note) { posted << note.object; });
    const QPointF centre = edited->contentFrame().center() - QPointF(0, m_grid->visibleRect().y());
    send(m_grid->viewport(), QEvent::MouseButtonPress, centre, Qt::LeftButton);
    QTest::qWait(3 * BRPrintsImageView::CropPeriodMs);
    // Read while the button is still down, to show that the release itself does not shift the
    // picture.
    const QPointF offset = edited->printInfo()->offsetPercentage();
    send(m_grid->viewport(), QEvent::MouseButtonRelease, centre, Qt::LeftButton);
    QCOMPARE(posted, QList<const void *>{edited->print().get()});
    QCOMPARE(edited->printInfo()->offsetPercentage(), offset);
}

void tst_BRPrintsImageView::dragStopsAtTheEdge()
{
    LMPrintImageViewCell *edited = editedCell();
    QVERIFY(edited);
    const QPointF start = edited->contentFrame().center() - QPointF(0, m_grid->visibleRect().y());
    send(m_grid->viewport(), QEvent::MouseButtonPress, start, Qt::LeftButton);
    // A small step moves the picture and redraws its cell.
    send(m_grid->viewport(), QEvent::MouseMove, start + QPointF(4, 0), Qt::LeftButton);
    QCoreApplication::processEvents();
    const QPointF moved = edited->printInfo()->offsetPercentage();
    QVERIFY(moved.x() != 0);
    // Far beyond the edge the picture stops at the limit ...
    send(m_grid->viewport(), QEvent::MouseMove, start + QPointF(3000, 0), Qt::LeftButton);
    QTest::qWait(100);
    const QPointF limit = edited->printInfo()->offsetPercentage();
    // Either the offset has reached its full share of 1.0, or the picture has at least gone
    // further than the small step took it.
    QVERIFY(std::abs(limit.x()) == 1.0 || std::abs(limit.x()) > std::abs(moved.x()));
    // Reset after the wait, when the repaints of the previous move are done, so that a repaint
    // counted from here on belongs to the next move.
    m_grid->paints = 0;
    // ... and moving on changes and redraws nothing.
    send(m_grid->viewport(), QEvent::MouseMove, start + QPointF(6000, 0), Qt::LeftButton);
    // Repaints are queued and not immediate; without this wait the count would be zero even if the
    // move had asked for one.
    QTest::qWait(100);
    QCOMPARE(edited->printInfo()->offsetPercentage(), limit);
    QCOMPARE(m_grid->paints, 0);
    send(m_grid->viewport(), QEvent::MouseButtonRelease, start + QPointF(6000, 0), Qt::LeftButton);
}

void tst_BRPrintsImageView::dragStartsFromTheStoredOffset()
{
    LMPrintImageViewCell *edited = editedCell();
    QVERIFY(edited);
    // Moved before, by a drag on a print since made anew from a larger preview.
    edited->printInfo()->setOffsetPercentage(QPointF(-0.5, 0));
    // Makes the print anew after the offset was set, so the offset now lives in the print info and
    // the drag has to pick it up from there.
    edited->setPrintFromImage(edited->printImageForImage(edited->image()->bigImage()));
    const QPointF start = edited->contentFrame().center() - QPointF(0, m_grid->visibleRect().y());
    send(m_grid->viewport(), QEvent::MouseButtonPress, start, Qt::LeftButton);
    send(m_grid->viewport(), QEvent::MouseMove, start + QPointF(1, 0), Qt::LeftButton);
    send(m_grid->viewport(), QEvent::MouseButtonRelease, start + QPointF(1, 0), Qt::LeftButton);
    const QPointF moved = edited->printInfo()->offsetPercentage();
    // One pixel may shift the offset by less than 0.05. A drag that began from the middle would
    // end near 0 and fail, one from the stored -0.5 stays close to it.
    QVERIFY2(moved.x() < -0.45 && moved.x() > -0.55, qPrintable(QString::number(moved.x())));
}

// The press alone does it, no release follows: the cell loses its selection and its editing, and
// no crop drag begins.
void tst_BRPrintsImageView::rightClickDeselects()
{
    LMPrintImageViewCell *edited = editedCell();
    QVERIFY(edited);
    QVERIFY(edited->isSelected());
    const QPointF centre = edited->contentFrame().center() - QPointF(0, m_grid->visibleRect().y());
    send(m_grid->viewport(), QEvent::MouseButtonPress, centre, Qt::RightButton);
    QVERIFY(!edited->isSelected());
    QVERIFY(!edited->isEditing());
    QVERIFY(!m_grid->trackingCell());
}

void tst_BRPrintsImageView::cellTakesItsRecordsPrintInfo()
{
    const QVariantMap first = record(QStringLiteral("a"), QSize(300, 200));
    QVariantMap byFormat = record(QStringLiteral("b"), QSize(300, 200));
    // Leaves this record with a path and a cut but nothing that names a format.
    byFormat.remove(QStringLiteral("PrintInfo"));
    m_grid->addImagesWithAttributes({first, byFormat}, {1, 1});
    LMPrintImageViewCell *printCell = cell(0);
    printCell->setPrintFromImage(blank(QSize(300, 200)));
    // Compares the shared pointers: the cell must use the very object from the record, so that
    // offsets set by a drag reach it.
    QCOMPARE(printCell->printInfo(), first.value(QStringLiteral("PrintInfo")).value<LMPrintInfoPtr>());
    // The photo information panel gets the print.
    QCOMPARE(printCell->userInfoForObject()->value(QStringLiteral("Print")).value<LMPrintPtr>(), printCell->print());
    // Without a print info and a format: no print.
    ConsoleCapture console;
    LMPrintImageViewCell *orphan = cell(1);
    orphan->setPrintFromImage(blank(QSize(300, 200)));
    QVERIFY(!orphan->print());
    const QString log = console.text();
    QVERIFY(log.contains(QStringLiteral("no product defined for print.")));
    // Both messages must appear: the missing product does not keep the missing print info from
    // being reported.
    QVERIFY(log.contains(QStringLiteral("no printInfo defined for print.")));
}

// Makes a main() with a QApplication, which the widgets need. The moc include after it is required
// because the Q_OBJECT class is declared in a source file and not in a header.
QTEST_MAIN(tst_BRPrintsImageView)
#include "tst_BRPrintsImageView.moc"
