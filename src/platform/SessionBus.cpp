/*
 * Settles which session bus the process uses and keeps the answer in DBUS_SESSION_BUS_ADDRESS,
 * which both public functions read first. A fixed address that leads nowhere marks the case
 * without a bus.
 */
#include "platform/SessionBus.h"

#include <QFileInfo>

#include <sys/stat.h>

namespace sessionbus {

namespace {
const QByteArray kNowhere = QByteArrayLiteral("unix:path=/nonexistent/lumaro-without-session-bus");

// The per-user bus that D-Bus keeps in the runtime folder, if there is one.
QString usersBus()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    const QString userBus = runtime + QStringLiteral("/bus");
    // stat follows links, and a plain file or folder named bus is not taken.
    struct stat info {};
    if (!runtime.isEmpty() && ::stat(QFile::encodeName(userBus).constData(), &info) == 0 && S_ISSOCK(info.st_mode))
        return QStringLiteral("unix:path=") + userBus;
    return {};
}
} // namespace

QString preventAutolaunch()
{
    const QByteArray current = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    if (!current.isEmpty())
        return QString::fromLocal8Bit(current);
    QString address = usersBus();
    if (address.isEmpty())
        address = QString::fromLatin1(kNowhere);
    qputenv("DBUS_SESSION_BUS_ADDRESS", address.toLocal8Bit());
    return address;
}

bool isReachable()
{
    const QByteArray current = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    // Once preventAutolaunch has put kNowhere here, the variable is set yet counts as unreachable.
    if (!current.isEmpty())
        return current != kNowhere;
    return !usersBus().isEmpty();
}

} // namespace sessionbus
