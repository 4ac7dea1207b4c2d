#pragma once

#include "protocols/korb/ZuvantLoginResponse.h"

#include <QUrl>

#include <optional>

class ZuvantLoginRequest;

// The lab's log-in server, reached through the shared HTTP exchange (TLS
// checked, time-outs on). Called on the order wizard's log-in thread.
class ZuvantServer
{
public:
    // None (error set) when the address is no http or https URL.
    static std::optional<ZuvantServer> serverWithURL(const QUrl &url, Error *error);

    // Posts the request and waits for the answer; none (error set) when it
    // did not come, came with a status other than 2xx, or is no XML document.
    std::optional<ZuvantLoginResponse> sendSynchronLoginRequest(const ZuvantLoginRequest &request, Error *error) const;

    QUrl url() const { return m_url; }
    void setUrl(const QUrl &url) { m_url = url; }

private:
    QUrl m_url;
};
