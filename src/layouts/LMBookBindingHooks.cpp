/*
 * Passes a renderer's questions about binding images on to the shared controller, adding the view
 * they are asked for. The controller's answers go back unchanged, and the object holds no state
 * but the reference to its view, so the view must outlive it. The plain and the overlay calls go
 * to separate controller methods, so a change to one pair usually has to be made to the other.
 */
#include "layouts/LMBookBindingHooks.h"

#include "layouts/BookBindingImagesController.h"

bool LMBookBindingHooks::hasBindingImageForElement(const BRDElement &element) const
{
    return BookBindingImagesController::sharedController()->hasBookBindingImageForElement(&element, m_view);
}

// The result is the controller's own, and rect, drawing rect, operation and fraction reach it
// unaltered.
bool LMBookBindingHooks::drawBindingImageForElement(QPainter &painter, const BRDElement &element, const QRectF &rect,
                                                    const QRectF &drawingRect, QPainter::CompositionMode operation,
                                                    qreal fraction) const
{
    return BookBindingImagesController::sharedController()->drawBookBindingImageForElement(
        painter, &element, m_view, rect, drawingRect, operation, fraction);
}

bool LMBookBindingHooks::hasOverlayBindingImageForElement(const BRDElement &element) const
{
    return BookBindingImagesController::sharedController()->hasOverlayBookBindingImageForElement(&element, m_view);
}

bool LMBookBindingHooks::drawOverlayBindingImageForElement(QPainter &painter, const BRDElement &element,
                                                           const QRectF &rect, const QRectF &drawingRect,
                                                           QPainter::CompositionMode operation, qreal fraction) const
{
    return BookBindingImagesController::sharedController()->drawOverlayBookBindingImageForElement(
        painter, &element, m_view, rect, drawingRect, operation, fraction);
}

// This one has no overlay counterpart.
double LMBookBindingHooks::widthOfStableBindingImagesForElement(const BRDElement &element) const
{
    return BookBindingImagesController::sharedController()->widthOfStableBindingImagesForElement(&element, m_view);
}
