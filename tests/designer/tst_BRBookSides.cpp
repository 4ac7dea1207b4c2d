/*
 * Builds photo books in memory, changes them through the book's own methods and checks which side
 * ends up on which page. One group of tests exchanges sides or spreads between pages with
 * switchPrintDefOfPage; the other switches the quillet on or off for the whole book and checks
 * which designs are cleared, brought back or replaced by defaults. Marks put on sides before a
 * change are read back afterwards as text, so an exchange shows up as a changed list of names.
 * Page index 0 is the cover, so marking and layout checks begin at index 1.
 */
#include <QtTest>

#include "BookFixtures.h"

using namespace bookfixtures;

namespace {

// A book of six pages whose sides carry their page and place: "L2", "R2", ...
BRBookPtr markedBook()
{
    // Six pages are the cover plus five inner pages, so the marks run from L1 R1 to L5 R5 and the
    // cover gets none.
    BRBookPtr book = plainBook(6);
    for (int index = 1; index < 6; ++index) {
        mark(book->pageAtIndex(index)->leftPrintElement(), QStringLiteral("L%1").arg(index));
        mark(book->pageAtIndex(index)->rightPrintElement(), QStringLiteral("R%1").arg(index));
    }
    return book;
}

// Replaces a page's two sides by one double-sided side marked name, with a cut area.
void makeSpread(const BRBookPtr &book, int index, const QString &name)
{
    // The new page takes the old one's place in the book, so a page or side pointer fetched
    // earlier for this index no longer belongs to the book. Callers have to fetch it again through
    // pageAtIndex.
    const BRDPageElementPtr spread = spreadPage(true);
    mark(spread->doubleSidedPrintElement(), name);
    // One cut area on the spread lets spreadKeepsCutAreasOnlyMovingForward tell by counting
    // whether it survived a move: 1 after going from page 2 to 4, none after going from 4 to 2.
    auto cut = BRDCutAreaElement::create();
    cut->setCutType(4);
    spread->doubleSidedPrintElement()->addChild(cut);
    book->photoBookElement()->replaceChild(book->pageAtIndex(index), spread);
}

// "L2 R2" or "D:A" for each page after the cover.
QStringList layoutOf(const BRBookPtr &book)
{
    QStringList result;
    for (int index = 1; index < book->pages().size(); ++index) {
        // The spread is asked for first, because a double-sided page has no separate left and
        // right side to name.
        const BRDPageElementPtr page = book->pageAtIndex(index);
        if (const BRDPrintElementPtr spread = page->doubleSidedPrintElement())
            result.append(QStringLiteral("D:") + markOf(spread));
        else
            result.append(markOf(page->leftPrintElement()) + u' ' + markOf(page->rightPrintElement()));
    }
    return result;
}

// Checks the geometry of the inner pages. A page is 300 by 210, so a spread is centred at 150,
// 105, and the halves are 150 wide with centres at 75 and 225. QCOMPARE leaves its function with a
// plain return, so this helper has to return void; by default a failure ends only the helper, and
// the calling test runs on, already marked as failed.
void verifySidesInPlace(const BRBookPtr &book)
{
    for (int index = 1; index < book->pages().size(); ++index) {
        const BRDPageElementPtr page = book->pageAtIndex(index);
        if (const BRDPrintElementPtr spread = page->doubleSidedPrintElement()) {
            QCOMPARE(spread->size(), QSizeF(300, 210));
            QCOMPARE(spread->center(), QPointF(150, 105));
            // The count catches a side left behind: a spread that takes the place of L4 and R4
            // must leave one print child, not three.
            QCOMPARE(page->childrenWithType(BRDElement::PrintType, false).size(), 1);
            continue;
        }
        QCOMPARE(page->leftPrintElement()->center(), QPointF(75, 105));
        QCOMPARE(page->leftPrintElement()->size(), QSizeF(150, 210));
        QCOMPARE(page->rightPrintElement()->center(), QPointF(225, 105));
        QCOMPARE(page->childrenWithType(BRDElement::PrintType, false).size(), 2);
    }
}

} // namespace

// QTest runs the private slots as tests and first calls the slot with the same name plus _data to
// fill the rows. Columns are matched by name and type, so addColumn and QFETCH have to change
// together.
class tst_BRBookSides : public QObject
{
    Q_OBJECT

private slots:
    void moving_data();
    void moving();
    void spreadKeepsCutAreasOnlyMovingForward();
    void movingRefused_data();
    void movingRefused();
    void quilletOn_data();
    void quilletOn();
    void quilletOff_data();
    void quilletOff();
    void quilletOffKeepsFixedSidesAndCover();
};

void tst_BRBookSides::moving_data()
{
    QTest::addColumn<QStringList>("spreads"); // "index:name" of double-sided pages
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<bool>("alter");
    QTest::addColumn<int>("position");
    QTest::addColumn<QStringList>("expected"); // pages 1 to 5
    // Values follow the column order spreads, from, to, alter, position, expected. With position 0
    // and a spread on one of the pages, the whole contents of both pages change places: 4 to 2
    // puts B on page 2 and A on page 4.
    QTest::newRow("two spreads exchange")
        << QStringList{"2:A", "4:B"} << 4 << 2 << false << 0 << QStringList{"L1 R1", "D:B", "L3 R3", "D:A", "L5 R5"};
    QTest::newRow("a spread with itself") << QStringList{"2:A"} << 2 << 2 << false << 0
                                          << QStringList{"L1 R1", "D:A", "L3 R3", "L4 R4", "L5 R5"};
    // A spread against a two-sided page exchanges one side for two: page 4 gets A, and L4 and R4
    // go together to page 2.
    QTest::newRow("spread moves to a later page")
        << QStringList{"2:A"} << 2 << 4 << false << 0 << QStringList{"L1 R1", "L4 R4", "L3 R3", "D:A", "L5 R5"};
    QTest::newRow("spread moves to an earlier page")
        << QStringList{"4:A"} << 4 << 2 << false << 0 << QStringList{"L1 R1", "D:A", "L3 R3", "L2 R2", "L5 R5"};
    QTest::newRow("one page, alter: its sides change places")
        << QStringList() << 3 << 3 << true << 0 << QStringList{"L1 R1", "L2 R2", "R3 L3", "L4 R4", "L5 R5"};
    // With alter set, the two sides that meet between the pages are exchanged: the right side of
    // page 2 and the left side of page 3, so page 2 reads L2 L3 and page 3 reads R2 R3.
    QTest::newRow("alter across a spread boundary")
        << QStringList() << 3 << 2 << true << 0 << QStringList{"L1 R1", "L2 L3", "R2 R3", "L4 R4", "L5 R5"};
    // Position 1 picks the left sides and 2 the right sides, while the opposite sides stay. From 1
    // to 4, L1 and L4 change places and R1 and R4 do not move.
    QTest::newRow("left sides") << QStringList() << 1 << 4 << false << 1
                                << QStringList{"L4 R1", "L2 R2", "L3 R3", "L1 R4", "L5 R5"};
    QTest::newRow("right sides") << QStringList() << 5 << 1 << false << 2
                                 << QStringList{"L1 R5", "L2 R2", "L3 R3", "L4 R4", "L5 R1"};
}

void tst_BRBookSides::moving()
{
    QFETCH(QStringList, spreads);
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(bool, alter);
    QFETCH(int, position);
    QFETCH(QStringList, expected);
    BRBookPtr book = markedBook();
    // "2:A" is cut at its first colon into page index 2 and name A. Rows without spreads skip the
    // loop and keep five two-sided pages.
    for (const QString &spread : spreads)
        makeSpread(book, spread.section(':', 0, 0).toInt(), spread.section(':', 1));
    book->switchPrintDefOfPage(from, to, alter, position);
    QCOMPARE(layoutOf(book), expected);
    // Each side sits in its new slot with that slot's page position.
    verifySidesInPlace(book);
    // The page position belongs to the slot and not to the side: in the row where page 3 swaps its
    // own sides, R3 ends up on the left and must then report 1. Spread pages have no left side and
    // are passed over.
    for (const BRDPageElementPtr &page : book->pages().mid(1)) {
        if (page->leftPrintElement())
            QCOMPARE(page->leftPrintElement()->pagePosition(), 1);
    }
}

void tst_BRBookSides::spreadKeepsCutAreasOnlyMovingForward()
{
    BRBookPtr forward = markedBook();
    makeSpread(forward, 2, "A");
    forward->switchPrintDefOfPage(2, 4, false, 0);
    QCOMPARE(forward->pageAtIndex(4)->doubleSidedPrintElement()->childrenWithType(BRDElement::CutAreaType, false).size(),
             1);
    // Sides moved onto a spread's page get the definition's cut areas for their slot.
    const BRDPrintElementPtr left = forward->pageAtIndex(2)->leftPrintElement();
    // This is the former L4, which came here in exchange for the spread. It must end with a single
    // cut area, of type 4.
    QCOMPARE(left->childrenWithType(BRDElement::CutAreaType, false).size(), 1);
    QCOMPARE(as<BRDCutAreaElement>(left->cutAreaElementForType(4))->cutType(), 4);

    BRBookPtr backward = markedBook();
    makeSpread(backward, 4, "A");
    backward->switchPrintDefOfPage(4, 2, false, 0);
    QVERIFY(!backward->pageAtIndex(2)->doubleSidedPrintElement()->hasCutAreaElements());
}

void tst_BRBookSides::movingRefused_data()
{
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("broken"); // "missing1", "missing2", "fixed" or nothing
    // Position 0 is refused here because both pages have two sides and alter is off, so nothing
    // says which side to move. The rows of moving_data that use 0 have a spread or alter.
    QTest::newRow("no page position") << 0 << "";
    QTest::newRow("first side missing") << 1 << "missing1";
    QTest::newRow("second side missing") << 1 << "missing2";
    QTest::newRow("side does not allow manipulation") << 1 << "fixed";
}

void tst_BRBookSides::movingRefused()
{
    QFETCH(int, position);
    QFETCH(QString, broken);
    BRBookPtr book = markedBook();
    // Each value damages one end of the exchange between pages 1 and 3: missing1 takes a side from
    // page 1, missing2 takes one from page 3, and fixed locks the left side of page 3, which
    // position 1 would pick. An empty value leaves the book whole.
    if (broken == "missing1")
        book->pageAtIndex(1)->removeChildAtIndex(0);
    else if (broken == "missing2")
        book->pageAtIndex(3)->removeChildAtIndex(0);
    else if (broken == "fixed")
        book->pageAtIndex(3)->leftPrintElement()->setAttribute("1", "fixed");
    const QStringList before = layoutOf(book);
    // Marks alone would miss a side replaced by an equally marked one, so the child elements of
    // both pages are compared as well.
    const BRDElementList sidesBefore = book->pageAtIndex(1)->children() + book->pageAtIndex(3)->children();
    book->switchPrintDefOfPage(1, 3, false, position);
    QCOMPARE(layoutOf(book), before);
    QCOMPARE(book->pageAtIndex(1)->children() + book->pageAtIndex(3)->children(), sidesBefore);
}

void tst_BRBookSides::quilletOn_data()
{
    QTest::addColumn<bool>("clear");
    QTest::addColumn<bool>("prepared");
    QTest::addColumn<int>("framesLeft");
    QTest::addColumn<int>("labelsLeft");
    // The side starts with two frames and two labels, one filled and one empty of each. Without
    // clear the empty ones go, leaving 1 and 1; with clear nothing stays. Making the backups ahead
    // must not change the counts.
    QTest::newRow("keeps the filled ones") << false << false << 1 << 1;
    QTest::newRow("clears everything") << true << false << 0 << 0;
    QTest::newRow("backups made ahead") << false << true << 1 << 1;
}

void tst_BRBookSides::quilletOn()
{
    QFETCH(bool, clear);
    QFETCH(bool, prepared);
    QFETCH(int, framesLeft);
    QFETCH(int, labelsLeft);
    BRBookPtr book = plainBook(4);
    const BRDPrintElementPtr side = book->pageAtIndex(1)->leftPrintElement();
    side->addChild(frameWithPhoto("/p/a.jpg"));
    side->addChild(frameWithPhoto({}));
    side->addChild(label("Summer"));
    side->addChild(label({}));
    // The layout is fixed in two ways, on a single side and on a whole page. Each gets an empty
    // frame, which the switch takes off an ordinary side, so a frame still there shows that the
    // side was passed over.
    const BRDPrintElementPtr fixed = book->pageAtIndex(2)->rightPrintElement();
    fixed->setAttribute("1", "fixed_layout");
    fixed->addChild(frameWithPhoto({}));
    const BRDPageElementPtr fixedPage = book->pageAtIndex(3);
    fixedPage->setAttribute("1", "fixed_layout");
    fixedPage->leftPrintElement()->addChild(frameWithPhoto({}));
    book->coverPrintElement()->addChild(frameWithPhoto({}));
    // The book element is flagged as edited before the switch, yet the side, the fixed page and
    // the cover page must all read as unedited after it.
    book->photoBookElement()->setEdited(true);

    if (prepared)
        book->prepareQuilletBackups();
    book->enableQuilletOnAllPages(clear);
    QCOMPARE(side->childrenWithType(BRDElement::PictureType, false).size(), framesLeft);
    QCOMPARE(side->childrenWithType(BRDElement::LabelType, false).size(), labelsLeft);
    // The backup is wanted even when clear is off, because disableQuilletOnAllPages brings designs
    // back from it. The edited flag must be off too, since it later tells a side the user changed
    // from one left untouched.
    QVERIFY(side->hasBackupedDesignBeforeZarnPage());
    QVERIFY(!side->isEdited());
    // Sides with a fixed layout, fixed pages and the cover keep their design.
    QCOMPARE(fixed->childrenWithType(BRDElement::PictureType, false).size(), 1);
    // This holds in the prepared row as well, so prepareQuilletBackups and the switch both have to
    // pass over fixed sides.
    QVERIFY(!fixed->hasBackupedDesignBeforeZarnPage());
    QCOMPARE(fixedPage->leftPrintElement()->childrenWithType(BRDElement::PictureType, false).size(), 1);
    QVERIFY(!fixedPage->isEdited());
    QCOMPARE(book->coverPrintElement()->childrenWithType(BRDElement::PictureType, false).size(), 1);
    QVERIFY(!book->coverPageElement()->isEdited());
}

void tst_BRBookSides::quilletOff_data()
{
    QTest::addColumn<bool>("prepared");
    QTest::newRow("backed up at the switch") << false;
    QTest::newRow("backed up ahead") << true;
}

// Covers three outcomes of switching back. An unedited side with a backup gets its old design
// (page 1 left), an edited side holding a frame stays as it is (page 2), and a side with neither
// gets the default for its slot (page 1 right, page 3).
void tst_BRBookSides::quilletOff()
{
    QFETCH(bool, prepared);
    BRBookPtr book = plainBook(4);
    auto defaults = spreadPage();
    // The two default sides carry different marks, so a default put into the wrong slot would be
    // noticed.
    mark(defaults->leftPrintElement(), "default-L");
    mark(defaults->rightPrintElement(), "default-R");
    book->setDefaultInnerPage(defaults);
    auto spreadDefaults = spreadPage(true);
    mark(spreadDefaults->doubleSidedPrintElement(), "default-D");
    book->setDefaultDoubleInnerPage(spreadDefaults);

    // Page 1: left untouched after the switch, right emptied by the user.
    const BRDPageElementPtr page = book->pageAtIndex(1);
    for (const BRDPrintElementPtr &side : {page->leftPrintElement(), page->rightPrintElement()}) {
        side->setBackgroundPhotoElement(BRDPhotoElement::create());
        side->backgroundPhotoElement()->setImagePath("/p/paper.jpg", false);
        side->addChild(frameWithPhoto({}));
        side->addChild(label("Title"));
    }
    // Held from before the switches, so the final checks can tell that each side has the very same
    // background element and not a new one.
    const BRDPhotoElementPtr leftBackground = page->leftPrintElement()->backgroundPhotoElement();
    const BRDPhotoElementPtr rightBackground = page->rightPrintElement()->backgroundPhotoElement();
    // Page 2: a spread the user filled after the switch.
    makeSpread(book, 2, "spread");
    book->pageAtIndex(2)->doubleSidedPrintElement()->addChild(frameWithPhoto({}));

    if (prepared)
        book->prepareQuilletBackups();
    book->enableQuilletOnAllPages(true);
    // Makes sure the switch really emptied the side; without this, the frame found after switching
    // back would prove nothing.
    QVERIFY(page->leftPrintElement()->childrenWithType(BRDElement::PictureType, false).isEmpty());
    // Edited, but with no frame added since the clearing: this is how a side emptied by the user
    // looks to the book.
    page->rightPrintElement()->setEdited(true);
    book->pageAtIndex(2)->doubleSidedPrintElement()->addChild(frameWithPhoto("/p/b.jpg"));
    book->pageAtIndex(2)->doubleSidedPrintElement()->setEdited(true);
    // Page 3: nothing backed up (no frames), not edited: it holds nothing, so the default comes.
    mark(book->pageAtIndex(3)->leftPrintElement(), "L3");

    book->disableQuilletOnAllPages();
    // The backed-up design came back, with the side's background.
    const BRDPrintElementPtr left = page->leftPrintElement();
    QCOMPARE(left->childrenWithType(BRDElement::PictureType, false).size(), 1);
    QCOMPARE(left->childrenWithType(BRDElement::LabelType, false).size(), 1);
    QCOMPARE(left->backgroundPhotoElement(), leftBackground);
    // The side the user emptied gets the default side, and keeps its background.
    const BRDPrintElementPtr right = page->rightPrintElement();
    QCOMPARE(markOf(right), QStringLiteral("default-R"));
    QCOMPARE(right->center(), QPointF(225, 105));
    QCOMPARE(right->backgroundPhotoElement(), rightBackground);
    // A side edited and holding a frame stays as the user left it.
    QCOMPARE(markOf(book->pageAtIndex(2)->doubleSidedPrintElement()), QStringLiteral("spread"));
    QCOMPARE(markOf(book->pageAtIndex(3)->leftPrintElement()), QStringLiteral("default-L"));
    // A side without a background does not get an empty one.
    QVERIFY(!book->pageAtIndex(3)->leftPrintElement()->backgroundPhotoElement());
}

// Switches off without having switched on, so no earlier switch has left a backup. The cover side
// and the fixed side must remain the same elements, not just equal ones.
void tst_BRBookSides::quilletOffKeepsFixedSidesAndCover()
{
    BRBookPtr book = plainBook(3);
    book->setDefaultInnerPage(spreadPage());
    const BRDPrintElementPtr coverSide = book->coverPrintElement();
    const BRDPrintElementPtr fixed = book->pageAtIndex(1)->leftPrintElement();
    fixed->setAttribute("1", "fixed_layout");
    book->disableQuilletOnAllPages();
    QCOMPARE(book->coverPrintElement(), coverSide);
    QCOMPARE(book->pageAtIndex(1)->leftPrintElement(), fixed);
    QVERIFY(book->pageAtIndex(1)->rightPrintElement() != nullptr);
    // The book observes its pages again afterwards.
    book->setIsModified(false);
    // The side is fetched after the switch, so the change is made on the element that is now in
    // the book. The modified flag was cleared just before, so it can only come from this addChild.
    book->pageAtIndex(2)->leftPrintElement()->addChild(label("x"));
    QVERIFY(book->isModified());
}

// The test class is declared in a .cpp file, so the moc output has to be included after it; QTest
// finds the slots through that meta-object.
QTEST_MAIN(tst_BRBookSides)
#include "tst_BRBookSides.moc"
