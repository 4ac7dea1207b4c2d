#include <QtTest>

#include <QtConcurrent>

#include <csignal>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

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
    void brokenRequestIsDroppedAndALaterStartStillHandsOver_data();
    void brokenRequestIsDroppedAndALaterStartStillHandsOver();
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

namespace {
// Connects to the running program's socket, sends bytes as far as it takes
// them and goes. Blocking: run beside the event loop.
void sendRaw(const QString &serverPath, const QByteArray &bytes)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray path = QFile::encodeName(serverPath);
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (::connect(socket, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0)
        ::send(socket, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL);
    ::close(socket);
}
} // namespace

void tst_InstanceAndSignals::brokenRequestIsDroppedAndALaterStartStillHandsOver_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::newRow("half a list, then gone") << QByteArray::fromHex("00000002000000080041");
    QTest::newRow("a count no request can hold") << QByteArray::fromHex("78787878");
    // One document named by 16 MB of text.
    QTest::newRow("more than any list of documents") << QByteArray::fromHex("0000000100fffffe") + QByteArray(2 << 20, 'a');
}

void tst_InstanceAndSignals::brokenRequestIsDroppedAndALaterStartStillHandsOver()
{
    QFETCH(QByteArray, request);
    TemporaryHome home;
    const QString settings = home.configPath() + QStringLiteral("/Lumaro/org.lumaro.Lumaro.plist");
    LMInstanceChannel first(settings);
    QCOMPARE(first.start({}), LMInstanceChannel::Role::First);
    QSignalSpy received(&first, &LMInstanceChannel::documentsReceived);
    QFuture<void> broken = QtConcurrent::run([path = first.serverPath(), request] { sendRaw(path, request); });
    QTRY_VERIFY_WITH_TIMEOUT(broken.isFinished(), 20000);

    const QStringList documents{QStringLiteral("/home/anna/Holiday.tms_pb")};
    QFuture<LMInstanceChannel::Role> later = QtConcurrent::run([settings, documents] {
        LMInstanceChannel channel(settings);
        return channel.start(documents);
    });
    QTRY_VERIFY_WITH_TIMEOUT(later.isFinished(), 20000);
    QCOMPARE(later.result(), LMInstanceChannel::Role::HandedOver);
    QCOMPARE(received.size(), 1);
    QCOMPARE(received.at(0).at(0).toStringList(), documents);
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
