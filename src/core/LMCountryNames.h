#pragma once

#include <QString>

// Country names in the interface language, for the lab's country list.
namespace LMCountryNames {

// The ICU language of an interface localisation ("English" -> "en", "de" -> "de").
QString languageOfLocalization(const QString &localization);

// The title of a lab country: the country of its locale identifier ("de_CH")
// named in language; without an identifier the country of its ISO code;
// the lab's own name when ICU knows neither.
QString titleForCountry(const QString &isoCode, const QString &localeID, const QString &labName,
                        const QString &language);

} // namespace LMCountryNames
