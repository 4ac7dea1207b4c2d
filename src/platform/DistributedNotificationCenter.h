#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <vector>

// Notifications between programs of the same user, as signals on the D-Bus
// session bus. Only a name and a sender name travel; no data. Where no session
// bus runs, posting and observing do nothing.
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
    void post(const QString &name, const QString &object);

private slots:
    void onSignal(const QString &name, const QString &object);

private:
    DistributedNotificationCenter();

    struct Entry
    {
        QObject *context;
        QString name;
        QString object;
        Handler handler;
    };
    std::vector<Entry> m_entries;
    bool m_connected = false;
};
