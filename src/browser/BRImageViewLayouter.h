#pragma once

#include <optional>
#include <vector>

#include <QPointF>
#include <QRectF>

class BRImageView;
class BRImageViewDataSource;

// The result of one layout.
struct BRImageViewLayoutInfo
{
    float height = 0;
    float width = 0; // the width the layout assumed
    float cellHeight = 0;
    float cellWidth = 0;
    unsigned rowCount = 0;
    unsigned cellsPerRow = 1;
    unsigned groupCount = 0; // the groups the data source reported, empty ones included
    std::vector<unsigned> groupIndexes; // first cell of every non-empty group, ascending
    bool groupsOnNewRow = true;
};

// One row of the grid, or a single cell.
struct BRImageViewDrawRange
{
    int first = 0;
    int length = 0;
    QPointF origin;
    std::optional<QRectF> rowRect;
    int row = -1; // the row's position in the layout, -1 for a single cell
};

// What a layouter reads of the grid it lays out. The grid implements it; a
// layouter never holds on to it beyond one call.
class BRImageViewLayoutHost
{
public:
    virtual ~BRImageViewLayoutHost() = default;

    virtual BRImageView *imageView() = 0; // handed to the data source; may be null
    virtual BRImageViewDataSource *dataSource() const = 0;
    virtual bool isMaxSize() const = 0;
    virtual float imageSize() const = 0;
    virtual bool displaysImageCaptions() const = 0;
    virtual bool displaysImageDates() const = 0;
    virtual bool displaysImageRatings() const = 0;
    virtual bool displaysImageKeywords() const = 0;
    virtual float captionHeight() const = 0; // one caption line, points
    virtual QRectF visibleRect() const = 0; // in content coordinates
    virtual float frameHeight() const = 0; // the content height
    virtual float scrollerWidth() const = 0;
};

// Turns the cell count, the groups and the thumbnail size into rows, and
// answers which rows and cells lie in a rectangle or under a point.
class BRImageViewLayouter
{
public:
    virtual ~BRImageViewLayouter() = default;

    // Layout for the host's visible width, keeping room for a vertical scroller.
    virtual BRImageViewLayoutInfo retileImagesForCountAndGroups(BRImageViewLayoutHost &host) = 0;
    // The rows meeting the rectangle plus one on each side: forward from the
    // hint row top to bottom, then backward. Valid until the next query.
    virtual const std::vector<BRImageViewDrawRange> &drawRangesForRect(const QRectF &rect, int startHint) = 0;
    virtual std::optional<BRImageViewDrawRange> drawRangeForCellAtIndex(int index) const = 0;
    // First index of the range under the point, -1 when none; hitGroup (when
    // given) tells whether the point lies on a group header.
    virtual int drawRangeAtPoint(const QPointF &point, bool *hitGroup) const = 0;
};

class BRImageViewLayouterImpl : public BRImageViewLayouter
{
public:
    BRImageViewLayoutInfo retileImagesForCountAndGroups(BRImageViewLayoutHost &host) override;
    // The layout proper, for an assumed width.
    virtual BRImageViewLayoutInfo retileImagesForCountAndGroups(BRImageViewLayoutHost &host, float width);
    const std::vector<BRImageViewDrawRange> &drawRangesForRect(const QRectF &rect, int startHint) override;
    std::optional<BRImageViewDrawRange> drawRangeForCellAtIndex(int index) const override;
    int drawRangeAtPoint(const QPointF &point, bool *hitGroup) const override;

    // The header band above the first row of each group when there are several.
    static constexpr float kHeaderBand = 45;
    static constexpr float kHeaderHitDepth = 40;

protected:
    struct Row
    {
        QRectF rect;
        int first = 0;
        int length = 0;
    };
    // Sets the cell size and the cells per row for the width.
    void tileCellSize(const BRImageViewLayoutHost &host, float width);
    void resetRows();

    std::vector<Row> m_rows; // top to bottom
    float m_height = 0;
    float m_cellHeight = 0;
    float m_cellWidth = 0;
    unsigned m_cellsPerRow = 1;

private:
    bool rowIsNear(const Row &row, const QRectF &rect) const;
    BRImageViewDrawRange rangeOfRow(int row) const;

    std::vector<BRImageViewDrawRange> m_visibleRanges;
};
