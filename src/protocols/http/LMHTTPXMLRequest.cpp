/*
 * Posts the stored XML text and hands back the parsed reply. Both public calls go through
 * exchange(), which sets m_fault afresh and returns a body only when it finds no fault; each then
 * runs its own parser and adds the not-well-formed fault itself. setRequest logs its text at once,
 * so other masked elements have to be set before it.
 */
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
    : m_maskedElements(LMLogMasking::maskedElementNames())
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
    std::optional<QByteArray> reply = message.executeRequestFor(url, kXMLKind);
    m_fault = message.replyFault();
    // Bytes are checked only after a faultless exchange, so a 500 keeps its status as the fault
    // whatever its error page holds.
    if (m_fault.isNull() && reply)
        m_fault = LMHTTPReplyFault::ofXMLBytes(*reply);
    if (!m_fault.isNull()) {
        // Nothing of a bad reply is read, not even the part that might parse.
        LMLogError("unusable reply from %@: %@", url.toString(), m_fault.text());
        return std::nullopt;
    }
    return reply;
}

XMLTreePtr LMHTTPXMLRequest::executeRequestFor(const QUrl &url)
{
    const std::optional<QByteArray> reply = exchange(url);
    XMLTreePtr tree = reply ? XMLTree::treeWithData(*reply) : nullptr;
    // Without a reply the fault from exchange() stands; only a body the parser refused gets this
    // one.
    if (reply && !tree) {
        m_fault = LMHTTPReplyFault::notWellFormed();
        LMLogError("unusable reply from %@: %@", url.toString(), m_fault.text());
    }
    return tree;
}

std::shared_ptr<pugi::xml_document> LMHTTPXMLRequest::sendRequestToURL(const QUrl &url)
{
    const std::optional<QByteArray> reply = exchange(url);
    if (!reply)
        return nullptr;
    auto document = std::make_shared<pugi::xml_document>();
    // load_buffer works on its own copy of the bytes, so the document may outlive reply. Its
    // default options leave out the declaration and document type.
    if (!document->load_buffer(reply->constData(), size_t(reply->size()))) {
        m_fault = LMHTTPReplyFault::notWellFormed();
        LMLogError("unusable reply from %@: %@", url.toString(), m_fault.text());
        return nullptr;
    }
    return document;
}
