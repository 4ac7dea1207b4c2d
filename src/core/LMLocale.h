#pragma once

#include <QLocale>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <mutex>

class QMenu;
class QObject;
class QWidget;

// The interface language: exactly one of the edition's localisations per run,
// the one the user chose, else the best match for the user's languages. A
// change moves localisation folders between the resource folder and its
// sibling "Resources Disabled" and takes effect after a restart.
//
// currentLocalization() and localizedString() may be called from any thread;
// everything else runs on the main thread.
class LMLocale
{
public:
    static LMLocale *sharedLocale();
    // Forgets the decided localisation and its strings; preferredLanguages
    // replaces the user's languages when not empty.
    static void resetForTests(const QStringList &preferredLanguages = {});

    // Keys of a language entry of the edition key "LMBundleLanguages".
    static inline const QString LocaleIDKey = QStringLiteral("localeID");
    static inline const QString NameKey = QStringLiteral("name");
    static inline const QString LanguageIDKey = QStringLiteral("languageID");
    // Keys of the country entries and their language items.
    static inline const QString CountryCodeKey = QStringLiteral("countryCode");
    static inline const QString LanguageCodeKey = QStringLiteral("languageCode");
    static inline const QString DisplayNameKey = QStringLiteral("displayName");
    static inline const QString LanguagesKey = QStringLiteral("Languages");
    static inline const QString UserInfoKey = QStringLiteral("userInfo");

    // The language entries; empty when the edition names none.
    QVariantList bundleLocaleInfo() const;
    // The non-empty values of key over all entries, in entry order.
    QStringList collectValuesForKey(const QString &key) const;
    QStringList localeIdentifiers() const;
    QStringList resourceNames() const;
    // The chosen locale, else the system's.
    QLocale currentLocale() const;
    // The locale of the interface language, for names the interface shows
    // (months, days): the chosen locale when it speaks that language, else
    // the language the current localisation names ("de", "English"), else
    // the system's. Any thread.
    QLocale interfaceLocale() const;
    // The locale a localisation folder's name stands for; C when it names none.
    static QLocale localeForLocalization(const QString &localization);
    // One entry per country of the language entries, each with its "Languages".
    QVariantList availableCountries() const;
    // Empty for an empty identifier or no match.
    QVariantMap languageDictionaryForIdentifier(const QString &localeIdentifier) const;
    // Whether the localisation's folder holds its own main window file.
    bool hasNibFilesForLocalization(const QString &localization) const;
    // The entry's "localeID" when a folder of that name exists, else its "name".
    QString localizationForLanguageDict(const QVariantMap &languageDict) const;

    // Decided at the first call of the run and kept.
    QString currentLocalization() const;
    // The current localisation's text for key; the key itself when untranslated.
    QString localizedString(const QString &key) const;

    // Moves the edition's other localisations out of the resource folder.
    bool configureLocalization(const QString &localization) const;
    // Moves the localisation into the resource folder.
    bool installLocalization(const QString &localization) const;
    // Switches to the entry under the language item's "userInfo"; whether anything changed.
    bool configureLanguage(const QVariantMap &languageItem) const;

    // Menus of the region pane: one item per country (or language of a
    // country) with a display name; the item's data is its entry, and
    // choosing it calls action with that entry. Owned by parent.
    QMenu *countriesMenu(QObject *context, const std::function<void(const QVariantMap &)> &action,
                         QWidget *parent = nullptr) const;
    QMenu *languageMenuForCountry(const QVariantMap &country, QObject *context,
                                  const std::function<void(const QVariantMap &)> &action,
                                  QWidget *parent = nullptr) const;

    QString resourcePath() const;
    QString disabledResourcePath() const;

private:
    LMLocale() = default;

    QString decideLocalization() const;
    QStringList preferredLanguages() const;
    QString platformLocalization(const QStringList &preferred) const;
    QString folderOf(const QString &localization) const;

    mutable std::mutex m_mutex;
    mutable QString m_current;
    mutable QVariantMap m_strings;
    mutable QString m_stringsLocalization;
    mutable bool m_stringsRead = false;
    QStringList m_preferredOverride;
};
