#include "platform/SessionBus.h"

#include <QFileInfo>

#include <sys/stat.h>

namespace sessionbus {

QString preventAutolaunch()
{
    const QByteArray current = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    if (!current.isEmpty())
        return QString::fromLocal8Bit(current);
    // The per-user bus that D-Bus keeps in the runtime folder.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    const QString userBus = runtime + QStringLiteral("/bus");
    struct stat info {};
    QString address;
    if (!runtime.isEmpty() && ::stat(QFile::encodeName(userBus).constData(), &info) == 0 && S_ISSOCK(info.st_mode))
        address = QStringLiteral("unix:path=") + userBus;
    else
        address = QStringLiteral("unix:path=/nonexistent/lumaro-without-session-bus");
    qputenv("DBUS_SESSION_BUS_ADDRESS", address.toLocal8Bit());
    return address;
}

} // namespace sessionbus
