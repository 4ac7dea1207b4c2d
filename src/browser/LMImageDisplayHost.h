#pragma once

#include <QList>
#include <QVariantList>

#include "images/LMImageNode.h"

class BRImageView;
class QWidget;

// What the source browser asks of the application controller that holds it:
// the grid reloads, the count label and spinner, the hand-over of chosen
// pictures and the grids now shown. Main thread only.
class LMImageDisplayHost
{
public:
    virtual ~LMImageDisplayHost() = default;

    // Cancels a pending reload; with delay reloads 0.25 s later, else at once.
    virtual void reloadImageViewForNodes(const QList<LMImageNode::Ptr> &nodes, bool withDelay) = 0;
    virtual void abortLoadingImages() = 0;
    virtual void showImageLoadProgress() = 0;
    virtual void showNumberOfSelectedImages(int count) = 0;
    // Image objects, paths or records, handed to the open screen.
    virtual void processImages(const QVariantList &images) = 0;
    virtual bool showingEvents() const = 0;
    // While the photo book editor is shown.
    virtual bool showingBookEditor() const { return false; }
    // The grids of the current display mode; null while none is a picture grid.
    virtual BRImageView *browserImageView() const = 0;
    virtual BRImageView *browserEventsView() const = 0;
    // The window the folder chooser opens on.
    virtual QWidget *sheetWindow() const = 0;
};
