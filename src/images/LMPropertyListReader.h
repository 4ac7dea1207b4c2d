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

// Large XML lists (at least minimumBytes) are first outlined in chunks of
// chunkBytes (0: as many as suit the threads) and then parsed in pieces on
// the thread pool, a dictionary or array inside the top value in runs when it
// has at least minimumChildren children. Tests lower these to reach that
// reading with small lists; set before reading.
struct SplitReading
{
    qsizetype minimumBytes = 1 << 20;
    qsizetype chunkBytes = 0;
    qsizetype minimumChildren = 64;
};
SplitReading splitReading();
void setSplitReading(const SplitReading &reading);

// The split reading alone: nothing when the list has no plain outline, or
// a piece fails (the whole reading then tells why).
std::optional<QVariant> fromDataInPieces(const QByteArray &data);

std::optional<QVariant> fromData(QByteArray data, Error *error = nullptr, Threads threads = Threads::Pool);
std::optional<QVariant> fromFile(const QString &path, Error *error = nullptr, Threads threads = Threads::Pool);

} // namespace LMPropertyListReader
