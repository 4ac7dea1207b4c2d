#pragma once

#include "renderer/LMQualityIndicator.h"

#include <QPainter>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QTransform>
#include <QVariant>

#include <memory>
#include <optional>

class BRBook;
class BRDElement;
class BRProduct;

// What the renderer asks of a design view's delegate to find the current product.
class BRRendererViewDelegate
{
public:
    virtual ~BRRendererViewDelegate() = default;
    virtual QString className() const = 0;
    virtual bool answersSelectedProduct() const { return false; }
    virtual std::shared_ptr<BRProduct> selectedProduct() const { return nullptr; }
    virtual bool answersCurrentProduct() const { return false; }
    virtual std::shared_ptr<BRProduct> currentProduct() const { return nullptr; }
};

// The knob frame of a design view as the renderer drives it: it learns where
// its element was drawn and draws itself last. The base answers nothing.
class BRRendererManipulator
{
public:
    virtual ~BRRendererManipulator() = default;
    virtual BRDElement *attachedElement() const { return nullptr; }
    virtual void setTransform(const std::optional<QTransform> &transform) { Q_UNUSED(transform) }
    virtual void setPrintTransform(const std::optional<QTransform> &transform) { Q_UNUSED(transform) }
    virtual void setDrawingRect(const QRectF &rect) { Q_UNUSED(rect) }
    virtual void drawWithKnobs(QPainter &painter, bool knobs, bool advancedMode)
    {
        Q_UNUSED(painter) Q_UNUSED(knobs) Q_UNUSED(advancedMode)
    }
};

// What the renderer asks of the view it renders into, with the base view's
// answers: no binding images, nothing drawn, width 0, no knob frame. The
// design views and the book views override what they have. Main thread.
class BRRendererView : public LMToolTipOwner
{
public:
    ~BRRendererView() override = default;

    // Binding images; the draw calls answer whether they drew.
    virtual bool hasBindingImageForElement(const BRDElement &element) const { Q_UNUSED(element) return false; }
    virtual bool drawBindingImageForElement(QPainter &painter, const BRDElement &element, const QRectF &rect,
                                            const QRectF &drawingRect, QPainter::CompositionMode operation,
                                            qreal fraction)
    {
        Q_UNUSED(painter) Q_UNUSED(element) Q_UNUSED(rect) Q_UNUSED(drawingRect) Q_UNUSED(operation)
        Q_UNUSED(fraction) return false;
    }
    virtual bool hasOverlayBindingImageForElement(const BRDElement &element) const { Q_UNUSED(element) return false; }
    virtual bool drawOverlayBindingImageForElement(QPainter &painter, const BRDElement &element, const QRectF &rect,
                                                   const QRectF &drawingRect, QPainter::CompositionMode operation,
                                                   qreal fraction)
    {
        Q_UNUSED(painter) Q_UNUSED(element) Q_UNUSED(rect) Q_UNUSED(drawingRect) Q_UNUSED(operation)
        Q_UNUSED(fraction) return false;
    }
    // Millimetres.
    virtual double widthOfStableBindingImagesForElement(const BRDElement &element) const
    {
        Q_UNUSED(element) return 0.0;
    }
    // Only book views answer a book.
    virtual bool answersBook() const { return false; }
    virtual std::shared_ptr<BRBook> book() const { return nullptr; }

    // Knob frame and keyboard.
    virtual BRRendererManipulator *manipulator() const { return nullptr; }
    virtual bool drawsManipulator() const { return false; }
    virtual int moveMask() const { return 0; }
    virtual bool alternateKeyDown() const { return false; }

    virtual bool showsTooltips() const { return false; }
    virtual bool useQuillet() const { return false; }
    virtual QSizeF border() const { return {0.0, 0.0}; }
    virtual QRectF bounds() const { return {}; }
    // The design the view shows; hit testing walks it within the bounds.
    virtual std::shared_ptr<BRDElement> rootElement() const { return nullptr; }
    virtual BRRendererViewDelegate *delegate() const { return nullptr; }
    // The "sender" of the view's picture requests, handed back with the load's notification.
    virtual QVariant imageRequestSender() const { return QVariant::fromValue(quintptr(this)); }
};
