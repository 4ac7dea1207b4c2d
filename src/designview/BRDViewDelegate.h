#pragma once

#include "designer/BRDElement.h"
#include "renderer/BRRendererView.h"

#include <QList>
#include <QPointF>
#include <QStringList>

#include <optional>

class BRDView;
class QMimeData;

// What a design view tells its controller (the editors, the automatic
// layout designers). Every operation comes with the view first. Each default
// answers as a controller that leaves the operation out: nothing happens,
// and the questions whose silence lets the view go on answer YES. Main thread.
class BRDViewDelegate : public BRRendererViewDelegate
{
public:
    // A single click off the knobs; NO selects nothing. Element: the one
    // under the mouse, or null.
    virtual bool shouldSelectElement(BRDView &view, const BRDElementPtr &element)
    {
        Q_UNUSED(view) Q_UNUSED(element) return true;
    }
    // A double click off the knobs (the element under the mouse), Return or
    // a typed space (the selection).
    virtual void doubleClickedElement(BRDView &view, const BRDElementPtr &element) { Q_UNUSED(view) Q_UNUSED(element) }
    // A click on the quality badge of the selected picture frame.
    virtual void clickedIndicatorForElement(BRDView &view, const BRDElementPtr &element)
    {
        Q_UNUSED(view) Q_UNUSED(element)
    }
    // Each change of the selection (knob code 0); NO leaves the selection without its frame.
    virtual bool shouldManipulateElement(BRDView &view, const BRDElementPtr &element, int knobCode)
    {
        Q_UNUSED(view) Q_UNUSED(element) Q_UNUSED(knobCode) return true;
    }
    virtual void didSelectElement(BRDView &view, const BRDElementPtr &element, bool allowsManipulation,
                                  bool whileDragging)
    {
        Q_UNUSED(view) Q_UNUSED(element) Q_UNUSED(allowsManipulation) Q_UNUSED(whileDragging)
    }
    // A press that starts a move, resize or rotation.
    virtual void willManipulateElement(BRDView &view, const BRDElementPtr &element, int knobCode)
    {
        Q_UNUSED(view) Q_UNUSED(element) Q_UNUSED(knobCode)
    }
    // The release that ends any tracking.
    virtual void didManipulateElement(BRDView &view, const BRDElementPtr &element) { Q_UNUSED(view) Q_UNUSED(element) }
    // A paste or drop the view leaves to its controller; the answer is the operation's.
    virtual bool receivedPasteboard(BRDView &view, const QMimeData *pasteboard)
    {
        Q_UNUSED(view) Q_UNUSED(pasteboard) return true;
    }
    // Before pictures go into photos; NO cancels. Photos handed back are
    // filled after the view's own candidates.
    virtual bool shouldAddImages(BRDView &view, const QStringList &images, QPointF point, const BRDElementPtr &pastedTo,
                                 std::optional<QList<BRDPhotoElementPtr>> &photoElements)
    {
        Q_UNUSED(view) Q_UNUSED(images) Q_UNUSED(point) Q_UNUSED(pastedTo) Q_UNUSED(photoElements) return true;
    }
    virtual void didAddImages(BRDView &view, const QStringList &images, const BRDElementPtr &element)
    {
        Q_UNUSED(view) Q_UNUSED(images) Q_UNUSED(element)
    }
    // Each drag update; element: the one under the pointer, or null.
    virtual void draggingOverElement(BRDView &view, const BRDElementPtr &element) { Q_UNUSED(view) Q_UNUSED(element) }
    // An automatic-layout drag over the root page.
    virtual void didEnterPhotobookPageDuringQuillDrag(BRDView &view, const BRDElementPtr &page)
    {
        Q_UNUSED(view) Q_UNUSED(page)
    }
    virtual void didLeavePhotobookPageDuringQuillDrag(BRDView &view, const BRDElementPtr &page)
    {
        Q_UNUSED(view) Q_UNUSED(page)
    }
    virtual void didPerformQuillDragOnPage(BRDView &view, const BRDElementPtr &page) { Q_UNUSED(view) Q_UNUSED(page) }
};
