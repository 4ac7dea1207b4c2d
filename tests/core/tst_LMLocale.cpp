/*
 * Checks how the interface language is chosen, how a switch moves .lproj folders between
 * "Resources" and "Resources Disabled", and how the program restarts afterwards. init() copies a
 * small edition into a temporary folder, makes it the main bundle and resets the settings and
 * LMLocale, so tests may move its folders freely. The language is decided once per run, which is
 * why a test that wants a stored choice or other preferred languages to count calls
 * LMLocale::resetForTests() before sharedLocale(). The switching functions return true when
 * folders were changed and a restart is needed.
 */
#include <QtTest>

#include <QMenu>

#include <sys/stat.h>

#include "core/BRBundleKeys.h"
#include "core/BRPreferences.h"
#include "core/LMLocale.h"
#include "helpers/LMConfiguration.h"
#include "helpers/LMLocalizedString.h"
#include "core/LMRestart.h"
#include "platform/Bundle.h"
#include "platform/PropertyList.h"
#include "support/TestSupport.h"

using testsupport::readFile;

namespace {
// Copies a folder with its subfolders and stops at the first failure, leaving what was copied so
// far. QFile::copy() does not overwrite, so the target should be a new folder.
bool copyTree(const QString &from, const QString &to)
{
    if (!QDir().mkpath(to))
        return false;
    // Hidden files are not listed without QDir::Hidden and are therefore not copied.
    const QFileInfoList items = QDir(from).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot);
    for (const QFileInfo &item : items) {
        const QString target = to + '/' + item.fileName();
        // Both branches give true on failure: a subfolder through the recursive call, a file
        // through QFile::copy().
        if (item.isDir() ? !copyTree(item.filePath(), target) : !QFile::copy(item.filePath(), target))
            return false;
    }
    return true;
}

// Has the shape of one language entry in the edition's Info.plist, where useLanguages() puts a
// list of them.
QVariantMap entry(const QString &localeID, const QString &name, const QString &languageID)
{
    return {{"localeID", localeID}, {"name", name}, {"languageID", languageID}};
}

// Gives 0 when the file cannot be examined. Two missing files would thus compare equal, so a
// caller also has to check for 0.
ino_t inode(const QString &path)
{
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}
} // namespace

class tst_LMLocale : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void decidesOncePerRun_data();
    void decidesOncePerRun();
    void untranslatedKeyShowsItself();
    void helperClassesSeeTheChosenLanguage();
    void editionWithoutLanguagesKeepsItsFolders();
    void singleLanguageMovesItsOwnFolderBackIn();

    void choosingALanguageMovesFoldersAndAsksForRestart();
    void languageWithoutWindowFilesGetsLinkedEnglishFolder();
    void staleDisabledCopyIsReplaced();

    void entriesAndFolders();
    void localeOfALocalization_data();
    void localeOfALocalization();
    void countriesGroupLanguages();
    void menus();

    void restartCommandUsesArgumentList();
    void restartStopsWhenTheApplicationMayNotQuit();
    void restartEndsTheEventLoop();

private:
    // Folders below this path are active; those below disabled() have been put away by a language
    // switch. An empty argument gives the folder itself.
    QString res(const QString &relative) const { return m_bundlePath + "/Contents/Resources/" + relative; }
    QString disabled(const QString &relative) const { return m_bundlePath + "/Contents/Resources Disabled/" + relative; }
    void useLanguages(const QVariantList &entries);
    // Only stores the choice. The language of an LMLocale that already exists stays as it is.
    void choose(const QString &localeID) { BRPreferences::preferences()->setValue(localeID, LMBundleSelectedLocaleID); }
    QVariantMap itemFor(const QString &localeID) const
    {
        // Wraps the language entry the way the menus deliver it, which is the form
        // configureLanguage() takes. An unknown identifier leads to an empty entry inside.
        return {{LMLocale::UserInfoKey, LMLocale::sharedLocale()->languageDictionaryForIdentifier(localeID)}};
    }

    std::unique_ptr<TemporaryHome> m_home;
    std::unique_ptr<QTemporaryDir> m_dir;
    // Points into m_dir, so it names an existing edition only between init() and cleanup().
    QString m_bundlePath;
};

void tst_LMLocale::init()
{
    m_home = std::make_unique<TemporaryHome>();
    m_dir = std::make_unique<QTemporaryDir>();
    m_bundlePath = m_dir->path() + "/Edition";
    QVERIFY(copyTree(testsupport::fixturePath("locale/Edition"), m_bundlePath));
    // Set before the resets, so that the settings and the locale are built anew from the copied
    // edition.
    Bundle::setMainBundlePath(m_bundlePath);
    BRPreferences::resetForTests();
    // French is the system language for each test that does not reset LMLocale again.
    LMLocale::resetForTests({"fr-FR"});
}

void tst_LMLocale::cleanup()
{
    // The check set by a test captures one of its local variables, so it must not outlive that
    // test.
    LMRestart::setQuitCheck({});
    LMLocale::resetForTests();
    BRPreferences::resetForTests();
    // The main bundle goes back to the path given in the environment before the temporary folder
    // is deleted.
    Bundle::setMainBundlePath(qEnvironmentVariable("LUMARO_BUNDLE"));
    m_dir.reset();
    m_home.reset();
}

// Rewrites the language list in the copied Info.plist. Call it before the first sharedLocale() of
// a test or reset LMLocale afterwards, since LMLocale is not reset here.
void tst_LMLocale::useLanguages(const QVariantList &entries)
{
    QVariantMap info = PropertyList::fromFile(m_bundlePath + "/Contents/Info.plist")->toMap();
    // An empty list removes the key altogether, which is how an edition without languages looks.
    if (entries.isEmpty())
        info.remove(LMBundleLanguages);
    else
        info.insert(LMBundleLanguages, entries);
    QVERIFY(PropertyList::writeXmlFile(info, m_bundlePath + "/Contents/Info.plist"));
    // The path is the same as before; setting it again makes the bundle take up the changed
    // Info.plist.
    Bundle::setMainBundlePath(m_bundlePath);
    BRPreferences::resetForTests();
}

void tst_LMLocale::decidesOncePerRun_data()
{
    QTest::addColumn<QStringList>("preferred");
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QString>("hello");
    QTest::newRow("French system, no choice: folder named by localeID") << QStringList{"fr-FR"} << "" << "fr_FR"
                                                                        << "Bonjour";
    // Japanese is not offered, so it is passed over. "de-AT" matches German by its language alone,
    // and French comes too late.
    QTest::newRow("first of the user's languages the edition offers") << QStringList{"ja", "de-AT", "fr"} << ""
                                                                      << "German" << "Hallo";
    QTest::newRow("the choice wins over the system") << QStringList{"fr"} << "de_DE" << "German" << "Hallo";
    // "de_AT" is not in the edition's list, but German is offered and is among the user's
    // languages. It wins although French stands first.
    QTest::newRow("unknown choice: its language among the user's") << QStringList{"fr", "de"} << "de_AT" << "German"
                                                                    << "Hallo";
    // Italian is not offered at all, so the stored choice is ignored and the user's own languages
    // decide.
    QTest::newRow("unknown choice of no offered language: platform") << QStringList{"fr"} << "it_IT" << "fr_FR"
                                                                     << "Bonjour";
    QTest::newRow("no offered language: development region") << QStringList{"ja"} << "" << "English" << "Hello";
}

void tst_LMLocale::decidesOncePerRun()
{
    QFETCH(QStringList, preferred);
    QFETCH(QString, chosen);
    QFETCH(QString, expected);
    QFETCH(QString, hello);
    if (!chosen.isEmpty())
        choose(chosen);
    // A new run begins here, after the choice has been stored, with the preferred languages of the
    // row.
    LMLocale::resetForTests(preferred);
    LMLocale *locale = LMLocale::sharedLocale();
    QCOMPARE(locale->currentLocalization(), expected);
    QCOMPARE(locale->localizedString("Hello"), hello);
    // The bundle has to follow the same decision, or its resources would be looked up in another
    // language than the texts.
    QCOMPARE(Bundle::main().preferredLocalizations(), QStringList{expected});
    QVERIFY(QFileInfo(res(expected + ".lproj")).isDir());

    // Later changes of the choice take effect at the next start only.
    choose(expected == "German" ? "fr_FR" : "de_DE");
    QCOMPARE(locale->currentLocalization(), expected);
}

void tst_LMLocale::untranslatedKeyShowsItself()
{
    QCOMPARE(LMLocale::sharedLocale()->localizedString("Not translated anywhere"),
             QStringLiteral("Not translated anywhere"));
}

void tst_LMLocale::helperClassesSeeTheChosenLanguage()
{
    choose("de_DE");
    LMLocale::resetForTests({"fr"});
    BRPreferences::preferences();
    // The helper classes get the language by way of LMConfiguration and must arrive at the stored
    // choice, German, and not at the French of the system.
    QCOMPARE(LMConfiguration::shared()->currentLocalization(), QStringLiteral("German"));
    QCOMPARE(LMLocalizedString("Hello"), QStringLiteral("Hallo"));
}

void tst_LMLocale::editionWithoutLanguagesKeepsItsFolders()
{
    // Without a language list nothing is moved: "Resources Disabled" is not even created and the
    // three folders stay. The matching of "de-DE" to the German folder still works.
    useLanguages({});
    LMLocale::resetForTests({"de-DE"});
    LMLocale *locale = LMLocale::sharedLocale();
    QVERIFY(locale->bundleLocaleInfo().isEmpty());
    QVERIFY(locale->availableCountries().isEmpty());
    QCOMPARE(locale->currentLocalization(), QStringLiteral("German"));
    QVERIFY(!QFileInfo::exists(disabled("")));
    QCOMPARE(Bundle::main().localizations(), (QStringList{"English", "German", "fr_FR"}));
}

void tst_LMLocale::singleLanguageMovesItsOwnFolderBackIn()
{
    useLanguages({entry("de_DE", "German", "de")});
    QVERIFY(QDir().mkpath(disabled("")));
    // Sets up a state in which the only offered language has been put away.
    QVERIFY(QDir().rename(res("German.lproj"), disabled("German.lproj")));
    LMLocale::resetForTests({"de-DE"});

    // The first call of sharedLocale() brings the folder back, so the folders are examined only
    // after it.
    QCOMPARE(LMLocale::sharedLocale()->currentLocalization(), QStringLiteral("German"));
    QCOMPARE(LMLocale::sharedLocale()->localizedString("Hello"), QStringLiteral("Hallo"));
    QVERIFY(QFileInfo(res("German.lproj")).isDir());
    QVERIFY(!QFileInfo::exists(disabled("German.lproj")));
    // With a single language the other folders are left alone, although they are not in the list.
    QVERIFY(QFileInfo(res("English.lproj")).isDir());
    QVERIFY(QFileInfo(res("fr_FR.lproj")).isDir());
}

void tst_LMLocale::choosingALanguageMovesFoldersAndAsksForRestart()
{
    LMLocale *locale = LMLocale::sharedLocale();
    QCOMPARE(locale->currentLocalization(), QStringLiteral("fr_FR"));
    QCOMPARE(locale->bundleLocaleInfo().size(), 2); // the first start asks for the language

    // German has no window files of its own: "English" stays for them, French goes.
    QVERIFY(locale->configureLanguage(itemFor("de_DE")));
    QVERIFY(QFileInfo(res("German.lproj")).isDir());
    QVERIFY(QFileInfo(res("English.lproj")).isDir());
    QVERIFY(!QFileInfo::exists(res("fr_FR.lproj")));
    // The text is read from the new place, which shows that the folder arrived there with its
    // content.
    QCOMPARE(readFile(disabled("fr_FR.lproj/Localizable.strings")), QByteArray("\"Hello\" = \"Bonjour\";\n"));
    QCOMPARE(BRPreferences::preferences()->keyValue(LMBundleSelectedLocaleID).toString(), QStringLiteral("de_DE"));

    // The only edition localisation left active: nothing to change, no restart.
    QVERIFY(!locale->configureLanguage(itemFor("de_DE")));

    // French brings its own window files: English and German go, French comes back.
    QVERIFY(locale->configureLanguage(itemFor("fr_FR")));
    QCOMPARE(Bundle::main().localizations(), QStringList{"fr_FR"});
    QVERIFY(QFileInfo(disabled("English.lproj/MainMenu.nib")).isFile());
    QVERIFY(QFileInfo(disabled("German.lproj")).isDir());
    // The link folder "en.lproj" is only wanted for a language without window files, and French
    // has its own.
    QVERIFY(!QFileInfo::exists(res("en.lproj")));
    QCOMPARE(BRPreferences::preferences()->keyValue(LMBundleSelectedLocaleID).toString(), QStringLiteral("fr_FR"));
    // The interface of this run stays as it was decided.
    QCOMPARE(locale->currentLocalization(), QStringLiteral("fr_FR"));
}

void tst_LMLocale::languageWithoutWindowFilesGetsLinkedEnglishFolder()
{
    LMLocale *locale = LMLocale::sharedLocale();
    // Switching to French first puts both German and English away, so the window files German
    // relies on are no longer active.
    QVERIFY(locale->configureLanguage(itemFor("fr_FR")));
    QVERIFY(QFileInfo(disabled("German.lproj")).isDir());
    // A stale link folder from an earlier switch is replaced.
    QVERIFY(testsupport::writeFile(res("en.lproj/old.strings"), "old"));

    // Brings German back alone. "English" stays away, and "en.lproj" is filled with links to the
    // German files in its place.
    QVERIFY(locale->installLocalization("German"));
    QVERIFY(QFileInfo(res("German.lproj")).isDir());
    QVERIFY(!QFileInfo::exists(res("en.lproj/old.strings")));
    // Equal inodes show that both names lead to one file and that no copy was made. The next check
    // rules out that both are missing and give 0.
    QCOMPARE(inode(res("en.lproj/Localizable.strings")), inode(res("German.lproj/Localizable.strings")));
    QVERIFY(inode(res("en.lproj/Localizable.strings")) != 0);
    // German is already active and "Klingon" does not exist in the edition. Neither changes a
    // folder, so both calls give false.
    QVERIFY(!locale->installLocalization("German"));
    QVERIFY(!locale->installLocalization("Klingon"));
}

void tst_LMLocale::staleDisabledCopyIsReplaced()
{
    // A folder of the same name already lies where French will be moved to. It has to give way, or
    // the old text would remain.
    QVERIFY(testsupport::writeFile(disabled("fr_FR.lproj/Localizable.strings"), "stale"));
    LMLocale *locale = LMLocale::sharedLocale();
    QVERIFY(locale->configureLocalization("German"));
    QVERIFY(!QFileInfo::exists(res("fr_FR.lproj")));
    QCOMPARE(readFile(disabled("fr_FR.lproj/Localizable.strings")), QByteArray("\"Hello\" = \"Bonjour\";\n"));
    // A second call finds the folders as wanted and gives false, so no needless restart is asked
    // for.
    QVERIFY(!locale->configureLocalization("German"));
}

void tst_LMLocale::entriesAndFolders()
{
    // The Italian entry has an empty name, so it counts among the three identifiers but is left
    // out of the two resource names.
    useLanguages({entry("de_DE", "German", "de"), entry("fr_FR", "French", "fr"), entry("it_IT", "", "it")});
    LMLocale *locale = LMLocale::sharedLocale();
    QCOMPARE(locale->localeIdentifiers(), (QStringList{"de_DE", "fr_FR", "it_IT"}));
    QCOMPARE(locale->resourceNames(), (QStringList{"German", "French"}));
    QCOMPARE(locale->collectValuesForKey("nothing"), QStringList());
    QCOMPARE(locale->languageDictionaryForIdentifier("fr_FR").value("name").toString(), QStringLiteral("French"));
    QVERIFY(locale->languageDictionaryForIdentifier("").isEmpty());
    QVERIFY(locale->languageDictionaryForIdentifier("xx_XX").isEmpty());

    QCOMPARE(locale->localizationForLanguageDict(entry("de_DE", "German", "de")), QStringLiteral("German"));
    // No folder is called "French" in this edition, so the one named by the localeID is found. For
    // German the name itself matches a folder.
    QCOMPARE(locale->localizationForLanguageDict(entry("fr_FR", "French", "fr")), QStringLiteral("fr_FR"));
    QCOMPARE(locale->localizationForLanguageDict({}), QString());

    QVERIFY(locale->hasNibFilesForLocalization("fr_FR"));
    QVERIFY(!locale->hasNibFilesForLocalization("German"));
    QVERIFY(!locale->hasNibFilesForLocalization(""));
    QVERIFY(locale->configureLocalization("German"));
    QVERIFY(locale->hasNibFilesForLocalization("fr_FR")); // found in "Resources Disabled" too

    // configureLocalization() above moved folders but stored no choice, so the system's locale is
    // still the answer.
    QCOMPARE(locale->currentLocale(), QLocale::system());
    choose("de_DE");
    // Follows the stored choice at once, unlike currentLocalization(), which stays fixed for the
    // run.
    QCOMPARE(locale->currentLocale(), QLocale(QLocale::German, QLocale::Germany));
}

// Localisation folders are named by code or by the language's English name.
void tst_LMLocale::localeOfALocalization_data()
{
    QTest::addColumn<QString>("localization");
    QTest::addColumn<QLocale>("locale");
    QTest::newRow("code") << "de" << QLocale(QLocale::German);
    QTest::newRow("code and territory") << "pt_BR" << QLocale(QLocale::Portuguese, QLocale::Brazil);
    QTest::newRow("English name") << "English" << QLocale(QLocale::English);
    QTest::newRow("English name, German") << "German" << QLocale(QLocale::German);
    // An unknown name gives the C locale and not the system's, so a wrong folder name does not
    // pass for the user's language.
    QTest::newRow("no language") << "Klingonish" << QLocale::c();
    QTest::newRow("empty") << "" << QLocale::c();
}

void tst_LMLocale::localeOfALocalization()
{
    QFETCH(QString, localization);
    QFETCH(QLocale, locale);
    QCOMPARE(LMLocale::localeForLocalization(localization), locale);
}

void tst_LMLocale::countriesGroupLanguages()
{
    // "de_DE" stands between the two Swiss entries, so the grouping has to work by country and not
    // by neighbouring entries.
    useLanguages({entry("de_CH", "German", "de"), entry("de_DE", "German", "de"), entry("fr_CH", "French", "fr")});
    const QVariantList countries = LMLocale::sharedLocale()->availableCountries();
    QCOMPARE(countries.size(), 2);
    const QVariantMap swiss = countries[0].toMap();
    QCOMPARE(swiss.value(LMLocale::CountryCodeKey).toString(), QStringLiteral("CH"));
    // The system language set by init() is French, yet the country reads "Schweiz": the names do
    // not follow the language of the interface.
    QCOMPARE(swiss.value(LMLocale::DisplayNameKey).toString(), QStringLiteral("Schweiz"));
    const QVariantList languages = swiss.value(LMLocale::LanguagesKey).toList();
    QCOMPARE(languages.size(), 2);
    QCOMPARE(languages[0].toMap().value(LMLocale::LanguageCodeKey).toString(), QStringLiteral("de"));
    QCOMPARE(languages[1].toMap().value(LMLocale::LanguageCodeKey).toString(), QStringLiteral("fr"));
    QCOMPARE(languages[1].toMap().value(LMLocale::DisplayNameKey).toString(), QStringLiteral("français suisse"));
    // The whole entry travels along under UserInfoKey, so a picked language can be handed to
    // configureLanguage() as it is.
    QCOMPARE(languages[1].toMap().value(LMLocale::UserInfoKey).toMap(), entry("fr_CH", "French", "fr"));
    QCOMPARE(countries[1].toMap().value(LMLocale::CountryCodeKey).toString(), QStringLiteral("DE"));
}

void tst_LMLocale::menus()
{
    LMLocale *locale = LMLocale::sharedLocale();
    QVariantMap picked;
    // The menu has no parent, so the unique_ptr owns it. The callback writes into picked, which
    // was declared earlier and so outlives the menu.
    std::unique_ptr<QMenu> countries(locale->countriesMenu(nullptr, [&](const QVariantMap &c) { picked = c; }));
    QCOMPARE(countries->title(), QStringLiteral("Countries"));
    QCOMPARE(countries->actions().size(), 2);
    QCOMPARE(countries->actions()[0]->text(), QStringLiteral("Deutschland"));
    QVERIFY(countries->actions()[0]->shortcut().isEmpty());
    // Triggering the action runs the callback just as a click would, without showing the menu.
    countries->actions()[1]->trigger();
    QCOMPARE(picked.value(LMLocale::CountryCodeKey).toString(), QStringLiteral("FR"));

    QVariantMap language;
    // The country delivered by the first menu is the input of the second. France has one language
    // here, so one action is expected.
    std::unique_ptr<QMenu> languages(
        locale->languageMenuForCountry(picked, nullptr, [&](const QVariantMap &l) { language = l; }));
    QCOMPARE(languages->title(), QStringLiteral("Languages"));
    QCOMPARE(languages->actions().size(), 1);
    languages->actions()[0]->trigger();
    QCOMPARE(language.value(LMLocale::UserInfoKey).toMap().value("localeID").toString(), QStringLiteral("fr_FR"));
    // The action carries the same dictionary that its callback receives.
    QCOMPARE(languages->actions()[0]->data().toMap(), language);
}

void tst_LMLocale::restartCommandUsesArgumentList()
{
    // The edition has no helper yet, so the command falls back to the program itself, without
    // arguments.
    LMRestart::Command command = LMRestart::restartCommand();
    QCOMPARE(command.program, Bundle::main().executablePath());
    QVERIFY(command.arguments.isEmpty());

    const QString helper = res("restartApp");
    QVERIFY(testsupport::writeFile(helper, "#!/bin/sh\n"));
    // The helper is given the right to be executed before the command is asked for again.
    QVERIFY(QFile::setPermissions(helper, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    command = LMRestart::restartCommand();
    QCOMPARE(command.program, helper);
    // The process number and the bundle path are separate arguments, so a path with spaces needs
    // no quoting.
    QCOMPARE(command.arguments, (QStringList{QString::number(QCoreApplication::applicationPid()), m_bundlePath}));
}

void tst_LMLocale::restartStopsWhenTheApplicationMayNotQuit()
{
    int asked = 0;
    // The check refuses to quit. restartClient() must then give false after asking once, and the
    // test program goes on running.
    LMRestart::setQuitCheck([&asked] {
        ++asked;
        return false;
    });
    QVERIFY(!LMRestart::restartClient());
    QCOMPARE(asked, 1);
}

// The program ends through its event loop (whoever runs it then stops the
// background work), never from inside it.
void tst_LMLocale::restartEndsTheEventLoop()
{
    const QString helper = res("restartApp");
    // The helper is a script that does nothing, so the restart is carried out without starting a
    // second program.
    QVERIFY(testsupport::writeFile(helper, "#!/bin/sh\n"));
    QVERIFY(QFile::setPermissions(helper, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    bool restarted = false;
    // Runs as the first event of the loop started below, because a restart can only end a loop
    // that is already running.
    QTimer::singleShot(0, this, [&restarted] { restarted = LMRestart::restartClient(); });
    // Returns only if the restart has ended the loop; otherwise the test would hang here.
    QCOMPARE(QCoreApplication::exec(), 0);
    QVERIFY(restarted);
}

// The menus are widgets and need a full application object, so the variant without a user
// interface would not do.
QTEST_MAIN(tst_LMLocale)
#include "tst_LMLocale.moc"
