/*
 * Puts layouts and background pictures on the printed sides of a book while carrying the user's
 * pictures over. printDefsForMode picks the sides, applyLayoutToPrintDefs gives each one it
 * handles its own copy, and applyLayout fits that copy through the book before it swaps the side
 * or changes the page between single and double sides. Covers go through applyCoverLayout instead.
 * Pictures that find no frame have their use handed back to the shared tracker. Without views the
 * selection and redraw steps are skipped.
 */
#include "layouts/LMLayoutApplier.h"

#include "designer/BRBook.h"
#include "designer/BRDPageElement.h"
#include "designer/BRDPhotoElement.h"
#include "designer/BRDPrintElement.h"
#include "helpers/LMLocalizedString.h"
#include "helpers/LMLog.h"
#include "helpers/LMRunAlertPanel.h"
#include "images/LMImageUseTracker.h"

namespace {

using PrintPtr = std::shared_ptr<BRDPrintElement>;
using PagePtr = std::shared_ptr<BRDPageElement>;

const QString kApplierWarningTitle = QStringLiteral("Warning");
const QString kDoubleSidedOnSinglePageMessage =
    QStringLiteral("Could not attach a double sided layout to the first or last page of a photo book.");

PagePtr pageOfApplierSide(const BRDElement &printDef)
{
    // The parent is a raw pointer; shared_from_this turns it into an owning one, so the page stays
    // alive while the caller works on it. A parent of another type gives null.
    BRDElement *parent = printDef.parent();
    return parent ? std::dynamic_pointer_cast<BRDPageElement>(parent->shared_from_this()) : nullptr;
}

QList<PrintPtr> directPrintDefs(const BRDElement &parent)
{
    QList<PrintPtr> sides;
    for (const BRDElementPtr &child : parent.children()) {
        if (auto side = std::dynamic_pointer_cast<BRDPrintElement>(child))
            sides.append(side);
    }
    return sides;
}

// Walks the whole tree depth first and leaves out sides lying on a cover. A side whose parent is
// no page is kept.
void collectPrintDefsDeep(const BRDElement &parent, QList<PrintPtr> &into)
{
    for (const BRDElementPtr &child : parent.children()) {
        if (auto side = std::dynamic_pointer_cast<BRDPrintElement>(child)) {
            const PagePtr page = pageOfApplierSide(*side);
            if (!page || !page->isCover())
                into.append(side);
        }
        collectPrintDefsDeep(*child, into);
    }
}

// The pictures of the side's frames, without empty ones.
QStringList picturePathsOf(const BRDElement &side)
{
    QStringList paths;
    for (const BRDPhotoElementPtr &photo : side.allPhotoElements()) {
        // Backgrounds are not frame content, and an empty frame has nothing to carry over.
        if (!photo->isBackgroundImage() && !photo->imagePath().isEmpty())
            paths.append(photo->imagePath());
    }
    return paths;
}

// Gives the paths in order to the side's frame photos; answers what was left over.
QStringList fillPhotosWithPaths(const QList<PrintPtr> &sides, QStringList paths)
{
    for (const PrintPtr &side : sides) {
        for (const BRDPhotoElementPtr &photo : side->allPhotoElements()) {
            // Frames left when the paths run out keep what they had. The other way round, three
            // paths for two frames hand back the third.
            if (paths.isEmpty())
                return paths;
            // A background uses up no path, so the next one goes to the next real frame.
            if (!photo->isBackgroundImage())
                photo->setImagePath(paths.takeFirst());
        }
    }
    return paths;
}

} // namespace

// The pointers are stored as given and not owned. With a null book applyLayout and
// applyCoverLayout change no side and return false, unless applyLayout gets a null side.
LMLayoutApplier::LMLayoutApplier(BRBook *book, LMLayoutApplierViews *views, const QString &productIDPath)
    : m_book(book)
    , m_views(views)
    , m_productIDPath(productIDPath)
{
}

QList<PrintPtr> LMLayoutApplier::printDefsForMode(const PrintPtr &selected, int mode)
{
    if (!selected)
        return {};
    BRDElement *page = selected->parent();
    BRDElement *root = page ? page->parent() : nullptr;
    switch (mode) {
    case SelectedPage:
        return {selected};
    case FollowingPages: {
        QList<PrintPtr> targets;
        const QList<PrintPtr> onPage = page ? directPrintDefs(*page) : QList<PrintPtr>{selected};
        // Starts at the selected side: on a page with a left and a right side, choosing the right
        // one leaves the left untouched, and choosing the left takes both.
        targets = onPage.mid(onPage.indexOf(selected));
        if (!root)
            return targets;
        const BRDElementList pages = root->childrenWithType(BRDElement::PageType, false);
        bool after = false;
        for (const BRDElementPtr &later : pages) {
            // Tested before the flag is updated, so the selected page, whose sides are already in
            // the list, is not added again. With page 2 of 4 selected, the sides of pages 3 and 4
            // follow.
            if (after)
                targets.append(directPrintDefs(*later));
            after = after || later.get() == page;
        }
        return targets;
    }
    case AllPages: {
        QList<PrintPtr> targets;
        // A selected side that hangs in no book tree gives an empty list here, while the other two
        // modes still answer that side.
        if (root)
            collectPrintDefsDeep(*root, targets);
        return targets;
    }
    default:
        return {};
    }
}

bool LMLayoutApplier::isPrintDefFixed(const BRDElement &printDef)
{
    // A side counts as fixed by its own layout or by its page's, so both must be checked.
    if (BRDPrintElement::hasFixedLayout(printDef))
        return true;
    const PagePtr page = pageOfApplierSide(printDef);
    return page && page->isFixedLayout();
}

void LMLayoutApplier::applyBackground(const QString &path, const QList<PrintPtr> &targets, bool includeFixed)
{
    LMLogDebug("Apply bg: %@", path);
    for (const PrintPtr &target : targets) {
        if (!includeFixed && isPrintDefFixed(*target))
            continue;
        // The path is set on the photo read back below, so a side without a background gets one
        // first.
        if (!target->backgroundPhotoElement())
            target->createBackgroundPhotoElement();
        const BRDPhotoElementPtr background = target->backgroundPhotoElement();
        background->setImagePath(path, true);
        background->setParent(target.get());
    }
}

std::shared_ptr<BRDElement> LMLayoutApplier::applyLayoutToPrintDefs(const PrintPtr &layout,
                                                                    const QList<PrintPtr> &targets,
                                                                    const PrintPtr &selected, bool includeFixed,
                                                                    SideRule rule)
{
    if (m_views)
        m_views->clearElementSelection();
    // Stays null if the selected side is not among the targets or is skipped as fixed.
    std::shared_ptr<BRDElement> toSelect;
    for (const PrintPtr &target : targets) {
        if (!includeFixed && isPrintDefFixed(*target))
            continue;
        // Each side needs its own copy, because the copy itself is put on the page and is fitted
        // and filled for that place.
        const auto copy = std::static_pointer_cast<BRDPrintElement>(layout->copy());
        const bool applied = applyLayout(copy, target, rule);
        // After a failure the old side is still on its page, so it is the one to select; after
        // success it has been replaced by the copy.
        if (target == selected)
            toSelect = applied ? std::static_pointer_cast<BRDElement>(copy) : target;
    }
    return toSelect;
}

bool LMLayoutApplier::applyLayout(const PrintPtr &layout, const PrintPtr &printDef, SideRule rule)
{
    // Nothing to do counts as success here, while applyCoverLayout returns false for a missing
    // side.
    if (!printDef)
        return true;
    // 1. The side must lie on a page.
    const PagePtr page = pageOfApplierSide(*printDef);
    if (!page) {
        LMLogError("Print def parent is no page!");
        return false;
    }
    // Decides which half the book fits the layout for. A double-sided side counts as left only
    // under LeftOrDoubleSided; otherwise it does so only if the page names it as its left side.
    const bool isLeft = page->leftPrintElement() == printDef
        || (rule == LeftOrDoubleSided && printDef->pagePosition() == BRDPrintElement::DoubleSided);
    // 2. A layout the book did not fit would sit at the wrong size and place.
    if (!m_book || !m_book->recalcLayout(layout, page, isLeft))
        return false;
    // 3. Note its photos and clear the selection.
    const QList<BRDPhotoElementPtr> photos = printDef->allPhotoElements();
    if (m_views) {
        // Done while the old side is still on its page, since the steps below take it out. It
        // comes after the fitting, so a layout that does not fit leaves these selections alone.
        m_views->clearPageListSelection();
        m_views->clearElementSelection();
        m_views->clearPrintDefSelection();
    }
    // 4. Switch between single and double sides where they differ.
    if (layout->isDoubleSided() && !printDef->isDoubleSided())
        return applyDoubleSidedLayout(layout, printDef);
    // Sides that agree in being single or double fall through to the plain replacement.
    if (!layout->isDoubleSided() && printDef->isDoubleSided())
        return applySingleLayout(layout, printDef);
    // 5. Otherwise replace the side, keeping the photos.
    layout->setPagePosition(printDef->pagePosition());
    // The layout has just taken over the old side's position, so a right side stays a right side.
    // The photos were noted earlier and move to the new frames in this call.
    replaceKeepingPhotos(*page, printDef, layout, photos);
    if (m_views) {
        m_views->selectElementInDef(layout);
        m_views->redraw();
    }
    return true;
}

bool LMLayoutApplier::applyDoubleSidedLayout(const PrintPtr &layout, const PrintPtr &printDef)
{
    // 1. The side must lie on a page.
    const PagePtr page = pageOfApplierSide(*printDef);
    if (!page) {
        LMLogError("Print def parent is no page!");
        return false;
    }
    // 2. A page of one side takes no double layout.
    const QList<PrintPtr> sides = directPrintDefs(*page);
    // Checked before anything is removed, so the page is unchanged when the alert has been shown.
    if (sides.size() == 1) {
        LMRunAlertPanel(LMLocalizedString(kApplierWarningTitle), LMLocalizedString(kDoubleSidedOnSinglePageMessage),
                        LMLocalizedString(QStringLiteral("OK")));
        return false;
    }
    // 3. Collect the pictures of both sides.
    QStringList paths = picturePathsOf(*printDef);
    const PrintPtr other =
        printDef->pagePosition() == BRDPrintElement::LeftSide ? page->rightPrintElement() : page->leftPrintElement();
    // The other side may turn out to be this very side, and its pictures would then be listed
    // twice. The target's own pictures come first, so they get the first frames whichever side it
    // is.
    if (other && other != printDef)
        paths.append(picturePathsOf(*other));
    // 4. Put the layout in and fill it with them.
    page->removeAllChildrenWithType(BRDElement::PrintType);
    // Both old sides are gone by now, which is why their pictures were first collected as paths.
    page->addChild(layout);
    // With five pictures and three frames, the last two are given back to the tracker.
    giveBackUses(fillPhotosWithPaths({layout}, paths));
    return true;
}

bool LMLayoutApplier::applySingleLayout(const PrintPtr &layout, const PrintPtr &printDef)
{
    const PagePtr page = pageOfApplierSide(*printDef);
    if (!page) {
        LMLogError("Print def parent is no page!");
        return false;
    }
    // 1. Collect the side's pictures.
    const QStringList paths = picturePathsOf(*printDef);
    // 2. Put the layout in and a copy on the other side.
    page->removeAllChildrenWithType(BRDElement::PrintType);
    page->addChild(layout);
    const auto other = std::static_pointer_cast<BRDPrintElement>(layout->copy());
    // A layout on the left gets its copy on the right; with any other position the copy goes to
    // the left.
    const bool otherIsLeft = layout->pagePosition() != BRDPrintElement::LeftSide;
    other->setPagePosition(otherIsLeft ? BRDPrintElement::LeftSide : BRDPrintElement::RightSide);
    // The copy is fitted again for its own half, as the book takes the side into account.
    if (m_book)
        m_book->recalcLayout(other, page, otherIsLeft);
    page->addChild(other);
    // 3. Fill both from the left.
    const QList<PrintPtr> leftFirst = otherIsLeft ? QList<PrintPtr>{other, layout} : QList<PrintPtr>{layout, other};
    // With five pictures and two frames on each side, the left gets the first two, the right the
    // next two, and the fifth is given back. Filling in the order of adding would start on the
    // right whenever the layout lies there.
    giveBackUses(fillPhotosWithPaths(leftFirst, paths));
    return true;
}

bool LMLayoutApplier::applyCoverLayout(const PrintPtr &layout, const PrintPtr &selected)
{
    if (m_views)
        m_views->clearElementSelection();
    if (!selected)
        return false;
    const PagePtr page = pageOfApplierSide(*selected);
    const QList<BRDPhotoElementPtr> photos = selected->allPhotoElements();
    if (m_views) {
        m_views->clearPageListSelection();
        m_views->clearElementSelection();
        m_views->clearPrintDefSelection();
    }
    // Covers are fitted as a side that is not the left one. The selections above are already
    // cleared if this fails.
    if (!page || !m_book || !m_book->recalcLayout(layout, page, false))
        return false;
    replaceKeepingPhotos(*page, selected, layout, photos);
    if (m_views) {
        // Selected after the swap, because the layout lies on the page only from then on.
        m_views->selectPrintDef(layout);
        m_views->selectElementInDef(layout);
        m_views->selectInPageList(layout);
    }
    return true;
}

void LMLayoutApplier::replaceKeepingPhotos(BRDElement &page, const PrintPtr &old, const PrintPtr &layout,
                                           QList<BRDPhotoElementPtr> photos) const
{
    // The old side leaves the page but lives on through the caller's pointer, so its background
    // can still be read at the end.
    page.replaceChild(old, layout);
    layout->setPhotoElements(photos, true);
    // The photos that found no frame leave the book.
    QStringList dropped;
    // The list is this method's own copy, and what it holds after setPhotoElements is treated as
    // not placed.
    for (const BRDPhotoElementPtr &photo : std::as_const(photos)) {
        if (!photo->imagePath().isEmpty())
            dropped.append(photo->imagePath());
    }
    giveBackUses(dropped);
    // A side without a background leaves the new layout's own one in place.
    if (const BRDPhotoElementPtr background = old->backgroundPhotoElement())
        layout->setBackgroundPhotoElement(background);
}

void LMLayoutApplier::giveBackUses(const QStringList &paths) const
{
    // The tracker's keys are built from the product path, so without one there is no use to give
    // back.
    if (m_productIDPath.isEmpty())
        return;
    LMImageUseTracker *tracker = LMImageUseTracker::sharedTracker();
    // A path listed twice is released twice, one use for each frame that held it.
    for (const QString &path : paths)
        tracker->unuseForKey(LMImageUseTracker::keyForProduct(m_productIDPath, path));
}
