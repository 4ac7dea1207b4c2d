/*
 * Carries a SOAP call from its parameters to the decoded reply. setParameters renders the envelope
 * at once, so the types namespace has to be set before it, while the endpoint is read when the
 * result is first asked for. getResultDictionary posts the rendered bytes, decodes the answer and
 * keeps it, and resultValue picks one entry out of it.
 */
#include "protocols/korb/WSGeneratedObj.h"

#include "protocols/korb/WSSOAPEnvelope.h"
#include "protocols/korb/WSSOAPReply.h"

#include "protocols/http/LMHTTPBody.h"
#include "protocols/http/LMHTTPExchange.h"

#include "helpers/LMLog.h"

#include <QUrl>

namespace {

// Only an absolute http or https URL with a host is an endpoint.
std::optional<QUrl> endpointURL(const QString &text)
{
    const QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme();
    if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return std::nullopt;
    return url;
}

} // namespace

WSGeneratedObj::WSGeneratedObj(const QString &method, const QString &parameterName)
    : m_method(method)
    , m_parameterName(parameterName)
{
}

void WSGeneratedObj::setParameters(const QVariant &parameter)
{
    setParameters(QVariantList{parameter}, QStringList{m_parameterName});
}

void WSGeneratedObj::setParameters(const QVariantList &values, const QStringList &names)
{
    // Rendered here and not when posting: a namespace set later does not reach these bytes.
    m_request = WSSOAPEnvelope::requestDocument(m_method, m_typesNamespace, values, names);
}

std::optional<QVariantMap> WSGeneratedObj::getResultDictionary()
{
    // Only a decoded reply is kept. After a failure this is still empty, and asking again posts
    // again.
    if (m_result)
        return m_result;
    const std::optional<QUrl> url = endpointURL(m_endpoint);
    if (!url) {
        LMLogException("no valid URL for the endpoint %@", m_endpoint);
        return std::nullopt;
    }
    if (m_verbose)
        LMLogDebug("%@ request of %lld bytes", m_method, qlonglong(m_request.size()));
    const LMHTTPBody body(m_request);
    LMHTTPExchange::Request request;
    request.url = *url;
    // Only Content-Length goes with the envelope (libcurl sets it from the body).
    request.headers = {"Content-Type:", "Accept:", "Expect:"};
    // Stop a reply that grows past what the reader decodes.
    request.maxReplyBytes = WSSOAPReply::MaximumBytes;
    request.body = &body;
    ++m_exchanges;
    LMLogTrace("connected");
    const LMHTTPExchange::Result result = LMHTTPExchange::perform(request);
    // A transport error does not return here: the fault below is derived from the same result, and
    // the decoding is skipped.
    if (result.curlCode != 0)
        LMLogError("stream error: %d (%@) for %@", result.curlCode, result.errorText, m_endpoint);
    LMLogTrace("received");
    m_fault = LMHTTPReplyFault::ofExchange(result, request.maxReplyBytes);
    // A SOAP fault comes with status 500 and is decoded for its log line.
    if (result.curlCode == 0 && (m_fault.isNull() || result.status == 500)) {
        // The bytes are checked before decoding; an encoding fault replaces the one derived from a
        // status 500.
        const LMHTTPReplyFault encoding = LMHTTPReplyFault::ofXMLBytes(result.body);
        if (!encoding.isNull()) {
            m_fault = encoding;
        } else {
            if (m_verbose)
                LMLogDebug("%@ reply of %lld bytes", m_method, qlonglong(result.body.size()));
            m_result = WSSOAPReply::decode(result.body);
            // Keeps the fault of a status 500 instead of overwriting it.
            if (!m_result && m_fault.isNull())
                m_fault = LMHTTPReplyFault::notWellFormed();
        }
    }
    LMLogTrace("close");
    if (!m_result)
        LMLogError("failed to receive data from %@: %@", m_endpoint, m_fault.text());
    return m_result;
}

QVariant WSGeneratedObj::resultValue()
{
    // Invalid stands both for a failed call and for a reply without the entry; a nil entry arrives
    // as the null object instead.
    const std::optional<QVariantMap> reply = getResultDictionary();
    return reply ? reply->value(QStringLiteral("result")) : QVariant();
}
