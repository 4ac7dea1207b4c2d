// What the product editor answers its design view: which elements may be
// selected, where a drop's pictures run on, the quality badge's click and
// the zoom slider over the selected frame.
#include "editors/ProductDisplay.h"

#include <QTimer>

#include "editors/LMPhotoQualityClick.h"
#include "editors/LMZoomSliderOverlay.h"
#include "designer/BRDElement.h"
#include "designer/BRDPhotoElement.h"
#include "designview/BRDView.h"
#include "model/product/BRProduct.h"
#include "model/product/BRProtocolData.h"
#include "model/product/LMPageModel.h"

// A null element is let through before its type is read. PrintType elements are refused here;
// draggingOverElement marks those itself, without asking this method.
bool ProductDisplay::shouldSelectElement(BRDView &, const BRDElementPtr &element)
{
    return !element || element->type() != BRDElement::PrintType;
}

void ProductDisplay::clickedIndicatorForElement(BRDView &view, const BRDElementPtr &element)
{
    if (!element || element->type() != BRDElement::PictureType)
        return;
    // The product of the list row wins over the selected one. Without a product or its protocol
    // data the resolution handed on is 0.
    const BRProductPtr listed = selectedProductInListView();
    const BRProductPtr product = listed ? listed : ListDisplay::selectedProduct();
    const BRProtocolDataPtr data = product ? product->protocolData() : nullptr;
    photoquality::lowerZoomUntilGood(view, element, float(data ? data->dotsPerMm() : 0));
}

// The answer is true on every path, so a drop is never refused here; the only effect is the list
// of frames it may run on to.
bool ProductDisplay::shouldAddImages(BRDView &view, const QStringList &images, QPointF, const BRDElementPtr &,
                                     std::optional<QList<BRDPhotoElementPtr>> &photoElements)
{
    const std::shared_ptr<LMPageModel> model = m_pageController->pageModel();
    if (!isCalendar() || !model || model->numberOfPages() < 2)
        return true;
    // The pages after the one shown take the pictures that do not fit on it.
    QList<BRDPhotoElementPtr> following;
    // Pages up to and including the shown one are skipped. With the third page shown, indexes 0
    // and 1 are passed over, index 2 sets the flag, and frames are taken from index 3 on. Without
    // a root element every page counts.
    bool afterShown = !view.rootElement();
    // Whole pages are taken until there are more frames than pictures: 5 pictures at 2 frames a
    // page stop the loop after three pages, with 6 frames.
    for (int page = 0; page < model->numberOfPages() && following.size() <= images.size(); ++page) {
        const BRDElementPtr design = model->designForPage(page);
        if (!afterShown) {
            afterShown = design == view.rootElement();
            continue;
        }
        BRDElementList frames;
        for (const BRDPhotoElementPtr &photo : design->allPhotoElements())
            frames << photo;
        // Sorting within each page keeps the months in order. The cast back below holds because
        // only photo elements went into the list.
        BRDElement::sortElements(frames, false);
        for (const BRDElementPtr &frame : std::as_const(frames))
            following << std::static_pointer_cast<BRDPhotoElement>(frame);
    }
    // With the last page shown nothing follows, and the optional stays unset rather than holding
    // an empty list.
    if (!following.isEmpty())
        photoElements = following;
    return true;
}

void ProductDisplay::didAddImages(BRDView &, const QStringList &images, const BRDElementPtr &)
{
    if (!images.isEmpty() && isCalendar() && m_pageController->numberOfRowsInTableView() >= 2)
        refreshPagesSoon(AddRefreshDelayMs);
}

void ProductDisplay::didSelectElement(BRDView &, const BRDElementPtr &element, bool allowsManipulation,
                                      bool whileDragging)
{
    // Null and type are checked before the photo is asked for.
    const bool filledFrame = element && element->type() == BRDElement::PictureType && element->photoElement()
        && !element->photoElement()->isEmpty();
    if (filledFrame && allowsManipulation && !whileDragging) {
        moveZoomSliderWindow(element, true);
        if (isCalendar())
            refreshPagesSoon(SelectRefreshDelayMs);
        return;
    }
    // Reached by a cleared selection, an empty frame, a drag or a frame that may not be
    // manipulated; a slider left from an earlier selection goes away.
    m_zoomSliderWindow->orderOut();
}

void ProductDisplay::draggingOverElement(BRDView &, const BRDElementPtr &element)
{
    if (!isCalendar())
        return;
    // Climbs from the element under the drag to the nearest PrintType ancestor, the element itself
    // included, and stops there, so outer ones stay untouched.
    for (BRDElement *node = element.get(); node; node = node->parent()) {
        if (node->type() == BRDElement::PrintType) {
            node->setSelected(true);
            return;
        }
    }
}

bool ProductDisplay::receivedPasteboard(BRDView &, const QMimeData *)
{
    if (isCalendar())
        m_pageController->update();
    return true;
}

void ProductDisplay::didPerformQuillDragOnPage(BRDView &, const BRDElementPtr &)
{
    if (isCalendar())
        m_pageController->update();
}
