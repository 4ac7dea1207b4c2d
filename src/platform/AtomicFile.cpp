#include "platform/AtomicFile.h"

#include <QSaveFile>

#include <sys/stat.h>

namespace atomicfile {

bool open(QSaveFile &file, Access access)
{
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // QSaveFile gives its temporary file the permissions of the file it
    // replaces, or the umask's; the mode is set on the open descriptor
    // before a byte is written, and the rename keeps it.
    if (access == Access::OwnerOnly && ::fchmod(file.handle(), S_IRUSR | S_IWUSR) != 0) {
        file.cancelWriting();
        return false;
    }
    return true;
}

bool write(const QString &path, const QByteArray &data, QString *errorString, Access access)
{
    QSaveFile file(path);
    if (!open(file, access) || !writeAll(file, data)) {
        if (errorString)
            *errorString = file.errorString();
        file.cancelWriting();
        return false;
    }
    return commit(file, errorString);
}

bool writeAll(QFileDevice &file, const QByteArray &data)
{
    // A write cut short is tried again with the rest, which either goes
    // through or fails with the system's reason.
    for (qint64 done = 0; done < data.size();) {
        const qint64 count = file.write(data.constData() + done, data.size() - done);
        if (count <= 0)
            return false;
        done += count;
    }
    return true;
}

bool commit(QSaveFile &file, QString *errorString)
{
    // As above: a second flush writes what the first left in the buffer, or
    // says why it cannot.
    if (!file.flush() && !file.flush()) {
        if (errorString)
            *errorString = file.errorString();
        file.cancelWriting();
        return false;
    }
    if (file.commit())
        return true;
    if (errorString)
        *errorString = file.errorString();
    return false;
}

} // namespace atomicfile
