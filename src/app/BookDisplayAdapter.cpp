#include "app/BookDisplayAdapter.h"

#include "designer/BRBook.h"
#include "editors/BRDBookView.h"
#include "editors/BookDisplay.h"
#include "model/cart/LMBookCartItem.h"

BookDisplayAdapter::BookDisplayAdapter()
    : m_display(std::make_unique<BookDisplay>())
{
}

BookDisplayAdapter::~BookDisplayAdapter() = default;

void BookDisplayAdapter::awakeWithHost(BookDisplayHost *host)
{
    m_display->setHost(host);
    m_display->awakeFromNib();
}

QWidget *BookDisplayAdapter::view()
{
    return m_display->mainView();
}

QWidget *BookDisplayAdapter::sidePanelView()
{
    return m_display->rightView();
}

void BookDisplayAdapter::activateForProduct(const BRProductPtr &product)
{
    m_display->activateForProduct(product);
}

void BookDisplayAdapter::activateForProductWithImages(const BRProductPtr &product, const QVariantList &images)
{
    m_display->activateForProduct(product, images);
}

void BookDisplayAdapter::deactivate()
{
    m_display->deactivate();
}

bool BookDisplayAdapter::bookIsModified() const
{
    return m_display->book() && m_display->book()->isModified();
}

QString BookDisplayAdapter::bookPath() const
{
    return m_display->book() ? m_display->book()->bookPath() : QString();
}

bool BookDisplayAdapter::bookSavedInOldFormat() const
{
    return m_display->book() && m_display->book()->savedInOldFormat();
}

int BookDisplayAdapter::bookPageCount() const
{
    return m_display->book() ? int(m_display->book()->pages().size()) : 0;
}

QWidget *BookDisplayAdapter::bookView()
{
    return m_display->designView();
}

bool BookDisplayAdapter::saveBookWithError(Error *error)
{
    return m_display->saveBookWithError(error);
}

bool BookDisplayAdapter::saveBookAtPath(const QString &path, bool asPackage, Error *error)
{
    return m_display->saveBookAtPath(path, asPackage, error);
}

void BookDisplayAdapter::loadBookAtPath(const QString &path)
{
    m_display->loadBookAtPath(path);
}

void BookDisplayAdapter::showDetailViewForCartItem(const QVariant &cartItem)
{
    m_display->showDetailViewForCartItem(
        std::dynamic_pointer_cast<LMBookCartItem>(cartItem.value<BRCartItemPtr>()));
}

void BookDisplayAdapter::addImagesWithAttributesToBook(const QVariantList &images)
{
    m_display->addImagesWithAttributesToBook(images);
}

bool BookDisplayAdapter::useQuillet() const
{
    return m_display->useQuillet();
}

void BookDisplayAdapter::setUseQuillet(bool use)
{
    m_display->setUseQuillet(use);
}

bool BookDisplayAdapter::quilletAvailable() const
{
    return m_display->quilletAvailable();
}

int BookDisplayAdapter::indexOfPage() const
{
    return m_display->indexOfPage();
}

void BookDisplayAdapter::showNextPage()
{
    m_display->showNextPage();
}

void BookDisplayAdapter::showPreviousPage()
{
    m_display->showPreviousPage();
}

void BookDisplayAdapter::showBookPreview()
{
    m_display->showBookPreview();
}

void BookDisplayAdapter::splitDoublePage()
{
    m_display->splitDoublePage();
}

void BookDisplayAdapter::combineToDoublePage()
{
    m_display->combineToDoublePage();
}

void BookDisplayAdapter::autoFill()
{
    m_display->autoFill();
}

void BookDisplayAdapter::toggleBookCutAreas()
{
    m_display->toggleBookCutAreas();
}

void BookDisplayAdapter::openStylesDrawerAtIndex(int index)
{
    m_display->openStylesDrawerAtIndex(index);
}

bool BookDisplayAdapter::hasVisibleCutAreas() const
{
    return m_display->hasVisibleCutAreas();
}

bool BookDisplayAdapter::validateMenuItem(const QString &action) const
{
    return m_display->validateMenuItem(action);
}

void BookDisplayAdapter::setKeyViewForAfterLast(QWidget *view)
{
    m_display->setKeyViewForAfterLast(view);
}

bool BookDisplayAdapter::willShowProductInfo() const
{
    return m_display->willShowProductInfo();
}

void BookDisplayAdapter::showProductInfo()
{
    m_display->showProductInfo();
}
