/*
 * Sorts a finished exchange, or the bytes of an XML reply, into one fault, null when nothing is
 * wrong. ofExchange judges transport and status, ofXMLBytes the encoding of a body that arrived,
 * and notWellFormed serves callers whose parser refused it. The key stays untranslated until
 * describe() words it for the user.
 */
#include "protocols/http/LMHTTPReplyFault.h"

#include "protocols/http/LMHTTPExchange.h"

#include "helpers/LMLocalizedString.h"

#include <QRegularExpression>
#include <curl/curl.h>
#include <QStringDecoder>
#include <QUrl>

#include <cstring>

namespace {

bool isUtf8Name(const QString &name)
{
    return name.compare(QLatin1String("utf-8"), Qt::CaseInsensitive) == 0
           || name.compare(QLatin1String("utf8"), Qt::CaseInsensitive) == 0;
}

bool isValidUtf8(QByteArrayView bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // decode() converts only when its result becomes a string, so this assignment has to come
    // before hasError(). Stateless makes a sequence cut off at the end an error too.
    const QString text = decoder.decode(bytes);
    return !decoder.hasError();
}

// The encoding the declaration names; UTF-8 without one.
QString declaredEncoding(QByteArrayView body)
{
    static const QRegularExpression declared(QStringLiteral("^<\\?xml[^>]*encoding\\s*=\\s*[\"']([^\"']+)[\"']"));
    // Latin-1 maps each byte to one character, so the ASCII declaration can be searched before the
    // encoding is known. It has to lie within the first 200 bytes.
    const QRegularExpressionMatch match = declared.match(QString::fromLatin1(body.first(qMin(body.size(), qsizetype(200)))));
    return match.hasMatch() ? match.captured(1) : QStringLiteral("UTF-8");
}

} // namespace

QString LMHTTPReplyFault::text() const
{
    return argument.isEmpty() ? key : QString(key).replace(QLatin1String("%@"), argument);
}

QString LMHTTPReplyFault::describe(const QUrl &lab) const
{
    const QString fault = argument.isEmpty() ? LMLocalizedString(key) : LMLocalizedString(key, argument);
    return LMLocalizedString(QStringLiteral("The reply of the lab %@ could not be used: %@."), lab.host(), fault);
}

LMHTTPReplyFault LMHTTPReplyFault::ofExchange(const LMHTTPExchange::Result &result, qint64 cap)
{
    // Tested first, so an oversized reply is named as such even with a 2xx status. A cap of
    // 16777216 bytes shows as 16.
    if (result.replyTooLarge)
        return {QStringLiteral("the reply is larger than the %@ MB the program accepts"), QString::number(cap >> 20)};
    if (result.curlCode != 0 && result.status == 0) {
        // Other failures without a status, such as a refused certificate, leave noAnswer false.
        const bool unreachable = result.curlCode == CURLE_COULDNT_RESOLVE_HOST || result.curlCode == CURLE_COULDNT_CONNECT
                                 || result.curlCode == CURLE_OPERATION_TIMEDOUT;
        return {QStringLiteral("the lab did not answer"), {}, unreachable};
    }
    // The status outranks a transport failure: a broken-off 500 is reported as status 500, a
    // broken-off 200 as cut short.
    if (result.status < 200 || result.status > 299)
        return {QStringLiteral("the lab answered with the error status %@"), QString::number(result.status)};
    if (result.curlCode != 0)
        return {QStringLiteral("the reply was cut short"), {}};
    return {};
}

LMHTTPReplyFault LMHTTPReplyFault::ofXMLBytes(const QByteArray &reply)
{
    if (reply.isEmpty())
        return {QStringLiteral("the reply is empty"), {}};
    if (reply.startsWith("\xFF\xFE") || reply.startsWith("\xFE\xFF"))
        return {}; // UTF-16 with its byte order mark is well-defined XML
    // This mark settles on UTF-8 whatever the declaration names. Without it, a lone byte E9 passes
    // under a declared ISO-8859-1 but is a fault when nothing is declared.
    const bool bom = reply.startsWith("\xEF\xBB\xBF");
    const QByteArrayView body = QByteArrayView(reply).sliced(bom ? 3 : 0);
    // No XML text holds a NUL character: such a reply is UTF-16 or binary data.
    // Another declared encoding than UTF-8 is the parser's to read.
    if (!std::memchr(body.data(), 0, size_t(body.size())) && (!(bom || isUtf8Name(declaredEncoding(body))) || isValidUtf8(body)))
        return {};
    return {QStringLiteral("the reply is not in the text encoding it declares"), {}};
}

LMHTTPReplyFault LMHTTPReplyFault::notWellFormed()
{
    return {QStringLiteral("the reply is not well-formed XML"), {}};
}
