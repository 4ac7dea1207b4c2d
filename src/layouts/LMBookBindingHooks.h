#pragma once

#include <QPainter>
#include <QRectF>

class BRDElement;
class LMBindingImageView;

// The renderer's five binding-image hooks as a book view answers them: each
// forwarded to the shared binding-image controller with the view, the
// Book ruleset under the element and the OverlayBook ruleset over it. A book
// view owns one and calls it from its hook overrides. Main thread.
class LMBookBindingHooks
{
public:
    explicit LMBookBindingHooks(const LMBindingImageView &view) : m_view(view) {}

    bool hasBindingImageForElement(const BRDElement &element) const;
    bool drawBindingImageForElement(QPainter &painter, const BRDElement &element, const QRectF &rect,
                                    const QRectF &drawingRect, QPainter::CompositionMode operation, qreal fraction) const;
    bool hasOverlayBindingImageForElement(const BRDElement &element) const;
    bool drawOverlayBindingImageForElement(QPainter &painter, const BRDElement &element, const QRectF &rect,
                                           const QRectF &drawingRect, QPainter::CompositionMode operation,
                                           qreal fraction) const;
    double widthOfStableBindingImagesForElement(const BRDElement &element) const;

private:
    const LMBindingImageView &m_view;
};
