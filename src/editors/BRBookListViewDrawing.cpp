#include "editors/BRBookListView.h"

#include "designer/BRDPageElement.h"
#include "designer/BRDPrintElement.h"
#include "helpers/LMLog.h"
#include "renderer/BRRenderer.h"

#include <QApplication>
#include <QThread>

namespace {
const QColor kBookListViewOddRow = QColor::fromRgbF(0.9f, 0.97f, 1.0f, 1.0f);

int bookListNumberAttribute(const BRBook &book, const QString &key)
{
    const BRDElementPtr definition = book.photoBookDefinitionElement();
    return definition && definition->attributeForKey(key).toInt() != 0 ? 1 : 0;
}
} // namespace

QFont BRBookListView::pageNumberFont()
{
    QFont font = QApplication::font();
    font.setPointSizeF(9.0);
    return font;
}

void BRBookListView::drawRect(QPainter &painter, const QRectF &dirtyRect)
{
    // 1.
    LMLogDebug("currentContext 3 %@ %@", QString::number(quintptr(painter.device()), 16),
               QString::number(quintptr(QThread::currentThread()), 16));
    const BRBookPtr book = bookPtr();
    if (!book)
        return;
    // 2.
    const QRectF visible = visibleArea();
    const QList<BRDPageElementPtr> pages = book->pages();
    const bool selectedActive = isActiveWindow() && hasFocus();
    const QColor selectedColor = palette().color(selectedActive ? QPalette::Active : QPalette::Inactive,
                                                 QPalette::Highlight);
    for (int i = 0; i < pages.size(); ++i) {
        const BRDPageElementPtr &page = pages.at(i);
        const QRectF row = rectForRow(i);
        const QRectF thumb = thumbnailRectForRow(i);
        // 2.2. Nothing outside the visible rectangle can show, not even during a drag.
        if (!row.intersects(visible) || (!m_dragging && !row.intersects(dirtyRect)))
            continue;
        // 2.1.
        renderer()->calculateScalingFactorForElement(*page, this, thumb);
        // 2.3.
        painter.fillRect(row, i == m_selectedIndex ? selectedColor : (i % 2 == 0 ? QColor(Qt::white) : kBookListViewOddRow));
        // 2.4.
        drawInsideCoverBindingImageInRect(painter, thumb, page, i);
        // 2.5.
        page->createPhotoElements();
        painter.save();
        painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
        painter.setRenderHint(QPainter::Antialiasing, false);
        renderer()->renderDesign(page, this, thumb, dirtyRect, painter);
        painter.restore();
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setPen(QPen(Qt::black, 1.0));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(renderer()->pageDefRect());
        painter.restore();
        if (page->children().isEmpty())
            continue;
        // 2.6.
        drawPageNumbers(painter, page, i);
        // 2.7. The page drag draws its insertion mark itself.
        if (i == m_selectedIndex && !m_drawsInsertMarks)
            drawSelectionFrame(painter, mouseOverElement(), i);
    }
    // 3.
    m_needsDisplay = false;
}

void BRBookListView::drawPageNumbers(QPainter &painter, const BRDElementPtr &page, int row)
{
    const BRBookPtr book = bookPtr();
    const auto *pageElement = dynamic_cast<const BRDPageElement *>(page.get());
    if (row == 0 || (pageElement && pageElement->isCover()))
        return;
    // 1.
    int base = book->isSinglePageBook() ? row - 1 : 2 * row - 2;
    base += bookListNumberAttribute(*book, QStringLiteral("editable_inner_cover_front"));
    base += bookListNumberAttribute(*book, QStringLiteral("count_cover_as_pages"));
    const double scale = renderer()->scalingFactor();
    if (!(scale > 0.0))
        return;
    const QRectF thumb = thumbnailRectForRow(row);
    const double middle = thumb.center().x();
    // 2.
    const double halfWidth = renderer()->pageDefRect().width() / 2.0 / scale;
    painter.save();
    painter.setFont(pageNumberFont());
    painter.setPen(palette().color(QPalette::Text));
    for (const BRDElementPtr &child : page->children()) {
        const double childWidth = child->size().width() * scale;
        const auto *side = dynamic_cast<const BRDPrintElement *>(child.get());
        QString label;
        double x = 0.0;
        bool allowed = false;
        int number = 0;
        if (side && side->isDoubleSided()) {
            // 3.
            LMLogDebug(" found double");
            number = base;
            label = QStringLiteral("%1  +  %2").arg(base).arg(base + 1);
            x = middle - childWidth / 2.0;
            allowed = book->allowsInnerPagesOnLeftSide() || book->allowsInnerPagesOnRightSide();
        } else if (child->center().x() >= halfWidth) {
            // 4.
            number = base + 1;
            x = middle;
            allowed = book->allowsInnerPagesOnRightSide();
        } else {
            number = base;
            x = middle - childWidth;
            allowed = book->allowsInnerPagesOnLeftSide();
        }
        if (label.isEmpty())
            label = QString::number(number);
        // 5.
        if (number > 0 && allowed) {
            const QRectF labelRect(x + 3.0, row * rowHeight() + 82.0, childWidth, 12.0);
            BRRenderer::drawStringVerticalAndHorizontalCenteredInRect(painter, label, pageNumberFont(),
                                                                   palette().color(QPalette::Text), labelRect);
        }
    }
    painter.restore();
}

void BRBookListView::drawSelectionFrame(QPainter &painter, const BRDElementPtr &element, int row)
{
    const BRBookPtr book = bookPtr();
    const BRDPageElementPtr page = book->pageAtIndex(row);
    if (!page)
        return;
    // 1.
    QRectF frame = pageRectInRow(*page, row);
    const bool inner = row != 0 && !page->isCover();
    BRDElementPtr shown = element;
    // 2.
    if (inner && (!shown || shown == page)) {
        const BRDPrintElementPtr left = page->leftPrintElement();
        const BRDPrintElementPtr right = page->rightPrintElement();
        if (bool(left) != bool(right))
            shown = left ? BRDElementPtr(left) : BRDElementPtr(right);
    }
    // 3.
    const auto *side = dynamic_cast<const BRDPrintElement *>(shown.get());
    if (inner && side && !side->isDoubleSided()) {
        frame.setWidth(frame.width() / 2.0);
        if (side->pagePosition() == BRDPrintElement::RightSide)
            frame.translate(frame.width(), 0.0);
    }
    // 4.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(QColor::fromRgbF(1.0f, 0.5f, 0.0f), 2.0));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(frame);
    painter.restore();
}
