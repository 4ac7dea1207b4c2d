#pragma once

#include <QString>

class BRBook;

// The label under the spread editor that numbers a spread as the printed
// book will: the cover, the inside covers and the page numbers of both
// sides. Pure; any thread.
class LMBookPageLabel
{
public:
    // What numbering depends on, read from the book's definition.
    struct Numbering
    {
        bool editableInnerCoverFront = false;
        bool editableInnerCoverBack = false;
        bool countsCoverAsPages = false;
        bool singlePageBook = false;
        int lastIndex = 0; // the last spread's index
    };

    static Numbering numberingOfBook(const BRBook &book);
    // Localized; index counts spreads from 0, the cover.
    static QString labelForIndex(const Numbering &numbering, int index);
};
