/*
 * Checks that the logger takes its level and file setting from the saved preferences at start-up
 * and follows later changes, and that the command line is split into options and documents.
 * initTestCase writes a settings file into a temporary home and only then starts the preferences.
 * The three log tests share the resulting logger and preferences; the command line tests use
 * neither and run once per data row.
 */
#include <memory>

#include <QtTest>

#include "helpers/LMConfiguration.h"
#include "helpers/LMLog.h"
#include "app/AppStartup.h"
#include "core/BRPreferences.h"
#include "core/BRPrefsKeys.h"
#include "platform/CredentialStore.h"
#include "platform/PropertyList.h"
#include "platform/UserDefaults.h"
#include "support/TestSupport.h"

// Start-up makes the settings store the helpers' configuration and keeps the
// logger following the user's log settings, however they change.
class tst_AppStartup : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void logSettingsAppliedAtStart();
    void logSettingsFollowWrites();
    void logSettingsFollowTheBetaTestTool();
    void commandLine_data();
    void commandLine();

private:
    std::unique_ptr<TemporaryHome> m_home;
};

void tst_AppStartup::initTestCase()
{
    m_home = std::make_unique<TemporaryHome>();
    CredentialStore::setShared(std::make_unique<MemoryCredentialStore>());
    BRPreferences::resetForTests();
    const QVariantMap saved{{BRPrefsLogLevel, 4}, {BRPrefsLogToFile, true}};
    // A fresh home may lack the settings folder, and the file can't be written without it.
    QDir().mkpath(QFileInfo(UserDefaults::standard()->filePath()).absolutePath());
    QVERIFY(PropertyList::writeXmlFile(saved, UserDefaults::standard()->filePath()));
    // The standard store was already used above to find the path, before the file existed.
    // Dropping it makes start-up begin with a new one that reads the saved level 4.
    UserDefaults::resetStandardForTests();

    AppStartup::startPreferences();
}

void tst_AppStartup::cleanupTestCase()
{
    // The logger is released before the home is removed, since its log file lies in that home's
    // cache folder.
    LMLog::releaseSharedLogger();
    BRPreferences::resetForTests();
    m_home.reset();
}

void tst_AppStartup::logSettingsAppliedAtStart()
{
    QCOMPARE(LMLog::sharedLogger()->logLevel(), 4);
    QVERIFY(LMLog::sharedLogger()->logToFile());
    QVERIFY(LMLog::logFilePath().startsWith(m_home->cachePath()));
    QVERIFY(!LMConfiguration::shared()->bundleKeyValue(QStringLiteral("CFBundleIdentifier")).toString().isEmpty());
}

void tst_AppStartup::logSettingsFollowWrites()
{
    BRPreferences *preferences = BRPreferences::preferences();
    // Each write differs from the value before it (4 to 5, true to false, false to "yes"), so a
    // missed change fails. No events are processed in between: the logger must have followed by
    // the time setValue returns.
    preferences->setValue(5, BRPrefsLogLevel);
    QCOMPARE(LMLog::sharedLogger()->logLevel(), 5);
    preferences->setValue(false, BRPrefsLogToFile);
    QVERIFY(!LMLog::sharedLogger()->logToFile());
    preferences->setValue(QStringLiteral("yes"), BRPrefsLogToFile);
    QVERIFY(LMLog::sharedLogger()->logToFile());
}

void tst_AppStartup::logSettingsFollowTheBetaTestTool()
{
    // A second store on the same domain plays the other program: its writes bypass BRPreferences,
    // which is then told of them by a direct call.
    UserDefaults tool(UserDefaults::applicationDomain());
    QVERIFY(tool.setValue(BRPrefsLogLevel, 1));
    QVERIFY(tool.setValue(BRPrefsLogToFile, false));
    BRPreferences::preferences()->updatePrefsByTool(BRPreferencesExternalNotification);
    QCOMPARE(LMLog::sharedLogger()->logLevel(), 1);
    QVERIFY(!LMLog::sharedLogger()->logToFile());
}

void tst_AppStartup::commandLine_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("unknown");
    QTest::addColumn<QStringList>("documents");
    QTest::addColumn<bool>("help");
    QTest::newRow("nothing") << QStringList{} << "" << QStringList{} << false;
    QTest::newRow("a document, relative") << QStringList{"Holiday.pbf"} << "" << QStringList{"/home/anna/Holiday.pbf"} << false;
    QTest::newRow("several documents") << QStringList{"/t/a.pbf", "b.vkt"} << "" << QStringList{"/t/a.pbf", "/home/anna/b.vkt"}
                                       << false;
    // An unknown option does not end the parsing: a.pbf after it is still listed.
    QTest::newRow("an unknown option") << QStringList{"--bogus", "a.pbf"} << "--bogus" << QStringList{"/home/anna/a.pbf"} << false;
    QTest::newRow("an unknown short option") << QStringList{"-x"} << "-x" << QStringList{} << false;
    QTest::newRow("help") << QStringList{"-h"} << "" << QStringList{} << true;
    // The value "offscreen" must be taken together with -platform, or it would turn up as the
    // document /home/anna/offscreen. The -reverse option takes no value, so a.pbf after it stays a
    // document.
    QTest::newRow("Qt's own options pass") << QStringList{"-platform", "offscreen", "--style=Fusion", "-reverse", "a.pbf"} << ""
                                           << QStringList{"/home/anna/a.pbf"} << false;
    QTest::newRow("after -- a name is a document") << QStringList{"--", "-odd.pbf"} << "" << QStringList{"/home/anna/-odd.pbf"}
                                                   << false;
}

// Unknown options are refused (with the usage text, in main), every other
// argument is a document.
void tst_AppStartup::commandLine()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, unknown);
    QFETCH(QStringList, documents);
    QFETCH(bool, help);
    // The program name comes first, as in a real argument list, and must be skipped; otherwise the
    // "nothing" row would yield a document.
    const AppStartup::Arguments parsed = AppStartup::parseArguments(QStringList{"lumaro"} + arguments, "/home/anna");
    QCOMPARE(parsed.unknownOption, unknown);
    QCOMPARE(parsed.documents, documents);
    QCOMPARE(parsed.help, help);
    QVERIFY(AppStartup::usageText().startsWith(QStringLiteral("Usage: lumaro")));
}

QTEST_GUILESS_MAIN(tst_AppStartup)
#include "tst_AppStartup.moc"
