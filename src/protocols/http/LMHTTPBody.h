#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// The body of one POST as a list of pieces: bytes held in memory, or a file
// read as it is sent. The whole length is known before sending, so a large
// upload never sits in memory.
class LMHTTPBody
{
public:
    struct Piece
    {
        QByteArray bytes;
        QString filePath; // set for a file piece
        qint64 size = 0;
    };

    LMHTTPBody() = default;
    explicit LMHTTPBody(const QByteArray &bytes) { appendBytes(bytes); }

    void appendBytes(const QByteArray &bytes);
    // Takes the file's size now; false (and nothing appended) when it cannot be read.
    bool appendFile(const QString &path);

    qint64 length() const { return m_length; }
    bool isEmpty() const { return m_length == 0; }
    const QList<Piece> &pieces() const { return m_pieces; }
    // Everything in memory, files read in (tests and small bodies only).
    QByteArray readAll() const;

private:
    QList<Piece> m_pieces;
    qint64 m_length = 0;
};
