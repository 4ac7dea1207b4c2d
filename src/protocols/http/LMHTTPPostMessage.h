#pragma once

#include "protocols/http/LMHTTPBody.h"
#include "protocols/http/LMHTTPReplyFault.h"

#include <QByteArray>
#include <QList>
#include <QStringList>
#include <QUrl>

#include <optional>

class LMHTTPPostMessage;

// The boundary that separates the parts of every multipart body.
inline const QByteArray LMHTTPPostBoundary = QByteArrayLiteral("----------------------------0b5c2cea14d3");

// Told how an exchange goes; called on the exchange's thread, so a delegate
// that touches the interface hands its work to the main thread itself.
class LMHTTPPostMessageDelegate
{
public:
    virtual ~LMHTTPPostMessageDelegate() = default;
    // posted is -1 once the reply is being read, received is -1 while sending.
    // false stops the exchange.
    virtual bool postMessage(LMHTTPPostMessage *message, qint64 posted, qint64 received) = 0;
};

// One HTTP/1.1 POST. Body kinds: 0 multipart (with "Expect: 100-continue"),
// 1 and 2 XML, 3 and above plain text. Runs synchronously on the caller's
// thread (a worker thread); one exchange at a time per message.
class LMHTTPPostMessage
{
public:
    LMHTTPPostMessage();

    void setPostData(const QByteArray &data) { m_body = LMHTTPBody(data); }
    // A body of pieces, files read as they are sent.
    void setPostBody(const LMHTTPBody &body) { m_body = body; }
    const LMHTTPBody &postBody() const { return m_body; }
    // The whole body in memory, files read in.
    QByteArray postData() const { return m_body.readAll(); }

    // Not owned.
    void setDelegate(LMHTTPPostMessageDelegate *delegate) { m_delegate = delegate; }
    LMHTTPPostMessageDelegate *delegate() const { return m_delegate; }

    // The elements whose content the log lines of this message mask (the DODI secrets unless set).
    void setMaskedElements(const QStringList &names) { m_maskedElements = names; }
    QStringList maskedElements() const { return m_maskedElements; }

    // The reply body, whatever the HTTP status (a non-2xx status is logged),
    // also when empty or cut short; nothing when the exchange was cancelled,
    // or the delegate stopped it while the body was being sent.
    std::optional<QByteArray> executeRequestFor(const QUrl &url, unsigned kind);
    // Why the last reply is not a whole 2xx one; null when it is.
    const LMHTTPReplyFault &replyFault() const { return m_replyFault; }

    // The header lines the request carries (Host is libcurl's, with the port);
    // an empty "Expect:" keeps libcurl from adding its own.
    QList<QByteArray> prepareHTTPRequest(const QUrl &url, unsigned kind) const;
    static QByteArray contentTypeFor(unsigned kind);

    // The body as the log shows it: text pieces masked, binary and file
    // pieces by their size only.
    QString loggableBody() const;

private:
    LMHTTPBody m_body;
    LMHTTPPostMessageDelegate *m_delegate = nullptr;
    QStringList m_maskedElements;
    LMHTTPReplyFault m_replyFault;
};
