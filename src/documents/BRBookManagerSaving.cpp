// Saving photo books as plain book files or packages, switched in atomically.
#include "documents/BRBookManager.h"

#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>

#include <future>
#include <mutex>

#include "designer/BRBook.h"
#include "designer/BRDPageElement.h"
#include "designer/BRDPhotoElement.h"
#include "designer/BRDXMLWriter.h"
#include "designer/PhotobookExtensions.h"
#include "documents/BookQuickLook.h"
#include "documents/BookFileSwitch.h"
#include "helpers/LMConfiguration.h"
#include "helpers/LMError.h"
#include "helpers/LMFileCrypter.h"
#include "helpers/LMFileFormats.h"
#include "helpers/LMLog.h"
#include "helpers/LMPathSwitch.h"
#include "helpers/LMRunAlertPanel.h"
#include "platform/Error.h"
#include "platform/UserDefaults.h"
#include "renderer/LMCoverPreview.h"

namespace {

const QString kPictureFolderNameKeyBookManagerSaving = QStringLiteral("picture_foldername");
const QString kKORBOutputDefault = QStringLiteral("pbfKORBOutput");
const QString kPictureFolderSuffix = QStringLiteral("-Data");
const QString kFolderNotCreated =
    QStringLiteral("The photobook images could not be copied. Creating folder at path %@ failed.");

const QString kBookFileNotWritten = QStringLiteral(
    "The photobook could not be written to “%@”. Check that the disk is not full and that the folder may be written to.");

const QString kDiskFull = QStringLiteral(
    "The disk holding “%@” is full. The photo book was not saved; the book saved before is unchanged. Make room "
    "on the disk or save the photo book elsewhere.");
// Below this much room a failed write counts as one for want of room: the
// partly written file took what was left.
constexpr qint64 kFullDiskMargin = 1024 * 1024;

std::mutex g_hookMutex;
BRBookManager::SaveStepHook g_saveStepHook;
thread_local BRBookManager::SaveProgress t_saveProgress;

// Tells the tests' hook only: any thread.
void announceStep(const QString &step)
{
    BRBookManager::SaveStepHook hook;
    {
        std::lock_guard lock(g_hookMutex);
        hook = g_saveStepHook;
    }
    if (hook)
        hook(step);
}

// The save's own thread. Answers whether the save goes on.
bool reachedStep(const QString &step)
{
    announceStep(step);
    return !t_saveProgress || t_saveProgress(step);
}

QString localized(const QString &key)
{
    return LMConfiguration::shared()->localizedString(key);
}

// What a save changes in the book's photos, put back when it fails.
class PhotoPaths
{
public:
    explicit PhotoPaths(const QList<BRDPhotoElementPtr> &photos) : m_photos(photos)
    {
        for (const BRDPhotoElementPtr &photo : photos)
            m_paths.append({photo->imagePath(), photo->imagePathForStorage()});
    }
    void restore() const
    {
        for (int i = 0; i < m_photos.size(); ++i) {
            m_photos[i]->setImagePath(m_paths[i].first, false);
            m_photos[i]->setImagePathForStorage(m_paths[i].second);
        }
    }

private:
    QList<BRDPhotoElementPtr> m_photos;
    QList<std::pair<QString, QString>> m_paths;
};

// Where one save writes and what it switches in.
struct SavePlan
{
    QString bookPath;      // P: the plain book file or the package
    bool asPackage = false;
    QString staging;       // "<P>.saving": the staged book file or package
    QString bookFile;      // where the book file is written now
    QString pictureFolder; // where the pictures are written now
    QString finalFolder;   // where the picture folder lives once the save is done
    QString sideFolder;    // "<N>-Data" beside P
};

SavePlan planFor(const QString &path, bool asPackage)
{
    SavePlan plan;
    plan.bookPath = path;
    plan.asPackage = asPackage;
    plan.staging = bookfileswitch::stagingPath(path);
    plan.sideFolder = bookfileswitch::sideFolderPath(path);
    const QFileInfo info(path);
    const QString folderName = info.completeBaseName() + kPictureFolderSuffix;
    if (asPackage) {
        plan.bookFile = plan.staging + u'/' + info.fileName();
        plan.pictureFolder = plan.staging + u'/' + folderName;
        plan.finalFolder = path + u'/' + folderName;
    } else {
        plan.bookFile = plan.staging;
        plan.pictureFolder = bookfileswitch::stagingPath(plan.sideFolder);
        plan.finalFolder = plan.sideFolder;
    }
    return plan;
}

// The pictures of the book being replaced are still in place and are linked from there.
QStringList linkRoots(const SavePlan &plan)
{
    QStringList roots{plan.sideFolder};
    if (QFileInfo(plan.bookPath).isDir())
        roots.append(plan.bookPath);
    return roots;
}

bool diskIsFull(const QString &folder)
{
    const QStorageInfo storage(folder);
    return storage.isValid() && storage.bytesAvailable() < kFullDiskMargin;
}

void removeStaging(const SavePlan &plan)
{
    LMFileFormats::removeFileAtPath(plan.staging);
    if (!plan.asPackage)
        LMFileFormats::removeFileAtPath(plan.pictureFolder);
}

// A package: one exchange of the two folders (or a rename for a new package).
bool switchPackage(const SavePlan &plan)
{
    const bool replacing = QFileInfo(plan.bookPath).exists();
    if (!(replacing ? pathswitch::exchange(plan.staging, plan.bookPath)
                    : pathswitch::move(plan.staging, plan.bookPath)))
        return false;
    reachedStep(QStringLiteral("switched"));
    LMFileFormats::removeFileAtPath(plan.staging);
    // The pictures now live inside the package.
    LMFileFormats::removeFileAtPath(plan.sideFolder);
    return true;
}

// A plain book: the old picture folder is kept aside until the book file's rename commits the save.
bool switchPlainBook(const SavePlan &plan)
{
    const QString kept = bookfileswitch::keptFolderPath(plan.finalFolder);
    const QString folder = QFileInfo(plan.bookPath).absolutePath();
    const bool hadFolder = QFileInfo(plan.finalFolder).exists();
    if (hadFolder && !pathswitch::move(plan.finalFolder, kept))
        return false;
    reachedStep(QStringLiteral("old pictures kept aside"));
    if (!pathswitch::move(plan.pictureFolder, plan.finalFolder)) {
        if (hadFolder)
            pathswitch::move(kept, plan.finalFolder);
        return false;
    }
    reachedStep(QStringLiteral("new pictures in place"));
    const bool overPackage = QFileInfo(plan.bookPath).isDir();
    if (!(overPackage ? pathswitch::exchange(plan.staging, plan.bookPath)
                      : pathswitch::move(plan.staging, plan.bookPath))) {
        LMFileFormats::removeFileAtPath(plan.finalFolder);
        if (hadFolder)
            pathswitch::move(kept, plan.finalFolder);
        return false;
    }
    reachedStep(QStringLiteral("switched"));
    LMFileFormats::removeFileAtPath(kept);
    if (overPackage)
        LMFileFormats::removeFileAtPath(plan.staging);
    return true;
}

} // namespace

void BRBookManager::setSaveProgressForThisThread(SaveProgress progress)
{
    t_saveProgress = std::move(progress);
}

void BRBookManager::setSaveStepHookForTests(SaveStepHook hook)
{
    std::lock_guard lock(g_hookMutex);
    g_saveStepHook = std::move(hook);
}

bool BRBookManager::saveBook(BRBook &book, const QString &requestedPath, bool asPackage, Error *error)
{
    QString path = QFileInfo(requestedPath).absoluteFilePath();
    // The book file inside a package stands for the package.
    const QFileInfo parent(QFileInfo(path).absolutePath());
    if (asPackage && parent.isDir() && parent.fileName() == QFileInfo(path).fileName())
        path = parent.absoluteFilePath();
    bookfileswitch::recoverCutOffSave(path);
    // 3. Ask about missing pictures, then write the files.
    if (!askToIgnoreMissingPictures(book))
        return false;
    if (!saveBookFiles(book, path, asPackage, error))
        return false;
    // 9. Note where and how the book was saved.
    book.setSavedInOldFormat(!asPackage);
    book.setBookPath(path);
    return true;
}

bool BRBookManager::askToIgnoreMissingPictures(BRBook &book)
{
    QStringList missing;
    if (checkForInvalidFilesInBook(book, false, &missing))
        return true;
    const int answer = LMRunAlertPanel(localized(QStringLiteral("pbFileNotFound")), QStringLiteral("pbMissingFilesMsg"),
                                       localized(QStringLiteral("Cancel")), localized(QStringLiteral("pbIgnoreButton")),
                                       {}, missing);
    if (answer != LMAlertAlternateReturn)
        return false;
    checkForInvalidFilesInBook(book, true, nullptr);
    return true;
}

bool BRBookManager::saveBookFiles(BRBook &book, const QString &path, bool asPackage, Error *error)
{
    const SavePlan plan = planFor(path, asPackage);
    // A preview still being written of the last save must not write into the package this one replaces.
    bookquicklook::cancel();
    removeStaging(plan);
    // The order mode of the lab's book files.
    const bool forKORB = UserDefaults::standard()->value(kKORBOutputDefault).isValid();
    // Picture folder (and package) staged.
    const bool created = asPackage ? QDir().mkpath(plan.pictureFolder) && QDir().mkpath(plan.staging)
                                   : QDir().mkpath(plan.pictureFolder);
    // A write that failed on a full disk says so, whatever it was writing.
    const auto sayWhenDiskFull = [&] {
        if (diskIsFull(QFileInfo(plan.staging).absolutePath())) {
            LMLogError("the disk is full: the book was not saved");
            setError(error, LMError::error(LMErrorBookPicturesNotWritten, kDiskFull, plan.bookPath));
        }
    };
    if (!created) {
        setError(error, LMError::error(LMErrorBookPictureFolderNotCreated, kFolderNotCreated, plan.finalFolder));
        sayWhenDiskFull();
        removeStaging(plan);
        return false;
    }
    if (!reachedStep(QStringLiteral("folders made"))) {
        removeStaging(plan);
        return false;
    }
    const BRDElementPtr root = book.photoBookElement();
    const QList<BRDPhotoElementPtr> photos = root->allPhotoElements();
    const PhotoPaths before(photos);
    // The cover preview (the lab's cover picture and the book's icon) is drawn
    // on a worker while the pictures are copied: the first save of a process
    // decodes every cover photo from its file. The worker draws a copy of the
    // cover taken now, as the copies rename the photos; the photos and the
    // pool are pointed at the copies only once it is done. Where no thread
    // can be started, the cover is drawn when it is awaited.
    std::future<Error> coverDrawn;
    if (const BRDPageElementPtr cover = book.coverPageElement())
        coverDrawn = std::async(std::launch::async | std::launch::deferred,
                                [page = cover->copy(), &book, folder = plan.pictureFolder, forKORB] {
                                    announceStep(QStringLiteral("cover preview started"));
                                    Error coverError; // set when no preview was written
                                    photobookextensions::saveImageOfCover(*page, book, folder, forKORB, &coverError);
                                    return coverError;
                                });
    const auto fail = [&] {
        // Nothing may still write into the staging folder being removed.
        if (coverDrawn.valid())
            coverDrawn.wait();
        before.restore();
        removeStaging(plan);
        return false;
    };
    const auto failWriting = [&] {
        sayWhenDiskFull();
        return fail();
    };
    // Pictures, then the cover preview awaited.
    const auto goesOn = [] { return reachedStep(QStringLiteral("picture written")); };
    Error pictureError;
    const auto coverWritten = [&] {
        if (coverDrawn.valid())
            pictureError = coverDrawn.get();
        if (!pictureError.isNull())
            return false;
        LMLogDebug("no document icon kept for %@", plan.bookFile);
        return reachedStep(QStringLiteral("cover preview written"));
    };
    if (!photobookextensions::savePhotoElements(photos,
                                                {plan.pictureFolder, plan.finalFolder, linkRoots(plan), goesOn,
                                                 coverWritten},
                                                forKORB, asPackage, &pictureError)) {
        // Without an error the save was cancelled.
        if (pictureError.isNull())
            return fail();
        setError(error, pictureError);
        return failWriting();
    }
    if (!reachedStep(QStringLiteral("pictures written")))
        return fail();
    // Book file.
    root->setAttribute(BRDXMLWriter::escapeXML(QFileInfo(plan.finalFolder).fileName()), kPictureFolderNameKeyBookManagerSaving);
    book.verifyAppInfoElement();
    LMLogDebug("Book to save has %d pages", int(book.pages().size()));
    const QByteArray xml = BRDXMLWriter::bookXmlTreeString(*root).toUtf8();
    const QByteArray scrambled = LMFileCrypter::defaultEncrypter()->encryptedDataFromData(xml, encryptionKey());
    if (!bookfileswitch::writeFile(plan.bookFile, scrambled)) {
        // A full disk must not pass for a save the user refused: the error says which book and why.
        LMLogError("could not write the book file %@", plan.bookFile);
        setError(error, LMError::error(LMErrorBookPicturesNotWritten, kBookFileNotWritten, plan.bookPath));
        return failWriting();
    }
    if (!reachedStep(QStringLiteral("book file written")))
        return fail();
    if (asPackage)
        bookquicklook::keepPrevious(plan.bookPath, plan.staging);
    // Switching the new book in, and the renames to the disk.
    if (!(asPackage ? switchPackage(plan) : switchPlainBook(plan))) {
        LMLogError("could not switch the saved book into place at %@", path);
        return fail();
    }
    pathswitch::syncFolder(QFileInfo(path).absolutePath());
    reachedStep(QStringLiteral("done"));
    // The package's preview, once the package is in place: the save is done without it.
    if (asPackage)
        bookquicklook::writeLater(book, path, [] { reachedStep(QStringLiteral("quick look written")); });
    return true;
}
