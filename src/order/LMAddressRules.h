#pragma once

#include <QString>
#include <QStringList>
#include <QVariantMap>

// The postal address of the order wizard's address page as values: the
// check before the wizard moves on, the record handed to the lab and the
// remembered address. No widgets.
class LMAddressRules
{
public:
    struct Address
    {
        QString company, firstname, lastname, street, zip, city, state;
        // The selected country item: its title and its ISO code.
        QString countryTitle, countryCode;
        // The chosen state's name, for the customer's eyes; state holds its code.
        QString stateTitle;
        // The country lists its states, so one of them must be chosen.
        bool stateListed = false;
    };

    // The fields the check refuses an address for, named to the customer.
    enum class Field { None, Firstname, Lastname, Street, StreetInvalid, Zip, ZipInvalid, City, Country, State };

    // The eight user settings of the remembered address.
    static const QStringList &rememberedKeys();

    // First and last name of two characters or more, street, postal code and
    // city not empty, a country chosen and, where the country lists its
    // states, one of them.
    static bool isValid(const Address &address);
    // The first field that fails isValid or, where the chosen country's
    // region has rules ("ZIP", "STREET"), the region's rule.
    static Field wrongField(const Address &address, const QVariantMap &regionRules);
    // The sentence (a localization key) that says what is wrong with field.
    static QString messageKeyForField(Field field);
    // The rules of a country's region: the region of its locale identifier,
    // else, for a lab that names no locale, the region whose locale names
    // the country ("de_DE" for DE). Empty when there is none.
    static QVariantMap regionRulesFor(const QString &isoCode, const QString &localeID, const QVariantMap &allRules);

    // The record for the lab's shipping address; countryList: ISO code -> name.
    static QVariantMap record(const Address &address, const QVariantMap &countryList);

    // The settings to store for the address; every one empty when the
    // address may not be remembered.
    static QVariantMap rememberedValues(const Address &address, bool remember);
    static Address fromRemembered(const QVariantMap &settings);

    // The address as the summary shows it: company and state (by name where
    // known) only when given, the country's title last, no line feed at the end.
    static QString text(const Address &address);
    // A pickup store of the lab ("name", "street", "zip", "city", "phone"),
    // an empty line before its phone line; phoneCaption: "Phone" translated.
    static QString storeText(const QVariantMap &store, const QString &phoneCaption);

    // The fields of the lab's customer data ("firstname", "zip", "state_province" ...).
    static Address fromUserData(const QVariantMap &userData);
};
