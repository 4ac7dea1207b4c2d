#pragma once

#include "images/LMFileSystemWatcher.h"

#include <QHash>
#include <QList>
#include <QString>

// Fans the shared watcher's changes out to several delegates per path.
// Delegates are not owned: a source removes its paths before it goes away
// (the sources are shared instances that live for the run). Main thread only.
class LMPathWatcher : public LMWatcherDelegate
{
public:
    static LMPathWatcher *defaultWatcher();
    ~LMPathWatcher() override;

    void addPath(const QString &path, LMWatcherDelegate *delegate);
    void removePath(const QString &path, LMWatcherDelegate *delegate);
    void watcher(LMFileSystemWatcher *watcher, const QString &notification, const QString &path) override;

private:
    LMPathWatcher();
    QHash<QString, QList<LMWatcherDelegate *>> m_delegates;
};
