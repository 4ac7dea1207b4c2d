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
    m_entries.push_back({token, context, name, object, std::move(handler)});
    if (context) {
        QObject::connect(context, &QObject::destroyed, [this, context] { removeObserver(context); });
    }
    return token;
}

void NotificationCenter::removeObserver(int token)
{
    std::lock_guard lock(m_mutex);
    std::erase_if(m_entries, [token](const Entry &e) { return e.token == token; });
}

void NotificationCenter::removeObserver(QObject *context)
{
    std::lock_guard lock(m_mutex);
    std::erase_if(m_entries, [context](const Entry &e) { return e.context.data() == context || e.context.isNull(); });
}

std::vector<NotificationCenter::Entry> NotificationCenter::matchingEntries(const Notification &note)
{
    std::lock_guard lock(m_mutex);
    std::vector<Entry> result;
    for (const Entry &e : m_entries) {
        if (!e.name.isEmpty() && e.name != note.name)
            continue;
        if (e.object && e.object != note.object)
            continue;
        result.push_back(e);
    }
    return result;
}

void NotificationCenter::post(const QString &name, const void *object, const QVariantMap &userInfo)
{
    const Notification note{name, object, userInfo};
    for (const Entry &e : matchingEntries(note)) {
        QObject *context = e.context.data();
        if (!context || context->thread() == QThread::currentThread()) {
            e.handler(note);
            continue;
        }
        const int token = e.token;
        QMetaObject::invokeMethod(context, [this, token, handler = e.handler, note] {
            // The observer may have been removed while the post was queued.
            {
                std::lock_guard lock(m_mutex);
                if (std::none_of(m_entries.begin(), m_entries.end(), [token](const Entry &x) { return x.token == token; }))
                    return;
            }
            handler(note);
        }, Qt::QueuedConnection);
    }
}

void NotificationCenter::postOnMainThread(const QString &name, const void *object,
                                          const QVariantMap &userInfo, bool wait)
{
    platform::runOnMainThread([this, name, object, userInfo] { post(name, object, userInfo); }, wait);
}
