/*
 * Plans and runs the move of one printed side, or of a double-sided page, through a book. steps()
 * works on numbers alone and lists exchanges within a page or between neighbouring pages; move()
 * first asks canMove(), then hands the listed exchanges to the book in order. The order matters,
 * because each exchange starts from where the one before left the side.
 */
#include "editors/BRBookPageMover.h"

#include "designer/BRBook.h"
#include "designer/BRDPageElement.h"
#include "designer/BRDPrintElement.h"

// p and q follow the side as it travels: p is the page it has reached, q its position there. Left
// of page 2 to right of page 3 gives {2, 2, true, Left}, {2, 3, true, Right} and {3, 3, true,
// Right}.
QList<BRBookPageMover::Step> BRBookPageMover::steps(int page, int position, int destination, bool rightSided,
                                                    bool singlePageBook)
{
    QList<Step> steps;
    int p = page;
    int q = position;
    if (p < destination) {
        while (p < destination) {
            if (singlePageBook) {
                steps << Step{p, p + 1, false, position};
                ++p;
            } else if (q == LeftPosition) {
                // Left to right on the same spread first.
                steps << Step{p, p, true, LeftPosition};
                q = RightPosition;
            } else if (q == RightPosition) {
                steps << Step{p, p + 1, true, RightPosition};
                ++p;
                q = LeftPosition;
            } else if (q == DoubleSidedPosition) {
                steps << Step{p, p + 1, false, DoubleSidedPosition};
                ++p;
            } else {
                // For an unknown position p would never change, so the loop has to be left here.
                break;
            }
        }
        if (rightSided)
            steps << Step{p, p, true, RightPosition};
    } else if (p > destination) {
        while (p > destination) {
            if (singlePageBook) {
                steps << Step{p, p - 1, false, position};
                --p;
            } else if (q == RightPosition) {
                steps << Step{p, p, true, LeftPosition};
                q = LeftPosition;
            } else if (q == LeftPosition) {
                // Going back, the side leaves from the left and arrives on the right: left of page
                // 3 to left of page 2 is {3, 2, true, Right}, then {2, 2, true, Right}.
                steps << Step{p, p - 1, true, RightPosition};
                --p;
                q = RightPosition;
            } else if (q == DoubleSidedPosition) {
                steps << Step{p, p - 1, false, DoubleSidedPosition};
                --p;
            } else {
                break;
            }
        }
        if (!rightSided)
            steps << Step{p, p, true, RightPosition};
    } else if ((position == RightPosition) != rightSided) {
        steps << Step{p, destination, true, LeftPosition};
    }
    return steps;
}

std::shared_ptr<BRDPrintElement> BRBookPageMover::printDefOfPage(const BRBook &book, int page, int position)
{
    const BRDPageElementPtr element = book.pageAtIndex(page);
    if (!element)
        return nullptr;
    switch (position) {
    case LeftPosition:
        return element->leftPrintElement();
    case RightPosition:
        return element->rightPrintElement();
    case DoubleSidedPosition:
        return element->doubleSidedPrintElement();
    default:
        return nullptr;
    }
}

bool BRBookPageMover::canMove(const BRBook &book, int page, int position)
{
    if (!printDefOfPage(book, page, position))
        return false;
    const int last = int(book.pages().size()) - 1;
    if (page == last) {
        const BRDPageElementPtr before = book.pageAtIndex(last - 1);
        if (before && before->doubleSidedPrintElement())
            return false;
    }
    return true;
}

bool BRBookPageMover::move(BRBook &book, int page, int position, int destination, bool rightSided)
{
    if (!canMove(book, page, position))
        return false;
    // The whole list is worked out before the first exchange, so changes to the book cannot alter
    // the plan.
    for (const Step &step : steps(page, position, destination, rightSided, book.isSinglePageBook()))
        book.switchPrintDefOfPage(step.page, step.otherPage, step.alterPagePosition, step.preferedPagePosition);
    return true;
}

std::shared_ptr<BRDPrintElement> BRBookPageMover::targetOfMove(const BRBook &book, int destination, bool rightSided)
{
    const BRDPageElementPtr page = book.pageAtIndex(destination);
    if (!page)
        return nullptr;
    const BRDPrintElementPtr side = rightSided ? page->rightPrintElement() : page->leftPrintElement();
    return side ? side : page->doubleSidedPrintElement();
}
