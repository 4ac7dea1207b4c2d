#pragma once

#include "protocols/http/LMHTTPBody.h"

#include <QByteArray>
#include <QString>

// Writes a "multipart/form-data" body (RFC 7578) whose parts are separated
// by LMHTTPPostBoundary, the boundary the transport announces for body
// kind 0. A file part is a file piece of the body: its bytes are read while
// they are sent, never held in memory. Any thread; one writer per body.
class LMHTTPMultipartBody
{
public:
    // A text field.
    void appendField(const QString &name, const QString &value);
    // A file field whose content is the file at path, announced with fileName
    // and contentType. False (and nothing appended) when the file cannot be read.
    bool appendFile(const QString &name, const QString &path, const QString &fileName,
                    const QByteArray &contentType = QByteArrayLiteral("application/octet-stream"));

    // The body with its closing delimiter. The writer is spent afterwards.
    LMHTTPBody finish();

    // Bytes of the body before the content of the last file appended, and
    // that file's size: so that a sender can tell the file's own bytes from
    // the form around them.
    qint64 fileOffset() const { return m_fileOffset; }
    qint64 fileSize() const { return m_fileSize; }

    // A name or file name as a quoted-string parameter: the quotation mark,
    // carriage return and line feed percent-encoded, as RFC 7578 asks.
    static QByteArray quotedParameter(const QString &value);

private:
    void appendPartHead(const QByteArray &disposition, const QByteArray &contentType = {});

    LMHTTPBody m_body;
    qint64 m_fileOffset = -1;
    qint64 m_fileSize = 0;
};
