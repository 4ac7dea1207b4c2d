#include "platform/DistributedNotificationCenter.h"

#include "platform/SessionBus.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>

#include <algorithm>

namespace {
const QString kPath = QStringLiteral("/org/lumaro/DistributedNotifications");
const QString kInterface = QStringLiteral("org.lumaro.DistributedNotifications");
const QString kSignal = QStringLiteral("Notification");
} // namespace

DistributedNotificationCenter *DistributedNotificationCenter::defaultCenter()
{
    static DistributedNotificationCenter *center = new DistributedNotificationCenter;
    return center;
}

DistributedNotificationCenter::DistributedNotificationCenter()
{
    // Signals reach the receiver's thread; handlers belong on the main thread
    // whichever thread asked for the centre first.
    if (auto *app = QCoreApplication::instance())
        moveToThread(app->thread());
    // Qt's D-Bus thread looks types up by name until the program's very end.
    // Registering one of ours makes Qt's type registry before that thread, so
    // the registry is also destroyed after it, not under its feet.
    qRegisterMetaType<DistributedNotificationCenter *>();
    if (!sessionbus::isReachable())
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected())
        m_connected = bus.connect(QString(), kPath, kInterface, kSignal, this,
                                  SLOT(onSignal(QString, QString)));
}

bool DistributedNotificationCenter::isConnected() const
{
    return m_connected;
}

void DistributedNotificationCenter::addObserver(QObject *context, const QString &name,
                                                const QString &object, Handler handler)
{
    int id = 0;
    {
        std::lock_guard lock(m_mutex);
        id = m_nextId++;
        m_entries.push_back({id, context, name, object, std::move(handler)});
    }
    if (context) {
        // Direct, so the entry goes in the destroying thread before the context's memory does.
        connect(context, &QObject::destroyed, this, [this, id] {
            std::lock_guard lock(m_mutex);
            std::erase_if(m_entries, [id](const Entry &e) { return e.id == id; });
        }, Qt::DirectConnection);
    }
}

void DistributedNotificationCenter::removeObserver(QObject *context)
{
    std::lock_guard lock(m_mutex);
    std::erase_if(m_entries, [context](const Entry &e) { return e.context == context; });
}

bool DistributedNotificationCenter::isRegistered(int id)
{
    std::lock_guard lock(m_mutex);
    return std::any_of(m_entries.begin(), m_entries.end(), [id](const Entry &e) { return e.id == id; });
}

void DistributedNotificationCenter::post(const QString &name, const QString &object, const QVariantMap &userInfo)
{
    if (!m_connected)
        return;
    QDBusMessage message = QDBusMessage::createSignal(kPath, kInterface, kSignal);
    message << name << object << userInfo;
    QDBusConnection::sessionBus().send(message);
}

void DistributedNotificationCenter::onSignal(const QString &name, const QString &object)
{
    std::vector<Entry> matching;
    {
        std::lock_guard lock(m_mutex);
        for (const Entry &e : m_entries) {
            if (e.name == name && (e.object.isEmpty() || e.object == object))
                matching.push_back(e);
        }
    }
    // A handler may end a later observation; that one is skipped.
    for (const Entry &e : matching) {
        if (isRegistered(e.id))
            e.handler(name, object);
    }
}
