/*
 * Drives LMUpdateController through checks, downloads and installs against a local lab server, on
 * a bundle folder written for each test. Before each test, init prepares the temporary home, the
 * folder, the alert recorder and a unique lab name; makeEdition then writes the bundle and creates
 * the controller, so it has to run before m_controller is used. The lab's switches and its request
 * records are both looked up by m_name, which keeps the tests apart. Checks run asynchronously: a
 * test starts one, then polls the page or isChecking() while the event loop turns. Bundle, locale
 * and preferences are global state, which cleanup puts back.
 */
#include "UpdateTestSupport.h"

#include "update/LMUpdateController.h"
#include "update/LMUpdate.h"
#include "update/LMUpdateInstaller.h"

#include "core/BRPreferences.h"
#include "core/BRPrefsKeys.h"
#include "core/LMLocale.h"
#include "helpers/ScriptedAlertPresenter.h"
#include "platform/Bundle.h"

#include <QApplication>
#include <QDateTime>
#include <QDialog>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTextBrowser>

namespace {
// In milliseconds. It is the upper limit for polling, not a fixed delay: a wait ends as soon as
// its condition holds.
constexpr int kTimeout = 60000;

// The value is escaped so that an ampersand in a URL keeps the property list well-formed; the key
// goes in as it is. Passing both to one arg() call replaces the markers in a single pass, so a
// "%2" inside the key would not be taken for a marker.
QString plistString(const QString &key, const QString &value)
{
    return QStringLiteral("<key>%1</key><string>%2</string>\n").arg(key, value.toHtmlEscaped());
}
} // namespace

// The update window and the automatic check, against the fake lab, on a
// small application folder with the demo edition's texts.
class tst_LMUpdateController : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void versionText_data();
    void versionText();
    void operatorText();
    void automaticCheckInterval_data();
    void automaticCheckInterval();
    void automaticCheckWithNothingNewStaysHidden();
    void criticalUpdateCannotBeDeclined();
    void editionWithoutServer();
    void readOnlyInstallationOffersNothing();
    void failedInstallNamesTheFile();
    void pagesOfARun();

private:
    void makeEdition(bool withServer);
    void waitForPage(LMUpdateController::Page page);
    void screenshot(const QString &name);

    std::unique_ptr<TemporaryHome> m_home;
    std::unique_ptr<QTemporaryDir> m_folder;
    std::unique_ptr<ScriptedAlertPresenter> m_alerts;
    // Empty until makeEdition runs. The tests of the static text functions never create it.
    std::unique_ptr<LMUpdateController> m_controller;
    QString m_bundle;
    // Names this test's switches and records in the lab, and goes into the update URL that
    // makeEdition writes.
    QString m_name;
};

// Qt Test calls this before each test function and again for each data row, so every row gets a
// fresh home, folder and lab name. If the lab is not running, the test function itself is not run.
void tst_LMUpdateController::init()
{
    m_home = std::make_unique<TemporaryHome>();
    m_folder = std::make_unique<QTemporaryDir>();
    m_alerts = std::make_unique<ScriptedAlertPresenter>();
    m_name = FakeLab::uniqueName(QStringLiteral("updatesheet"));
    QVERIFY(FakeLab::shared().isRunning());
}

// Runs after failed tests too. The controller goes first, while the bundle and home it worked with
// still exist, and the main bundle path leaves the temporary folder before that folder is deleted.
void tst_LMUpdateController::cleanup()
{
    m_controller.reset();
    m_alerts.reset();
    Bundle::setMainBundlePath(qEnvironmentVariable("LUMARO_BUNDLE"));
    LMLocale::resetForTests();
    BRPreferences::resetForTests();
    m_folder.reset();
    m_home.reset();
}

// Writes the bundle completely before making it the main bundle, then resets preferences and
// locale, and creates the controller last, so that nothing it reads comes from the previous test's
// bundle.
void tst_LMUpdateController::makeEdition(bool withServer)
{
    m_bundle = m_folder->filePath(QStringLiteral("Lumaro"));
    makeBundle(m_bundle);
    QString keys = plistString(QStringLiteral("CFBundleVersion"), QStringLiteral("1"));
    // Without a server the property list holds only the version, which is the case
    // editionWithoutServer needs.
    if (withServer) {
        keys += plistString(QStringLiteral("LMBundleUpdateServer"), updateURL(m_name));
        keys += plistString(QStringLiteral("LMBundleUpdatePublicKey"), QString::fromUtf8(labPublicKey()));
        keys += plistString(QStringLiteral("LMBundleUpdateDTD"),
                            QStringLiteral("https://updates.example.com/dravo/dtd/update_request.dtd"));
    }
    QVERIFY(testsupport::writeFile(m_bundle + QStringLiteral("/Contents/Info.plist"),
                                   "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>\n"
                                       + keys.toUtf8() + "</dict></plist>\n"));
    // The demo edition's texts, so that the window reads as a customer sees it.
    const QString demo = testsupport::sourceDir() + QStringLiteral("/../resources/Resources/English.lproj");
    // The folder is copied as a whole, so it ends up as Contents/Resources/English.lproj, the
    // localization chosen below.
    QCOMPARE(QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-a"), demo, m_bundle + QStringLiteral("/Contents/Resources/")}), 0);
    Bundle::setMainBundlePath(m_bundle);
    Bundle::main().setPreferredLocalizations({QStringLiteral("English")});
    BRPreferences::resetForTests();
    LMLocale::resetForTests({QStringLiteral("en")});
    BRPreferences::preferences();
    m_controller = std::make_unique<LMUpdateController>();
    m_controller->setBundlePath(m_bundle);
}

void tst_LMUpdateController::waitForPage(LMUpdateController::Page page)
{
    // The macro keeps the event loop turning between tries, so the controller's work goes on
    // meanwhile. A page that is already current passes at once, so this cannot tell two runs apart
    // that end on the same page.
    QTRY_COMPARE_WITH_TIMEOUT(m_controller->currentPage(), page, kTimeout);
}

// Saves next to the bundle named by LUMARO_BUNDLE: with /build/Lumaro and the name "critical" the
// picture is /build/screenshots/update-critical.png. grab() renders the widget itself, so other
// windows on the screen do not matter.
void tst_LMUpdateController::screenshot(const QString &name)
{
    const QString folder = QFileInfo(qEnvironmentVariable("LUMARO_BUNDLE")).absolutePath() + QStringLiteral("/screenshots");
    QDir().mkpath(folder);
    QVERIFY(m_controller->window()->grab().save(folder + QStringLiteral("/update-") + name + QStringLiteral(".png")));
}

void tst_LMUpdateController::versionText_data()
{
    QTest::addColumn<QString>("bundleVersion");
    QTest::addColumn<QString>("expected");
    QTest::newRow("one part is padded") << "1" << "1.0.0";
    QTest::newRow("two parts are padded") << "2.5" << "2.5.0";
    QTest::newRow("three parts stay") << "1.2.3" << "1.2.3";
    // The fourth part is dropped, not rounded into the third.
    QTest::newRow("four parts send the first three") << "1.2.3.4" << "1.2.3";
}

void tst_LMUpdateController::versionText()
{
    QFETCH(QString, bundleVersion);
    QFETCH(QString, expected);
    QCOMPARE(LMUpdateController::versionText(bundleVersion), expected);
}

// The parts are joined by underscores. A null context drops the last part together with its
// separator, whereas an empty first or second part keeps the separator, so two empty strings and
// no context give "_".
void tst_LMUpdateController::operatorText()
{
    const QString context = QStringLiteral("spring");
    QCOMPARE(LMUpdateController::operatorText(QStringLiteral("4711"), QStringLiteral("de_DE"), &context),
             QStringLiteral("4711_de_DE_spring"));
    QCOMPARE(LMUpdateController::operatorText(QStringLiteral("4711"), QStringLiteral("de_DE"), nullptr),
             QStringLiteral("4711_de_DE"));
    QCOMPARE(LMUpdateController::operatorText(QString(), QString(), nullptr), QStringLiteral("_"));
}

// Intervals 0, 1 and 2 are daily, weekly and monthly. With no stored date those three are due at
// once. Two days are enough for daily but not for weekly, and eight days are enough for weekly but
// not for monthly.
void tst_LMUpdateController::automaticCheckInterval_data()
{
    QTest::addColumn<int>("interval");
    QTest::addColumn<int>("daysAgo"); // -1: never checked
    QTest::addColumn<bool>("checks");
    QTest::newRow("never (3)") << 3 << -1 << false;
    // A number outside the known choices must act like "never", not like one of the periods.
    QTest::newRow("unknown tag 4") << 4 << -1 << false;
    QTest::newRow("daily, never checked") << 0 << -1 << true;
    QTest::newRow("weekly, never checked") << 1 << -1 << true;
    QTest::newRow("monthly, never checked") << 2 << -1 << true;
    QTest::newRow("daily, checked just now") << 0 << 0 << false;
    QTest::newRow("daily, checked two days ago") << 0 << 2 << true;
    QTest::newRow("weekly, checked two days ago") << 1 << 2 << false;
    QTest::newRow("weekly, checked eight days ago") << 1 << 8 << true;
    QTest::newRow("monthly, checked eight days ago") << 2 << 8 << false;
}

void tst_LMUpdateController::automaticCheckInterval()
{
    QFETCH(int, interval);
    QFETCH(int, daysAgo);
    QFETCH(bool, checks);
    makeEdition(true);
    BRPreferences::preferences()->setValue(interval, BRPrefsUpdateCheckInterval);
    // For -1 the key stays unset, which is how a first start looks.
    if (daysAgo >= 0)
        BRPreferences::preferences()->setValue(
            QDateTime::currentDateTimeUtc().addDays(-daysAgo).toString(Qt::ISODate), BRPrefsLastDateChecked);
    m_controller->performAutoCheck();
    // Read before the event loop turns again, so a check that is due must have begun inside
    // performAutoCheck() itself.
    QCOMPARE(m_controller->isChecking(), checks);
    if (checks)
        QTRY_VERIFY_WITH_TIMEOUT(!m_controller->isChecking(), kTimeout);
    // The lab's own count confirms it: a due check sends exactly one request, and one that is not
    // due sends none.
    QCOMPARE(FakeLab::shared().records(m_name).size(), checks ? 1 : 0);
}

void tst_LMUpdateController::automaticCheckWithNothingNewStaysHidden()
{
    makeEdition(true);
    BRPreferences::preferences()->setValue(0, BRPrefsUpdateCheckInterval);
    m_controller->performAutoCheck();
    // The new home has no such date yet, so its appearance marks the end of the check. The page
    // changes even though the window stays hidden.
    QTRY_VERIFY_WITH_TIMEOUT(BRPreferences::preferences()->keyValue(BRPrefsLastDateChecked).isValid(), kTimeout);
    QCOMPARE(m_controller->currentPage(), LMUpdateController::NoUpdatesAvailablePage);
    QVERIFY(!m_controller->window()->isVisible());
    QVERIFY(m_alerts->alerts.isEmpty());
}

void tst_LMUpdateController::criticalUpdateCannotBeDeclined()
{
    // The switches can be set before the edition exists, because they depend only on m_name, which
    // init has chosen.
    QVERIFY(FakeLab::shared().setSwitches(m_name, {{QStringLiteral("update_offer"), true},
                                                   {QStringLiteral("update_critical"), true}}));
    makeEdition(true);
    BRPreferences::preferences()->setValue(1, BRPrefsUpdateCheckInterval);
    m_controller->performAutoCheck();
    waitForPage(LMUpdateController::UpdatesAvailablePage);
    QVERIFY(m_controller->window()->isVisible());
    // A button in a hidden window also counts as not visible, so this means something only after
    // the window was found visible. The enabled state is checked separately.
    QVERIFY(!m_controller->updateCancelButton()->isVisible());
    QVERIFY(!m_controller->updateCancelButton()->isEnabled());
    QVERIFY(m_controller->hasCriticalUpdateRunning());
    screenshot(QStringLiteral("critical"));
    // Closing the window does not lift the refusal to quit; only the restart does.
    m_controller->closeUpdateSheet();
    QVERIFY(m_controller->hasCriticalUpdateRunning());
}

void tst_LMUpdateController::editionWithoutServer()
{
    makeEdition(false);
    // A null sender is a check nobody asked for, so it must stay silent. Any object as sender
    // counts as the user's request and brings up the alert; a plain QObject is enough.
    m_controller->checkForUpdates(nullptr);
    QVERIFY(m_alerts->alerts.isEmpty());
    QObject menuItem;
    m_controller->checkForUpdates(&menuItem);
    QCOMPARE(m_alerts->alerts.size(), 1);
    QCOMPARE(m_alerts->alerts.first().title, QStringLiteral("Updates disabled."));
    QVERIFY(!m_controller->isChecking());
    QVERIFY(!m_controller->window()->isVisible());
}

// A program the package manager installed: the check says where updates
// come from and asks the service nothing.
void tst_LMUpdateController::readOnlyInstallationOffersNothing()
{
    makeEdition(true);
    LMUpdateController::setInstallationWritableForTests(false);
    // Taken before both calls, so the comparison at the end shows that neither of them reached the
    // lab.
    const int requests = int(FakeLab::shared().records(m_name).size());
    m_controller->checkForUpdates(nullptr);
    QVERIFY(m_alerts->alerts.isEmpty());
    QObject menuItem;
    m_controller->checkForUpdates(&menuItem);
    // The override is static and outlives the controller. It is lifted before the assertions
    // below, since a failing one returns from the function at once.
    LMUpdateController::setInstallationWritableForTests(std::nullopt);
    QCOMPARE(m_alerts->alerts.size(), 1);
    QCOMPARE(m_alerts->alerts.first().title, QStringLiteral("Updates come from your system"));
    QVERIFY(m_alerts->alerts.first().message.contains(QStringLiteral("package manager")));
    QVERIFY(!m_controller->isChecking());
    QVERIFY(!m_controller->window()->isVisible());
    QCOMPARE(int(FakeLab::shared().records(m_name).size()), requests);
}

// An install that fails says which file and why.
void tst_LMUpdateController::failedInstallNamesTheFile()
{
    makeEdition(true);
    QVERIFY(FakeLab::shared().setSwitches(m_name, {{QStringLiteral("update_offer"), true}}));
    const QMap<QString, QString> before = LMUpdate::md5TableFromRootDirectory(m_bundle);
    // Lets step 0 pass and refuses from step 1 on, so the install breaks off after it has begun.
    // The table taken above must match again afterwards, which shows that the bundle was left as
    // it was.
    LMUpdateInstaller::setStepHook([](int step) { return step < 1; });
    QObject menuItem;
    m_controller->checkForUpdates(&menuItem);
    waitForPage(LMUpdateController::UpdatesAvailablePage);
    m_controller->doUpdate();
    waitForPage(LMUpdateController::InstallErrorPage);
    LMUpdateInstaller::setStepHook(nullptr);
    // Found by object name, so renaming the label in the window breaks this test.
    const QLabel *fault = m_controller->window()->findChild<QLabel *>(QStringLiteral("installErrorText"));
    QVERIFY(fault);
    QVERIFY2(fault->text().contains(m_bundle + QStringLiteral("/Contents/")), qPrintable(fault->text()));
    QVERIFY2(fault->text().contains(QStringLiteral("could not be")), qPrintable(fault->text()));
    screenshot(QStringLiteral("7-install-error-file"));
    QCOMPARE(LMUpdate::md5TableFromRootDirectory(m_bundle), before);
}

// Every page of the window, as the user's check walks through them.
void tst_LMUpdateController::pagesOfARun()
{
    makeEdition(true);
    QObject menuItem;
    // Stays the reference for the whole test: the failed archive run must still match it and the
    // finished update must not.
    const QMap<QString, QString> before = LMUpdate::md5TableFromRootDirectory(m_bundle);

    // Nothing new.
    m_controller->checkForUpdates(&menuItem);
    // A check the user starts shows its window at once, before any reply can have come in.
    QVERIFY(m_controller->window()->isVisible());
    screenshot(QStringLiteral("1-looking"));
    waitForPage(LMUpdateController::NoUpdatesAvailablePage);
    screenshot(QStringLiteral("3-nothing-new"));

    // The service fails.
    QVERIFY(FakeLab::shared().setSwitches(m_name, {{QStringLiteral("update_error"), 5}}));
    m_controller->checkForUpdates(&menuItem);
    waitForPage(LMUpdateController::ConnectionErrorPage);
    screenshot(QStringLiteral("6-connection-error"));

    // A reply that is no XML document: the page names the service and the fault.
    QVERIFY(FakeLab::shared().setSwitches(m_name, {{QStringLiteral("update_error"), QVariant()},
                                                   {QStringLiteral("malformed"), true}}));
    // Reaching a page does not prove that the run is over, so each further check waits until the
    // controller is idle.
    QTRY_VERIFY_WITH_TIMEOUT(!m_controller->isChecking(), kTimeout);
    m_controller->checkForUpdates(&menuItem);
    // The run before this one ended on the same page, so the page alone proves nothing. The
    // label's text does, and the address must stand in the very label that reports the fault.
    const auto faultShown = [this] {
        for (const QLabel *label : m_controller->window()->findChildren<QLabel *>())
            if (label->isVisible() && label->text().contains(QStringLiteral("the reply is not well-formed XML")))
                return label->text().contains(QStringLiteral("127.0.0.1"));
        return false;
    };
    QTRY_VERIFY_WITH_TIMEOUT(faultShown(), kTimeout);
    QCOMPARE(m_controller->currentPage(), LMUpdateController::ConnectionErrorPage);
    screenshot(QStringLiteral("6-bad-reply"));

    // An archive that fails its check.
    QVERIFY(FakeLab::shared().setSwitches(m_name, {{QStringLiteral("malformed"), QVariant()},
                                                   {QStringLiteral("update_offer"), true},
                                                   {QStringLiteral("update_bad_signature"), true}}));
    QTRY_VERIFY_WITH_TIMEOUT(!m_controller->isChecking(), kTimeout);
    m_controller->checkForUpdates(&menuItem);
    // Reached without a call to doUpdate(): the archive is refused before the update is ever
    // offered.
    waitForPage(LMUpdateController::InstallErrorPage);
    screenshot(QStringLiteral("7-install-error"));
    QCOMPARE(LMUpdate::md5TableFromRootDirectory(m_bundle), before);

    // A whole update.
    QVERIFY(FakeLab::shared().setSwitches(m_name, {{QStringLiteral("update_bad_signature"), QVariant()}}));
    QTRY_VERIFY_WITH_TIMEOUT(!m_controller->isChecking(), kTimeout);
    // Only the bad signature was switched off above. The lab keeps switches until they are cleared
    // with an invalid QVariant, so the offer from the previous run still stands.
    m_controller->checkForUpdates(&menuItem);
    waitForPage(LMUpdateController::UpdatesAvailablePage);
    QVERIFY(m_controller->updateInfoView()->toPlainText().contains(QStringLiteral("release notes")));
    QVERIFY(m_controller->updateCancelButton()->isVisible());
    QVERIFY(!m_controller->hasCriticalUpdateRunning());
    // Polled, because the window may reach its final height only some time after the page has
    // changed.
    QTRY_COMPARE_WITH_TIMEOUT(m_controller->window()->height(), 435, kTimeout);
    screenshot(QStringLiteral("2-available"));
    m_controller->doUpdate();
    // Compared without waiting: doUpdate() has to change the page before it returns.
    QCOMPARE(m_controller->currentPage(), LMUpdateController::LoadingUpdatePage);
    screenshot(QStringLiteral("4-loading"));
    waitForPage(LMUpdateController::UpdateDoneRestartPage);
    screenshot(QStringLiteral("5-restart"));
    QVERIFY(LMUpdate::md5TableFromRootDirectory(m_bundle) != before);
}

// The window under test consists of widgets, which need a QApplication before the first one is
// created. The exit code is the number of failed tests, so 0 means success.
int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    tst_LMUpdateController test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_LMUpdateController.moc"
