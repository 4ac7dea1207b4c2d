#include "editors/BRBookListView.h"

#include "designer/BRDPageElement.h"
#include "designer/BRDPrintElement.h"
#include "helpers/LMLog.h"
#include "renderer/BRRenderer.h"

#include <QApplication>
#include <QThread>

#include <climits>
#include <cmath>

#include <optional>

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
    // 1. Nothing to draw without a book.
    LMLogDebug("currentContext 3 %@ %@", QString::number(quintptr(painter.device()), 16),
               QString::number(quintptr(QThread::currentThread()), 16));
    const BRBookPtr book = bookPtr();
    if (!book)
        return;
    // 2. Each visible page, its selection and its numbers.
    const QRectF visible = visibleArea();
    // Only the rows the visible rectangle reaches: listing all of a long
    // book's pages at every frame cost as much as drawing a page.
    const int first = m_rowHeight > 0.0 ? std::max(0, int(std::floor(visible.top() / m_rowHeight))) : 0;
    const int last = m_rowHeight > 0.0 ? int(std::floor(visible.bottom() / m_rowHeight)) : INT_MAX - 1;
    const QList<BRDPageElementPtr> pages = book->pages(first, last - first + 1);
    const bool selectedActive = isActiveWindow() && hasFocus();
    const QColor selectedColor = palette().color(selectedActive ? QPalette::Active : QPalette::Inactive,
                                                 QPalette::Highlight);
    std::optional<InsideCover> insideCover;
    for (int n = 0; n < pages.size(); ++n) {
        const int i = first + n;
        const BRDPageElementPtr &page = pages.at(n);
        const QRectF row = rectForRow(i);
        const QRectF thumb = thumbnailRectForRow(i);
        // 2.2. Nothing outside the visible rectangle can show, not even during a drag.
        if (!row.intersects(visible) || (!m_dragging && !row.intersects(dirtyRect)))
            continue;
        // 2.1. The scale of the page's thumbnail.
        renderer()->calculateScalingFactorForElement(*page, this, thumb);
        // 2.3. The row's colour.
        painter.fillRect(row, i == m_selectedIndex ? selectedColor : (i % 2 == 0 ? QColor(Qt::white) : kBookListViewOddRow));
        // 2.4. The inside cover behind the inner pages.
        if (i > 0 && !insideCover)
            insideCover = insideCoverForFrame(*book);
        if (insideCover)
            drawInsideCover(painter, thumb, page, i, *insideCover);
        // 2.5. The page itself.
        page->createPhotoElements();
        // Printed sides are white paper where they have no background picture,
        // whatever the row's colour; a side the page lacks stays open.
        const QRectF origin(QPointF(0, 0), thumb.size());
        for (const BRDElementPtr &side : page->childrenWithType(BRDElement::PrintType, false))
            painter.fillRect(renderer()->drawingRectForElement(*side, page.get(), origin).translated(thumb.topLeft()),
                             Qt::white);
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
        // 2.6. The page numbers.
        drawPageNumbers(painter, page, i);
        // 2.7. The page drag draws its insertion mark itself.
        if (i == m_selectedIndex && !m_drawsInsertMarks)
            drawSelectionFrame(painter, mouseOverElement(), page, i);
        else if (i == m_selectedIndex)
            LM_drawInsertionMarkForElement(painter, mouseOverElement(), m_currentMousePoint);
    }
    // 3. The list is drawn.
    m_needsDisplay = false;
}

QList<BRBookListView::PageNumberLabel> BRBookListView::pageNumberLabels(int row) const
{
    return bookPtr() ? pageNumberLabels(bookPtr()->pageAtIndex(row), row) : QList<PageNumberLabel>();
}

QList<BRBookListView::PageNumberLabel> BRBookListView::pageNumberLabels(const BRDPageElementPtr &page, int row) const
{
    QList<PageNumberLabel> labels;
    const BRBookPtr book = bookPtr();
    if (!book || !page || row == 0 || page->isCover())
        return labels;
    // 1. The number of the row's first side, and the room the thumbnail takes.
    int base = book->isSinglePageBook() ? row - 1 : 2 * row - 2;
    base += bookListNumberAttribute(*book, QStringLiteral("editable_inner_cover_front"));
    base += bookListNumberAttribute(*book, QStringLiteral("count_cover_as_pages"));
    const QRectF thumb = thumbnailRectForRow(row);
    const double scale = renderer()->calculateScalingFactorForElement(*page, this, thumb);
    if (!(scale > 0.0))
        return labels;
    const double middle = thumb.center().x();
    // 2. The page's own width on screen, as the renderer lays it into the row.
    const double halfWidth = pageRectInRow(*page, row).width() / 2.0 / scale;
    for (const BRDElementPtr &child : page->children()) {
        const double childWidth = child->size().width() * scale;
        const auto *side = dynamic_cast<const BRDPrintElement *>(child.get());
        PageNumberLabel label;
        double x = 0.0;
        bool allowed = false;
        int number = 0;
        if (side && side->isDoubleSided()) {
            // 3. A double page carries both numbers.
            LMLogDebug(" found double");
            number = base;
            label.text = QStringLiteral("%1  +  %2").arg(base).arg(base + 1);
            x = middle - childWidth / 2.0;
            allowed = book->allowsInnerPagesOnLeftSide() || book->allowsInnerPagesOnRightSide();
        } else if (child->center().x() >= halfWidth) {
            // 4. A right side carries the next number.
            number = base + 1;
            x = middle;
            allowed = book->allowsInnerPagesOnRightSide();
        } else {
            number = base;
            x = middle - childWidth;
            allowed = book->allowsInnerPagesOnLeftSide();
        }
        if (label.text.isEmpty())
            label.text = QString::number(number);
        // 5. Only sides the book counts get a number.
        if (number > 0 && allowed) {
            label.rect = QRectF(x + 3.0, row * rowHeight() + 82.0, childWidth, 12.0);
            labels.append(label);
        }
    }
    return labels;
}

void BRBookListView::drawPageNumbers(QPainter &painter, const BRDPageElementPtr &page, int row)
{
    const QList<PageNumberLabel> labels = pageNumberLabels(page, row);
    if (labels.isEmpty())
        return;
    // The same few numbers come back in every frame: each is laid out once and
    // centred in its rectangle as the renderer centres a string.
    painter.save();
    painter.setFont(m_pageNumberFont);
    painter.setPen(palette().color(QPalette::Text));
    for (const PageNumberLabel &label : labels) {
        auto text = m_pageNumberTexts.find(label.text);
        if (text == m_pageNumberTexts.end()) {
            text = m_pageNumberTexts.insert(label.text, QStaticText(label.text));
            text->setTextFormat(Qt::PlainText);
            text->prepare(QTransform(), m_pageNumberFont);
        }
        const QSizeF size = text->size();
        const double dx = std::trunc((label.rect.width() - size.width()) / 2.0);
        const double dy = std::trunc((label.rect.height() - size.height()) / 2.0);
        painter.drawStaticText(QPointF(label.rect.x() + dx, label.rect.y() + dy), *text);
    }
    painter.restore();
}

void BRBookListView::drawSelectionFrame(QPainter &painter, const BRDElementPtr &element,
                                        const BRDPageElementPtr &page, int row)
{
    // 1. The row's page frame.
    QRectF frame = pageRectInRow(*page, row);
    const bool inner = row != 0 && !page->isCover();
    BRDElementPtr shown = element;
    // 2. A page with one side shows that side.
    if (inner && (!shown || shown == page)) {
        const BRDPrintElementPtr left = page->leftPrintElement();
        const BRDPrintElementPtr right = page->rightPrintElement();
        if (bool(left) != bool(right))
            shown = left ? BRDElementPtr(left) : BRDElementPtr(right);
    }
    // 3. A single side frames its half of the page.
    const auto *side = dynamic_cast<const BRDPrintElement *>(shown.get());
    if (inner && side && !side->isDoubleSided()) {
        frame.setWidth(frame.width() / 2.0);
        if (side->pagePosition() == BRDPrintElement::RightSide)
            frame.translate(frame.width(), 0.0);
    }
    // 4. Draw the frame.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(QColor::fromRgbF(1.0f, 0.5f, 0.0f), 2.0));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(frame);
    painter.restore();
}
