/*
 * Runs the commands that join two facing pages into one double page and split it again, and checks
 * where frames, texts and background pictures end up. Most tests build a Spread on one page of a
 * fixture book, ask it for a BRSpreadCommands, run the command and then inspect the page's print
 * elements and the selection. The distribution rules are tested without a book or a view, by
 * passing bare print elements to the static splitDoubleSidedPrintDef. Qt Test creates a new book
 * for every test and data row, so the edits made by one do not reach the next.
 */
#include "EditorsTestSupport.h"

#include "designer/BRDCutAreaElement.h"
#include "designer/BRDPhotoElement.h"
#include "designer/BRDPictureElement.h"
#include "designer/BRDTextElement.h"
#include "editors/BRSpreadCommands.h"

using namespace designviewtest;
using namespace editorstest;

namespace {
// The default size gives a frame a half width of 10. The expected positions in
// splittingDistributes_data depend on it: a frame flush with an edge has its centre 10 away from
// that edge.
BRDElementPtr frameAt(QPointF centre, QSizeF size = {20, 20})
{
    const BRDPictureElementPtr frame = BRDPictureElement::create();
    frame->setType(BRDElement::PictureType);
    frame->setCenter(centre);
    frame->setSize(size);
    return frame;
}

// Takes the side's rectangle in double page coordinates and stores it as centre and size.
// QRectF(110, 0, 100, 100) becomes a side centred at (160, 50).
BRDPrintElementPtr sideWithFrame(QRectF rect)
{
    const BRDPrintElementPtr side = BRDPrintElement::create();
    side->setType(BRDElement::PrintType);
    side->setCenter(rect.center());
    side->setSize(rect.size());
    return side;
}

// The spread editor on a page of the fixture book, with the page list beside it.
struct Spread
{
    Spread(const BRBookPtr &book, int index) : editor(QSize(400, 200), QSize(400, 200)), list(QSize(200, 300), QSize(200, 100))
    {
        // The view is given the address of a member. The delegate is declared before the editor,
        // so it is destroyed after it; keep that order.
        editor.view->setBookDelegate(&delegate);
        editor.view->setBook(book);
        editor.view->setRootElement(book->pageAtIndex(index));
        list.view->setBook(book);
        page = book->pageAtIndex(index);
        const BRDElementList sides = page->childrenWithType(BRDElement::PrintType, false);
        // Selects the first print element of the page, which is the left or only one, or nothing
        // when the page has none. The commands depend on this selection: the "nothing selected"
        // row expects both to be disabled.
        editor.view->selectPrintDef(sides.isEmpty() ? nullptr : sides.first());
    }
    BRSpreadCommands commands() { return BRSpreadCommands(*editor.view, list.view); }

    CountingBindingCalls binding;
    RecordingBookDelegate delegate;
    ViewWindow<BRDBookView> editor;
    ViewWindow<BRBookListView> list;
    BRDPageElementPtr page;
};

// Describes the page's content independently of which side holds it: the search goes through all
// levels and the result is sorted. Duplicates stay in the list, so a lost or doubled element
// changes it. A frame without a photo is listed as "frame " with no file name.
QStringList framesAndTexts(const BRDElementPtr &page)
{
    QStringList found;
    for (const BRDElementPtr &element : page->childrenWithType(BRDElement::PictureType, true)) {
        const BRDPhotoElementPtr photo = std::dynamic_pointer_cast<BRDPhotoElement>(element->photoElement());
        found << QStringLiteral("frame %1").arg(photo ? QFileInfo(photo->imagePath()).fileName() : QString());
    }
    for (const BRDElementPtr &element : page->childrenWithType(BRDElement::LabelType, true))
        found << QStringLiteral("text %1").arg(std::dynamic_pointer_cast<BRDTextElement>(element)->contents());
    found.sort();
    return found;
}

// Every frame of the page filled with a picture of its own, every label with a text of its own.
void fillPage(const BRDPageElementPtr &page, const QString &folder)
{
    // Has to come first, so that the loop below finds a photo element for the frames that had
    // none.
    page->createPhotoElements();
    int number = 0;
    for (const BRDPhotoElementPtr &photo : page->allPhotoElements())
        photo->setImagePath(documentstest::writePicture(folder + QStringLiteral("/fill%1.jpg").arg(number++), Qt::cyan),
                            true);
    // The counter runs on from the pictures, so no number is used twice. With two pictures, the
    // files are fill0.jpg and fill1.jpg and the first label reads "Text 2".
    for (const BRDElementPtr &element : page->childrenWithType(BRDElement::LabelType, true))
        std::dynamic_pointer_cast<BRDTextElement>(element)->setContents(QStringLiteral("Text %1").arg(number++));
}
} // namespace

// Combines and splits spreads of the fixture book through the spread editor,
// and distributes a double page's elements onto halves with a gap between them.
class tst_BRSpreadCommands : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls init before and cleanup after each test function, and once per row for those
    // with a _data function.
    void init();
    void cleanup();
    void enabling_data();
    void enabling();
    void combiningShiftsTheRightPage();
    void splittingDistributes_data();
    void splittingDistributes();
    void splittingLeavesCutAreasAndTheBackground();
    void aBackgroundPictureGoesToBothHalves();
    void combineThenSplitKeepsEveryFrameAndText();
    void screenshot();

private:
    // Members are destroyed in reverse order, so the book goes before the folder it was made in,
    // and the edition goes last. cleanup keeps the same order.
    std::unique_ptr<documentstest::DemoEdition> m_edition;
    std::unique_ptr<QTemporaryDir> m_dir;
    BRBookPtr m_book;
};

void tst_BRSpreadCommands::init()
{
    m_edition = std::make_unique<documentstest::DemoEdition>();
    m_dir = std::make_unique<QTemporaryDir>();
    m_book = fixtureBook(m_dir->path());
    QVERIFY(m_book);
}

void tst_BRSpreadCommands::cleanup()
{
    // Pictures may still be loading from the temporary folder, so the loader must be idle before
    // the book and the folder are removed.
    QVERIFY(BRImageLoadingSystem::sharedLoadingSystem()->waitUntilIdle(20000));
    m_book.reset();
    m_dir.reset();
    m_edition.reset();
}

void tst_BRSpreadCommands::enabling_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<bool>("fixed");
    QTest::addColumn<bool>("selected");
    QTest::addColumn<bool>("combine");
    QTest::addColumn<bool>("split");
    // In the fixture book, page 3 has two sides, page 5 is a double page and page 0 is the cover.
    // Fixed layout turns off whichever command the page would otherwise allow.
    QTest::newRow("two sides") << 3 << false << true << true << false;
    QTest::newRow("a double page") << 5 << false << true << false << true;
    QTest::newRow("the cover") << 0 << false << true << false << false;
    QTest::newRow("two sides of fixed layout") << 3 << true << true << false << false;
    QTest::newRow("a double page of fixed layout") << 5 << true << true << false << false;
    QTest::newRow("nothing selected") << 3 << false << false << false << false;
}

void tst_BRSpreadCommands::enabling()
{
    QFETCH(int, page);
    QFETCH(bool, fixed);
    QFETCH(bool, selected);
    QFETCH(bool, combine);
    QFETCH(bool, split);
    Spread spread(m_book, page);
    // The attribute and the selection are changed before the commands object is made, so it is
    // asked about the final state.
    if (fixed)
        spread.page->setAttribute(1, QStringLiteral("fixed_layout"));
    if (!selected)
        spread.editor.view->selectPrintDef(nullptr);
    BRSpreadCommands commands = spread.commands();
    QCOMPARE(commands.canCombineToDoublePage(), combine);
    QCOMPARE(commands.canSplitDoublePage(), split);
}

void tst_BRSpreadCommands::combiningShiftsTheRightPage()
{
    Spread spread(m_book, 3);
    const double width = spread.page->size().width();
    const BRDPrintElementPtr left = spread.page->leftPrintElement();
    const BRDPrintElementPtr right = spread.page->rightPrintElement();
    // Positions are relative to the side that holds the frame, so x = 30 on the right side is
    // measured from the fold.
    const BRDElementPtr onLeft = frameAt(QPointF(40, 50));
    const BRDElementPtr onRight = frameAt(QPointF(30, 60));
    left->addChild(onLeft);
    right->addChild(onRight);
    spread.commands().combineToDoublePage();
    const BRDPrintElementPtr doublePage = spread.page->doubleSidedPrintElement();
    QVERIFY(doublePage);
    // Exactly one print element remains, so both single sides have left the page.
    QCOMPARE(spread.page->childrenWithType(BRDElement::PrintType, false).size(), 1);
    QCOMPARE(doublePage->size(), spread.page->size());
    QCOMPARE(doublePage->center(), QPointF(width / 2.0, spread.page->size().height() / 2.0));
    QCOMPARE(onLeft->parent(), doublePage.get());
    QCOMPARE(onLeft->center(), QPointF(40, 50));
    QCOMPARE(onRight->parent(), doublePage.get());
    // The right side starts at half the page width, and its frames move by that much. On a page
    // 400 wide, x = 30 becomes 230. The height does not change.
    QCOMPARE(onRight->center(), QPointF(30 + width / 2.0, 60));
    // The double page is shown and selected, in the editor and in the list.
    QCOMPARE(spread.editor.view->selectedPrintDef(), BRDElementPtr(doublePage));
    QCOMPARE(spread.list.view->selectedElement(), BRDElementPtr(doublePage));
    QVERIFY(spread.page->isEdited());
}

void tst_BRSpreadCommands::splittingDistributes_data()
{
    QTest::addColumn<QPointF>("centre");
    QTest::addColumn<bool>("toRight");
    QTest::addColumn<QPointF>("placed");
    // Halves 0..100 and 110..210 wide, 100 high; the frames are 20 wide.
    QTest::newRow("inside the left half") << QPointF(30, 50) << false << QPointF(30, 50);
    // The right half starts at 110, so 150 - 110 = 40.
    QTest::newRow("inside the right half") << QPointF(150, 50) << true << QPointF(40, 50);
    QTest::newRow("in the gap: left, flush with its right edge") << QPointF(105, 50) << false << QPointF(90, 50);
    QTest::newRow("left of the left half: its left edge at 0") << QPointF(-5, 50) << false << QPointF(10, 50);
    // 230 - 110 = 120 would put the frame at 110..130, outside the half. It is pulled back until
    // its right edge is at 100, which puts the centre at 90.
    QTest::newRow("right of the right half: flush right") << QPointF(230, 50) << true << QPointF(90, 50);
    // Only the horizontal position is limited to the half. A frame above or below keeps its y,
    // even outside the page.
    QTest::newRow("above the left half") << QPointF(40, -20) << false << QPointF(40, -20);
    QTest::newRow("below the right half") << QPointF(160, 130) << true << QPointF(50, 130);
    QTest::newRow("below the gap") << QPointF(105, 130) << false << QPointF(90, 130);
}

void tst_BRSpreadCommands::splittingDistributes()
{
    QFETCH(QPointF, centre);
    QFETCH(bool, toRight);
    QFETCH(QPointF, placed);
    const BRDPrintElementPtr doublePage = sideWithFrame(QRectF(0, 0, 210, 100));
    const BRDPrintElementPtr left = sideWithFrame(QRectF(0, 0, 100, 100));
    const BRDPrintElementPtr right = sideWithFrame(QRectF(110, 0, 100, 100));
    const BRDElementPtr frame = frameAt(centre);
    doublePage->addChild(frame);
    // The last two arguments are the x positions at which the left and right halves start within
    // the double page.
    BRSpreadCommands::splitDoubleSidedPrintDef(doublePage, left, right, 0.0, 110.0);
    QCOMPARE(frame->parent(), toRight ? right.get() : left.get());
    QCOMPARE(frame->center(), placed);
    // The frame is moved, not copied: the double page no longer holds it.
    QVERIFY(doublePage->children().isEmpty());
}

void tst_BRSpreadCommands::splittingLeavesCutAreasAndTheBackground()
{
    const BRDPrintElementPtr doublePage = sideWithFrame(QRectF(0, 0, 200, 100));
    doublePage->createBackgroundPhotoElement();
    const auto cutArea = BRDCutAreaElement::create();
    cutArea->setType(BRDElement::CutAreaType);
    doublePage->addChild(cutArea);
    doublePage->addChild(frameAt(QPointF(20, 20)));
    const BRDPrintElementPtr left = sideWithFrame(QRectF(0, 0, 100, 100));
    const BRDPrintElementPtr right = sideWithFrame(QRectF(100, 0, 100, 100));
    BRSpreadCommands::splitDoubleSidedPrintDef(doublePage, left, right, 0.0, 100.0);
    // Only the frame arrives. The cut area goes to neither half and is gone from the double page
    // too.
    QCOMPARE(left->children().size(), 1);
    QCOMPARE(left->children().first()->type(), int(BRDElement::PictureType));
    QVERIFY(right->children().isEmpty());
    QVERIFY(doublePage->children().isEmpty());
}

void tst_BRSpreadCommands::aBackgroundPictureGoesToBothHalves()
{
    Spread spread(m_book, 5);
    const BRDPrintElementPtr doublePage = spread.page->doubleSidedPrintElement();
    doublePage->createBackgroundPhotoElement();
    doublePage->backgroundPhotoElement()->setImagePath(m_dir->filePath(QStringLiteral("pictures/picture0.jpg")));
    doublePage->backgroundPhotoElement()->setImagePathForStorage(QStringLiteral("stored/picture0.jpg"));
    const double width = spread.page->size().width();
    const BRDElementPtr onRight = frameAt(QPointF(width * 0.75, 40));
    doublePage->addChild(onRight);
    spread.editor.view->selectPrintDef(doublePage);
    spread.commands().splitDoublePage();
    const BRDPrintElementPtr left = spread.page->leftPrintElement();
    const BRDPrintElementPtr right = spread.page->rightPrintElement();
    // A failed QVERIFY returns from the test, so the loop below never dereferences a null side.
    QVERIFY(left && right);
    QVERIFY(!spread.page->doubleSidedPrintElement());
    for (const BRDPrintElementPtr &side : {left, right}) {
        QVERIFY(side->backgroundPhotoElement());
        QCOMPARE(side->backgroundPhotoElement()->imagePath(), m_dir->filePath(QStringLiteral("pictures/picture0.jpg")));
        QCOMPARE(side->backgroundPhotoElement()->imagePathForStorage(), QStringLiteral("stored/picture0.jpg"));
    }
    // Frames and texts come from the double page only, never from the template.
    QVERIFY(left->childrenWithType(BRDElement::PictureType, false).isEmpty());
    QVERIFY(left->childrenWithType(BRDElement::LabelType, false).isEmpty());
    QCOMPARE(right->childrenWithType(BRDElement::PictureType, false), BRDElementList{onRight});
    // Three quarters of the width less the half where the right side starts leaves one quarter:
    // 300 - 200 = 100 on a page 400 wide.
    QCOMPARE(onRight->center(), QPointF(width * 0.25, 40));
    QCOMPARE(spread.editor.view->selectedPrintDef(), BRDElementPtr(left));
}

void tst_BRSpreadCommands::combineThenSplitKeepsEveryFrameAndText()
{
    fillPage(m_book->pageAtIndex(3), m_dir->path());
    Spread spread(m_book, 3);
    const QStringList before = framesAndTexts(spread.page);
    // Copies of the positions, taken left side first and in child order. The comparison at the end
    // therefore also fails when elements change their order or side.
    QList<QPointF> centres;
    for (const BRDElementPtr &side : {BRDElementPtr(spread.page->leftPrintElement()), BRDElementPtr(spread.page->rightPrintElement())})
        for (const BRDElementPtr &child : side->children())
            if (child->type() == BRDElement::PictureType || child->type() == BRDElement::LabelType)
                centres << child->center();
    spread.commands().combineToDoublePage();
    QVERIFY(spread.page->doubleSidedPrintElement());
    QCOMPARE(framesAndTexts(spread.page), before);
    spread.commands().splitDoublePage();
    QVERIFY(spread.page->leftPrintElement() && spread.page->rightPrintElement());
    QCOMPARE(framesAndTexts(spread.page), before);
    QList<QPointF> after;
    for (const BRDElementPtr &side : {BRDElementPtr(spread.page->leftPrintElement()), BRDElementPtr(spread.page->rightPrintElement())})
        for (const BRDElementPtr &child : side->children())
            if (child->type() == BRDElement::PictureType || child->type() == BRDElement::LabelType)
                after << child->center();
    QCOMPARE(after, centres);
    // Without at least two filled frames, the comparisons above could succeed on a page with
    // nothing to lose.
    QVERIFY(before.filter(QStringLiteral("fill")).size() >= 2);
}

void tst_BRSpreadCommands::screenshot()
{
    const int index = 3;
    fillPage(m_book->pageAtIndex(index), m_dir->path());
    Spread spread(m_book, index);
    spread.commands().combineToDoublePage();
    // One picture moved across the fold, as the customer would after combining.
    const BRDElementPtr moved =
        spread.page->doubleSidedPrintElement()->childrenWithType(BRDElement::PictureType, false).last();
    // A centre at half the page width makes the frame straddle the fold.
    moved->setCenter(QPointF(spread.page->size().width() / 2.0, moved->center().y()));
    spread.editor.view->setRootElement(spread.page);
    spread.editor.view->selectPrintDef(spread.page->doubleSidedPrintElement());
    spread.list.view->selectPageAtIndex(index);
    // Painting asks for pictures that may arrive only later. Each round paints both views, waits
    // for the loader and runs the event loop briefly, so that the saved images show the loaded
    // pictures.
    for (int round = 0; round < 3; ++round) {
        spread.editor.view->grab();
        spread.list.view->grab();
        QVERIFY(BRImageLoadingSystem::sharedLoadingSystem()->waitUntilIdle(20000));
        QTest::qWait(20);
    }
    QDir folder(QCoreApplication::applicationDirPath() + QStringLiteral("/../screenshots"));
    // Creates the folder itself and also succeeds when it already exists. The images are not
    // compared with anything; the test fails only when loading takes too long or a file cannot be
    // written.
    QVERIFY(folder.mkpath(QStringLiteral(".")));
    QVERIFY(spread.editor.area.grab().save(folder.filePath(QStringLiteral("spread-combined.png"))));
    QVERIFY(spread.list.area.grab().save(folder.filePath(QStringLiteral("spread-combined-pagelist.png"))));
}

// The views are widgets and need the application object this macro creates. The .moc include below
// is needed because the Q_OBJECT class is declared in a source file.
QTEST_MAIN(tst_BRSpreadCommands)
#include "tst_BRSpreadCommands.moc"
