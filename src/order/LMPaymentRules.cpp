/*
 * Holds the payment rules as one table and a set of functions without state. The table links a
 * lab's payment code to its title key and its sub-page, and offers, sub-page lookup and summary
 * text all read from it. The wrong-field functions go through the entries in a fixed order and
 * return the first that fails, which messageKeyForField turns into a sentence. The record
 * functions then put the data into maps for the lab.
 */
#include "order/LMPaymentRules.h"

namespace {

// The order of the rows is the order in which the customer sees the offers, so it is not sorted by
// code. Each code may stand here once, as the lookups stop at the first match.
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

// Codes are compared as integers, so "3" matches 3, and an entry that is no number counts as 0.
bool paymentRulesOffers(const QVariantList &codes, int code)
{
    for (const QVariant &c : codes)
        if (c.toInt() == code)
            return true;
    return false;
}

} // namespace

// Walks the table and not the lab's list: codes 3, 1, 1, 99 give credit card, then invoice.
// Duplicates appear once and unknown codes are dropped.
QList<LMPaymentRules::Offer> LMPaymentRules::offers(const QVariantList &labCodes)
{
    QList<Offer> offered;
    for (const Offer &offer : paymentRulesTable())
        if (paymentRulesOffers(labCodes, offer.code))
            offered << offer;
    return offered;
}

// An unknown code gets the same answer as cash on delivery, NoSubPage.
int LMPaymentRules::subPageForCode(int code)
{
    for (const Offer &offer : paymentRulesTable())
        if (offer.code == code)
            return offer.subPage;
    return NoSubPage;
}

// The range check keeps out tag 0, which has a row in the table but no summary text.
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

// Only the exact code "AT" asks for five characters; an empty or different country asks for eight.
bool LMPaymentRules::bankIsValid(const Bank &b, const QString &customerCountryISO)
{
    const qsizetype wanted = customerCountryISO == QStringLiteral("AT") ? 5 : 8;
    return (b.holder + b.number + b.bankCode + b.bankName).size() >= 6 && b.bankCode.size() == wanted;
}

// Codes 3, 5 give 5; codes 3, 0 give 0. An empty list gives 0 too, which also keeps last() from
// being called on it.
int LMPaymentRules::pickupPaymentType(const QVariantList &labCodes)
{
    if (paymentRulesOffers(labCodes, 0) || labCodes.isEmpty())
        return 0;
    return labCodes.last().toInt();
}

bool LMPaymentRules::carriesData(int code)
{
    return code == 1 || code == 2;
}

// Only blanks and dashes are taken out. Other characters stay in, so the digit check in
// wrongCardField still finds them.
QString LMPaymentRules::cardDigits(const QString &number)
{
    QString digits = number;
    digits.remove(u' ').remove(u'-');
    return digits;
}

LMPaymentRules::Field LMPaymentRules::wrongCardField(const Card &c, const QDate &today)
{
    if (c.holder.trimmed().isEmpty())
        return Field::CardHolder;
    const QString digits = cardDigits(c.number);
    bool allDigits = digits.size() >= 12 && digits.size() <= 19;
    int sum = 0;
    for (qsizetype i = 0; allDigits && i < digits.size(); ++i) {
        // Counts from the right, so the check digit is at i = 0 and every second digit is doubled,
        // with 9 taken off above 9: 7 becomes 14, then 5. The sum has to be a multiple of ten. A
        // character that is no digit ends the loop and fails the number.
        const QChar ch = digits.at(digits.size() - 1 - i);
        allDigits = ch >= u'0' && ch <= u'9';
        int digit = ch.unicode() - u'0';
        if (i % 2 == 1)
            digit = digit * 2 > 9 ? digit * 2 - 9 : digit * 2;
        sum += digit;
    }
    if (!allDigits || sum % 10 != 0)
        return Field::CardNumber;
    // The dates are compared as counted months: March 2027 is 2027 * 12 + 3 = 24327, which passes
    // in March 2027 and fails in April at 24328. The year needs four digits, as "27" would count
    // as long past.
    bool monthOK = false, yearOK = false;
    const int month = c.month.toInt(&monthOK);
    const int year = c.year.toInt(&yearOK);
    // A card is good until the end of its expiry month.
    if (!monthOK || !yearOK || month < 1 || month > 12 || year * 12 + month < today.year() * 12 + today.month())
        return Field::CardExpiry;
    // The number has at least 12 digits by now, so the joined length is met and only the
    // verification value can fail here.
    if (!cardIsValid(c))
        return Field::CardCVV;
    return Field::None;
}

// The bank code is checked by itself first, so that a failure left over from bankIsValid can be
// put down to the account fields.
LMPaymentRules::Field LMPaymentRules::wrongBankField(const Bank &b, const QString &customerCountryISO)
{
    const qsizetype wanted = customerCountryISO == QStringLiteral("AT") ? 5 : 8;
    if (b.bankCode.size() != wanted)
        return Field::BankCode;
    return bankIsValid(b, customerCountryISO) ? Field::None : Field::AccountNumber;
}

QString LMPaymentRules::messageKeyForField(Field field)
{
    switch (field) {
    case Field::CardHolder:
        return QStringLiteral("Please enter the card holder's name.");
    case Field::CardNumber:
        return QStringLiteral("This card number is not valid. Please check it.");
    case Field::CardExpiry:
        return QStringLiteral("This card has expired. Please check the expiry date.");
    case Field::CardCVV:
        return QStringLiteral("The verification value has three digits. You find it on the back of your card.");
    case Field::AccountNumber:
        return QStringLiteral("Please enter the account holder and the account number.");
    case Field::BankCode:
        return QStringLiteral("This bank code is not valid. Please check it.");
    case Field::None:
        break;
    }
    return {};
}

// The number goes out without blanks and dashes, in the form wrongCardField checked; the other
// entries go as typed.
QVariantMap LMPaymentRules::cardRecord(const Card &c)
{
    return {{QStringLiteral("brand"), c.brand}, {QStringLiteral("holder"), c.holder},
            {QStringLiteral("number"), cardDigits(c.number)}, {QStringLiteral("month"), c.month},
            {QStringLiteral("year"), c.year},     {QStringLiteral("cvv"), c.cvv}};
}

QVariantMap LMPaymentRules::bankRecord(const Bank &b)
{
    return {{QStringLiteral("holder"), b.holder},
            {QStringLiteral("number"), b.number},
            {QStringLiteral("bankCode"), b.bankCode},
            {QStringLiteral("bankName"), b.bankName}};
}
