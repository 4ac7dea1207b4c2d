#pragma once

#include <memory>

#include <QString>

class BRBook;
class BRDElement;
class BackgroundInventoryController;
class DecoInventoryController;

// The side panel's part in loading and laying out the book editor: its
// layout thumbnails, effects and backgrounds, its tabs and strips. This one
// does nothing; the editor's own is BRDesignDisplay. loadLayoutsForBook
// and decodeStripPictures come from the load's threads; everything else
// from the main thread.
class BookSidePanel
{
public:
    virtual ~BookSidePanel() = default;

    virtual void loadLayoutsForBook(const std::shared_ptr<BRBook> &book) { (void)book; }
    // From a thread of the load's own, beside the book's read: decodes the
    // pictures of the effects' and backgrounds' strips, so that loading them
    // at the hand-over only places them.
    virtual void decodeStripPictures(const std::shared_ptr<DecoInventoryController> &effects) { (void)effects; }
    virtual void loadDecoEffectsFromController(const std::shared_ptr<DecoInventoryController> &controller)
    {
        (void)controller;
    }
    virtual void loadBackgroundsFromController(const std::shared_ptr<BackgroundInventoryController> &controller)
    {
        (void)controller;
    }
    virtual void selectBackgroundsTab() {}
    virtual void selectEffectsTab() {}
    virtual void selectLayoutsTab() {}
    virtual void selectNewElementsTab() {}
    // The spread editor's selection changed or is being dragged.
    virtual void adjustForSelectedElement(const std::shared_ptr<BRDElement> &element, bool whileDragging)
    {
        (void)element;
        (void)whileDragging;
    }
    // How many entries the strip of kind ("backgrounds", "layouts") lists.
    virtual int numberOfItemsInStrip(const QString &kind) const
    {
        (void)kind;
        return 0;
    }
    // Applies the strip's entry at index of kind ("backgrounds", "layouts")
    // to the selected side's pages in a mode: 0 the side, 1 the following ones, 2 all.
    virtual void layoutsViewApplySelectionOf(const QString &kind, int index, int mode)
    {
        (void)kind;
        (void)index;
        (void)mode;
    }
    // The spread editor's pane changed size: the strips lay themselves out anew.
    virtual void bookViewChangedBounds() {}
    virtual void updateView() {}
    // The editor is left or the program quits: background work ends now.
    virtual void editorWillClose() {}
};
