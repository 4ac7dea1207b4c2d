/*
 * Checks the static rules of the book editor against tables of expected results: spread labels,
 * the steps of a page move, the page limit of a product and the search for content on pages to be
 * dropped. The label, step and limit tests need no book, because their rows hold plain values or
 * products built by the helpers. The move and content tests build a demo book in a subfolder of
 * m_dir, change it and look at the result. Each of them uses its own subfolder, so they share no
 * book.
 */
#include <QtTest>

#include <QTemporaryDir>

#include "designer/BRBook.h"
#include "designer/BRDPageElement.h"
#include "designer/BRDPhotoElement.h"
#include "designer/BRDPrintElement.h"
#include "designer/BRDTextElement.h"
#include "documents/DocumentsTestSupport.h"
#include "editors/BRBookPageMover.h"
#include "editors/LMBookPageLabel.h"
#include "editors/LMBookPageLimit.h"
#include "model/product/BRProtocolData.h"

using Step = BRBookPageMover::Step;
using Steps = QList<Step>;
// Lets a Numbering pass through the QTest data columns, which store their values by meta type.
Q_DECLARE_METATYPE(LMBookPageLabel::Numbering)

namespace {
LMBookPageLabel::Numbering numbering(bool front, bool back, bool countCover, bool single, int lastIndex)
{
    LMBookPageLabel::Numbering result;
    result.editableInnerCoverFront = front;
    result.editableInnerCoverBack = back;
    result.countsCoverAsPages = countCover;
    result.singlePageBook = single;
    result.lastIndex = lastIndex;
    return result;
}

BRProductPtr product(const QString &id, const QVariantMap &parameters = {}, const QString &parentId = {})
{
    BRProductPtr made = BRProduct::create();
    made->setAttribute(QStringLiteral("id"), id);
    // Without parameters the product gets no protocol data at all, which is a different case from
    // data that lacks the wanted key.
    if (!parameters.isEmpty()) {
        auto data = std::make_shared<BRProtocolData>();
        data->setParameters(parameters);
        made->setProtocolData(data);
    }
    // Tests for null, not for empty: the default argument is a null string and means no parent.
    if (!parentId.isNull()) {
        // A product holds its parent weakly: the catalogue keeps the tree.
        static QList<BRProductPtr> parents;
        BRProductPtr parent = BRProduct::create();
        parent->setAttribute(QStringLiteral("id"), parentId);
        parent->addChild(made);
        // The static list keeps the parent alive after this function returns. Otherwise the weak
        // link would be gone by the time a test row is used.
        parents << parent;
    }
    return made;
}
} // namespace

// The pure tables of the book editor: the spread labels, the exchange steps
// of a page move and the page limit of a variant with its content check.
class tst_BookPageTables : public QObject
{
    Q_OBJECT
private slots:
    void labels_data();
    void labels();
    void moveSteps_data();
    void moveSteps();
    void moveRefusals();
    void moveRunsTheStepsOnTheBook();
    void maximumPages_data();
    void maximumPages();
    void contentOfDroppedPages_data();
    void contentOfDroppedPages();

private:
    QTemporaryDir m_dir;
};

void tst_BookPageTables::labels_data()
{
    QTest::addColumn<LMBookPageLabel::Numbering>("numbering");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("label");
    // Index 0 is the cover and 11 the last spread. With no flag set the left page is 2 * index -
    // 2, so index 5 gives 8 + 9. At index 1 that would be page 0 and at index 11 the right page
    // would be 21, and the inside cover takes those places.
    const auto plain = numbering(false, false, false, false, 11);
    QTest::newRow("cover") << plain << 0 << "Front Cover";
    QTest::newRow("first spread beside the inside cover") << plain << 1 << "Inside Cover + 1";
    QTest::newRow("last spread beside the inside cover") << plain << 11 << "20 + Inside Cover";
    QTest::newRow("inner spread") << plain << 5 << "Pages 8 + 9";
    // Counting the cover moves the numbers up by one: index 5 gives 9 + 10 instead of 8 + 9.
    QTest::newRow("cover counted as pages") << numbering(false, false, true, false, 11) << 5 << "Pages 9 + 10";
    // An editable front inside cover is a page of its own, so index 1 starts at page 1 and later
    // numbers move up by one.
    QTest::newRow("editable front inside cover") << numbering(true, false, false, false, 11) << 1 << "Pages 1 + 2";
    // An editable back inside cover only replaces the words at the end: the last spread stays at
    // 20 and its right side becomes 21.
    QTest::newRow("editable back inside cover") << numbering(false, true, false, false, 11) << 11 << "Pages 20 + 21";
    QTest::newRow("single-page book, first") << numbering(false, false, false, true, 11) << 1 << "Inside Cover + 1";
    // In a single-page book the index is itself the page number, so the front flag has no effect
    // two rows further down.
    QTest::newRow("single-page book, third") << numbering(false, false, false, true, 11) << 3 << "Page 3";
    QTest::newRow("single-page book ignores the front flag") << numbering(true, false, false, true, 11) << 3
                                                             << "Page 3";
}

void tst_BookPageTables::labels()
{
    QFETCH(LMBookPageLabel::Numbering, numbering);
    QFETCH(int, index);
    QFETCH(QString, label);
    QCOMPARE(LMBookPageLabel::labelForIndex(numbering, index), label);
}

void tst_BookPageTables::moveSteps_data()
{
    // In the position column 1 is the left side, 2 the right side and 4 a double page.
    QTest::addColumn<int>("page");
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("destination");
    QTest::addColumn<bool>("rightSided");
    QTest::addColumn<bool>("single");
    QTest::addColumn<Steps>("steps");
    // The steps form a chain: each starts at the page where the one before ended, and none goes
    // further than the neighbouring page. Here the side crosses from 2 to 3, changes side within
    // page 3, crosses to 4 and changes side again to land right.
    QTest::newRow("right side forward, lands right") << 2 << 2 << 4 << true << false
                                                     << Steps{{2, 3, true, 2}, {3, 3, true, 1}, {3, 4, true, 2}, {4, 4, true, 2}};
    // Starting on the left, the side first changes to the right of page 2. One crossing then puts
    // it on the left of page 3, where it should land, so no closing step follows.
    QTest::newRow("left side forward, lands left") << 2 << 1 << 3 << false << false
                                                   << Steps{{2, 2, true, 1}, {2, 3, true, 2}};
    QTest::newRow("left side backward, lands left") << 4 << 1 << 2 << false << false
                                                    << Steps{{4, 3, true, 2}, {3, 3, true, 1}, {3, 2, true, 2}, {2, 2, true, 2}};
    QTest::newRow("right side backward, lands right") << 3 << 2 << 2 << true << false
                                                      << Steps{{3, 3, true, 1}, {3, 2, true, 2}};
    // A double page moves whole, one page at a time, with no change of side in between.
    QTest::newRow("double page forward") << 1 << 4 << 3 << false << false
                                         << Steps{{1, 2, false, 4}, {2, 3, false, 4}};
    QTest::newRow("double page backward") << 3 << 4 << 1 << false << false
                                          << Steps{{3, 2, false, 4}, {2, 1, false, 4}, {1, 1, true, 2}};
    // A single-page book needs no change of side between crossings, so the way from 2 to 4 takes
    // two crossings and a closing step on page 4.
    QTest::newRow("single-page book forward") << 2 << 2 << 4 << true << true
                                              << Steps{{2, 3, false, 2}, {3, 4, false, 2}, {4, 4, true, 2}};
    QTest::newRow("single-page book backward") << 4 << 2 << 2 << true << true << Steps{{4, 3, false, 2}, {3, 2, false, 2}};
    QTest::newRow("same page, left to right") << 3 << 1 << 3 << true << false << Steps{{3, 3, true, 1}};
    QTest::newRow("same page, right to left") << 3 << 2 << 3 << false << false << Steps{{3, 3, true, 1}};
    // A side that is already in place yields an empty list, not a step that exchanges it with
    // itself.
    QTest::newRow("same page and side") << 3 << 2 << 3 << true << false << Steps{};
}

void tst_BookPageTables::moveSteps()
{
    QFETCH(int, page);
    QFETCH(int, position);
    QFETCH(int, destination);
    QFETCH(bool, rightSided);
    QFETCH(bool, single);
    QFETCH(Steps, steps);
    QCOMPARE(BRBookPageMover::steps(page, position, destination, rightSided, single), steps);
}

void tst_BookPageTables::moveRefusals()
{
    documentstest::DemoEdition edition;
    const BRBookPtr book = documentstest::demoBook(m_dir.filePath(QStringLiteral("refusals")), 0);
    QVERIFY(book);
    const int last = int(book->pages().size()) - 1;
    // Keeps page 2 apart from the last page, so that the refusals below come from the position
    // asked for and not from the page being an outer one.
    QVERIFY(last >= 3);
    QVERIFY(BRBookPageMover::canMove(*book, 1, BRBookPageMover::RightPosition));
    QVERIFY(BRBookPageMover::canMove(*book, last, BRBookPageMover::LeftPosition));
    // A side the page does not have, and a position that names no side.
    QVERIFY(!BRBookPageMover::canMove(*book, 2, BRBookPageMover::DoubleSidedPosition));
    QVERIFY(!BRBookPageMover::canMove(*book, 2, 3));
    // An index past the end must be refused, not looked up.
    QVERIFY(!BRBookPageMover::canMove(*book, last + 1, BRBookPageMover::LeftPosition));
    // The last page's side stays while the page before it is a double page.
    const BRDPageElementPtr doublePage = book->defaultDoubleInnerPage();
    if (!doublePage || !doublePage->doubleSidedPrintElement())
        QSKIP("the demo package has no double page");
    // Inserting at index last pushes the old last page to last + 1 and puts the double page
    // directly before it.
    book->insertPage(std::dynamic_pointer_cast<BRDPageElement>(doublePage->copy()), last);
    const int newLast = last + 1;
    QVERIFY(!BRBookPageMover::canMove(*book, newLast, BRBookPageMover::LeftPosition));
    const QList<BRDPageElementPtr> before = book->pages();
    QVERIFY(!BRBookPageMover::move(*book, newLast, BRBookPageMover::LeftPosition, 1, false));
    // The lists hold shared pointers, so this compares the page objects and their order, not what
    // the pages contain.
    QCOMPARE(book->pages(), before);
}

void tst_BookPageTables::moveRunsTheStepsOnTheBook()
{
    documentstest::DemoEdition edition;
    const BRBookPtr book = documentstest::demoBook(m_dir.filePath(QStringLiteral("move")), 0);
    QVERIFY(book);
    // Inserts before the last page, so the closing page stays the closing page. Six pages make
    // indexes 1 and 3 inner pages with a neighbour on both sides.
    while (book->pages().size() < 6)
        book->insertPage(std::dynamic_pointer_cast<BRDPageElement>(book->defaultInnerPage()->copy()),
                         int(book->pages().size()) - 1);
    // Sides are copied as they move: the moved one is told by its picture.
    const QString mark = documentstest::writePicture(m_dir.filePath(QStringLiteral("move/mark.jpg")), Qt::red);
    book->pageAtIndex(1)->rightPrintElement()->allPhotoElements().first()->setImagePath(mark, true);
    // Answers an empty string for a missing side or one without a frame, so a wrong landing place
    // fails the comparison instead of dereferencing null.
    const auto markOf = [](const BRDPrintElementPtr &side) {
        return side && !side->allPhotoElements().isEmpty() ? side->allPhotoElements().first()->imagePath() : QString();
    };
    QVERIFY(BRBookPageMover::move(*book, 1, BRBookPageMover::RightPosition, 3, true));
    QCOMPARE(markOf(book->pageAtIndex(3)->rightPrintElement()), mark);
    // targetOfMove() has to name the side on which the content really landed.
    QCOMPARE(markOf(BRBookPageMover::targetOfMove(*book, 3, true)), mark);
    // And back: the side is where it started.
    QVERIFY(BRBookPageMover::move(*book, 3, BRBookPageMover::RightPosition, 1, true));
    QCOMPARE(markOf(book->pageAtIndex(1)->rightPrintElement()), mark);
}

void tst_BookPageTables::maximumPages_data()
{
    QTest::addColumn<BRProductPtr>("product");
    QTest::addColumn<int>("maximum");
    // The parameter is looked at first: the id Def alone would give 24, as the next row shows.
    QTest::newRow("the lab's parameter wins") << product(QStringLiteral("Def"), {{LMBookPageLimit::MaximumPagesParameter, 48}})
                                              << 48;
    QTest::newRow("Def without the parameter") << product(QStringLiteral("Def"), {{QStringLiteral("other"), 1}}) << 24;
    QTest::newRow("a numeric id") << product(QStringLiteral("36")) << 36;
    // The id "large" is neither Def nor a number, so the parent decides.
    QTest::newRow("a name falls back to the parent's Def") << product(QStringLiteral("large"), {}, QStringLiteral("Def"))
                                                           << 24;
    // An id of 0 counts as no number, so the parent's 60 is used.
    QTest::newRow("id 0 falls back to the parent's number") << product(QStringLiteral("0"), {}, QStringLiteral("60"))
                                                            << 60;
    // With neither a number nor a parent the answer is 0.
    QTest::newRow("no number anywhere") << product(QStringLiteral("large")) << 0;
}

void tst_BookPageTables::maximumPages()
{
    QFETCH(BRProductPtr, product);
    QFETCH(int, maximum);
    QCOMPARE(LMBookPageLimit::maximumPagesOfProduct(*product), maximum);
}

void tst_BookPageTables::contentOfDroppedPages_data()
{
    QTest::addColumn<QString>("picture");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("onDroppedPage");
    QTest::addColumn<bool>("content");
    QTest::newRow("nothing placed") << QString() << QString() << true << false;
    // The word "picture" is a marker that the test replaces with the path of a real file, because
    // the data function has no book folder yet.
    QTest::newRow("a placed picture") << QStringLiteral("picture") << QString() << true << true;
    // A picture whose path starts with {Data} belongs to the template and does not count as
    // content placed by the user.
    QTest::newRow("a template picture") << QStringLiteral("{Data}/frame.jpg") << QString() << true << false;
    QTest::newRow("a text") << QString() << QStringLiteral("Hello") << true << true;
    QTest::newRow("a picture on a page that stays") << QStringLiteral("picture") << QString() << false << false;
}

void tst_BookPageTables::contentOfDroppedPages()
{
    QFETCH(QString, picture);
    QFETCH(QString, text);
    QFETCH(bool, onDroppedPage);
    QFETCH(bool, content);
    documentstest::DemoEdition edition;
    const BRBookPtr book = documentstest::demoBook(m_dir.filePath(QStringLiteral("content")), 0);
    QVERIFY(book);
    const int printed = book->printPagesCount();
    QVERIFY(printed >= 4);
    // The last two printed pages are the dropped ones. With 10 printed pages first is 8: index 9
    // lies on a dropped page, while index 7 is the last page that stays.
    const int first = printed - 2;
    const BRDPrintElementPtr side = book->printPageAtIndex(onDroppedPage ? printed - 1 : first - 1);
    QVERIFY(side);
    if (picture == QLatin1String("picture"))
        picture = documentstest::writePicture(m_dir.filePath(QStringLiteral("content/p.jpg")), Qt::red);
    if (!picture.isEmpty()) {
        QVERIFY(!side->allPhotoElements().isEmpty());
        side->allPhotoElements().first()->setImagePath(picture, true);
    }
    if (!text.isEmpty()) {
        const std::shared_ptr<BRDTextElement> label = BRDTextElement::create();
        side->addChild(label);
        label->setContents(text);
    }
    // Content just before first must not be reported, which the last row checks.
    QCOMPARE(LMBookPageLimit::pagesHoldContentFrom(*book, first), content);
}

QTEST_MAIN(tst_BookPageTables)
#include "tst_BookPageTables.moc"
