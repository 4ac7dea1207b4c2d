#pragma once

#include <optional>

#include <QSizeF>
#include <QString>

class BRImage;
class BRImageView;
class QMenu;

// What a grid tells the one who acts on its pictures, and what it asks of
// him for the print-quality badge. Every operation is optional: the defaults
// do nothing or answer "not implemented". Main thread only.
class BRImageViewDelegate
{
public:
    virtual ~BRImageViewDelegate() = default;

    // A double click on a picture, or Return or space with a selection
    // (index 0): the receiver acts on the selection.
    virtual void imageViewDoubleClickedIndex(BRImageView *, int) {}
    // Once per user action that changed the selection.
    virtual void imageViewChangedSelection(BRImageView *) {}
    // The context menu of a picture when the grid has no fixed one; the grid
    // takes the menu over and deletes it once it has closed. Null for none.
    virtual QMenu *imageViewNeedsContextMenuForCellAtIndex(BRImageView *, int) { return nullptr; }
    // A click inside a shown print-quality badge. A delegate of a grid that
    // shows badges handles it.
    virtual void imageViewClickedQualityIndicator(BRImageView *, int) {}
    // The print the badge rates a picture for; badges appear only when both
    // answer.
    virtual std::optional<QSizeF> printSizeInMillimeterForImage(const BRImage &, BRImageView *) { return std::nullopt; }
    virtual std::optional<float> printResolutionForImage(const BRImage &, BRImageView *) { return std::nullopt; }
    // The album of the first selected picture, for the photo application.
    virtual QString selectedAlbumNameForImage(const BRImage &) const { return {}; }
};
