#pragma once

#include <QFileSystemWatcher>
#include <QHash>
#include <QObject>
#include <QString>
#include <QTimer>

#include <memory>

class LMFileSystemWatcher;

// Receives the changes of watched paths, on the main thread.
class LMWatcherDelegate
{
public:
    virtual ~LMWatcherDelegate() = default;
    virtual void watcher(LMFileSystemWatcher *watcher, const QString &notification, const QString &path) = 0;
};

// The shared file-system change watcher: watches files and folders (writes,
// deletion, renaming, attribute changes), counts adds and removes per path,
// and reports a burst of changes of one path once, half a second after its
// last change, to its one delegate. Main thread only.
class LMFileSystemWatcher : public QObject
{
    Q_OBJECT
public:
    static inline const QString FileChangedNotification = QStringLiteral("LMFileChanged");
    static inline const QString FileDeletedNotification = QStringLiteral("LMFileDeleted");
    static inline const QString FolderChangedNotification = QStringLiteral("LMFolderChanged");
    static constexpr int CoalescingIntervalMs = 500;

    static LMFileSystemWatcher *sharedWatcher();

    // Each add needs one remove before the path is no longer watched.
    void addPath(const QString &path);
    void removePath(const QString &path);
    void removeAllPaths();
    int watchCount(const QString &path) const { return m_counts.value(path); }
    void setDelegate(LMWatcherDelegate *delegate) { m_delegate = delegate; }

private:
    LMFileSystemWatcher();
    void changed(const QString &path, const QString &notification);
    void deliver(const QString &path);

    QFileSystemWatcher m_watcher;
    QHash<QString, int> m_counts;
    struct Pending
    {
        QString notification;
        std::unique_ptr<QTimer> timer;
    };
    QHash<QString, std::shared_ptr<Pending>> m_pending;
    LMWatcherDelegate *m_delegate = nullptr;
};
