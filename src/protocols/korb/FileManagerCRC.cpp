/*
 * Computes a file's CRC-32 through one fixed 64 KiB buffer, so that large files need no more
 * memory than small ones.
 */
#include "protocols/korb/FileManagerCRC.h"

#include <QFile>

#include <zlib.h>

namespace CRC {

std::optional<quint32> CRC32OfFileAtPath(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    uLong crc = crc32(0L, Z_NULL, 0);
    char buffer[64 * 1024];
    for (;;) {
        const qint64 got = file.read(buffer, sizeof buffer);
        if (got < 0)
            return std::nullopt;
        if (got == 0)
            break;
        // Each call continues from the previous sum, so the block size does not affect the result.
        crc = crc32(crc, reinterpret_cast<const Bytef *>(buffer), uInt(got));
    }
    return quint32(crc);
}

} // namespace CRC
