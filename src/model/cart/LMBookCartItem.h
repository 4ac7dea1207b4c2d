#pragma once

#include "model/cart/BRCartItem.h"

class BRBook;
using BRBookPtr = std::shared_ptr<BRBook>;

// The cart item of a photo book file: its own copy of the book as it was put
// into the cart, and a frozen copy for ordering, renewed just before an
// order is made so that later editing does not change what is ordered.
// Main thread; the order thread reads the order book.
class LMBookCartItem : public BRCartItem
{
    Q_OBJECT

public:
    LMBookCartItem();
    ~LMBookCartItem() override;
    static std::shared_ptr<LMBookCartItem> create() { return std::make_shared<LMBookCartItem>(); }

    // The item of the book file at path; when nothing is there, the file of
    // that name beside the cart (options' BRVKTRootPathAttribute). The item
    // holds no book when it cannot be loaded (the error says why).
    static std::shared_ptr<LMBookCartItem> initWithBookAtPath(const QString &path, const QVariantMap &options,
                                                              Error *error);

    // The book's product.
    BRProductPtr product() const override;
    BRBookPtr orderBook() const { return m_orderBook; }
    void setOrderBook(const BRBookPtr &book);
    BRBookPtr book() const { return m_book; }
    void setBook(const BRBookPtr &book);
    void prepareForOrder() override;
    bool checkForInvalidFiles(QStringList *missing) const override;

protected:
    bool createVktData(pugi::xml_node &parent, const QVariantMap &options, Error *error) override;
    QList<std::shared_ptr<BRDPhotoElement>> photoElementsForFiles() const override;

private:
    BRBookPtr m_book;
    BRBookPtr m_orderBook;
};
