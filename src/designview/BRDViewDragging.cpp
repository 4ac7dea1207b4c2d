// The design view as a drag destination and as the source of the exchange
// drag: which dragged types it takes and where, the target it shows while
// the pointer moves, the automatic layout laid out live under the pointer,
// what a drop does, and the exchange of two frames' or two labels' contents.
#include "designview/BRDView.h"

#include "designer/BRDPageElement.h"
#include "designer/BRDPhotoElement.h"
#include "designer/BRDPictureElement.h"
#include "designer/BRDPrintElement.h"
#include "designer/BRDTextElement.h"
#include "designer/LMImageUseTrackerPhotoElementSupport.h"
#include "designview/BRDPasteboard.h"
#include "designview/LMEventHandler.h"
#include "helpers/LMLog.h"
#include "images/BRImagePool.h"
#include "images/LMImageUseTracker.h"
#include "images/LMPlaceholderImage.h"
#include "model/product/BRProduct.h"
#include "renderer/BRRenderer.h"

#include <QDrag>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QPainter>
#include <QUuid>

#include <cmath>

using namespace designpasteboard;

namespace {
// The exchange drag picture: its longer side, and how much of it shows.
constexpr double kExchangeImageSide = 50.0;
constexpr double kExchangeImageOpacity = 0.6;

// The one exchange drag of the program: its element, and the token that
// tells its pasteboard from one another program wrote.
struct ExchangeDragStateDragging
{
    std::weak_ptr<BRDElement> element;
    QString token;
};

ExchangeDragStateDragging &exchangeDragDragging()
{
    static ExchangeDragStateDragging state;
    return state;
}

BRDView::DragRunner &dragRunnerDragging()
{
    static BRDView::DragRunner runner;
    return runner;
}

// The exchange pasteboard belongs to this program's drag under way.
bool isLiveExchangeDragging(const QMimeData *pasteboard)
{
    const ExchangeDragStateDragging &state = exchangeDragDragging();
    const QVariant value = propertyListForType(pasteboard, ExchangeType);
    return !state.element.expired() && !state.token.isEmpty() && value.typeId() == QMetaType::QVariantMap
        && value.toMap().value(ExchangeTokenKey).toString() == state.token;
}

std::shared_ptr<BRDPrintElement> printElementOfDragging(const BRDElementPtr &element)
{
    for (BRDElement *node = element.get(); node; node = node->parent()) {
        if (auto *print = dynamic_cast<BRDPrintElement *>(node))
            return std::static_pointer_cast<BRDPrintElement>(print->shared_from_this());
    }
    return nullptr;
}

QImage exchangeImageDragging(const BRDElementPtr &element)
{
    QImage picture;
    const LMPlaceholderImage *placeholder = nullptr;
    if (element->type() == BRDElement::PictureType) {
        const auto photo = std::dynamic_pointer_cast<BRDPhotoElement>(element->photoElement());
        if (photo && !photo->isEmpty())
            picture = photo->image();
        if (picture.isNull())
            placeholder = BRImagePool::pool()->flippedEmptyPhotoImage();
    } else if (element->type() == BRDElement::LabelType) {
        placeholder = BRImagePool::pool()->flippedEmptyTextImage();
    } else {
        return {};
    }
    const QSizeF source = picture.isNull() ? element->size() : QSizeF(picture.size());
    if (!(source.width() > 0.0) || !(source.height() > 0.0))
        return {};
    const double factor = kExchangeImageSide / std::max(source.width(), source.height());
    const QSize size(std::max(1, int(std::lround(source.width() * factor))),
                     std::max(1, int(std::lround(source.height() * factor))));
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (!picture.isNull()) {
        painter.setOpacity(kExchangeImageOpacity);
        painter.drawImage(QRectF(QPointF(0, 0), size), picture);
    } else if (placeholder) {
        placeholder->drawInRect(painter, QRectF(QPointF(0, 0), size), kExchangeImageOpacity);
    }
    return image;
}
} // namespace

void BRDView::setDragRunner(DragRunner runner)
{
    dragRunnerDragging() = std::move(runner);
}

BRDElementPtr BRDView::exchangeElement()
{
    return exchangeDragDragging().element.lock();
}

QPointF BRDView::dropPointInMillimetres(QPointF position) const
{
    const float scale = m_renderer->scalingFactor();
    if (!(scale > 0.0f) || !std::isfinite(scale))
        return {};
    return position / double(scale);
}

// ---- Qt's drag events

void BRDView::dragEnterEvent(QDragEnterEvent *event)
{
    m_lastDragOperation = draggingEntered({event->mimeData(), event->position()});
    event->setDropAction(Qt::CopyAction);
    event->setAccepted(m_lastDragOperation != DragOperationNone);
}

void BRDView::dragMoveEvent(QDragMoveEvent *event)
{
    m_lastDragOperation = draggingUpdated({event->mimeData(), event->position()});
    event->setDropAction(Qt::CopyAction);
    event->setAccepted(m_lastDragOperation != DragOperationNone);
}

void BRDView::dragLeaveEvent(QDragLeaveEvent *event)
{
    draggingExited({});
    event->accept();
}

void BRDView::dropEvent(QDropEvent *event)
{
    const DraggingInfo info{event->mimeData(), event->position()};
    const bool dropped = prepareForDragOperation(info) && performDragOperation(info);
    // A refused drop ends the drag as a drag that left the view.
    if (dropped)
        concludeDragOperation(info);
    else
        draggingExited(info);
    event->setDropAction(Qt::CopyAction);
    event->setAccepted(dropped);
}

// ---- Entering, moving, leaving

int BRDView::draggingEntered(const DraggingInfo &info)
{
    // 1. and 2. No drops while a text is edited; remember the state before the drag.
    if (m_isEditingText)
        return DragOperationNone;
    m_drawsManipulatorBeforeDragging = m_drawsManipulator;
    m_useQuilletBeforeDragging = m_useQuillet;
    // 3. Only this program's own exchange drag is taken. What the drag
    // carries is read here once; a list longer than a design can hold is refused.
    m_dragContents.end();
    const QString type = firstAcceptedType(info.pasteboard);
    if (type.isEmpty() || !m_dragContents.begin(info.pasteboard, type))
        return DragOperationNone;
    if ((type == FileNamesType || type == PictureType) && m_dragContents.paths().isEmpty()) {
        m_dragContents.end();
        return DragOperationNone;
    }
    if (type == ExchangeType && !isLiveExchangeDragging(info.pasteboard))
        return DragOperationNone;
    // 4. Start dragging this type.
    LMLogDebug("dragging for type %@", type);
    m_currentDraggingType = type;
    m_isDragging = true;
    // 5. No automatic layout when dropping on a selected picture.
    m_useQuillet = m_useQuillet && !(m_selectedElement && m_selectedElement->type() == BRDElement::PictureType);
    return DragOperationCopy;
}

int BRDView::draggingUpdated(const DraggingInfo &info)
{
    // 1. to 3. No drops while a text is edited; the delegate learns what lies under the pointer.
    if (m_isEditingText)
        return DragOperationNone;
    const QString type = firstAcceptedType(info.pasteboard);
    const BRDElementPtr hit = m_renderer->elementUnderPoint(info.location, *this);
    if (m_delegate)
        m_delegate->draggingOverElement(*this, hit);
    // 4. Only during a drag.
    if (!m_isDragging) {
        qWarning("called while not dragging: draggingUpdated");
        m_currentDraggingType = type;
        return DragOperationNone;
    }
    // Pictures none of which the worker found loadable are refused from then on.
    if (m_dragContents.checkedEmpty())
        return DragOperationNone;
    // 5. Each type has its own feedback.
    if (type == EffectType)
        return draggingUpdatedForEffectType(info);
    if (type == ExchangeType)
        return isLiveExchangeDragging(info.pasteboard) ? draggingUpdatedForContentExchange(info) : DragOperationNone;
    if (type == PageThumbType || type == BackgroundType || type == LayoutType || type == CoverLayoutType)
        return draggingUpdatedForPrintDefMode(info);
    return m_useQuillet ? draggingUpdatedForQuilletMode(info) : draggingUpdatedForNormalMode(info);
}

int BRDView::deselectForEmptyHit()
{
    selectDropTarget(nullptr);
    return DragOperationNone;
}

QRectF BRDView::selectionArea() const
{
    // Only the manipulator marks a selection, and it marks no printed side.
    if (!m_selectedElement || m_manipulator->attachedElement() != m_selectedElement.get()
        || m_selectedElement->type() == BRDElement::PrintType)
        return {};
    return m_manipulator->drawingRect(m_selectedElement->drawingRect(), true);
}

void BRDView::selectDropTarget(const BRDElementPtr &target)
{
    if (target == m_selectedElement)
        return;
    // Taken before the selection moves: the area follows the attached element's turn.
    const QRectF before = selectionArea();
    if (!selectElement(target))
        return;
    setNeedsDisplayInRect(before);
    setNeedsDisplayInRect(selectionArea());
}

int BRDView::draggingUpdatedForNormalMode(const DraggingInfo &info)
{
    const BRDElementPtr hit = m_renderer->elementUnderPoint(info.location, *this);
    if (!hit)
        return deselectForEmptyHit();
    const BRDElementPtr printDefinition = enclosingOfType(hit, BRDElement::PrintType);
    if (!printDefinition)
        return DragOperationNone;
    if (firstAcceptedType(info.pasteboard) == ElementType) {
        if (!printDefinition->allowsManipulation())
            return DragOperationNone;
        selectElement(hit);
        setDrawsManipulator(false);
        setNeedsDisplay();
        return DragOperationCopy;
    }
    const bool takesPictures = hit->type() == BRDElement::PictureType
        || (hit->type() == BRDElement::PrintType && !BRDPrintElement::hasFixedLayout(*hit));
    if (!takesPictures)
        return DragOperationNone;
    selectDropTarget(hit);
    m_manipulator->setShowsKnobs(false);
    return DragOperationCopy;
}

int BRDView::draggingUpdatedForPrintDefMode(const DraggingInfo &info)
{
    const BRDElementPtr hit = m_renderer->elementUnderPoint(info.location, *this);
    if (!hit)
        return deselectForEmptyHit();
    const BRDElementPtr printDefinition = enclosingOfType(hit, BRDElement::PrintType);
    const BRDElementPtr page = enclosingOfType(hit, BRDElement::PageType);
    if (!printDefinition || !page || BRDPrintElement::hasFixedLayout(*printDefinition)
        || BRDPrintElement::hasFixedLayout(*page))
        return DragOperationNone;
    const QString type = firstAcceptedType(info.pasteboard);
    const auto *pageElement = dynamic_cast<const BRDPageElement *>(page.get());
    const bool cover = pageElement && pageElement->isCover();
    const bool fits = (type == LayoutType && !cover) || (type == CoverLayoutType && cover) || type == BackgroundType;
    if (!fits)
        return DragOperationNone;
    selectDropTarget(printDefinition);
    return DragOperationCopy;
}

int BRDView::draggingUpdatedForEffectType(const DraggingInfo &info)
{
    const BRDElementPtr hit = m_renderer->elementUnderPoint(info.location, *this);
    LMLogDebug("mouseOverElement %d", hit ? hit->type() : 0);
    if (!hit)
        return deselectForEmptyHit();
    selectDropTarget(hit);
    if (hit->type() != BRDElement::PictureType)
        return DragOperationNone;
    m_manipulator->setShowsKnobs(false);
    return DragOperationCopy;
}

int BRDView::draggingUpdatedForContentExchange(const DraggingInfo &info)
{
    const BRDElementPtr hit = m_renderer->elementUnderPoint(info.location, *this);
    if (!hit)
        return deselectForEmptyHit();
    const BRDElementPtr source = exchangeElement();
    const bool sameKind = source && source->type() == hit->type()
        && (hit->type() == BRDElement::PictureType || hit->type() == BRDElement::LabelType);
    selectDropTarget(sameKind ? hit : nullptr);
    if (!sameKind)
        return DragOperationNone;
    m_manipulator->setShowsKnobs(false);
    return DragOperationCopy;
}

// ---- Automatic layout under the pointer

void BRDView::restoreSavedPrintDefinition()
{
    const BRDElementPtr saved = std::exchange(m_originalElementOverMouse, nullptr);
    const int index = std::exchange(m_indexOfDraggedOverPrintDef, -1);
    if (!saved || !m_rootElement || index < 0 || index >= m_rootElement->numberOfChildren())
        return;
    const BRDElementPtr current = m_rootElement->childAtIndex(index);
    if (current && current != saved) {
        if (const std::shared_ptr<BRProduct> product = currentProduct())
            photoelementsupport::replaceChild(m_services->imageUseTracker(), current, saved,
                                              product->productIDPath());
        else
            m_rootElement->replaceChild(current, saved);
    }
    selectElement(saved);
    m_quilletShouldAddNew = true;
}

void BRDView::finishDragOnPage(bool left)
{
    if (!m_delegate || !m_rootElement || m_rootElement->type() != BRDElement::PageType)
        return;
    if (left)
        m_delegate->didLeavePhotobookPageDuringQuillDrag(*this, m_rootElement);
    else
        m_delegate->didPerformQuillDragOnPage(*this, m_rootElement);
}

int BRDView::quilletAddAt(const DraggingInfo &info, bool shouldAddNew)
{
    QPointF position;
    const BRDElementPtr target = m_renderer->elementUnderPoint(info.location, *this, &position);
    m_quilletShouldAddNew = shouldAddNew;
    const bool laidOut =
        BR_addDataFromPasteboard(info.pasteboard, target, dropPointInMillimetres(position), info.location);
    m_quilletDragState = laidOut ? QuilletPreviewShown : QuilletLayoutFailed;
    return laidOut;
}

int BRDView::draggingUpdatedForQuilletMode(const DraggingInfo &info)
{
    const BRDElementPtr hit = m_renderer->elementUnderPoint(info.location, *this);
    // 1. Off every element the page side gets its own design back.
    if (!hit) {
        if (!m_selectedElement)
            return DragOperationNone;
        if (!m_originalElementOverMouse) {
            setNeedsDisplay();
            return DragOperationNone;
        }
        restoreSavedPrintDefinition();
        m_quilletDragState = QuilletIdle;
        setNeedsDisplay();
        finishDragOnPage(true);
        return DragOperationCopy;
    }
    // 2. and 3. Only a side whose layout is not fixed takes pictures.
    const std::shared_ptr<BRDPrintElement> printDefinition = printElementOfDragging(hit);
    if (!printDefinition || printDefinition->isFixedLayout())
        return DragOperationNone;
    if (firstAcceptedType(info.pasteboard) == ElementType) {
        selectElement(hit);
        setDrawsManipulator(false);
        setNeedsDisplay();
        return DragOperationCopy;
    }
    const int index = m_rootElement ? m_rootElement->indexOfElement(printDefinition.get()) : BRDElement::NotFound;
    // 4. A side not laid out yet: the one before gets its design back first.
    if (index != m_indexOfDraggedOverPrintDef) {
        selectElement(printDefinition);
        if (m_originalElementOverMouse) {
            removeAllPreviewsOnPrintDef(m_originalElementOverMouse);
            restoreSavedPrintDefinition();
        }
        m_indexOfDraggedOverPrintDef = index == BRDElement::NotFound ? -1 : index;
        m_originalElementOverMouse = printDefinition;
        if (m_delegate && m_rootElement && m_rootElement->type() == BRDElement::PageType)
            m_delegate->didEnterPhotobookPageDuringQuillDrag(*this, m_rootElement);
        return quilletAddAt(info, true) ? DragOperationGeneric : DragOperationCopy;
    }
    // 5. The same side: the designer rearranges the same pictures.
    if (m_quilletDragState != QuilletLayoutFailed) {
        quilletAddAt(info, false);
        return DragOperationGeneric;
    }
    // 6. After a failed layout only a single picture may come, as a frame of its own.
    const std::optional<QStringList> paths = draggedPictures(info.pasteboard);
    if (!paths || paths->size() != 1)
        return DragOperationNone;
    selectElement(hit);
    setNeedsDisplay();
    return DragOperationCopy;
}

// ---- Dropping

bool BRDView::prepareForDragOperation(const DraggingInfo &info)
{
    Q_UNUSED(info)
    return !m_isEditingText;
}

bool BRDView::performDragOperation(const DraggingInfo &info)
{
    // 1. and 2. Only during a drag; the view takes the focus.
    if (!m_isDragging) {
        qWarning("called while not dragging: performDragOperation");
        return false;
    }
    if (focusPolicy() != Qt::NoFocus)
        setFocus(Qt::OtherFocusReason);
    m_isDragging = false;
    m_drawsManipulator = m_drawsManipulatorBeforeDragging;
    // 3. The element under the drop and the drop point in millimetres.
    QPointF position;
    const BRDElementPtr target = m_renderer->elementUnderPoint(info.location, *this, &position);
    const QPointF r = dropPointInMillimetres(position);
    const bool pictures = m_useQuillet && firstAcceptedType(info.pasteboard) == PictureType;
    // 4. The preview stays as the result.
    if (pictures && m_quilletDragState == QuilletPreviewShown) {
        const int index = m_indexOfDraggedOverPrintDef;
        if (!m_rootElement || index < 0 || index >= m_rootElement->numberOfChildren()) {
            qWarning("_indexOfDraggedOverPrintDef is bigger than children count of root element");
        } else {
            const BRDElementPtr child = m_rootElement->childAtIndex(index);
            removeAllPreviewsOnPrintDef(child);
            m_quilletShouldAddNew = true;
            selectElement(child);
        }
        return true;
    }
    // 5. A single picture that could not be laid out gets a frame of its own.
    if (pictures && m_quilletDragState == QuilletLayoutFailed) {
        const std::optional<QStringList> paths = draggedPictures(info.pasteboard);
        if (paths && paths->size() == 1) {
            const QVariantMap data{{ElementClassNameKey, PictureElementClass},
                                   {ElementSizeKey, stringFromSize(QSizeF(80.0, 80.0))},
                                   {ImagePathKey, paths->first()}};
            QPointF rendererPoint = r;
            QPointF realPoint = info.location;
            if (realPoint.isNull() && target) {
                const double offset = 20.0 * target->childrenWithType(BRDElement::PictureType, false).size();
                rendererPoint += QPointF(offset, offset);
                realPoint += QPointF(offset, offset);
            }
            createNewElementFromData(data, rendererPoint, realPoint, false);
        }
        m_quilletDragState = QuilletIdle;
        return true;
    }
    // 6. Add what was dropped.
    m_quilletDragState = QuilletIdle;
    const bool added = BR_addDataFromPasteboard(info.pasteboard, target, r, info.location);
    m_useQuillet = m_useQuilletBeforeDragging;
    return added;
}

std::optional<QStringList> BRDView::draggedPictures(const QMimeData *pasteboard) const
{
    if (m_dragContents.holds(pasteboard))
        return m_dragContents.type() == PictureType ? std::optional<QStringList>(m_dragContents.paths()) : std::nullopt;
    return picturePaths(pasteboard, PictureType);
}

void BRDView::resetDragState()
{
    m_dragContents.end();
    m_indexOfDraggedOverPrintDef = -1;
    m_originalElementOverMouse.reset();
    m_quilletDragState = QuilletIdle;
    m_useQuillet = m_useQuilletBeforeDragging;
    // Knobs hidden over a target come back with the drag's end.
    m_manipulator->setShowsKnobs(true);
    LMEventHandler::sharedEventHandler()->stop();
    setNeedsDisplay();
}

void BRDView::concludeDragOperation(const DraggingInfo &info)
{
    Q_UNUSED(info)
    // 1. and 2. Drop the previews of the automatic layout.
    LMLogTrace("concludeDragOperation");
    const int index = m_indexOfDraggedOverPrintDef;
    const bool validIndex = m_rootElement && index >= 0 && index < m_rootElement->numberOfChildren();
    if (index != -1 && !validIndex)
        qWarning("_indexOfDraggedOverPrintDef is bigger than children count of root element");
    if ((index == -1 && m_useQuilletBeforeDragging) || validIndex)
        removeAllPreviewsOnRoot(m_rootElement);
    // 3. and 4. End the drag on the page.
    if (m_useQuillet)
        finishDragOnPage(false);
    resetDragState();
}

void BRDView::draggingExited(const DraggingInfo &info)
{
    Q_UNUSED(info)
    // 1. and 2. The drag left: put the side back as it was.
    LMLogDebug("draggingExited");
    m_isDragging = false;
    m_currentDraggingType.clear();
    if (m_originalElementOverMouse)
        restoreSavedPrintDefinition();
    // 3. and 4. End the drag on the page, cancelled.
    if (m_useQuillet)
        finishDragOnPage(true);
    resetDragState();
    m_drawsManipulator = m_drawsManipulatorBeforeDragging;
}

// ---- The exchange drag

bool BRDView::mouseDraggedForElement(QMouseEvent *event, const BRDElementPtr &element)
{
    return LM_mouseDragged(event, element);
}

bool BRDView::LM_mouseDragged(QMouseEvent *event, const BRDElementPtr &element)
{
    // 1. and 2. One exchange drag at a time.
    if (!element || exchangeElement())
        return false;
    const QImage image = exchangeImageDragging(element);
    if (image.isNull())
        return false;
    // 3. The token tells this drag's pasteboard from any other.
    ExchangeDragStateDragging &state = exchangeDragDragging();
    state.element = element;
    state.token = QUuid::createUuid().toString(QUuid::WithoutBraces);
    auto *data = new QMimeData;
    setPropertyList(*data, ExchangeType,
                    QVariantMap{{ElementForExchangeKey, GlobalVariableValue}, {ExchangeTokenKey, state.token}});
    // 4. Run the drag with the element's picture under the pointer.
    QDrag drag(this);
    drag.setMimeData(data);
    drag.setPixmap(QPixmap::fromImage(image));
    drag.setHotSpot(QPoint(image.width() / 2, image.height() / 2));
    Q_UNUSED(event)
    if (const DragRunner &runner = dragRunnerDragging())
        runner(drag);
    else
        drag.exec(Qt::CopyAction);
    state = {};
    return true;
}

bool BRDView::exchangeElementContentBetween(const BRDElementPtr &source, const BRDElementPtr &target,
                                            QPointF rendererPoint, QPointF realPoint)
{
    Q_UNUSED(rendererPoint) Q_UNUSED(realPoint)
    // 1. Only elements of one type exchange contents.
    if (!source || !target || source->type() != target->type())
        return false;
    // 2. Both pictures stay in the product: the use counts do not move.
    if (source->type() == BRDElement::PictureType) {
        const auto a = std::dynamic_pointer_cast<BRDPhotoElement>(source->photoElement());
        const auto b = std::dynamic_pointer_cast<BRDPhotoElement>(target->photoElement());
        if (a && b) {
            const QString pathA = a->imagePath();
            a->setImagePath(b->imagePath());
            b->setImagePath(pathA);
        }
    } else if (source->type() == BRDElement::LabelType) {
        // 3. Labels exchange text and its look.
        auto *a = dynamic_cast<BRDTextElement *>(source.get());
        auto *b = dynamic_cast<BRDTextElement *>(target.get());
        if (a && b) {
            const QString contents = a->contents();
            const int alignment = a->alignment();
            const int fontSize = a->fontSize();
            const QString fontName = a->fontName();
            const std::optional<QColor> color = a->color();
            const bool bold = a->bold(), italic = a->italic(), underline = a->underline();
            a->setContents(b->contents());
            a->setAlignment(b->alignment());
            a->setFontSize(b->fontSize());
            a->setFontName(b->fontName());
            a->setColor(b->color());
            a->setBold(b->bold());
            a->setItalic(b->italic());
            a->setUnderline(b->underline());
            b->setContents(contents);
            b->setAlignment(alignment);
            b->setFontSize(fontSize);
            b->setFontName(fontName);
            b->setColor(color);
            b->setBold(bold);
            b->setItalic(italic);
            b->setUnderline(underline);
        }
    }
    // 5. Both are edited; the target is selected.
    source->setEdited(true);
    target->setEdited(true);
    selectElement(target);
    setNeedsDisplay();
    return true;
}

bool BRDView::LM_exchangeElementContentFromPasteboard(const QMimeData *pasteboard, QPointF rendererPoint,
                                                      QPointF realPoint)
{
    const QVariant value = propertyListForType(pasteboard, ExchangeType);
    const QVariant marker = value.toMap().value(ElementForExchangeKey);
    if (value.typeId() != QMetaType::QVariantMap || marker.typeId() != QMetaType::QString
        || marker.toString() != GlobalVariableValue) {
        qWarning("No global variable but %s", qUtf8Printable(marker.toString()));
        return false;
    }
    if (!isLiveExchangeDragging(pasteboard)) {
        LMLogWarn("an exchange that is not this program's drag under way is refused");
        return false;
    }
    const BRDElementPtr source = exchangeElement();
    const BRDElementPtr target = m_selectedElement;
    if (!target || source == target)
        return false;
    return exchangeElementContentBetween(source, target, rendererPoint, realPoint);
}

// ---- Effects

bool BRDView::applyEffectGroup(const BREffectGroupPtr &group, const BRDElementPtr &element)
{
    auto *frame = dynamic_cast<BRDPictureElement *>(element.get());
    if (!group || !frame || element->type() != BRDElement::PictureType)
        return false;
    const BREffectPtr best = group->bestEffectForElementSize(element->size());
    if (!best)
        return false;
    if (frame->countOfEffects() == 0)
        frame->insertEffect(best, 0);
    else
        frame->replaceEffectAtIndex(0, best);
    frame->setEdited(true);
    // The effect stays within the frame: redrawing the whole spread for it
    // would cost as much as every effect on it.
    displayElement(*element);
    syncZoomSlider();
    return true;
}

bool BRDView::LM_applyEffectFromPasteboard(const QMimeData *pasteboard, QPointF rendererPoint, QPointF realPoint)
{
    Q_UNUSED(rendererPoint) Q_UNUSED(realPoint)
    const QVariant name = propertyListForType(pasteboard, EffectType).toMap().value(EffectGroupNameKey);
    const std::shared_ptr<BRDEffectInventory> inventory = BRDPictureElement::effectInventory();
    const BREffectGroupPtr group =
        inventory && name.typeId() == QMetaType::QString ? inventory->effectGroupForName(name.toString()) : nullptr;
    if (!group) {
        LMLogWarn("effect group %@ is not in the decoration inventory", name.toString());
        return false;
    }
    return applyEffectGroup(group, m_selectedElement);
}
