/*
 * Collects a POST body as ordered pieces and sums their sizes on the way, so the length is known
 * before any file's content is read.
 */
#include "protocols/http/LMHTTPBody.h"

#include <QFile>
#include <QFileInfo>

#include "platform/RegularFile.h"

void LMHTTPBody::appendBytes(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return;
    m_pieces.append(Piece{bytes, {}, bytes.size()});
    m_length += bytes.size();
}

bool LMHTTPBody::appendFile(const QString &path)
{
    QFile file;
    if (!regularfile::open(file, path))
        return false;
    const qint64 size = file.size();
    // Only path and size are kept, so the file must stay in place until it is reopened for
    // reading.
    m_pieces.append(Piece{{}, path, size});
    m_length += size;
    return true;
}

QByteArray LMHTTPBody::readAll() const
{
    QByteArray all;
    for (const Piece &piece : m_pieces) {
        if (piece.filePath.isEmpty()) {
            all += piece.bytes;
            continue;
        }
        QFile file;
        // Capped at the size taken on appending: a file grown from 10 to 15 bytes still gives 10.
        if (regularfile::open(file, piece.filePath))
            all += file.read(piece.size);
    }
    return all;
}
