/*
 * Loads a photo book into a cart item and keeps two separate copies of it. One copy answers for
 * the product and the picture list, the other for the check on invalid files. setBook fills both,
 * and prepareForOrder makes the second again from the first, so the check sees the current book
 * only after one of these has run.
 */
#include "model/cart/LMBookCartItem.h"

#include "designer/BRBook.h"
#include "designer/BRDPhotoElement.h"
#include "helpers/LMLog.h"
#include "model/product/BRProductBookAdapter.h"

#include <QDir>
#include <QFileInfo>

LMBookCartItem::LMBookCartItem() = default;
LMBookCartItem::~LMBookCartItem() = default;

std::shared_ptr<LMBookCartItem> LMBookCartItem::initWithBookAtPath(const QString &path, const QVariantMap &options,
                                                                   Error *error)
{
    auto item = create();
    // 1. A book moved along with the cart lies beside it.
    QString bookPath = path;
    const QString root = options.value(BRVKTRootPathAttribute).toString();
    // With root /a/cart and path /b/x.book missing, /a/x.book is tried; if that is missing too,
    // the load runs on the path as given.
    if (!QFileInfo::exists(bookPath) && !root.isEmpty()) {
        const QString beside = QFileInfo(root).absolutePath() + u'/' + QFileInfo(path).fileName();
        if (QFileInfo::exists(beside))
            bookPath = beside;
    }
    // 2. Load the book.
    if (const BRBookPtr book = BRBook::bookWithPath(bookPath, error))
        item->setBook(book);
    return item;
}

BRProductPtr LMBookCartItem::product() const
{
    return m_book ? BRProductBookAdapter::productOf(m_book->product()) : nullptr;
}

void LMBookCartItem::setOrderBook(const BRBookPtr &book)
{
    // The member holds a copy, so passing the same source book again copies it anew; only the held
    // copy itself, or null on null, stops here.
    if (book == m_orderBook)
        return;
    m_orderBook = book ? book->copy() : nullptr;
    if (m_orderBook && m_orderBook->photoBookElement())
        LMLogDebug("Order book is %@", m_orderBook->photoBookElement()->descriptionWithLevel(0));
}

void LMBookCartItem::setBook(const BRBookPtr &book)
{
    LMLogTrace("setBook!!!");
    setOrderBook(book);
    // The order copy is renewed before this test, so setting the held book again still refreshes
    // it.
    if (book == m_book)
        return;
    m_book = book ? book->copy() : nullptr;
    updateEstimatedSize();
}

void LMBookCartItem::prepareForOrder()
{
    // A fresh copy even when the book is unchanged.
    m_orderBook.reset();
    setOrderBook(m_book);
}

bool LMBookCartItem::checkForInvalidFiles(QStringList *missing) const
{
    return checkPhotosOfDesign(m_orderBook ? m_orderBook->photoBookElement() : nullptr, missing);
}

QList<BRDPhotoElementPtr> LMBookCartItem::photoElementsForFiles() const
{
    LMLogDebug("book");
    const BRDElementPtr root = m_book ? m_book->photoBookElement() : nullptr;
    return root ? root->allPhotoElements() : QList<BRDPhotoElementPtr>();
}
