#pragma once

// What the KORB order tests share: the delegate that hears an upload, and
// the designs of the products they order.
#include "model/cart/CartTestSupport.h"

#include "designer/BRDPageElement.h"
#include "designer/BRDPrintElement.h"
#include "model/protocol/TMSProtocolDelegate.h"
#include "platform/MainThread.h"

#include <QFileInfo>

#include <functional>

namespace korbtest {

// Keeps what the protocol tells it, checking that it hears it on the main thread.
class UploadDelegate : public TMSProtocolDelegate
{
public:
    void protocolUploadReachedKiloBytes(qint64 bytes, double percent) override
    {
        onMainThread &= platform::isMainThread();
        reports.append({bytes, percent});
    }
    void protocolUploadFinishedSuccessfully(bool success, const Error *error, const QVariant &info) override
    {
        onMainThread &= platform::isMainThread();
        finished = true;
        succeeded = success;
        code = error ? error->code() : 0;
        suggestion = error ? error->localizedRecoverySuggestion() : QString();
        this->info = info;
    }
    void protocolUploadStartedForImage(const QVariantMap &image) override
    {
        onMainThread &= platform::isMainThread();
        paths.append(image.value(QStringLiteral("path")).toString());
        started.append(QFileInfo(paths.last()).fileName());
    }
    void protocolNeedsFormPayment() override
    {
        onMainThread &= platform::isMainThread();
        ++formPayments;
        if (onFormPayment)
            onFormPayment();
    }

    QList<QPair<qint64, double>> reports;
    // The files whose upload started: their names, and their paths in the order folder.
    QStringList started;
    QStringList paths;
    bool finished = false;
    bool succeeded = false;
    int code = 0;
    QString suggestion;
    QVariant info;
    int formPayments = 0;
    bool onMainThread = true;
    // What the customer does while the upload waits for the form payment.
    std::function<void()> onFormPayment;
};

// A page with one side holding a frame of 50 × 40 mm per path.
inline BRDElementPtr pageWithFrames(const QStringList &paths)
{
    const auto page = BRDPageElement::create();
    page->setSize(QSizeF(200, 100));
    const BRDPrintElementPtr side = BRDPrintElement::create();
    side->setSize(QSizeF(200, 100));
    side->setCenter(QPointF(100, 50));
    page->addChild(side);
    for (const QString &path : paths)
        carttest::addFrame(side, QPointF(25, 20), QSizeF(50, 40), path);
    return page;
}

// A photo book of the product with one page of the pictures, ordered once.
inline std::shared_ptr<LMBookCartItem> photoBook(const BRProductPtr &product, const QStringList &paths)
{
    const BRDElementPtr root = BRDElement::create();
    root->setType(BRDElement::PhotobookType);
    root->addChild(pageWithFrames(paths));
    const BRBookPtr book = BRBook::create();
    book->BR_setProduct(BRProductBookAdapter::adapterForProduct(product));
    book->setPhotoBookElement(root);
    const auto item = LMBookCartItem::create();
    item->setBook(book);
    item->setOrderBook(book);
    item->setCount(1);
    return item;
}

} // namespace korbtest
