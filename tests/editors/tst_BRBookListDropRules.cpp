/*
 * Checks the decisions behind a drop on the page list with plain values in and plain values out,
 * building no view or book. Each decision has a table function that declares typed columns and
 * adds rows, and a test function that fetches one row, calls the rule and compares its answer.
 * Read top to bottom, the tables follow a drag: the band under the pointer, whether the row takes
 * it, the drop position, the marked edge, the destination, and finally the payload the drag
 * carries. The tests share no state, so they can run singly and in any order.
 */
#include "designview/BRDPasteboard.h"
#include "editors/BRBookListDropRules.h"

#include <QTest>

using namespace booklistdrop;
using namespace designpasteboard;

// Qt Test stores table values by meta-type, so an enum used as a column must be known to that
// system. The declarations stand outside any namespace and before the first addColumn that names
// the type.
Q_DECLARE_METATYPE(booklistdrop::DropElement)
Q_DECLARE_METATYPE(booklistdrop::InsertionEdge)

// The page list's drop decisions as tables: which drags a row takes, where
// a page or a side lands, and which edge shows the insertion mark.
class tst_BRBookListDropRules : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test pairs the slots by name: it runs bands_data() once, then bands() once for each row
    // it added. Renaming one slot of a pair without the other cuts the test off from its table.
    void bands_data();
    void bands();
    void rowAnswers_data();
    void rowAnswers();
    void dropPositions_data();
    void dropPositions();
    void insertionEdges_data();
    void insertionEdges();
    void wholePageDestinations_data();
    void wholePageDestinations();
    void sideDestinations_data();
    void sideDestinations();
    void payloads_data();
    void payloads();
};

void tst_BRBookListDropRules::bands_data()
{
    // A row value must have exactly the type of its column. That is why the positions are written
    // 10.0 and not 10, which would be an int and stop the test.
    QTest::addColumn<double>("x");
    QTest::addColumn<bool>("right");
    QTest::addColumn<bool>("spine");
    QTest::newRow("outer left") << 10.0 << false << false;
    // With a width of 200 the spine band runs from 50 to 150, both ends included. The right side
    // begins only past the middle, so 100.0 is still left and 100.5 is right. The two answers are
    // independent: each side has an outer part and a spine part.
    QTest::newRow("spine band starts at a quarter") << 50.0 << false << true;
    QTest::newRow("the middle is still left") << 100.0 << false << true;
    QTest::newRow("just right of the middle") << 100.5 << true << true;
    QTest::newRow("spine band ends at three quarters") << 150.0 << true << true;
    QTest::newRow("outer right") << 151.0 << true << false;
}

void tst_BRBookListDropRules::bands()
{
    QFETCH(double, x);
    QFETCH(bool, right);
    QFETCH(bool, spine);
    // The x column is measured against this width of 200. Another width would move the quarter,
    // middle and three-quarter marks, and the table would have to move with it.
    QCOMPARE(isRightSide(x, 200.0), right);
    QCOMPARE(isInSpineBand(x, 200.0), spine);
}

void tst_BRBookListDropRules::rowAnswers_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<bool>("wholePage");
    QTest::addColumn<bool>("cover");
    QTest::addColumn<int>("children");
    QTest::addColumn<bool>("childrenMovable");
    QTest::addColumn<bool>("sideMovable");
    QTest::addColumn<bool>("pageMovable");
    QTest::addColumn<bool>("accepted");
    const QString page = PageThumbType;
    // A whole page needs a row that is not the cover, has two children and lets both move. Each of
    // the three refusals below changes just one value of this accepted row, so a failure points to
    // the condition that broke.
    QTest::newRow("whole page over a spread of two movable sides") << page << true << false << 2 << true << true << true << true;
    QTest::newRow("whole page over the cover") << page << true << true << 2 << true << true << true << false;
    QTest::newRow("whole page over a double page") << page << true << false << 1 << true << true << true << false;
    QTest::newRow("whole page over a fixed side") << page << true << false << 2 << false << true << true << false;
    // A single side needs both its target side and the page around it to be movable. The last two
    // rows of this group clear one of these flags at a time.
    QTest::newRow("side over an inner side") << page << false << false << 2 << true << true << true << true;
    QTest::newRow("side over the cover") << page << false << true << 1 << true << true << true << false;
    QTest::newRow("side over a fixed side") << page << false << false << 2 << true << false << true << false;
    QTest::newRow("side over a fixed page") << page << false << false << 2 << true << true << false << false;
    QTest::newRow("background over a fixed side") << BackgroundType << false << false << 2 << true << false << true << false;
    QTest::newRow("background over an inner side") << BackgroundType << false << false << 2 << true << true << true << true;
    // The two layout types answer in opposite ways: a page layout is refused by the cover and
    // taken by an inner side, a cover layout the other way round.
    QTest::newRow("page layout over the cover") << LayoutType << false << true << 1 << true << true << true << false;
    QTest::newRow("page layout over an inner side") << LayoutType << false << false << 2 << true << true << true << true;
    QTest::newRow("cover layout over the cover") << CoverLayoutType << false << true << 1 << true << true << true << true;
    QTest::newRow("cover layout over an inner side") << CoverLayoutType << false << false << 2 << true << true << true << false;
    // Pictures are taken on the cover and inside, and files even over a side that cannot move,
    // since they do not displace the side itself.
    QTest::newRow("picture over the cover") << PictureType << false << true << 1 << true << true << true << true;
    QTest::newRow("picture over an inner side") << PictureType << false << false << 2 << true << true << true << true;
    QTest::newRow("files over a fixed side") << FileNamesType << false << false << 2 << true << false << true << true;
}

void tst_BRBookListDropRules::rowAnswers()
{
    QFETCH(QString, type);
    QFETCH(bool, wholePage);
    QFETCH(bool, cover);
    QFETCH(int, children);
    QFETCH(bool, childrenMovable);
    QFETCH(bool, sideMovable);
    QFETCH(bool, pageMovable);
    QFETCH(bool, accepted);
    // The braces fill the fields by position, and most of them are bool. Two swapped flags would
    // still compile and silently ask a different question, so keep this order in step with the
    // struct.
    const DropAnswer answer =
        answerForRow({type, wholePage, cover, children, childrenMovable, sideMovable, pageMovable});
    QCOMPARE(answer.accepted, accepted);
    // A refusal always takes the insertion mark away; an acceptance leaves it.
    QCOMPARE(answer.insertionMarksOff, !accepted);
}

void tst_BRBookListDropRules::dropPositions_data()
{
    QTest::addColumn<bool>("wholePage");
    QTest::addColumn<DropElement>("element");
    QTest::addColumn<bool>("hasLeft");
    QTest::addColumn<bool>("hasRight");
    QTest::addColumn<bool>("spine");
    QTest::addColumn<bool>("lower");
    QTest::addColumn<bool>("a");
    QTest::addColumn<bool>("c");
    QTest::addColumn<bool>("determined");
    // For a single side, the side under the pointer and the spine band decide. The vertical half
    // has no say: lower is set in the left spine row and clear in the right one, yet the results
    // follow the side.
    QTest::newRow("left side, outer") << false << DropElement::LeftSide << true << true << false << false << false << false << true;
    QTest::newRow("left side, spine") << false << DropElement::LeftSide << true << true << true << true << false << true << true;
    QTest::newRow("right side, spine") << false << DropElement::RightSide << true << true << true << false << true << true << true;
    QTest::newRow("right side, outer") << false << DropElement::RightSide << true << true << false << false << true << false << true;
    // A side over a whole page element does not fit together, and neither does a page unit over a
    // side in the last row. Both leave the position undetermined with the two flags false,
    // although spine is set here and lower is set there.
    QTest::newRow("side over a page: left, outer") << false << DropElement::Page << false << false << true << false << false << false << false;
    // With both sides present the vertical half decides. With only one side present that side
    // decides, even against the half: only a left side gives false in the lower half, only a right
    // side gives true in the upper half.
    QTest::newRow("page, upper half") << true << DropElement::Page << true << true << true << false << false << false << true;
    QTest::newRow("page, lower half") << true << DropElement::Page << true << true << false << true << true << false << true;
    QTest::newRow("page with only a left side") << true << DropElement::Page << true << false << false << true << false << false << true;
    QTest::newRow("page with only a right side") << true << DropElement::Page << false << true << false << false << true << false << true;
    QTest::newRow("page unit over a side") << true << DropElement::LeftSide << true << true << false << true << false << false << false;
}

void tst_BRBookListDropRules::dropPositions()
{
    QFETCH(bool, wholePage);
    QFETCH(DropElement, element);
    QFETCH(bool, hasLeft);
    QFETCH(bool, hasRight);
    QFETCH(bool, spine);
    QFETCH(bool, lower);
    QFETCH(bool, a);
    QFETCH(bool, c);
    QFETCH(bool, determined);
    const DropPosition position = dropPosition(wholePage, element, hasLeft, hasRight, spine, lower);
    QCOMPARE(position.a, a);
    QCOMPARE(position.c, c);
    // This expected value has no column because it follows from wholePage in every row.
    QCOMPARE(position.v, !wholePage);
    QCOMPARE(position.determined, determined);
}

void tst_BRBookListDropRules::insertionEdges_data()
{
    QTest::addColumn<bool>("wholePage");
    QTest::addColumn<bool>("a");
    QTest::addColumn<bool>("c");
    QTest::addColumn<InsertionEdge>("edge");
    // For a whole page the first flag alone chooses between top and bottom. For a side the two
    // flags work together: equal flags mark the left edge, different flags the right edge.
    QTest::newRow("page before") << true << false << false << InsertionEdge::Top;
    QTest::newRow("page after") << true << true << false << InsertionEdge::Bottom;
    QTest::newRow("left page, outer") << false << false << false << InsertionEdge::Left;
    QTest::newRow("left page, spine") << false << false << true << InsertionEdge::Right;
    QTest::newRow("right page, spine") << false << true << true << InsertionEdge::Left;
    QTest::newRow("right page, outer") << false << true << false << InsertionEdge::Right;
}

void tst_BRBookListDropRules::insertionEdges()
{
    QFETCH(bool, wholePage);
    QFETCH(bool, a);
    QFETCH(bool, c);
    QFETCH(InsertionEdge, edge);
    QCOMPARE(insertionEdge(wholePage, a, c), edge);
}

void tst_BRBookListDropRules::wholePageDestinations_data()
{
    QTest::addColumn<int>("source");
    QTest::addColumn<int>("row");
    QTest::addColumn<bool>("after");
    QTest::addColumn<int>("destination");
    // Destinations count the rows after the dragged page has been taken out. From row 3 to the
    // upper half of row 6 the gap is 6, and removing row 3 shifts it to 5. From row 6 to the lower
    // half of row 3 the gap is 4, and it stays 4 because the removed row lies behind it.
    QTest::newRow("upper half of a later row lands before it") << 3 << 6 << false << 5;
    QTest::newRow("lower half of a later row lands after it") << 3 << 6 << true << 6;
    QTest::newRow("lower half of an earlier row lands after it") << 6 << 3 << true << 4;
    QTest::newRow("upper half of an earlier row lands before it") << 6 << 3 << false << 3;
    QTest::newRow("own row, upper half") << 4 << 4 << false << 4;
    QTest::newRow("own row, lower half") << 4 << 4 << true << 4;
    QTest::newRow("upper half of the next row is where it was") << 4 << 5 << false << 4;
}

void tst_BRBookListDropRules::wholePageDestinations()
{
    QFETCH(int, source);
    QFETCH(int, row);
    QFETCH(bool, after);
    QFETCH(int, destination);
    QCOMPARE(wholePageDestination(source, row, after), destination);
}

void tst_BRBookListDropRules::sideDestinations_data()
{
    // Counting sides as 2 * page + right makes the expected values easier to follow: row 5 holds
    // sides 10 and 11. A side from row 2 dropped at the outer left ends at 9, page 4 right,
    // because its removal moved the following sides down by one. From row 8 nothing before the
    // target moves, so it ends at 10, page 5 left.
    QTest::addColumn<int>("source");
    QTest::addColumn<bool>("overRight");
    QTest::addColumn<bool>("spine");
    QTest::addColumn<int>("page");
    QTest::addColumn<bool>("right");
    // Target row 5; sources before (2), after (8) and on it (5).
    QTest::newRow("before, left outer") << 2 << false << false << 4 << true;
    QTest::newRow("after, left outer") << 8 << false << false << 5 << false;
    QTest::newRow("same, left outer") << 5 << false << false << 5 << false;
    // Over the left side's spine band the result is page 5 left from every source. Over the right
    // side's spine band the source matters: from before the row it is left, from the row itself or
    // after it is right.
    QTest::newRow("before, left spine") << 2 << false << true << 5 << false;
    QTest::newRow("after, left spine") << 8 << false << true << 5 << false;
    QTest::newRow("same, left spine") << 5 << false << true << 5 << false;
    QTest::newRow("before, right spine") << 2 << true << true << 5 << false;
    QTest::newRow("after, right spine") << 8 << true << true << 5 << true;
    QTest::newRow("same, right spine") << 5 << true << true << 5 << true;
    QTest::newRow("before, right outer") << 2 << true << false << 5 << true;
    // This drop crosses into the next row: the side after 11 is 12, which is page 6 left. From row
    // 5 itself the same drop leaves the side on page 5 right.
    QTest::newRow("after, right outer") << 8 << true << false << 6 << false;
    QTest::newRow("same, right outer") << 5 << true << false << 5 << true;
}

void tst_BRBookListDropRules::sideDestinations()
{
    QFETCH(int, source);
    QFETCH(bool, overRight);
    QFETCH(bool, spine);
    QFETCH(int, page);
    QFETCH(bool, right);
    const SideDestination destination = sideDestination(source, 5, overRight, spine);
    QCOMPARE(destination.page, page);
    QCOMPARE(destination.right, right);
}

void tst_BRBookListDropRules::payloads_data()
{
    const QString token = QStringLiteral("live");
    const QVariantMap good = payloadDictionary({3, true, false, true}, token);
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<bool>("taken");
    QTest::newRow("the drag's own payload") << QVariant(good) << true;
    QTest::newRow("another drag's token") << QVariant(payloadDictionary({3, true, false, true}, QStringLiteral("old"))) << false;
    // Each altered map starts as a copy of the good payload and differs in one entry, so the
    // refusal can come only from that entry.
    QVariantMap noToken = good;
    noToken.remove(QStringLiteral("dragToken"));
    QTest::newRow("no token") << QVariant(noToken) << false;
    QTest::newRow("the cover") << QVariant(payloadDictionary({0, false, true, false}, token)) << false;
    // The test reads payloads with a page count of 13, so 12 is the highest index taken and 13 the
    // first refused. At the low end 0, the cover, is refused as well.
    QTest::newRow("the last page") << QVariant(payloadDictionary({12, false, false, false}, token)) << true;
    QTest::newRow("past the last page") << QVariant(payloadDictionary({13, false, false, false}, token)) << false;
    QTest::newRow("negative") << QVariant(payloadDictionary({-2, false, false, false}, token)) << false;
    // The entry types are strict: the text "3" is refused although it could be converted to a
    // number, and so is a flag given as text.
    QVariantMap textIndex = good;
    textIndex.insert(QStringLiteral("index"), QStringLiteral("3"));
    QTest::newRow("index as text") << QVariant(textIndex) << false;
    QVariantMap textFlag = good;
    textFlag.insert(QStringLiteral("isDoubleSided"), QStringLiteral("YES"));
    QTest::newRow("flag as text") << QVariant(textFlag) << false;
    QTest::newRow("no dictionary") << QVariant(QStringList{QStringLiteral("3")}) << false;
}

void tst_BRBookListDropRules::payloads()
{
    QFETCH(QVariant, value);
    QFETCH(bool, taken);
    const std::optional<PageDragPayload> payload = payloadFromDictionary(value, QStringLiteral("live"), 13);
    QCOMPARE(payload.has_value(), taken);
    // Only the good payload has index 3, and these flag values belong to it. The row for page 12
    // is taken too, but all its flags are false.
    if (taken && payload->index == 3) {
        QVERIFY(payload->rightSideSelected);
        QVERIFY(!payload->draggingBothSides);
        QVERIFY(payload->isDoubleSided);
    }
}

// The rules need no window or screen, so a core application without a GUI is enough.
QTEST_GUILESS_MAIN(tst_BRBookListDropRules)
#include "tst_BRBookListDropRules.moc"
