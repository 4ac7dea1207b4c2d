#pragma once

#include <QList>

#include <memory>

class BRBook;
class BRDPrintElement;

// Moves one printed side (or a double-sided page) of a book step by step to
// another page, the way the page list's drags ask: the whole move is a
// sequence of exchanges of neighbouring sides. Pure apart from the book it
// is given; main thread.
class BRBookPageMover
{
public:
    // Page positions of a printed side.
    static constexpr int LeftPosition = 1;
    static constexpr int RightPosition = 2;
    static constexpr int DoubleSidedPosition = 4;

    // One BRBook::switchPrintDefOfPage call.
    struct Step
    {
        int page = 0;
        int otherPage = 0;
        bool alterPagePosition = false;
        int preferedPagePosition = 0;
        bool operator==(const Step &other) const = default;
    };

    // The exchanges that take the side at position of page to the destination page.
    static QList<Step> steps(int page, int position, int destination, bool rightSided, bool singlePageBook);
    // The side at position of page (1 left, 2 right, 4 double-sided); null for any other position.
    static std::shared_ptr<BRDPrintElement> printDefOfPage(const BRBook &book, int page, int position);
    // Whether the side can move: it exists, and is not the last page's while the page before is double-sided.
    static bool canMove(const BRBook &book, int page, int position);
    // Runs the steps on the book; false, with nothing changed, when the side cannot move.
    static bool move(BRBook &book, int page, int position, int destination, bool rightSided);
    // The side the moved one lands as: the destination's right or left side, else its double-sided one.
    static std::shared_ptr<BRDPrintElement> targetOfMove(const BRBook &book, int destination, bool rightSided);
};
