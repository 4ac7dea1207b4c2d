/*
 * Works out from plain values whether a drag over the page list is taken and where its drop lands.
 * answerForRow takes or refuses it, dropPosition turns the hit element into a side or a
 * before/after choice, and insertionEdge and the destination functions turn such a choice into a
 * mark or a target. The two payload functions write and read one format. No state is kept between
 * calls.
 */
#include "editors/BRBookListDropRules.h"

#include "designview/BRDPasteboard.h"

namespace booklistdrop {

namespace {
const QString kIndexKey = QStringLiteral("index");
const QString kRightSideSelectedKey = QStringLiteral("rightSideSelected");
const QString kDraggingBothSidesKey = QStringLiteral("draggingBothSides");
const QString kIsDoubleSidedKey = QStringLiteral("isDoubleSided");
// Tells this program's own drag from a payload another program wrote.
const QString kTokenKey = QStringLiteral("dragToken");

DropAnswer refused()
{
    return {false, true};
}
} // namespace

// The exact middle counts as left: at width 200, x 100 is left and 101 is right.
bool isRightSide(double x, double width)
{
    return x > width / 2.0;
}

bool isInSpineBand(double x, double width)
{
    return x >= width / 4.0 && x <= 3.0 * width / 4.0;
}

// The first rule that matches answers, so the order matters: a cover layout over the cover is
// taken by the cover rule before the last rule could refuse it.
DropAnswer answerForRow(const RowFacts &facts)
{
    using namespace designpasteboard;
    // 8. Both sides of a page move together, never onto the cover.
    if (facts.wholePageUnit) {
        if (facts.overCover || facts.pageChildren != 2 || !facts.childrenAllowManipulation)
            return refused();
        return {true, false};
    }
    // 9.1. A page moves only between inner pages that allow it.
    if (facts.type == PageThumbType
        && (facts.overCover || !facts.sideAllowsManipulation || !facts.pageAllowsManipulation))
        return refused();
    // 9.2. A background needs a side that allows changes.
    if (facts.type == BackgroundType && !facts.sideAllowsManipulation)
        return refused();
    // 9.3. and 9.4. Over the cover only a layout is refused.
    if (facts.overCover)
        return facts.type == LayoutType ? refused() : DropAnswer{true, false};
    // 9.5. and 9.6. A cover layout never goes on an inner page.
    if (facts.type == CoverLayoutType)
        return refused();
    return {true, false};
}

DropPosition dropPosition(bool wholePageUnit, DropElement element, bool hasLeft, bool hasRight, bool inSpineBand,
                          bool inLowerHalf)
{
    DropPosition position;
    // Set before the element is checked, so v holds even for an undetermined position, while a and
    // c stay false.
    position.v = !wholePageUnit;
    if (!wholePageUnit) {
        if (element != DropElement::LeftSide && element != DropElement::RightSide
            && element != DropElement::DoubleSide) {
            position.determined = false;
            return position;
        }
        position.a = element == DropElement::RightSide;
        position.c = inSpineBand;
        return position;
    }
    if (element != DropElement::Page) {
        position.determined = false;
        return position;
    }
    // A page with a single side decides by that side; with both or neither, the half of the row
    // under the pointer does.
    if (hasLeft && !hasRight)
        position.a = false;
    else if (hasRight && !hasLeft)
        position.a = true;
    else
        position.a = inLowerHalf;
    return position;
}

InsertionEdge insertionEdge(bool wholePageUnit, bool a, bool c)
{
    if (wholePageUnit)
        return a ? InsertionEdge::Bottom : InsertionEdge::Top;
    // c picks the edge at the spine: the right edge of a left side, the left edge of a right side.
    if (!a)
        return c ? InsertionEdge::Right : InsertionEdge::Left;
    return c ? InsertionEdge::Left : InsertionEdge::Right;
}

// The result is the index the page ends up at: page 2 dropped before page 5 gives 4, because its
// leaving shifts page 5 down by one, and page 7 dropped after page 5 gives 6.
int wholePageDestination(int source, int row, bool after)
{
    if (source < row && !after)
        return row - 1;
    if (source > row && after)
        return row + 1;
    return row;
}

SideDestination sideDestination(int source, int row, bool overRightPage, bool inSpineBand)
{
    // Outer edges can lead to the neighbouring page: a side from page 2 on the left edge of page 5
    // lands on page 4, right; one from page 7 on the right edge lands on page 6, left.
    if (!overRightPage && !inSpineBand) {
        if (source < row)
            return {row - 1, true};
        return {row, false};
    }
    if (!overRightPage)
        return {row, false};
    if (inSpineBand)
        return {row, source > row || source == row};
    if (source > row)
        return {row + 1, false};
    return {row, true};
}

QVariantMap payloadDictionary(const PageDragPayload &payload, const QString &token)
{
    return {{kIndexKey, payload.index},
            {kRightSideSelectedKey, payload.rightSideSelected},
            {kDraggingBothSidesKey, payload.draggingBothSides},
            {kIsDoubleSidedKey, payload.isDoubleSided},
            {kTokenKey, token}};
}

std::optional<PageDragPayload> payloadFromDictionary(const QVariant &value, const QString &token, int pageCount)
{
    // Types are compared exactly, as QVariant would otherwise convert, for instance text to a
    // number. An empty token matches no payload.
    if (token.isEmpty() || value.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    const QVariantMap map = value.toMap();
    if (map.value(kTokenKey).typeId() != QMetaType::QString || map.value(kTokenKey).toString() != token)
        return std::nullopt;
    const QVariant index = map.value(kIndexKey);
    if (index.typeId() != QMetaType::Int && index.typeId() != QMetaType::LongLong)
        return std::nullopt;
    PageDragPayload payload;
    const qlonglong number = index.toLongLong();
    // Tested before narrowing to int, where 4294967297 could turn into 1. With 5 pages, 1 to 4
    // pass; with one page or none, nothing does.
    if (number < 1 || number >= pageCount)
        return std::nullopt;
    payload.index = int(number);
    // A missing flag or one of another type fails the whole payload instead of reading as false.
    const auto flag = [&map](const QString &key, bool &into) {
        const QVariant flagValue = map.value(key);
        if (flagValue.typeId() != QMetaType::Bool)
            return false;
        into = flagValue.toBool();
        return true;
    };
    if (!flag(kRightSideSelectedKey, payload.rightSideSelected) || !flag(kDraggingBothSidesKey, payload.draggingBothSides)
        || !flag(kIsDoubleSidedKey, payload.isDoubleSided))
        return std::nullopt;
    return payload;
}

} // namespace booklistdrop
