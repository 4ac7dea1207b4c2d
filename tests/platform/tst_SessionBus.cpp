#include "platform/SessionBus.h"

#include <QDBusConnection>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {
// A socket where the user's bus lives in the runtime folder; -1 if it failed.
int bindUsersBus(const QString &runtime)
{
    const QByteArray path = QFile::encodeName(runtime + QStringLiteral("/bus"));
    const int bus = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un where{};
    where.sun_family = AF_UNIX;
    qstrncpy(where.sun_path, path.constData(), sizeof(where.sun_path));
    if (::bind(bus, reinterpret_cast<sockaddr *>(&where), sizeof(where)) != 0) {
        ::close(bus);
        return -1;
    }
    return bus;
}
} // namespace

// Where no session bus is known, the program names one instead of letting
// the D-Bus libraries launch a bus (and a keyring) that outlives it.
class tst_SessionBus : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void aKnownAddressIsKept();
    void theUsersBusIsUsed();
    void withoutABusNothingIsLaunched();
    void reachable_data();
    void reachable();

private:
    QByteArray m_address, m_runtime, m_display;
};

void tst_SessionBus::init()
{
    m_address = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    m_runtime = qgetenv("XDG_RUNTIME_DIR");
    m_display = qgetenv("DISPLAY");
}

void tst_SessionBus::cleanup()
{
    const auto restore = [](const char *name, const QByteArray &value) {
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    };
    restore("DBUS_SESSION_BUS_ADDRESS", m_address);
    restore("XDG_RUNTIME_DIR", m_runtime);
    restore("DISPLAY", m_display);
}

void tst_SessionBus::aKnownAddressIsKept()
{
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/run/elsewhere");
    QCOMPARE(sessionbus::preventAutolaunch(), QStringLiteral("unix:path=/run/elsewhere"));
    QCOMPARE(qgetenv("DBUS_SESSION_BUS_ADDRESS"), QByteArray("unix:path=/run/elsewhere"));
}

void tst_SessionBus::theUsersBusIsUsed()
{
    QTemporaryDir runtime;
    const int bus = bindUsersBus(runtime.path());
    QVERIFY(bus >= 0);
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
    QCOMPARE(sessionbus::preventAutolaunch(), QStringLiteral("unix:path=") + runtime.path() + QStringLiteral("/bus"));
    ::close(bus);
}

void tst_SessionBus::withoutABusNothingIsLaunched()
{
    QTemporaryDir runtime;
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
    // A display is what lets the D-Bus library autolaunch a bus.
    qputenv("DISPLAY", ":97");
    const QString address = sessionbus::preventAutolaunch();
    QVERIFY(address.startsWith(QStringLiteral("unix:path=")));
    QVERIFY(!QFileInfo::exists(address.mid(10)));
    QVERIFY(!QDBusConnection::sessionBus().isConnected());
}

void tst_SessionBus::reachable_data()
{
    QTest::addColumn<QByteArray>("address");
    QTest::addColumn<bool>("usersBus");
    QTest::addColumn<bool>("reachable");
    QTest::newRow("a known address") << QByteArray("unix:path=/run/elsewhere") << false << true;
    QTest::newRow("the user's bus") << QByteArray() << true << true;
    QTest::newRow("no address, no bus") << QByteArray() << false << false;
}

// Asked before anything connects: Qt starts its D-Bus thread on the first
// attempt, and a program without a bus should not pay for it.
void tst_SessionBus::reachable()
{
    QFETCH(QByteArray, address);
    QFETCH(bool, usersBus);
    QFETCH(bool, reachable);
    QTemporaryDir runtime;
    int bus = -1;
    if (usersBus) {
        bus = bindUsersBus(runtime.path());
        QVERIFY(bus >= 0);
    }
    if (address.isEmpty())
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    else
        qputenv("DBUS_SESSION_BUS_ADDRESS", address);
    qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
    QCOMPARE(sessionbus::isReachable(), reachable);
    // The address the program then names answers the same.
    sessionbus::preventAutolaunch();
    QCOMPARE(sessionbus::isReachable(), reachable);
    if (bus >= 0)
        ::close(bus);
}

QTEST_GUILESS_MAIN(tst_SessionBus)
#include "tst_SessionBus.moc"
