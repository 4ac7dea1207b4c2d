/*
 * Logs a customer in at the lab's own server, then uses the KORB service through an account
 * derived from the customer's user name, registering that account when the service reports it
 * missing. loginUser runs the whole chain; on the way readURLFromLoginResponse keeps the cart page
 * template and the lab session id as members. These two are the state that outlives the log-in:
 * uploadFinishedSuccessfully fills them into the address it passes on, so a template must be in
 * place before an upload ends. Texts for the log pass through the masking helpers at the top.
 */
#include "protocols/korb/ZuvantKORBProtocol.h"

#include "protocols/korb/KORBValues.h"
#include "protocols/korb/ZuvantLoginNames.h"
#include "protocols/korb/ZuvantLoginRequest.h"
#include "protocols/korb/ZuvantServer.h"

#include "protocols/http/LMHTTPExchange.h"
#include "protocols/http/LMLogMasking.h"

#include "core/BRBundleKeys.h"
#include "core/BRPreferences.h"
#include "helpers/LMError.h"
#include "helpers/LMLog.h"

#include <pugixml.hpp>

#include <sstream>

namespace {

const QString LoginFailedTitle = QStringLiteral("Anmeldung beim Zuvant Server fehlgeschlagen");
const QString IncompleteCommunication =
    QStringLiteral("Die Kommunikation mit dem Zuvant Server konnte nicht abgeschlossen werden.");
// The TMSErrorDomain code that makes loginUser register the derived account instead of giving up.
constexpr int AccountMissingCode = 102;

Error loginFailed(const QString &message)
{
    return LMError::errorWithTitle(LMError::Domain, ZuvantLoginError, LoginFailedTitle,
                                   QStringLiteral("Folgender Fehler trat auf: %@"), message);
}

Error registrationFailed(int code)
{
    return LMError::errorWithTitle(LMError::Domain, ZuvantLoginError, LoginFailedTitle,
                                   QStringLiteral("Folgender Fehler trat auf: Registrierung fehlgeschlagen (%d)"), code);
}

// Exactly one child of that name; null otherwise.
pugi::xml_node onlyChild(const pugi::xml_node &parent, const char *name)
{
    const auto children = parent.children(name);
    // The null node tests false, so callers treat a missing element and a duplicated one alike.
    return std::distance(children.begin(), children.end()) == 1 ? parent.child(name) : pugi::xml_node();
}

// The answer as the log shows it: every lab session id masked.
QString maskedAnswer(const ZuvantLoginResponse &response)
{
    pugi::xml_document copy;
    // Resetting from another document copies its whole tree, so masking leaves the caller's answer
    // as it was.
    copy.reset(response.document());
    // Walks every session of every answer, including the duplicates onlyChild turns down, because
    // this text is logged just when the answer was unusable.
    for (pugi::xml_node answer : copy.children(XMLNodeName_LoginResponse))
        for (pugi::xml_node session : answer.children(XMLNodeName_Session))
            if (pugi::xml_attribute id = session.attribute(XMLAttributeName_ID))
                id.set_value(LMLogMasking::Mask.toUtf8().constData());
    std::ostringstream stream;
    copy.save(stream, "  ");
    return QString::fromStdString(stream.str());
}

QString masked(const QString &secret)
{
    // An empty secret stays empty, so the log still tells a missing session from a present one.
    return secret.isEmpty() ? QString() : LMLogMasking::Mask;
}

// A cart page's address for the log: the lab session masked wherever it
// stands, and no query, which may carry it under another name.
QString maskedURL(const QString &url, const QString &session)
{
    QString shown = QUrl(url).toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::FullyDecoded);
    // Replacing an empty string would match at each position and put the mask between all
    // characters.
    if (!session.isEmpty())
        shown.replace(session, LMLogMasking::Mask);
    return shown;
}

} // namespace

// Each step that fails sets the error and returns; success leaves the error untouched. The KORB
// log-in runs even when the lab's answer lacked its cart page, but that earlier error then decides
// the outcome.
void ZuvantKORBProtocol::loginUser(const QVariantMap &login, Error *error)
{
    BRPreferences *preferences = BRPreferences::preferences();
    // 1. Log in to the external server.
    Error serverError;
    // With an unusable address there is no server and no response, and step 3 reports the error
    // left here.
    const std::optional<ZuvantServer> server =
        ZuvantServer::serverWithURL(QUrl(preferences->bundlekeyValue(BRBundleExternalLoginURL).toString()), &serverError);
    // The e-mail address stands in for an empty user name, both at the lab and in the derived
    // account.
    const QString username =
        login.value(TMSUsername).toString().isEmpty() ? login.value(TMSUserEmail).toString() : login.value(TMSUsername).toString();
    const QVariantMap operatorAttributes = attributes()->value(KORBOperatorKey).toMap();
    const QString locale = sessionLocale();
    const QString clientID =
        QStringLiteral("tesmor LMA%1").arg(preferences->bundlekeyValue(BRBundleLongAppVersion).toString());
    // 2. The request carries the password: it is never logged.
    std::optional<ZuvantLoginResponse> response;
    if (server) {
        // The locale is split by position: "de_AT" gives language "de" and country "AT", a bare
        // "de" gives an empty country.
        const std::optional<ZuvantLoginRequest> request = ZuvantLoginRequest::loginRequestWithUsername(
            username, login.value(TMSUserPassword).toString(), clientID,
            operatorAttributes.value(QStringLiteral("id")).toString(), locale.left(2), locale.mid(3), &serverError);
        if (request)
            response = server->sendSynchronLoginRequest(*request, &serverError);
    }
    // 3. Refuse a login that failed.
    if (!response || !response->isSuccessful()) {
        // An answer that refuses brings the lab's own message; without an answer the transport or
        // parse error is shown.
        setError(error, loginFailed(response ? response->errorMessage() : serverError.localizedDescription()));
        return;
    }
    // 4. Read the account from the reply.
    Error result;
    // The error is only kept here and weighed after the KORB log-in below.
    readURLFromLoginResponse(*response, &result);
    const QString password = preferences->bundlekeyValue(LMBundleZuvantAccountPassword).toString();
    const QString suffix = preferences->bundlekeyValue(LMBundleZuvantEmailSuffix).toString();
    if (password.isEmpty() || suffix.isEmpty()) {
        LMLogError("the edition names no settings for the lab's derived accounts");
        setError(error, loginFailed(QString()));
        return;
    }
    // Starts from the caller's map, so entries other than name, e-mail and password reach the KORB
    // service unchanged.
    QVariantMap derived = login;
    derived.insert(TMSUsername, username);
    derived.insert(TMSUserEmail, username + suffix);
    derived.insert(TMSUserPassword, password);
    Error korbError;
    KORBProtocol::loginUser(derived, &korbError);
    // The missing parts of the answer outweigh the KORB log-in's outcome.
    if (result.isNull())
        result = korbError;
    // 5. Stop on any error but a missing account.
    if (!result.isNull()) {
        LMLogWarn("Normal error while logging in to TMS: %@", result.localizedDescription());
        // Code and domain must both match, since the same number in another domain is a different
        // error. An incomplete lab answer has its own domain and therefore never leads to a
        // registration.
        if (result.code() != AccountMissingCode || result.domain() != TMSErrorDomain) {
            LMLogError("Error while logging in to TMS: %@", result.localizedDescription());
            setError(error, result);
            return;
        }
    }
    // From here on, a set result can only mean the missing account.
    if (result.isNull())
        return;
    // 6. The derived account does not exist yet.
    for (const char *key : {"firstname", "lastname", "street", "city", "country"})
        derived.insert(QString::fromLatin1(key), QStringLiteral("Dummy"));
    derived.insert(QStringLiteral("zip"), QStringLiteral("00000"));
    derived.insert(QStringLiteral("iso_country"), QStringLiteral("AT"));
    Error registration;
    // Uses the same name, e-mail and password as the attempt above, so the second log-in below
    // finds the account just made.
    registerUser(derived, &registration);
    if (!registration.isNull()) {
        LMLogError("Internal error while logging in: %@", registration.localizedDescription());
        setError(error, registrationFailed(registration.code()));
        return;
    }
    // 7. Try again with a new session.
    Error again;
    createSession(&again);
    // The log-in is tried only in a fresh session; if creating one failed, that error is reported
    // instead.
    if (again.isNull())
        KORBProtocol::loginUser(derived, &again);
    if (!again.isNull()) {
        LMLogError("Could register, but not login: %@", again.localizedDescription());
        setError(error, registrationFailed(again.code()));
    }
}

QString ZuvantKORBProtocol::readURLFromLoginResponse(const ZuvantLoginResponse &response, Error *error)
{
    // Both values are dropped first, so nothing of an earlier log-in survives an answer that lacks
    // them.
    m_zuvantSessionID.clear();
    m_uploadFinishedURL.clear();
    // With several answers in the document, the last one that holds a single element decides that
    // value.
    for (const pugi::xml_node &answer : response.document().children(XMLNodeName_LoginResponse)) {
        if (const pugi::xml_node cart = onlyChild(answer, XMLNodeName_CartInfo))
            m_uploadFinishedURL = QString::fromUtf8(cart.attribute(XMLAttributeName_URL).value());
        if (const pugi::xml_node session = onlyChild(answer, XMLNodeName_Session)) {
            m_zuvantSessionID = QString::fromUtf8(session.attribute(XMLAttributeName_ID).value());
            LMLogDebug("zuvant session id is %@", masked(m_zuvantSessionID));
        }
    }
    // After the session is known: a lab may write it into the page's address.
    LMLogDebug("URL is %@", maskedURL(m_uploadFinishedURL, m_zuvantSessionID));
    // Only a web page is handed to the browser.
    if (!m_uploadFinishedURL.isEmpty() && !korbvalues::isWebAddress(QUrl(m_uploadFinishedURL))) {
        LMLogError("the lab's cart page is no web address: %@", m_uploadFinishedURL);
        m_uploadFinishedURL.clear();
    }
    // The cart page carries the lab session: after a log-in over TLS it never goes out without.
    const QUrl cartPage(m_uploadFinishedURL);
    const QUrl loginServer(BRPreferences::preferences()->bundlekeyValue(BRBundleExternalLoginURL).toString());
    // A log-in server on plain http accepts an http cart page too. A template already dropped as
    // no web address skips this test and ends in the incomplete-answer error below.
    if (!m_uploadFinishedURL.isEmpty() && loginServer.scheme() == QLatin1String("https")
        && cartPage.scheme() != QLatin1String("https")) {
        LMLogError("the lab's cart page has no TLS, its log-in server has: %@", cartPage.toString(QUrl::RemoveQuery));
        setError(error, LMHTTPExchange::notSecureError(cartPage));
        m_uploadFinishedURL.clear();
        return {};
    }
    if (!m_uploadFinishedURL.isEmpty() && !m_zuvantSessionID.isEmpty())
        return m_uploadFinishedURL;
    LMLogError("Could not get upload finished url from login response: \n%@", maskedAnswer(response));
    setError(error, LMError::errorWithTitle(LMError::DomainX, LMErrorXLoginAnswerIncomplete,
                                            QStringLiteral("Login fehlgeschlagen"), IncompleteCommunication));
    // An empty template is what uploadFinishedSuccessfully recognises as having no cart page.
    m_uploadFinishedURL.clear();
    return {};
}

QUrl ZuvantKORBProtocol::replacePlaceholderInURL(const QString &url) const
{
    // Filled in as text before the QUrl is built, because the placeholders' percent signs are no
    // valid escapes. With order 4711, "order=%OrderID%" becomes "order=4711". The session goes in
    // last, so its characters are not searched for the order placeholder.
    QString filled = url;
    filled.replace(URLPlaceHolder_OrderID, QString::number(currentOrderID()));
    filled.replace(URLPlaceHolder_Session, m_zuvantSessionID);
    LMLogDebug("replacing session id %@ and order id %@", masked(m_zuvantSessionID), currentOrderID());
    return QUrl(filled);
}

void ZuvantKORBProtocol::uploadFinishedSuccessfully(const QVariant &info)
{
    LMLogDebug("uploadFinishedSuccessfully %@", info.toString());
    // Without a template the wizard has no page to open, so the upload is reported as failed.
    if (m_uploadFinishedURL.isEmpty()) {
        uploadFinishedUnsuccessfully(LMError::errorWithTitle(LMError::DomainX, LMErrorXUploadWithoutCartAddress,
                                                             QStringLiteral("Hochladen fehlgeschlagen"),
                                                             IncompleteCommunication));
        return;
    }
    // The base class gets a map in place of the bare info: the filled address to open and the
    // original info as the order number.
    KORBProtocol::uploadFinishedSuccessfully(
        QVariantMap{{QStringLiteral("openURL"), replacePlaceholderInURL(m_uploadFinishedURL)},
                    {QStringLiteral("orderID"), info}});
}

ZuvantKORBProtocol::~ZuvantKORBProtocol()
{
    // Ends the upload while this class's members and overrides still exist; in the base class
    // destructor they are already gone.
    endUpload();
}
