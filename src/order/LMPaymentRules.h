#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

// The payment page's rules as values: which payment types are offered in
// which order and on which sub-page, the checks of card and bank account
// data, and the record handed to the lab. No widgets.
class LMPaymentRules
{
public:
    // The payment page's sub-pages; cash on delivery shows none. A card or
    // account paid with at the store shows no fields.
    enum SubPage : int { NoSubPage = -1, CardPage = 0, BankPage = 1, InvoicePage = 2, ExternalPage = 3, AtStorePage = 4 };

    struct Offer
    {
        int code = 0;
        // Localization key of its title.
        QString title;
        int subPage = NoSubPage;
    };

    struct Card
    {
        QString brand, holder, number, month, year, cvv;
    };
    struct Bank
    {
        QString holder, number, bankCode, bankName;
    };

    // The offers for the lab's payment type codes, in the page's fixed order.
    static QList<Offer> offers(const QVariantList &labCodes);
    static int subPageForCode(int code);
    // The summary's text key for a payment tag; empty for 0 and above 8.
    static QString summaryKeyForTag(int tag);

    // The fields a lab refuses a payment for, named to the customer.
    enum class Field { None, CardHolder, CardNumber, CardExpiry, CardCVV, AccountNumber, BankCode };

    // Everything joined of six characters or more, a verification value of exactly three.
    static bool cardIsValid(const Card &card);
    // Everything joined of six characters or more; a bank code of eight
    // characters, of five for a customer in AT.
    static bool bankIsValid(const Bank &bank, const QString &customerCountryISO);
    // The first field of the card that cannot pass at the lab: a holder, a
    // number of 12 to 19 digits whose check digit fits (blanks and dashes
    // between them allowed), an expiry month not before today's, a
    // verification value of three characters.
    static Field wrongCardField(const Card &card, const QDate &today);
    static Field wrongBankField(const Bank &bank, const QString &customerCountryISO);
    // The sentence (a localization key) that says what is wrong with field.
    static QString messageKeyForField(Field field);
    // The card number as the lab takes it: its digits.
    static QString cardDigits(const QString &number);

    // The payment type of a store pickup order: 0 when the lab offers it, else its last code.
    static int pickupPaymentType(const QVariantList &labCodes);
    // Whether the customer types data for the payment of code (a card, a bank account).
    static bool carriesData(int code);

    static QVariantMap cardRecord(const Card &card);
    static QVariantMap bankRecord(const Bank &bank);
};
