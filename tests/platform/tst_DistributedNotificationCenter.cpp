/*
 * Checks that a post travels over the session bus to the observers whose name and sender match,
 * and that nothing happens when there is no bus. The tests start this program again as a child,
 * with kChildVariable set, so that each gets the bus it needs; without dbus-run-session the first
 * one runs in place on the bus at hand. Signals arrive through the event loop, so expected
 * deliveries are waited for, and absent ones are checked after a signal is known to have arrived
 * or after a short wait.
 */
#include "platform/DistributedNotificationCenter.h"

#include "support/TestSupport.h"

#include <QDBusConnection>
#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

namespace {
// The first test only asks whether this is set; the second looks for the value "nobus".
const char *kChildVariable = "LUMARO_DNC_CHILD";
const QString kDiscovery = QStringLiteral("BRBetaTestToolDiscovery");
const QString kTool = QStringLiteral("BRBetaTestTool");

struct Received
{
    QStringList names, objects;
};

// Reads the whole signal, dictionary included, as another program would.
class RawListener : public QObject
{
    Q_OBJECT
public slots:
    // The parameter types must agree with the SLOT text in the connect call below, since that form
    // of connect looks the slot up by its signature at run time.
    void notification(const QString &name, const QString &, const QVariantMap &info)
    {
        names << name;
        infos << info;
    }

public:
    QStringList names;
    QList<QVariantMap> infos;
};

// Runs function of this test in a child process; answers whether it passed, with its output.
bool runChild(const QString &function, const QString &program, QStringList arguments,
              const QProcessEnvironment &env, QString *output)
{
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    // A wrapper such as dbus-run-session needs to be told what to run, giving "-- program
    // function". When this program is started directly, the function name is the only argument.
    if (program != QCoreApplication::applicationFilePath())
        arguments << QCoreApplication::applicationFilePath();
    child.start(program, arguments << function);
    if (!child.waitForFinished(60000))
        child.kill();
    // Collects a child that was just killed; for one that has already finished it returns at once.
    child.waitForFinished();
    *output = QString::fromUtf8(child.readAll());
    // Exit code 0 alone would accept a skipped test. As the pass line is required too, a child
    // that finds no bus under dbus-run-session counts as failed.
    return child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0
        && output->contains(QStringLiteral("PASS   : tst_DistributedNotificationCenter::") + function);
}
} // namespace

class tst_DistributedNotificationCenter : public QObject
{
    Q_OBJECT
private slots:
    void postedNotificationReachesObservers();
    void withoutSessionBusNothingHappens();
};

void tst_DistributedNotificationCenter::postedNotificationReachesObservers()
{
    // The session bus is shared with every other program on it (other tests
    // post the beta-test notifications too), so the check runs on a private one.
    const QString runSession = QStandardPaths::findExecutable(QStringLiteral("dbus-run-session"));
    // The variable stops the recursion: the child finds it set and goes on to the checks below.
    if (!qEnvironmentVariableIsSet(kChildVariable) && !runSession.isEmpty()) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(kChildVariable, QStringLiteral("bus"));
        QString output;
        QVERIFY2(runChild(QStringLiteral("postedNotificationReachesObservers"), runSession, {QStringLiteral("--")},
                          env, &output),
                 qPrintable(output));
        return;
    }
    auto *center = DistributedNotificationCenter::defaultCenter();
    if (!center->isConnected())
        QSKIP("No session bus");

    // Declared before context, so destroyed after it: the handlers hold references to these lists
    // and end with context.
    Received any, fromTool, fromOther, otherName;
    QObject context;
    center->addObserver(&context, kDiscovery, QString(), [&](const QString &n, const QString &o) {
        // A failing QVERIFY leaves only this handler, before anything is recorded, so the
        // comparison of any.names below fails in turn.
        QVERIFY(QThread::currentThread() == QCoreApplication::instance()->thread());
        any.names << n;
        any.objects << o;
    });
    center->addObserver(&context, kDiscovery, kTool, [&](const QString &n, const QString &) { fromTool.names << n; });
    center->addObserver(&context, kDiscovery, QStringLiteral("Someone"),
                        [&](const QString &n, const QString &) { fromOther.names << n; });
    center->addObserver(&context, QStringLiteral("BRBetaTestRegisterClient"), QString(),
                        [&](const QString &n, const QString &) { otherName.names << n; });
    auto *ended = new QObject;
    int endedCalls = 0;
    center->addObserver(ended, kDiscovery, QString(), [&](const QString &, const QString &) { ++endedCalls; });
    // The context goes before the post, so its observer must be gone as well.
    delete ended;

    center->post(kDiscovery, kTool);
    QTRY_COMPARE(any.names, QStringList{kDiscovery});
    QCOMPARE(any.objects, QStringList{kTool});
    QCOMPARE(fromTool.names.size(), 1);
    // The same notification has reached any by now, so an empty list means filtered out, not late.
    QVERIFY(fromOther.names.isEmpty());
    QVERIFY(otherName.names.isEmpty());
    QCOMPARE(endedCalls, 0);

    // Another program's signal arrives the same way.
    const QString dbusSend = QStandardPaths::findExecutable(QStringLiteral("dbus-send"));
    if (!dbusSend.isEmpty()) {
        // The last dot separates the interface from the signal name. Only the two strings are
        // sent, with no dictionary, and observers must still be called.
        QProcess::execute(dbusSend, {QStringLiteral("--session"), QStringLiteral("--type=signal"),
                                     QStringLiteral("/org/lumaro/DistributedNotifications"),
                                     QStringLiteral("org.lumaro.DistributedNotifications.Notification"),
                                     QStringLiteral("string:") + kDiscovery, QStringLiteral("string:Someone")});
        QTRY_COMPARE(any.names.size(), 2);
        QCOMPARE(any.objects.value(1), QStringLiteral("Someone"));
        // This sender matches the "Someone" filter for the first time, while the kTool filter
        // stays at its one call.
        QCOMPARE(fromOther.names.size(), 1);
        QCOMPARE(fromTool.names.size(), 1);
    }

    // A dictionary travels with the signal.
    RawListener raw;
    // The empty service name accepts the signal from any sender on the bus.
    QVERIFY(QDBusConnection::sessionBus().connect(QString(), QStringLiteral("/org/lumaro/DistributedNotifications"),
                                                  QStringLiteral("org.lumaro.DistributedNotifications"),
                                                  QStringLiteral("Notification"), &raw,
                                                  SLOT(notification(QString, QString, QVariantMap))));
    center->post(QStringLiteral("BRBetaTestUnregisterClient"), QStringLiteral("LMA Client"),
                 {{QStringLiteral("name"), QStringLiteral("Lumaro (0.1.0)")}});
    QTRY_COMPARE(raw.names, QStringList{QStringLiteral("BRBetaTestUnregisterClient")});
    QCOMPARE(raw.infos.value(0).value(QStringLiteral("name")).toString(), QStringLiteral("Lumaro (0.1.0)"));

    center->removeObserver(&context);
    center->post(kDiscovery, kTool);
    // Nothing can be waited for here, so the event loop runs a while to give a wrong delivery time
    // to show.
    QTest::qWait(100);
    // The count is as before the removal: one from the first post, and one more if dbus-send was
    // there to send the second.
    QCOMPARE(any.names.size(), dbusSend.isEmpty() ? 1 : 2);
}

void tst_DistributedNotificationCenter::withoutSessionBusNothingHappens()
{
    if (qEnvironmentVariable(kChildVariable) == QLatin1String("nobus")) {
        auto *center = DistributedNotificationCenter::defaultCenter();
        QVERIFY(!center->isConnected());
        QObject context;
        int calls = 0;
        center->addObserver(&context, kDiscovery, QString(), [&](const QString &, const QString &) { ++calls; });
        // With no bus the post is dropped; it is not handed to observers in this process instead.
        center->post(kDiscovery, kTool);
        QTest::qWait(50);
        QCOMPARE(calls, 0);
        center->removeObserver(&context);
        return;
    }
    TemporaryHome home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(kChildVariable, QStringLiteral("nobus"));
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=") + home.path() + QStringLiteral("/no-bus"));
    env.remove(QStringLiteral("DISPLAY"));
    QString output;
    QVERIFY2(runChild(QStringLiteral("withoutSessionBusNothingHappens"), QCoreApplication::applicationFilePath(), {},
                      env, &output),
             qPrintable(output));
}

QTEST_GUILESS_MAIN(tst_DistributedNotificationCenter)
#include "tst_DistributedNotificationCenter.moc"
