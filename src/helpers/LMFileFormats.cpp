#include "helpers/LMFileFormats.h"
#include "platform/BackgroundWork.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "helpers/LMConfiguration.h"
#include "helpers/LMLog.h"
#include "platform/Bundle.h"
#include "platform/Error.h"
#include "platform/XdgDirectories.h"

namespace {
const QString kOperatorLocaleOverrideKey = QStringLiteral("operatorLocaleOverride");
const QString kBundleIdentifierKey = QStringLiteral("CFBundleIdentifier");
const QString kAlternateProtocolConfigurationKey = QStringLiteral("alternateProtocolConfiguration");
const QString kProtocolKey = QStringLiteral("protocol");
const QString kDataPlaceholder = QStringLiteral("{Data}");
const QString kLocalizationExtension = QStringLiteral(".lproj");
const QString kErrorDomain = QStringLiteral("Lumaro");
constexpr int kBackupErrorCode = 5006;
const QString kBackupErrorDescription = QStringLiteral("Could not save  Photobook");
const QString kBackupErrorSuggestion =
    QStringLiteral("The old Photobook could not be deleted. Please check your permissions.");
const QString kTemporaryLockName = QStringLiteral(".lock");
constexpr int kMaxAsideNames = 1000;

QMutex g_pathMutex;
QMutex g_temporaryMutex;
QString g_temporaryPath;
int g_temporaryLockFd = -1;

QString resourcePath()
{
    return Bundle::main().resourcePath();
}

QString fileName(const QString &resource, const QString &type)
{
    return type.isEmpty() ? resource : resource + u'.' + type;
}

bool existsNoFollow(const QString &path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

// Removes name inside the folder parentFd: a file or link is unlinked, a
// folder emptied through descriptors so that no link swapped in is followed.
bool removeTreeAt(int parentFd, const char *name)
{
    if (::unlinkat(parentFd, name, 0) == 0 || errno == ENOENT)
        return true;
    if (errno != EISDIR && errno != EPERM)
        return false;
    const int fd = ::openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    DIR *dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return false;
    }
    bool ok = true;
    while (const dirent *entry = ::readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
            continue;
        ok = removeTreeAt(::dirfd(dir), entry->d_name) && ok;
    }
    ::closedir(dir);
    return ::unlinkat(parentFd, name, AT_REMOVEDIR) == 0 && ok;
}

bool removeTree(const QString &path)
{
    const QFileInfo info(QDir::cleanPath(path));
    const int parentFd = ::open(QFile::encodeName(info.absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parentFd < 0)
        return errno == ENOENT;
    const bool ok = removeTreeAt(parentFd, QFile::encodeName(info.fileName()).constData());
    ::close(parentFd);
    return ok;
}

// rename(2) that never replaces what is at to.
bool renameNoReplace(const QString &from, const QString &to)
{
    const QByteArray a = QFile::encodeName(from), b = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, a.constData(), AT_FDCWD, b.constData(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // File systems without the flag: the check and the rename are not one step there.
    return !existsNoFollow(to) && ::rename(a.constData(), b.constData()) == 0;
}

Error backupError(const QString &path)
{
    LMConfiguration *config = LMConfiguration::shared();
    Error error = Error::withTexts(kErrorDomain, kBackupErrorCode, config->localizedString(kBackupErrorDescription),
                                   config->localizedString(kBackupErrorSuggestion));
    QVariantMap info = error.userInfo();
    info.insert(Error::FilePathKey, path);
    return Error(error.domain(), error.code(), info);
}

// A backup from an earlier run may be the only good copy of the document: it
// gets a free name of its own instead of being overwritten or deleted.
bool moveEarlierBackupAside(const QString &backup)
{
    for (int n = 1; n <= kMaxAsideNames; ++n) {
        const QString aside = backup + QString::number(n);
        if (existsNoFollow(aside))
            continue;
        if (renameNoReplace(backup, aside)) {
            LMLogWarn("moved an earlier backup %@ aside to %@", backup, aside);
            return true;
        }
        if (errno != EEXIST)
            return false;
    }
    return false;
}

// Our folders of earlier runs: a folder named prefix + six characters, ours,
// whose lock no live process holds.
void removeEndedTemporaryFolders(const QString &parent, const QString &prefix)
{
    QDirIterator it(parent, {prefix + QStringLiteral("??????")}, QDir::Dirs | QDir::Hidden | QDir::NoSymLinks);
    while (it.hasNext()) {
        const QString path = it.next();
        struct stat st;
        if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
            continue;
        const QByteArray lock = QFile::encodeName(path + u'/' + kTemporaryLockName);
        const int fd = ::open(lock.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            continue; // a run that is still setting up its folder
        const bool ended = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
        ::close(fd);
        if (ended)
            removeTree(path);
    }
}

// A new folder only this user can enter, locked for as long as this process lives.
QString makePrivateTemporaryFolder(const QString &parent, const QString &prefix)
{
    QByteArray pattern = QFile::encodeName(parent + u'/' + prefix + QStringLiteral("XXXXXX"));
    if (!::mkdtemp(pattern.data()))
        return {};
    const QString path = QFile::decodeName(pattern);
    const QByteArray lock = QFile::encodeName(path + u'/' + kTemporaryLockName);
    const int fd = ::open(lock.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (fd >= 0)
            ::close(fd);
        removeTree(path);
        return {};
    }
    g_temporaryLockFd = fd;
    return path;
}
} // namespace

QString LMFileFormats::productsFilePath()
{
    const QString dat = Bundle::main().pathForResource(QStringLiteral("Products"), QStringLiteral("dat"));
    return dat.isEmpty() ? localePathForResource(QStringLiteral("products"), QStringLiteral("xml")) : dat;
}

QString LMFileFormats::productsInfoFilePath()
{
    return platform::format(QStringLiteral("%@/productinfo.xml"), resourcePath());
}

QString LMFileFormats::qualityLevelsFilePath()
{
    return platform::format(QStringLiteral("%@/quality.xml"), resourcePath());
}

QString LMFileFormats::backgroundsFilePath()
{
    return backgroundsFilePathWithBasePath(resourcePath() + u'/');
}

QString LMFileFormats::backgroundsFilePathWithBasePath(const QString &base)
{
    const QString dat = base + QStringLiteral("Backgrounds.dat");
    return QFileInfo::exists(dat) ? dat : base + QStringLiteral("photobook_backgrounds.xml");
}

QString LMFileFormats::effectsThumbnailsPath()
{
    return localePathForResource(QStringLiteral("EffectsThumbnails"), {});
}

QString LMFileFormats::decoInventoryPath()
{
    return localePathForResource(QStringLiteral("DecoInventory"), QStringLiteral("xml"));
}

QString LMFileFormats::xchgFileName()
{
    LMConfiguration *config = LMConfiguration::shared();
    const QVariant alternate = config->bundleKeyValue(kAlternateProtocolConfigurationKey);
    if (alternate.isValid())
        return alternate.toString();
    if (!Bundle::main().pathForResource(QStringLiteral("Xchg"), QStringLiteral("dat")).isEmpty())
        return QStringLiteral("Xchg.dat");
    const QString protocol = config->bundleKeyValue(kProtocolKey).toString();
    if (protocol.compare(QLatin1String("korb"), Qt::CaseInsensitive) == 0
        || protocol.compare(QLatin1String("divurodu"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("korb_xchg.xml");
    return QStringLiteral("xchg.xml");
}

QString LMFileFormats::cachesDirectory()
{
    // Each edition its own folder: two editions side by side must not share
    // lab lists and prices.
    QString identifier = LMConfiguration::shared()->bundleKeyValue(kBundleIdentifierKey).toString();
    if (identifier.isEmpty())
        identifier = Bundle::main().bundleIdentifier();
    identifier.replace(u'/', u'_');
    if (identifier.isEmpty() || identifier == QLatin1String(".") || identifier == QLatin1String(".."))
        identifier = QStringLiteral("Lumaro");
    QString path = xdg::cacheHome() + u'/' + identifier;
    QDir().mkpath(path);
    const QString override = LMConfiguration::shared()->bundleKeyValue(kOperatorLocaleOverrideKey).toString();
    if (!override.isEmpty()) {
        path += u'/' + override;
        QDir().mkdir(path);
    }
    return path;
}

QString LMFileFormats::temporaryDirectory()
{
    QMutexLocker lock(&g_temporaryMutex);
    if (!g_temporaryPath.isEmpty())
        return g_temporaryPath;
    // The shared temporary folder is writable by everyone: a fixed name there
    // could be taken over by another user first, so each run makes its own.
    const QString parent = QDir::tempPath();
    const QString prefix = Bundle::main().bundleIdentifier() + u'-';
    removeEndedTemporaryFolders(parent, prefix);
    g_temporaryPath = makePrivateTemporaryFolder(parent, prefix);
    if (g_temporaryPath.isEmpty())
        LMLogException("Cant make temporary directory at %@", parent + u'/' + prefix + QStringLiteral("XXXXXX"));
    return g_temporaryPath;
}

void LMFileFormats::resetTemporaryDirectoryForTests()
{
    backgroundwork::stopAllBeforeReset("LMFileFormats temporary folder");
    QMutexLocker lock(&g_temporaryMutex);
    if (g_temporaryLockFd >= 0)
        ::close(g_temporaryLockFd);
    g_temporaryLockFd = -1;
    g_temporaryPath.clear();
}

QString LMFileFormats::localePath(const QString &base, const QString &resource, const QString &type)
{
    // 1. The folder to look in.
    QString folder = resourcePath();
    if (!base.isEmpty())
        folder = base.startsWith(u'/') ? base : folder + u'/' + base;
    const QString file = fileName(resource, type);
    // 2. Its current localisation's sub-folder.
    const QString localization = LMConfiguration::shared()->currentLocalization();
    if (!localization.isEmpty()) {
        const QString localized = folder + u'/' + localization + kLocalizationExtension + u'/' + file;
        if (QFileInfo::exists(localized))
            return localized;
    }
    // 3. The folder itself.
    const QString direct = folder + u'/' + file;
    if (QFileInfo::exists(direct))
        return direct;
    // 4. Wherever the bundle has a resource of that name.
    const QString anywhere = Bundle::main().pathForResource(resource, type);
    if (!anywhere.isEmpty())
        return anywhere;
    // 5. The missing file's path; its reader reports the failure.
    return direct;
}

QString LMFileFormats::localePathForResource(const QString &resource, const QString &type)
{
    return localePath({}, resource, type);
}

QString LMFileFormats::pathForImageWithPath(const QString &storedPath)
{
    return pathForImageWithPath(storedPath, resourcePath());
}

QString LMFileFormats::pathForImageWithPath(const QString &storedPath, const QString &base)
{
    QMutexLocker lock(&g_pathMutex);
    // 1. No path, no picture.
    if (storedPath.isNull())
        return {};
    // 2. Resolve the path against the base.
    QString path = storedPath;
    path.replace(u'\\', u'/');
    // 3. An absolute stored path is taken as relative to the base too.
    if (path.contains(kDataPlaceholder)) {
        path.replace(kDataPlaceholder, base);
    } else {
        while (path.startsWith(u'/'))
            path.remove(0, 1);
        path = base + u'/' + path;
    }
    path = QDir::cleanPath(path);
    // A stored path that leads out of the folder (".." past it) finds
    // nothing there: a design must not make any readable file a picture.
    const bool inside = isPathInside(path, base);
    // 4. Take a file that exists inside the base.
    if (inside && QFileInfo::exists(path))
        return path;
    // 5. Take its localized version.
    const QFileInfo info(path);
    const QString localized = inside ? localePath(info.path(), info.completeBaseName(), info.suffix()) : QString();
    if (!localized.isEmpty())
        return localized;
    // 6. Otherwise fall back to the file's name in the base.
    return base + u'/' + info.fileName();
}

QString LMFileFormats::makePathRelativeToBundle(const QString &path)
{
    return makePathRelativeToBundle(path, resourcePath());
}

QString LMFileFormats::makePathRelativeToBundle(const QString &path, const QString &base)
{
    QString result = path;
    // Only whole path components count: "Resources Disabled/x" is not inside "Resources".
    const QString folder = base.endsWith(u'/') ? base : base + u'/';
    const bool inside = !base.isEmpty() && (path == base || path.startsWith(folder));
    if (inside)
        result.remove(0, base.size());
    else
        std::fprintf(stderr, "%s not in bundle\n", qPrintable(path));
    while (result.startsWith(u'/'))
        result.remove(0, 1);
    return result;
}

bool LMFileFormats::removeFileAtPath(const QString &path)
{
    return !path.isEmpty() && removeTree(path);
}

QString LMFileFormats::backupPath(const QString &path)
{
    QString clean = path;
    while (clean.size() > 1 && clean.endsWith(u'/'))
        clean.chop(1);
    return clean + u'_';
}

bool LMFileFormats::createBackupFromFileAtPath(const QString &path, Error *error)
{
    const QString backup = backupPath(path);
    if (!existsNoFollow(path))
        return true;
    if (existsNoFollow(backup) && !moveEarlierBackupAside(backup)) {
        setError(error, backupError(path));
        return false;
    }
    if (!renameNoReplace(backup.chopped(1), backup)) {
        setError(error, backupError(path));
        return false;
    }
    return true;
}

bool LMFileFormats::restoreBackupFromFileAtPath(const QString &path, Error *)
{
    const QString backup = backupPath(path);
    return existsNoFollow(backup) && renameNoReplace(backup, backup.chopped(1));
}

bool LMFileFormats::removeBackupFromFileAtPath(const QString &path, Error *)
{
    return removeFileAtPath(backupPath(path));
}
