#pragma once

#include "designer/BRBook.h"
#include "designer/BRDPrintElement.h"

class BRBookListView;
class BRDBookView;

// Combines the two pages of the spread shown into one print definition
// across the fold, and splits such a spread back into a left and a right
// page, keeping every picture frame and text. Centres are in the parent's
// frame, origin top left. Main thread.
class BRSpreadCommands
{
public:
    // The spread editor's selected print definition names the spread. Neither view is owned; the list may be null.
    BRSpreadCommands(BRDBookView &spreadEditor, BRBookListView *pageList);

    // Whether the menu command applies to the spread shown.
    bool canCombineToDoublePage() const;
    bool canSplitDoublePage() const;

    void combineToDoublePage();
    void splitDoublePage();

    // Every child of source but its cut areas and background picture moves to target, its centre's x grown by offset (mm).
    static void moveElementsFromPrintDef(const BRDPrintElementPtr &source, const BRDPrintElementPtr &target,
                                         double offset);
    // Hands each child of the double page to the half that holds its centre,
    // shifted into that half's frame; a child outside both halves goes to the
    // half whose x range holds its centre (the left half in the gap), flush
    // with the edge it overhangs. None is lost; the double page ends empty.
    static void splitDoubleSidedPrintDef(const BRDPrintElementPtr &doublePage, const BRDPrintElementPtr &left,
                                         const BRDPrintElementPtr &right, double leftOffset, double rightOffset);

private:
    BRDPageElementPtr selectedPage() const;
    void showPrintDef(const BRDPageElementPtr &page, const BRDPrintElementPtr &shown);

    BRDBookView &m_spreadEditor;
    BRBookListView *m_pageList = nullptr;
};
