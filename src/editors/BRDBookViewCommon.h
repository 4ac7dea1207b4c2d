#pragma once

#include "designer/BRBook.h"
#include "designview/BRDView.h"
#include "layouts/LMBindingImageView.h"
#include "layouts/LMBookBindingHooks.h"

// The binding-image controller's calls a book view makes besides the
// renderer's five hooks: the inside of the cover board, the cover's overlay
// and the cache. The shared controller answers them; tests put in their own.
class BRDBookBindingCalls
{
public:
    virtual ~BRDBookBindingCalls() = default;
    virtual bool hasInsideCoverBindingImageForElement(const BRDElement &element, const LMBindingImageView &view);
    virtual bool hasOverlayCoverBindingImageForElement(const BRDElement &element, const LMBindingImageView &view);
    virtual bool drawInsideCoverBindingImageForElement(QPainter &painter, const BRDElement &element,
                                                       const LMBindingImageView &view, const QRectF &rect,
                                                       const QRectF &drawingRect);
    virtual bool drawOverlayCoverBindingImageForElement(QPainter &painter, const BRDElement &element,
                                                        const LMBindingImageView &view, const QRectF &rect,
                                                        const QRectF &drawingRect);
    virtual void flushImageCache();
    virtual void flushImageCacheForInsideCover();
};

// A design view showing part of a photo book: it holds the book, scales the
// renderer by the book's document size and answers the binding-image hooks
// through the shared controller with itself as the view. A binding image it
// misses is composed on a worker; the view draws again when it arrives. The
// spread editor, the page list and the previews are its kinds. Main thread.
class BRDBookViewCommon : public BRDView, public LMBindingImageView
{
    Q_OBJECT
public:
    explicit BRDBookViewCommon(QWidget *parent = nullptr);

    // Shared by every book view; null goes back to the shared controller. Not owned.
    static void setBindingCalls(BRDBookBindingCalls *calls);
    static BRDBookBindingCalls &bindingCalls();

    const BRBookPtr &bookPtr() const { return m_book; }
    // Nothing is redrawn: the owner sets the root or asks for display afterwards.
    virtual void setBook(const BRBookPtr &book);

    // The element the inside of the cover board is laid out on; null, logged, without one.
    static BRDElementPtr insideCoverBindingTargetForBook(const BRBook &book, bool preferPrintIfLarger);

    // BRDView / LMBindingImageView
    QString viewType() const override { return QStringLiteral("Book"); }
    const BRBook *bindingBook() const override { return m_book.get(); }
    QString bindingViewClassName() const override { return QString::fromLatin1(metaObject()->className()); }
    const BRRenderer *bindingRenderer() const override { return renderer(); }
    bool composesBindingImagesLater() const override { return true; }

    // BRRendererView
    bool answersBook() const override { return true; }
    std::shared_ptr<BRBook> book() const override { return m_book; }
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
    void bindingImageComposed(const QVariantMap &userInfo);

    BRBookPtr m_book;
    LMBookBindingHooks m_hooks{*this};
};
