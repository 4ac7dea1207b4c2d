/*
 * Cuts a grid of equal cells into rows and answers lookups against them. A layout clears the old
 * rows, sizes the cells for a width, then stacks the rows group by group, and each non-empty group
 * starts on a fresh row. The host's visible width is tried first, and a second pass follows when
 * the resulting height changes whether a scroller is needed. Range and point queries read the rows
 * and cell size left by the last layout, so they have to come after it.
 */
#include "browser/BRImageViewLayouter.h"

#include <algorithm>
#include <cmath>

#include "browser/BRImageViewDataSource.h"

namespace {

// Room between a thumbnail and its neighbours; the pitch is the thumbnail plus this.
constexpr float kCellMargin = 20;
// Added once per cell however many caption lines there are, and left out when there are none.
constexpr float kCaptionGapImageViewLayouter = 10;

int captionLines(const BRImageViewLayoutHost &host)
{
    return int(host.displaysImageCaptions()) + int(host.displaysImageDates()) + int(host.displaysImageRatings())
        + int(host.displaysImageKeywords());
}

} // namespace

// The visible ranges are copies of rows, so they go too; a list handed out earlier by
// drawRangesForRect is emptied by this.
void BRImageViewLayouterImpl::resetRows()
{
    m_visibleRanges.clear();
    m_rows.clear();
    m_height = 0;
}

void BRImageViewLayouterImpl::tileCellSize(const BRImageViewLayoutHost &host, float width)
{
    // At maximum size one cell fills the whole visible area, with no margin and no room for
    // captions.
    if (host.isMaxSize()) {
        m_cellsPerRow = 1;
        m_cellWidth = width;
        m_cellHeight = float(host.visibleRect().height());
        return;
    }
    const float pitch = host.imageSize() + kCellMargin;
    // With width 500 and image size 100 the pitch is 120, which gives 4 cells of 125 each. The
    // minimum of one keeps the divisions by m_cellsPerRow valid in a very narrow view.
    m_cellsPerRow = unsigned(std::max(1.0f, std::floor(width / pitch)));
    m_cellWidth = std::floor(width / float(m_cellsPerRow));
    const int lines = captionLines(host);
    // Image size 100 with two caption lines of 14 gives 120 + 28 + 10 = 158.
    m_cellHeight = std::ceil(std::ceil(pitch) + float(lines) * host.captionHeight() + (lines > 0 ? kCaptionGapImageViewLayouter : 0));
}

BRImageViewLayoutInfo BRImageViewLayouterImpl::retileImagesForCountAndGroups(BRImageViewLayoutHost &host, float width)
{
    resetRows();
    BRImageViewLayoutInfo info;
    info.width = width;

    const bool max = host.isMaxSize();
    tileCellSize(host, width);

    BRImageViewDataSource *source = host.dataSource();
    const unsigned groups = source ? source->numberOfGoupsInImageView(host.imageView()) : 0;
    // The count includes empty groups, so one filled group beside an empty one still gets its
    // band.
    const float band = !max && groups > 1 ? kHeaderBand : 0;
    int start = 0;
    for (unsigned g = 0; g < groups; ++g) {
        const unsigned n = source->numberOfCellsGroupNumber(g, host.imageView());
        if (n == 0)
            continue;
        info.groupIndexes.push_back(source->indexOfGroupNumber(g, host.imageView()));
        // Rounds up: 10 cells at 4 per row make 3 rows, the last holding the remaining 2.
        const unsigned rows = (n + m_cellsPerRow - 1) / m_cellsPerRow;
        for (unsigned r = 0; r < rows; ++r) {
            Row row;
            // A group's first row includes the band in its height, and later rows are pushed down
            // by it. With cell height 120 and band 45 the rows start at 0, 165 and 285.
            row.rect = r == 0 && band != 0 ? QRectF(0, m_height, width, m_cellHeight + band)
                                           : QRectF(0, m_height + band + float(r) * m_cellHeight, width, m_cellHeight);
            row.first = start + int(r * m_cellsPerRow);
            const unsigned rest = n % m_cellsPerRow;
            row.length = int(r + 1 == rows && rest != 0 ? rest : m_cellsPerRow);
            m_rows.push_back(row);
        }
        m_height += float(rows) * m_cellHeight + band;
        start += int(n);
    }
    // Headers mark where the source says groups begin; keep them ordered for lookups.
    std::sort(info.groupIndexes.begin(), info.groupIndexes.end());

    info.groupCount = groups;
    info.height = m_height;
    info.cellHeight = m_cellHeight;
    info.cellWidth = m_cellWidth;
    info.rowCount = unsigned(m_rows.size());
    info.cellsPerRow = m_cellsPerRow;
    return info;
}

BRImageViewLayoutInfo BRImageViewLayouterImpl::retileImagesForCountAndGroups(BRImageViewLayoutHost &host)
{
    const float scroller = host.scrollerWidth();
    const QRectF visible = host.visibleRect();
    BRImageViewLayoutInfo info = retileImagesForCountAndGroups(host, float(visible.width()));
    // Judged from the host's content height before this layout. Whichever pass runs last also
    // leaves its rows behind, so m_rows matches the returned info.
    const bool scrollerShown = host.frameHeight() > visible.height();
    if (info.height > visible.height() && !scrollerShown)
        info = retileImagesForCountAndGroups(host, float(visible.width()) - scroller);
    else if (info.height < visible.height() && scrollerShown)
        info = retileImagesForCountAndGroups(host, float(visible.width()) + scroller);
    return info;
}

// Widens the rectangle by the row's own height: for y 300 to 500 and height 100, tops from 200 to
// 600 count as near.
bool BRImageViewLayouterImpl::rowIsNear(const Row &row, const QRectF &rect) const
{
    const qreal y = row.rect.y();
    const qreal h = row.rect.height();
    return rect.y() - h <= y && y <= rect.y() + rect.height() + h;
}

BRImageViewDrawRange BRImageViewLayouterImpl::rangeOfRow(int row) const
{
    const Row &r = m_rows[std::size_t(row)];
    return {r.first, r.length, r.rect.topLeft(), r.rect, row};
}

const std::vector<BRImageViewDrawRange> &BRImageViewLayouterImpl::drawRangesForRect(const QRectF &rect, int startHint)
{
    m_visibleRanges.clear();
    const int count = int(m_rows.size());
    // A hint left from a longer layout is clamped to the row count; the forward loop then does
    // nothing and the backward one covers all rows.
    const int hint = std::clamp(startHint, 0, count);
    bool found = false;
    for (int r = hint; r < count; ++r) {
        if (rowIsNear(m_rows[std::size_t(r)], rect)) {
            found = true;
            m_visibleRanges.push_back(rangeOfRow(r));
        } else if (found) {
            // Near rows are adjacent, so the first miss after a hit ends the search.
            break;
        }
    }
    bool foundBackward = false;
    for (int r = hint - 1; r >= 0; --r) {
        if (rowIsNear(m_rows[std::size_t(r)], rect)) {
            foundBackward = true;
            m_visibleRanges.push_back(rangeOfRow(r));
        } else if (foundBackward) {
            break;
        }
    }
    if (m_visibleRanges.empty())
        m_visibleRanges.push_back({0, 1, rect.topLeft(), std::nullopt, -1});
    return m_visibleRanges;
}

std::optional<BRImageViewDrawRange> BRImageViewLayouterImpl::drawRangeForCellAtIndex(int index) const
{
    // Rows are ordered by their first cell, so the row holding the index is
    // the last one starting at or before it.
    auto it = std::upper_bound(m_rows.begin(), m_rows.end(), index,
                               [](int i, const Row &row) { return i < row.first; });
    // Reached for a negative index or an empty layout.
    if (it == m_rows.begin())
        return std::nullopt;
    const Row &row = *(it - 1);
    if (index >= row.first + row.length)
        return std::nullopt;
    const QPointF origin(row.rect.x() + float(index - row.first) * m_cellWidth, row.rect.y());
    return BRImageViewDrawRange{index, 1, origin, std::nullopt, -1};
}

int BRImageViewLayouterImpl::drawRangeAtPoint(const QPointF &point, bool *hitGroup) const
{
    // The first row containing the point, edges included: rows are ordered by
    // their top, so start at the last row beginning above it and step back
    // while an earlier row still reaches the point.
    auto it = std::upper_bound(m_rows.begin(), m_rows.end(), point.y(),
                               [](qreal y, const Row &row) { return y < row.rect.y(); });
    const Row *hit = nullptr;
    for (auto r = it; r != m_rows.begin();) {
        --r;
        const QRectF &rect = r->rect;
        const bool contains = point.x() >= rect.left() && point.x() <= rect.right() && point.y() >= rect.top()
            && point.y() <= rect.bottom();
        if (contains)
            hit = &*r;
        else if (point.y() > rect.bottom())
            break;
    }
    if (!hit)
        return -1;
    // The band is recognised by the extra height alone; half a point of tolerance absorbs
    // rounding.
    const bool band = hit->rect.height() - m_cellHeight > 0.5;
    if (hitGroup) {
        if (band && point.y() <= hit->rect.y() + kHeaderHitDepth) {
            *hitGroup = true;
            return hit->first;
        }
        *hitGroup = false;
    }
    // Space right of the last cell counts as that cell: with cell width 125, x 400 gives column 3,
    // but a row of cells 8 and 9 answers 9.
    const int column = int(std::floor(point.x() / m_cellWidth));
    return std::min(hit->first + hit->length - 1, hit->first + column);
}
