#pragma once

class Error;
class QWidget;

// What the photo book editor asks of the main window: its panes, the way
// back to the photo book list, the save commands that may need a file
// panel, and the alert for an error. The application controller serves it.
// Main thread only.
class BookDisplayHost
{
public:
    virtual ~BookDisplayHost() = default;

    // The main window's centre and right panes the editor's views go into.
    virtual QWidget *mainCenterView() const = 0;
    virtual QWidget *mainRightView() const = 0;
    // Leaves the editor for the photo book list (asking about unsaved
    // changes first); false when the editor stays.
    virtual bool revertPhotoBookDesignerViews() = 0;
    // Leaves the editor for the cart; false when the editor stays.
    virtual bool revertPhotoBookDesignerViewsToCart() = 0;
    // Save and Save As with the save panel where the book has no path yet.
    virtual bool savePhotoBookWithError(Error *error) = 0;
    virtual bool savePhotoBookAsWithError(Error *error) = 0;
    virtual void presentBookError(const Error &error) = 0;
};
