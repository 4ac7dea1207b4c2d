// Saving the book, leaving the editor and the order button.
#include "editors/BookDisplay.h"

#include "chrome/LMResizableTitleView.h"
#include "editors/BookDisplayHost.h"
#include "editors/BookDisplayWindow.h"
#include "helpers/LMLocalizedString.h"
#include "helpers/LMRunAlertPanel.h"
#include "helpers/LMStatusViewController.h"
#include "model/cart/BRShoppingCart.h"
#include "model/cart/LMBookCartItem.h"

namespace {
const QString kSavingPhotobook = QStringLiteral("Saving Photobook");

QString savingText(const char *key)
{
    return LMLocalizedString(QString::fromUtf8(key));
}

// The save question of leaving and ordering; true when the book may go on.
bool askToSaveModifiedBook(BookDisplay &display, BookDisplayHost *host)
{
    const BRBookPtr book = display.book();
    if (!book || !book->isModified())
        return true;
    const int answer = LMRunAlertPanel(savingText("Save Photobook"),
                                       savingText("If you leave the photobook designer without saving, your changes will be lost."),
                                       savingText("Save"), savingText("Cancel"), QString());
    if (answer != LMAlertDefaultReturn)
        return false;
    Error error;
    if (!book->bookPath().isEmpty())
        display.saveBookWithError(&error);
    else if (host)
        host->savePhotoBookAsWithError(&error);
    if (book->isModified()) {
        if (!error.isNull() && host)
            host->presentBookError(error);
        return false;
    }
    return true;
}
} // namespace

bool BookDisplay::saveBookWithError(Error *error)
{
    return saveBookAtPath(QString(), false, error);
}

bool BookDisplay::saveBookAtPath(const QString &path, bool asPackage, Error *error)
{
    if (!m_book)
        return false;
    LMStatusViewController::sharedController()->startLongRunAction(kSavingPhotobook, m_window->mDesignerTitleView);
    const bool saved = path.isEmpty() ? m_book->save(error) : m_book->saveAtPath(path, asPackage, error);
    LMStatusViewController::sharedController()->stopLongRunAction();
    return saved;
}

void BookDisplay::showListView()
{
    // 1.
    if (!m_returnToCartView || !m_editingCartItem) {
        if (m_host && m_host->revertPhotoBookDesignerViews())
            m_returnToCartView = false;
        return;
    }
    // 3.
    if (!askToSaveModifiedBook(*this, m_host))
        return;
    // 4.
    const BRBookPtr oldBook = m_editingCartItem->book();
    if (m_book)
        m_editingCartItem->setBook(m_book);
    if (m_host && m_host->revertPhotoBookDesignerViewsToCart()) {
        m_returnToCartView = false;
        m_editingCartItem.reset();
    } else {
        m_editingCartItem->setBook(oldBook);
    }
}

void BookDisplay::addToCart()
{
    if (!m_book || !askToSaveModifiedBook(*this, m_host))
        return;
    auto item = LMBookCartItem::create();
    item->setBook(m_book);
    item->setCount(1);
    BRShoppingCart::sharedShoppingCart()->addItem(item);
    if (!m_host || !m_host->revertPhotoBookDesignerViewsToCart())
        BRShoppingCart::sharedShoppingCart()->removeItem(item);
}
