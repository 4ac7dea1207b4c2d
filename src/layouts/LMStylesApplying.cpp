// The styles drawer's applying half: a double-clicked or chosen cell onto
// the design in the editor's view.
#include "layouts/LMStylesController.h"

#include <QMenu>

#include "designer/BRBook.h"
#include "designer/BRDPageElement.h"
#include "designer/BRDPrintElement.h"
#include "designview/BRDPasteboard.h"
#include "designview/BRDView.h"
#include "helpers/LMLocalizedString.h"
#include "helpers/LMLog.h"
#include "layouts/DecoInventoryController.h"
#include "layouts/LMResourceManager.h"
#include "layouts/LMStylesDesignView.h"
#include "layouts/LazyArray.h"
#include "model/product/BRProduct.h"
#include "renderer/BRRenderer.h"

namespace {

// A new element lands this far right of and below the selected element (millimetres).
constexpr qreal kNewElementOffset = 10;

struct StylesMenuItem
{
    const char *title;
    int mode;
};

const StylesMenuItem kStylesMenuItems[] = {
    {"Apply To Selected Page", LMLayoutApplier::SelectedPage},
    {"Apply To All Pages", LMLayoutApplier::AllPages},
    {"Apply To Following Pages", LMLayoutApplier::FollowingPages},
};

// Guards the list accesses below: 0 to count - 1 passes, anything else is logged and refused. With
// count 3, index 2 passes while 3 and -1 fail. A count of 0 refuses every index, and callers pass
// 0 for a missing list, so after a true result they use the list without a null check.
bool stylesIndexInside(int index, qsizetype count, const QString &listName)
{
    if (index >= 0 && index < count)
        return true;
    LMLogError("No %@ at index %d (of %d)", listName, index, int(count));
    return false;
}

} // namespace

// Both the double click and the context menu end here. The list name picks the branch; mode only
// shapes the targets, which backgrounds and page layouts use. Cover layouts go to the selected
// print def alone, and effects and new elements work on the design view itself.
void LMStylesController::layoutsViewApplySelectionOf(const QString &listName, int index, int mode)
{
    const std::shared_ptr<BRDPrintElement> selected = selectedPrintDef();
    const QList<std::shared_ptr<BRDPrintElement>> targets = LMLayoutApplier::printDefsForMode(selected, mode);
    const std::shared_ptr<BRDPageElement> page = selectedPage();
    // The index counts into m_backgrounds, which runs parallel to the strip's images; index 0 is
    // the white background the reader puts first.
    if (listName == BackgroundsList) {
        if (stylesIndexInside(index, m_backgrounds.size(), listName))
            LMLayoutApplier::applyBackground(m_backgrounds.at(index), targets, true);
    } else if (listName == LayoutsList && !(page && page->isCover())) {
        applyLayout(index, targets);
    } else if (listName == LayoutsList) {
        applyCoverLayout(index);
    } else if (listName == EffectsList) {
        applyEffect(index);
    } else if (listName == ElementsList) {
        applyNewElement(index);
    } else {
        LMLogError("Cant apply selected from %@", listName);
    }
    // Runs after a refused index or an unknown list too, because the branches report no result.
    redrawViews();
}

void LMStylesController::applyLayout(int index, const QList<std::shared_ptr<BRDPrintElement>> &targets)
{
    // The controller holds the book weakly, so this shared pointer keeps it alive while the
    // applier works with the raw pointer.
    const std::shared_ptr<BRBook> current = book();
    const std::shared_ptr<LMResourceManager> resources = current ? current->resourceManager() : nullptr;
    const std::shared_ptr<LazyArray> layouts = resources ? resources->layouts() : nullptr;
    if (!stylesIndexInside(index, layouts ? layouts->count() : 0, LayoutsList))
        return;
    const auto layout = std::dynamic_pointer_cast<BRDPrintElement>(layouts->at(index));
    if (!layout)
        return;
    const std::shared_ptr<BRProduct> forProduct = product();
    LMLayoutApplier applier(current.get(), this, forProduct ? forProduct->productIDPath() : QString());
    const BRDElementPtr toSelect =
        applier.applyLayoutToPrintDefs(layout, targets, selectedPrintDef(), true, LMLayoutApplier::LeftOnly);
    // A null result is passed on as well, which is the same call clearPrintDefSelection makes.
    selectPrintDef(toSelect);
    if (toSelect)
        selectElementInDef(toSelect);
}

void LMStylesController::applyCoverLayout(int index)
{
    const std::shared_ptr<BRBook> current = book();
    const std::shared_ptr<LMResourceManager> resources = current ? current->resourceManager() : nullptr;
    const std::shared_ptr<LazyArray> covers = resources ? resources->coverLayouts() : nullptr;
    if (!stylesIndexInside(index, covers ? covers->count() : 0, LayoutsList))
        return;
    const BRDElementPtr cover = covers->at(index);
    // The applier receives a copy here, while applyLayout hands over the list's own entry. A
    // missing entry, or one that is not a print element, ends the call with nothing applied.
    const auto layout = cover ? std::dynamic_pointer_cast<BRDPrintElement>(cover->copy()) : nullptr;
    if (!layout)
        return;
    const std::shared_ptr<BRProduct> forProduct = product();
    LMLayoutApplier applier(current.get(), this, forProduct ? forProduct->productIDPath() : QString());
    applier.applyCoverLayout(layout, selectedPrintDef());
}

void LMStylesController::applyEffect(int index)
{
    const QList<BREffectGroupPtr> groups = DecoInventoryController::sharedController()->availableEffectGroups();
    if (!stylesIndexInside(index, groups.size(), EffectsList))
        return;
    BRDView *view = m_designView ? m_designView->designView() : nullptr;
    const BRDElementPtr element = view ? view->selectedElement() : nullptr;
    // With another type of element selected, or none, the call ends without a message.
    if (element && element->type() == BRDElement::PictureType)
        view->applyEffectGroup(groups.at(index), element);
}

void LMStylesController::applyNewElement(int index)
{
    if (!stylesIndexInside(index, m_newElements.size(), ElementsList))
        return;
    BRDView *view = m_designView ? m_designView->designView() : nullptr;
    if (!view)
        return;
    const QVariantMap record = m_newElements.at(index).toMap();
    const QVariantMap data{{designpasteboard::ElementClassNameKey, record.value(QStringLiteral("element"))},
                           {designpasteboard::ElementSizeKey, record.value(QStringLiteral("elementSize"))}};
    // The window's corner when the view shows it, else beside the selection;
    // the view counts a point from the selected element's corner.
    const QPointF cornerInView = view->mapFrom(view->window(), QPointF(0, 0));
    // The two points describe one place in two units: view point = renderer point times scale. At
    // scale 2 a corner at (40, 20) inside the view gives the renderer point (20, 10); a corner
    // outside it keeps the renderer point (10, 10) and gives the view point (20, 20). The scale
    // test keeps zero out of the division.
    QPointF viewPoint = cornerInView;
    QPointF rendererPoint(kNewElementOffset, kNewElementOffset);
    const float scale = view->renderer()->scalingFactor();
    if (view->rect().contains(cornerInView.toPoint()) && scale > 0.0f)
        rendererPoint = cornerInView / double(scale);
    else
        viewPoint = rendererPoint * double(scale);
    view->createNewElementFromData(data, rendererPoint, viewPoint, true);
}

void LMStylesController::redrawViews()
{
    if (m_designView && m_designView->designView())
        m_designView->designView()->update();
    if (m_listView)
        m_listView->update();
}

// A single click changes nothing in the design. A double click takes SelectedPage; the other modes
// are reached through the context menu.
void LMStylesController::imageListChangedSelection(LMImageList *list, bool doubleClick)
{
    if (doubleClick && list)
        layoutsViewApplySelectionOf(m_listForName, list->indexOfSelectedCell(), LMLayoutApplier::SelectedPage);
}

QMenu *LMStylesController::imageListWillDisplayContextMenu(LMImageList *list)
{
    // These two lists alone get a menu, since its entries differ only by mode, and effects and new
    // elements ignore the mode.
    if (!list || (m_listForName != LayoutsList && m_listForName != BackgroundsList))
        return nullptr;
    return menuForList(m_listForName);
}

QMenu *LMStylesController::menuForList(const QString &listName)
{
    // At most one menu exists per controller. The QPointer is null if the strip, the menu's
    // parent, has already deleted it, and deleting null does nothing.
    delete m_contextMenu;
    m_contextMenu = new QMenu(m_strip);
    for (const StylesMenuItem &item : kStylesMenuItems) {
        const int mode = item.mode;
        // List name and mode are captured by value because the reference and the loop variable are
        // gone when the entry is clicked. The cell is read from the strip at that moment, not when
        // the menu was built.
        m_contextMenu->addAction(LMLocalizedString(QString::fromLatin1(item.title)), this, [this, listName, mode] {
            if (m_strip)
                layoutsViewApplySelectionOf(listName, m_strip->indexOfSelectedCell(), mode);
        });
    }
    return m_contextMenu;
}

std::shared_ptr<BRDPrintElement> LMStylesController::selectedPrintDef() const
{
    return m_designView ? m_designView->selectedPrintDef() : nullptr;
}

void LMStylesController::clearElementSelection()
{
    // The design view may be set while its BRDView is null, hence the second test.
    if (m_designView && m_designView->designView())
        m_designView->designView()->selectElement(nullptr);
}

void LMStylesController::clearPrintDefSelection()
{
    if (m_designView)
        m_designView->selectPrintDef(nullptr);
}

void LMStylesController::selectPrintDef(const std::shared_ptr<BRDElement> &printDef)
{
    if (m_designView)
        m_designView->selectPrintDef(printDef);
}

void LMStylesController::selectElementInDef(const std::shared_ptr<BRDElement> &printDef)
{
    if (m_designView)
        m_designView->selectElementInDef(printDef);
}
