/*
 * Computes the size of every layout's cell up front and draws a cell's picture on its first
 * request. imageAt() returns a kept picture or has slotFor() provide a blank one, which the
 * renderer fills. Cells and kept pictures point at each other by index, and a running counter of
 * requests decides which picture gives way.
 */
#include "editors/LayoutThumbnails.h"

#include "designer/BRBook.h"
#include "designer/BRDPageElement.h"
#include "designer/BRDPrintElement.h"
#include "layouts/LazyArray.h"
#include "renderer/BRRenderer.h"

#include <algorithm>
#include <cmath>

LayoutThumbnails::LayoutThumbnails(LazyArray *layouts, std::shared_ptr<BRProduct> product, const BRBook &book,
                                   qreal height)
    : m_product(std::move(product))
    , m_renderer(std::make_unique<BRRenderer>())
{
    m_renderer->setDrawsLayout(true);
    const int count = layouts ? layouts->count() : 0;
    const QList<BRDPageElementPtr> pages = book.pages();
    const QSizeF pageSize = pages.isEmpty() ? QSizeF() : pages.first()->size();
    m_cells.resize(std::size_t(count));
    for (int index = 0; index < count; ++index) {
        Cell &cell = m_cells[std::size_t(index)];
        const BRDElementPtr layout = layouts->at(index);
        const QSizeF size = layout ? layout->size() : QSizeF();
        // The cell stays at its defaults, with empty pixels, for which imageAt() returns a null
        // image. The index still counts, so positions match the layout list.
        if (!layout || size.width() <= 0 || size.height() <= 0)
            continue;
        const auto side = std::dynamic_pointer_cast<BRDPrintElement>(layout);
        qreal width = height * size.width() / size.height();
        // With a cover page of 400 by 200 and a height of 100, a double-sided layout gets a width
        // of 200 and a single one 100. The layout's own proportions count only when the book gives
        // no page height.
        if (pageSize.height() > 0)
            width = side && side->isDoubleSided() ? height * pageSize.width() / pageSize.height()
                                                  : height * (pageSize.width() / 2) / pageSize.height();
        cell.layout = layout;
        cell.box = QSizeF(width, height);
        // Rounded up so the box fits: a width of 133.3 takes 134 pixels.
        cell.pixels = QSize(int(std::ceil(width)), int(std::ceil(height)));
    }
}

LayoutThumbnails::~LayoutThumbnails() = default;

QSize LayoutThumbnails::pixelSizeAt(int index) const
{
    return index >= 0 && index < count() ? m_cells[std::size_t(index)].pixels : QSize();
}

QImage &LayoutThumbnails::slotFor(int cell)
{
    const QSize pixels = m_cells[std::size_t(cell)].pixels;
    if (m_kept.size() < std::size_t(KeptCount)) {
        m_kept.push_back({QImage(pixels, QImage::Format_ARGB32_Premultiplied), cell, 0});
        m_cells[std::size_t(cell)].kept = int(m_kept.size()) - 1;
        m_kept.back().image.fill(0);
        return m_kept.back().image;
    }
    // The one asked for longest ago, of the same size when there is one:
    // its memory is then drawn into again, still in the processor's caches.
    auto oldest = m_kept.end();
    auto oldestOfSize = m_kept.end();
    for (auto kept = m_kept.begin(); kept != m_kept.end(); ++kept) {
        if (oldest == m_kept.end() || kept->lastUse < oldest->lastUse)
            oldest = kept;
        if (kept->image.size() == pixels && (oldestOfSize == m_kept.end() || kept->lastUse < oldestOfSize->lastUse))
            oldestOfSize = kept;
    }
    if (oldestOfSize != m_kept.end())
        oldest = oldestOfSize;
    // Both links must change together. If the old cell kept its index, it would return the new
    // cell's picture as its own.
    m_cells[std::size_t(oldest->cell)].kept = -1;
    oldest->cell = cell;
    m_cells[std::size_t(cell)].kept = int(oldest - m_kept.begin());
    // A thumbnail someone still holds keeps its memory.
    if (oldest->image.size() != pixels || !oldest->image.isDetached())
        oldest->image = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    // Reused memory still holds the previous layout, which would show wherever the new one paints
    // nothing.
    oldest->image.fill(0);
    return oldest->image;
}

QImage LayoutThumbnails::imageAt(int index)
{
    if (index < 0 || index >= count() || m_cells[std::size_t(index)].pixels.isEmpty())
        return {};
    Cell &cell = m_cells[std::size_t(index)];
    if (cell.kept < 0) {
        QImage &image = slotFor(index);
        m_renderer->drawDesignIntoImage(cell.layout, cell.box, m_product, image);
    }
    Kept &kept = m_kept[std::size_t(cell.kept)];
    // Kept pictures count as used again too, so those on show are the last to be dropped.
    kept.lastUse = ++m_uses;
    return kept.image;
}

void LayoutThumbnails::prepare(int first)
{
    // Asking for more than KeptCount is wasted work: with cells of one size, 40 would leave only
    // the last 32.
    for (int index = 0; index < std::min(first, count()); ++index)
        imageAt(index);
}
