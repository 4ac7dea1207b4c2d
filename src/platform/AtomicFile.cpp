#include "platform/AtomicFile.h"

#include <QSaveFile>

namespace atomicfile {

bool write(const QString &path, const QByteArray &data, QString *errorString)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || !writeAll(file, data)) {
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
