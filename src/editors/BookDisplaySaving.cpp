// Saving the book, leaving the editor and the order button. The checks
// and the save question live in the order checks, the timer in the
// autosave; the save itself runs on a saving thread of its own.
#include "editors/BookDisplay.h"

#include <QPushButton>

#include "chrome/LMResizableTitleView.h"
#include "editors/BookDisplayHost.h"
#include "editors/BookDisplayWindow.h"
#include "editors/LMBookOrderChecks.h"
#include "editors/LMBookSaveJob.h"
#include "helpers/LMLog.h"
#include "model/cart/LMBookCartItem.h"

bool BookDisplay::saveBookWithError(Error *error)
{
    return saveBookAtPath(QString(), false, error);
}

bool BookDisplay::saveBookAtPath(const QString &path, bool asPackage, Error *error)
{
    if (!m_book)
        return false;
    LMBookSaveJob job(window(), m_window->mDesignerTitleView);
    return path.isEmpty() ? job.save(*m_book, error) : job.saveAtPath(*m_book, path, asPackage, error);
}

void BookDisplay::saveBook()
{
    if (!m_book || !m_host)
        return;
    LMLogDebug("saving the photo book");
    Error error;
    const bool saved = m_book->bookPath().isEmpty() ? m_host->savePhotoBookAsWithError(&error)
                                                    : m_host->savePhotoBookWithError(&error);
    if (!saved && !error.isNull())
        m_host->presentBookError(error);
}

bool BookDisplay::isBusy() const
{
    return isLoading() || LMBookSaveJob::isSaving();
}

QWidget *BookDisplay::window() const
{
    QWidget *view = m_window->mMainView;
    return view ? view->window() : nullptr;
}

bool BookDisplay::savePhotoBookAs(Error *error)
{
    return m_host && m_host->savePhotoBookAsWithError(error);
}

bool BookDisplay::revertPhotoBookDesignerViewsToCategory(int category)
{
    if (!m_host)
        return false;
    return category == LMBookOrderChecks::CartCategory ? m_host->revertPhotoBookDesignerViewsToCart()
                                                        : m_host->revertPhotoBookDesignerViews();
}

void BookDisplay::presentError(const Error &error)
{
    if (m_host)
        m_host->presentBookError(error);
}

void BookDisplay::showListView()
{
    // 1. and 2. (the main window asks about unsaved changes itself)
    if (!m_returnToCartView || !m_editingCartItem) {
        if (m_host && m_host->revertPhotoBookDesignerViews())
            m_returnToCartView = false;
        return;
    }
    // 3. and 4. The cart item takes the book back.
    const std::shared_ptr<LMBookCartItem> item = m_editingCartItem;
    if (m_orderChecks->returnToCart(item)) {
        m_returnToCartView = false;
        m_editingCartItem.reset();
    }
}

void BookDisplay::addToCart()
{
    m_orderChecks->addToCart();
}
