#pragma once

#include <QByteArray>
#include <QString>

class QFile;

// Files named from outside (a picture of a book, a cart or a drop) may be a
// named pipe, a device or a link to one: opening a pipe waits for a writer
// for ever, and a device reads without end. These open only regular files
// up to a size bound, and never block while opening. Any thread.
namespace regularfile {

// Above any picture or data file the program reads: a larger one is refused
// before a byte of it is read.
constexpr qint64 kLargestFile = qint64(1) << 30;

// Above any document a customer hands over (a cart, a book and the files of
// its package, an edition's data): the largest books hold a few megabytes.
constexpr qint64 kLargestDocument = qint64(256) << 20;

// Why a file is not taken, for the caller to word for its reader.
enum class Refusal { None, Unreadable, Folder, NotRegular, TooLarge };

// What isReadable answers for path, as a kind; Refusal::None when it reads.
Refusal refusalOf(const QString &path, qint64 maxBytes = kLargestFile);

// Whether path (links followed) is a regular file of at most maxBytes; a
// stat only, nothing is opened. reason, when given, says why not.
bool isReadable(const QString &path, qint64 maxBytes = kLargestFile, QString *reason = nullptr);

// Opens file on path for reading when it is a regular file of at most
// maxBytes. The opened file has no name (it was opened by descriptor).
bool open(QFile &file, const QString &path, qint64 maxBytes = kLargestFile, QString *reason = nullptr);

// The file's bytes; null when it is not a readable regular file of at most maxBytes.
QByteArray readAll(const QString &path, qint64 maxBytes = kLargestFile, QString *reason = nullptr);

} // namespace regularfile
