#pragma once

#include "designview/BRDViewDelegate.h"

class BRDBookView;

// What the spread editor tells the book editor, besides the design view's
// own calls. Each default does nothing, as an editor that leaves it out.
class BRDBookViewDelegate : public BRDViewDelegate
{
public:
    // The end of every drawing.
    virtual void bookViewChangedBounds(BRDBookView &view) { Q_UNUSED(view) }
    // A mouse-up outside a drag, a cut and a delete.
    virtual void bookViewReceivedMouseUpEvent(BRDBookView &view) { Q_UNUSED(view) }
    virtual void applyNextLayoutToSelectedPrintDef() {}
    virtual void applyPreviousLayoutToSelectedPrintDef() {}
    // Only the book editor removes backgrounds; other owners are not asked.
    virtual bool isBookDisplay() const { return false; }
    virtual void removeBackground() {}
};
