#pragma once

#include <QString>
#include <QVariant>

#include <optional>

// The page list's drop decisions, free of any widget: whether a drag over a
// row is taken, where a dropped page or side lands, which edge shows the
// insertion mark, and the page drag's payload. Pure; any thread.
namespace booklistdrop {

// ---- Bands of the visible width: the right half, and the middle half next to the spine.
bool isRightSide(double x, double width);
bool isInSpineBand(double x, double width);

// ---- Whether a drag over a row is taken (copy) or refused (none).
struct RowFacts
{
    QString type;                    // the first accepted pasteboard type
    bool wholePageUnit = false;      // a whole page or a double page is dragged
    bool overCover = false;          // the row under the pointer is the cover
    int pageChildren = 0;            // the row's page: its number of children
    bool childrenAllowManipulation = false; // both of those children allow it
    bool sideAllowsManipulation = true;     // the side (or element) under the pointer
    bool pageAllowsManipulation = true;
};
struct DropAnswer
{
    bool accepted = false;
    // A refusal turns the insertion marks off; an acceptance leaves them as they were.
    bool insertionMarksOff = false;
};
DropAnswer answerForRow(const RowFacts &facts);

// ---- Drop position: a (after / right page), c (spine band), v (a side, not a whole page).
struct DropPosition
{
    bool a = false;
    bool v = false;
    bool c = false;
    bool determined = true; // NO when the element did not fit the unit (logged by the caller)
};
enum class DropElement { Page, LeftSide, RightSide, DoubleSide, Other };
// For a whole page: which sides the page has, and whether the point is in the row's lower half.
DropPosition dropPosition(bool wholePageUnit, DropElement element, bool hasLeft, bool hasRight, bool inSpineBand,
                          bool inLowerHalf);

// ---- The edge of the element's rectangle the insertion mark runs along.
enum class InsertionEdge { Top, Bottom, Left, Right };
InsertionEdge insertionEdge(bool wholePageUnit, bool a, bool c);

// ---- Where a dragged page or side lands.
// A whole page from s dropped over row d; the destination index.
int wholePageDestination(int source, int row, bool after);
struct SideDestination
{
    int page = 0;
    bool right = false;
    bool operator==(const SideDestination &other) const = default;
};
// A side from page s dropped over page d; overRightPage and inSpineBand as the drop position found them.
SideDestination sideDestination(int source, int row, bool overRightPage, bool inSpineBand);

// ---- The page drag's payload.
struct PageDragPayload
{
    int index = 0;
    bool rightSideSelected = false;
    bool draggingBothSides = false;
    bool isDoubleSided = false;
};
QVariantMap payloadDictionary(const PageDragPayload &payload, const QString &token);
// Nothing unless the value is a dictionary of this shape written by the drag
// with that token, with an index of an inner page (1 to pageCount - 1).
std::optional<PageDragPayload> payloadFromDictionary(const QVariant &value, const QString &token, int pageCount);

} // namespace booklistdrop
