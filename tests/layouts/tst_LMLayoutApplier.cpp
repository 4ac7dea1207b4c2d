/*
 * Tests how layouts and backgrounds are put on the sides of a photo book's pages through
 * LMLayoutApplier. The tests build a small book from the shared fixtures, put frames with picture
 * paths on some sides, run the applier and read the result back from the book itself. Sides are
 * told apart by pointer or by a text mark, so a replaced side can be distinguished from one left
 * alone. Use counts sit in a shared tracker that is reset before each test, and alerts and view
 * calls go to recorders in place of real windows.
 */
#include <QtTest>

#include "designer/BookFixtures.h"
#include "helpers/LMAlertPresenter.h"
#include "images/LMImageUseTracker.h"
#include "layouts/LMLayoutApplier.h"

using namespace bookfixtures;

namespace {

// The same product goes to the applier and into the tracker keys built below. With a different
// product on either side, the counts the tests read would not be the ones the applier changes.
const QString kApplierProduct = QStringLiteral("root.books.a4");

// Stands in for the shared alert presenter for as long as it lives: the constructor registers it
// and the destructor sets the shared pointer back to null. Create it before the call that may
// warn, and keep only one alive at a time, since destroying one unregisters whichever is current.
// It answers at once with the default button, so no test waits for a click.
class ApplierAlertRecorder : public LMAlertPresenter
{
public:
    ApplierAlertRecorder() { LMAlertPresenter::setShared(this); }
    ~ApplierAlertRecorder() override { LMAlertPresenter::setShared(nullptr); }
    LMAlertButton run(const LMAlert &alert) override
    {
        alerts.append(alert);
        return LMAlertButton::Default;
    }
    QList<LMAlert> alerts;
};

// Records what the applier asks of the views, in order.
class RecordingViews : public LMLayoutApplierViews
{
public:
    void clearElementSelection() override { calls.append(QStringLiteral("clearElement")); }
    void clearPrintDefSelection() override { calls.append(QStringLiteral("clearPrintDef")); }
    void clearPageListSelection() override { calls.append(QStringLiteral("clearPageList")); }
    void selectPrintDef(const BRDElementPtr &side) override { selectedPrintDef = side; }
    void selectElementInDef(const BRDElementPtr &side) override { selectedInDef = side; }
    void selectInPageList(const BRDElementPtr &side) override { selectedInPageList = side; }
    // Only the three clear calls are logged here, in order. The select calls just overwrite their
    // pointer below, so those show the last side passed and stay null if the call never came.
    QStringList calls;
    BRDElementPtr selectedPrintDef, selectedInDef, selectedInPageList;
};

// Looks the side up anew by page index and then child index. After a layout is applied, the same
// call therefore returns whatever now stands in that place, which is how the tests see a
// replacement. Both indices must exist in the book.
BRDPrintElementPtr sideAt(const BRBookPtr &book, int page, int side)
{
    return as<BRDPrintElement>(book->photoBookElement()->childAtIndex(page)->childAtIndex(side));
}

// A side holding one frame per picture (an empty frame for an empty path).
void fillSide(const BRDPrintElementPtr &side, const QStringList &pictures)
{
    // Frames are 20 wide and start 25 apart, at 20, 45, 70 and so on, so neighbours do not overlap
    // and their order from left to right is the order of the list.
    double x = 20;
    for (const QString &picture : pictures) {
        side->addChild(frameWithPhoto(picture, {x, 50}, {20, 20}));
        x += 25;
    }
}

// Builds a layout with empty frames and the mark "new", by which tests recognise it or a copy of
// it in the book. Positions other than DoubleSided get the size of a single side.
BRDPrintElementPtr layoutWithFrames(int position, int frames)
{
    const bool doubleSided = position == BRDPrintElement::DoubleSided;
    // The centre is half the size in both cases: 150 x 210 is centred at (75, 105) and 300 x 210
    // at (150, 105), so a double-sided layout covers the width of two single ones.
    auto layout = side(position, doubleSided ? QSizeF(300, 210) : QSizeF(150, 210),
                       doubleSided ? QPointF(150, 105) : QPointF(75, 105));
    // The parentheses select the list constructor that repeats a value: 3 frames give three empty
    // paths, hence three empty frames.
    fillSide(layout, QStringList(frames, QString()));
    mark(layout, QStringLiteral("new"));
    return layout;
}

// An empty frame appears as an empty string, so the result shows the number of frames as well as
// the order of the pictures. A background picture is not part of the list: the cover test sets one
// and still expects just its two frames.
QStringList picturesOf(const BRDElementPtr &element)
{
    QStringList pictures;
    for (const BRDPhotoElementPtr &photo : element->allPhotoElements())
        pictures.append(photo->imagePath());
    return pictures;
}

// Starts each picture at a count of one, so a single release by the applier brings it to zero and
// a kept picture stays at one.
void countUses(const QStringList &pictures)
{
    for (const QString &picture : pictures)
        LMImageUseTracker::sharedTracker()->setUseCount(1, LMImageUseTracker::keyForProduct(kApplierProduct, picture));
}

int usesOf(const QString &picture)
{
    return LMImageUseTracker::sharedTracker()->useCountForKey(LMImageUseTracker::keyForProduct(kApplierProduct, picture));
}

} // namespace

class tst_LMLayoutApplier : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this before each test and each data row. The tracker is shared by the whole
    // process, so without the reset the counts of one test would leak into the next.
    void init() { LMImageUseTracker::resetForTests(); }

    void printDefsOfMode_data();
    void printDefsOfMode();
    void sameSidedLayoutKeepsPhotosAndBackground();
    void refusedFitLeavesTheSide();
    void doubleSidedLayoutOnOneSide();
    void doubleSidedLayoutOnFirstOrLastPage();
    void singleLayoutOnDoubleSidedSide();
    void sideOutsideAPage();
    void selectionAfterApplying_data();
    void selectionAfterApplying();
    void coverLayout();
    void backgrounds_data();
    void backgrounds();
};

void tst_LMLayoutApplier::printDefsOfMode_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<int>("side");
    // The mode is a plain int so that a row can also pass a value for which there is no mode.
    QTest::addColumn<int>("mode");
    QTest::addColumn<QStringList>("targets");
    // Sides are named page/side; page 0 is the cover.
    QTest::newRow("0: the selected side") << 2 << 1 << 0 << QStringList{"2/1"};
    // The run starts at the selected side itself, so 2/0, the side before it on the same page, is
    // left out.
    QTest::newRow("1: following sides and pages") << 2 << 1 << 1 << QStringList{"2/1", "3/0", "3/1"};
    QTest::newRow("1 on the last page: that page only") << 3 << 0 << 1 << QStringList{"3/0", "3/1"};
    // The selection 1/0 only serves to find the book here; sides before and after it are treated
    // alike.
    QTest::newRow("2: every side but the cover's") << 1 << 0 << 2 << QStringList{"1/0", "1/1", "2/0", "2/1", "3/0", "3/1"};
    QTest::newRow("unknown mode: none") << 1 << 0 << 7 << QStringList{};
}

void tst_LMLayoutApplier::printDefsOfMode()
{
    QFETCH(int, page);
    QFETCH(int, side);
    QFETCH(int, mode);
    QFETCH(QStringList, targets);
    BRBookPtr book = plainBook(4);
    for (int p = 0; p < 4; ++p) {
        // The number of sides is asked page by page, because the cover need not have as many as
        // the inner pages. Page 2, side 1 is marked "2/1", the form used in the expected lists.
        for (int s = 0; s < book->photoBookElement()->childAtIndex(p)->numberOfChildren(); ++s)
            mark(sideAt(book, p, s), QStringLiteral("%1/%2").arg(p).arg(s));
    }
    QStringList names;
    // Marks are collected in the order of the returned list, so the comparison checks the order of
    // the targets too.
    for (const BRDPrintElementPtr &target : LMLayoutApplier::printDefsForMode(sideAt(book, page, side), mode))
        names.append(markOf(target));
    QCOMPARE(names, targets);
}

void tst_LMLayoutApplier::sameSidedLayoutKeepsPhotosAndBackground()
{
    BRBookPtr book = plainBook(3);
    const BRDPrintElementPtr old = sideAt(book, 1, 0);
    // Three pictures meet a layout with two frames, so a and b move over in order and c is left
    // without a place.
    fillSide(old, {"/p/a.jpg", "/p/b.jpg", "/p/c.jpg"});
    old->createBackgroundPhotoElement();
    old->backgroundPhotoElement()->setImagePath(QStringLiteral("{Data}\\Images\\PBCvrBkg\\Sand.jpg"), true);
    countUses({"/p/a.jpg", "/p/b.jpg", "/p/c.jpg"});
    RecordingViews views;
    LMLayoutApplier applier(book.get(), &views, kApplierProduct);

    const BRDPrintElementPtr layout = layoutWithFrames(0, 2);
    QVERIFY(applier.applyLayout(layout, old));
    // The layout object itself goes into the book, not a copy, as this comparison is by pointer.
    QCOMPARE(sideAt(book, 1, 0), layout);
    // The layout takes over the position of the side it replaces, here the left one.
    QCOMPARE(layout->pagePosition(), int(BRDPrintElement::LeftSide));
    QCOMPARE(picturesOf(layout), (QStringList{"/p/a.jpg", "/p/b.jpg"}));
    // The old side is out of the book by now, but the test's own pointer keeps it alive, so its
    // background can still be read.
    QCOMPARE(layout->backgroundPhotoElement()->imagePath(), old->backgroundPhotoElement()->imagePath());
    // The picture that found no frame is no longer used by the book.
    QCOMPARE(usesOf("/p/a.jpg"), 1);
    QCOMPARE(usesOf("/p/c.jpg"), 0);
    // The selections are cleared in this fixed order, page list first. The new side is then
    // selected inside its definition.
    QCOMPARE(views.calls, (QStringList{"clearPageList", "clearElement", "clearPrintDef"}));
    QCOMPARE(views.selectedInDef, BRDElementPtr(layout));
}

void tst_LMLayoutApplier::refusedFitLeavesTheSide()
{
    // A book without its definition cannot fit layouts.
    BRBookPtr book = plainBook(3);
    book->setPhotoBookDefinitionElement(nullptr);
    const BRDPrintElementPtr old = sideAt(book, 1, 0);
    fillSide(old, {"/p/a.jpg"});
    // The views may be null; the applier then changes the book without any selection calls.
    LMLayoutApplier applier(book.get(), nullptr, kApplierProduct);
    // A refused layout must leave no trace: the old side is still the same object in the same
    // place and still holds its picture.
    QVERIFY(!applier.applyLayout(layoutWithFrames(0, 1), old));
    QCOMPARE(sideAt(book, 1, 0), old);
    QCOMPARE(picturesOf(old), QStringList{"/p/a.jpg"});
}

void tst_LMLayoutApplier::doubleSidedLayoutOnOneSide()
{
    BRBookPtr book = plainBook(3);
    const BRDElementPtr page = book->photoBookElement()->childAtIndex(1);
    fillSide(sideAt(book, 1, 0), {"/p/l1.jpg", "/p/l2.jpg"});
    // The empty frame in the middle must not use up a frame of the layout. If it did, r2 would
    // land in the third frame and l1 would be lost.
    fillSide(sideAt(book, 1, 1), {"/p/r1.jpg", "", "/p/r2.jpg"});
    countUses({"/p/l1.jpg", "/p/l2.jpg", "/p/r1.jpg", "/p/r2.jpg"});
    LMLayoutApplier applier(book.get(), nullptr, kApplierProduct);

    // The right side is selected: its photos come first, then the left's; one too many.
    const BRDPrintElementPtr layout = layoutWithFrames(BRDPrintElement::DoubleSided, 3);
    QVERIFY(applier.applyLayout(layout, sideAt(book, 1, 1)));
    // Both single sides are gone and the layout is the page's only print child, since it covers
    // the full width.
    QCOMPARE(page->childrenWithType(BRDElement::PrintType, false), BRDElementList{layout});
    QCOMPARE(picturesOf(layout), (QStringList{"/p/r1.jpg", "/p/r2.jpg", "/p/l1.jpg"}));
    QCOMPARE(usesOf("/p/l2.jpg"), 0);
    QCOMPARE(usesOf("/p/l1.jpg"), 1);
}

void tst_LMLayoutApplier::doubleSidedLayoutOnFirstOrLastPage()
{
    BRBookPtr book = plainBook(3);
    // The last page has only its left side.
    const BRDElementPtr last = book->photoBookElement()->childAtIndex(2);
    // Removing the second side leaves the page with a single one, which is the state in which a
    // double-sided layout is turned down.
    last->removeChildAtIndex(1);
    const BRDPrintElementPtr onlySide = sideAt(book, 2, 0);
    fillSide(onlySide, {"/p/a.jpg"});
    ApplierAlertRecorder alerts;
    LMLayoutApplier applier(book.get(), nullptr, kApplierProduct);
    QVERIFY(!applier.applyLayout(layoutWithFrames(BRDPrintElement::DoubleSided, 2), onlySide));
    QCOMPARE(alerts.alerts.size(), 1);
    QCOMPARE(alerts.alerts.first().title, QStringLiteral("Warning"));
    QVERIFY(alerts.alerts.first().message.contains(QStringLiteral("first or last page")));
    // After the warning the page still has exactly its one side, so the refusal comes before
    // anything is moved.
    QCOMPARE(last->children(), BRDElementList{onlySide});
    QCOMPARE(picturesOf(onlySide), QStringList{"/p/a.jpg"});
}

// The reverse case: a single layout on a side that spans the page splits it into a left and a
// right side. With two frames on each, pictures 1 and 2 go left, 3 and 4 go right, and 5 finds no
// frame and loses its use.
void tst_LMLayoutApplier::singleLayoutOnDoubleSidedSide()
{
    BRBookPtr book = plainBook(2);
    auto doublePage = spreadPage(true);
    book->photoBookElement()->addChild(doublePage);
    const auto wide = as<BRDPrintElement>(doublePage->childAtIndex(0));
    fillSide(wide, {"/p/1.jpg", "/p/2.jpg", "/p/3.jpg", "/p/4.jpg", "/p/5.jpg"});
    // Only the first and the last picture get a count, as these are the two whose counts are
    // checked below.
    countUses({"/p/1.jpg", "/p/5.jpg"});
    LMLayoutApplier applier(book.get(), nullptr, kApplierProduct);

    const BRDPrintElementPtr layout = layoutWithFrames(0, 2);
    QVERIFY(applier.applyLayout(layout, wide));
    const BRDPrintElementPtr left = doublePage->leftPrintElement();
    const BRDPrintElementPtr right = doublePage->rightPrintElement();
    QVERIFY(left && right && left != right);
    QCOMPARE(doublePage->childrenWithType(BRDElement::PrintType, false).size(), 2);
    // The layout is centred at x = 75, so if both sides kept its geometry they would lie on top of
    // each other. The right one has to be moved further right.
    QVERIFY(left->center().x() < right->center().x());
    QCOMPARE(picturesOf(left), (QStringList{"/p/1.jpg", "/p/2.jpg"}));
    QCOMPARE(picturesOf(right), (QStringList{"/p/3.jpg", "/p/4.jpg"}));
    QCOMPARE(usesOf("/p/5.jpg"), 0);
    QCOMPARE(usesOf("/p/1.jpg"), 1);
}

void tst_LMLayoutApplier::sideOutsideAPage()
{
    BRBookPtr book = plainBook(2);
    auto holder = BRDElement::create();
    // The parent has a type other than a page, which is what both calls below must notice before
    // they touch the side.
    holder->setType(BRDElement::PictureType);
    auto loose = side(BRDPrintElement::LeftSide);
    holder->addChild(loose);
    LMLayoutApplier applier(book.get(), nullptr, kApplierProduct);
    // Has to exist before the calls, because it collects the console text from which the message
    // is read.
    ConsoleCapture console;
    QVERIFY(!applier.applyDoubleSidedLayout(layoutWithFrames(BRDPrintElement::DoubleSided, 1), loose));
    QVERIFY(!applier.applyLayout(layoutWithFrames(0, 1), loose));
    QVERIFY(console.text().contains(QStringLiteral("Print def parent is no page!")));
    QCOMPARE(holder->children(), BRDElementList{loose});
}

void tst_LMLayoutApplier::selectionAfterApplying_data()
{
    QTest::addColumn<bool>("selectedFixed");
    QTest::addColumn<bool>("includeFixed");
    QTest::addColumn<QString>("selection");
    QTest::newRow("replaced selection") << false << false << QStringLiteral("new");
    QTest::newRow("fixed selection skipped: nothing") << true << false << QStringLiteral("<none>");
    QTest::newRow("fixed selection changed too") << true << true << QStringLiteral("new");
}

void tst_LMLayoutApplier::selectionAfterApplying()
{
    QFETCH(bool, selectedFixed);
    QFETCH(bool, includeFixed);
    QFETCH(QString, selection);
    BRBookPtr book = plainBook(3);
    const BRDPrintElementPtr selected = sideAt(book, 1, 1);
    if (selectedFixed)
        selected->setAttribute(QStringLiteral("1"), QStringLiteral("fixed_layout"));
    LMLayoutApplier applier(book.get(), nullptr, kApplierProduct);
    // The targets are gathered before applying, so the list holds the old sides, while the lookups
    // further down return the new ones.
    const QList<BRDPrintElementPtr> targets = LMLayoutApplier::printDefsForMode(selected, LMLayoutApplier::AllPages);
    const BRDElementPtr after =
        applier.applyLayoutToPrintDefs(layoutWithFrames(0, 1), targets, selected, includeFixed, LMLayoutApplier::LeftOnly);
    QCOMPARE(markOf(after), selection);
    // Every other side took a copy of its own.
    QCOMPARE(markOf(sideAt(book, 2, 0)), QStringLiteral("new"));
    // One layout object cannot stand in two places, so two sides with the same mark must still be
    // different elements.
    QVERIFY(sideAt(book, 2, 0) != sideAt(book, 2, 1));
    // The cover carries no mark, which shows that it was not among the targets.
    QCOMPARE(markOf(sideAt(book, 0, 0)), QStringLiteral(""));
}

void tst_LMLayoutApplier::coverLayout()
{
    BRBookPtr book = plainBook(2);
    const BRDPrintElementPtr cover = sideAt(book, 0, 0);
    // One picture for two frames: the first frame takes it and the second stays empty, hence the
    // empty string in the expected list.
    fillSide(cover, {"/p/front.jpg"});
    cover->createBackgroundPhotoElement();
    cover->backgroundPhotoElement()->setImagePath(QStringLiteral("/p/bg.jpg"), true);
    RecordingViews views;
    LMLayoutApplier applier(book.get(), &views, kApplierProduct);
    const BRDPrintElementPtr layout = layoutWithFrames(BRDPrintElement::DoubleSided, 2);
    QVERIFY(applier.applyCoverLayout(layout, cover));
    QCOMPARE(sideAt(book, 0, 0), layout);
    QCOMPARE(picturesOf(layout), (QStringList{"/p/front.jpg", ""}));
    QCOMPARE(layout->backgroundPhotoElement()->imagePath(), QStringLiteral("/p/bg.jpg"));
    // A new cover is selected as a definition and in the page list, unlike an inner side, which is
    // selected inside its definition.
    QCOMPARE(views.selectedPrintDef, BRDElementPtr(layout));
    QCOMPARE(views.selectedInPageList, BRDElementPtr(layout));

    // Refused by the book: the cover keeps its side.
    book->setPhotoBookDefinitionElement(nullptr);
    // The layout applied above is now the current side, so this second attempt must leave that one
    // in place.
    QVERIFY(!applier.applyCoverLayout(layoutWithFrames(BRDPrintElement::DoubleSided, 1), layout));
    QCOMPARE(sideAt(book, 0, 0), layout);
}

void tst_LMLayoutApplier::backgrounds_data()
{
    QTest::addColumn<bool>("includeFixed");
    QTest::addColumn<QStringList>("paths");
    const QString white = QStringLiteral("{Data}\\Images\\PBCvrBkg\\White.bmp");
    // The middle target is the fixed one. When skipped it has no background at all, which the test
    // records as an empty string.
    QTest::newRow("fixed sides skipped") << false << QStringList{white, QString(), white};
    QTest::newRow("fixed sides changed too") << true << QStringList{white, white, white};
}

void tst_LMLayoutApplier::backgrounds()
{
    QFETCH(bool, includeFixed);
    QFETCH(QStringList, paths);
    BRBookPtr book = plainBook(3);
    sideAt(book, 1, 1)->setAttribute(QStringLiteral("1"), QStringLiteral("fixed_layout"));
    const QList<BRDPrintElementPtr> targets{sideAt(book, 1, 0), sideAt(book, 1, 1), sideAt(book, 2, 0)};
    // Called without an applier, so it works on the given sides alone and needs neither book nor
    // views.
    LMLayoutApplier::applyBackground(QStringLiteral("{Data}\\Images\\PBCvrBkg\\White.bmp"), targets, includeFixed);
    QStringList applied;
    for (const BRDPrintElementPtr &target : targets) {
        const BRDPhotoElementPtr background = target->backgroundPhotoElement();
        applied.append(background ? background->imagePathForStorage() : QString());
        // Each background must belong to its own side. One element shared by several sides would
        // have the right path but the wrong parent.
        if (background)
            QCOMPARE(background->parent(), target.get());
    }
    QCOMPARE(applied, paths);
}

// The test class is declared in this source and not in a header, so the generated moc code has to
// be included here, after the class.
QTEST_MAIN(tst_LMLayoutApplier)
#include "tst_LMLayoutApplier.moc"
