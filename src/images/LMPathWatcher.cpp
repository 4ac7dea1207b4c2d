/*
 * Lets several delegates follow the same path through the one shared file system watcher, whose
 * delegate this object is. Each pairing of a path and a delegate is passed on as one addPath() and
 * taken back with one removePath(), so the calls stay balanced. A change comes in through
 * watcher() and goes to the delegates registered for its path.
 */
#include "images/LMPathWatcher.h"

#include "helpers/LMLog.h"

LMPathWatcher *LMPathWatcher::defaultWatcher()
{
    static LMPathWatcher *shared = new LMPathWatcher; // lives for the run
    return shared;
}

LMPathWatcher::LMPathWatcher()
{
    LMFileSystemWatcher::sharedWatcher()->setDelegate(this);
}

LMPathWatcher::~LMPathWatcher()
{
    LMFileSystemWatcher *shared = LMFileSystemWatcher::sharedWatcher();
    for (auto it = m_delegates.cbegin(); it != m_delegates.cend(); ++it) {
        // One call for each delegate, matching those addPath() made.
        for (qsizetype i = 0; i < it.value().size(); ++i)
            shared->removePath(it.key());
    }
    shared->setDelegate(nullptr);
}

void LMPathWatcher::addPath(const QString &path, LMWatcherDelegate *delegate)
{
    if (path.isNull()) {
        LMLogError("cant watch nil path");
        return;
    }
    QList<LMWatcherDelegate *> &delegates = m_delegates[path];
    // A repeated registration adds nothing, so a single removePath() ends it.
    if (delegates.contains(delegate))
        return;
    delegates.append(delegate);
    LMFileSystemWatcher::sharedWatcher()->addPath(path);
}

void LMPathWatcher::removePath(const QString &path, LMWatcherDelegate *delegate)
{
    if (path.isNull()) {
        LMLogError("cant unwatch nil path");
        return;
    }
    auto it = m_delegates.find(path);
    if (it == m_delegates.end() || !it->contains(delegate))
        return;
    it->removeAll(delegate);
    // Lists that become empty are dropped, so a path kept in m_delegates has at least one
    // delegate.
    if (it->isEmpty())
        m_delegates.erase(it);
    LMFileSystemWatcher::sharedWatcher()->removePath(path);
}

void LMPathWatcher::watcher(LMFileSystemWatcher *watcher, const QString &notification, const QString &path)
{
    // A copy: a delegate may unregister itself while it is told.
    const QList<LMWatcherDelegate *> delegates = m_delegates.value(path);
    for (LMWatcherDelegate *delegate : delegates) {
        LMLogDebug("%@ changed calling delegate %@", path, delegate);
        delegate->watcher(watcher, notification, path);
    }
}
