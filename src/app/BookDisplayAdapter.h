#pragma once

#include <memory>

#include "app/BookDisplayInterface.h"

class BookDisplay;
class BookDisplayHost;

// The main window's photo book editor: the editor's main view for the
// centre pane and its page list view for the right pane. The editor is made
// when first used: a start that shows another screen first does without it.
// Main thread only.
class BookDisplayAdapter : public BookDisplayInterface
{
public:
    BookDisplayAdapter();
    ~BookDisplayAdapter() override;

    // The editor, made (and set up, once the main window is) on first use.
    BookDisplay *display() const;
    bool isBuilt() const { return m_display != nullptr; }

    void awakeWithHost(BookDisplayHost *host) override;
    QWidget *view() override;
    QWidget *sidePanelView() override;
    void activateForProduct(const BRProductPtr &product) override;
    void activateForProductWithImages(const BRProductPtr &product, const QVariantList &images) override;
    void deactivate() override;

    bool bookIsModified() const override;
    QString bookPath() const override;
    bool bookSavedInOldFormat() const override;
    int bookPageCount() const override;

    QWidget *bookView() override;
    bool saveBookWithError(Error *error) override;
    bool saveBookAtPath(const QString &path, bool asPackage, Error *error) override;
    void loadBookAtPath(const QString &path) override;
    void showDetailViewForCartItem(const QVariant &cartItem) override;
    void addImagesWithAttributesToBook(const QVariantList &images) override;

    bool useQuillet() const override;
    void setUseQuillet(bool use) override;
    bool quilletAvailable() const override;
    int indexOfPage() const override;
    void showNextPage() override;
    void showPreviousPage() override;
    void showBookPreview() override;
    void splitDoublePage() override;
    void combineToDoublePage() override;
    void autoFill() override;
    void toggleBookCutAreas() override;
    void openStylesDrawerAtIndex(int index) override;
    bool hasVisibleCutAreas() const override;
    bool validateMenuItem(const QString &action) const override;
    void setKeyViewForAfterLast(QWidget *view) override;
    bool willShowProductInfo() const override;
    void showProductInfo() override;

private:
    BookDisplayHost *m_host = nullptr;
    mutable std::unique_ptr<BookDisplay> m_display;
};
