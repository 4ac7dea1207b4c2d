#include "protocols/korb/ZuvantServer.h"

#include "protocols/korb/ZuvantLoginRequest.h"

#include "protocols/http/LMHTTPBody.h"
#include "protocols/http/LMHTTPExchange.h"

#include "helpers/LMLog.h"

namespace {

const QString ServerErrorDomain = QStringLiteral("ZuvantServer");

bool isHTTPAddress(const QUrl &url)
{
    return url.isValid() && !url.host().isEmpty()
           && (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"));
}

} // namespace

std::optional<ZuvantServer> ZuvantServer::serverWithURL(const QUrl &url, Error *error)
{
    if (!isHTTPAddress(url)) {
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
    const LMHTTPBody body(request.xmlData());
    LMHTTPExchange::Request exchange;
    exchange.url = m_url;
    exchange.headers = {"Content-type: text/xml; charset=UTF8", "Expect:"};
    exchange.body = &body;
    const LMHTTPExchange::Result result = LMHTTPExchange::perform(exchange);
    if (result.notSecure) {
        setError(error, LMHTTPExchange::notSecureError(m_url, ServerErrorDomain, result.curlCode));
        return std::nullopt;
    }
    if (result.curlCode != 0) {
        LMLogError("the lab's log-in server did not answer: %@", result.errorText);
        setError(error, Error::withTexts(ServerErrorDomain, result.curlCode, result.errorText));
        return std::nullopt;
    }
    if (result.status < 200 || result.status >= 300) {
        LMLogError("the lab's log-in server answered HTTP status %d", int(result.status));
        setError(error, Error::withTexts(ServerErrorDomain, int(result.status),
                                         QStringLiteral("HTTP status %1").arg(result.status)));
        return std::nullopt;
    }
    ZuvantLoginResponse response;
    response.setXmlData(result.body);
    if (!response.occuredError().isNull()) {
        LMLogError("the lab's log-in server's answer is no XML document: %@",
                   response.occuredError().localizedDescription());
        setError(error, response.occuredError());
        return std::nullopt;
    }
    return response;
}
