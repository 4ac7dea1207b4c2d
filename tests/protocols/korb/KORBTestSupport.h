#pragma once

#include "protocols/korb/KORBProtocol.h"
#include "protocols/korb/KORBService.h"

#include "protocols/http/LMHTTPExchange.h"

#include "platform/Error.h"
#include "support/FakeLab.h"

namespace korbtest {

// A protocol on version 1.2 of operator 7 with the locale "de_DE", pointed at
// the fake lab under name (over plain HTTP unless base names another of its addresses).
inline void configure(KORBProtocol &protocol, const QString &name, const QString &base = FakeLab::shared().http())
{
    KORBService::setTypesNamespace(QStringLiteral("urn:lumaro:fakelab:korb"));
    protocol.attributes()->insert(KORBVersionKey, QStringLiteral("1.2"));
    protocol.attributes()->insert(KORBServiceURLKey, FakeLab::prefixed(base, name) + QStringLiteral("/korb/service"));
    protocol.attributes()->insert(KORBOperatorKey,
                                  QVariantMap{{QStringLiteral("id"), QStringLiteral("7")}, {QStringLiteral("locale"), QStringLiteral("de_DE")}});
}

// configure (on that service version), then a session at the lab; false when none opened.
inline bool openSession(KORBProtocol &protocol, const QString &name, const QString &version = QStringLiteral("1.2"),
                        const QString &base = FakeLab::shared().http())
{
    configure(protocol, name, base);
    protocol.attributes()->insert(KORBVersionKey, version);
    Error error;
    protocol.createSession(&error);
    return error.isNull() && protocol.session().has_value();
}

// A shop model whose only payment is by card (VISA), for mail orders.
inline QVariantMap cardShopModel()
{
    return {{"paymentMethods", QVariantMap{{"priceModelID", "default"}, {"inputSourceID", 0}, {"shippingID", 888},
                                           {"paymentID", 3}, {"paymentFees", QString()}}},
            {"creditCardBrands", QVariantMap{{"ID", "1"}, {"abstractName", "VISA"}, {"internationalTitle", "Visa"},
                                             {"priceModelID", "default"}}}};
}

// The order pays by this card, with the card shop model in place of the lab's.
inline void payByCard(KORBProtocol &protocol, const QString &number, const QString &code, const QString &holder)
{
    protocol.setShopModel(cardShopModel());
    protocol.setPaymentType(TMSPaymentCreditCard);
    protocol.setPaymentData({{"brand", "VISA"}, {"number", number}, {"cvv", code}, {"holder", holder},
                             {"month", "12"}, {"year", "2031"}});
}

// What of sent is missing from body, or of notSent is in it; empty when all is as expected.
inline QString unexpectedInBody(const QString &body, const QStringList &sent, const QStringList &notSent)
{
    for (const QString &part : sent)
        if (!body.contains(part))
            return part + QStringLiteral(" not in ") + body;
    for (const QString &part : notSent)
        if (body.contains(part))
            return part + QStringLiteral(" in ") + body;
    return {};
}

// The body of the last request the fake lab recorded under name.
inline QString lastBody(const QString &name)
{
    return FakeLab::shared().lastRecord(name).value(QStringLiteral("body")).toString();
}

// The HTTP status of a GET of the page, as the customer's browser opens the lab's payment form.
inline long openPage(const QUrl &page)
{
    LMHTTPExchange::Request request;
    request.url = page;
    request.get = true;
    return LMHTTPExchange::perform(request).status;
}

} // namespace korbtest
