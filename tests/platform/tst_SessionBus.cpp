#include "platform/SessionBus.h"

#include <QDBusConnection>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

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
    // A listening socket where the user's bus lives.
    const QByteArray path = QFile::encodeName(runtime.path() + QStringLiteral("/bus"));
    const int bus = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un where{};
    where.sun_family = AF_UNIX;
    qstrncpy(where.sun_path, path.constData(), sizeof(where.sun_path));
    QVERIFY(::bind(bus, reinterpret_cast<sockaddr *>(&where), sizeof(where)) == 0);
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

QTEST_GUILESS_MAIN(tst_SessionBus)
#include "tst_SessionBus.moc"
