/*
 * Checks how the choice of country and language is shown, stored and applied, working on a
 * throwaway copy of an edition's bundle. Applying a choice stores its locale identifier and leaves
 * only that language's .lproj folder in Resources; the others go to Resources Disabled. If that
 * changes anything, an alert announces the restart, which then asks the quit check that init()
 * sets. Two ways lead there: closing the Preferences window after choosing in its region pane, and
 * the modal question of runSelectLocaleForWindow(), which borrows the same pane and ends with its
 * select button.
 */
#include <QtTest>
#include <QThreadPool>

#include <QComboBox>
#include <QDialog>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolBar>

#include <memory>

#include "helpers/ScriptedAlertPresenter.h"
#include "preferences/LMSelectLocaleWindow.h"
#include "preferences/PreferenceController.h"
#include "core/BRBundleKeys.h"
#include "core/BRPreferences.h"
#include "core/LMLocale.h"
#include "core/LMRestart.h"
#include "platform/Bundle.h"
#include "platform/CredentialStore.h"
#include "platform/PropertyList.h"
#include "support/TestSupport.h"

#include "PrefsTestHost.h"
#include "ScriptedProtocol.h"

namespace {
// Copies recursively and stops at the first failure, leaving in place what was copied so far.
// QFile::copy() does not overwrite, so the target has to be new or empty. Hidden entries are left
// out, as the filter does not ask for them.
bool copyTree(const QString &from, const QString &to)
{
    if (!QDir().mkpath(to))
        return false;
    for (const QFileInfo &item : QDir(from).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot)) {
        const QString target = to + '/' + item.fileName();
        if (item.isDir() ? !copyTree(item.filePath(), target) : !QFile::copy(item.filePath(), target))
            return false;
    }
    return true;
}

QStringList itemTexts(const QComboBox *popUp)
{
    QStringList texts;
    for (int i = 0; i < popUp->count(); ++i)
        texts << popUp->itemText(i);
    return texts;
}

// The locale sits two maps deep in the item's data. An empty pop-up or a missing key gives empty
// maps on the way and so an empty string, which then fails the comparison.
QString shownLocaleID(const QComboBox *languages)
{
    const QVariantMap entry = languages->currentData().toMap().value(LMLocale::UserInfoKey).toMap();
    return entry.value(LMLocale::LocaleIDKey).toString();
}

// Chooses the item as the user does: the pop-up shows it and reports the choice.
bool choose(QComboBox *popUp, const QString &text)
{
    const int index = popUp->findText(text);
    if (index < 0)
        return false;
    // Setting the index does not send activated(), which Qt keeps for the user's own choice, so it
    // is sent by hand.
    popUp->setCurrentIndex(index);
    emit popUp->activated(index);
    return true;
}

// Countries and languages appear in a language of their own, not in the English of the interface.
// Switzerland stands under its German name, also when fr_CH is chosen.
const QString kUnitedStates = QStringLiteral("United States");
const QString kGermany = QStringLiteral("Deutschland");
const QString kSwitzerland = QStringLiteral("Schweiz");
const QString kAmericanEnglish = QStringLiteral("American English");
const QString kGerman = QStringLiteral("Deutsch");
const QString kSwissGerman = QStringLiteral("Schweizer Hochdeutsch");
const QString kSwissFrench = QStringLiteral("français suisse");
} // namespace

// The country and language of the interface: the Preferences window's region
// pane, what closing the window applies, and the language question at the
// first start.
class tst_RegionPane : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void popUpsShowTheCurrentChoice_data();
    void popUpsShowTheCurrentChoice();
    void choosingACountryRefillsTheLanguages();
    void closingTheWindowAppliesTheChoice_data();
    void closingTheWindowAppliesTheChoice();
    void singleLanguageIsNeverAskedNorMoved();
    void firstStartAsksAndApplies_data();
    void firstStartAsksAndApplies();
    void screenshots();

private:
    PreferenceController *awake();
    QString res(const QString &relative) const { return m_bundlePath + "/Contents/Resources/" + relative; }
    QString disabled(const QString &relative) const
    {
        return m_bundlePath + "/Contents/Resources Disabled/" + relative;
    }
    void disable(const QString &folder)
    {
        // rename() does not create the parent, so the folder is made first. QVERIFY in a helper
        // leaves only the helper: the test is marked as failed but runs on.
        QVERIFY(QDir().mkpath(disabled(QString())));
        QVERIFY(QDir().rename(res(folder), disabled(folder)));
    }
    // Sorted by name, so that a result can be compared with a literal list; a folder that does not
    // exist gives an empty one.
    QStringList folders(const QString &path) const
    {
        return QDir(path).entryList({"*.lproj"}, QDir::Dirs, QDir::Name);
    }
    void chooseLocale(const QString &localeID)
    {
        BRPreferences::preferences()->setValue(localeID, LMBundleSelectedLocaleID);
    }
    QString chosenLocale() const { return BRPreferences::preferences()->keyValue(LMBundleSelectedLocaleID).toString(); }

    std::unique_ptr<TemporaryHome> m_home;
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_bundlePath;
    std::unique_ptr<ScriptedAlertPresenter> m_alerts;
    std::unique_ptr<PreferenceController> m_controller;
    ScriptedProtocol m_protocol;
    PrefsTestHost m_host;
    // How many alerts had been shown each time the program was asked to quit.
    QList<int> m_quitRequests;
};

void tst_RegionPane::init()
{
    m_home = std::make_unique<TemporaryHome>();
    CredentialStore::setShared(std::make_unique<MemoryCredentialStore>());
    m_dir = std::make_unique<QTemporaryDir>();
    m_bundlePath = m_dir->path() + "/Edition";
    // The tests move folders and rewrite Info.plist, so they work on a copy and leave the fixture
    // as it is.
    QVERIFY(copyTree(testsupport::fixturePath("region/Edition"), m_bundlePath));
    // The bundle is set before settings and locales are reset, so that both start from the copy
    // and not from the edition used before.
    Bundle::setMainBundlePath(m_bundlePath);
    Bundle::main().setPreferredLocalizations({"English"});
    BRPreferences::resetForTests();
    LMLocale::resetForTests({"en"});
    m_alerts = std::make_unique<ScriptedAlertPresenter>();
    m_protocol.clearCalls();
    // The program must not really restart: refusing to quit stops it before anything starts.
    m_quitRequests.clear();
    LMRestart::setQuitCheck([this] {
        // The count tells whether the alert came before the request to quit: 1 means that it had
        // been shown by then, 0 that it had not.
        m_quitRequests << m_alerts->alerts.size();
        return false;
    });
}

void tst_RegionPane::cleanup()
{
    m_controller.reset();
    // An exchange the controller left runs on to its end with the lab and settings of this test.
    QThreadPool::globalInstance()->waitForDone();
    // The quit check reads m_alerts, so it is taken out before the alerts go. The bundle path
    // likewise leaves the copy before m_dir deletes it.
    LMRestart::setQuitCheck({});
    m_alerts.reset();
    LMLocale::resetForTests();
    BRPreferences::resetForTests();
    Bundle::setMainBundlePath(qEnvironmentVariable("LUMARO_BUNDLE"));
    m_dir.reset();
    m_home.reset();
}

PreferenceController *tst_RegionPane::awake()
{
    m_controller = std::make_unique<PreferenceController>(&m_host);
    m_controller->awakeFromNib(&m_protocol);
    return m_controller.get();
}

void tst_RegionPane::popUpsShowTheCurrentChoice_data()
{
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("country");
    QTest::addColumn<QStringList>("languages");
    QTest::addColumn<QString>("shown");

    QTest::newRow("nothing chosen: first items") << "" << kUnitedStates << QStringList{kAmericanEnglish} << "en_US";
    QTest::newRow("country with one language") << "de_DE" << kGermany << QStringList{kGerman} << "de_DE";
    QTest::newRow("country with two languages")
        << "de_CH" << kSwitzerland << QStringList{kSwissGerman, kSwissFrench} << "de_CH";
    // The rows show four locales but three countries, as de_CH and fr_CH share one item. The
    // country decides which item is selected, so fr_CH selects Schweiz although that name is
    // German.
    QTest::newRow("country item named in another of its languages")
        << "fr_CH" << kSwitzerland << QStringList{kSwissGerman, kSwissFrench} << "fr_CH";
    // A locale that the edition lacks does not lead to another one of the same language: de_AT
    // ends at the first country, as if nothing had been chosen.
    QTest::newRow("country the edition lacks: first items")
        << "de_AT" << kUnitedStates << QStringList{kAmericanEnglish} << "en_US";
}

void tst_RegionPane::popUpsShowTheCurrentChoice()
{
    QFETCH(QString, chosen);
    QFETCH(QString, country);
    QFETCH(QStringList, languages);
    QFETCH(QString, shown);

    if (!chosen.isEmpty())
        chooseLocale(chosen);
    awake();
    QComboBox *countries = m_controller->localeCountryMenu();
    QComboBox *languageMenu = m_controller->localeLanguageMenu();
    QCOMPARE(itemTexts(countries), (QStringList{kUnitedStates, kGermany, kSwitzerland}));
    QCOMPARE(countries->currentText(), country);
    QCOMPARE(itemTexts(languageMenu), languages);
    QCOMPARE(shownLocaleID(languageMenu), shown);
}

void tst_RegionPane::choosingACountryRefillsTheLanguages()
{
    chooseLocale("en_US");
    awake();
    QComboBox *countries = m_controller->localeCountryMenu();
    QComboBox *languages = m_controller->localeLanguageMenu();

    QVERIFY(choose(countries, kSwitzerland));
    QCOMPARE(itemTexts(languages), (QStringList{kSwissGerman, kSwissFrench}));
    QCOMPARE(shownLocaleID(languages), QString("de_CH"));
    QVERIFY(choose(languages, kSwissFrench));
    QCOMPARE(shownLocaleID(languages), QString("fr_CH"));
    QVERIFY(choose(countries, kGermany));
    QCOMPARE(itemTexts(languages), QStringList{kGerman});

    // Choosing alone applies nothing.
    QCOMPARE(chosenLocale(), QString("en_US"));
    QCOMPARE(folders(res(QString())), (QStringList{"English.lproj", "French.lproj", "German.lproj"}));
    QVERIFY(m_alerts->alerts.isEmpty());
}

void tst_RegionPane::closingTheWindowAppliesTheChoice_data()
{
    QTest::addColumn<QString>("country");
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QStringList>("active");
    QTest::addColumn<QStringList>("inactive");

    QTest::newRow("unchanged") << kUnitedStates << kAmericanEnglish << "en_US" << QStringList{"English.lproj"}
                               << QStringList{"French.lproj", "German.lproj"};
    // Folders move both ways here: German.lproj comes back from Resources Disabled and
    // English.lproj goes there, while French.lproj stays where it is.
    QTest::newRow("another country") << kGermany << kGerman << "de_DE" << QStringList{"German.lproj"}
                                     << QStringList{"English.lproj", "French.lproj"};
    QTest::newRow("second language of a country") << kSwitzerland << kSwissFrench << "fr_CH"
                                                   << QStringList{"French.lproj"}
                                                   << QStringList{"English.lproj", "German.lproj"};
}

void tst_RegionPane::closingTheWindowAppliesTheChoice()
{
    QFETCH(QString, country);
    QFETCH(QString, language);
    QFETCH(QString, stored);
    QFETCH(QStringList, active);
    QFETCH(QStringList, inactive);

    // English chosen and the only language left in place, as after an earlier choice.
    chooseLocale("en_US");
    disable("German.lproj");
    disable("French.lproj");
    awake();
    m_controller->showPreferences();
    // The country has to come first: choosing it refills the language pop-up, and the wanted
    // language may not be in there before.
    QVERIFY(choose(m_controller->localeCountryMenu(), country));
    QVERIFY(choose(m_controller->localeLanguageMenu(), language));
    m_controller->window()->close();
    m_controller->waitForProtocolWork();

    QCOMPARE(chosenLocale(), stored);
    QCOMPARE(folders(res(QString())), active);
    QCOMPARE(folders(disabled(QString())), inactive);
    const bool changed = stored != "en_US";
    // Choosing the locale already in place counts as no change: there is no alert and no request
    // to quit, though the session is closed all the same.
    QCOMPARE(m_alerts->alerts.size(), changed ? 1 : 0);
    if (changed) {
        const LMAlert alert = m_alerts->alerts.first();
        QCOMPARE(alert.title, QString("Selected country and language changed."));
        QCOMPARE(alert.message, QString("In order to take effect the program has to be restarted."));
        QCOMPARE(alert.defaultButton, QString("Restart"));
        // With both other buttons empty, Restart is the only answer the alert offers.
        QVERIFY(alert.alternateButton.isEmpty());
        QVERIFY(alert.otherButton.isEmpty());
        // The restart comes after the alert (and stops here at the refused quit).
        QVERIFY(!m_quitRequests.isEmpty());
        QCOMPARE(m_quitRequests.first(), 1);
    } else {
        QVERIFY(m_quitRequests.isEmpty());
    }
    QCOMPARE(m_protocol.operations(), QStringList{"closeSession"});
}

void tst_RegionPane::singleLanguageIsNeverAskedNorMoved()
{
    const QString infoPath = m_bundlePath + "/Contents/Info.plist";
    QVariantMap info = PropertyList::fromFile(infoPath)->toMap();
    // Cuts the edition down to the second entry of its language list. The settings are reset
    // afterwards, so that they start from the rewritten file. With one language left, closing the
    // window must neither store a locale nor create Resources Disabled.
    info.insert(LMBundleLanguages, QVariantList{info.value(LMBundleLanguages).toList().value(1)});
    testsupport::writeFile(infoPath, PropertyList::toXml(info));
    BRPreferences::resetForTests();
    awake();

    QVERIFY(!m_controller->toolbarDefaultItemIdentifiers().contains(PreferenceController::RegionPane));
    m_controller->showPreferences();
    m_controller->window()->close();
    m_controller->waitForProtocolWork();
    QCOMPARE(folders(res(QString())), (QStringList{"English.lproj", "French.lproj", "German.lproj"}));
    QVERIFY(!QFileInfo::exists(disabled(QString())));
    QVERIFY(chosenLocale().isEmpty());
    QVERIFY(m_alerts->alerts.isEmpty());
    QVERIFY(m_quitRequests.isEmpty());
}

void tst_RegionPane::firstStartAsksAndApplies_data()
{
    QTest::addColumn<QString>("country");
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QStringList>("active");

    // The null strings leave the pop-ups untouched, so only the button is clicked. The locale
    // shown, en_US, is then stored, and the other two languages are moved out all the same.
    QTest::newRow("keeps the language shown") << QString() << QString() << "en_US" << QStringList{"English.lproj"};
    QTest::newRow("chooses another") << kSwitzerland << kSwissFrench << "fr_CH" << QStringList{"French.lproj"};
}

void tst_RegionPane::firstStartAsksAndApplies()
{
    QFETCH(QString, country);
    QFETCH(QString, language);
    QFETCH(QString, stored);
    QFETCH(QStringList, active);

    awake();
    QWidget *pane = m_controller->regionPane();
    auto *tabView = qobject_cast<QStackedWidget *>(pane->parentWidget());
    QVERIFY(tabView);
    // The question window borrows the pane from the tab view. Its index and the selected pane are
    // noted here to check that it is put back in the same place.
    const int index = tabView->indexOf(pane);
    const QString selected = m_controller->selectedPane();

    bool asked = false;
    bool paneInWindow = false;
    bool chosen = true;
    // runSelectLocaleForWindow() does not return until the question is answered, so the answer is
    // queued beforehand and runs inside the modal event loop. The results go into flags, as a
    // failed QVERIFY here would leave only the lambda and the window would stay open. The captured
    // locals are still alive then, since the modal call is made from this function.
    QTimer::singleShot(0, this, [&] {
        LMSelectLocaleWindow *window = m_controller->localeWindow();
        asked = window && window->isVisible() && window->isModal();
        paneInWindow = window && pane->window() == window && pane->isVisible();
        if (!country.isEmpty())
            chosen = choose(m_controller->localeCountryMenu(), country)
                     && choose(m_controller->localeLanguageMenu(), language);
        // Always end the modal run, whatever failed above.
        if (window)
            window->selectButton()->click();
    });
    m_controller->runSelectLocaleForWindow(nullptr);

    QVERIFY(asked);
    QVERIFY(paneInWindow);
    QVERIFY(chosen);
    QVERIFY(!m_controller->localeWindow()->isVisible());
    QCOMPARE(pane->parentWidget(), tabView);
    QCOMPARE(tabView->indexOf(pane), index);
    QCOMPARE(m_controller->selectedPane(), selected);
    QCOMPARE(chosenLocale(), stored);
    QCOMPARE(folders(res(QString())), active);
    // Every choice moves the other languages out, so the restart is offered.
    QCOMPARE(m_alerts->alerts.size(), 1);
    // value(0) gives 0 for an empty list, so a missing request to quit fails the comparison
    // instead of reading out of range.
    QCOMPARE(m_quitRequests.value(0), 1);
}

void tst_RegionPane::screenshots()
{
    const QDir folder(QCoreApplication::applicationDirPath() + "/../screenshots");
    QVERIFY(folder.mkpath("."));
    chooseLocale("de_CH");
    awake();
    QDialog *window = m_controller->window();
    window->resize(640, 440);
    m_controller->showPreferences();
    m_controller->changeToolbarItem(PreferenceController::RegionPane);
    QCoreApplication::processEvents();
    QVERIFY(window->grab().save(folder.filePath("preferences-region-choice.png")));
    window->hide();

    QImage firstStart;
    // The question can only be pictured while it is up, so the grab happens inside the modal run
    // and the click then ends it. firstStart stays null if no window came up, which the check
    // after the run catches.
    QTimer::singleShot(0, this, [&] {
        QCoreApplication::processEvents();
        if (LMSelectLocaleWindow *question = m_controller->localeWindow()) {
            firstStart = question->grab().toImage();
            question->selectButton()->click();
        }
    });
    m_controller->runSelectLocaleForWindow(nullptr);
    QVERIFY(!firstStart.isNull());
    QVERIFY(firstStart.save(folder.filePath("first-start-language.png")));
}

QTEST_MAIN(tst_RegionPane)
#include "tst_RegionPane.moc"
