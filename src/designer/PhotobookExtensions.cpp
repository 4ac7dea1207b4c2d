#include "designer/PhotobookExtensions.h"

#include <filesystem>
#include <mutex>
#include <system_error>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include "designer/BRDPhotoElement.h"
#include "helpers/LMError.h"
#include "helpers/LMExtensions.h"
#include "helpers/LMLog.h"
#include "images/BRImagePool.h"
#include "images/CoreImageHelper.h"
#include "images/LMJpegCodec.h"
#include "platform/Bundle.h"
#include "platform/Error.h"
#include "platform/Format.h"

namespace photobookextensions {

namespace {

const QString kPictureFolderSuffix = QStringLiteral("-Data");
const QString kBackupSuffix = QStringLiteral("_");
const QString kPackageExtension = QStringLiteral("pbf");
const QString kCopyFailedSuggestion =
    QStringLiteral("The photobook images could not be copied. Writing to path %@ failed.");
const QStringList kImageResourceTypes{QStringLiteral("png"), QStringLiteral("jpg"), QStringLiteral("jpeg"),
                                      QStringLiteral("tif"), QStringLiteral("tiff"), QStringLiteral("gif")};

std::mutex g_linkMutex;
HardLink g_link;

// Whether two files hold the same bytes; an edited or missing picture does not.
bool sameFileContents(const QString &first, const QString &second)
{
    QFile a(first), b(second);
    if (!QFileInfo(first).isFile() || !QFileInfo(second).isFile() || a.size() != b.size()
        || !a.open(QIODevice::ReadOnly) || !b.open(QIODevice::ReadOnly))
        return false;
    constexpr qint64 kChunk = 256 * 1024;
    while (!a.atEnd()) {
        const QByteArray chunk = a.read(kChunk);
        if (chunk.isEmpty() || chunk != b.read(kChunk))
            return false;
    }
    return b.atEnd();
}

bool hardLink(const QString &from, const QString &to)
{
    {
        std::lock_guard lock(g_linkMutex);
        if (g_link)
            return g_link(from, to);
    }
    std::error_code failure;
    std::filesystem::create_hard_link(QFile::encodeName(from).constData(), QFile::encodeName(to).constData(),
                                      failure);
    return !failure;
}

bool copyPicture(const QString &from, const QString &to)
{
    std::error_code failure;
    return std::filesystem::copy_file(QFile::encodeName(from).constData(), QFile::encodeName(to).constData(),
                                      std::filesystem::copy_options::overwrite_existing, failure);
}

void systemLog(const QString &line)
{
    qWarning().noquote() << line;
}

bool isBelow(const QString &path, const QString &folder)
{
    const QString root = QDir::cleanPath(folder);
    return !root.isEmpty() && QDir::cleanPath(path).startsWith(root + u'/');
}

// The edition's own resource files ("name.type"), where the bundle looks for
// a resource by name: its resource folder and localisation folders. Read once a save.
QSet<QString> bundleResourceNames()
{
    QSet<QString> names;
    const QDir resources(Bundle::main().resourcePath());
    for (const QString &name : resources.entryList(QDir::Files))
        names.insert(name);
    for (const QString &localisation : resources.entryList({QStringLiteral("*.lproj")}, QDir::Dirs))
        for (const QString &name : QDir(resources.filePath(localisation)).entryList(QDir::Files))
            names.insert(name);
    return names;
}

// Pictures of the edition itself are found through the bundle on every computer.
bool isBundleImage(const QString &source, const QSet<QString> &bundleNames)
{
    const QFileInfo info(source);
    const QString base = info.completeBaseName();
    if (bundleNames.contains(base + u'.' + info.suffix()))
        return true;
    for (const QString &type : kImageResourceTypes)
        if (bundleNames.contains(base + u'.' + type))
            return true;
    return false;
}

struct PictureSource
{
    QString path;
    bool fromOldDocument = false;
    bool endsLinking = false;
};

// Step 4: the pictures of the document being replaced are linked, from
// where they still lie or from the backup the caller moved them to.
PictureSource locatePicture(const QString &source, const QString &writeFolder, const QString &finalFolder,
                            const QStringList &linkRoots, bool asPackage)
{
    const QFileInfo info(source);
    const QString sourceFolder = QDir::cleanPath(info.absolutePath());
    if (sourceFolder == QDir::cleanPath(finalFolder)) {
        if (QDir::cleanPath(writeFolder) != sourceFolder)
            return {source, true};
        const QString backupFolder =
            asPackage ? QFileInfo(finalFolder).absolutePath() + kBackupSuffix + u'/' + QFileInfo(finalFolder).fileName()
                      : QDir::cleanPath(finalFolder) + kBackupSuffix;
        return {backupFolder + u'/' + info.fileName(), true};
    }
    for (const QString &root : linkRoots)
        if (isBelow(source, root))
            return {source, true};
    const QFileInfo folderInfo(sourceFolder);
    if (folderInfo.fileName().contains(kPictureFolderSuffix)
        && QFileInfo(folderInfo.absolutePath()).suffix() == kPackageExtension) {
        const QString backup =
            folderInfo.absolutePath() + kBackupSuffix + u'/' + folderInfo.fileName() + u'/' + info.fileName();
        if (QFileInfo::exists(backup))
            return {backup, true, true};
    }
    return {source, false};
}

// Step 7: the visible part as the lab receives it.
bool writeVisiblePart(BRDPhotoElement &photo, const QString &destination)
{
    const QImage visible = photo.visibleImage();
    const QImage bitmap = CoreImageHelper::bitmapImageRepFromNSImage(visible, visible.size());
    const QByteArray jpeg = bitmap.isNull() ? QByteArray() : jpegcodec::encode(bitmap, 100);
    QFile file(destination);
    if (jpeg.isEmpty() || !file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(jpeg) != jpeg.size())
        return false;
    const QRectF bounds = photo.imageBoundsRect();
    const BRDElement *frame = photo.parent();
    const QSizeF outer = frame ? frame->size() : bounds.size();
    photo.setSize(bounds.size());
    photo.setCenter(QPointF(outer.width() / 2 + (outer.width() - bounds.width()) / 2 - bounds.x(),
                            outer.height() / 2 + (outer.height() - bounds.height()) / 2 - bounds.y()));
    return true;
}

struct Repointing
{
    BRDPhotoElementPtr photo;
    QString destination;
    std::shared_ptr<BRImage> image;
    QString formerPath;
    // The picture the customer chose: the former path, or what the copy it came from was chosen as.
    QString chosenPath;
};

} // namespace

void setUpLoadedPhotoElements(const QList<BRDPhotoElementPtr> &photos, const QString &folder)
{
    BRImagePool *pool = BRImagePool::pool();
    for (const BRDPhotoElementPtr &photo : photos) {
        const QString oldPath = photo->imagePath();
        if (oldPath.isEmpty() || QFileInfo::exists(oldPath))
            continue;
        // 1. Drop the picture from the pool under its old path.
        if (pool->containsImageForPath(oldPath))
            pool->removeImageAtPath(oldPath);
        // 2. Point the photo at the new folder; the picture it was chosen as stays.
        const QString newPath = folder + u'/' + QFileInfo(oldPath).fileName();
        const QString chosen = photo->sourceImagePath();
        photo->setImagePath(newPath, false);
        photo->setSourceImagePath(chosen);
        // 3. Reload the picture there, or add it.
        if (pool->containsImageForPath(newPath)) {
            LMLogWarn("++++++++++++> resetting image path for loaded book");
            pool->reloadImageAtPath(newPath);
        } else {
            pool->registerImage(nullptr, newPath);
        }
    }
}

void forgetChangedChosenPictures(const QList<BRDPhotoElementPtr> &photos)
{
    for (const BRDPhotoElementPtr &photo : photos) {
        const QString chosen = photo->sourceImagePath();
        if (!chosen.isEmpty() && !sameFileContents(photo->imagePath(), chosen))
            photo->setSourceImagePath({});
    }
}

bool savePhotoElements(const QList<BRDPhotoElementPtr> &photos, const QString &folder, bool forKORB, bool asPackage,
                       Error *error)
{
    return savePhotoElements(photos, PictureFolderTarget{folder, folder, {}, {}, {}}, forKORB, asPackage, error);
}

bool savePhotoElements(const QList<BRDPhotoElementPtr> &photos, const PictureFolderTarget &target, bool forKORB,
                       bool asPackage, Error *error)
{
    BRImagePool *pool = BRImagePool::pool();
    const QString finalFolder = target.finalFolder.isEmpty() ? target.folder : target.finalFolder;
    const QSet<QString> bundleNames = bundleResourceNames();
    bool linkingAllowed = true;
    int number = 0;
    QStringList removals;
    QList<Repointing> repointings;
    for (const BRDPhotoElementPtr &photo : photos) {
        // 1. Find the picture's source. A picture an earlier save pooled under
        // its copy's path still names its former file until imageForPath gives
        // it the new one; that copy is what a save again links.
        const QString imagePath = photo->imagePath();
        const std::shared_ptr<BRImage> pooled =
            pool->containsImageForPath(imagePath) ? pool->imageForPath(imagePath) : nullptr;
        QString source = pooled ? pooled->localPath() : imagePath;
        if (source.isEmpty())
            continue;
        // 2. Leave out bundle pictures and backgrounds.
        if (isBundleImage(source, bundleNames) || photo->isBackgroundImage())
            continue;
        // 3. Name the copy.
        const QString name = platform::format("File%d.%@", number, QFileInfo(source).suffix());
        const QString written = target.folder + u'/' + name;
        const QString destination = finalFolder + u'/' + name;
        // 4. Find where the picture lies now.
        const PictureSource picture = locatePicture(source, target.folder, finalFolder, target.linkRoots, asPackage);
        if (picture.endsLinking)
            linkingAllowed = false;
        // 5. Skip a picture that is missing.
        if (!QFileInfo::exists(picture.path)) {
            systemLog(platform::format("file not exists at Path:%@ fileIndex=%d", picture.path, number));
            continue;
        }
        if (!forKORB) {
            // 6. Link the picture, or copy it.
            const QString resolved = extensions::stringByResolvingAliasInPath(picture.path);
            bool linked = false;
            if (picture.fromOldDocument && linkingAllowed) {
                linked = hardLink(resolved, written);
                if (!linked) {
                    LMLogError("link attempt failed for %@ - falling back to copying", target.folder);
                    linkingAllowed = false;
                }
            }
            if (!linked && !copyPicture(resolved, written)) {
                LMLogError("copy failed for %@ -> %@", resolved, written);
                setError(error, LMError::error(LMErrorBookPicturesNotWritten, kCopyFailedSuggestion, destination));
                return false;
            }
        } else if (!writeVisiblePart(*photo, written)) {
            // 7. A copy that failed stops the save.
            LMLogError("copy failed for %@ -> %@", picture.path, written);
            setError(error, LMError::error(LMErrorBookPicturesNotWritten, kCopyFailedSuggestion, destination));
            return false;
        }
        // A photo is named after its copy only once the copy is there, so a
        // missing picture cannot leave its name to the next photo.
        photo->setImagePathForStorage(name);
        // 8. Point the photo at the copy.
        if (destination != imagePath) {
            const QString chosen = photo->sourceImagePath().isEmpty() ? imagePath : photo->sourceImagePath();
            if (picture.fromOldDocument) {
                const bool pooled = pool->containsImageForPath(imagePath);
                repointings.append({photo, destination, pooled ? pool->imageForPath(imagePath) : nullptr, {}, chosen});
                if (pooled)
                    removals.append(imagePath);
                else
                    LMLogError("imagePool doesn't contain image. storagePath:%@ imagePath:%@ oldImagePath:%@",
                               name, destination, imagePath);
            } else {
                repointings.append({photo, destination, nullptr, imagePath, chosen});
            }
        }
        // 9. Count the picture.
        ++number;
        // Stopped between two pictures: nothing is pointed at the copies made so far.
        if (target.goesOn && !target.goesOn())
            return false;
    }
    if (target.beforePointing && !target.beforePointing())
        return false;
    for (const QString &path : std::as_const(removals)) {
        LMLogDebug("removing image from pool: %@", path);
        pool->removeImageAtPath(path);
    }
    for (const Repointing &entry : std::as_const(repointings)) {
        if (entry.image) {
            LMLogDebug("register new image path in pool: %@", entry.destination);
            pool->registerImage(entry.image, entry.destination);
        } else if (!entry.formerPath.isEmpty() && pool->containsImageForPath(entry.formerPath)) {
            pool->registerImage(pool->imageForPath(entry.formerPath), entry.destination);
        }
        LMLogDebug("set photo elements path: %@", entry.destination);
        entry.photo->setImagePath(entry.destination, false);
        entry.photo->setSourceImagePath(entry.chosenPath);
    }
    return true;
}

bool isPlainFolderName(const QString &name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
        && !name.contains(u'/') && !name.contains(u'\\');
}

QString pictureFolderPath(const QString &documentPath, const QString &storedName)
{
    const QFileInfo document(documentPath);
    if (!storedName.isNull() && !isPlainFolderName(storedName))
        LMLogWarn("picture folder name %@ of %@ is not a folder name - using the default", storedName, documentPath);
    const QString name =
        isPlainFolderName(storedName) ? storedName : document.completeBaseName() + kPictureFolderSuffix;
    return document.absolutePath() + u'/' + name;
}

void setHardLinkForTests(HardLink link)
{
    std::lock_guard lock(g_linkMutex);
    g_link = std::move(link);
}

} // namespace photobookextensions
