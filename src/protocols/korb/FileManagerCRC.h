#pragma once

#include <QString>

#include <optional>

// Checksums of order files, as the lab checks them.
namespace CRC {

// zlib's CRC-32 (starting value 0) over the whole file, read in pieces; 0 for
// an empty file; none when the file cannot be read to its end. Any thread.
std::optional<quint32> CRC32OfFileAtPath(const QString &path);

} // namespace CRC
