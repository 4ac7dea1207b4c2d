#include "editors/BRSpreadCommands.h"

#include "designer/BRDPageElement.h"
#include "designer/BRDPhotoElement.h"
#include "editors/BRBookListView.h"
#include "editors/BRDBookView.h"
#include "helpers/LMLog.h"

namespace {
// The spread neither command may change: the cover, and a page laid out for good.
bool isFixedOrCover(const BRDPageElement &page, const BRBook &book)
{
    return page.isCover() || book.pageAtIndex(0).get() == &page || page.isFixedLayout();
}

// The background picture of the selected side goes to each new side.
void copyBackgroundPicture(const BRDElementPtr &from, const BRDPrintElementPtr &to)
{
    const BRDPhotoElementPtr background = from ? from->backgroundPhotoElement() : nullptr;
    if (!background || background->imagePath().isEmpty())
        return;
    if (!to->backgroundPhotoElement())
        to->createBackgroundPhotoElement();
    const BRDPhotoElementPtr photo = to->backgroundPhotoElement();
    photo->setImagePath(background->imagePath());
    photo->setImagePathForStorage(background->imagePathForStorage());
}

// A side of the default inner page, emptied of its frames and texts.
BRDPrintElementPtr templateSide(const BRDPrintElementPtr &side)
{
    const BRDPrintElementPtr copy = side ? std::dynamic_pointer_cast<BRDPrintElement>(side->copy()) : nullptr;
    if (!copy)
        return nullptr;
    copy->removeAllChildrenWithType(BRDElement::PictureType);
    copy->removeAllChildrenWithType(BRDElement::LabelType);
    return copy;
}

bool movesWithContent(const BRDElementPtr &child, const BRDElement &holder)
{
    return child->type() != BRDElement::CutAreaType && child != holder.backgroundPhotoElement();
}
} // namespace

BRSpreadCommands::BRSpreadCommands(BRDBookView &spreadEditor, BRBookListView *pageList)
    : m_spreadEditor(spreadEditor), m_pageList(pageList)
{
}

BRDPageElementPtr BRSpreadCommands::selectedPage() const
{
    const BRDElementPtr selected = m_spreadEditor.selectedPrintDef();
    BRDElement *parent = selected ? selected->parent() : nullptr;
    if (!parent || parent->type() != BRDElement::PageType)
        return nullptr;
    return std::dynamic_pointer_cast<BRDPageElement>(parent->shared_from_this());
}

bool BRSpreadCommands::canSplitDoublePage() const
{
    const BRDPageElementPtr page = selectedPage();
    const BRBookPtr book = m_spreadEditor.bookPtr();
    return page && book && page->doubleSidedPrintElement() && !isFixedOrCover(*page, *book);
}

bool BRSpreadCommands::canCombineToDoublePage() const
{
    const BRDPageElementPtr page = selectedPage();
    const BRBookPtr book = m_spreadEditor.bookPtr();
    return page && book && !page->doubleSidedPrintElement() && page->leftPrintElement() && page->rightPrintElement()
        && !isFixedOrCover(*page, *book);
}

void BRSpreadCommands::combineToDoublePage()
{
    // 1. Only a page with both sides combines.
    const BRDPageElementPtr page = selectedPage();
    const BRBookPtr book = m_spreadEditor.bookPtr();
    const BRDPrintElementPtr left = page ? page->leftPrintElement() : nullptr;
    const BRDPrintElementPtr right = page ? page->rightPrintElement() : nullptr;
    if (!book || !left || !right) {
        LMLogWarn("Called combine to double page but left OR right not available");
        return;
    }
    if (left->isFixedLayout() || right->isFixedLayout()) {
        LMLogWarn("Called combine to double page but left or right is fixed");
        return;
    }
    // 2. A double side the size of the page.
    const BRDPrintElementPtr spread = BRDPrintElement::create();
    spread->setType(BRDElement::PrintType);
    spread->setPagePosition(BRDPrintElement::DoubleSided);
    spread->setSize(page->size());
    spread->setCenter(QPointF(page->size().width() / 2.0, page->size().height() / 2.0));
    // 3. It keeps the background picture.
    copyBackgroundPicture(m_spreadEditor.selectedPrintDef(), spread);
    // 4. The elements of both sides, the right ones moved by half a page.
    moveElementsFromPrintDef(left, spread, 0.0);
    moveElementsFromPrintDef(right, spread, page->size().width() / 2.0);
    // 5. The cut areas of the book.
    if (const BRDElementPtr definition = book->photoBookDefinitionElement())
        book->addCutAreasTo(spread, *definition, false);
    // 6. The double side replaces the two.
    m_spreadEditor.selectPrintDef(spread);
    page->removeAllChildrenWithType(BRDElement::PrintType);
    page->addChild(spread);
    showPrintDef(page, spread);
}

void BRSpreadCommands::splitDoublePage()
{
    // 1. Only a double page splits.
    const BRDPageElementPtr page = selectedPage();
    const BRBookPtr book = m_spreadEditor.bookPtr();
    const BRDPrintElementPtr spread = page ? page->doubleSidedPrintElement() : nullptr;
    if (!book || !spread) {
        LMLogWarn("Called split double page but no double page available");
        return;
    }
    // 2. The book's inner sides serve as templates.
    const BRDPageElementPtr innerPage = book->defaultInnerPage();
    const BRDPrintElementPtr left = templateSide(innerPage ? innerPage->leftPrintElement() : nullptr);
    const BRDPrintElementPtr right = templateSide(innerPage ? innerPage->rightPrintElement() : nullptr);
    if (!left || !right) {
        LMLogWarn("Called split double page but the book has no default inner sides");
        return;
    }
    // 3. Both keep the background picture.
    copyBackgroundPicture(m_spreadEditor.selectedPrintDef(), left);
    copyBackgroundPicture(m_spreadEditor.selectedPrintDef(), right);
    // 4. The elements go to the side they lie on.
    splitDoubleSidedPrintDef(spread, left, right, 0.0, page->size().width() / 2.0);
    // 5. The two sides replace the double one.
    m_spreadEditor.selectPrintDef(left);
    page->removeAllChildrenWithType(BRDElement::PrintType);
    page->addChild(left);
    page->addChild(right);
    showPrintDef(page, left);
}

void BRSpreadCommands::showPrintDef(const BRDPageElementPtr &page, const BRDPrintElementPtr &shown)
{
    page->propagateUpwardsEdited(true);
    m_spreadEditor.setNeedsDisplay();
    if (m_pageList) {
        m_pageList->selectElement(shown);
        m_pageList->setNeedsDisplay();
    }
}

void BRSpreadCommands::moveElementsFromPrintDef(const BRDPrintElementPtr &source, const BRDPrintElementPtr &target,
                                                double offset)
{
    if (!source || !target)
        return;
    for (const BRDElementPtr &child : source->children()) {
        if (!movesWithContent(child, *source))
            continue;
        target->addChild(child);
        child->setCenter(child->center() + QPointF(offset, 0.0));
    }
    source->removeAllChildren();
}

void BRSpreadCommands::splitDoubleSidedPrintDef(const BRDPrintElementPtr &doublePage, const BRDPrintElementPtr &left,
                                                const BRDPrintElementPtr &right, double leftOffset, double rightOffset)
{
    if (!doublePage || !left || !right)
        return;
    const QRectF l = left->frame();
    const QRectF r = right->frame();
    for (const BRDElementPtr &child : doublePage->children()) {
        if (!movesWithContent(child, *doublePage))
            continue;
        const QPointF c = child->center();
        // 1. and 2. An element goes to the side its centre lies on.
        if (l.contains(c)) {
            left->addChild(child);
            child->setCenter(QPointF(c.x() - leftOffset, c.y()));
            continue;
        }
        if (r.contains(c)) {
            right->addChild(child);
            child->setCenter(QPointF(c.x() - rightOffset, c.y()));
            continue;
        }
        LMLogWarn("Must check on which print def the element will fit");
        // Above or below both halves: the half whose x range holds the centre keeps it.
        if (c.x() >= l.left() && c.x() <= l.right()) {
            left->addChild(child);
            child->setCenter(QPointF(c.x() - leftOffset, c.y()));
            continue;
        }
        if (c.x() >= r.left() && c.x() <= r.right()) {
            right->addChild(child);
            child->setCenter(QPointF(c.x() - rightOffset, c.y()));
            continue;
        }
        // 3. By x alone, each step on the x the one before left; the left half unless one says otherwise.
        const double w = child->size().width();
        double x = c.x();
        BRDPrintElementPtr half = left;
        if (x < l.left()) {
            x = w / 2.0;
            half = left;
        }
        if (x > r.right()) {
            x = r.width() - w / 2.0;
            half = right;
        }
        if (x > l.right() && x < r.left()) {
            x = l.width() - w / 2.0;
            half = left;
        }
        half->addChild(child);
        child->setCenter(QPointF(x, c.y()));
    }
    doublePage->removeAllChildren();
}
