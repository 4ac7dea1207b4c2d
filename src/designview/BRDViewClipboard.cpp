// The design view's clipboard and element commands: copy, cut, paste,
// delete and clear of the selection, rotating a frame's picture and fitting
// a frame around it. Nothing here can be undone.
#include "designview/BRDView.h"

#include "designer/BRDPhotoElement.h"
#include "designer/BRDPictureElement.h"
#include "designer/BRDTextElement.h"
#include "designer/LMImageUseTrackerPhotoElementSupport.h"
#include "designview/BRDPasteboard.h"
#include "helpers/LMAlertPresenter.h"
#include "helpers/LMExtensions.h"
#include "helpers/LMLocalizedString.h"
#include "helpers/LMLog.h"
#include "images/LMImageUseTracker.h"
#include "model/product/BRProduct.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <cmath>

namespace {
// Attribute key that clear() reads from a frame: when its value reads as true, the frame keeps its
// effects although its picture goes.
const QString kAllowMaskOnEmptyPhotoDef = QStringLiteral("allow_mask_on_empty_photodef");

// Accepts null and answers false for it. A bare photo does not count, which is why BR_delete()
// tests for PhotoType separately.
bool isFrameOrLabelClipboard(const BRDElement *element)
{
    return element && (element->type() == BRDElement::PictureType || element->type() == BRDElement::LabelType);
}
} // namespace

QStringList BRDView::acceptedPasteboardTypes()
{
    using namespace designpasteboard;
    // A file manager puts the paths as text beside the file list: the files
    // are looked for before the text, or a dropped picture would arrive as words.
    return {FileNamesType, StringType,     PictureType, ElementType,    ExchangeType,
            EffectType,    BackgroundType, LayoutType,  CoverLayoutType};
}

// The order of the view's type list decides, not the order in which the pasteboard offers its
// formats. An empty string means nothing usable was found.
QString BRDView::firstAcceptedType(const QMimeData *pasteboard) const
{
    if (!pasteboard)
        return {};
    // A drag already being tracked had its type settled earlier, so the formats are not searched
    // again.
    if (m_dragContents.holds(pasteboard))
        return m_dragContents.type();
    for (const QString &type : LM_acceptedPasteboardTypes()) {
        // File names count only when they lead to local files; otherwise the search goes on, and
        // text lying beside them can still match.
        if (type == designpasteboard::FileNamesType) {
            if (designpasteboard::hasLocalFiles(pasteboard))
                return type;
        } else if (pasteboard->hasFormat(type)) {
            return type;
        }
    }
    return {};
}

// ---- Copy, cut, paste

void BRDView::copy()
{
    auto *data = new QMimeData;
    // Without a selection the map is empty too, so copying nothing still replaces what the
    // clipboard held.
    const QVariantMap elementData =
        m_selectedElement ? designpasteboard::elementDataForElement(*m_selectedElement) : QVariantMap();
    // Declaring the type without data empties the clipboard for the view.
    if (elementData.isEmpty())
        data->setData(designpasteboard::ElementType, QByteArray());
    else
        designpasteboard::setPropertyList(*data, designpasteboard::ElementType, elementData);
    // The clipboard takes ownership of the data object, so it must not be deleted here.
    QGuiApplication::clipboard()->setMimeData(data);
}

void BRDView::cut()
{
    // Copying comes first because both branches below empty the picture path or text that the copy
    // is made from. Unlike deleteSelection(), no question is asked.
    copy();
    if (m_selectedElement && m_selectedElement->allowsRemoving())
        BR_delete();
    else
        clear();
}

void BRDView::paste()
{
    // Held by value, since the paste may select a newly made element while this one is still the
    // target.
    const BRDElementPtr selection = m_selectedElement;
    // A frame or label that may not be changed still passes, as a paste can fill it without
    // replacing it. A null selection passes as well and is turned down by
    // BR_addDataFromPasteboard().
    if (selection && !selection->allowsChanging() && !isFrameOrLabelClipboard(selection.get()))
        return;
    // Null points mark a paste without a drop position, which makes new frames cascade: on a side
    // with two frames the offset is 2 * 20 = 40 in both directions.
    BR_addDataFromPasteboard(QGuiApplication::clipboard()->mimeData(), selection, QPointF(), QPointF());
    if (designpasteboard::enclosingOfType(m_selectedElement, BRDElement::PrintType))
        removeAllPreviewsOnRoot(m_rootElement);
}

// ---- Delete and clear

bool BRDView::confirmRemoval()
{
    LMAlert alert;
    alert.title = LMLocalizedString(QStringLiteral("Confirm Removal"));
    alert.message =
        LMLocalizedString(QStringLiteral("The Element you are about to remove is not empty.\n\nReally remove?."));
    alert.defaultButton = LMLocalizedString(QStringLiteral("Delete"));
    alert.alternateButton = LMLocalizedString(QStringLiteral("Cancel"));
    // Only the default button confirms; any other answer keeps the element.
    return m_services->runAlert(alert) == LMAlertButton::Default;
}

void BRDView::deleteSelection()
{
    const BRDElementPtr selection = m_selectedElement;
    // An element that has to stay in the design is emptied instead, without a question.
    if (selection && !selection->allowsRemoving()) {
        clear();
        return;
    }
    if (selection && !selection->isEmpty() && !confirmRemoval())
        return;
    if (selection)
        LMLogDebug("Delete from GUI: %@", selection->typeName());
    BR_delete();
}

void BRDView::clear()
{
    const BRDElementPtr selection = m_selectedElement;
    if (!selection)
        return;
    // Stays true only for the types handled below; any other type is left unmarked, though the
    // view is still redrawn.
    bool edited = true;
    switch (selection->type()) {
    case BRDElement::PhotoType: {
        if (auto *photo = dynamic_cast<BRDPhotoElement *>(selection.get()))
            setImagePath(QString(), *photo);
        // Zoom and effects belong to the frame around the photo, so they are reset on the parent.
        if (auto *frame = dynamic_cast<BRDPictureElement *>(selection->parent())) {
            frame->setPhotoZoom(1.0f);
            frame->setEffects({});
        }
        break;
    }
    case BRDElement::PictureType: {
        if (const auto photo = std::dynamic_pointer_cast<BRDPhotoElement>(selection->photoElement()))
            setImagePath(QString(), *photo);
        selection->setPhotoZoom(1.0f);
        const bool keepsEffects =
            extensions::boolValue(selection->attributeForKey(kAllowMaskOnEmptyPhotoDef).toString());
        if (auto *frame = dynamic_cast<BRDPictureElement *>(selection.get()); frame && !keepsEffects)
            frame->setEffects({});
        break;
    }
    case BRDElement::LabelType:
        if (auto *label = dynamic_cast<BRDTextElement *>(selection.get()))
            label->setContents(QString());
        break;
    default:
        edited = false;
        break;
    }
    if (edited)
        selection->setEdited(true);
    setNeedsDisplay();
}

void BRDView::BR_delete()
{
    // This copy keeps the element alive once the selection and then the parent let go of it.
    const BRDElementPtr selection = m_selectedElement;
    // Only photos, frames and labels can be removed here, so a selected side or page stays
    // whatever allowsRemoving() says.
    const bool removable = selection
        && (selection->type() == BRDElement::PhotoType || isFrameOrLabelClipboard(selection.get()))
        && selection->allowsRemoving();
    if (!removable)
        return;
    // The removed element must not stay selected, whatever the view's rule on empty selections.
    const bool allowsEmpty = std::exchange(m_allowsEmptySelection, true);
    // Has to run while empty selections are allowed, and before the element leaves its parent; the
    // view's own rule is put back right after.
    selectElement(nullptr);
    m_allowsEmptySelection = allowsEmpty;
    BR_removeElement(selection);
    setNeedsDisplay();
}

void BRDView::BR_removeElement(const BRDElementPtr &element)
{
    // A null element or one without a parent, such as the root, ends in the same NotFound exit as
    // an unlisted child, before anything has changed.
    BRDElement *parent = element ? element->parent() : nullptr;
    const int index = parent ? parent->indexOfElement(element.get()) : BRDElement::NotFound;
    if (index == BRDElement::NotFound || index < 0) {
        qWarning("Could not found parent of element");
        return;
    }
    auto photo = std::dynamic_pointer_cast<BRDPhotoElement>(element);
    if (!photo && element->type() != BRDElement::PhotoType)
        photo = std::dynamic_pointer_cast<BRDPhotoElement>(element->photoElement());
    // The path is emptied through the view's setImagePath(), which hands the change to the image
    // use tracker, while the photo is still in the tree.
    if (photo)
        setImagePath(QString(), *photo);
    parent->removeChildAtIndex(index);
}

// ---- Pictures and previews

void BRDView::setImagePath(const QString &path, BRDPhotoElement &photo)
{
    const std::shared_ptr<BRProduct> product = currentProduct();
    // An empty path is how clearing and removal take a picture out. Without a current product the
    // tracker support gets nullopt, not an empty product path.
    photoelementsupport::setImagePath(m_services->imageUseTracker(), path, photo,
                                      product ? std::optional<QString>(product->productIDPath()) : std::nullopt);
}

void BRDView::removeAllPreviewsOnRoot(const BRDElementPtr &element)
{
    if (!element)
        return;
    BRDElementList printDefinitions = element->childrenWithType(BRDElement::PrintType, true);
    // The search covers what lies below the element, so a side passed in as the root is added by
    // hand.
    if (element->type() == BRDElement::PrintType)
        printDefinitions.prepend(element);
    for (const BRDElementPtr &printDefinition : printDefinitions)
        removeAllPreviewsOnPrintDef(printDefinition);
}

void BRDView::removeAllPreviewsOnPrintDef(const BRDElementPtr &printDefinition)
{
    if (!printDefinition)
        return;
    for (const BRDPhotoElementPtr &photo : printDefinition->allPhotoElements())
        photo->setPreview(false);
    setNeedsDisplay();
}

// ---- Element commands

void BRDView::rotate90Clockwise()
{
    if (!m_selectedElement || m_selectedElement->type() != BRDElement::PictureType)
        return;
    if (const auto photo = std::dynamic_pointer_cast<BRDPhotoElement>(m_selectedElement->photoElement()))
        photo->rotate90DegreesClockwise();
    setNeedsDisplay();
}

void BRDView::fitFrameAroundImage()
{
    const BRDElementPtr selection = m_selectedElement;
    const auto photo =
        selection ? std::dynamic_pointer_cast<BRDPhotoElement>(selection->photoElement()) : BRDPhotoElementPtr();
    if (!photo)
        return;
    // Both widths are read before the frame changes; a photo without them keeps its zoom.
    const double optimal = photo->optimalSize().width();
    // With a minimum width of 50 and an optimal width of 200 the zoom becomes 0.25. An optimal
    // width of zero gives infinity or NaN, which the test below rejects.
    const double zoom = photo->minimumSize().width() / optimal;
    // The frame grows to its maximum size even when no usable zoom results.
    selection->setSize(selection->maximumSize());
    if (optimal > 0.0 && std::isfinite(zoom) && zoom > 0.0)
        selection->setPhotoZoom(float(zoom));
    // The slider has to follow, as the zoom was changed here and not through it.
    syncZoomSlider();
    setNeedsDisplay();
}
