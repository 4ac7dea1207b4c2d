#include "model/cart/LMCartPackage.h"

#include "helpers/HandedFiles.h"
#include "helpers/LMLog.h"
#include "helpers/LMPathSwitch.h"
#include "model/cart/BRShoppingCart.h"
#include "model/cart/LMCartFileErrors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace cartpackage {

namespace {

const QString kStagingSuffix = QStringLiteral(".saving");
// The old package while the two-rename switch runs.
const QString kOldSuffix = QStringLiteral(".old");

std::function<void(const QString &)> g_stepHook;
bool g_exchangeSupported = true;

void reached(const char *step)
{
    if (g_stepHook)
        g_stepHook(QString::fromLatin1(step));
}

bool rename(const QString &from, const QString &to)
{
    return pathswitch::move(from, to);
}

bool exchange(const QString &a, const QString &b)
{
    return g_exchangeSupported && pathswitch::exchange(a, b);
}

void removeAll(const QString &path)
{
    const QFileInfo info(path);
    if (info.isDir() && !info.isSymLink())
        QDir(path).removeRecursively();
    else if (info.exists() || info.isSymLink())
        QFile::remove(path);
}

bool exists(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

QString oldPath(const QString &path)
{
    return path + kOldSuffix;
}

// Puts the new package in place of the one at path (if any); the old one
// ends at the staging path or beside it.
bool switchIn(const QString &staging, const QString &path)
{
    if (!exists(path))
        return rename(staging, path);
    if (exchange(staging, path))
        return true;
    // Without a one-step exchange: two renames, finished by recoverCutOffSave
    // when cut between them.
    removeAll(oldPath(path));
    if (!rename(path, oldPath(path)))
        return false;
    reached("old package moved aside");
    if (rename(staging, path))
        return true;
    rename(oldPath(path), path);
    return false;
}

Error packageNotCreated(const QString &path)
{
    using namespace cartfileerrors;
    return error(LMErrorCartPicturesNotWritten, CouldNotSavePictures, PackageNotCreated, path);
}

} // namespace

QString stagingPath(const QString &path)
{
    return QDir::cleanPath(path) + kStagingSuffix;
}

void recoverCutOffSave(const QString &path)
{
    const QString clean = QDir::cleanPath(path);
    const QString staging = stagingPath(clean);
    const QString old = oldPath(clean);
    if (!exists(clean)) {
        // Cut between the two renames: the staged package is complete once
        // its cart file is there; otherwise the old one goes back.
        if (QFileInfo::exists(staging + u'/' + CartFileName) && rename(staging, clean))
            LMLogWarn("Finished the cut-off save of %@", clean);
        else if (exists(old) && rename(old, clean))
            LMLogWarn("Restored the cart package %@ after a cut-off save", clean);
    }
    if (exists(clean)) {
        removeAll(staging);
        removeAll(old);
    }
}

bool saveCartAtPath(BRShoppingCart &cart, const QString &path, Error *error, const ExtraContents &extraContents)
{
    if (path.isEmpty()) {
        setError(error, packageNotCreated(path));
        return false;
    }
    const QString clean = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    const QString staging = stagingPath(clean);
    // 1. What an earlier cut-off save left.
    recoverCutOffSave(clean);
    removeAll(staging);
    // 2. The new package, beside the old one.
    if (!QDir().mkdir(staging)) {
        setError(error, packageNotCreated(clean));
        return false;
    }
    reached("package folder made");
    // 3. Write the cart into the staging folder.
    const QVariantMap options{{BRShoppingCartFolderNameKey, staging + u'/' + StorageFolderName},
                              {BRShoppingCartFinalFolderNameKey, clean + u'/' + StorageFolderName}};
    const std::optional<QByteArray> data = cart.saveInFormat(0, options, error);
    if (!data) {
        removeAll(staging);
        return false;
    }
    reached("pictures written");
    // 4. Write its file durably.
    if (!pathswitch::writeDurably(staging + u'/' + CartFileName, *data)) {
        setError(error, Error::withTexts(LMError::Domain, LMErrorCartPicturesNotWritten,
                                         LMLocalizedString(cartfileerrors::CouldNotSavePictures),
                                         QFile(staging + u'/' + CartFileName).errorString()));
        removeAll(staging);
        return false;
    }
    pathswitch::syncFolder(staging);
    reached("cart file written");
    if (extraContents) {
        extraContents(staging);
        pathswitch::syncFolder(staging);
        reached("extra contents written");
    }
    // 5. Switch the staging folder in.
    if (!switchIn(staging, clean)) {
        setError(error, packageNotCreated(clean));
        removeAll(staging);
        return false;
    }
    pathswitch::syncFolder(QFileInfo(clean).absolutePath());
    reached("switched");
    // 6. Tidy up and note the path.
    removeAll(staging);
    removeAll(oldPath(clean));
    reached("done");
    cart.setFilePath(path);
    // What the package holds is no longer at risk: quitting need not ask.
    cart.setIsModified(false);
    return true;
}

bool loadCartAtPath(BRShoppingCart &cart, const QString &path, Error *error)
{
    // 3. Recover a save that was cut off.
    const QFileInfo info(path);
    if (info.isDir() || !info.exists())
        recoverCutOffSave(path);
    const bool package = QFileInfo(path).isDir();
    const QString file = package ? path + u'/' + CartFileName : path;
    const QString root = package ? path : QFileInfo(path).absolutePath();
    // 4. Read the cart file: a regular one only, as a shared package may
    // hold a pipe or a link to a device under the cart file's name.
    QString refused;
    const std::optional<QByteArray> data = handedfiles::read(file, regularfile::kLargestDocument, &refused);
    if (!data) {
        setError(error, handedfiles::refused(LMError::Domain, LMErrorCartFileUnreadable, cartfileerrors::CouldNotLoad,
                                             file, refused));
        return false;
    }
    Error failure;
    int format = 0;
    cart.readFromData(*data, &format, {{BRVKTRootPathAttribute, root}}, &failure);
    // 5. Report what failed.
    if (!failure.isNull()) {
        setError(error, failure);
        return false;
    }
    cart.setFilePath(path);
    cart.setIsModified(false);
    return true;
}

void setSaveStepHookForTests(std::function<void(const QString &)> hook)
{
    g_stepHook = std::move(hook);
}

void setExchangeSupportedForTests(bool supported)
{
    g_exchangeSupported = supported;
}

} // namespace cartpackage
