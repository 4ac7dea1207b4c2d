#pragma once

#include <QByteArray>
#include <QString>

class QFileDevice;
class QSaveFile;

// Files written whole or not at all. QSaveFile's commit flushes its buffer
// but does not look at the flush's result: a write cut short (a disk that
// fills up, a file size limit) would be renamed into place truncated and
// reported as saved. These check every byte before the rename.
namespace atomicfile {

// Who may read the file written: files that hold the customer's address or
// other personal data are the owner's alone, whatever the umask and
// whatever the file they replace allowed.
enum class Access { Shared, OwnerOnly };

// Writes data to path through a QSaveFile; the old file stays intact unless
// every byte was written. errorString, when given, gets the reason of a failure.
bool write(const QString &path, const QByteArray &data, QString *errorString = nullptr,
           Access access = Access::Shared);

// Opens file for writing; with OwnerOnly its new contents are readable by
// the owner alone before the first byte is written.
bool open(QSaveFile &file, Access access);

// Writes all of data to file, trying the rest again after a write cut
// short, so that a failure carries the system's reason (no space, file too large).
bool writeAll(QFileDevice &file, const QByteArray &data);

// Commits what was written to file only when all of it reached the disk;
// otherwise the new file is dropped and the old one stays.
bool commit(QSaveFile &file, QString *errorString = nullptr);

} // namespace atomicfile
