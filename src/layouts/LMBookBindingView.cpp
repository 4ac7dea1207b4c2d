/*
 * Connects a renderer to the shared binding-image controller without a widget. The constructor
 * registers the object as the renderer's view; hook calls then go through m_hooks, which passes
 * this same object on as the view whose book, type and class name describe the rendering. Book and
 * renderer are held as plain pointers and not deleted here, so a given renderer must still exist
 * when the destructor runs.
 */
#include "layouts/LMBookBindingView.h"

#include "renderer/BRRenderer.h"

LMBookBindingView::LMBookBindingView(const BRBook *book, QString viewType, QString className, BRRenderer *renderer)
    : m_book(book), m_viewType(std::move(viewType)), m_className(std::move(className)), m_renderer(renderer)
{
    if (m_renderer)
        m_renderer->setView(this);
}

LMBookBindingView::~LMBookBindingView()
{
    // A renderer that has been given another view meanwhile keeps it; clearing without this test
    // would detach that newer view.
    if (m_renderer && m_renderer->view() == this)
        m_renderer->setView(nullptr);
}

bool LMBookBindingView::hasBindingImageForElement(const BRDElement &element) const
{
    return m_hooks.hasBindingImageForElement(element);
}

bool LMBookBindingView::drawBindingImageForElement(QPainter &painter, const BRDElement &element, const QRectF &rect,
                                                   const QRectF &drawingRect, QPainter::CompositionMode operation,
                                                   qreal fraction)
{
    return m_hooks.drawBindingImageForElement(painter, element, rect, drawingRect, operation, fraction);
}

bool LMBookBindingView::hasOverlayBindingImageForElement(const BRDElement &element) const
{
    return m_hooks.hasOverlayBindingImageForElement(element);
}

bool LMBookBindingView::drawOverlayBindingImageForElement(QPainter &painter, const BRDElement &element,
                                                          const QRectF &rect, const QRectF &drawingRect,
                                                          QPainter::CompositionMode operation, qreal fraction)
{
    return m_hooks.drawOverlayBindingImageForElement(painter, element, rect, drawingRect, operation, fraction);
}

double LMBookBindingView::widthOfStableBindingImagesForElement(const BRDElement &element) const
{
    return m_hooks.widthOfStableBindingImagesForElement(element);
}
