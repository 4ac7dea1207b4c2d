#pragma once

#include <QVariantList>

class BRImageViewDataSource;
class BRImageViewDelegate;
class ImageGridInterface;
class LMImageDisplayHost;
class QMenu;
class QWidget;

// The source browser: lists the picture sources, answers the grids' data and
// applies the user's display options to them. Main thread only.
class ImageDisplayInterface
{
public:
    virtual ~ImageDisplayInterface() = default;

    // The one-time set-up: starts the picture sources. host is not owned.
    virtual void awakeFromNib(LMImageDisplayHost *) {}
    // Shows the source list in container (null: beside the editors).
    virtual void displayOutlineViewInView(QWidget *container) = 0;
    virtual QWidget *sourceListView() = 0;
    // The pane that carries the source list beside the editors and its lower
    // part, which takes the editors' grids; null while there is none. The
    // caller places the pane and owns it from then on.
    virtual QWidget *designerSourceView() { return nullptr; }
    virtual QWidget *designerGridPane() { return nullptr; }
    virtual void outlineViewSelectionDidChange() = 0;
    virtual bool selectedEvents() const = 0;
    virtual void applyDisplayOptionsToImageView(ImageGridInterface *grid) = 0;
    // What the picture grids read their pictures from and report to; null
    // while there is no source browser.
    virtual BRImageViewDataSource *imageViewDataSource() { return nullptr; }
    virtual BRImageViewDelegate *imageViewDelegate() { return nullptr; }
    virtual int numberOfCellsInImageView(ImageGridInterface *grid) const = 0;
    virtual int numberOfGroupsInImageView(ImageGridInterface *grid) const = 0;
    // The sort, group and caption commands; null for none. Not owned.
    virtual QMenu *browserMenu() { return nullptr; }
    // Opens the photo information panel for the grid's selection, or closes it.
    virtual void toggleInformation() {}
    // The bar shown above the picture grid while photo-library events are
    // open; null: the window's own stand-in. It goes to the widget tree it is put into.
    virtual QWidget *eventDetailsView() { return nullptr; }
};
