/*
 * Stands between the main window and the photo book editor, forwarding nearly every call
 * unchanged. All of them go through display(), which builds the editor at the first request, so
 * even a plain question such as bookPath() creates it; isBuilt() tells without doing so. The host
 * may arrive before or after the editor is built, and set-up waits until both are there. The
 * answers about the book fall back to neutral values while none is edited.
 */
#include "app/BookDisplayAdapter.h"

#include "designer/BRBook.h"
#include "editors/BRDBookView.h"
#include "editors/BookDisplay.h"
#include "model/cart/LMBookCartItem.h"

BookDisplayAdapter::BookDisplayAdapter() = default;

// Defined here because the header only forward-declares BookDisplay, and unique_ptr needs the full
// type to delete it.
BookDisplayAdapter::~BookDisplayAdapter() = default;

BookDisplay *BookDisplayAdapter::display() const
{
    // The member is mutable so that const questions can build the editor too. Without a host it is
    // returned not yet set up, and awakeWithHost() catches up later.
    if (!m_display) {
        m_display = std::make_unique<BookDisplay>();
        if (m_host) {
            m_display->setHost(m_host);
            m_display->awakeFromNib();
        }
    }
    return m_display.get();
}

void BookDisplayAdapter::awakeWithHost(BookDisplayHost *host)
{
    m_host = host;
    // An editor already built missed its set-up in display() and gets it now. Otherwise
    // remembering the host is enough; building the editor here would defeat the late creation.
    if (m_display) {
        m_display->setHost(host);
        m_display->awakeFromNib();
    }
}

QWidget *BookDisplayAdapter::view()
{
    return display()->mainView();
}

QWidget *BookDisplayAdapter::sidePanelView()
{
    return display()->rightView();
}

void BookDisplayAdapter::activateForProduct(const BRProductPtr &product)
{
    display()->activateForProduct(product);
}

void BookDisplayAdapter::activateForProductWithImages(const BRProductPtr &product, const QVariantList &images)
{
    display()->activateForProduct(product, images);
}

void BookDisplayAdapter::deactivate()
{
    display()->deactivate();
}

bool BookDisplayAdapter::bookIsModified() const
{
    // The book is checked first, since the editor may have none; the answer is then false.
    return display()->book() && display()->book()->isModified();
}

QString BookDisplayAdapter::bookPath() const
{
    return display()->book() ? display()->book()->bookPath() : QString();
}

bool BookDisplayAdapter::bookSavedInOldFormat() const
{
    return display()->book() && display()->book()->savedInOldFormat();
}

int BookDisplayAdapter::bookPageCount() const
{
    return display()->book() ? int(display()->book()->pages().size()) : 0;
}

QWidget *BookDisplayAdapter::bookView()
{
    return display()->designView();
}

bool BookDisplayAdapter::saveBookWithError(Error *error)
{
    return display()->saveBookWithError(error);
}

bool BookDisplayAdapter::saveBookAtPath(const QString &path, bool asPackage, Error *error)
{
    return display()->saveBookAtPath(path, asPackage, error);
}

void BookDisplayAdapter::loadBookAtPath(const QString &path)
{
    display()->loadBookAtPath(path);
}

void BookDisplayAdapter::showDetailViewForCartItem(const QVariant &cartItem)
{
    // The variant carries the general cart item type. An item that is not a book, or a variant
    // holding something else, turns into a null pointer, and the editor is called with that.
    display()->showDetailViewForCartItem(
        std::dynamic_pointer_cast<LMBookCartItem>(cartItem.value<BRCartItemPtr>()));
}

void BookDisplayAdapter::addImagesWithAttributesToBook(const QVariantList &images)
{
    display()->addImagesWithAttributesToBook(images);
}

bool BookDisplayAdapter::useQuillet() const
{
    return display()->useQuillet();
}

void BookDisplayAdapter::setUseQuillet(bool use)
{
    display()->setUseQuillet(use);
}

bool BookDisplayAdapter::quilletAvailable() const
{
    return display()->quilletAvailable();
}

int BookDisplayAdapter::indexOfPage() const
{
    return display()->indexOfPage();
}

void BookDisplayAdapter::showNextPage()
{
    display()->showNextPage();
}

void BookDisplayAdapter::showPreviousPage()
{
    display()->showPreviousPage();
}

void BookDisplayAdapter::showBookPreview()
{
    display()->showBookPreview();
}

void BookDisplayAdapter::splitDoublePage()
{
    display()->splitDoublePage();
}

void BookDisplayAdapter::combineToDoublePage()
{
    display()->combineToDoublePage();
}

void BookDisplayAdapter::autoFill()
{
    display()->autoFill();
}

void BookDisplayAdapter::toggleBookCutAreas()
{
    display()->toggleBookCutAreas();
}

void BookDisplayAdapter::openStylesDrawerAtIndex(int index)
{
    display()->openStylesDrawerAtIndex(index);
}

bool BookDisplayAdapter::hasVisibleCutAreas() const
{
    return display()->hasVisibleCutAreas();
}

bool BookDisplayAdapter::validateMenuItem(const QString &action) const
{
    return display()->validateMenuItem(action);
}

void BookDisplayAdapter::setKeyViewForAfterLast(QWidget *view)
{
    display()->setKeyViewForAfterLast(view);
}

bool BookDisplayAdapter::willShowProductInfo() const
{
    return display()->willShowProductInfo();
}

void BookDisplayAdapter::showProductInfo()
{
    display()->showProductInfo();
}
