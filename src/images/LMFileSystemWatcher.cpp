/*
 * Turns Qt's raw change signals into one delayed call per path to the delegate. A signal goes
 * through changed(), which keeps the newest notification in m_pending and restarts that path's
 * timer; when the timer runs out, deliver() takes the entry and calls the delegate. m_counts
 * decides what is watched, and a signal for a path without a count is dropped.
 */
#include "images/LMFileSystemWatcher.h"

#include <QFileInfo>

LMFileSystemWatcher *LMFileSystemWatcher::sharedWatcher()
{
    static LMFileSystemWatcher *shared = new LMFileSystemWatcher; // lives for the run
    return shared;
}

LMFileSystemWatcher::LMFileSystemWatcher()
{
    connect(&m_watcher, &QFileSystemWatcher::fileChanged, this, [this](const QString &path) {
        changed(path, QFileInfo::exists(path) ? FileChangedNotification : FileDeletedNotification);
    });
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this,
            [this](const QString &path) { changed(path, FolderChangedNotification); });
}

void LMFileSystemWatcher::addPath(const QString &path)
{
    if (path.isEmpty())
        return;
    // A missing count starts at zero, so the first add gives 1 and reaches Qt; a second add only
    // raises it to 2.
    if (++m_counts[path] == 1)
        m_watcher.addPath(path);
}

void LMFileSystemWatcher::removePath(const QString &path)
{
    auto it = m_counts.find(path);
    if (it == m_counts.end())
        return;
    if (--it.value() > 0)
        return;
    m_counts.erase(it);
    m_watcher.removePath(path);
    // Destroys the path's timer with its entry, so a change still waiting is not reported after
    // the last remove.
    m_pending.remove(path);
}

void LMFileSystemWatcher::removeAllPaths()
{
    const QStringList watched = m_watcher.files() + m_watcher.directories();
    if (!watched.isEmpty())
        m_watcher.removePaths(watched);
    m_counts.clear();
    m_pending.clear();
}

void LMFileSystemWatcher::changed(const QString &path, const QString &notification)
{
    if (!m_counts.contains(path))
        return;
    // A file replaced by renaming drops out of the kernel's watch list.
    if (!m_watcher.files().contains(path) && !m_watcher.directories().contains(path) && QFileInfo::exists(path))
        m_watcher.addPath(path);
    std::shared_ptr<Pending> &pending = m_pending[path];
    if (!pending) {
        pending = std::make_shared<Pending>();
        pending->timer = std::make_unique<QTimer>();
        pending->timer->setSingleShot(true);
        pending->timer->setInterval(CoalescingIntervalMs);
        connect(pending->timer.get(), &QTimer::timeout, this, [this, path] { deliver(path); });
    }
    pending->notification = notification;
    // Starting a running timer restarts it: changes at 0, 300 and 600 ms give one report at about
    // 1100 ms, with the last notification.
    pending->timer->start();
}

void LMFileSystemWatcher::deliver(const QString &path)
{
    // Taken out before the call, so a change noted while the delegate runs gets an entry of its
    // own.
    const std::shared_ptr<Pending> pending = m_pending.take(path);
    if (pending && m_delegate)
        m_delegate->watcher(this, pending->notification, path);
}
