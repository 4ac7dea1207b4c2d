/*
 * Builds DODI request documents, posts them and sorts the outcome into a reply, a lab error or a
 * failed exchange. xmlForRequest wraps the body in a document, hands it to the poster and checks
 * that the reply has its document type before reading the error code below the root. The default
 * poster leaves the reason for a failure in a thread-local variable, which works because posting
 * and evaluation run on the same thread. Each request overwrites the unanswered flag and the last
 * error text, so both must be read before the next one.
 */
#include "protocols/dodi/DODICore.h"

#include "protocols/http/LMHTTPExchange.h"
#include "protocols/http/LMHTTPXMLRequest.h"
#include "protocols/http/LMLogMasking.h"

#include "core/BRPreferences.h"
#include "helpers/LMLog.h"
#include "helpers/XMLTree.h"
#include "model/protocol/TMSProtocol.h"
#include "platform/Error.h"

namespace {

constexpr int kNoConnection = 1000;
const QString kControllerPath = QStringLiteral("/dodi2.0/controller");
const QString kDocumentTypePath = QStringLiteral("/dodi2.0/dtd");
const QString kHTTPS = QStringLiteral("https://");
const QString kHTTP = QStringLiteral("http://");

// Carries its message under the same "text" key as the lab errors built in xmlForRequest.
Error noConnection()
{
    return Error(TMSErrorDomain, kNoConnection, {{QStringLiteral("text"), QStringLiteral("no connection")}});
}


// Why the last exchange of this thread's transport gave no reply, so that
// the error names the fault; the poster's signature stays a plain function.
thread_local LMHTTPReplyFault t_transportFault;

XMLTreePtr postWithTransport(const QUrl &url, const QString &document)
{
    LMHTTPXMLRequest request;
    request.setRequest(document);
    XMLTreePtr reply = request.executeRequestFor(url);
    // Copied out before returning, because the request object and its fault end with this
    // function.
    t_transportFault = request.fault();
    return reply;
}

} // namespace

QString taggedString(const QString &name, const QString &value)
{
    QString text = value;
    // The ampersand goes first; replaced last, it would also escape the ampersands that the other
    // two replacements have just written.
    text.replace(u'&', QStringLiteral("&amp;")).replace(u'<', QStringLiteral("&lt;")).replace(u'>', QStringLiteral("&gt;"));
    // Both places are filled in one pass, so a value that itself contains "%1" stays as it is.
    return QStringLiteral("<%1>%2</%1>").arg(name, text);
}

QString nil2NSString(const QString &text)
{
    return text.isNull() ? QStringLiteral("") : text;
}

DODICore::DODICore()
    : m_poster(postWithTransport)
{
    // Without a host both URLs stay empty, and requests fail with the no-connection error until a
    // controller URL is set.
    const QString host = BRPreferences::preferences()->bundlekeyValue(LMBundleDODIServer).toString();
    m_controllerURL = defaultControllerURL(host);
    if (!host.isEmpty())
        m_documentTypeDefinitionURL = kHTTPS + host + kDocumentTypePath;
}

QString DODICore::defaultControllerURL(const QString &host)
{
    return host.isEmpty() ? QString() : kHTTPS + host + kControllerPath;
}

QString DODICore::orderCountryCode() const
{
    const QString code = BRPreferences::preferences()->bundlekeyValue(QStringLiteral("LMVorirAzaLanguage")).toString();
    LMLogDebug("CountryCode: %@", code);
    return code;
}

QString DODICore::postedURL() const
{
    // Without a scheme the lab is reached over TLS.
    if (m_controllerURL.startsWith(kHTTP) || m_controllerURL.startsWith(kHTTPS))
        return m_controllerURL;
    return kHTTPS + m_controllerURL;
}

QString DODICore::documentForRequest(const QString &request, const QString &body, const QString &attributes) const
{
    // The request name serves as document type, as DTD file name and as root element. Body and
    // attributes go in unescaped, so they must already be well-formed XML, with texts written
    // through taggedString.
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n")
        + QStringLiteral("<!DOCTYPE %1 SYSTEM \"%2/%1.dtd\">\n").arg(request, m_documentTypeDefinitionURL)
        + QStringLiteral("<%1 %2>\n%3</%1>\n").arg(request, nil2NSString(attributes), nil2NSString(body));
}

XMLTreePtr DODICore::xmlForRequest(const QString &request, const QString &body, Error *error)
{
    return xmlForRequest(request, body, QString(), error);
}

XMLTreePtr DODICore::xmlForRequest(const QString &request, const QString &body, const QString &attributes,
                                   Error *error)
{
    // Assumed until a usable reply is there, so that each early return below leaves the flag set.
    m_lastRequestUnanswered = true;
    m_lastErrorText.clear();
    if (m_controllerURL.isEmpty()) {
        setError(error, noConnection());
        return nullptr;
    }
    const QUrl url(postedURL());
    const QString document = documentForRequest(request, body, attributes);
    // A lab exchange carries the customer's data: only at the debug level,
    // and masked there too.
    if (m_verbose)
        LMLogDebug("Request is %@", LMLogMasking::maskedText(document));
    // The fault outlives a request, and a replaced poster need not write it; a leftover one would
    // make the check below reject a good reply.
    t_transportFault = {};
    const XMLTreePtr reply = m_poster(url, document);
    // Without its document type the root is not where DODI reads it: its
    // error code would go unseen and the reply pass as a success.
    if (reply && !(reply->childAtIndex(1) && reply->childAtIndex(1)->type() == XMLTree::DocumentType)) {
        t_transportFault = {QStringLiteral("the reply has no document type"), {}};
        LMLogError("unusable reply from %@: %@", url.toString(), t_transportFault.text());
    }
    // The reply alone does not decide: one without a document type is still non-null here and is
    // marked only by its fault.
    if (!reply || !t_transportFault.isNull()) {
        // A lab that could not prove itself is no mere lost connection.
        const QUrl notSecure = LMHTTPExchange::takeNotSecureURL();
        Error failure = notSecure.isEmpty() ? noConnection() : LMHTTPExchange::notSecureError(notSecure);
        if (notSecure.isEmpty() && !t_transportFault.isNull() && !t_transportFault.noAnswer) {
            // Domain and code stay those of the no-connection error, so callers that test for 1000
            // still recognise it; only the description is added.
            QVariantMap userInfo = failure.userInfo();
            userInfo.insert(Error::LocalizedDescriptionKey, t_transportFault.describe(url));
            failure = Error(failure.domain(), failure.code(), userInfo);
        }
        setError(error, failure);
        return nullptr;
    }
    // Cleared before the error code is read, since a refusal by the lab is an answer too.
    m_lastRequestUnanswered = false;
    if (m_verbose)
        LMLogDebug("Response: %@", LMLogMasking::maskedText(reply->xml()));
    QString text;
    const int code = errorCodeForXML(reply, &text);
    m_lastErrorText = text;
    // A lab error still returns the reply, so a non-null result does not mean success. With code 0
    // the error is not touched, and the caller should pass in a fresh one.
    if (code != 0) {
        QVariantMap userInfo;
        if (!text.isEmpty())
            userInfo.insert(QStringLiteral("text"), text);
        setError(error, Error(TMSErrorDomain, code, userInfo));
    }
    return reply;
}

int DODICore::errorCodeForXML(const XMLTreePtr &reply, QString *errorText)
{
    // The root is the third node, after the declaration and the document type.
    return errorCodeOfRoot(reply ? reply->childAtIndex(2) : nullptr, errorText);
}

int DODICore::errorCodeOfRoot(const XMLTreePtr &root, QString *errorText)
{
    const XMLTreePtr head = root ? root->childNamed(QStringLiteral("head")) : nullptr;
    const XMLTreePtr code = head ? head->childNamed(QStringLiteral("errorcode")) : nullptr;
    // A reply without this element counts as success, and errorText keeps what the caller had in
    // it. Text that is no integer also ends as 0 below.
    if (!code)
        return 0;
    if (errorText) {
        const XMLTreePtr text = head->childNamed(QStringLiteral("errortext"));
        *errorText = text ? text->description() : QString();
    }
    return code->description().trimmed().toInt();
}

void DODICore::takeHandshakeURL(const QString &url, QString &field, const char *what)
{
    if (url.isEmpty()) {
        LMLogWarn("the lab's handshake named no %s; keeping %@", what, field);
        return;
    }
    if (postedURL().startsWith(kHTTPS) && url.startsWith(kHTTP, Qt::CaseInsensitive)) {
        LMLogError("the lab's handshake named %s %@ without TLS; keeping %@", what, url, field);
        return;
    }
    field = url;
}
