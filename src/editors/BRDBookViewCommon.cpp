/*
 * Links the book views to the binding images and to their book. Inside-cover and cover-overlay
 * calls go through a replaceable BRDBookBindingCalls object, while the renderer's hooks are
 * forwarded to m_hooks, which was built on the view itself. setBook stores the book and gives the
 * renderer its scale. When a composed image is announced, the views it concerns ask to be drawn
 * again.
 */
#include "editors/BRDBookViewCommon.h"

#include "documents/BRBookPagePainter.h"
#include "layouts/BookBindingImagesController.h"
#include "platform/NotificationCenter.h"
#include "renderer/BRRenderer.h"

namespace {
// One pointer for the whole process. Null selects the built-in object in bindingCalls(); whoever
// sets another keeps it alive until it is replaced or set back to null.
BRDBookBindingCalls *g_bookViewCommonCalls = nullptr;
} // namespace

bool BRDBookBindingCalls::hasInsideCoverBindingImageForElement(const BRDElement &element,
                                                               const LMBindingImageView &view)
{
    return BookBindingImagesController::sharedController()->hasInsideCoverBindingImageForElement(&element, view);
}

bool BRDBookBindingCalls::hasOverlayCoverBindingImageForElement(const BRDElement &element,
                                                                const LMBindingImageView &view)
{
    return BookBindingImagesController::sharedController()->hasOverlayCoverBindingImageForElement(&element, view);
}

bool BRDBookBindingCalls::drawInsideCoverBindingImageForElement(QPainter &painter, const BRDElement &element,
                                                                const LMBindingImageView &view, const QRectF &rect,
                                                                const QRectF &drawingRect)
{
    // The image is painted over what is already there at full opacity. Callers of this interface
    // cannot choose otherwise, whereas the renderer's hooks below take an operation and a
    // fraction.
    return BookBindingImagesController::sharedController()->drawInsideCoverBindingImageForElement(
        painter, &element, view, rect, drawingRect, QPainter::CompositionMode_SourceOver, 1.0);
}

bool BRDBookBindingCalls::drawOverlayCoverBindingImageForElement(QPainter &painter, const BRDElement &element,
                                                                 const LMBindingImageView &view, const QRectF &rect,
                                                                 const QRectF &drawingRect)
{
    return BookBindingImagesController::sharedController()->drawOverlayCoverBindingImageForElement(
        painter, &element, view, rect, drawingRect, QPainter::CompositionMode_SourceOver, 1.0);
}

void BRDBookBindingCalls::flushImageCache()
{
    BookBindingImagesController::sharedController()->flushImageCache();
}

void BRDBookBindingCalls::flushImageCacheForInsideCover()
{
    BookBindingImagesController::sharedController()->flushImageCacheForInsideCover();
}

BRDBookViewCommon::BRDBookViewCommon(QWidget *parent) : BRDView(parent)
{
    // Registers for composed images of every view and book; bindingImageComposed sorts out those
    // that concern this view.
    NotificationCenter::defaultCenter()->addObserver(
        this, BookBindingImagesController::ComposedNotification, [this](const Notification &notification) {
            bindingImageComposed(notification.userInfo);
        });
}

// Matches on the class name of the concrete view and on the product's folder name. An image
// composed for a BRDBookView therefore does not redraw a view of another class, and a view without
// a book ignores the notice.
void BRDBookViewCommon::bindingImageComposed(const QVariantMap &userInfo)
{
    // Every book view of this kind showing a book of that product may show the page.
    if (m_book && userInfo.value(QStringLiteral("viewClass")).toString() == bindingViewClassName()
        && userInfo.value(QStringLiteral("book")).toString() == m_book->photoBookFolderName())
        setNeedsDisplay();
}

void BRDBookViewCommon::setBindingCalls(BRDBookBindingCalls *calls)
{
    g_bookViewCommonCalls = calls;
}

BRDBookBindingCalls &BRDBookViewCommon::bindingCalls()
{
    // Created at the first call, so it does not depend on the order in which static objects are
    // set up, and it stays available when a replacement is withdrawn.
    static BRDBookBindingCalls shared;
    return g_bookViewCommonCalls ? *g_bookViewCommonCalls : shared;
}

void BRDBookViewCommon::setBook(const BRBookPtr &book)
{
    // An override has to call this method: m_book is private and is assigned nowhere else.
    m_book = book;
    // Without a book the renderer scales by the shown element's own size: the
    // zero size says so; Qt's invalid one (-1 x -1) would be taken as a size.
    renderer()->setDocumentElementsSize(book ? book->documentElementsSize() : QSizeF(0, 0));
}

BRDElementPtr BRDBookViewCommon::insideCoverBindingTargetForBook(const BRBook &book, bool preferPrintIfLarger)
{
    // Taken from the page painter, so that views and painter agree on the element the board is
    // laid out on.
    return BRBookPagePainter::insideCoverBindingTargetForBook(book, preferPrintIfLarger);
}

bool BRDBookViewCommon::hasBindingImageForElement(const BRDElement &element) const
{
    // This hook and the four after it are plain forwards. They pass no view, because m_hooks
    // already holds a reference to this one.
    return m_hooks.hasBindingImageForElement(element);
}

bool BRDBookViewCommon::drawBindingImageForElement(QPainter &painter, const BRDElement &element, const QRectF &rect,
                                                   const QRectF &drawingRect, QPainter::CompositionMode operation,
                                                   qreal fraction)
{
    return m_hooks.drawBindingImageForElement(painter, element, rect, drawingRect, operation, fraction);
}

bool BRDBookViewCommon::hasOverlayBindingImageForElement(const BRDElement &element) const
{
    return m_hooks.hasOverlayBindingImageForElement(element);
}

bool BRDBookViewCommon::drawOverlayBindingImageForElement(QPainter &painter, const BRDElement &element,
                                                          const QRectF &rect, const QRectF &drawingRect,
                                                          QPainter::CompositionMode operation, qreal fraction)
{
    return m_hooks.drawOverlayBindingImageForElement(painter, element, rect, drawingRect, operation, fraction);
}

double BRDBookViewCommon::widthOfStableBindingImagesForElement(const BRDElement &element) const
{
    return m_hooks.widthOfStableBindingImagesForElement(element);
}
