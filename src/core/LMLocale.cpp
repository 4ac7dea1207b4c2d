/*
 * Decides which localisation the interface uses, arranges the language folders on disk to suit it
 * and looks up texts in its strings table. currentLocalization decides on first use and keeps the
 * answer; localizedString and interfaceLocale build on it. Folders of languages not in use are
 * moved to a second folder for disabled resources, and configureLanguage swaps them when the user
 * picks an entry from the menus built here. The remembered localisation and the strings table are
 * shared between threads and guarded by m_mutex, which is released before a decision starts
 * because the decision takes it again.
 */
#include "core/LMLocale.h"
#include "platform/BackgroundWork.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QMenu>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <unistd.h>

#include "helpers/LMExtensions.h"
#include "helpers/LMFileFormats.h"
#include "helpers/LMLog.h"
#include "helpers/LMLocalizedString.h"
#include "core/BRBundleKeys.h"
#include "core/BRPreferences.h"
#include "platform/Bundle.h"
#include "platform/Error.h"
#include "platform/StringsFile.h"

namespace {
const QString kLocalizationExtension = QStringLiteral("lproj");
const QString kDisabledResources = QStringLiteral("Resources Disabled");
const QString kEnglish = QStringLiteral("English");
const QString kEnglishLinkFolder = QStringLiteral("en");
const QString kMainWindowFile = QStringLiteral("MainMenu.nib");
const QString kStringsTable = QStringLiteral("Localizable.strings");
const QString kDevelopmentRegionKey = QStringLiteral("CFBundleDevelopmentRegion");
const QString kIdentifierKey = QStringLiteral("CFBundleIdentifier");
const QString kCountriesTitle = QStringLiteral("Countries");
const QString kLanguagesTitle = QStringLiteral("Languages");

// Created once by sharedLocale; resetForTests empties this object instead of replacing it, so
// pointers to it stay valid.
std::unique_ptr<LMLocale> g_sharedLocale;
std::once_flag g_sharedOnce;
// Set while this thread decides: the settings store may ask back while it
// builds its bundle dictionary, and then gets the provisional answer.
thread_local bool t_deciding = false;

void console(const QString &text)
{
    // Goes straight to stderr and does not pass through the log functions, so folder moves show up
    // there whatever the log does with its messages.
    std::fprintf(stderr, "%s\n", qPrintable(text));
}

QString lprojName(const QString &localization)
{
    return localization + u'.' + kLocalizationExtension;
}

// The language code of a localisation folder name or locale identifier, with
// the old English names of the first localisations.
QString languageCodeOf(const QString &name)
{
    static const QVariantMap oldNames{{"English", "en"}, {"German", "de"},  {"French", "fr"}, {"Italian", "it"},
                                      {"Spanish", "es"}, {"Dutch", "nl"},   {"Japanese", "ja"}};
    if (oldNames.contains(name))
        return oldNames.value(name).toString();
    // Cuts at the first separator of either kind: "pt_BR" and "pt-BR" both give "pt". A name
    // without one comes back whole.
    return name.section(u'_', 0, 0).section(u'-', 0, 0);
}

QString countryCodeOf(const QString &localeIdentifier)
{
    QString normal = localeIdentifier;
    normal.replace(u'-', u'_');
    const QStringList parts = normal.split(u'_');
    // Starts at 1 to skip the language. For "zh-Hans_CN" the parts are "zh", "Hans" and "CN";
    // "Hans" has four letters, so "CN" is the answer.
    for (int i = 1; i < parts.size(); ++i)
        if (parts[i].size() == 2 && parts[i] == parts[i].toUpper())
            return parts[i];
    // No country in the identifier: the one its language is most spoken in.
    const QLocale locale(localeIdentifier);
    // "de" gives "DE" this way. An identifier Qt does not know turns into the C locale and gives
    // an empty code.
    return locale.language() == QLocale::C ? QString() : QLocale::territoryToCode(locale.territory());
}

bool isRealFolder(const QString &path)
{
    const QFileInfo info(path);
    // isDir() follows links, so a link to a folder has to be ruled out separately.
    return info.isDir() && !info.isSymLink();
}

bool moveFolder(const QString &from, const QString &to)
{
    return QDir().rename(from, to);
}

// A copy of folder from at to whose files are hard links to from's files.
bool linkTree(const QString &from, const QString &to)
{
    // mkdir() also fails when the folder exists already, so the caller has to clear the old one
    // away first.
    if (!QDir().mkdir(to))
        return false;
    // Hidden and System bring in dot files and special entries that a plain listing leaves out.
    // Without NoDotAndDotDot the recursion would enter the folder itself.
    const QFileInfoList items =
        QDir(from).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    for (const QFileInfo &item : items) {
        const QString target = to + u'/' + item.fileName();
        // Folders cannot be hard-linked, so they are created anew and filled by recursion. Hard
        // links work only within one file system; the first that fails ends the copy and leaves
        // what was made so far.
        const bool ok = item.isDir() && !item.isSymLink()
            ? linkTree(item.filePath(), target)
            : ::link(QFile::encodeName(item.filePath()).constData(), QFile::encodeName(target).constData()) == 0;
        if (!ok)
            return false;
    }
    return true;
}

QMenu *makeMenu(const QString &title, const QVariantList &items, QObject *context,
                const std::function<void(const QVariantMap &)> &action, QWidget *parent)
{
    auto *menu = new QMenu(title, parent);
    for (const QVariant &value : items) {
        const QVariantMap item = value.toMap();
        const QString name = item.value(LMLocale::DisplayNameKey).toString();
        // availableCountries gives an empty name to an identifier Qt does not know; such an item
        // gets no entry.
        if (name.isEmpty())
            continue;
        QAction *entry = menu->addAction(name);
        entry->setData(item);
        // The connection ends with context, or with the menu when there is none. The lambda holds
        // its own copies of action and item, so the caller's list may go away.
        if (action)
            QObject::connect(entry, &QAction::triggered, context ? context : menu, [action, item] { action(item); });
    }
    return menu;
}

// While the settings store merges its property lists it answers no bundle
// key at all; a decision made then would miss the edition's languages.
bool bundleDictionaryReadable()
{
    const QVariantMap info = Bundle::main().infoDictionary();
    if (info.isEmpty())
        return true;
    // Any key of the bundle's own dictionary will do as a probe, since the question is only
    // whether the store answers for a key known to exist.
    const QString probe = info.contains(kIdentifierKey) ? kIdentifierKey : info.firstKey();
    return BRPreferences::preferences()->hasBundleKey(probe);
}
} // namespace

LMLocale *LMLocale::sharedLocale()
{
    std::call_once(g_sharedOnce, [] { g_sharedLocale.reset(new LMLocale); });
    return g_sharedLocale.get();
}

void LMLocale::resetForTests(const QStringList &preferredLanguages)
{
    // Background work has to stop before the state it may be using is cleared.
    backgroundwork::stopAllBeforeReset("LMLocale");
    LMLocale *locale = sharedLocale();
    std::lock_guard lock(locale->m_mutex);
    locale->m_current.clear();
    locale->m_strings.clear();
    locale->m_stringsLocalization.clear();
    // Makes the next localizedString read its table again, even if the localisation turns out the
    // same.
    locale->m_stringsRead = false;
    // Stands in for the system's language list; an empty list brings the system's back.
    locale->m_preferredOverride = preferredLanguages;
}

QString LMLocale::resourcePath() const
{
    return Bundle::main().resourcePath();
}

QString LMLocale::disabledResourcePath() const
{
    return Bundle::main().contentsPath() + u'/' + kDisabledResources;
}

QVariantList LMLocale::bundleLocaleInfo() const
{
    // An edition without this key gives an empty list, so the code that walks the entries simply
    // finds none.
    return BRPreferences::preferences()->bundlekeyValue(LMBundleLanguages).toList();
}

QStringList LMLocale::collectValuesForKey(const QString &key) const
{
    QStringList values;
    for (const QVariant &entry : bundleLocaleInfo()) {
        const QString value = entry.toMap().value(key).toString();
        // Entries without the key are left out, so positions in the result need not match those in
        // bundleLocaleInfo.
        if (!value.isEmpty())
            values << value;
    }
    return values;
}

QStringList LMLocale::localeIdentifiers() const
{
    return collectValuesForKey(LocaleIDKey);
}

QStringList LMLocale::resourceNames() const
{
    return collectValuesForKey(NameKey);
}

QLocale LMLocale::currentLocale() const
{
    const QString chosen = BRPreferences::preferences()->keyValue(LMBundleSelectedLocaleID).toString();
    return chosen.isEmpty() ? QLocale::system() : QLocale(chosen);
}

QLocale LMLocale::localeForLocalization(const QString &localization)
{
    // Folders are named by code ("de", "pt_BR") or, in older editions, by
    // the language's English name ("English", "German").
    const QLocale byCode(localization);
    // An unknown name also yields the C locale, so a C result counts as a match only when "C" was
    // asked for.
    if (byCode.language() != QLocale::C || localization.compare(QLatin1String("C"), Qt::CaseInsensitive) == 0)
        return byCode;
    for (int language = QLocale::C + 1; language <= QLocale::LastLanguage; ++language) {
        const auto candidate = QLocale::Language(language);
        // "German" fails as a code but matches Qt's English language name here, whatever its case,
        // and gives German with its default country.
        if (QLocale::languageToString(candidate).compare(localization, Qt::CaseInsensitive) == 0)
            return QLocale(candidate);
    }
    return QLocale::c();
}

QLocale LMLocale::interfaceLocale() const
{
    const QLocale language = localeForLocalization(currentLocalization());
    // The C locale here means that the folder name was not recognised as a language.
    if (language.language() == QLocale::C)
        return QLocale::system();
    const QString chosen = BRPreferences::preferences()->keyValue(LMBundleSelectedLocaleID).toString();
    const QLocale chosenLocale(chosen);
    // The chosen locale counts only if it speaks the interface language. With a German interface,
    // "de_CH" gives Swiss German formats, while "fr_CH" is passed over for plain German.
    return !chosen.isEmpty() && chosenLocale.language() == language.language() ? chosenLocale : language;
}

QVariantList LMLocale::availableCountries() const
{
    QVariantList countries;
    // Runs parallel to countries: the code at an index belongs to the country at the same index,
    // so both must grow together. The entries "de_CH", "fr_CH" and "de_DE" give two countries, CH
    // with two languages and DE with one.
    QStringList codes;
    for (const QVariant &value : bundleLocaleInfo()) {
        const QVariantMap entry = value.toMap();
        const QString identifier = entry.value(LocaleIDKey).toString();
        // Qt names countries and languages only in their own language.
        const QLocale locale(identifier);
        const bool known = locale.language() != QLocale::C;
        const QString code = countryCodeOf(identifier);
        int at = codes.indexOf(code);
        if (at < 0) {
            countries << QVariantMap{{CountryCodeKey, code},
                                     {DisplayNameKey, known ? locale.nativeTerritoryName() : QString()},
                                     {LanguagesKey, QVariantList()}};
            codes << code;
            at = codes.size() - 1;
        }
        QVariantMap country = countries[at].toMap();
        QVariantList languages = country.value(LanguagesKey).toList();
        // The whole bundle entry travels along under UserInfoKey, where configureLanguage picks it
        // up once the user has chosen.
        languages << QVariantMap{{LanguageCodeKey, languageCodeOf(identifier)},
                                 {DisplayNameKey, known ? locale.nativeLanguageName() : QString()},
                                 {UserInfoKey, entry}};
        country.insert(LanguagesKey, languages);
        // country is a copy taken out of the list; without this step the added language would be
        // lost.
        countries[at] = country;
    }
    return countries;
}

QVariantMap LMLocale::languageDictionaryForIdentifier(const QString &localeIdentifier) const
{
    // Without this check an empty identifier would match the first entry that has no locale
    // identifier.
    if (localeIdentifier.isEmpty())
        return {};
    for (const QVariant &entry : bundleLocaleInfo())
        if (entry.toMap().value(LocaleIDKey).toString() == localeIdentifier)
            return entry.toMap();
    return {};
}

bool LMLocale::hasNibFilesForLocalization(const QString &localization) const
{
    if (localization.isEmpty())
        return false;
    const QString inFolder = u'/' + lprojName(localization) + u'/' + kMainWindowFile;
    // Both places count, because configureLocalization asks about its target while that may still
    // lie among the disabled folders.
    return QFileInfo::exists(resourcePath() + inFolder) || QFileInfo::exists(disabledResourcePath() + inFolder);
}

QString LMLocale::localizationForLanguageDict(const QVariantMap &languageDict) const
{
    if (languageDict.isEmpty())
        return {};
    const QString identifier = languageDict.value(LocaleIDKey).toString();
    // A folder named after the full identifier wins over the entry's general name. For an entry
    // with "de_CH" and "German" the result is "de_CH" if de_CH.lproj lies in either place,
    // otherwise "German", which is not checked against the disk.
    if (!identifier.isEmpty()
        && (isRealFolder(folderOf(identifier)) || isRealFolder(disabledResourcePath() + u'/' + lprojName(identifier))))
        return identifier;
    return languageDict.value(NameKey).toString();
}

QString LMLocale::currentLocalization() const
{
    {
        std::lock_guard lock(m_mutex);
        if (!m_current.isEmpty())
            return m_current;
    }
    // The provisional answer is not stored in m_current, so a later call still makes the full
    // decision. The flag is kept per thread: it stops this thread from entering the decision again
    // and does not affect others.
    if (t_deciding || !bundleDictionaryReadable())
        return platformLocalization(preferredLanguages());
    t_deciding = true;
    const QString decided = decideLocalization();
    t_deciding = false;
    std::lock_guard lock(m_mutex);
    // Two threads can decide at the same time. The first to get here sets the value, and the other
    // drops its own result and returns the stored one.
    if (m_current.isEmpty()) {
        m_current = decided;
        Bundle::main().setPreferredLocalizations({decided});
    }
    return m_current;
}

// Works down a list of sources until one yields a name, then installs the result, so a first call
// to currentLocalization can move folders on disk. It runs without m_mutex held.
QString LMLocale::decideLocalization() const
{
    // 1. The user's languages, the edition's and the chosen one.
    const QStringList preferred = preferredLanguages();
    const QVariantList entries = bundleLocaleInfo();
    const QString chosen = BRPreferences::preferences()->keyValue(LMBundleSelectedLocaleID).toString();
    // 2. The chosen entry.
    QString result = localizationForLanguageDict(languageDictionaryForIdentifier(chosen));
    // 3. The first of the user's languages that the edition offers (in the chosen language, if any).
    if (result.isEmpty() && !entries.isEmpty()) {
        // Matters when a locale was chosen but no entry for it was found: only entries in its
        // language are then accepted. "fr_CH" limits the search to "fr", and if the user's
        // languages lack "fr" the platform's choice follows.
        QString chosenLanguage;
        if (!chosen.isEmpty()) {
            chosenLanguage = languageCodeOf(chosen);
            LMLogDebug("preferred locale: %@", chosenLanguage);
        }
        // The user's order outranks the edition's. With "de-AT", "de", "en" preferred and entries
        // for "en" and "de", "de-AT" matches nothing and "de" wins although "en" is listed first.
        for (const QString &language : preferred) {
            for (const QVariant &value : entries) {
                const QString languageID = value.toMap().value(LanguageIDKey).toString();
                if (languageID == language && (chosenLanguage.isEmpty() || languageID == chosenLanguage)) {
                    result = localizationForLanguageDict(value.toMap());
                    break;
                }
            }
            // An entry that names no localisation leaves the result empty, and the search goes on
            // with the next language.
            if (!result.isEmpty())
                break;
        }
    }
    // 4. The platform's choice among the bundle's localisations.
    if (result.isEmpty())
        result = platformLocalization(preferred);
    // 5. Install the language and say which is used.
    installLocalization(result);
    BRPreferences *prefs = BRPreferences::preferences();
    LMLogDebug("Using %@ interface. operator locale: %@ operator: %@", result,
               prefs->bundlekeyValue(BRBundleOperatorLocaleOverride), prefs->bundlekeyValue(BRBundleOperatorOverride));
    return result;
}

QStringList LMLocale::preferredLanguages() const
{
    QStringList languages;
    {
        std::lock_guard lock(m_mutex);
        // Copied under the lock, so the rest of the method can work without it.
        languages = m_preferredOverride;
    }
    if (languages.isEmpty())
        languages = QLocale::system().uiLanguages();
    // "de-AT" is followed by "de", so that an edition offering "de" matches.
    QStringList result;
    for (QString language : languages) {
        // One separator throughout, so that platformLocalization can compare both sides directly;
        // it converts the folder names in the same way.
        language.replace(u'_', u'-');
        extensions::addObjectExclusivly(result, language);
        extensions::addObjectExclusivly(result, language.section(u'-', 0, 0));
    }
    return result;
}

QString LMLocale::platformLocalization(const QStringList &preferred) const
{
    const QStringList localizations = Bundle::main().localizations();
    for (const QString &language : preferred) {
        for (const QString &localization : localizations) {
            QString normal = localization;
            normal.replace(u'_', u'-');
            // "pt-BR" needs a folder "pt_BR" or "pt-BR". A bare "de" also accepts "German" or
            // "de_CH", whichever the bundle lists first.
            if (normal == language || (!language.contains(u'-') && languageCodeOf(localization) == language))
                return localization;
        }
    }
    // None of the user's languages is present. From here the order is the bundle's development
    // region, English and the first localisation there is. With no localisations at all the user's
    // first language is returned, though it has no folder.
    const QString development = Bundle::main().infoDictionary().value(kDevelopmentRegionKey).toString();
    if (localizations.contains(development))
        return development;
    if (localizations.contains(kEnglish))
        return kEnglish;
    if (!localizations.isEmpty())
        return localizations.first();
    return preferred.isEmpty() ? QString() : preferred.first();
}

QString LMLocale::folderOf(const QString &localization) const
{
    return resourcePath() + u'/' + lprojName(localization);
}

QString LMLocale::localizedString(const QString &key) const
{
    // Has to come before the lock, as currentLocalization takes m_mutex itself.
    const QString localization = currentLocalization();
    std::lock_guard lock(m_mutex);
    // The table is replaced when the localisation differs from the one it was read for, as can
    // happen after a provisional answer. m_stringsRead tells a table not read yet from one read
    // for an empty name.
    if (!m_stringsRead || m_stringsLocalization != localization) {
        // Found even where the folder moves failed and it still lies disabled.
        QString path = folderOf(localization) + u'/' + kStringsTable;
        // This also serves a table read after configureLanguage has moved the folder of the
        // language still in use.
        if (!QFileInfo::exists(path))
            path = disabledResourcePath() + u'/' + lprojName(localization) + u'/' + kStringsTable;
        Error error;
        m_strings = QFileInfo::exists(path) ? StringsFile::fromFile(path, &error).value_or(QVariantMap()) : QVariantMap();
        if (!error.isNull())
            LMLogWarn("can't read %@: %@", path, error.localizedDescription());
        m_stringsLocalization = localization;
        // Set even if the file was absent or unreadable, so the empty table is kept and the
        // warning does not return with every text.
        m_stringsRead = true;
    }
    const auto found = m_strings.constFind(key);
    if (found == m_strings.cend()) {
        // A text translated once already (a title shown by a control that
        // translates again) is no raw key.
        if (missingkeys::isRecording()
            && std::none_of(m_strings.cbegin(), m_strings.cend(), [&](const QVariant &text) { return text == key; }))
            missingkeys::record(key, localization);
        // The key doubles as the text, so a missing translation shows up as its key and not as an
        // empty label.
        return key;
    }
    return found->toString();
}

// Moves the edition's other language folders out of the resources. True means there were folders
// to move and a place to put them, even if a single move failed; false means nothing was tried.
bool LMLocale::configureLocalization(const QString &localization) const
{
    // 1. The edition's localisations other than the target; "English" stays
    //    when the target takes its window files from there.
    const QString resources = resourcePath();
    const QString disabled = disabledResourcePath();
    LMLogDebug("configureLocalization current: %@ resourcePath: %@ disabled resources: %@", currentLocalization(),
               resources, disabled);
    const QStringList names = resourceNames();
    const QStringList identifiers = localeIdentifiers();
    const bool targetHasNibs = hasNibFilesForLocalization(localization);
    QStringList taken;
    const QStringList folders =
        QDir(resources).entryList({QStringLiteral("*.") + kLocalizationExtension}, QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &folder : folders) {
        // Drops the dot and the extension, six characters: "German.lproj" becomes "German".
        const QString base = folder.chopped(kLocalizationExtension.size() + 1);
        // For the target "German" without a MainMenu.nib, "English" stays to supply the window
        // files; if "German" has its own, "English" is moved away as well.
        if ((base == kEnglish && !targetHasNibs) || base == localization)
            continue;
        // A folder that the edition does not list, English aside, is left where it is.
        if (names.contains(base) || identifiers.contains(base) || base == kEnglish)
            taken << folder;
    }
    // 2. A folder to put them in.
    if (taken.isEmpty())
        return false;
    if (!QFileInfo::exists(disabled) && !QDir().mkdir(disabled)) {
        LMLogError("Can't create directory: %@", disabled);
        return false;
    }
    // A link or a plain file under this name passes the existence test above but must not receive
    // the folders.
    if (!isRealFolder(disabled))
        return false;
    // 3. Move them, replacing a stale copy of the same name.
    for (const QString &folder : taken) {
        const QString from = resources + u'/' + folder;
        const QString to = disabled + u'/' + folder;
        console(platform::format(QStringLiteral("move %@ to %@"), from, to));
        bool moved = moveFolder(from, to);
        // The old copy is removed only after a move has failed with something in the way, and the
        // move is then tried once more.
        if (!moved && QFileInfo::exists(to)) {
            LMFileFormats::removeFileAtPath(to);
            console(platform::format(QStringLiteral("removed %@"), to));
            moved = moveFolder(from, to);
        }
        if (!moved)
            LMLogError("Can't move %@ to %@", from, to);
    }
    // 4. The other languages are out of the way; a folder that would not move is logged.
    return true;
}

// Brings a disabled language folder back into the resources and returns true only if it was moved.
// For a language already in place it does nothing, so repeated calls are harmless.
bool LMLocale::installLocalization(const QString &localization) const
{
    // 1. Find the language's folders.
    if (localization.isEmpty())
        return false;
    const QString target = folderOf(localization);
    const QString source = disabledResourcePath() + u'/' + lprojName(localization);
    // Covers both a folder that is in place already and a name that has no folder anywhere.
    if (QFileInfo::exists(target) || !QFileInfo::exists(source))
        return false;
    // 2. Move its resources in.
    LMLogDebug("copy selected resource %@ to %@", source, target);
    if (!moveFolder(source, target)) {
        LMLogError("Can't move %@ to %@", source, target);
        return false;
    }
    // 3. A language with its own window files is done.
    if (hasNibFilesForLocalization(localization))
        return true;
    // 4. Its texts under the name the English window files are looked up with.
    const QString link = folderOf(kEnglishLinkFolder);
    // exists() follows links and reports false for one whose target is gone, so isSymLink() is
    // needed to catch it.
    if (QFileInfo::exists(link) || QFileInfo(link).isSymLink()) {
        console(platform::format(QStringLiteral("remove link: %@"), link));
        if (!LMFileFormats::removeFileAtPath(link))
            LMLogError("Can't remove: %@", link);
    }
    console(platform::format(QStringLiteral("make link from : %@ to %@"), target, link));
    // The result stays true even if linking fails, because the language folder itself has been
    // moved by then.
    if (!linkTree(target, link))
        LMLogError("Can't link %@ to %@", target, link);
    return true;
}

// Applies a choice from the language menu and tells whether folders moved. It stores the choice
// with setValue and so belongs on the main thread. m_current is not touched, so the localisation
// already decided stays in force for this run.
bool LMLocale::configureLanguage(const QVariantMap &languageItem) const
{
    // 1. Configure and install the chosen language.
    const QVariantMap entry = languageItem.value(UserInfoKey).toMap();
    const QString localization = localizationForLanguageDict(entry);
    // Clearing out comes before installing: the "en" folder that installLocalization may create
    // would otherwise be moved away again in an edition that lists "en".
    const bool moved = configureLocalization(localization);
    const bool installed = installLocalization(localization);
    // 2. Remember the choice.
    BRPreferences *prefs = BRPreferences::preferences();
    // A choice that moves no folder is stored only if none was stored before.
    if (installed || moved || prefs->keyValue(LMBundleSelectedLocaleID).toString().isEmpty())
        prefs->setValue(entry.value(LocaleIDKey), LMBundleSelectedLocaleID);
    // 3. Tell whether anything changed.
    const bool changed = installed || moved;
    LMLogDebug("changed configuration: %@", changed ? "Yes" : "No");
    return changed;
}

QMenu *LMLocale::countriesMenu(QObject *context, const std::function<void(const QVariantMap &)> &action,
                               QWidget *parent) const
{
    // The action receives the country's map, the one languageMenuForCountry takes as its first
    // argument.
    return makeMenu(kCountriesTitle, availableCountries(), context, action, parent);
}

QMenu *LMLocale::languageMenuForCountry(const QVariantMap &country, QObject *context,
                                        const std::function<void(const QVariantMap &)> &action, QWidget *parent) const
{
    // The action receives a language's map, which can go to configureLanguage as it is.
    return makeMenu(kLanguagesTitle, country.value(LanguagesKey).toList(), context, action, parent);
}
