/*
 * Tests the spread editor, a view that shows a page of two sides, by sending it key, mouse and
 * menu events and by calling its commands. Most tests build a small spread from XML and show it
 * through SpreadEditor, whose recording delegate stands in for the book editor and whose binding
 * counter notes the calls for binding images. A selected element also selects the side it lies on,
 * and the commands act on that selection and on the point where the context menu opened. The later
 * tests use the fixture book with the real binding controller, which composes pictures on workers,
 * so they reset that shared controller before and after.
 */
#include "EditorsTestSupport.h"

#include "core/LMLocale.h"
#include "helpers/LMSpinner.h"
#include "designer/BREffect.h"
#include "designer/BRDPictureElement.h"
#include "images/BRImage.h"
#include "images/BRImagePool.h"
#include "images/LMImageUseTracker.h"
#include "layouts/BookBindingImagesController.h"
#include "model/product/BRProduct.h"
#include "renderer/BRRenderer.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QSemaphore>

#include <numbers>

using namespace designviewtest;
using namespace editorstest;

namespace {
// An inner spread of 200 × 100 mm: a left side with a filled frame and a
// label, a right side with a background picture and an empty frame. In a
// 400 × 200 view a millimetre is 2 points.
QByteArray bookViewSpreadXml(const QString &leftAttributes = {}, const QString &background = QStringLiteral("/pictures/sky.jpg"))
{
    // Children are placed relative to their own side: the right side begins at x = 100 mm, so its
    // empty frame at 20 to 60 mm covers 120 to 160 mm of the page. The arguments fill, in order,
    // the left side's attributes, its frame, its label, the background's path and the right frame.
    // They go in with one arg() call, so a percent sign inside a path is not taken for a
    // placeholder.
    return QStringLiteral(R"(<page_def client_h_center="100" client_v_center="50" client_h_size="200" client_v_size="100">
<print_def client_h_center="50" client_v_center="50" client_h_size="100" client_v_size="100" tag="1" %1>%2%3</print_def>
<print_def client_h_center="150" client_v_center="50" client_h_size="100" client_v_size="100" tag="2"><photo_def client_h_center="50" client_v_center="50" client_h_size="100" client_v_size="100"><file filename="%4"/></photo_def>%5</print_def></page_def>)")
        .arg(leftAttributes, frameXml(QRectF(10, 10, 60, 40), QStringLiteral("/pictures/a.jpg")),
             labelXml(QRectF(10, 70, 60, 20), QStringLiteral("Hello")), background, frameXml(QRectF(20, 20, 40, 40)))
        .toUtf8();
}

// The spread editor in a window, 400 × 200 points, showing a page.
struct SpreadEditor
{
    // Area and view have the same size, exactly the spread at 2 points a millimetre, so that at()
    // gives the right view points. QVERIFY only leaves the constructor when it fails, and the test
    // function itself runs on.
    explicit SpreadEditor(const BRDElementPtr &page) : window(QSize(400, 200), QSize(400, 200))
    {
        view()->setBookDelegate(&delegate);
        view()->setRootElement(page);
        QVERIFY(QTest::qWaitForWindowExposed(&window.area));
        // Forces one paint, so that a test starts with a view that has been drawn.
        view()->grab();
    }
    BRDBookView *view() const { return window.view; }
    // The accessors look the element up anew on each call and so follow a changed tree. They take
    // the first match in the order of the children, and one must exist: rightFrame() may not be
    // called once that frame has been deleted.
    BRDElementPtr leftSide() const { return view()->rootElement()->children().at(0); }
    BRDElementPtr rightSide() const { return view()->rootElement()->children().at(1); }
    BRDElementPtr leftFrame() const { return leftSide()->childrenWithType(BRDElement::PictureType, false).first(); }
    BRDElementPtr label() const { return leftSide()->childrenWithType(BRDElement::LabelType, false).first(); }
    BRDElementPtr rightFrame() const { return rightSide()->childrenWithType(BRDElement::PictureType, false).first(); }
    // Millimetres of the page to view points.
    static QPoint at(QPointF mm) { return (mm * 2.0).toPoint(); }

    // Declared before the window, so that the counter and the delegate exist before the view and
    // outlive it; the view keeps the delegate's address.
    CountingBindingCalls binding;
    RecordingBookDelegate delegate;
    ViewWindow<BRDBookView> window;
};

// Delivers a right click at a point of the view. sendEvent() returns only after the handler has
// run, so the selection can be checked straight away.
void sendContextMenu(QWidget *view, QPoint point)
{
    QContextMenuEvent event(QContextMenuEvent::Mouse, point, view->mapToGlobal(point));
    QApplication::sendEvent(view, &event);
}

// The captured lines as one text, used both for searching and as the message of a failed check.
QString logText(const designviewtest::LogCapture &log)
{
    return log.lines().join(QLatin1Char('\n'));
}

// Angles of elements are floats in radians, so callers round the result: a quarter turn, pi / 2,
// gives 90 only to within float precision.
double degrees(float radians)
{
    return radians * 180.0 / std::numbers::pi;
}
} // namespace

// Drives the spread editor through its own events: selection of the side,
// the context menu and its commands, the frame of the selected side and
// what the book editor hears.
class tst_BRDBookView : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void bookSetsTheRendererAndTheInsideCoverTarget();
    void commandsAreEnabledByTheSelection_data();
    void commandsAreEnabledByTheSelection();
    void rightClickSelectsBeforeTheMenuShows();
    void mouseUpEndingADropReachesNobody();
    void sendToBackLandsAboveTheBackground();
    void rotationStepsByKeyAndMenu();
    void frameFromAMenuPointOutsideTheView();
    void frameFromAMenuPointInsideTheView();
    void clearingContentLowersTheUseCount();
    void selectedSideIsFramedOnInnerPagesOnly();
    void printDefinitionSelection();
    void bindingImagesArriveAfterTheSpread();
    void coverIsWrappedOnAWorkerWhileTheSpreadIsEdited();
    void screenshots_data();
    void screenshots();

private:
    // Made before the folder and reset after it.
    std::unique_ptr<documentstest::DemoEdition> m_edition;
    std::unique_ptr<QTemporaryDir> m_dir;
};

void tst_BRDBookView::init()
{
    m_edition = std::make_unique<documentstest::DemoEdition>();
    m_dir = std::make_unique<QTemporaryDir>();
}

// Puts back what the tests share, once nothing is loading any more.
void tst_BRDBookView::cleanup()
{
    // Loaders may still be reading pictures from the folder or the edition, so both stay until the
    // loading system is idle.
    QVERIFY(BRImageLoadingSystem::sharedLoadingSystem()->waitUntilIdle(20000));
    m_dir.reset();
    m_edition.reset();
    // The use counts belong to a shared tracker and would carry over into the next test.
    LMImageUseTracker::resetForTests();
}

// Goes through setting and removing a book, the three cases of the inside cover's target, which
// are a cover without wings, a cover with wings and a book without pages, and at last the editor's
// own setBook().
void tst_BRDBookView::bookSetsTheRendererAndTheInsideCoverTarget()
{
    const BRBookPtr book = fixtureBook(m_dir->path());
    QVERIFY(book);
    // Counts from here on, which the check of flushImageCache at the end depends on.
    CountingBindingCalls binding;
    BRDBookViewCommon common;
    QCOMPARE(common.viewType(), QStringLiteral("Book"));
    common.setBook(book);
    QCOMPARE(common.renderer()->documentElementsSize(), book->documentElementsSize());
    QVERIFY(!common.renderer()->documentElementsSize().isEmpty());
    // Without a book the renderer scales by the shown element itself: the
    // zero size, and the same factor as the element alone gives.
    common.setBook(nullptr);
    QCOMPARE(common.renderer()->documentElementsSize(), QSizeF(0, 0));
    const BRDElement &cover = *book->pages().first();
    const QRectF area(0, 0, 400, 300);
    const float factor = common.renderer()->calculateScalingFactorForElement(cover, nullptr, area);
    QVERIFY(factor > 0);
    QCOMPARE(factor, common.renderer()->calculateScalingFactorForElementSize(cover.effectiveSize(), area));

    // Without wings the cover page carries the inside of the board.
    QVERIFY(!book->hasWings());
    {
        // Each case has its own capture in its own block, so that it sees only the messages of its
        // own call.
        designviewtest::LogCapture log;
        QCOMPARE(BRDBookViewCommon::insideCoverBindingTargetForBook(*book, false),
                 BRDElementPtr(book->coverPageElement()));
        QVERIFY2(logText(log).contains(QStringLiteral("Using page def size for insideCoverBinding {")),
                 qPrintable(logText(log)));
    }
    // With wings on the cover, a page the size of the cover without them, and nothing logged.
    {
        const BRDPageElementPtr cover = book->coverPageElement();
        const QSizeF size = cover->size();
        // Two wings 30 wide, one at each edge of the cover. On a cover 500 wide they would cover 0
        // to 30 and 470 to 500, with centres at 15 and 485.
        for (const double left : {0.0, size.width() - 30.0}) {
            auto wing = BRDPhotoElement::create();
            wing->setType(BRDElement::DecoType);
            wing->setImagePathForStorage(QStringLiteral("{Data}/Covers/CoverWing_%1.png").arg(left));
            wing->setCenter({left + 15.0, size.height() / 2.0});
            wing->setSize({30.0, size.height()});
            cover->addChild(wing);
        }
        // The wings are plain decoration elements until this call finds them, so it has to come
        // before the target is asked for.
        QVERIFY(book->locateAndHideWings());
        designviewtest::LogCapture log;
        const BRDElementPtr target = BRDBookViewCommon::insideCoverBindingTargetForBook(*book, false);
        QVERIFY(target);
        // The result is an element of its own and not the cover, since the cover still has the
        // size that includes the wings.
        QVERIFY(target != BRDElementPtr(cover));
        QCOMPARE(target->size(), book->coverSizeWithoutWings());
        QVERIFY2(!logText(log).contains(QStringLiteral("insideCoverBinding")), qPrintable(logText(log)));
    }
    // A book without pages has nothing to lay it out on, and says which book.
    const BRBookPtr empty = BRBook::create();
    designviewtest::LogCapture log;
    QVERIFY(!BRDBookViewCommon::insideCoverBindingTargetForBook(*empty, false));
    QVERIFY2(logText(log).contains(QStringLiteral("no binding drawing element for insideCoverBinding of book ")
                                 + empty->photoBookFolderName()),
             qPrintable(logText(log)));

    // The spread editor starts from an empty binding cache for each book.
    BRDBookView editor;
    QCOMPARE(editor.viewType(), QStringLiteral("BookEditor"));
    QCOMPARE(editor.bindingViewClassName(), QStringLiteral("BRDBookView"));
    editor.setBook(book);
    // The counter has been running since the start of the test, so exactly 1 also shows that none
    // of the calls before flushed the cache.
    QCOMPARE(binding.count(QStringLiteral("flushImageCache")), 1);
    QCOMPARE(editor.book(), book);
}

// The selection column is a key that the test turns into a spread and a selected element. A key
// that names no other element, such as "automatic" or "fixed page", leaves the left frame
// selected.
void tst_BRDBookView::commandsAreEnabledByTheSelection_data()
{
    QTest::addColumn<QString>("selection");
    QTest::addColumn<int>("command");
    QTest::addColumn<bool>("enabled");
    using C = BRDBookCommand;
    QTest::newRow("frame: add a frame") << "frame" << int(C::AddPhotoElement) << true;
    QTest::newRow("fixed page: add a frame") << "fixed page" << int(C::AddTextElement) << false;
    QTest::newRow("fixed side: add a frame") << "fixed side" << int(C::AddPhotoElement) << false;
    QTest::newRow("fixed side: bring to front") << "fixed side" << int(C::BringToFront) << false;
    QTest::newRow("fixed side: delete") << "fixed side" << int(C::DeleteElement) << false;
    QTest::newRow("frame: fit frame") << "zoomed frame" << int(C::FitFrameAroundImage) << true;
    // The picture already fits its frame here, so there is nothing to do. The row before doubles
    // the picture's size to enable the command.
    QTest::newRow("optimal frame: fit frame") << "frame" << int(C::FitFrameAroundImage) << false;
    QTest::newRow("label: fit frame") << "label" << int(C::FitFrameAroundImage) << false;
    QTest::newRow("frame: bring to front") << "frame" << int(C::BringToFront) << true;
    QTest::newRow("side: send to back") << "side" << int(C::SendToBack) << false;
    QTest::newRow("frame: delete") << "frame" << int(C::Delete) << true;
    QTest::newRow("side: delete") << "side" << int(C::DeleteElement) << false;
    QTest::newRow("label: rotate") << "label" << int(C::RotateClockwise) << true;
    QTest::newRow("unrotatable frame: rotate") << "unrotatable frame" << int(C::Rotate90DegreesClockwise) << false;
    QTest::newRow("side: rotate") << "side" << int(C::RotateCounterClockwise) << false;
    QTest::newRow("frame: clear content") << "frame" << int(C::ClearContent) << true;
    QTest::newRow("empty frame: clear content") << "empty frame" << int(C::ClearContent) << false;
    QTest::newRow("frame without effects: clear effects") << "frame" << int(C::ClearEffects) << false;
    QTest::newRow("frame with an effect: clear effects") << "effect frame" << int(C::ClearEffects) << true;
    // An effect alone is not enough: without a picture in the frame the command stays disabled.
    QTest::newRow("empty frame with an effect: clear effects") << "empty effect frame" << int(C::ClearEffects) << false;
    QTest::newRow("background: clear background") << "right frame" << int(C::ClearBackground) << true;
    // A white background counts as none. It differs from the row before only in the file name of
    // the background.
    QTest::newRow("white background: clear background") << "white background" << int(C::ClearBackground) << false;
    QTest::newRow("no background: clear background") << "frame" << int(C::ClearBackground) << false;
    QTest::newRow("frame: next layout, manual") << "frame" << int(C::ApplyNextLayout) << false;
    QTest::newRow("frame: next layout, automatic") << "automatic" << int(C::ApplyPreviousLayout) << true;
    QTest::newRow("frame: photo info") << "frame" << int(C::ShowPhotoInfo) << true;
    QTest::newRow("label: photo info") << "label" << int(C::ToggleInformation) << false;
    QTest::newRow("label: anything else") << "label" << int(C::Other) << true;
}

// Builds the state that the row names, selects the element and compares the answer of
// validateCommand() with the menu's action.
void tst_BRDBookView::commandsAreEnabledByTheSelection()
{
    QFETCH(QString, selection);
    QFETCH(int, command);
    QFETCH(bool, enabled);
    // Goes into the XML, since the side has to be fixed when the spread is built. The fixed page
    // is marked on the finished element instead.
    QString leftAttributes;
    if (selection == QLatin1String("fixed side"))
        leftAttributes = QStringLiteral("fixed=\"1\"");
    const QString background = selection == QLatin1String("white background") ? QStringLiteral("/lab/White.bmp")
                                                                               : QStringLiteral("/pictures/sky.jpg");
    const BRDElementPtr page = renderertest::design(bookViewSpreadXml(leftAttributes, background));
    if (selection == QLatin1String("fixed page"))
        page->setAttribute(QStringLiteral("1"), QStringLiteral("fixed_layout"));
    SpreadEditor editor(page);
    BRDBookView *view = editor.view();
    BRDElementPtr chosen = editor.leftFrame();
    // Points at the left frame for the whole test, even where another element is chosen below. The
    // element tree owns it.
    auto *frame = dynamic_cast<BRDPictureElement *>(chosen.get());
    if (selection == QLatin1String("label"))
        chosen = editor.label();
    else if (selection == QLatin1String("side"))
        chosen = editor.leftSide();
    else if (selection == QLatin1String("right frame") || selection == QLatin1String("white background"))
        chosen = editor.rightFrame();
    else if (selection == QLatin1String("empty frame") || selection == QLatin1String("empty effect frame"))
        chosen = editor.rightFrame();
    else if (selection == QLatin1String("zoomed frame"))
        frame->photoElement()->setSize(frame->size() * 2.0);
    else if (selection == QLatin1String("unrotatable frame"))
        frame->setRotatable(false);
    // Stepping through layouts is possible only with this switched on, which only the "automatic"
    // row does.
    view->setUseQuillet(selection == QLatin1String("automatic"));
    // Matches both "effect frame" and "empty effect frame", so the effect goes to the left frame
    // with its picture or to the empty right one.
    if (selection.endsWith(QLatin1String("effect frame")))
        dynamic_cast<BRDPictureElement *>(chosen.get())->setEffects({BREffect::zeroEffect()});
    if (selection == QLatin1String("effect frame"))
        frame->setEffects({BREffect::zeroEffect()});
    view->selectElement(chosen);
    // Starts after the selection, so that the lines come from the checks that follow.
    designviewtest::LogCapture log;
    // The selected side is the chosen element itself if that is a side, and otherwise its parent.
    // parent() gives a plain pointer, so shared_from_this() is needed for the comparison.
    QCOMPARE(view->selectedPrintDef(), BRDElementPtr(BRDElementPtr(chosen->type() == BRDElement::PrintType
                                                                       ? chosen
                                                                       : chosen->parent()->shared_from_this())));
    QCOMPARE(view->validateCommand(BRDBookCommand(command)), enabled);
    if (selection == QLatin1String("white background"))
        QVERIFY2(logText(log).contains(QStringLiteral("bg to remove is /lab/White.bmp")),
                 qPrintable(logText(log)));
    // The menu shows the same answer as it opens.
    if (QAction *action = view->actionForCommand(BRDBookCommand(command))) {
        // Emitted by hand: the actions are brought up to date on this signal, so the menu need not
        // open. Commands without an action skip this step.
        emit view->contextMenu()->aboutToShow();
        QCOMPARE(action->isEnabled(), enabled);
    }
}

void tst_BRDBookView::rightClickSelectsBeforeTheMenuShows()
{
    SpreadEditor editor(renderertest::design(bookViewSpreadXml()));
    BRDBookView *view = editor.view();
    // Starts with an element of the left side, so that a change to the right side can be told
    // apart.
    view->selectElement(editor.label());
    QCOMPARE(view->selectedPrintDef(), editor.leftSide());

    // Over empty space (below the page) nothing changes and no menu opens.
    editor.window.area.resize(400, 260);
    view->resize(400, 260);
    sendContextMenu(view, QPoint(200, 240));
    QVERIFY(!view->contextMenu()->isVisible());
    QCOMPARE(view->selectedElement(), editor.label());

    // Over the right frame: the frame and its side are selected before the menu shows.
    sendContextMenu(view, SpreadEditor::at(QPointF(140, 40)));
    // Checked without waiting, right after the event; only the menu itself is waited for. Its
    // actions would otherwise be enabled for the old selection.
    QCOMPARE(view->selectedElement(), editor.rightFrame());
    QCOMPARE(view->selectedPrintDef(), editor.rightSide());
    QVERIFY(editor.rightSide()->isSelected());
    QVERIFY(!editor.leftSide()->isSelected());
    QTRY_VERIFY(view->contextMenu()->isVisible());
    // The point is kept in the coordinates of the window and not of the view, hence the mapping.
    QCOMPARE(view->mouseDownPoint(), QPointF(view->mapTo(view->window(), SpreadEditor::at(QPointF(140, 40)))));
    // Enabled for the frame as it opened: an empty frame has nothing to clear.
    QVERIFY(!view->actionForCommand(BRDBookCommand::ClearContent)->isEnabled());
    QVERIFY(view->actionForCommand(BRDBookCommand::BringToFront)->isEnabled());
    QCOMPARE(view->actionForCommand(BRDBookCommand::DeleteElement)->text(), QStringLiteral("Delete"));
    view->contextMenu()->close();
}

// A release of the button that ends a drop must not be reported as a mouse-up to the delegate,
// while an ordinary one is reported once. The second half checks the commands that report in the
// same way.
void tst_BRDBookView::mouseUpEndingADropReachesNobody()
{
    // A view that can say a drop is under way.
    class DroppingView : public BRDBookView
    {
    public:
        // Sets the view's own flag, so that no real drag has to be run.
        void setDropping(bool dropping) { m_isDragging = dropping; }
        int designViewMouseUps = 0;
    };
    SpreadEditor editor(renderertest::design(bookViewSpreadXml()));
    // Shares the editor's delegate, and is declared after the editor so that it is destroyed
    // first.
    DroppingView view;
    view.setBookDelegate(&editor.delegate);
    view.resize(400, 200);
    view.setRootElement(renderertest::design(bookViewSpreadXml()));
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    view.selectElement(view.rootElement()->children().at(0)->children().at(0));
    // On the right side at (300, 160) in the view, below its empty frame, which ends at 60 mm.
    const QPoint inside = SpreadEditor::at(QPointF(150, 80));

    // Setting the root and selecting may have written to the log already.
    editor.delegate.log.clear();
    view.setDropping(true);
    QTest::mouseRelease(&view, Qt::LeftButton, {}, inside);
    QVERIFY(!editor.delegate.log.contains(QStringLiteral("bookViewReceivedMouseUpEvent")));

    view.setDropping(false);
    // The same release at the same point, now with the flag off, so only the flag can make the
    // difference.
    QTest::mouseRelease(&view, Qt::LeftButton, {}, inside);
    QCOMPARE(editor.delegate.log.count(QStringLiteral("bookViewReceivedMouseUpEvent")), 1);

    // Cut and delete end as a mouse-up does, for the editor to follow.
    editor.delegate.log.clear();
    editor.view()->selectElement(editor.rightFrame());
    editor.view()->performCommand(BRDBookCommand::DeleteElement);
    // Counts the frames directly, as rightFrame() has nothing to return any more.
    QCOMPARE(editor.rightSide()->childrenWithType(BRDElement::PictureType, false).size(), 0);
    QCOMPARE(editor.delegate.log.count(QStringLiteral("bookViewReceivedMouseUpEvent")), 1);
    editor.view()->selectElement(editor.label());
    editor.view()->cutSelection();
    // Two in all since the log was cleared: one for the delete and one for the cut.
    QCOMPARE(editor.delegate.log.count(QStringLiteral("bookViewReceivedMouseUpEvent")), 2);
}

// The order of the children is the order of drawing, with index 0 at the back. The background is
// an ordinary child of type PhotoType, so sending to back has to look for it and stop above it.
void tst_BRDBookView::sendToBackLandsAboveTheBackground()
{
    SpreadEditor editor(renderertest::design(bookViewSpreadXml()));
    BRDBookView *view = editor.view();
    // The right side starts as background, frame. Adding gives background, frame, added, and
    // sending back gives background, added, frame.
    const BRDElementPtr side = editor.rightSide();
    // A second frame on top, then sent back: it lands right above the background.
    view->selectElement(editor.rightFrame());
    view->performCommand(BRDBookCommand::AddPhotoElement);
    const BRDElementPtr added = view->selectedElement();
    // A new frame is selected at once and goes to the end of the list, in front of everything
    // else.
    QCOMPARE(side->indexOfElement(added.get()), side->numberOfChildren() - 1);
    view->performCommand(BRDBookCommand::SendToBack);
    QCOMPARE(side->childAtIndex(0)->type(), int(BRDElement::PhotoType));
    QCOMPARE(side->childAtIndex(1), added);
    // An element that sits below the background comes up above it, never below.
    side->setIndexOfChild(added, 0);
    // Confirms the starting point: the element now lies at 0, beneath the background at 1.
    QCOMPARE(side->childAtIndex(1)->type(), int(BRDElement::PhotoType));
    view->performCommand(BRDBookCommand::SendToBack);
    QCOMPARE(side->childAtIndex(0)->type(), int(BRDElement::PhotoType));
    QCOMPARE(side->childAtIndex(1), added);
    // Bring to front puts it last; a side without background sends to index 0.
    view->performCommand(BRDBookCommand::BringToFront);
    QCOMPARE(side->childAtIndex(side->numberOfChildren() - 1), added);
    // The left side has no background, so here the lowest place is free for the frame.
    view->selectElement(editor.leftFrame());
    view->performCommand(BRDBookCommand::SendToBack);
    QCOMPARE(editor.leftSide()->childAtIndex(0), editor.leftFrame());
}

// Each step builds on the angle that the one before has left: 0, 1, 6, 1, 0, 90 degrees. Leaving
// one out shifts all the later values.
void tst_BRDBookView::rotationStepsByKeyAndMenu()
{
    SpreadEditor editor(renderertest::design(bookViewSpreadXml()));
    BRDBookView *view = editor.view();
    view->setFocus();
    view->selectElement(editor.leftFrame());
    // Keeps hold of the one element whose angle is read after each step.
    const BRDElementPtr frame = editor.leftFrame();
    // The first press turns 1 degree, each repeat of the held key 5.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_BracketRight, Qt::NoModifier, QStringLiteral("]"));
    QApplication::sendEvent(view, &press);
    // Rounded, because the angle is a float in radians and does not come back as a whole number of
    // degrees.
    QCOMPARE(qRound(degrees(frame->angle())), 1);
    // The last argument marks the event as an automatic repeat of a held key, which makes the step
    // 5 degrees: 1 + 5 = 6.
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_BracketRight, Qt::NoModifier, QStringLiteral("]"), true);
    QApplication::sendEvent(view, &repeat);
    QCOMPARE(qRound(degrees(frame->angle())), 6);
    QKeyEvent back(QEvent::KeyPress, Qt::Key_BracketLeft, Qt::NoModifier, QStringLiteral("["), true);
    QApplication::sendEvent(view, &back);
    QCOMPARE(qRound(degrees(frame->angle())), 1);
    // A menu command counts as a first press.
    view->actionForCommand(BRDBookCommand::RotateCounterClockwise)->trigger();
    // One degree back from 1, not five, so the repeat just before has no effect on the menu
    // command.
    QCOMPARE(qRound(degrees(frame->angle())), 0);
    view->actionForCommand(BRDBookCommand::Rotate90DegreesClockwise)->trigger();
    QCOMPARE(qRound(degrees(frame->angle())), 90);
}

void tst_BRDBookView::frameFromAMenuPointOutsideTheView()
{
    SpreadEditor editor(renderertest::design(bookViewSpreadXml()));
    BRDBookView *view = editor.view();
    // No menu opened yet: the point lies outside the view.
    view->selectElement(editor.leftFrame());
    // Begins after the selection, so that it holds only what adding the frame posts.
    designviewtest::NotificationLog edits(BRDElement::WasEditedNotification);
    view->performCommand(BRDBookCommand::AddPhotoElement);
    const BRDElementPtr added = view->selectedElement();
    QVERIFY(added != editor.leftFrame());
    // The new frame joins the side of the selected element, since there is no menu point to go by.
    QCOMPARE(added->parent(), editor.leftSide().get());
    QCOMPARE(added->size(), QSizeF(80, 60));
    // Centre minus half the frame's size plus 10: the frame's corner (10, 10) plus 10,
    // then kept inside the side.
    const QRectF left = editor.leftFrame()->frame();
    // The left frame is 60 × 40 at (10, 10), so its centre is (40, 30). Taking off (30, 20) and
    // adding 10 to each gives (20, 20).
    const QPointF expected = left.center() - QPointF(left.width() / 2, left.height() / 2) + QPointF(10, 10);
    // A frame of 80 × 60 centred on (20, 20) would stick out at the left and the top. Half its
    // size, (40, 30), is the smallest centre that keeps it inside, and so the result here.
    QCOMPARE(added->center(), QPointF(std::max(expected.x(), 40.0), std::max(expected.y(), 30.0)));
    QVERIFY(!edits.objects.isEmpty());
    // The last edit posted is for the new frame and not for the one selected before.
    QCOMPARE(edits.objects.last(), static_cast<const void *>(added.get()));
}

void tst_BRDBookView::frameFromAMenuPointInsideTheView()
{
    SpreadEditor editor(renderertest::design(bookViewSpreadXml()));
    BRDBookView *view = editor.view();
    // The menu opened over the right frame at (140, 40) mm: the label goes there.
    sendContextMenu(view, SpreadEditor::at(QPointF(140, 40)));
    // The menu has to have opened at the point, as the command takes its place from there.
    QTRY_VERIFY(view->contextMenu()->isVisible());
    view->actionForCommand(BRDBookCommand::AddTextElement)->trigger();
    view->contextMenu()->close();
    const BRDElementPtr added = view->selectedElement();
    QCOMPARE(added->type(), int(BRDElement::LabelType));
    // The point decides the side too: it lies over the right one.
    QCOMPARE(added->parent(), editor.rightSide().get());
    QCOMPARE(added->size(), QSizeF(80, 20));
    // Relative to the side: 140 - 100 = 40 across and 40 down. The label is 80 wide and so reaches
    // from 0 to 80, which needs no shift.
    QCOMPARE(added->center(), QPointF(40, 40));
}

void tst_BRDBookView::clearingContentLowersTheUseCount()
{
    SpreadEditor editor(renderertest::design(bookViewSpreadXml()));
    // The use count is kept for each product and picture together, so the delegate has to name a
    // product.
    editor.delegate.product = LMProductModel::sharedModel()->rootProduct()->childForProductIDPath(
        documentstest::DemoProductPath);
    QVERIFY(editor.delegate.product);
    // The path is the one that bookViewSpreadXml() gives to the left frame.
    const QString key =
        LMImageUseTracker::keyForProduct(editor.delegate.product->productIDPath(), QStringLiteral("/pictures/a.jpg"));
    // Starts at 2, so that a count lowered by one can be told from one that was wiped.
    LMImageUseTracker::sharedTracker()->setUseCount(2, key);
    BRDBookView *view = editor.view();
    view->selectElement(editor.leftFrame());
    view->performCommand(BRDBookCommand::ClearContent);
    QCOMPARE(LMImageUseTracker::sharedTracker()->useCountForKey(key), 1);
    QVERIFY(editor.leftFrame()->isEmpty());
    // The frame is empty now, so the command disables itself.
    QVERIFY(!view->validateCommand(BRDBookCommand::ClearContent));
}

// Reads the colour of the side's frame from a grabbed picture, first on an inner spread and then
// on the cover, and counts the calls for the inside cover in both cases.
void tst_BRDBookView::selectedSideIsFramedOnInnerPagesOnly()
{
    const BRBookPtr book = fixtureBook(m_dir->path());
    QVERIFY(book);
    CountingBindingCalls binding;
    binding.hasImages = false;
    RecordingBookDelegate delegate;
    ViewWindow<BRDBookView> window(QSize(600, 300), QSize(600, 300));
    BRDBookView *view = window.view;
    view->setBookDelegate(&delegate);
    // A white ground cannot be mistaken for the orange of the frame.
    view->setBackgroundColor(Qt::white);
    view->setBook(book);
    QVERIFY(QTest::qWaitForWindowExposed(&window.area));

    // An inner spread: the right side selected, its frame orange 1 point inside.
    view->setRootElement(book->pageAtIndex(2));
    // A new root selects its left side, so selecting the right one shows that the frame follows
    // the selection.
    QCOMPARE(view->selectedPrintDef(), BRDElementPtr(book->pageAtIndex(2)->leftPrintElement()));
    view->selectPrintDef(book->pageAtIndex(2)->rightPrintElement());
    QImage image = view->grab().toImage();
    // Read after the grab, so that it belongs to the picture just drawn.
    const QRect side = view->selectedPrintDef()->drawingRect().toRect();
    QVERIFY(!side.isEmpty());
    const QColor orange = QColor::fromRgbF(1.0f, 0.5f, 0.0f);
    // The middle of the top edge, one row inside, where the line of the frame runs.
    const QPoint probe(side.center().x(), side.top() + 1);
    QCOMPARE(image.pixelColor(probe).red(), orange.red());
    // Half of 255 is 127.5 and may end up as 127 or 128, so green gets a tolerance of 1.
    QVERIFY(qAbs(image.pixelColor(probe).green() - orange.green()) <= 1);
    QCOMPARE(image.pixelColor(probe).blue(), 0);
    QVERIFY(binding.count(QStringLiteral("hasInsideCover")) > 0);
    QVERIFY(delegate.log.contains(QStringLiteral("bookViewChangedBounds")));

    // The cover: no frame of the side, and the inside of the board is not asked for.
    binding.calls.clear();
    view->setRootElement(book->coverPageElement());
    image = view->grab().toImage();
    const QRect coverSide = view->selectedPrintDef()->drawingRect().toRect();
    // Looks along the same row inside the top edge, at every seventh point and clear of the
    // corners. A frame would show at each of them, whatever the cover's own picture is.
    for (int x = coverSide.left() + 2; x < coverSide.right() - 2; x += 7) {
        const QColor pixel = image.pixelColor(x, coverSide.top() + 1);
        QVERIFY2(!(pixel.red() == 255 && qAbs(pixel.green() - orange.green()) <= 1 && pixel.blue() == 0),
                 qPrintable(QStringLiteral("orange at %1").arg(x)));
    }
    // The inside of the board shows only beside an inner spread, so on the cover the view must not
    // even ask for it.
    QCOMPARE(binding.count(QStringLiteral("hasInsideCover")), 0);
    QCOMPARE(binding.count(QStringLiteral("drawInsideCover")), 0);
}

void tst_BRDBookView::printDefinitionSelection()
{
    SpreadEditor editor(renderertest::design(bookViewSpreadXml()));
    BRDBookView *view = editor.view();
    // A new root selects its first side.
    QCOMPARE(view->selectedPrintDef(), editor.leftSide());
    // The other side of the spread, counted from the selected one.
    QCOMPARE(view->opposingPrintDef(), editor.rightSide());
    // Anything but a side is ignored.
    view->selectPrintDef(editor.leftFrame());
    // A frame is not a side, so the call leaves the selection as it was.
    QCOMPARE(view->selectedPrintDef(), editor.leftSide());
    view->selectElementInDef(editor.rightSide());
    // The background is the first child of this side, yet the frame is what gets selected.
    QCOMPARE(view->selectedElement(), editor.rightFrame());
    QCOMPARE(view->selectedPrintDef(), editor.rightSide());
    view->selectPrintDef(nullptr);
    // With no side selected there is no opposite one either, and the old side loses its mark.
    QVERIFY(!view->opposingPrintDef());
    QVERIFY(!editor.rightSide()->isSelected());
    view->selectFirstPrintDef();
    QCOMPARE(view->selectedPrintDef(), editor.leftSide());
    // Changing the element ends with the notifications of an edit.
    designviewtest::NotificationLog redraws(BRDView::PageNeedsDisplayNotification);
    view->setModifiedElement(editor.leftFrame());
    // Exactly one redraw request for one change.
    QCOMPARE(redraws.objects.size(), 1);
    // The loading indicator sits in the middle.
    view->startLoadingAnimation();
    QVERIFY(view->spinner()->isVisible());
    QCOMPARE(view->spinner()->geometry().center(), view->rect().center());
    view->stopLoadingAnimation();
    QVERIFY(!view->spinner()->isVisible());
}

namespace {
// The spread editor in its window showing the book's first inner spread.
BRDBookView *showSpread(ViewWindow<BRDBookView> &window, RecordingBookDelegate &delegate, const BRBookPtr &book,
                        const QColor &background)
{
    BRDBookView *view = window.view;
    // The view keeps this address, so callers declare the delegate before the window to have it
    // destroyed later.
    view->setBookDelegate(&delegate);
    view->setBackgroundColor(background);
    view->setBook(book);
    view->setRootElement(book->pageAtIndex(2));
    return view;
}

// Counts the paints a widget gets.
class PaintCounter : public QObject
{
public:
    int paints = 0;
    bool eventFilter(QObject *, QEvent *event) override
    {
        // Adds one for a paint event and nothing for others.
        paints += event->type() == QEvent::Paint ? 1 : 0;
        // Lets the event go on to the widget; returning true would keep it from painting.
        return false;
    }
};

// The darkness of a vertical band: the sum of 255 - grey over its pixels.
qint64 bandDarkness(const QImage &image, int x, int width)
{
    // White adds 0 and black 255 for each pixel, so a black band 8 wide and 360 high gives 255 × 8
    // × 360 = 734,400. The band has to lie inside the image.
    qint64 darkness = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int dx = 0; dx < width; ++dx)
            darkness += 255 - qGray(image.pixel(x + dx, y));
    return darkness;
}
} // namespace

// The spread's binding images are composed on a worker: the spread is drawn
// without them while the worker is held, and again with the gutter's
// shadow once they arrive, without anyone asking.
void tst_BRDBookView::bindingImagesArriveAfterTheSpread()
{
    // The controller is shared, and pictures left in its cache would be there at the first paint,
    // with nothing to wait for.
    BookBindingImagesController::resetForTests();
    BookBindingImagesController *bindings = BookBindingImagesController::sharedController();
    Error error;
    QVERIFY(bindings->loadBookBindingImagesFromBookPackagesWithError(&error));
    // Starts without permits, so a worker stops in the hook until the test releases it.
    QSemaphore gate;
    // Runs before each composition. It refers to the local semaphore, so it is taken out again
    // before the test ends.
    bindings->setBeforeComposingForTests([&gate](const QString &) { gate.acquire(); });
    const BRBookPtr book = fixtureBook(m_dir->path());
    QVERIFY(book);
    RecordingBookDelegate delegate;
    ViewWindow<BRDBookView> window(QSize(640, 360), QSize(640, 360));
    BRDBookView *view = showSpread(window, delegate, book, Qt::white);
    QVERIFY(QTest::qWaitForWindowExposed(&window.area));
    // Grabbed while the worker is held, so this is the spread without its binding images.
    const QImage without = view->grab().toImage();
    // Proves that the view has asked for compositions and that they are really being held.
    QVERIFY(bindings->pendingCompositionCount() > 0);
    // Installed after the first grab, whose own paint would otherwise count.
    PaintCounter counter;
    view->installEventFilter(&counter);
    // Each composition takes one permit, so there are plenty for those waiting and for any asked
    // for later.
    gate.release(100);
    bindings->waitForCompositions();
    // No call here asks for a paint. It has to come from the finished images through the event
    // loop, which this macro runs.
    QTRY_VERIFY(counter.paints > 0);
    const QImage with = view->grab().toImage();
    // The spread lies in the middle of the view.
    const int gutter = view->width() / 2 - 4;
    // Compares the sum over a strip 8 points wide, as a soft shadow may darken single pixels only
    // slightly. In a view 640 wide the strip covers columns 316 to 323.
    QVERIFY2(bandDarkness(with, gutter, 8) > bandDarkness(without, gutter, 8),
             qPrintable(QStringLiteral("%1 <= %2").arg(bandDarkness(with, gutter, 8)).arg(bandDarkness(without, gutter, 8))));
    // The counter is a local object, so the view lets go of it first.
    view->removeEventFilter(&counter);
    bindings->setBeforeComposingForTests({});
    BookBindingImagesController::resetForTests();
}

// The cover's wrapped binding picture is rendered on a composing worker from
// a copy of the cover while the spread editor goes on drawing and the
// customer goes on editing the cover on the main thread.
void tst_BRDBookView::coverIsWrappedOnAWorkerWhileTheSpreadIsEdited()
{
    BookBindingImagesController::resetForTests();
    BookBindingImagesController *bindings = BookBindingImagesController::sharedController();
    Error error;
    QVERIFY(bindings->loadBookBindingImagesFromBookPackagesWithError(&error));
    const BRBookPtr book = fixtureBook(m_dir->path());
    QVERIFY(book);
    RecordingBookDelegate delegate;
    ViewWindow<BRDBookView> window(QSize(640, 360), QSize(640, 360));
    BRDBookView *view = showSpread(window, delegate, book, Qt::white);
    // showSpread() has put an inner spread in the view; this replaces it with the first page.
    view->setRootElement(book->pageAtIndex(0));
    QVERIFY(QTest::qWaitForWindowExposed(&window.area));
    // Each round changes the size and paints at once without waiting, so that drawing can overlap
    // with compositions still running. The view grows from 640 × 360 to 664 × 372.
    for (int round = 0; round < 3; ++round) {
        view->resize(view->size() + QSize(8, 4));
        view->repaint();
        QCoreApplication::processEvents();
    }
    bindings->waitForCompositions();
    // Delivers what the workers have posted to the main thread, so that the next paint can use it.
    QCoreApplication::processEvents();
    view->repaint();
    // The repaint may have started further compositions, so this waits for them as well before the
    // cache is counted.
    bindings->waitForCompositions();
    QVERIFY(bindings->cachedImageCount() > 0);
    BookBindingImagesController::resetForTests();
}

void tst_BRDBookView::screenshots_data()
{
    QTest::addColumn<QString>("language");
    QTest::newRow("English") << "English";
    QTest::newRow("German") << "de";
}

// The spread editor on the demo book with its right side selected and the
// context menu open over a frame, for a look.
void tst_BRDBookView::screenshots()
{
    QFETCH(QString, language);
    // Before the view is made, so that its menu takes its texts from this language.
    LMLocale::resetForTests({language});
    const BRBookPtr book = fixtureBook(m_dir->path());
    QVERIFY(book);
    RecordingBookDelegate delegate;
    ViewWindow<BRDBookView> window(QSize(640, 360), QSize(640, 360));
    BRDBookView *view = showSpread(window, delegate, book, QColor(0xE6, 0xEC, 0xF2));
    view->selectPrintDef(book->pageAtIndex(2)->rightPrintElement());
    QVERIFY(QTest::qWaitForWindowExposed(&window.area));
    // Loads the pictures of the whole book on this thread, so that no frame is still waiting for
    // its picture in the screenshot.
    for (const BRDPhotoElementPtr &photo : book->photoBookElement()->allPhotoElements())
        if (!photo->imagePath().isEmpty())
            if (const std::shared_ptr<BRImage> image = BRImagePool::pool()->imageForPath(photo->imagePath()))
                image->synchron_loadBigImage();
    QCoreApplication::processEvents();
    // The pixmap is dropped. Painting gives the elements their drawing rectangles, which the menu
    // point is taken from.
    view->grab();
    const BRDElementList frames = book->pageAtIndex(2)->rightPrintElement()->childrenWithType(BRDElement::PictureType, true);
    QVERIFY(!frames.isEmpty());
    const QPoint over = frames.first()->drawingRect().center().toPoint();
    sendContextMenu(view, over);
    QTRY_VERIFY(view->contextMenu()->isVisible());
    // Wide enough for the view, a gap of 20 and the menu, and as high as the higher of the two.
    // The menu is therefore painted at x = 660.
    QImage shot(QSize(640 + 20 + view->contextMenu()->width(), std::max(360, view->contextMenu()->height())),
                QImage::Format_RGB32);
    shot.fill(Qt::white);
    {
        // Has its own block, so that painting has ended before the image is saved.
        QPainter painter(&shot);
        painter.drawPixmap(0, 0, window.area.grab());
        painter.drawPixmap(660, 0, view->contextMenu()->grab());
    }
    view->contextMenu()->close();
    QDir folder(QCoreApplication::applicationDirPath() + QStringLiteral("/../screenshots"));
    // Makes the folder itself if it is missing; it lies beside the folder of the test program.
    QVERIFY(folder.mkpath(QStringLiteral(".")));
    QVERIFY(shot.save(folder.filePath(
        QStringLiteral("spread-editor-%1.png").arg(language == QLatin1String("de") ? "de" : "en"))));
}

// The test class is declared in this source file, so its moc output follows below it.
QTEST_MAIN(tst_BRDBookView)
#include "tst_BRDBookView.moc"
