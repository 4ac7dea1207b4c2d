/*
 * Builds the pages of a new book from template pages and fits print layouts onto them.
 * createPagesWithCover copies the templates, LM_initPageElement equips each copy according to its
 * kind, and the results become children of the book. Before a layout replaces a side, recalcLayout
 * must size and centre it against that side, which therefore still has to be on the page. Where
 * the size changes, scalePrintDef splits the layout into parts, resizes them and merges them back.
 * The book definition supplies cut areas, spine width and flags; without it recalcLayout refuses
 * and the old side stays.
 */
#include "designer/BRBook.h"

#include "designer/BRDAttributeValue.h"
#include "designer/BRDCutAreaElement.h"
#include "designer/BRDPageElement.h"
#include "helpers/LMConfiguration.h"
#include "helpers/LMExtensions.h"
#include "helpers/LMLog.h"

namespace {

const QString kTagKey = QStringLiteral("tag");
const QString kFixedKey = QStringLiteral("fixed");
const QString kSpineWidthKeyBookLayouts = QStringLiteral("spine_width");
const QString kEditableInnerCoverFrontKey = QStringLiteral("editable_inner_cover_front");
const QString kEditableInnerCoverBackKeyBookLayouts = QStringLiteral("editable_inner_cover_back");
const QString kShowSpineCutAreasBundleKey = QStringLiteral("BRPrefsShowSpineCutAreasInRenderer");

// These values are passed as plain ints to the cut area lookups, so they have to match the types
// stored on the elements. On a double-sided cover the back lies on the left and the front on the
// right.
enum CutType { FrontCover = 1, BackCover = 2, Spine = 3, LeftPage = 4, RightPage = 5 };

BRDPrintElementPtr asPrint(const BRDElementPtr &element)
{
    return std::dynamic_pointer_cast<BRDPrintElement>(element);
}

// Fitting writes position, size, marks and children into a layout, so callers work on a copy and
// keep the source reusable. A null side gives null.
BRDPrintElementPtr copyOf(const BRDPrintElementPtr &side)
{
    return side ? asPrint(side->copy()) : nullptr;
}

// The source is usually the book definition, whose cut areas serve many sides. Copying lets
// addCutAreasTo resize the result without changing the definition. Gives null if the source has no
// cut area of this type.
std::shared_ptr<BRDCutAreaElement> cutAreaCopy(const BRDElement &source, int type)
{
    const auto area = std::dynamic_pointer_cast<BRDCutAreaElement>(source.cutAreaElementForType(type));
    return area ? std::dynamic_pointer_cast<BRDCutAreaElement>(area->copy()) : nullptr;
}

// Present and not 0.
bool isSetFlag(const BRDElementPtr &element, const QString &key)
{
    // A book without a definition element therefore counts as having the flag off.
    if (!element)
        return false;
    const QVariant value = element->attributeForKey(key);
    return value.isValid() && attributevalue::intValue(value) != 0;
}

// A bundle flag as the settings store reads it: a boolean or number, else the text rule.
bool bundleFlag(const QString &key)
{
    // Numbers are compared with zero, so 1 and 0.5 both count as on. Types not listed below,
    // unsigned integers among them, are turned into text first.
    const QVariant value = LMConfiguration::shared()->bundleKeyValue(key);
    switch (value.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Double:
        return value.toDouble() != 0.0;
    default:
        return extensions::boolValue(value.toString());
    }
}

// An empty half page that marks where a layout will go. For a page of 400 x 200 the left one is
// 200 x 200 centred at (100, 100), the right one is centred at (300, 100).
BRDPrintElementPtr placeholderSide(const BRDElement &page, bool left)
{
    const QSizeF size = page.size();
    auto side = BRDPrintElement::create();
    side->setCenter(QPointF(size.width() * (left ? 0.25 : 0.75), size.height() / 2.0));
    side->setSize(QSizeF(size.width() / 2.0, size.height()));
    side->setPagePosition(left ? BRDPrintElement::LeftSide : BRDPrintElement::RightSide);
    return side;
}

// Does nothing for a null element or one without a parent. The caller's shared pointer keeps the
// element alive after the parent has dropped it.
void removeFromParent(const BRDElementPtr &element)
{
    if (BRDElement *parent = element ? element->parent() : nullptr)
        parent->removeChildAtIndex(parent->indexOfElement(element.get()));
}

} // namespace

// ---- Building the pages of a new book

void BRBook::createPagesWithCover(const BRDPageElementPtr &cover, const BRDPageElementPtr &firstPage,
                         const BRDPageElementPtr &secondPage, const BRDPageElementPtr &innerPage,
                         const BRDPageElementPtr &lastPage, const BRDPrintElementPtr &coverLayout,
                         const BRDPrintElementPtr &singlePageLayout, const BRDPrintElementPtr &doublePageLayout)
{
    const auto pageCopy = [](const BRDPageElementPtr &page) {
        return page ? std::dynamic_pointer_cast<BRDPageElement>(page->copy()) : nullptr;
    };
    // 1. Make the default pages from copies of the layouts.
    const BRDPrintElementPtr coverCopy = copyOf(coverLayout);
    // One copy can serve several pages because LM_prepareInnerPage copies it again for each side
    // it fills. The cover and double layouts, by contrast, are put into their page directly, so
    // each of those copies may be used for one page only.
    const BRDPrintElementPtr singleCopy = copyOf(singlePageLayout);
    const BRDPrintElementPtr doubleCopy = copyOf(doublePageLayout);
    const BRDPageElementPtr coverPage = LM_initPageElement(pageCopy(cover), coverCopy, CoverPage);
    const BRDPageElementPtr first = LM_initPageElement(pageCopy(firstPage), singleCopy, FirstPage);
    const BRDPageElementPtr second =
        secondPage ? LM_initPageElement(pageCopy(secondPage), singleCopy, SecondPage) : nullptr;
    // This same object becomes both the default inner page and a child of the book, so a change to
    // one is a change to the other.
    const BRDPageElementPtr inner = LM_initPageElement(pageCopy(innerPage), singleCopy, InnerPage);
    const BRDPageElementPtr doubleInner = LM_initPageElement(pageCopy(innerPage), doubleCopy, DoubleInnerPage);
    const BRDPageElementPtr last = LM_initPageElement(pageCopy(lastPage), singleCopy, LastPage);
    // 2. Remember the default inner pages.
    setDefaultInnerPage(inner);
    // The double inner page is only remembered as a default; it is not among the pages added
    // below.
    setDefaultDoubleInnerPage(doubleInner);
    LMLogDebug("Default inner page is %@", inner ? inner->description() : QString());
    // 3. Add the pages to the book in order.
    for (const BRDPageElementPtr &page : {coverPage, first, second, inner, last}) {
        if (!page)
            continue;
        if (page == second)
            LMLogDebug("Adding second page %@", page->description());
        m_photoBookElement->addChild(page);
    }
}

// Changes the given page in place and returns it, so callers pass a copy. A null page stays null,
// which is how a missing template drops out of the book.
BRDPageElementPtr BRBook::LM_initPageElement(const BRDPageElementPtr &page, const BRDPrintElementPtr &layout, int kind)
{
    if (!page)
        return nullptr;
    if (kind == CoverPage) {
        page->setIsCover(true);
        const BRDElementList prints = page->childrenWithType(BRDElement::PrintType, false);
        const BRDElementPtr print = prints.isEmpty() ? nullptr : prints.first();
        if (print && !print->attributeForKey(kTagKey).isValid() && !page->isOldStyleCover())
            print->setAttribute(QString::number(BRDPrintElement::DoubleSided), kTagKey);
        // A cover template without a printed side has nothing a layout could take the place of.
        if (print && !page->isFixedLayout() && layout) {
            // If the layout cannot be fitted, the template's own print stays. Passing false means
            // that a one-sided layout would be placed on the right half.
            if (recalcLayout(layout, page, false))
                page->replaceChild(print, layout, false);
        } else {
            LMLogWarn("No default layout for cover => using page as defined in pbd");
        }
        return page;
    }
    // The second page keeps its template content, as does a page with a fixed layout; for both,
    // the layout argument goes unused.
    if (page->isFixedLayout() || kind == SecondPage)
        return page;
    switch (kind) {
    case FirstPage:
        // Everything from the template goes, fixed sides included, so LM_prepareInnerPage starts
        // from an empty page. The left half, the inside of the front cover, is filled only if the
        // definition marks it editable.
        page->removeAllChildren();
        LM_prepareInnerPage(page, layout, isSetFlag(m_photoBookDefinitionElement, kEditableInnerCoverFrontKey),
                         allowsInnerPagesOnRightSide());
        break;
    case InnerPage:
        LM_prepareInnerPage(page, layout, allowsInnerPagesOnLeftSide(), allowsInnerPagesOnRightSide());
        break;
    case LastPage:
        // At least one side is asked for in either case. With the flag set, the right side is
        // always wanted. Without it, the right side is used only when inner pages may not be on
        // the left, so the page gets exactly one of the two.
        if (isSetFlag(m_photoBookDefinitionElement, kEditableInnerCoverBackKeyBookLayouts))
            LM_prepareInnerPage(page, layout, allowsInnerPagesOnLeftSide(), true);
        else
            LM_prepareInnerPage(page, layout, allowsInnerPagesOnLeftSide(), !allowsInnerPagesOnLeftSide());
        break;
    case DoubleInnerPage: {
        // Gives a page without prints a full-size side for recalcLayout to measure against. It
        // stays on the page as an empty side when there is no layout or the fitting fails.
        auto side = BRDPrintElement::create();
        side->setCenter(QPointF(page->size().width() / 2.0, page->size().height() / 2.0));
        side->setSize(page->size());
        side->setPagePosition(BRDPrintElement::DoubleSided);
        page->addChild(side);
        if (!layout)
            LMLogError("No default layout for printDefDouble => using page as defined in pbd");
        else if (recalcLayout(layout, page, false))
            page->replaceChild(side, layout, false);
        break;
    }
    default:
        break;
    }
    return page;
}

// The flags left and right say which sides may be filled; a fixed side found on the page switches
// its flag off and is kept. Non-fixed sides are removed even when their flag is off, so such a
// side ends up empty.
void BRBook::LM_prepareInnerPage(const BRDPageElementPtr &page, const BRDPrintElementPtr &layout, bool left, bool right)
{
    // 1. Take off the sides that are not fixed.
    if (const BRDPrintElementPtr side = page->leftPrintElement()) {
        if (side->isFixedLayout())
            left = false;
        else
            removeFromParent(side);
    }
    if (const BRDPrintElementPtr side = page->rightPrintElement()) {
        if (side->isFixedLayout())
            right = false;
        else
            removeFromParent(side);
    }
    if (const BRDPrintElementPtr side = page->doubleSidedPrintElement()) {
        if (side->isFixedLayout())
            left = right = false;
        else
            removeFromParent(side);
    }
    // 2. Give those sides a placeholder.
    const BRDPrintElementPtr leftPlaceholder = left ? placeholderSide(*page, true) : nullptr;
    // Both placeholders are made before any layout is fitted, since recalcLayout finds its target
    // by looking at the page's children. Without a layout they remain as empty sides.
    const BRDPrintElementPtr rightPlaceholder = right ? placeholderSide(*page, false) : nullptr;
    if (leftPlaceholder)
        page->addChild(leftPlaceholder);
    if (rightPlaceholder)
        page->addChild(rightPlaceholder);
    // 3. Lay the new layout onto the placeholders.
    if (!layout)
        return;
    // Each side gets its own copy, because recalcLayout adapts the layout to one side and an
    // element inserted on the left cannot also stand on the right. A failed fit leaves the
    // placeholder in place.
    if (leftPlaceholder) {
        const BRDPrintElementPtr design = copyOf(layout);
        if (recalcLayout(design, page, true))
            page->replaceChild(leftPlaceholder, design);
    }
    if (rightPlaceholder) {
        const BRDPrintElementPtr design = copyOf(layout);
        if (recalcLayout(design, page, false))
            page->replaceChild(rightPlaceholder, design);
    }
}

// ---- Fitting a layout

BRDPrintElementPtr BRBook::oldPrintDefOfDestPage(const BRDPageElementPtr &page, bool isLeftSide) const
{
    if (!page)
        return nullptr;
    // The requested side matters only in the last step. A page whose sole child is a right-hand
    // print returns that print even when the left one is asked for, and so does a page with a
    // photo first and the print second.
    const BRDElementList children = page->children();
    // 1. A page of one or two children holds its print directly.
    if (children.isEmpty())
        return nullptr;
    if (children.size() == 1) {
        if (children.first()->type() == BRDElement::PrintType)
            return asPrint(children.first());
        LMLogError("Found no print def in page %@", page->description());
        return nullptr;
    }
    // 2. A photo first means the print comes second.
    if (children.first()->type() == BRDElement::PhotoType) {
        if (children.at(1)->type() == BRDElement::PrintType)
            return asPrint(children.at(1));
        LMLogError("Found no print def in page %@", page->description());
        return nullptr;
    }
    // 3. Otherwise take the only print, or the asked-for side.
    const BRDElementList prints = page->childrenWithType(BRDElement::PrintType, false);
    if (prints.size() == 1)
        return asPrint(prints.first());
    return isLeftSide ? page->leftPrintElement() : page->rightPrintElement();
}

bool BRBook::recalcLayout(const BRDPrintElementPtr &layout, const BRDPageElementPtr &page, bool isLeftSide)
{
    // 1. Without a book definition nothing can be laid out.
    if (!m_photoBookDefinitionElement) {
        LMLogError("BRBook - No _photoBookDefinitionElement defined, could not recalc layout");
        return false;
    }
    // 2. Find the side the layout replaces.
    const BRDPrintElementPtr oldSide = oldPrintDefOfDestPage(page, isLeftSide);
    // Both failure exits come before the first change to the layout, so after false the caller
    // still has it as it was and must not put it on the page.
    if (!oldSide || !layout) {
        LMLogError("BRBook - No oldPrintDef defined, could not recalc layout");
        return false;
    }
    // 3. Carry over the fixed mark.
    const QVariant fixed = oldSide->attributeForKey(kFixedKey);
    // The replacement takes over the mark of the side it replaces, so a later check treats it the
    // same way. If the old side has none, the layout keeps its own.
    if (fixed.isValid())
        layout->setAttribute(fixed, kFixedKey);
    // 4. Place a one-sided layout on its side.
    if (!layout->isDoubleSided())
        layout->setPagePosition(isLeftSide ? BRDPrintElement::LeftSide : BRDPrintElement::RightSide);
    // 5. Work out the size the layout must take.
    const QSizeF size = LM_targetBruttoSizeOfLayout(*layout, *oldSide);
    // 6. Centre it on its side of the page.
    layout->setCenter(LM_targetBruttoCenterPointOfLayout(*layout, *page, isLeftSide));
    // 7. Refresh cut areas, or scale the layout to the new size.
    if (layout->size() == size) {
        layout->removeAllChildrenWithType(BRDElement::CutAreaType);
        addCutAreasTo(layout, *m_photoBookDefinitionElement, page->isCover());
    } else {
        scalePrintDef(layout, oldSide, size, isLeftSide, page->isCover());
    }
    return true;
}

// Keeps the height and converts the width between one and two pages. A double-sided layout
// replacing a 200 x 300 single side gets 400 x 300; a one-sided layout replacing a 400 x 300
// double side gets 200 x 300.
QSizeF BRBook::LM_targetBruttoSizeOfLayout(const BRDPrintElement &layout, const BRDPrintElement &oldLayout)
{
    const QSizeF oldSize = oldLayout.size();
    if (layout.isDoubleSided() == oldLayout.isDoubleSided())
        return oldSize;
    if (layout.isDoubleSided())
        return QSizeF(oldSize.width() * 2.0, oldSize.height());
    return QSizeF(oldSize.width() / 2.0, oldSize.height());
}

// The centre is taken from the page, not from the old side. On a page 400 wide, a double-sided
// layout is centred at x = 200, a one-sided one at 100 or 300.
QPointF BRBook::LM_targetBruttoCenterPointOfLayout(const BRDPrintElement &layout, const BRDElement &page,
                                                bool isLeftSide)
{
    const QSizeF size = page.size();
    const double share = layout.isDoubleSided() ? 0.5 : (isLeftSide ? 0.25 : 0.75);
    return QPointF(size.width() * share, size.height() / 2.0);
}

// ---- Rebuilding a printed side at a new size

BRDPrintElementPtr BRBook::extractedOrCopiedPart(const BRDPrintElement &side, int cutType) const
{
    // Without cut areas there is no inner region to cut out, and a netto layout is taken whole, so
    // the full side is copied.
    if (side.isNettoLayout() || !side.hasCutAreaElements())
        return asPrint(side.copy());
    // A layout cut for the other page side only gives that region rather than nothing.
    const int otherType = cutType == LeftPage ? RightPage : LeftPage;
    if (!side.cutAreaElementForType(cutType) && side.cutAreaElementForType(otherType))
        return side.extractInnerRect(otherType, side);
    return side.extractInnerRect(cutType, side);
}

// Rebuilds the side in place at the new size. All parts have to be taken from the side before its
// size is set and its children are removed, because they are read from its old content and
// dimensions. The old side supplies the geometry the parts are fitted to.
void BRBook::scalePrintDef(const BRDPrintElementPtr &side, const BRDPrintElementPtr &oldSide, QSizeF size,
                           bool isLeftSide, bool onCover)
{
    if (!side || !oldSide || !m_photoBookDefinitionElement)
        return;
    // 1. Take out what overlaps the cut areas.
    const BRDPrintElementPtr overlap = side->extractCutAreasOverlappingElements(*side);
    BRDPrintElementPtr spine, front, back, whole, left, right, doublePart;
    // 2. Split a cover into spine, front and back.
    if (onCover) {
        // The spine becomes a part of its own only if its cut area has a positive distance on both
        // sides; otherwise no spine part is made.
        const auto spineArea = std::dynamic_pointer_cast<BRDCutAreaElement>(side->cutAreaElementForType(Spine));
        if (spineArea && spineArea->leftDistance() > 0.0f && spineArea->rightDistance() > 0.0f)
            spine = side->extractInnerRect(Spine, *side);
        if (side->hasCutAreaElements()) {
            front = side->extractInnerRect(FrontCover, *side);
            back = side->extractInnerRect(BackCover, *side);
        } else {
            whole = asPrint(side->copy());
        }
    } else if (side->isDoubleSided() && oldSide->isDoubleSided()) {
        // 3. Split an inner side into its pages.
        doublePart = asPrint(side->copy());
    } else {
        // A double-sided layout going onto a one-sided old side is split into both pages. A
        // one-sided layout yields just the part for the side it is placed on.
        if (side->isDoubleSided() || isLeftSide)
            left = extractedOrCopiedPart(*side, LeftPage);
        if (side->isDoubleSided() || !isLeftSide)
            right = extractedOrCopiedPart(*side, RightPage);
    }
    // 4. Scale the overlap and the spine.
    if (overlap)
        overlap->scaleToSize(size, true, BRDPrintElement::ScaleByAxes, false);
    if (spine)
        LM_scaleCoverSpine(spine, *oldSide);
    // 5. Resize each part to its cut area.
    const BRDElement &definition = *m_photoBookDefinitionElement;
    const std::pair<BRDPrintElementPtr, int> resized[] = {
        {front, FrontCover}, {back, BackCover}, {whole, FrontCover},
        {left, LeftPage},    {right, RightPage}, {doublePart, LeftPage},
    };
    for (const auto &[part, cutType] : resized) {
        // At most a few of these parts exist in one run: front and back or the whole cover, or
        // else the inner pages. A whole cover is fitted to the front cover's area and an undivided
        // double page to the left page's area.
        if (part)
            side->bruttoResizeTargetPrintElement(part, *oldSide, cutType, definition);
    }
    // 6. Put the resized parts back on the side.
    side->setSize(size);
    // The parts hold the content by now, so clearing the side keeps it from appearing twice after
    // the merge.
    side->removeAllChildren();
    for (const BRDPrintElementPtr &part : {overlap, front, back, whole, spine, left, right, doublePart})
        side->mergeWithPrintElement(part);
    // The cut areas of copied parts would stand beside the definition's new ones.
    side->removeAllChildrenWithType(BRDElement::CutAreaType);
    // 7. Add fresh cut areas.
    addCutAreasTo(side, definition, onCover);
}

// The spine is fitted to its cut area by itself, because its width does not follow the scale of
// the cover. If no such area is found, the part is left unscaled, yet scalePrintDef still merges
// it.
void BRBook::LM_scaleCoverSpine(const BRDPrintElementPtr &spinePart, const BRDPrintElement &oldSide)
{
    // The old side's own cut areas take precedence over the definition's. If it has some but none
    // for the spine, the definition is not tried.
    const BRDElement *holder = oldSide.hasCutAreaElements() ? &oldSide : m_photoBookDefinitionElement.get();
    const auto area = holder ? std::dynamic_pointer_cast<BRDCutAreaElement>(holder->cutAreaElementForType(Spine))
                             : nullptr;
    if (!spinePart || !area) {
        LMLogError("No spine cut area to fit the spine to");
        return;
    }
    const LMCutRect rect = area->cutRectForPrintElement(oldSide);
    const QSizeF spineSize(rect.width(), rect.height());
    spinePart->scaleToSize(spineSize, true, BRDPrintElement::ScaleByAxes, true);
    // The part's content sits relative to the spine; merged into the side it must sit on the spine.
    spinePart->resizeToBruttoSize(spineSize, rect);
}

// ---- Cut areas

void BRBook::addCutAreasTo(const BRDPrintElementPtr &side, const BRDElement &cutAreaSource, bool onCover)
{
    if (!side)
        return;
    // 1. Copy the cut areas that fit this side.
    const auto a = cutAreaCopy(cutAreaSource, onCover ? BackCover : LeftPage);
    const auto b = cutAreaCopy(cutAreaSource, onCover ? FrontCover : RightPage);
    const auto s = onCover ? cutAreaCopy(cutAreaSource, Spine) : nullptr;
    // 2. Read the spine width.
    float spineWidth = 0.0f;
    if (s) {
        // If the attribute is missing, the width stays 0 and the two pages share the full width of
        // the side.
        const QVariant value =
            m_photoBookDefinitionElement ? m_photoBookDefinitionElement->attributeForKey(kSpineWidthKeyBookLayouts) : QVariant();
        if (value.isValid()) {
            spineWidth = float(attributevalue::floatValue(value));
            LMLogWarn("spineWidth %f", spineWidth);
        } else {
            LMLogError("No spine_width in photobook definition, but cut area for spine..!?");
        }
    }
    // 3. Work out each page's share of the side.
    const QSizeF sideSize = side->size();
    // A double-sided cover 420 wide with a spine of 20 gives w = (420 - 20) / 2 = 200 for each
    // page. A one-sided element keeps its whole width, less any spine width.
    const double f = side->isDoubleSided() ? 2.0 : 1.0;
    const double w = (sideSize.width() - spineWidth) / f;
    const double h = sideSize.height();
    if (a) {
        // The size has to be set before the centre, which is computed from it. With w = 200 and
        // distances of 10 left and right, the area is 180 wide and centred at x = 90 + 10 = 100.
        a->setSize(QSizeF(w - a->leftDistance() - a->rightDistance(), h - a->bottomDistance() - a->topDistance()));
        a->setCenter(QPointF(a->size().width() / 2.0 + a->leftDistance(), h / 2.0));
    }
    if (b) {
        b->setSize(QSizeF(w - b->leftDistance() - b->rightDistance(), h - b->bottomDistance() - b->topDistance()));
        // Measured from the right edge, so the spine's width stays free between the two areas. In
        // the 420 wide example with a distance of 10, the centre is 420 - 90 - 10 = 320.
        b->setCenter(QPointF(sideSize.width() - b->size().width() / 2.0 - b->rightDistance(), h / 2.0));
    }
    // 4. Lay the spine's cut area in the middle, where it is shown.
    if (s && bundleFlag(kShowSpineCutAreasBundleKey)) {
        s->setCenter(QPointF(sideSize.width() / 2.0, h / 2.0));
        s->setSize(QSizeF(spineWidth, h - s->topDistance() - s->bottomDistance()));
    }
    // 5. Insert the cut areas beneath the content.
    if (side->isDoubleSided()) {
        // Each insertion at index 0 pushes the earlier ones up, so the final order from the bottom
        // is spine, b, a, then the content.
        for (const auto &area : {a, b, s}) {
            if (area)
                side->insertChild(area, 0);
        }
    } else if (side->pagePosition() == BRDPrintElement::LeftSide) {
        // A one-sided element takes only the area of its own half, so pagePosition must be set
        // before this call, as recalcLayout does. Any position other than LeftSide is treated as
        // the right side.
        if (a)
            side->insertChild(a, 0);
    } else if (b) {
        side->insertChild(b, 0);
    }
}
