/*
 * Exchanges printed sides between the pages of a book and switches the automatic layout of those
 * sides on and off. A moved side is not handed over itself: the receiving page gets a copy fitted
 * to its new place. Before the automatic layout empties a side, its design is backed up;
 * prepareQuilletBackups can make those copies ahead on two threads and leaves them in
 * m_preparedBackups, where enableQuilletOnPrintDef takes them out. Switching off goes back to the
 * backup for sides not edited since, and otherwise falls back to the default inner pages, whose
 * layout only replaces sides without frames and labels.
 */
#include "designer/BRBook.h"

#include "designer/BRDPageElement.h"
#include "designer/BRDPhotoElement.h"
#include "designer/BRDTextElement.h"
#include "helpers/LMLog.h"

#include <array>
#include <future>

namespace {

// The source stays as it is, so a caller can still read it after the copy has taken a place on
// another page. The cast relies on copy() of a printed side giving a printed side again.
BRDPrintElementPtr copyAt(const BRDPrintElementPtr &side, qint32 position, bool withoutCutAreas)
{
    auto copy = std::static_pointer_cast<BRDPrintElement>(side->copy());
    copy->setPagePosition(position);
    if (withoutCutAreas)
        copy->removeAllChildrenWithType(BRDElement::CutAreaType);
    return copy;
}

void removeFromPage(const BRDPageElementPtr &page, const BRDPrintElementPtr &side)
{
    if (page && side)
        page->removeChildAtIndex(page->indexOfElement(side.get()));
}

// The cover, a fixed page and the first page keep their designs when the automatic layout is switched on.
bool takesQuillet(const BRDPageElement &page, qsizetype index)
{
    return !page.isFixedLayout() && index != 0 && !page.isCover();
}

// An entry is null where the page has no such side, so callers test each one before use.
std::array<BRDPrintElementPtr, 3> sidesOf(const BRDPageElement &page)
{
    return {page.leftPrintElement(), page.rightPrintElement(), page.doubleSidedPrintElement()};
}

bool holdsFramesOrLabels(const BRDElement &side)
{
    return !side.childrenWithType(BRDElement::PictureType, true).isEmpty()
        || !side.childrenWithType(BRDElement::LabelType, true).isEmpty();
}

} // namespace

// ---- Moving printed sides

void BRBook::switchPrintDefOfPage(int pageIndex, int otherPageIndex, bool alterPagePosition,
                                  qint32 preferedPagePosition)
{
    LMLogDebug("switchPrintDefOfPage %d with def on %d", pageIndex, otherPageIndex);
    // Sorting the indices makes p the earlier page whatever the order of the arguments: 7 and 4
    // give page 4 as p and page 7 as q. The cut area rule for spreads and the right-to-left
    // exchange in switchSingleSides both depend on this.
    const BRDPageElementPtr p = pageAtIndex(std::min(pageIndex, otherPageIndex));
    const BRDPageElementPtr q = pageAtIndex(std::max(pageIndex, otherPageIndex));
    if (!p || !q) {
        LMLogError("Could not switch printdefs of pages %d and %d", pageIndex, otherPageIndex);
        return;
    }
    const BRDPrintElementPtr pDouble = p->doubleSidedPrintElement();
    const BRDPrintElementPtr qDouble = q->doubleSidedPrintElement();
    // 1. Swap two double-sided layouts.
    if (pDouble && qDouble) {
        // With equal indices both variables hold the same side. The first replaceChild would take
        // it off the page, and the second would then look for a child that is gone.
        if (p == q)
            return;
        // Both copies exist before either page changes, so neither can pick up the other's new
        // content.
        const BRDPrintElementPtr toQ = copyAt(pDouble, BRDPrintElement::DoubleSided, false);
        const BRDPrintElementPtr toP = copyAt(qDouble, BRDPrintElement::DoubleSided, false);
        p->replaceChild(pDouble, toP);
        q->replaceChild(qDouble, toQ);
        return;
    }
    // 2. and 3. Swap a spread with a page of two sides.
    if (pDouble || qDouble) {
        // Exactly one of the two pages has a double side here, so p and q differ. If page 3 is the
        // spread and page 6 has two sides, page 3 ends with copies of the left and right side of
        // page 6, and page 6 with a copy of the spread.
        const BRDPageElementPtr spread = pDouble ? p : q;
        const BRDPageElementPtr single = pDouble ? q : p;
        const BRDPrintElementPtr spreadSide = pDouble ? pDouble : qDouble;
        const BRDPrintElementPtr singleLeft = single->leftPrintElement();
        const BRDPrintElementPtr singleRight = single->rightPrintElement();
        // Tested before the first change, so a refusal leaves both pages as they were.
        if (!singleLeft || !singleRight) {
            // Callers move sides of complete pages only.
            LMLogError("Could not switch a double sided printdef with an incomplete page");
            return;
        }
        // The left copy takes over the slot of the double side and the right copy is added as a
        // further child. Each is laid out for the spread's page before it is put there.
        const BRDPrintElementPtr left = copyAt(singleLeft, BRDPrintElement::LeftSide, true);
        recalcLayout(left, spread, true);
        spread->replaceChild(spreadSide, left, false);
        const BRDPrintElementPtr right = copyAt(singleRight, BRDPrintElement::RightSide, true);
        recalcLayout(right, spread, false);
        spread->addChild(right);
        // A spread moving to a later page keeps its cut areas, one moving to an earlier page loses them.
        const BRDPrintElementPtr moved = copyAt(spreadSide, BRDPrintElement::DoubleSided, !pDouble);
        // The spread takes the slot of the left side, and the right side then has to go: the page
        // would otherwise hold a double side and a single one together.
        single->replaceChild(singleLeft, moved, false);
        removeFromPage(single, singleRight);
        return;
    }
    // 4. Otherwise swap the single sides.
    switchSingleSides(p, q, alterPagePosition, preferedPagePosition);
}

void BRBook::switchSingleSides(const BRDPageElementPtr &p, const BRDPageElementPtr &q, bool alter, qint32 position)
{
    // With alter the right side of the earlier page changes places with the left side of the later
    // one, and position is ignored; for pages 4 and 7 that is 4 right and 7 left. If both indices
    // name one page, its own two sides change places. The slot flags tell recalcLayout which half
    // of the page the copy is laid out for.
    BRDPrintElementPtr pSide, qSide;
    bool pSlotIsLeft = false;
    bool qSlotIsLeft = false;
    if (alter) {
        pSide = p->rightPrintElement();
        qSide = q->leftPrintElement();
        qSlotIsLeft = true;
    } else if (position == BRDPrintElement::LeftSide) {
        pSide = p->leftPrintElement();
        qSide = q->leftPrintElement();
        pSlotIsLeft = qSlotIsLeft = true;
    } else if (position == BRDPrintElement::RightSide) {
        pSide = p->rightPrintElement();
        qSide = q->rightPrintElement();
    } else {
        LMLogError("Could not switch nil printdef def1");
        return;
    }
    if (!pSide) {
        LMLogError("Could not switch nil printdef def1");
        return;
    }
    if (!qSide) {
        LMLogError("Could not switch nil printdef def2");
        return;
    }
    // Both sides must agree before anything is replaced, so one locked side leaves both pages
    // unchanged.
    if (!pSide->allowsManipulation() || !qSide->allowsManipulation()) {
        LMLogError("Could not switch printdefs that not allow manipulation");
        return;
    }
    const BRDPrintElementPtr toP = copyAt(qSide, BRDPrintElement::RightSide, true);
    recalcLayout(toP, p, pSlotIsLeft);
    p->replaceChild(pSide, toP);
    // pSide has already left its page, but this pointer still owns it, so its design can be copied
    // now.
    const BRDPrintElementPtr toQ = copyAt(pSide, BRDPrintElement::LeftSide, true);
    recalcLayout(toQ, q, qSlotIsLeft);
    q->replaceChild(qSide, toQ);
}

// ---- Switching the automatic layout on

void BRBook::enableQuilletOnAllPages(bool clear)
{
    const QList<BRDPageElementPtr> list = pages();
    for (qsizetype index = 0; index < list.size(); ++index) {
        const BRDPageElementPtr &page = list.at(index);
        // 1. Pages that take no quillet lose their edited mark.
        if (!takesQuillet(*page, index)) {
            page->setEdited(false);
            continue;
        }
        // 2. Switch the quillet on for each side of the rest.
        for (const BRDPrintElementPtr &side : sidesOf(*page)) {
            if (side)
                enableQuilletOnPrintDef(side, clear);
        }
    }
    // The entries are keyed by the address of a side. A copy left over here could later be taken
    // for a new side that happens to be created at the same address.
    m_preparedBackups.clear();
}

void BRBook::prepareQuilletBackups()
{
    // Call this shortly before enableQuilletOnAllPages: a side changed in between would be backed
    // up with its outdated copy. The switch also works without this step, as take() then gives a
    // null pointer.
    m_preparedBackups.clear();
    QList<BRDPrintElementPtr> sides;
    const QList<BRDPageElementPtr> list = pages();
    for (qsizetype index = 0; index < list.size(); ++index) {
        if (!takesQuillet(*list.at(index), index))
            continue;
        for (const BRDPrintElementPtr &side : sidesOf(*list.at(index))) {
            // Fixed sides are not touched by the switch, and sides that already have a backup need
            // no second copy.
            if (side && !side->isFixedLayout() && !side->hasBackupedDesignBeforeZarnPage())
                sides.append(side);
        }
    }
    // Each copy is new and reads only its own side: the halves share nothing.
    const auto copies = [&sides](qsizetype from, qsizetype to) {
        QList<BRDPrintElementPtr> made;
        for (qsizetype index = from; index < to; ++index)
            made.append(std::static_pointer_cast<BRDPrintElement>(sides.at(index)->copy()));
        return made;
    };
    // For 7 sides half is 3: this thread copies 0 to 2 and the worker 3 to 6. A single side gives
    // half 0 and goes to the worker.
    const qsizetype half = sides.size() / 2;
    std::future<QList<BRDPrintElementPtr>> second = std::async(std::launch::async, copies, half, sides.size());
    // The lower half stands first, so made.at(i) belongs to sides.at(i) in the loop below. The
    // lambda refers to the local list sides, which must therefore stay unchanged until get() has
    // returned.
    const QList<BRDPrintElementPtr> made = copies(0, half) + second.get();
    for (qsizetype index = 0; index < sides.size(); ++index)
        m_preparedBackups.insert(sides.at(index).get(), made.at(index));
}

void BRBook::enableQuilletOnPrintDef(const BRDPrintElementPtr &side, bool clearEdited)
{
    // 1. Fixed layouts stay as they are.
    if (!side || side->isFixedLayout())
        return;
    // 2. Keep the design before the change.
    side->backupDesignBeforeZarnPage(m_preparedBackups.take(side.get()));
    // 3. Mark the frames that are cleared or empty.
    for (const BRDElementPtr &frame : side->childrenWithType(BRDElement::PictureType, false)) {
        // A frame without a photo, or whose photo has no image path, is removed even when
        // clearEdited is false; a filled frame goes only when it is true.
        const auto photo = std::dynamic_pointer_cast<BRDPhotoElement>(frame->photoElement());
        const bool filled = photo && !photo->imagePath().isEmpty();
        if (clearEdited || !filled)
            side->removeChildAtIndex(side->indexOfElement(frame.get()));
    }
    // 4. Mark the labels that are cleared or empty.
    for (const BRDElementPtr &child : side->childrenWithType(BRDElement::LabelType, false)) {
        const auto label = std::dynamic_pointer_cast<BRDTextElement>(child);
        // A child that is no text element counts as a label without text and is removed too.
        const bool withText = label && !label->contents().isEmpty();
        if (clearEdited || !withText)
            side->removeChildAtIndex(side->indexOfElement(child.get()));
    }
    // 5. The side counts as unedited again.
    side->setEdited(false);
}

// ---- Switching the automatic layout off

void BRBook::disableQuilletOnAllPages()
{
    // 1. Hold page observation while sides change.
    BR_stopObservingPages();
    // 2. Bring each inner side into line.
    const QList<BRDPageElementPtr> list = pages();
    // Starts at 1 because the first page takes no automatic layout and so has nothing to undo.
    for (qsizetype index = 1; index < list.size(); ++index) {
        const BRDPageElementPtr &page = list.at(index);
        for (qint32 position : {BRDPrintElement::LeftSide, BRDPrintElement::RightSide, BRDPrintElement::DoubleSided}) {
            const BRDPrintElementPtr side = page->printElementWithPagePosition(position);
            if (!side || side->isFixedLayout())
                continue;
            // 2.1 Keep the side's background.
            const BRDPhotoElementPtr background = side->backgroundPhotoElement();
            // 2.2 Restore the design from before, or the default layout.
            if (!side->isEdited() && side->hasBackupedDesignBeforeZarnPage()) {
                // A side edited since the switch does not come here even if it has a backup. It
                // goes to the default branches, which leave it alone as long as it holds a frame
                // or a label.
                side->restoreDesignBeforeZarnPage();
            } else if (position == BRDPrintElement::LeftSide) {
                BR_restoreDefaultLeftPrintElementIfNeeded(side);
            } else if (position == BRDPrintElement::RightSide) {
                BR_restoreDefaultRightPrintElementIfNeeded(side);
            } else {
                BR_restoreDefaultDoublePagePrintElementIfNeeded(side);
            }
            // 2.3 A side without a background gets no empty one.
            const BRDPrintElementPtr current = page->printElementWithPagePosition(position);
            // The restore may have put a different object into this slot, so the background goes
            // to the side just read from the page and not to the one fetched before.
            if (current && background)
                current->setBackgroundPhotoElement(background);
        }
    }
    // 3. Resume page observation.
    BR_observePages();
}

void BRBook::BR_restoreDefaultLeftPrintElementIfNeeded(const BRDPrintElementPtr &side)
{
    restoreDefaultSideIfNeeded(side, m_defaultInnerPage ? m_defaultInnerPage->leftPrintElement() : nullptr);
}

void BRBook::BR_restoreDefaultRightPrintElementIfNeeded(const BRDPrintElementPtr &side)
{
    restoreDefaultSideIfNeeded(side, m_defaultInnerPage ? m_defaultInnerPage->rightPrintElement() : nullptr);
}

void BRBook::BR_restoreDefaultDoublePagePrintElementIfNeeded(const BRDPrintElementPtr &side)
{
    const BRDPageElementPtr &spread = m_defaultDoubleInnerPage;
    restoreDefaultSideIfNeeded(side, spread ? spread->doubleSidedPrintElement() : nullptr);
}

void BRBook::restoreDefaultSideIfNeeded(const BRDPrintElementPtr &side, const BRDPrintElementPtr &defaultSide)
{
    // Content wins over the default layout. This test comes first, so a side with content returns
    // quietly even when the book has no default page.
    if (!side || holdsFramesOrLabels(*side))
        return;
    BRDElement *page = side->parent();
    if (!page || !defaultSide) {
        LMLogError("No default printed side to restore");
        return;
    }
    // A copy goes onto the page because the same default side serves every other side that needs
    // it.
    page->replaceChild(side, defaultSide->copy());
}
