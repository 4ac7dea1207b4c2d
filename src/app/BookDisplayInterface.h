#pragma once

#include <QString>
#include <QVariant>
#include <QVariantList>

#include "model/product/BRProduct.h"

class BookDisplayHost;
class Error;
class QWidget;

// The photo book editor as the main window drives it. The book questions
// stand for the edited book (none edited: not modified, no path, no pages).
// Main thread only.
class BookDisplayInterface
{
public:
    virtual ~BookDisplayInterface() = default;

    // Set-up once the main window's panes exist; host is not owned.
    virtual void awakeWithHost(BookDisplayHost *host) { (void)host; }
    // The editor's main view (side panel pane above the spread editor), shown in the centre pane.
    virtual QWidget *view() = 0;
    // The page list with the order and back buttons, shown in the right pane.
    virtual QWidget *sidePanelView() = 0;
    virtual void activateForProduct(const BRProductPtr &product) = 0;
    virtual void activateForProductWithImages(const BRProductPtr &product, const QVariantList &images) = 0;
    virtual void deactivate() = 0;

    // The edited book.
    virtual bool bookIsModified() const = 0;
    virtual QString bookPath() const = 0;
    virtual bool bookSavedInOldFormat() const { return false; }
    virtual int bookPageCount() const = 0;

    virtual QWidget *bookView() = 0;
    virtual bool saveBookWithError(Error *error) = 0;
    virtual bool saveBookAtPath(const QString &path, bool asPackage, Error *error) = 0;
    virtual void loadBookAtPath(const QString &path) = 0;
    virtual void showDetailViewForCartItem(const QVariant &cartItem) = 0;
    virtual void addImagesWithAttributesToBook(const QVariantList &images) = 0;

    // Menu commands.
    virtual void showBookPreview() {}
    virtual void autoFill() {}
    virtual void showNextPage() {}
    virtual void showPreviousPage() {}
    virtual void toggleBookCutAreas() {}
    virtual void splitDoublePage() {}
    virtual void combineToDoublePage() {}
    virtual void openStylesDrawerAtIndex(int) {}
    virtual bool useQuillet() const { return false; }
    virtual void setUseQuillet(bool) {}
    virtual bool quilletAvailable() const { return false; }
    virtual bool hasVisibleCutAreas() const { return false; }
    virtual int indexOfPage() const { return 0; }
    // Whether the editor enables the menu command of that action name.
    virtual bool validateMenuItem(const QString &) const { return false; }
    virtual void setKeyViewForAfterLast(QWidget *) {}
    virtual bool willShowProductInfo() const { return true; }
    virtual void showProductInfo() {}
};
