// The design view's selection and its mouse: one drag from press to release
// moves, resizes or turns the selection, snapping to the guides, or pans a
// photo inside its frame. The platform's modal tracking loop becomes a state
// kept from the press to the release; each mouse event is one turn of it.
#include "designview/BRDView.h"

#include "designer/BRDPhotoElement.h"
#include "model/printing/LMQualityLevel.h"
#include "platform/NotificationCenter.h"
#include "renderer/BRRenderer.h"

#include <QMouseEvent>

#include <cmath>

namespace {
bool isPictureFrame(const BRDElement *element)
{
    return element && element->type() == BRDElement::PictureType;
}

// Elements dragged by the move knob with a click anywhere on them.
bool isEmptyFrameOrLabel(const BRDElement &element)
{
    return (element.type() == BRDElement::PictureType || element.type() == BRDElement::LabelType) && element.isEmpty();
}

BRDElementPtr printDefinitionOf(const BRDElementPtr &element)
{
    for (BRDElement *node = element.get(); node; node = node->parent()) {
        if (node->type() == BRDElement::PrintType)
            return node->shared_from_this();
    }
    return nullptr;
}
} // namespace

// ---- Selecting

bool BRDView::selectElement(const BRDElementPtr &element)
{
    // 1. and 2. An empty selection only where allowed; the same element changes nothing.
    if (!element && !m_allowsEmptySelection)
        return false;
    if (element == m_selectedElement)
        return true;
    // 3. Move the selection.
    if (m_selectedElement)
        m_selectedElement->setSelected(false);
    if (element)
        element->setSelected(true);
    m_selectedElement = element;
    // 4. Knobs only where the delegate allows manipulating.
    bool manipulable = true;
    if (m_delegate && !m_delegate->shouldManipulateElement(*this, element, BRDManipulator::NoKnob)) {
        m_manipulator->attachToElement(nullptr);
        manipulable = false;
    } else {
        m_manipulator->attachToElement(element);
    }
    // 5. The frame's knobs are where they will be drawn before the next drawing.
    if (element)
        refreshedDrawingRect(*element);
    // 6. Guides and zoom follow the selection.
    configGuides();
    syncZoomSlider();
    // 7. and 8. Tell the delegate and the listeners.
    if (m_delegate)
        m_delegate->didSelectElement(*this, element, manipulable, m_isDragging);
    selectionDidChange();
    return true;
}

// ---- Mouse press

void BRDView::mousePressEvent(QMouseEvent *event)
{
    // A right press while the mouse is held is one more step of the drag.
    if (m_tracking) {
        if (event->button() == Qt::RightButton)
            trackStep(event);
        return;
    }
    if (event->button() == Qt::LeftButton)
        mouseDown(event);
    else
        QWidget::mousePressEvent(event);
}

void BRDView::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (!m_tracking && event->button() == Qt::LeftButton)
        mouseDown(event);
    else
        mousePressEvent(event);
}

void BRDView::mouseDown(QMouseEvent *event)
{
    // 1. to 3. What lies under the click, and which knob.
    const QPointF point = event->position();
    m_mouseDownPoint = point;
    const BRDElementPtr under = m_renderer->elementUnderPoint(point, *this);
    const bool advanced = !(isPictureFrame(under.get()) && !(event->modifiers() & Qt::AltModifier));
    const int knob = m_manipulator->knobUnderPoint(point, advanced);
    const BRDElementPtr before = m_selectedElement;
    // 4. Select what was clicked; a double click goes to the delegate.
    if (knob == BRDManipulator::NoKnob) {
        if (event->type() == QEvent::MouseButtonDblClick) {
            if (m_delegate)
                m_delegate->doubleClickedElement(*this, under);
        } else if (m_delegate) {
            selectElement(m_delegate->shouldSelectElement(*this, under) ? under : nullptr);
        }
    }
    // 5. Redraw when the selection changed. A press on a knob of the selection
    // changes nothing: marking the whole view would make the drag's first
    // step draw the whole spread.
    if (m_selectedElement != before)
        setNeedsDisplay();
    // 6. A click on the quality badge goes to the delegate; any other click starts tracking.
    bool onBadge = false;
    if (isPictureFrame(m_selectedElement.get())) {
        const std::optional<LMQualityLevel> level = m_renderer->qualityOfPhotoElement(m_selectedElement, this);
        onBadge = level && level->color().isValid() && m_renderer->clickedIndicatorUnderPoint(point, *this);
    }
    if (onBadge) {
        if (m_delegate)
            m_delegate->clickedIndicatorForElement(*this, under);
    } else {
        // 7. Track the selected element.
        trackMouseForElement(m_selectedElement, event);
    }
    // 8. Take the keys.
    if (m_isKeyboardControlEnabled)
        setFocus(Qt::MouseFocusReason);
}

// ---- Tracking

void BRDView::trackMouseForElement(const BRDElementPtr &element, QMouseEvent *event)
{
    // Nothing is dragged without an element, nor one that cannot be shown,
    // nor before the view was drawn once (no scale yet).
    const float scale = m_renderer->scalingFactor();
    if (!element || !BRDManipulator::hasUsableGeometry(*element) || !(scale > 0.0f) || !std::isfinite(scale))
        return;
    // 1. to 3. Where tracking starts, and the knob held.
    Tracking tracking;
    tracking.element = element;
    tracking.scale = scale;
    const QPointF start = event->position();
    const BRDElementPtr underStart = m_renderer->elementUnderPoint(start, *this);
    tracking.advanced = !(isPictureFrame(underStart.get()) && !(event->modifiers() & Qt::AltModifier));
    if (const BRDElementPtr printDefinition = printDefinitionOf(element))
        tracking.printDefRect = m_renderer->drawingRectForElement(*printDefinition, m_rootElement.get(), *this);
    tracking.knob = m_manipulator->knobUnderPoint(start, tracking.advanced);
    // 4. A click beside the knobs moves an empty frame or label, and nothing else.
    if (tracking.knob == BRDManipulator::NoKnob) {
        if (isEmptyFrameOrLabel(*element) && element->allowsManipulation() && underStart == m_selectedElement)
            tracking.knob = BRDManipulator::MoveKnob;
        else if (underStart != m_selectedElement)
            return;
    }
    // 5. Tell the delegate before manipulating.
    if (tracking.knob != BRDManipulator::NoKnob) {
        if (m_delegate)
            m_delegate->willManipulateElement(*this, element, tracking.knob);
        tracking.manipulating = true;
    }
    // 6. Start tracking.
    refreshedDrawingRect(*element);
    tracking.previous = start;
    m_tracking = tracking;
    setCursor(Qt::ClosedHandCursor);
}

QRectF BRDView::refreshedDrawingRect(BRDElement &element) const
{
    // The renderer records rectangles only while drawing; between two
    // drawings the drag keeps them up to date for the knobs, the guides and
    // the redraw areas, as the renderer will: photos and masks fill their frame.
    const bool fillsParent = element.type() == BRDElement::PhotoType || element.type() == BRDElement::MaskType;
    const BRDElement &placed = fillsParent && element.parent() ? *element.parent() : element;
    const QRectF rect = m_renderer->drawingRectForElement(placed, m_rootElement.get(), *this);
    element.setDrawingRect(rect);
    const std::optional<QTransform> rotation = element.rotationTransformForRect(rect);
    if (m_manipulator->attachedElement() == &element) {
        m_manipulator->setDrawingRect(rect);
        m_manipulator->setTransform(rotation);
    }
    return rect;
}

bool BRDView::isOverSelection(QPointF point) const
{
    return m_selectedElement && m_renderer->elementUnderPoint(point, *this) == m_selectedElement;
}

void BRDView::mouseMoveEvent(QMouseEvent *event)
{
    if (m_tracking && (event->buttons() & Qt::LeftButton))
        trackStep(event);
    else
        QWidget::mouseMoveEvent(event);
}

void BRDView::trackStep(QMouseEvent *event)
{
    Tracking &t = *m_tracking;
    // 1. Follow the Alt key while tracking.
    const bool alternate = event->modifiers() & Qt::AltModifier;
    if (alternate != m_alternateKeyDown)
        alternateKeyChangedWhileTracking(alternate);
    // 2. and 3. Whether the pointer is still inside the side.
    const QPointF point = event->position();
    const bool outside = !isOverSelection(point);
    if (!t.printDefRect.contains(point))
        t.inside = false;
    else
        t.inside = t.inside || !outside;
    if (!t.inside && m_manipulator->knobUnderPoint(t.previous, t.advanced) == t.knob)
        t.inside = true;
    // 4. and 5. The step in millimetres.
    QPointF step((point.x() - t.previous.x()) / t.scale, (point.y() - t.previous.y()) / t.scale);
    if (!step.isNull()) {
        QRectF redraw;
        if (t.manipulating) {
            // 6. Move, resize or turn the element.
            applyManipulationStep(event, step, redraw);
        } else if (!outside && isPictureFrame(t.element.get())) {
            // 7. The picture pans inside its frame.
            if (const BRDElementPtr photo = t.element->photoElement()) {
                const QPointF before = photo->center();
                photo->moveBy(step);
                t.changed = t.changed || photo->center() != before;
            }
        }
        // 8. Redraw what changed.
        if (redraw.isEmpty())
            setNeedsDisplay();
        else
            setNeedsDisplayInRect(redraw);
    }
    // 9. While a guide holds the element the movement adds up until the snapped step is no longer nothing.
    if (!m_drawAlignmentGuides)
        t.previous = point;
    else if (!step.isNull() && QPointF(std::floor(point.x() + step.x()), std::floor(point.y() + step.y())) != t.previous)
        t.previous = point;
    // 11. Dragging out of the selection starts an exchange.
    if (event->type() == QEvent::MouseMove && !t.manipulating && m_allowsElementExchange && outside) {
        const Tracking tracking = t;
        if (mouseDraggedForElement(event, tracking.element)) {
            m_tracking.reset();
            postEndOfDrag(tracking);
        }
    }
}

void BRDView::applyManipulationStep(QMouseEvent *event, QPointF &step, QRectF &redraw)
{
    Tracking &t = *m_tracking;
    BRDElement &element = *t.element;
    // 1. Where the element stood before the step.
    const QRectF before = m_manipulator->drawingRect(element.drawingRect(), true);
    const QRectF frameBefore = element.frame();
    const float angleBefore = element.angle();
    // 2. Moving and the edges snap; turning and the corners do not.
    std::optional<QMap<QString, QRectF>> previousGuides;
    const bool snaps = t.knob != BRDManipulator::RotateKnob && t.knob != BRDManipulator::BottomLeftKnob
        && t.knob != BRDManipulator::BottomRightKnob;
    if (willDrawAlignmentGuides() && snaps) {
        setDrawsAlignmentGuides(true);
        if (m_activeGuides) {
            previousGuides = m_activeGuides->activeGuideRects();
            step = m_activeGuides->snapVector(step, element, {{BRDGuide::ScalingFactorKey, double(t.scale)},
                                                              {BRDGuide::KnobCodeKey, t.knob}});
        }
    }
    // 3. Turn, move or resize by the knob held.
    if (t.knob == BRDManipulator::RotateKnob) {
        element.rotateForMousePoint(event->position(), event->modifiers());
    } else if (t.knob == BRDManipulator::MoveKnob) {
        if (t.inside && (m_moveMask & element.type()))
            element.moveBy(step);
    } else {
        element.resizeByMovingKnob(t.knob, step, t.advanced);
        syncZoomSlider();
    }
    // 4. Redraw the old and new places.
    refreshedDrawingRect(element);
    redraw = before.united(m_manipulator->drawingRect(element.drawingRect(), true));
    if (m_drawAlignmentGuides && m_activeGuides)
        m_activeGuides->updateDrawRectsForElement(element, previousGuides, *this, m_manipulator->printTransform());
    // Only what really moved counts as an edit: an element may refuse a step.
    t.changed = t.changed || element.frame() != frameBefore || element.angle() != angleBefore;
}

void BRDView::alternateKeyChangedWhileTracking(bool alternateDown)
{
    if (alternateDown == m_alternateKeyDown)
        return;
    if (willDrawAlignmentGuides() && m_drawAlignmentGuides)
        setDrawsAlignmentGuides(false);
    m_alternateKeyDown = alternateDown;
    if (willDrawAlignmentGuides() && !m_activeGuides)
        configGuides();
}

void BRDView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    if (!m_tracking) {
        mouseUp(event);
        return;
    }
    trackStep(event);
    if (m_tracking)
        endTracking(event);
}

void BRDView::endTracking(QMouseEvent *event)
{
    // 10. Tell the delegate that the manipulation ended.
    const Tracking tracking = *std::exchange(m_tracking, std::nullopt);
    if (m_delegate)
        m_delegate->didManipulateElement(*this, tracking.element);
    mouseUp(event);
    postEndOfDrag(tracking);
}

void BRDView::postEndOfDrag(const Tracking &tracking)
{
    NotificationCenter *center = NotificationCenter::defaultCenter();
    if (tracking.changed)
        center->post(BRDElement::WasEditedNotification, tracking.element.get(), {{BRDElement::EditedKey, true}});
    center->post(PageNeedsDisplayNotification, this);
    unsetCursor();
}

void BRDView::mouseUp(QMouseEvent *event)
{
    Q_UNUSED(event)
    setDrawsAlignmentGuides(false);
    if (!m_isDragging)
        checkRootElementForBiggerImageLoading();
}

void BRDView::flagsChanged(bool alternateDown)
{
    // Within a drag the guides follow the key at once (the drag's own first step).
    if (m_tracking)
        alternateKeyChangedWhileTracking(alternateDown);
    m_alternateKeyDown = alternateDown;
    setNeedsDisplay();
}
