/*
 * Checks, converts and prints postal addresses as plain values; the functions share no state
 * beyond the fixed key list. wrongField is the one check, and isValid is the same check without
 * region rules, which regionRulesFor picks for a country. An address leaves as a record for the
 * lab, as settings to remember or as text, and comes back from settings or from the lab's customer
 * data. Neither way back fills the country code, so record() can look it up by the country's
 * title.
 */
#include "order/LMAddressRules.h"

#include "preferences/LMRegionRules.h"

const QStringList &LMAddressRules::rememberedKeys()
{
    // The order is a contract: rememberedValues and fromRemembered address these keys by position,
    // with city before postal code. A new key needs its value at the same place in both.
    static const QStringList keys{
        QStringLiteral("BRPrefsCompany"), QStringLiteral("BRPrefsFirstname"), QStringLiteral("BRPrefsLastname"),
        QStringLiteral("BRPrefsStreet"),  QStringLiteral("BRPrefsCity"),      QStringLiteral("BRPrefsZip"),
        QStringLiteral("BRPrefsCountry"), QStringLiteral("BRPrefsState"),
    };
    return keys;
}

bool LMAddressRules::isValid(const Address &a)
{
    // Without rules StreetInvalid and ZipInvalid cannot occur, so a postal code merely has to be
    // there.
    return wrongField(a, {}) == Field::None;
}

LMAddressRules::Field LMAddressRules::wrongField(const Address &a, const QVariantMap &regionRules)
{
    // The checks run from the top of the form down and stop at the first failure, so an address
    // with neither name nor city reports Firstname. Spaces count as characters.
    if (a.firstname.size() < 2)
        return Field::Firstname;
    if (a.lastname.size() < 2)
        return Field::Lastname;
    if (a.street.isEmpty())
        return Field::Street;
    // A region without a street rule yields an invalid variant, and the test is skipped.
    const QVariant streetRule = regionRules.value(LMRegionRules::StreetKind);
    if (streetRule.isValid() && !LMRegionRules::textSatisfiesRule(a.street, streetRule.toMap()))
        return Field::StreetInvalid;
    if (a.zip.isEmpty())
        return Field::Zip;
    const QVariant zipRule = regionRules.value(LMRegionRules::ZipKind);
    if (zipRule.isValid() && !LMRegionRules::textSatisfiesRule(a.zip, zipRule.toMap()))
        return Field::ZipInvalid;
    if (a.city.isEmpty())
        return Field::City;
    if (a.countryTitle.isEmpty())
        return Field::Country;
    // A free-text state may stay empty; a state from a list may not.
    if (a.stateListed && a.state.isEmpty())
        return Field::State;
    return Field::None;
}

QString LMAddressRules::messageKeyForField(Field field)
{
    switch (field) {
    case Field::Firstname:
        return QStringLiteral("Please enter a first name of at least two letters.");
    case Field::Lastname:
        return QStringLiteral("Please enter a last name of at least two letters.");
    case Field::Street:
        return QStringLiteral("Please enter the street and house number.");
    case Field::StreetInvalid:
        return QStringLiteral("This street does not fit the addresses of the chosen country. Please check it.");
    case Field::Zip:
        return QStringLiteral("Please enter the postal code.");
    case Field::ZipInvalid:
        return QStringLiteral("This postal code is not valid for the chosen country. Please check it.");
    case Field::City:
        return QStringLiteral("Please enter the city.");
    case Field::Country:
        return QStringLiteral("Please choose a country.");
    case Field::State:
        return QStringLiteral("Please choose a state.");
    case Field::None:
        break;
    }
    return {};
}

QVariantMap LMAddressRules::regionRulesFor(const QString &isoCode, const QString &localeID, const QVariantMap &allRules)
{
    // A locale that is given decides alone: if it has no rules the result is empty, and the ISO
    // code is not tried.
    if (!localeID.isEmpty())
        return allRules.value(localeID).toMap();
    if (isoCode.isEmpty())
        return {};
    // The part after the last underscore is compared, so DE finds de_DE. Keys come in sorted
    // order: for CH, de_CH wins over fr_CH.
    for (auto it = allRules.cbegin(); it != allRules.cend(); ++it)
        if (it.key().section(u'_', -1).compare(isoCode, Qt::CaseInsensitive) == 0 || it.key() == isoCode)
            return it.value().toMap();
    return {};
}

QVariantMap LMAddressRules::record(const Address &a, const QVariantMap &countryList)
{
    QVariantMap record{
        {QStringLiteral("company_name"), a.company}, {QStringLiteral("lastname"), a.lastname},
        {QStringLiteral("firstname"), a.firstname},  {QStringLiteral("street"), a.street},
        {QStringLiteral("zip"), a.zip},              {QStringLiteral("city"), a.city},
        {QStringLiteral("state_province"), a.state},
    };
    QString country, iso;
    // A code the list knows decides, and the list's name replaces the title on the form.
    if (!a.countryCode.isEmpty() && countryList.contains(a.countryCode)) {
        country = countryList.value(a.countryCode).toString();
        iso = a.countryCode;
    } else {
        // Otherwise the title is kept and the first list entry of that name gives the code;
        // failing that, the address's own code is used.
        country = a.countryTitle;
        for (auto it = countryList.cbegin(); it != countryList.cend() && iso.isEmpty(); ++it)
            if (it.value().toString() == a.countryTitle)
                iso = it.key();
        if (iso.isEmpty())
            iso = a.countryCode;
        if (iso.isEmpty() && !countryList.isEmpty())
            iso = countryList.firstKey();
    }
    record.insert(QStringLiteral("country"), country);
    record.insert(QStringLiteral("iso_country"), iso);
    return record;
}

QVariantMap LMAddressRules::rememberedValues(const Address &a, bool remember)
{
    const QStringList values{a.company, a.firstname, a.lastname, a.street, a.city, a.zip, a.countryTitle, a.state};
    QVariantMap settings;
    // With remember false the eight keys are still there with empty values, so storing the map
    // blanks an address remembered earlier.
    for (qsizetype i = 0; i < rememberedKeys().size(); ++i)
        settings.insert(rememberedKeys().at(i), remember ? values.at(i) : QString());
    return settings;
}

LMAddressRules::Address LMAddressRules::fromRemembered(const QVariantMap &s)
{
    const QStringList &k = rememberedKeys();
    Address a;
    a.company = s.value(k.at(0)).toString();
    a.firstname = s.value(k.at(1)).toString();
    a.lastname = s.value(k.at(2)).toString();
    a.street = s.value(k.at(3)).toString();
    a.city = s.value(k.at(4)).toString();
    a.zip = s.value(k.at(5)).toString();
    a.countryTitle = s.value(k.at(6)).toString();
    a.state = s.value(k.at(7)).toString();
    return a;
}

LMAddressRules::Address LMAddressRules::fromUserData(const QVariantMap &u)
{
    Address a;
    a.company = u.value(QStringLiteral("company_name")).toString();
    a.firstname = u.value(QStringLiteral("firstname")).toString();
    a.lastname = u.value(QStringLiteral("lastname")).toString();
    a.street = u.value(QStringLiteral("street")).toString();
    a.zip = u.value(QStringLiteral("zip")).toString();
    a.city = u.value(QStringLiteral("city")).toString();
    a.state = u.value(QStringLiteral("state_province")).toString();
    a.countryTitle = u.value(QStringLiteral("country")).toString();
    return a;
}

QString LMAddressRules::text(const Address &a)
{
    QStringList lines;
    if (!a.company.isEmpty())
        lines << a.company;
    // Without company and state the text has four lines: name, street, postal code with city,
    // country.
    lines << a.firstname + u' ' + a.lastname << a.street << a.zip + u' ' + a.city;
    if (!a.state.isEmpty())
        lines << (a.stateTitle.isEmpty() ? a.state : a.stateTitle);
    lines << a.countryTitle;
    return lines.join(u'\n');
}

QString LMAddressRules::storeText(const QVariantMap &store, const QString &phoneCaption)
{
    // A missing value reads as an empty string, so its line stays in place.
    const auto value = [&](const char *key) { return store.value(QLatin1String(key)).toString(); };
    return value("name") + u'\n' + value("street") + u'\n' + value("zip") + u' ' + value("city") + QStringLiteral("\n\n") +
           phoneCaption + QStringLiteral(": ") + value("phone");
}
