#pragma once

#include <memory>

class BRBook;
class BRProduct;
class Error;
class QWidget;

// What the order checks ask of the photo book editor and, through it, of the
// application controller. Main thread.
class LMBookOrderHost
{
public:
    virtual ~LMBookOrderHost() = default;

    // The book being edited and its product (book variant).
    virtual std::shared_ptr<BRBook> book() const = 0;
    virtual std::shared_ptr<BRProduct> currentProduct() const = 0;
    // Saves the book at its own path, behind the save's progress sheet.
    virtual bool saveBookWithError(Error *error) = 0;
    // Saves a book never saved through the save panel; false when cancelled or failed.
    virtual bool savePhotoBookAs(Error *error) = 0;
    // Leaves the editor towards the main window's category (5: the cart);
    // false when the user stayed.
    virtual bool revertPhotoBookDesignerViewsToCategory(int category) = 0;
    // Shows a failure to the user.
    virtual void presentError(const Error &error) = 0;
    // The window dialogs and sheets belong to.
    virtual QWidget *window() const = 0;
};
