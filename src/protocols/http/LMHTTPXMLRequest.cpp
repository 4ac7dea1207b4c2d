#include "protocols/http/LMHTTPXMLRequest.h"

#include "protocols/http/LMHTTPPostMessage.h"
#include "protocols/http/LMLogMasking.h"

#include "helpers/LMLog.h"
#include "helpers/XMLTree.h"

#include <pugixml.hpp>

namespace {
constexpr unsigned kXMLKind = 1;
}

LMHTTPXMLRequest::LMHTTPXMLRequest()
    : m_maskedElements(LMLogMasking::secretElementNames())
{
}

void LMHTTPXMLRequest::setRequest(const QString &request)
{
    m_request = request;
    LMLogDebug("Set post String: %@", LMLogMasking::maskedText(request, m_maskedElements));
}

std::optional<QByteArray> LMHTTPXMLRequest::exchange(const QUrl &url)
{
    const QByteArray data = m_request.toUtf8();
    LMLogTrace("Make post data: %@", LMLogMasking::maskedText(m_request, m_maskedElements));
    LMHTTPPostMessage message;
    message.setMaskedElements(m_maskedElements);
    message.setPostData(data);
    return message.executeRequestFor(url, kXMLKind);
}

XMLTreePtr LMHTTPXMLRequest::executeRequestFor(const QUrl &url)
{
    const std::optional<QByteArray> reply = exchange(url);
    return reply ? XMLTree::treeWithData(*reply) : nullptr;
}

std::shared_ptr<pugi::xml_document> LMHTTPXMLRequest::sendRequestToURL(const QUrl &url)
{
    const std::optional<QByteArray> reply = exchange(url);
    if (!reply || reply->isEmpty())
        return nullptr;
    auto document = std::make_shared<pugi::xml_document>();
    if (!document->load_buffer(reply->constData(), size_t(reply->size())))
        return nullptr;
    return document;
}
