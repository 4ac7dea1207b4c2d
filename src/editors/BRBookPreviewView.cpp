/*
 * Paints one book page for the full-screen preview by handing the work to a BRBookPagePainter that
 * lives for a single call. The normal paint and the drawing of an already rendered image both set
 * that painter up in configurePainter, so page, page type, offset and background colour agree
 * between them. Those values are read at paint time. The page rectangle comes from the renderer,
 * with a computed one to fall back on.
 */
#include "editors/BRBookPreviewView.h"

#include <QPainter>

#include "core/BRPreferences.h"
#include "core/BRPrefsKeys.h"
#include "documents/BRBookPagePainter.h"
#include "helpers/LMFileFormats.h"
#include "renderer/BRCoverPart.h"
#include "renderer/BRRenderer.h"

BRBookPreviewView::BRBookPreviewView(QWidget *parent) : BRDBookViewCommon(parent)
{
    setBackgroundColor(QColor());
    setBorder(QSizeF(50, 50));
    setKeyboardControlEnabled(false);
    setAcceptDrops(false);
    setShowsTooltips(false);
    // The content's background shows round the page.
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    BRRenderer *pages = renderer();
    pages->setDrawsLargePreview(false);
    pages->setDrawsEmptyElements(false);
    pages->setScalesBackgroundImages(true);
}

void BRBookPreviewView::setIsOpaque(bool opaque)
{
    m_isOpaque = opaque;
    // This attribute tells Qt not to erase the background before a paint, so with true the drawing
    // has to cover the whole view itself.
    setAttribute(Qt::WA_OpaquePaintEvent, opaque);
}

void BRBookPreviewView::setPage(const BRDPageElementPtr &page)
{
    // Pages are compared by pointer, so setting the shown page again leaves the root element
    // untouched.
    if (page == m_page)
        return;
    m_page = page;
    setRootElement(page);
}

void BRBookPreviewView::configurePainter(BRBookPagePainter &pages) const
{
    BRPreferences *preferences = BRPreferences::preferences();
    pages.setBook(bookPtr().get());
    pages.setPage(m_page);
    pages.setPageType(m_pageType);
    pages.setOffset(m_offset);
    pages.setBackgroundColor(backgroundColor());
    pages.setBindingView(this);
    pages.setDrawsShadow(!preferences->boolForCompanyKey(BRBookPreviewViewDisableShadow));
    if (preferences->boolForCompanyKey(BRBookPreviewViewDumpsCrop))
        pages.setCropDumpFolder(LMFileFormats::temporaryDirectory());
}

void BRBookPreviewView::drawRect(QPainter &painter, const QRectF &)
{
    // The page is laid out on the whole view; the painter clips to what is due.
    BRBookPagePainter pages(*renderer());
    configurePainter(pages);
    pages.paint(painter, QRectF(rect()));
}

void BRBookPreviewView::drawRenderedImage(QPainter &painter, const QImage &image, const QRectF &rect, QSizeF offset,
                                          float angle)
{
    BRBookPagePainter pages(*renderer());
    configurePainter(pages);
    pages.drawRenderedImage(painter, image, rect, offset, angle);
}

QRectF BRBookPreviewView::BR_pageDefRectForInnerPage() const
{
    const QRectF pageRect = renderer()->pageDefRect();
    // An empty rectangle is returned as it is when no page is set, because the fallback below
    // dereferences m_page.
    if (!pageRect.isEmpty() || !m_page)
        return pageRect;
    qWarning("!!! Using artifical pageDefRect in %s", Q_FUNC_INFO);
    // The offset comes off both sides: a view of 1000 by 800 with an offset of 50, 30 leaves 900
    // by 740. Only that size is passed on, with the origin at 0, 0.
    const QRectF content = QRectF(rect()).adjusted(m_offset.width(), m_offset.height(), -m_offset.width(),
                                                   -m_offset.height());
    return renderer()->rectForBounds(QRectF(QPointF(0, 0), content.size()), *m_page);
}

QRectF BRBookPreviewView::pageDefRectForPartOfCoverPage(const BRDElement &page, const BRBook &book,
                                                        const BRRenderer &renderer, int pageType)
{
    return coverpart::pageDefRectForPartOfCoverPage(page, book, renderer, pageType);
}
