#include "platform/NotificationCenter.h"

#include "platform/MainThread.h"

#include <QCoreApplication>
#include <QThread>

#include <algorithm>

NotificationCenter *NotificationCenter::defaultCenter()
{
    static NotificationCenter center;
    return &center;
}

int NotificationCenter::addObserver(QObject *context, const QString &name, Handler handler,
                                    const void *object)
{
    std::lock_guard lock(m_mutex);
    const int token = m_nextToken++;
    QMetaObject::Connection connection;
    if (context) {
        // Direct, so the entry goes in the destroying thread before the memory does.
        connection = QObject::connect(context, &QObject::destroyed, [this, token] { removeObserver(token); });
    }
    m_entries.push_back({token, context, name, object, std::move(handler), connection});
    return token;
}

void NotificationCenter::removeObserver(int token)
{
    removeEntries([token](const Entry &e) { return e.token == token; });
}

void NotificationCenter::removeObserver(QObject *context)
{
    if (context)
        removeEntries([context](const Entry &e) { return e.context == context; });
}

void NotificationCenter::removeEntries(const std::function<bool(const Entry &)> &matches)
{
    std::vector<QMetaObject::Connection> connections;
    {
        std::lock_guard lock(m_mutex);
        for (const Entry &e : m_entries) {
            if (matches(e) && e.destroyedConnection)
                connections.push_back(e.destroyedConnection);
        }
        std::erase_if(m_entries, matches);
    }
    for (const auto &connection : connections)
        QObject::disconnect(connection);
}

bool NotificationCenter::isRegistered(int token)
{
    std::lock_guard lock(m_mutex);
    return std::any_of(m_entries.begin(), m_entries.end(), [token](const Entry &e) { return e.token == token; });
}

void NotificationCenter::post(const QString &name, const void *object, const QVariantMap &userInfo)
{
    const Notification note{name, object, userInfo};
    std::vector<std::pair<int, Handler>> direct;
    {
        // Queued deliveries are posted under the lock: a context cannot finish
        // its destruction meanwhile, and its destructor drops what was posted.
        std::lock_guard lock(m_mutex);
        for (const Entry &e : m_entries) {
            // The sender first: most observers watch one element, and comparing names costs more.
            if ((e.object && e.object != note.object) || (!e.name.isEmpty() && e.name != note.name))
                continue;
            if (!e.context || e.context->thread() == QThread::currentThread()) {
                direct.emplace_back(e.token, e.handler);
                continue;
            }
            platform::invokeQueued(e.context, [this, token = e.token, handler = e.handler, note] {
                // The observer may have been removed while the post was queued.
                if (isRegistered(token))
                    handler(note);
            });
        }
    }
    // Handlers run without the lock so that they may add or remove observers;
    // one removed by an earlier handler of this post is skipped.
    for (const auto &[token, handler] : direct) {
        if (isRegistered(token))
            handler(note);
    }
}

void NotificationCenter::postOnMainThread(const QString &name, const void *object, QVariantMap userInfo,
                                          bool wait)
{
    platform::runOnMainThread(
        [this, name, object, userInfo = std::move(userInfo)] { post(name, object, userInfo); }, wait);
}
