#pragma once

#include <optional>

#include <QRectF>
#include <QVariantMap>

class BRImageView;

// What a grid asks of the one who owns its pictures. Cells are numbered over
// all groups in order; a source without grouping reports one group holding all
// cells. Main thread only. The view passed may be null when a layouter is
// driven without a widget (tests, measuring).
class BRImageViewDataSource
{
public:
    virtual ~BRImageViewDataSource() = default;

    virtual unsigned numberOfCellsInImageView(BRImageView *view) = 0;
    // The image record of a cell ("ImagePath", optional "ThumbPath", ...);
    // an empty map leaves the slot empty.
    virtual QVariantMap imageViewNeedsImageAtIndex(BRImageView *view, int index) = 0;
    virtual unsigned numberOfGoupsInImageView(BRImageView *view) = 0;
    // 0 for an empty or unknown group.
    virtual unsigned numberOfCellsGroupNumber(unsigned group, BRImageView *view) = 0;
    virtual unsigned indexOfGroupNumber(unsigned group, BRImageView *view) = 0;
    virtual unsigned numberOfGroupAtIndex(unsigned index, BRImageView *view) = 0;
    virtual unsigned numberOfCellsInGroupAtIndex(unsigned index, BRImageView *view) = 0;
    // The group dictionary of the group holding the cell; empty for none.
    virtual QVariantMap imageViewNeedsGroupAtIndex(BRImageView *view, unsigned index) = 0;
    // Called first by every reload.
    virtual void prepareImagesForView(BRImageView *view) = 0;
    // Where to scroll after a reload; an empty rectangle means the top,
    // nothing means: leave the scroll position alone.
    virtual std::optional<QRectF> imageViewNeedsVisibleRect(BRImageView *) { return std::nullopt; }
};
