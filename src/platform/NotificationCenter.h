#pragma once

#include <QObject>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <mutex>
#include <vector>

// A named notification as the system posts it: name, sender and user info.
struct Notification
{
    QString name;
    const void *object = nullptr;
    QVariantMap userInfo;
};

// In-process notification centre. Observers are called on the thread their
// context object lives in: a post from a worker thread reaches a main-thread
// observer queued, a post on the observer's own thread reaches it at once.
// Safe to call from any thread.
class NotificationCenter
{
public:
    using Handler = std::function<void(const Notification &)>;

    static NotificationCenter *defaultCenter();

    // Observes name (empty: every name) from object (null: any sender). The
    // observation ends when context is destroyed or removeObserver is called.
    // Without a context the handler runs on the posting thread.
    // Returns a token for removeObserver.
    int addObserver(QObject *context, const QString &name, Handler handler,
                    const void *object = nullptr);
    void removeObserver(int token);
    void removeObserver(QObject *context);

    void post(const QString &name, const void *object = nullptr, const QVariantMap &userInfo = {});

    // Delivers on the main thread; with wait the caller blocks until every
    // main-thread observer has run (never from the main thread itself). A
    // user info moved in is held by the delivery alone.
    void postOnMainThread(const QString &name, const void *object, QVariantMap userInfo, bool wait);

private:
    struct Entry
    {
        int token;
        // Alive while the entry is listed: its destruction removes the entry
        // under m_mutex before the object's memory goes.
        QObject *context;
        QString name;
        const void *object;
        Handler handler;
        QMetaObject::Connection destroyedConnection;
    };

    bool isRegistered(int token);
    void removeEntries(const std::function<bool(const Entry &)> &matches);

    std::mutex m_mutex;
    std::vector<Entry> m_entries;
    int m_nextToken = 1;
};
