#include "platform/RegularFile.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

bool fail(QString *reason, const QString &text)
{
    if (reason)
        *reason = text;
    return false;
}

regularfile::Refusal refusalKind(const struct stat &status, qint64 maxBytes)
{
    using regularfile::Refusal;
    if (S_ISDIR(status.st_mode))
        return Refusal::Folder;
    if (!S_ISREG(status.st_mode))
        return Refusal::NotRegular;
    return qint64(status.st_size) > maxBytes ? Refusal::TooLarge : Refusal::None;
}

// The refusal of a file of this kind and size, or an empty text for one we read.
QString refusal(const struct stat &status, qint64 maxBytes)
{
    switch (refusalKind(status, maxBytes)) {
    case regularfile::Refusal::Folder:
        return QStringLiteral("is a folder");
    case regularfile::Refusal::NotRegular:
        return QStringLiteral("is not a regular file");
    case regularfile::Refusal::TooLarge:
        return QStringLiteral("has %1 bytes, more than the %2 allowed").arg(qint64(status.st_size)).arg(maxBytes);
    default:
        return {};
    }
}

} // namespace

namespace regularfile {

Refusal refusalOf(const QString &path, qint64 maxBytes)
{
    struct stat status;
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &status) != 0)
        return Refusal::Unreadable;
    return refusalKind(status, maxBytes);
}

bool isReadable(const QString &path, qint64 maxBytes, QString *reason)
{
    struct stat status;
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &status) != 0)
        return fail(reason, QString::fromLocal8Bit(std::strerror(path.isEmpty() ? ENOENT : errno)));
    const QString refused = refusal(status, maxBytes);
    return refused.isEmpty() || fail(reason, refused);
}

bool open(QFile &file, const QString &path, qint64 maxBytes, QString *reason)
{
    // A stat first, so that no device is opened at all; the descriptor is
    // checked again, as the name may have been switched to a pipe between
    // the two, which the non-blocking open cannot wait on.
    if (!isReadable(path, maxBytes, reason))
        return false;
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return fail(reason, QString::fromLocal8Bit(std::strerror(errno)));
    struct stat status;
    QString refused = ::fstat(fd, &status) == 0 ? refusal(status, maxBytes)
                                                 : QString::fromLocal8Bit(std::strerror(errno));
    if (refused.isEmpty() && ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0)
        refused = QString::fromLocal8Bit(std::strerror(errno));
    if (refused.isEmpty() && !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
        refused = file.errorString();
    if (refused.isEmpty())
        return true;
    ::close(fd);
    return fail(reason, refused);
}

QByteArray readAll(const QString &path, qint64 maxBytes, QString *reason)
{
    QFile file;
    if (!open(file, path, maxBytes, reason))
        return {};
    // Only what the check saw: a file that grows meanwhile is not followed.
    QByteArray bytes = file.read(std::min(file.size(), maxBytes));
    if (bytes.isNull())
        bytes = QByteArray("");
    return bytes;
}

} // namespace regularfile
