/*
 * Builds a form body in order: each field or file appends its part head, its content and a line
 * break to one shared body, and finish() adds the closing delimiter and moves that body out.
 */
#include "protocols/http/LMHTTPMultipartBody.h"

#include "protocols/http/LMHTTPPostMessage.h"

namespace {
const QByteArray kCRLF = QByteArrayLiteral("\r\n");
} // namespace

QByteArray LMHTTPMultipartBody::quotedParameter(const QString &value)
{
    QByteArray bytes = value.toUtf8();
    // A raw quotation mark would end the parameter early and a raw line break the header line; a"b
    // comes out as "a%22b".
    bytes.replace('"', "%22").replace('\r', "%0D").replace('\n', "%0A");
    return '"' + bytes + '"';
}

void LMHTTPMultipartBody::appendPartHead(const QByteArray &disposition, const QByteArray &contentType)
{
    QByteArray head = "--" + LMHTTPPostBoundary + kCRLF + "Content-Disposition: form-data; " + disposition + kCRLF;
    if (!contentType.isEmpty())
        head += "Content-Type: " + contentType + kCRLF;
    m_body.appendBytes(head + kCRLF);
}

void LMHTTPMultipartBody::appendField(const QString &name, const QString &value)
{
    appendPartHead("name=" + quotedParameter(name));
    m_body.appendBytes(value.toUtf8() + kCRLF);
}

bool LMHTTPMultipartBody::appendFile(const QString &name, const QString &path, const QString &fileName,
                                     const QByteArray &contentType)
{
    LMHTTPBody file;
    // A scratch body tries the file first, so an unreadable one returns before a part head reaches
    // m_body.
    if (!file.appendFile(path))
        return false;
    appendPartHead("name=" + quotedParameter(name) + "; filename=" + quotedParameter(fileName), contentType);
    // Taken between part head and content, so it is the position of the file's first byte.
    m_fileOffset = m_body.length();
    m_fileSize = file.length();
    m_body.appendFile(path);
    m_body.appendBytes(kCRLF);
    return true;
}

LMHTTPBody LMHTTPMultipartBody::finish()
{
    m_body.appendBytes("--" + LMHTTPPostBoundary + "--" + kCRLF);
    return std::move(m_body);
}
