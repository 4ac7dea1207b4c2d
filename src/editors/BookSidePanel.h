#pragma once

#include <memory>

class BRBook;
class BackgroundInventoryController;
class DecoInventoryController;

// The side panel's part in loading and laying out the book editor: its
// layout thumbnails, effects and backgrounds, its tabs and strips. Until the
// side panel has its own screen the editor uses this one, which does
// nothing. loadLayoutsForBook comes from the loading thread; everything
// else from the main thread.
class BookSidePanel
{
public:
    virtual ~BookSidePanel() = default;

    virtual void loadLayoutsForBook(const std::shared_ptr<BRBook> &book) { (void)book; }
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
    // The spread editor's pane changed size: the strips lay themselves out anew.
    virtual void bookViewChangedBounds() {}
    virtual void updateView() {}
};
