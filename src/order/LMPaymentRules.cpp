#include "order/LMPaymentRules.h"

namespace {

const QList<LMPaymentRules::Offer> &paymentRulesTable()
{
    using R = LMPaymentRules;
    static const QList<R::Offer> table{
        {1, QStringLiteral("Credit card"), R::CardPage},
        {0, QStringLiteral("Pickup"), R::CardPage},
        {2, QStringLiteral("Debit"), R::BankPage},
        {3, QStringLiteral("Invoice"), R::InvoicePage},
        {5, QStringLiteral("Form based credit card"), R::ExternalPage},
        {7, QStringLiteral("Web Banking"), R::ExternalPage},
        {6, QStringLiteral("IDEAL"), R::ExternalPage},
        {4, QStringLiteral("Cash On Delivery"), R::NoSubPage},
        {8, QStringLiteral("PayPal"), R::ExternalPage},
    };
    return table;
}

bool paymentRulesOffers(const QVariantList &codes, int code)
{
    for (const QVariant &c : codes)
        if (c.toInt() == code)
            return true;
    return false;
}

} // namespace

QList<LMPaymentRules::Offer> LMPaymentRules::offers(const QVariantList &labCodes)
{
    QList<Offer> offered;
    for (const Offer &offer : paymentRulesTable())
        if (paymentRulesOffers(labCodes, offer.code))
            offered << offer;
    return offered;
}

int LMPaymentRules::subPageForCode(int code)
{
    for (const Offer &offer : paymentRulesTable())
        if (offer.code == code)
            return offer.subPage;
    return NoSubPage;
}

QString LMPaymentRules::summaryKeyForTag(int tag)
{
    if (tag < 1 || tag > 8)
        return {};
    for (const Offer &offer : paymentRulesTable())
        if (offer.code == tag)
            return offer.title;
    return {};
}

bool LMPaymentRules::cardIsValid(const Card &c)
{
    return (c.brand + c.holder + c.number + c.month + c.year + c.cvv).size() >= 6 && c.cvv.size() == 3;
}

bool LMPaymentRules::bankIsValid(const Bank &b, const QString &customerCountryISO)
{
    const qsizetype wanted = customerCountryISO == QStringLiteral("AT") ? 5 : 8;
    return (b.holder + b.number + b.bankCode + b.bankName).size() >= 6 && b.bankCode.size() == wanted;
}

int LMPaymentRules::pickupPaymentType(const QVariantList &labCodes)
{
    if (paymentRulesOffers(labCodes, 0) || labCodes.isEmpty())
        return 0;
    return labCodes.last().toInt();
}

QVariantMap LMPaymentRules::cardRecord(const Card &c)
{
    return {{QStringLiteral("brand"), c.brand}, {QStringLiteral("holder"), c.holder},
            {QStringLiteral("number"), c.number}, {QStringLiteral("month"), c.month},
            {QStringLiteral("year"), c.year},     {QStringLiteral("cvv"), c.cvv}};
}

QVariantMap LMPaymentRules::bankRecord(const Bank &b)
{
    return {{QStringLiteral("holder"), b.holder},
            {QStringLiteral("number"), b.number},
            {QStringLiteral("bankCode"), b.bankCode},
            {QStringLiteral("bankName"), b.bankName}};
}
