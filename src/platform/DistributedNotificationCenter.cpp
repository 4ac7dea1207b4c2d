#include "platform/DistributedNotificationCenter.h"

#include <QDBusConnection>
#include <QDBusMessage>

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
    m_entries.push_back({context, name, object, std::move(handler)});
    if (context)
        connect(context, &QObject::destroyed, this, [this, context] { removeObserver(context); });
}

void DistributedNotificationCenter::removeObserver(QObject *context)
{
    std::erase_if(m_entries, [context](const Entry &e) { return e.context == context; });
}

void DistributedNotificationCenter::post(const QString &name, const QString &object)
{
    if (!m_connected)
        return;
    QDBusMessage message = QDBusMessage::createSignal(kPath, kInterface, kSignal);
    message << name << object;
    QDBusConnection::sessionBus().send(message);
}

void DistributedNotificationCenter::onSignal(const QString &name, const QString &object)
{
    const auto entries = m_entries;
    for (const Entry &e : entries) {
        if (e.name == name && (e.object.isEmpty() || e.object == object))
            e.handler(name, object);
    }
}
