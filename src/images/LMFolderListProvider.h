#pragma once

#include "images/LMFileSystemWatcher.h"
#include "images/LMImageProvider.h"
#include "images/LMSavedFolderNode.h"

#include <QHash>
#include <QStringList>

#include <memory>

// What the two folder sources share: one watched folder node per folder of
// their list, each folder's records dropped when it changes on disk. Main thread.
class LMFolderListProvider : public LMImageProvider, public LMWatcherDelegate
{
public:
    ~LMFolderListProvider() override;

    // The folders the source shows, in order.
    virtual QStringList folders() const = 0;

    QList<LMImageNode::Ptr> nodes() override;
    void start() override;
    void stop() override;
    void watcher(LMFileSystemWatcher *watcher, const QString &notification, const QString &path) override;
    bool isStarted() const { return m_started; }

protected:
    // The group of a top node: "folders" or "shares" for the user's folders.
    virtual QString sharedRootForPath(const QString &path) const = 0;
    // Whether a folder of the list that cannot be read is shown (greyed, with
    // the reason) rather than left out: the user's own folders are, so that
    // they can be closed, and added again once readable.
    virtual bool showsUnreadableFolders() const { return false; }
    virtual void willUpdateNode(LMSavedFolderNode &) {}
    virtual void didUpdateNode(LMSavedFolderNode &) {}
    // Unregisters every folder from the path watcher, without a note.
    void stopQuietly();
    void postNote(const QString &name, const QVariantMap &userInfo = {});

private:
    bool m_started = false;
    QStringList m_watched;
    QHash<QString, std::shared_ptr<LMSavedFolderNode>> m_nodeCache;
};
