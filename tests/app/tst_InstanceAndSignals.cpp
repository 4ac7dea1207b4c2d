#include <QtTest>

#include <QtConcurrent>

#include <csignal>

#include "app/LMInstanceChannel.h"
#include "app/LMTerminationSignals.h"
#include "support/TestSupport.h"

// One program a settings folder, documents handed over by a later start, and
// the quit steps on a termination signal.
class tst_InstanceAndSignals : public QObject
{
    Q_OBJECT
private slots:
    void laterStartHandsItsDocumentsOver();
    void otherSettingsRunSideBySide();
    void lockOfAProgramThatIsGoneIsTakenOver();
    void terminationSignalRunsTheQuitSteps();
};

void tst_InstanceAndSignals::laterStartHandsItsDocumentsOver()
{
    TemporaryHome home;
    const QString settings = home.configPath() + QStringLiteral("/Lumaro/org.lumaro.Lumaro.plist");
    LMInstanceChannel first(settings);
    QCOMPARE(first.start({}), LMInstanceChannel::Role::First);
    QSignalSpy received(&first, &LMInstanceChannel::documentsReceived);

    // The second start blocks on its answer, so it runs beside this event loop.
    const QStringList documents{QStringLiteral("/home/anna/Holiday.tms_pb")};
    QFuture<LMInstanceChannel::Role> second = QtConcurrent::run([settings, documents] {
        LMInstanceChannel later(settings);
        return later.start(documents);
    });
    QTRY_COMPARE_WITH_TIMEOUT(received.size(), 1, 20000);
    QCOMPARE(received.at(0).at(0).toStringList(), documents);
    QTRY_VERIFY_WITH_TIMEOUT(second.isFinished(), 20000);
    QCOMPARE(second.result(), LMInstanceChannel::Role::HandedOver);
}

void tst_InstanceAndSignals::otherSettingsRunSideBySide()
{
    // Two editions keep their settings side by side in one folder.
    TemporaryHome home;
    LMInstanceChannel first(home.configPath() + QStringLiteral("/Lumaro/org.lumaro.Lumaro.plist"));
    LMInstanceChannel second(home.configPath() + QStringLiteral("/Lumaro/org.lumaro.LumaroKORB.plist"));
    QVERIFY(first.serverPath() != second.serverPath());
    QCOMPARE(first.start({}), LMInstanceChannel::Role::First);
    QCOMPARE(second.start({}), LMInstanceChannel::Role::First);
}

void tst_InstanceAndSignals::lockOfAProgramThatIsGoneIsTakenOver()
{
    TemporaryHome home;
    const QString folder = home.configPath() + QStringLiteral("/Lumaro");
    // The lock of a program that crashed: its process is gone.
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(testsupport::writeFile(folder + QStringLiteral("/.org.lumaro.Lumaro.lock"),
                                   "99999999\nlumaro\n" + QSysInfo::machineHostName().toUtf8() + "\n"));
    LMInstanceChannel next(folder + QStringLiteral("/org.lumaro.Lumaro.plist"));
    QCOMPARE(next.start({}), LMInstanceChannel::Role::First);
}

void tst_InstanceAndSignals::terminationSignalRunsTheQuitSteps()
{
    int quits = 0;
    LMTerminationSignals signals_([&quits] { ++quits; });
    QCOMPARE(::raise(SIGTERM), 0);
    QTRY_COMPARE_WITH_TIMEOUT(quits, 1, 10000);
    QCOMPARE(::raise(SIGTERM), 0);
    QTRY_COMPARE_WITH_TIMEOUT(quits, 2, 10000);
}

QTEST_GUILESS_MAIN(tst_InstanceAndSignals)
#include "tst_InstanceAndSignals.moc"
