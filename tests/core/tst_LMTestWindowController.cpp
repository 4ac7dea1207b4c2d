/*
 * Drives the real test window and compares its two line edits with the shared preference domain
 * named by buildsettings::companyDomain. One test writes the domain first and then reads the
 * window, the other types into the window and then reads the domain. Each test function gets a new
 * TemporaryHome of its own.
 */
#include <memory>

#include <QLineEdit>
#include <QtTest>

#include "BuildSettings.h"
#include "core/LMTestWindowController.h"
#include "platform/UserDefaults.h"
#include "support/TestSupport.h"

class tst_LMTestWindowController : public QObject
{
    Q_OBJECT

private slots:
    void init() { m_home = std::make_unique<TemporaryHome>(); }
    void cleanup() { m_home.reset(); }

    void showsSharedDomainWithDefaults();
    void editGoesToSharedDomainAtOnce();

private:
    static QVariantMap sharedDomain()
    {
        return UserDefaults::persistentDomain(QString::fromLatin1(buildsettings::companyDomain));
    }

    std::unique_ptr<TemporaryHome> m_home;
};

void tst_LMTestWindowController::showsSharedDomainWithDefaults()
{
    UserDefaults(QString::fromLatin1(buildsettings::companyDomain)).setValue(LMTestWindowController::TestKey,
                                                                              QStringLiteral("camera"));
    LMTestWindowController controller;
    QCOMPARE(controller.window()->windowTitle(), QStringLiteral("Houston..."));
    // The preference keys double as the object names of the line edits.
    auto *scenario = controller.window()->findChild<QLineEdit *>(LMTestWindowController::TestScenarioNameKey);
    auto *test = controller.window()->findChild<QLineEdit *>(LMTestWindowController::TestKey);
    QVERIFY(scenario && test);
    QCOMPARE(scenario->text(), QStringLiteral("empty"));
    QCOMPARE(test->text(), QStringLiteral("camera"));
    // Defaults are only shown: the domain holds what the tester wrote.
    QVERIFY(!sharedDomain().contains(LMTestWindowController::TestScenarioNameKey));
}

void tst_LMTestWindowController::editGoesToSharedDomainAtOnce()
{
    UserDefaults(QString::fromLatin1(buildsettings::companyDomain)).setValue(QStringLiteral("LMTestMenuEnabled"), true);
    LMTestWindowController controller;
    auto *scenario = controller.window()->findChild<QLineEdit *>(LMTestWindowController::TestScenarioNameKey);
    QVERIFY(scenario);
    // The field starts with the default "empty"; without selecting it the typed text would join it
    // instead of replacing it.
    scenario->selectAll();
    QTest::keyClicks(scenario, QStringLiteral("upload"));
    // No Return key and no change of focus comes before this check, so typing alone has to write
    // the value.
    QCOMPARE(sharedDomain().value(LMTestWindowController::TestScenarioNameKey), QVariant(QStringLiteral("upload")));
    // A key that the window did not edit has to survive the write.
    QCOMPARE(sharedDomain().value(QStringLiteral("LMTestMenuEnabled")), QVariant(true));
}

QTEST_MAIN(tst_LMTestWindowController)
#include "tst_LMTestWindowController.moc"
