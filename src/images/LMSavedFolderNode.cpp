#include "images/LMSavedFolderNode.h"

#include "helpers/LMLocalizedString.h"
#include "helpers/LMLog.h"
#include "images/DeviceType.h"
#include "images/LMCaptureDateCache.h"
#include "images/LMFilePathConverter.h"
#include "images/LMImageProvider.h"
#include "images/LMSavedFoldersModel.h"
#include "images/LMSourceIcons.h"

#include <QCollator>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QSet>

#include <dirent.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {
const QString kNetworkIcon = QStringLiteral("src_ico_photowebalbum");
constexpr int kIconSide = 16;

QString expandTilde(const QString &path)
{
    if (path == QLatin1String("~") || path.startsWith(QLatin1String("~/")))
        return QDir::homePath() + path.mid(1);
    return path;
}

// Every picture file is listed, one that cannot be read too: the grid shows
// it as broken rather than leave the user wondering where it went.
bool isListedPicture(const QFileInfo &info)
{
    return info.isFile() && LMFilePathConverter::isSupportedExtension(info.suffix());
}
} // namespace

bool LMSavedFolderNode::isPackage(const QString &path)
{
    static const QSet<QString> packageSuffixes = {
        QStringLiteral("app"),       QStringLiteral("bundle"),    QStringLiteral("pbf"),
        QStringLiteral("tms_pb"),    QStringLiteral("vkt"),       QStringLiteral("vktp"),
        QStringLiteral("aplibrary"), QStringLiteral("photolibrary"),
    };
    const QFileInfo info(path);
    return info.isDir() && packageSuffixes.contains(info.suffix().toLower());
}

bool LMSavedFolderNode::updateWithPath(const QString &path)
{
    // 1. Leave out hidden folders.
    const QString name = QFileInfo(path).fileName();
    if (name.startsWith(u'.'))
        return false;
    // 2. Check the folder can be read.
    const QFileInfo info(path);
    const bool readable = info.isReadable() && (!info.isDir() || info.isExecutable());
    // 3. and 4. Pick the icon and whether the folder can be removed.
    QImage icon;
    bool removable = false;
    if (readable) {
        const bool remote = devicetype::fileIsRemoteAtPath(path);
        icon = remote ? sourceicons::bundleImage(kNetworkIcon) : sourceicons::fileIcon(path);
        removable = !remote && devicetype::fileIsExternalAtPath(path);
    }
    if (icon.isNull())
        icon = sourceicons::genericFolderIcon();
    if (!m_overrideIcon.isNull())
        icon = m_overrideIcon;
    // 5. Set the node up.
    setType(Ordinary);
    setAttribute(path, PathKey);
    setTitle(sourceicons::sized(icon, kIconSide), name);
    setAttribute(path, AlbumPathKey);
    setAttribute(readable, IsReadableKey);
    setAttribute(removable, IsRemovableKey);
    // 6. The folder can be shown.
    return true;
}

QVariantList LMSavedFolderNode::collectImages()
{
    // 1. List the folder's files.
    const QString folder = expandTilde(path());
    QList<QFileInfo> files;
    QDirIterator entries(folder, QDir::Files | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
    while (entries.hasNext()) {
        entries.next();
        // 2.-3. List the visible pictures.
        if (!entries.fileName().startsWith(u'.') && isListedPicture(entries.fileInfo()))
            files << entries.fileInfo();
    }
    // 4. The dates when the pictures were taken, read here rather than while
    //    the grid draws.
    const QList<QDateTime> dates = LMCaptureDateCache::shared().datesForFiles(files);
    const QVariant node = variantForNode(shared_from_this());
    QVariantList images;
    images.reserve(files.size());
    for (qsizetype i = 0; i < files.size(); ++i) {
        const QString name = files.at(i).fileName();
        images.append(QVariantMap{{LMImageRecordImagePathKey, folder + u'/' + name},
                                  {LMImageRecordCaptionKey, QFileInfo(name).completeBaseName()},
                                  {LMImageRecordDateKey, dates.at(i)},
                                  {LMImageRecordNodeKey, node}});
    }
    return images;
}

void LMSavedFolderNode::prepareChildren()
{
    const QString folder = path();
    // 1. Folders on every local disk show their sub-folders: collections are
    //    kept as trees of years and events.
    if (!attributeForKey(IsReadableKey).toBool() || devicetype::fileIsRemoteAtPath(folder)
        || devicetype::fileIsDiskImageAtPath(folder))
        return;
    // 2. Say what is prepared.
    LMLogDebug("prepare children of %@", folder);
    // 3. Add the subfolders.
    addNodesForSubFoldersAtPath(folder);
}

void LMSavedFolderNode::addNodesForSubFoldersAtPath(const QString &folder)
{
    QStringList paths;
    QDirIterator entries(folder, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
    while (entries.hasNext()) {
        entries.next();
        if (!entries.fileName().startsWith(u'.') && !isPackage(entries.filePath()))
            paths << entries.filePath();
    }
    // In the order a file manager shows them ("Day 2" before "Day 10").
    QCollator collator;
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::sort(paths.begin(), paths.end(), collator);
    for (const QString &path : std::as_const(paths)) {
        auto child = std::make_shared<LMSavedFolderNode>();
        if (!child->updateWithPath(path))
            continue;
        // A sub-folder is shown with its folder: it cannot be closed on its own.
        child->setAttribute(true, IsRemovableKey);
        child->m_isSubFolder = true;
        if (const QVariant provider = attributeForKey(LMNodeProviderKey); provider.isValid())
            child->setAttribute(provider, LMNodeProviderKey);
        addChild(child);
    }
}

QString LMSavedFolderNode::tooltip() const
{
    const QString reason = attributeForKey(UnreadableReasonKey).toString();
    if (reason.isEmpty())
        return LMDisplayImageNode::tooltip();
    return LMLocalizedString(QStringLiteral("The folder %@ cannot be read: %@."), path(), reason);
}

QString LMSavedFolderNode::unreadableReason(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return LMLocalizedString(QStringLiteral("it was not found"));
    if (!info.isDir())
        return LMLocalizedString(QStringLiteral("it is not a folder"));
    DIR *folder = ::opendir(QFile::encodeName(path).constData());
    if (folder) {
        ::closedir(folder);
        return {};
    }
    if (errno == EACCES || errno == EPERM)
        return LMLocalizedString(QStringLiteral("you have no permission to open it"));
    return QString::fromLocal8Bit(std::strerror(errno));
}

bool LMSavedFolderNode::isRemovable() const
{
    return !attributeForKey(IsRemovableKey).toBool();
}

void LMSavedFolderNode::remove()
{
    auto *model = dynamic_cast<LMSavedFoldersModel *>(LMImageProvider::providerFromVariant(attributeForKey(LMNodeProviderKey)));
    (model ? model : LMSavedFoldersModel::provider())->removePath(path());
}
