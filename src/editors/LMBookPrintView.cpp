/*
 * Feeds a print run: it gives the page range, then for each printed page makes that page's element
 * the design and returns the view rectangle that goes on the sheet.
 */
#include "editors/LMBookPrintView.h"

#include <QPageLayout>
#include <QPrinter>

#include "designer/BRDPrintElement.h"
#include "renderer/BRRenderer.h"

LMBookPrintView::LMBookPrintView(QWidget *parent) : BRDBookViewCommon(parent) {}

bool LMBookPrintView::knowsPageRange(BRBook::PrintPageRange &range) const
{
    range = bookPtr() ? bookPtr()->printPageRange() : BRBook::PrintPageRange();
    if (range.length == 0)
        range.length = 1;
    return true;
}

QRectF LMBookPrintView::rectForPage(int n)
{
    // 1. A whole page.
    QRectF page(0, 0, width(), calculatePrintHeight());
    // 2. The side to print.
    const BRDPrintElementPtr side = bookPtr() ? bookPtr()->printPageAtIndex(n) : nullptr;
    // With no element for n, the design set before stays and the whole view rectangle is returned.
    if (!side)
        return page;
    // A double side is designed at half its size. In a view 600 wide, page 3 gets a rectangle
    // starting at x 300, page 4 one at -300.
    const bool doublePage = side->pagePosition() == BRDPrintElement::DoubleSided;
    renderer()->setDocumentElementsSize(doublePage ? side->size() / 2 : side->size());
    setRootElement(side);
    // 3. A double side prints in two halves.
    if (doublePage)
        page.moveLeft(n % 2 == 1 ? width() / 2.0 : -width() / 2.0);
    return page;
}

double LMBookPrintView::calculatePrintHeight() const
{
    if (!m_printer)
        return height();
    const QPageLayout layout = m_printer->pageLayout();
    const QMarginsF margins = layout.margins(QPageLayout::Point);
    // Qt prints at scale 1; the dialog offers no scaling.
    return layout.fullRectPoints().height() - margins.top() - margins.bottom();
}
