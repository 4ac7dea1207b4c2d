/*
 * Finds the title of a country by asking ICU for its name in a given language and falls back to
 * the lab's own data when ICU has none. languageOfLocalization supplies the language code that
 * titleForCountry expects.
 */
#include "core/LMCountryNames.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <QHash>

namespace {

QString countryNamesDisplayCountry(const icu::Locale &locale, const QString &language)
{
    const icu::Locale display(language.toUtf8().constData());
    icu::UnicodeString name;
    locale.getDisplayCountry(display, name);
    // The buffer holds UTF-16 units and need not end in a zero, so the length has to be passed.
    return QString(reinterpret_cast<const QChar *>(name.getBuffer()), name.length());
}

} // namespace

QString LMCountryNames::languageOfLocalization(const QString &localization)
{
    static const QHash<QString, QString> names{
        {QStringLiteral("English"), QStringLiteral("en")}, {QStringLiteral("German"), QStringLiteral("de")},
        {QStringLiteral("French"), QStringLiteral("fr")},  {QStringLiteral("Italian"), QStringLiteral("it")},
        {QStringLiteral("Dutch"), QStringLiteral("nl")},   {QStringLiteral("Spanish"), QStringLiteral("es")},
    };
    // Codes pass through unchanged, "pt" stays "pt"; an empty name counts as English.
    return names.value(localization, localization.isEmpty() ? QStringLiteral("en") : localization);
}

QString LMCountryNames::titleForCountry(const QString &isoCode, const QString &localeID, const QString &labName,
                                        const QString &language)
{
    // The leading underscore leaves ICU's language part empty, so "CH" becomes "_CH" and is read
    // as a country.
    const QString id = !localeID.isEmpty() ? localeID : QStringLiteral("_") + isoCode;
    const icu::Locale locale(id.toUtf8().constData());
    const QString country = QString::fromLatin1(locale.getCountry());
    if (!country.isEmpty()) {
        const QString name = countryNamesDisplayCountry(locale, language);
        // ICU answers the code itself for a country it cannot name.
        if (!name.isEmpty() && name != country)
            return name;
    }
    // Also reached when localeID has no country part, such as "de"; isoCode is then not looked up
    // but serves only as the last resort.
    return labName.isEmpty() ? isoCode : labName;
}
