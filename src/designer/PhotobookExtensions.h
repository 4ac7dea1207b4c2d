#pragma once

#include "designer/BRDElement.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class Error;

// The picture folder of a saved photo book or cart: copies of the document's
// pictures, "File0.jpg", "File1.png", ... in the order of the photos handed
// in, so that the document opens on another computer. Runs on the caller's
// thread (loading, saving, order preparation); uses the shared image pool.
namespace photobookextensions {

// Where the pictures are written and where the document will find them.
struct PictureFolderTarget
{
    // The existing folder the pictures are written into.
    QString folder;
    // Where that folder lives once the caller's save is complete (the photos
    // are pointed there); empty when it is folder itself.
    QString finalFolder;
    // Folders whose pictures are hard-linked into folder rather than copied:
    // the pictures of the document being replaced, still in place.
    QStringList linkRoots;
    // Asked after each picture written; false ends the call as a failure without error.
    std::function<bool()> goesOn;
    // Asked once every picture is written, before the photos and the pool are
    // pointed at them (a caller's work that reads them ends here); false ends
    // the call as goesOn does.
    std::function<bool()> beforePointing;
};

// Points every photo whose picture file is missing at the file of the same
// name in folder; photos whose file exists keep it. Never fails.
void setUpLoadedPhotoElements(const QList<BRDPhotoElementPtr> &photos, const QString &folder);
// Keeps, for the photos of a loaded document, the picture the customer chose
// only where that file still holds the very bytes of the document's copy, so
// that the picture browser counts it as used; an edited or deleted one is
// forgotten. The photos keep showing the copies. Reads the files: on a
// loading thread.
void forgetChangedChosenPictures(const QList<BRDPhotoElementPtr> &photos);

// Writes the pictures of the photos into target.folder and points the photos
// at them. forKORB writes each photo's visible part as JPEG instead of a copy.
// A picture that cannot be written ends the call with error 8201; the photos
// then still point at their former pictures and the pool is unchanged.
bool savePhotoElements(const QList<BRDPhotoElementPtr> &photos, const PictureFolderTarget &target, bool forKORB,
                       bool asPackage, Error *error);
// The same for a folder that is written in place (its former content moved
// to its backup "<folder>_", or, in a package, the package's backup).
bool savePhotoElements(const QList<BRDPhotoElementPtr> &photos, const QString &folder, bool forKORB, bool asPackage,
                       Error *error);

// The picture folder beside a document: storedName (the document's record of
// it) when that is one plain folder name, else "<document name>-Data". Names
// that leave the document's folder ("..", "/", "\") are never followed.
QString pictureFolderPath(const QString &documentPath, const QString &storedName);
bool isPlainFolderName(const QString &name);

// How a picture is hard-linked (tests refuse links through it); null restores the file system's.
using HardLink = std::function<bool(const QString &from, const QString &to)>;
void setHardLinkForTests(HardLink link);

} // namespace photobookextensions
