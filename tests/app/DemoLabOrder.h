#pragma once

// Sends the shared cart to a DODI demo lab the way the order wizard does,
// without its pages: a session, a new customer who logs in, mail delivery and
// card payment, then the order images, the declaration and the upload. The
// screens' end-to-end tests then compare what the lab received with what was
// written.
#include <QtTest>

#include <QCryptographicHash>

#include "model/cart/BRShoppingCart.h"
#include "model/protocol/TMSProtocolDelegate.h"
#include "platform/Error.h"
#include "protocols/dodi/BRXTCIData.h"
#include "protocols/dodi/DODICore.h"
#include "protocols/dodi/DODIProtocol.h"

namespace demolaborder {

class UploadWatch : public TMSProtocolDelegate
{
public:
    void protocolUploadFinishedSuccessfully(bool success, const Error *, const QVariant &) override
    {
        ++finishes;
        succeeded = success;
    }
    int finishes = 0;
    bool succeeded = false;
};

inline QString sha256(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// A customer the lab does not know yet; the holder of the card is the
// customer. Fails the running test where a step fails.
inline void sendCart(DODIProtocol *protocol, const QVariantMap &customer, const QString &orderFolder)
{
    DODICore &core = protocol->core();
    Error error;
    QCOMPARE(core.dodi2_request(&error), 0);
    QCOMPARE(core.session_request(&error), 0);
    protocol->registerUser(customer, &error);
    QVERIFY2(error.isNull(), qPrintable(error.localizedDescription()));
    protocol->loginUser(customer, &error);
    QVERIFY2(error.isNull(), qPrintable(error.localizedDescription()));
    protocol->attributes()->insert(DODIDeliveryType, QStringLiteral("1"));
    protocol->setPaymentType(TMSPaymentCreditCard);
    const QString holder = customer.value(QStringLiteral("firstname")).toString() + u' '
        + customer.value(QStringLiteral("lastname")).toString();
    protocol->setPaymentData({{"brand", "VISA"}, {"holder", holder}, {"number", "4111111111111111"},
                              {"month", "7"}, {"year", "2029"}, {"cvv", "123"}});
    BRShoppingCart *cart = BRShoppingCart::sharedShoppingCart();
    protocol->createOrderImagesForCart(cart, orderFolder, &error);
    QVERIFY2(error.isNull(), qPrintable(error.localizedDescription()));
    protocol->createOrderForCart(cart, &error);
    QVERIFY2(error.isNull(), qPrintable(error.localizedDescription()));
    UploadWatch watch;
    QVERIFY(protocol->startUpload(&watch, &error).isValid());
    QTRY_VERIFY_WITH_TIMEOUT(watch.finishes > 0, 60000);
    QVERIFY(watch.succeeded);
}

} // namespace demolaborder
