/*
 * Works out which picture frames an effect touches by walking the design tree from the selected
 * side. The tree is read as book root, pages, sides and then frames, so the later steps climb
 * through parent() and stop where a parent is missing. The list keeps its order: the selected side
 * in reading order, later sides in child order. Choosing the sides for a layout is left to
 * LMLayoutApplier.
 */
#include "editors/BRApplyTargets.h"

#include <cmath>

#include "designer/BRDElement.h"
#include "designer/BRDPrintElement.h"
#include "layouts/LMLayoutApplier.h"

namespace BRApplyTargets {

namespace {

// Frames closer than this vertically stand in one row.
constexpr double kReadingRowTolerance = 30.0;

// Depth first: a frame comes before the frames nested in it, and parent itself is not added.
void collectFramesDeep(const BRDElement &parent, QList<ElementPtr> &into)
{
    for (const ElementPtr &child : parent.children()) {
        if (child->type() == BRDElement::PictureType)
            into.append(child);
        collectFramesDeep(*child, into);
    }
}

QList<ElementPtr> framesBelow(const ElementPtr &element)
{
    QList<ElementPtr> frames;
    if (element)
        collectFramesDeep(*element, frames);
    return frames;
}

QList<ElementPtr> directFrames(const BRDElement &side)
{
    return side.childrenWithType(BRDElement::PictureType, false);
}

QList<ElementPtr> directPrintDefs(const BRDElement &page)
{
    return page.childrenWithType(BRDElement::PrintType, false);
}

QList<ElementPtr> selectedAndFollowingFrames(const ElementPtr &side, const ElementPtr &selectedElement)
{
    QList<ElementPtr> frames = framesBelow(side);
    sortInReadingOrder(frames);
    // An element that is not a frame of this side gives -1 and drops this side's frames, but the
    // later sides are still added.
    const qsizetype first = frames.indexOf(selectedElement);
    frames = first < 0 ? QList<ElementPtr>{} : frames.mid(first);
    BRDElement *page = side->parent();
    if (!page)
        return frames;
    const QList<ElementPtr> sides = directPrintDefs(*page);
    // A side not found among the page's sides starts the index at 0, and the index > 0 test then
    // skips the loop instead of taking every side.
    for (qsizetype index = sides.indexOf(side) + 1; index > 0 && index < sides.size(); ++index)
        frames.append(directFrames(*sides.at(index)));
    BRDElement *root = page->parent();
    if (!root)
        return frames;
    bool after = false;
    for (const ElementPtr &later : root->childrenWithType(BRDElement::PageType, false)) {
        if (after) {
            for (const ElementPtr &laterSide : directPrintDefs(*later))
                frames.append(directFrames(*laterSide));
        }
        // Set after the test above, so the selected page itself is not added a second time.
        after = after || later.get() == page;
    }
    return frames;
}

} // namespace

QList<PrintPtr> printDefsForMode(const PrintPtr &selected, int mode)
{
    return LMLayoutApplier::printDefsForMode(selected, mode);
}

QList<ElementPtr> framesForEffectMode(const ElementPtr &selectedPrintDef, const ElementPtr &selectedElement, int mode)
{
    switch (mode) {
    case SelectedImage:
        // The element is returned whatever its type.
        return selectedElement ? QList<ElementPtr>{selectedElement} : QList<ElementPtr>{};
    case EveryImageOnPage:
        return framesBelow(selectedPrintDef);
    case SelectedAndFollowing:
        return selectedPrintDef ? selectedAndFollowingFrames(selectedPrintDef, selectedElement) : QList<ElementPtr>{};
    case EveryImageInBook: {
        BRDElement *page = selectedPrintDef ? selectedPrintDef->parent() : nullptr;
        BRDElement *root = page ? page->parent() : nullptr;
        QList<ElementPtr> frames;
        if (root)
            collectFramesDeep(*root, frames);
        return frames;
    }
    default:
        return {};
    }
}

bool readsBefore(const BRDElement &first, const BRDElement &second)
{
    const QPointF a = first.center();
    const QPointF b = second.center();
    // Centres at y 100 and 129 share a row, so x decides; at 100 and 130 the upper one comes
    // first.
    if (std::abs(a.y() - b.y()) < kReadingRowTolerance) {
        if (a.x() != b.x())
            return a.x() < b.x();
        return false;
    }
    return a.y() < b.y();
}

void sortInReadingOrder(QList<ElementPtr> &frames)
{
    for (qsizetype index = 1; index < frames.size(); ++index) {
        // A copy, because the shifting below overwrites this slot.
        ElementPtr moving = frames.at(index);
        qsizetype place = index;
        while (place > 0 && readsBefore(*moving, *frames.at(place - 1))) {
            frames[place] = frames.at(place - 1);
            --place;
        }
        frames[place] = moving;
    }
}

} // namespace BRApplyTargets
