#pragma once

#include "layouts/LMBindingImageView.h"
#include "layouts/LMBookBindingHooks.h"
#include "renderer/BRRendererView.h"

#include <QString>

class BRRenderer;

// A view without a window for renderings that show a book's binding images
// (the Quick Look PDF, book printing, tests): it answers a given book, view
// type and class name, and the renderer's binding-image hooks through the
// shared controller. The renderer, when given, is drawn with this view.
class LMBookBindingView : public BRRendererView, public LMBindingImageView
{
public:
    LMBookBindingView(const BRBook *book, QString viewType, QString className, BRRenderer *renderer = nullptr);
    ~LMBookBindingView() override;

    void setBook(const BRBook *book) { m_book = book; }
    void setPreviewPageType(int type) { m_pageType = type; }

    // LMBindingImageView
    const BRBook *bindingBook() const override { return m_book; }
    QString viewType() const override { return m_viewType; }
    QString bindingViewClassName() const override { return m_className; }
    const BRRenderer *bindingRenderer() const override { return m_renderer; }
    int previewPageType() const override { return m_pageType; }

    // BRRendererView
    bool hasBindingImageForElement(const BRDElement &element) const override;
    bool drawBindingImageForElement(QPainter &painter, const BRDElement &element, const QRectF &rect,
                                    const QRectF &drawingRect, QPainter::CompositionMode operation,
                                    qreal fraction) override;
    bool hasOverlayBindingImageForElement(const BRDElement &element) const override;
    bool drawOverlayBindingImageForElement(QPainter &painter, const BRDElement &element, const QRectF &rect,
                                           const QRectF &drawingRect, QPainter::CompositionMode operation,
                                           qreal fraction) override;
    double widthOfStableBindingImagesForElement(const BRDElement &element) const override;

private:
    const BRBook *m_book;
    QString m_viewType;
    QString m_className;
    BRRenderer *m_renderer;
    int m_pageType = -1;
    LMBookBindingHooks m_hooks{*this};
};
