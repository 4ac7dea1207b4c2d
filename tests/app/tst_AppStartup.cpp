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

private:
    std::unique_ptr<TemporaryHome> m_home;
};

void tst_AppStartup::initTestCase()
{
    m_home = std::make_unique<TemporaryHome>();
    CredentialStore::setShared(std::make_unique<MemoryCredentialStore>());
    BRPreferences::resetForTests();
    const QVariantMap saved{{BRPrefsLogLevel, 4}, {BRPrefsLogToFile, true}};
    QDir().mkpath(QFileInfo(UserDefaults::standard()->filePath()).absolutePath());
    QVERIFY(PropertyList::writeXmlFile(saved, UserDefaults::standard()->filePath()));
    UserDefaults::resetStandardForTests();

    AppStartup::startPreferences();
}

void tst_AppStartup::cleanupTestCase()
{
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
    preferences->setValue(5, BRPrefsLogLevel);
    QCOMPARE(LMLog::sharedLogger()->logLevel(), 5);
    preferences->setValue(false, BRPrefsLogToFile);
    QVERIFY(!LMLog::sharedLogger()->logToFile());
    preferences->setValue(QStringLiteral("yes"), BRPrefsLogToFile);
    QVERIFY(LMLog::sharedLogger()->logToFile());
}

void tst_AppStartup::logSettingsFollowTheBetaTestTool()
{
    UserDefaults tool(UserDefaults::applicationDomain());
    QVERIFY(tool.setValue(BRPrefsLogLevel, 1));
    QVERIFY(tool.setValue(BRPrefsLogToFile, false));
    BRPreferences::preferences()->updatePrefsByTool(BRPreferencesExternalNotification);
    QCOMPARE(LMLog::sharedLogger()->logLevel(), 1);
    QVERIFY(!LMLog::sharedLogger()->logToFile());
}

QTEST_GUILESS_MAIN(tst_AppStartup)
#include "tst_AppStartup.moc"
