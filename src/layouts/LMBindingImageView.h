#pragma once

#include <QString>

class BRBook;
class BRRenderer;

// What the binding-image controller asks of the view it draws for: the book
// it shows, its kind ("Product", "Book", "BookEditor", "BookPreview"), its
// class name for the cache key, its renderer's modes and, in the full-screen
// preview only, the preview's page type. The book views implement it. Main thread.
class LMBindingImageView
{
public:
    virtual ~LMBindingImageView() = default;

    // Not owned: the view's owner keeps the book alive while it draws.
    virtual const BRBook *bindingBook() const = 0;
    virtual QString viewType() const = 0;
    // "BRDBookView", "BRBookListView", "BRBookPreviewView", ...
    virtual QString bindingViewClassName() const = 0;
    // The renderer drawing for the view; nullptr draws as an editor renderer.
    virtual const BRRenderer *bindingRenderer() const = 0;
    // The full-screen preview's page type; -1 in every other view.
    virtual int previewPageType() const { return -1; }
    // Whether a binding image this view misses may arrive later: a view on
    // the screen draws without it meanwhile and draws again on the
    // controller's ComposedNotification. Renderings that must be whole at
    // once (PDF, printing, reference pictures) compose in place.
    virtual bool composesBindingImagesLater() const { return false; }
};
