/*
 * Turns a stored body and its kind into one POST through LMHTTPExchange::perform and sorts the
 * outcome. executeRequestFor builds the header lines from the kind, lends the body to the
 * exchange, passes progress to the delegate if there is one, and records the reply's fault before
 * it decides whether to hand back bytes. Body text passes through the masking before it is logged.
 */
#include "protocols/http/LMHTTPPostMessage.h"

#include "protocols/http/LMHTTPExchange.h"
#include "protocols/http/LMLogMasking.h"

#include "helpers/LMLog.h"

namespace {

// Text pieces are shown; anything that is not plain UTF-8 text is shown by its size.
bool isLoggableText(const QByteArray &bytes)
{
    if (bytes.contains('\0'))
        return false;
    // Invalid sequences decode to replacement characters, which encode back to other bytes, so the
    // comparison fails: a lone FF returns as EF BF BD.
    return QString::fromUtf8(bytes).toUtf8() == bytes;
}

} // namespace

LMHTTPPostMessage::LMHTTPPostMessage()
    : m_maskedElements(LMLogMasking::maskedElementNames())
{
}

QByteArray LMHTTPPostMessage::contentTypeFor(unsigned kind)
{
    if (kind == 0)
        return QByteArrayLiteral("multipart/form-data; boundary=") + LMHTTPPostBoundary;
    if (kind <= 2)
        return QByteArrayLiteral("text/xml");
    return QByteArrayLiteral("text/plain");
}

QString LMHTTPPostMessage::loggableBody() const
{
    QString text;
    for (const LMHTTPBody::Piece &piece : m_body.pieces()) {
        if (piece.filePath.isEmpty() && isLoggableText(piece.bytes))
            text += QString::fromUtf8(piece.bytes);
        else
            text += QStringLiteral("<%1 bytes>").arg(piece.size);
    }
    // Masking runs once on the joined text, so an element split over neighbouring text pieces is
    // seen whole.
    return LMLogMasking::maskedText(text, m_maskedElements);
}

QList<QByteArray> LMHTTPPostMessage::prepareHTTPRequest(const QUrl &, unsigned kind) const
{
    LMLogTrace("Set post data: %@", loggableBody());
    QList<QByteArray> headers = {
        QByteArrayLiteral("Accept: */*"),
        QByteArrayLiteral("Content-Length: ") + QByteArray::number(m_body.length()),
        kind == 0 ? QByteArrayLiteral("Expect: 100-continue") : QByteArrayLiteral("Expect:"),
        QByteArrayLiteral("Content-Type: ") + contentTypeFor(kind),
    };
    return headers;
}

std::optional<QByteArray> LMHTTPPostMessage::executeRequestFor(const QUrl &url, unsigned kind)
{
    LMLogDebug("create request for url: %@", url.toString());
    LMHTTPExchange::Request request;
    request.url = url;
    request.headers = prepareHTTPRequest(url, kind);
    request.body = &m_body;
    if (m_delegate) {
        request.progress = [this](qint64 sent, qint64 received) {
            return m_delegate->postMessage(this, sent, received);
        };
    }
    LMLogDebug("Connected to %@", url.toString());
    // Tested here so that the header lines and the masked body are not put together when nobody
    // logs them.
    if (LMLog::sharedLogger()->logLevel() >= LMLog::Debug) {
        QStringList lines = {QStringLiteral("POST %1 HTTP/1.1").arg(url.path())};
        // A line ending in a colon, such as the bare "Expect:", only suppresses a header and is
        // not sent, so the log leaves it out.
        for (const QByteArray &line : request.headers)
            if (!line.endsWith(':'))
                lines << QString::fromUtf8(line);
        LMLogDebug("Write %@", lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n\r\n") + loggableBody());
    }
    if (m_delegate)
        LMLogDebug("post and report progress");

    const LMHTTPExchange::Result result = LMHTTPExchange::perform(request);
    // Set before the early return, so replyFault() also describes an exchange that yields nothing.
    m_replyFault = LMHTTPReplyFault::ofExchange(result, request.maxReplyBytes);
    LMLogDebug("read response");
    if (result.stoppedWhileSending || result.cancelled)
        return std::nullopt;
    // A delegate's stop while reading is deliberate: it is not logged as an error, and the bytes
    // read so far are returned.
    if (result.curlCode != 0 && !result.stoppedWhileReading)
        LMLogError("stream error: %d in domain: %@ (%@)", result.curlCode, QStringLiteral("libcurl"), result.errorText);
    if (result.status != 0 && (result.status < 200 || result.status > 299))
        LMLogDebug("HTTP status %d from %@", int(result.status), url.toString());
    return result.body;
}
