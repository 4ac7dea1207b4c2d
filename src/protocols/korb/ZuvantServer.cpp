/*
 * Posts the log-in request to the lab's server and turns the reply into a parsed response.
 * Failures are sorted in order: an insecure connection, a failed exchange or status, then a body
 * that cannot be read as XML. A returned response means only that an answer was read; whether the
 * log-in was accepted is for the caller to ask.
 */
#include "protocols/korb/ZuvantServer.h"

#include "protocols/korb/KORBValues.h"
#include "protocols/korb/ZuvantLoginRequest.h"

#include "protocols/http/LMHTTPBody.h"
#include "protocols/http/LMHTTPExchange.h"
#include "protocols/http/LMHTTPReplyFault.h"

#include "helpers/LMLog.h"

namespace {

const QString ServerErrorDomain = QStringLiteral("ZuvantServer");

} // namespace

// The one place the address is checked; sending relies on it.
std::optional<ZuvantServer> ZuvantServer::serverWithURL(const QUrl &url, Error *error)
{
    if (!korbvalues::isWebAddress(url)) {
        LMLogError("the lab's log-in server address is no web address: %@", url.toString());
        setError(error, Error::withTexts(ServerErrorDomain, 1, QStringLiteral("no log-in server address")));
        return std::nullopt;
    }
    ZuvantServer server;
    server.m_url = url;
    return server;
}

std::optional<ZuvantLoginResponse> ZuvantServer::sendSynchronLoginRequest(const ZuvantLoginRequest &request,
                                                                          Error *error) const
{
    // The exchange keeps only a pointer to the body, so the body must live until perform returns.
    const LMHTTPBody body(request.xmlData());
    LMHTTPExchange::Request exchange;
    exchange.url = m_url;
    // The empty Expect header stops libcurl from asking for a "100 Continue" before it sends the
    // body.
    exchange.headers = {"Content-type: text/xml; charset=UTF8", "Expect:"};
    exchange.body = &body;
    const LMHTTPExchange::Result result = LMHTTPExchange::perform(exchange);
    // Tested before the general fault, so that a connection refused for its security gets its own
    // error.
    if (result.notSecure) {
        setError(error, LMHTTPExchange::notSecureError(m_url, ServerErrorDomain, result.curlCode));
        return std::nullopt;
    }
    LMHTTPReplyFault fault = LMHTTPReplyFault::ofExchange(result, exchange.maxReplyBytes);
    if (!fault.isNull()) {
        LMLogError("the lab's log-in server %@: %@ (%@)", m_url.toString(), fault.text(), result.errorText);
        // The curl code wins when there is one, otherwise the HTTP status is the code: a reply of
        // 503 with curl code 0 gives 503.
        setError(error, Error::withTexts(ServerErrorDomain, result.curlCode != 0 ? result.curlCode : int(result.status),
                                         fault.noAnswer ? result.errorText : fault.describe(m_url)));
        return std::nullopt;
    }
    // Read only in the encoding it declares, so no misread name reaches the session.
    fault = LMHTTPReplyFault::ofXMLBytes(result.body);
    ZuvantLoginResponse response;
    // Bytes that fail the encoding check are not parsed at all.
    if (fault.isNull()) {
        response.setXmlData(result.body);
        if (!response.occuredError().isNull()) {
            LMLogError("the lab's log-in server's answer is no XML document: %@",
                       response.occuredError().localizedDescription());
            fault = LMHTTPReplyFault::notWellFormed();
        }
    }
    if (!fault.isNull()) {
        LMLogError("the lab's log-in server %@: %@", m_url.toString(), fault.text());
        // Code 0, because the exchange itself succeeded and only the content is at fault.
        setError(error, Error::withTexts(ServerErrorDomain, 0, fault.describe(m_url)));
        return std::nullopt;
    }
    return response;
}
