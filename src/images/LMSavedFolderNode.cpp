#include "images/LMSavedFolderNode.h"

#include "helpers/LMLog.h"
#include "images/DeviceType.h"
#include "images/LMFilePathConverter.h"
#include "images/LMImageProvider.h"
#include "images/LMSavedFoldersModel.h"
#include "images/LMSourceIcons.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QSet>

namespace {
const QString kNetworkIcon = QStringLiteral("src_ico_photowebalbum");
constexpr int kIconSide = 16;

QString expandTilde(const QString &path)
{
    if (path == QLatin1String("~") || path.startsWith(QLatin1String("~/")))
        return QDir::homePath() + path.mid(1);
    return path;
}

QDateTime creationDate(const QFileInfo &info)
{
    const QDateTime born = info.birthTime();
    return born.isValid() ? born : info.lastModified();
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
    // 1.
    const QString name = QFileInfo(path).fileName();
    if (name.startsWith(u'.'))
        return false;
    // 2.
    const QFileInfo info(path);
    const bool readable = info.isReadable() && (!info.isDir() || info.isExecutable());
    // 3. and 4.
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
    // 5.
    setType(Ordinary);
    setAttribute(path, PathKey);
    setTitle(sourceicons::sized(icon, kIconSide), name);
    setAttribute(path, AlbumPathKey);
    setAttribute(readable, IsReadableKey);
    setAttribute(removable, IsRemovableKey);
    // 6.
    return true;
}

QVariantList LMSavedFolderNode::collectImages()
{
    // 1.
    const QString folder = expandTilde(path());
    QVariantList images;
    QDirIterator entries(folder, QDir::Files | QDir::Dirs | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
    while (entries.hasNext()) {
        entries.next();
        // 2.
        const QString name = entries.fileName();
        if (name.startsWith(u'.'))
            continue;
        const QString fullPath = folder + u'/' + name;
        // 3.
        if (!LMFilePathConverter::canLoadImageAtPath(fullPath, false))
            continue;
        // 4.
        images.append(QVariantMap{{LMImageRecordImagePathKey, fullPath},
                                  {LMImageRecordCaptionKey, QFileInfo(name).completeBaseName()},
                                  {LMImageRecordDateKey, creationDate(QFileInfo(fullPath))},
                                  {LMImageRecordNodeKey, variantForNode(shared_from_this())}});
    }
    return images;
}

void LMSavedFolderNode::prepareChildren()
{
    const QString folder = path();
    // 1.
    if (!attributeForKey(IsReadableKey).toBool() || devicetype::fileIsRemoteAtPath(folder)
        || !devicetype::fileIsExternalAtPath(folder) || devicetype::fileIsDiskImageAtPath(folder))
        return;
    // 2.
    LMLogDebug("prepare children of %@", folder);
    // 3.
    addNodesForSubFoldersAtPath(folder);
}

void LMSavedFolderNode::addNodesForSubFoldersAtPath(const QString &folder)
{
    QDirIterator entries(folder, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
    while (entries.hasNext()) {
        entries.next();
        if (entries.fileName().startsWith(u'.') || isPackage(entries.filePath()))
            continue;
        auto child = std::make_shared<LMSavedFolderNode>();
        if (child->updateWithPath(entries.filePath()))
            addChild(child);
    }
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
