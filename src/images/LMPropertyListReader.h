#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <optional>

class Error;

// Reads the large XML property lists of the photo libraries straight from a
// pugixml tree into QVariant (the general reader is several times slower on
// files of tens of megabytes); binary property lists go to the general reader.
// The values are those of PropertyList::fromData. Any thread.
namespace LMPropertyListReader {

// Where the entries of a large list (a library's pictures) are read: in slices
// on the global thread pool while the caller waits, or on the calling thread alone.
enum class Threads { Pool, Caller };

std::optional<QVariant> fromData(QByteArray data, Error *error = nullptr, Threads threads = Threads::Pool);
std::optional<QVariant> fromFile(const QString &path, Error *error = nullptr, Threads threads = Threads::Pool);

} // namespace LMPropertyListReader
