/*
 * Finds, makes, checks and empties the private folder that holds an order's files. The public
 * calls without a folder argument resolve the path first and pass it to prepareAt and emptyAt,
 * which do the work. prepareAt accepts only a real directory of the current user before it deletes
 * anything. Deletion works through open descriptors, not path strings, so that it stays inside the
 * folder it opened.
 */
#include "order/LMOrderFolder.h"

#include <QDir>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/BRPreferences.h"
#include "helpers/LMLocalizedString.h"
#include "helpers/LMLog.h"
#include "platform/Error.h"

namespace {

// The upload's abort page looks for this domain and then shows title and reason instead of its
// text about a user abort, which it keeps when the reason is empty.
Error orderFolderError(const QString &folder, const QString &reason)
{
    return Error::withTexts(QStringLiteral("OSErrorDomain"), 6001,
                            LMLocalizedString(QStringLiteral("The order folder could not be made.")),
                            LMLocalizedString(QStringLiteral("The folder “%@” could not be made: %@"), folder, reason));
}

QString orderFolderErrno(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

// Removes everything below the open folder dirfd without following links.
bool orderFolderEmptyFd(int dirfd)
{
    // On success the stream owns dirfd, and closedir closes it; only the failing branch has to
    // close it directly.
    DIR *dir = fdopendir(dirfd);
    if (!dir) {
        ::close(dirfd);
        return false;
    }
    // One failure doesn't end the loop: the remaining entries are still removed, and the result is
    // false.
    bool ok = true;
    while (dirent *entry = readdir(dir)) {
        const char *name = entry->d_name;
        if (!std::strcmp(name, ".") || !std::strcmp(name, ".."))
            continue;
        struct stat st;
        // Looks at a link itself, so a link to a directory is unlinked below rather than entered.
        if (fstatat(dirfd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            ok = false;
            continue;
        }
        if (S_ISDIR(st.st_mode)) {
            // O_NOFOLLOW makes the open fail if a link has replaced the directory since fstatat.
            // The recursion must come before unlinkat, which removes only empty directories, and
            // it closes child.
            const int child = openat(dirfd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (child < 0 || !orderFolderEmptyFd(child) || unlinkat(dirfd, name, AT_REMOVEDIR) != 0)
                ok = false;
        } else if (unlinkat(dirfd, name, 0) != 0) {
            ok = false;
        }
    }
    closedir(dir);
    return ok;
}

} // namespace

QString LMOrderFolder::path()
{
    return pathIn(QDir::homePath());
}

QString LMOrderFolder::pathIn(const QString &home)
{
    return QDir(home).filePath(QStringLiteral(".lumaro"));
}

bool LMOrderFolder::prepare(bool startEmpty, Error *error)
{
    return prepareAt(path(), startEmpty, error);
}

bool LMOrderFolder::empty()
{
    return emptyAt(path());
}

bool LMOrderFolder::keepsFiles()
{
    // Only callers that ask are bound by this: prepare with startEmpty deletes the files whatever
    // the setting says.
    return BRPreferences::preferences()->keyValue(KeepFilesKey).toBool();
}

bool LMOrderFolder::prepareAt(const QString &folder, bool startEmpty, Error *error)
{
    const QByteArray native = QFile::encodeName(folder);
    struct stat st;
    // lstat reports a link as a link, where stat would describe its target. When it fails for
    // whatever reason, mkdir below is tried and its errno gives the reason.
    if (lstat(native.constData(), &st) == 0) {
        if (S_ISLNK(st.st_mode) || !S_ISDIR(st.st_mode)) {
            if (error)
                *error = orderFolderError(folder, LMLocalizedString(QStringLiteral("Something else is in its place.")));
            return false;
        }
        if (st.st_uid != geteuid()) {
            if (error)
                *error = orderFolderError(folder, LMLocalizedString(QStringLiteral("It belongs to another user.")));
            return false;
        }
        // The mask includes the setuid, setgid and sticky bits, so 0755 and 02700 are both reset
        // to 0700.
        if ((st.st_mode & 07777) != 0700 && chmod(native.constData(), 0700) != 0) {
            if (error)
                *error = orderFolderError(folder, orderFolderErrno(errno));
            return false;
        }
        if (startEmpty && !emptyAt(folder)) {
            if (error)
                *error = orderFolderError(folder, LMLocalizedString(QStringLiteral("An earlier order's files could not be removed.")));
            return false;
        }
        return true;
    }
    if (::mkdir(native.constData(), 0700) != 0) {
        if (error)
            *error = orderFolderError(folder, orderFolderErrno(errno));
        return false;
    }
    return true;
}

bool LMOrderFolder::emptyAt(const QString &folder)
{
    // A missing folder counts as empty; a link or a file in its place gives false.
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT;
    const bool ok = orderFolderEmptyFd(fd);
    if (!ok)
        LMLogError("the order folder could not be emptied");
    return ok;
}
