#pragma once

#include "protocols/http/LMHTTPReplyFault.h"

#include <QString>
#include <QStringList>
#include <QUrl>

#include <memory>
#include <optional>

namespace pugi {
class xml_document;
}
class XMLTree;

// Posts an XML text as "text/xml" and parses the reply. Synchronous on the
// caller's thread (a worker thread).
class LMHTTPXMLRequest
{
public:
    LMHTTPXMLRequest();

    void setRequest(const QString &request);
    QString request() const { return m_request; }
    // The elements the log lines mask (the DODI secrets unless set).
    void setMaskedElements(const QStringList &names) { m_maskedElements = names; }

    // The reply with its declaration and document type kept as the first
    // children; nullptr when no reply body came or it does not parse.
    std::shared_ptr<XMLTree> executeRequestFor(const QUrl &url);
    // The same exchange; the reply as a document to run XPath on (the update client).
    std::shared_ptr<pugi::xml_document> sendRequestToURL(const QUrl &url);
    // Why the last exchange gave nothing: no whole 2xx reply, a reply not in
    // its declared encoding, or not well-formed; null after a usable reply.
    const LMHTTPReplyFault &fault() const { return m_fault; }

private:
    std::optional<QByteArray> exchange(const QUrl &url);

    QString m_request;
    QStringList m_maskedElements;
    LMHTTPReplyFault m_fault;
};
