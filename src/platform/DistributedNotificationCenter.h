#pragma once

#include <QObject>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <mutex>
#include <vector>

// Notifications between programs of the same user, as signals on the D-Bus
// session bus: a name, a sender name and a dictionary (a{sv}, empty when
// none; observers here read only the first two). Where no session
// bus runs, posting and observing do nothing. Safe to call from any thread;
// handlers run on the main thread.
class DistributedNotificationCenter : public QObject
{
    Q_OBJECT
public:
    using Handler = std::function<void(const QString &name, const QString &object)>;

    static DistributedNotificationCenter *defaultCenter();

    bool isConnected() const;
    // Observes name from sender object (empty: any sender); called on the main thread.
    void addObserver(QObject *context, const QString &name, const QString &object, Handler handler);
    void removeObserver(QObject *context);
    void post(const QString &name, const QString &object, const QVariantMap &userInfo = {});

private slots:
    void onSignal(const QString &name, const QString &object);

private:
    DistributedNotificationCenter();

    struct Entry
    {
        int id;
        QObject *context;
        QString name;
        QString object;
        Handler handler;
    };
    bool isRegistered(int id);

    std::mutex m_mutex;
    std::vector<Entry> m_entries;
    int m_nextId = 1;
    bool m_connected = false;
};
