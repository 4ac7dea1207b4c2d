#pragma once

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>
#include <QUrl>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

class BRShoppingCart;
class Error;
class XMLTree;

// The edition setting naming the host of the lab's DODI order server.
inline const QString LMBundleDODIServer = QStringLiteral("LMBundleDODIServer");

// The client side of the DODI 2.0 protocol: the session state of one lab
// connection, and every request turned into one XML document posted to the
// controller URL. Requests run synchronously on the calling thread (a worker
// thread); one request of a core at a time, no locks.
//
// Results: 0 success, a positive number the server's head error code (1000
// for no connection), -1 an expected element missing, -100 no reply at all.
class DODICore
{
public:
    // Posts one request document to the lab; the parsed reply or nullptr.
    using Poster = std::function<std::shared_ptr<XMLTree>(const QUrl &url, const QString &document)>;

    DODICore();

    // Document and reply. A null body or attributes count as none.
    std::shared_ptr<XMLTree> xmlForRequest(const QString &request, const QString &body, const QString &attributes,
                                           Error *error);
    std::shared_ptr<XMLTree> xmlForRequest(const QString &request, const QString &body, Error *error);
    // head/errorcode of the reply (0 when absent, empty or without a reply);
    // head/errortext into errorText when the code element exists.
    static int errorCodeForXML(const std::shared_ptr<XMLTree> &reply, QString *errorText = nullptr);
    // The same below a reply's root element, wherever the reply has it (an
    // upload reply may come without its document type).
    static int errorCodeOfRoot(const std::shared_ptr<XMLTree> &root, QString *errorText = nullptr);
    // The request document as it is posted.
    QString documentForRequest(const QString &request, const QString &body, const QString &attributes) const;
    // "https://<host>/dodi2.0/controller" for the edition's server host; empty without one.
    static QString defaultControllerURL(const QString &host);

    // How documents reach the lab (the HTTP transport unless replaced).
    void setPoster(Poster poster) { m_poster = std::move(poster); }
    // Whether the last request got no reply at all (no address, no
    // connection, a time-out), for the requests that answer only a lab code;
    // read it on the thread that made the request.
    bool lastRequestWentUnanswered() const { return m_lastRequestUnanswered; }
    // The lab's own text (head/errortext) of the last reply; empty when it gave none.
    QString lastErrorText() const { return m_lastErrorText; }

    // State.
    void setControllerURL(const QString &url) { m_controllerURL = url; }
    QString controllerURL() const { return m_controllerURL; }
    void setDocumentTypeDefinitionURL(const QString &url) { m_documentTypeDefinitionURL = url; }
    QString documentTypeDefinitionURL() const { return m_documentTypeDefinitionURL; }
    void setSessionID(const QString &sessionID) { m_sessionID = sessionID; }
    QString sessionID() const { return m_sessionID; }
    void setKeyAccount(const QString &keyAccount) { m_keyAccount = keyAccount; }
    QString keyAccount() const { return m_keyAccount; }
    void setInputSource(int source) { m_inputSource = source; }
    int inputSource() const { return m_inputSource; }
    // Logs every request and reply at the debug level (secrets and personal data masked).
    void setVerbose(bool verbose) { m_verbose = verbose; }
    bool isVerbose() const { return m_verbose; }
    void setCountryList(const QString &list) { m_countryList = list; }
    QString countryList() const { return m_countryList; }
    void setOrderCountryCode(const QString &code) { m_orderCountryCode = code; }
    // The language of product texts sent with book and calendar orders ("LMVorirAzaLanguage").
    QString orderCountryCode() const;
    qint64 totalFilesize() const { return m_totalFilesize; }
    void BR_addToTotalFilesize(qint64 bytes) { m_totalFilesize += bytes; }
    void BR_resetTotalFilesize()
    {
        m_totalFilesize = 0;
        m_declaredFileNames.clear();
    }
    // The file names the last declaration named, as the lab reads them; the
    // upload sends no other file.
    const QSet<QString> &declaredFileNames() const { return m_declaredFileNames; }
    void BR_addDeclaredFileName(const QString &name) { m_declaredFileNames.insert(name); }

    QString articleListForKeyAccount(const QString &keyAccount) const { return m_articleLists.value(keyAccount).toString(); }
    void setArticleList(const QString &list, const QString &keyAccount) { m_articleLists.insert(keyAccount, list); }
    QString articleList() const { return articleListForKeyAccount(m_keyAccount); }
    void setArticleList(const QString &list) { setArticleList(list, m_keyAccount); }
    QVariantMap articleLists() const { return m_articleLists; }
    QString transferListForKeyAccount(const QString &keyAccount) const { return m_transferLists.value(keyAccount).toString(); }
    void setTransferList(const QString &list, const QString &keyAccount) { m_transferLists.insert(keyAccount, list); }
    QString transferList() const { return transferListForKeyAccount(m_keyAccount); }
    void setTransferList(const QString &list) { setTransferList(list, m_keyAccount); }

    // Requests: session and lists.
    int dodi2_request(Error *error);
    int session_request(Error *error);
    int endsession_request(bool abort, Error *error);
    int articlelist_request();
    int countrylist_request();
    int transferlist_request(bool disregardingSource);
    // Account. A user record maps the element names of userElementNames() to texts.
    static const QStringList &userElementNames();
    static QString stringFromUser(const QVariantMap &user);
    int useradd_request(const QVariantMap &user);
    int userchange_request(const QVariantMap &user);
    int login_request(const QString &login, const QString &password);
    int secquestion_request(QString *question, const QString &email);
    int secanswer_request(const QString &answer, const QString &email);
    int userinfo_request(QVariantMap *user);
    // Stores, payment, coupons. The list out-parameters are always set.
    int locationlist_request(const QString &search, bool isCity, bool smoothSearch, QVariantList *list);
    int paymentinfo_request(QList<int> *list);
    int creditcards_request(QVariantList *list);
    int couponcheck_request(const QString &couponID, QString *campaign, QVariantList *coupons);
    // Orders and upload. The folder the order images were written to: files of
    // designs are given by name there.
    void setOrderImageFolder(const QString &folder) { m_orderImageFolder = folder; }
    QString orderImageFolder() const { return m_orderImageFolder; }
    // The order declaration of the cart (DODIOrderDeclaration.cpp); totalFilesize()
    // then holds the size of the files it names. Nothing, with the error, when a
    // product has no article of the lab or a designed item no order image.
    std::optional<QString> LM_orderdeclarationBodyForCart(const BRShoppingCart &cart, const QString &head,
                                                          const QString &footer, const QVariantMap &attributes,
                                                          bool forCD, Error *error);
    // The requests below with the cart's declaration.
    qint64 orderdeclarationForCart(const BRShoppingCart &cart, const QString &head, const QString &footer,
                                   const QVariantMap &attributes, QString *orderID, Error *error);
    std::optional<QByteArray> cdorderdeclarationForCart(const BRShoppingCart &cart, const QString &head,
                                                        const QString &footer, const QVariantMap &attributes,
                                                        QString *orderID, QString *paymentNo, Error *error);
    // The requests with a written body.
    // -1 when an error is set, else the total size of the declared files.
    qint64 orderdeclaration_request(const QString &body, QString *orderID, Error *error);
    // The lab's Base64 order text decoded; nothing when an error is set.
    std::optional<QByteArray> cdorderdeclaration_request(const QString &body, QString *orderID, QString *paymentNo,
                                                         Error *error);
    int uploadctrl_request(const QString &action, QString *uploadID, QString *uploadURL, QString *filename,
                           const QString &orderPartID, qint64 *submittedBytes, qint64 *totalBytes, Error *error);
    // A null mode sends "normal".
    int orderfinish_request(const QString &mode, QString *orderID, Error *error);

private:
    // Takes a URL the handshake named unless it is missing or would drop TLS.
    void takeHandshakeURL(const QString &url, QString &field, const char *what);
    QString postedURL() const;

    QString m_controllerURL;
    QString m_documentTypeDefinitionURL;
    int m_inputSource = 0;
    QString m_keyAccount = QStringLiteral("0");
    bool m_verbose = false;
    QVariantMap m_articleLists;
    QVariantMap m_transferLists;
    QString m_countryList;
    QString m_sessionID;
    QString m_orderCountryCode;
    qint64 m_totalFilesize = 0;
    QSet<QString> m_declaredFileNames;
    QString m_orderImageFolder;
    Poster m_poster;
    bool m_lastRequestUnanswered = false;
    QString m_lastErrorText;
};

// "<name>value</name>" with the value written as XML character data; a null
// value gives an empty element.
QString taggedString(const QString &name, const QString &value);
// The text, or the empty text for a null one.
QString nil2NSString(const QString &text);
// The child elements of a node, all or those of one name; none for no node.
QList<std::shared_ptr<XMLTree>> childElements(const std::shared_ptr<XMLTree> &node, const QString &name = QString());
