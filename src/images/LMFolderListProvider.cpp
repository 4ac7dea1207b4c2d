/*
 * Builds the top folder nodes from the subclass's folders() and drops a node's pictures when its
 * folder changes. start() registers the readable folders with the path watcher, watcher() resets
 * the matching cached nodes and posts a note, and nodes() makes a new list from m_nodeCache, so
 * the same node objects come back from call to call. nodes() gives nothing before start() or after
 * stop().
 */
#include "images/LMFolderListProvider.h"

#include "helpers/LMLocalizedString.h"
#include "images/LMPathWatcher.h"
#include "platform/NotificationCenter.h"

#include <QFileInfo>

LMFolderListProvider::~LMFolderListProvider()
{
    // stop() would also post a note, with a half-destroyed object as its sender.
    stopQuietly();
}

QList<LMImageNode::Ptr> LMFolderListProvider::nodes()
{
    if (!m_started)
        return {};
    QList<LMImageNode::Ptr> result;
    const QVariant provider = variantForProvider(this);
    for (const QString &path : folders()) {
        // The reference points into the hash and holds only until the next insertion, so it must
        // not be kept beyond this round.
        std::shared_ptr<LMSavedFolderNode> &node = m_nodeCache[path];
        if (!node)
            node = std::make_shared<LMSavedFolderNode>();
        // Runs even when the update below fails; didUpdateNode() runs only after it succeeds.
        willUpdateNode(*node);
        if (!node->updateWithPath(path))
            continue;
        didUpdateNode(*node);
        const QFileInfo info(path);
        if (LMSavedFolderNode::isPackage(path))
            continue;
        QString reason;
        if (!info.isDir() || !node->attributeForKey(LMSavedFolderNode::IsReadableKey).toBool()) {
            reason = LMSavedFolderNode::unreadableReason(path);
            if (!showsUnreadableFolders())
                continue;
            if (reason.isEmpty()) // listed, but its files cannot be opened
                reason = LMLocalizedString(QStringLiteral("you have no permission to open it"));
        }
        // An invalid QVariant removes the attribute, so a folder that has become readable loses
        // its old reason.
        node->setAttribute(reason.isEmpty() ? QVariant() : QVariant(reason), LMSavedFolderNode::UnreadableReasonKey);
        node->setAttribute(sharedRootForPath(path), LMNodeSharedRootKey);
        node->setAttribute(provider, LMNodeProviderKey);
        result.append(node);
    }
    return result;
}

void LMFolderListProvider::start()
{
    for (const QString &path : folders()) {
        const QFileInfo info(path);
        // An unreadable folder stays out of m_watched, so a later start() tries it again; one
        // already watched is not registered twice.
        if (!info.isReadable() || m_watched.contains(path))
            continue;
        LMPathWatcher::defaultWatcher()->addPath(path, this);
        m_watched.append(path);
        // What changed while the folder was not watched was not reported
        // (a folder closed and added again, a change the restart of the
        // watch dropped): its pictures are listed anew.
        if (const auto node = m_nodeCache.constFind(path); node != m_nodeCache.cend())
            (*node)->resetImages();
    }
    m_started = true;
    postNote(LMProviderNotesChanged);
}

void LMFolderListProvider::stop()
{
    stopQuietly();
    m_started = false;
    postNote(LMProviderNotesChanged);
}

void LMFolderListProvider::stopQuietly()
{
    for (const QString &path : std::as_const(m_watched))
        LMPathWatcher::defaultWatcher()->removePath(path, this);
    m_watched.clear();
}

void LMFolderListProvider::watcher(LMFileSystemWatcher *, const QString &, const QString &path)
{
    for (const std::shared_ptr<LMSavedFolderNode> &node : std::as_const(m_nodeCache)) {
        if (node->path() == path)
            node->resetImages();
    }
    postNote(LMProviderNotesChanged, {{LMPhotoModelPhotosChanged, QVariantList()}});
}

void LMFolderListProvider::postNote(const QString &name, const QVariantMap &userInfo)
{
    // This object has two base classes; the cast fixes which one's address goes out as the sender.
    NotificationCenter::defaultCenter()->post(name, static_cast<const LMImageProvider *>(this), userInfo);
}
