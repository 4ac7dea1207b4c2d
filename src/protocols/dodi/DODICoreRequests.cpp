// The DODI requests: what each sends and what it takes from the reply.
#include "protocols/dodi/DODICore.h"

#include "helpers/LMExtensions.h"
#include "helpers/XMLTree.h"
#include "platform/Error.h"

namespace {

// Stands for a value or list that could not be had, whatever the cause. It has to stay negative,
// because orderdeclaration_request returns a byte count in the same result and 0 is a valid count
// there.
constexpr int kMissing = -1;
// Used by useradd_request alone, so that its caller can tell a request that got no reply from a
// reply carrying an error code.
constexpr int kNoReply = -100;

const QString kClientName = QStringLiteral("LumaroMac");

// The reply's root element: the third node, after the declaration and the document type.
XMLTreePtr replyRoot(const XMLTreePtr &reply)
{
    // The index is fixed: a reply without its declaration or document type would put a different
    // node here, and the path lookups built on this would start from the wrong place.
    return reply ? reply->childAtIndex(2) : nullptr;
}

// The element at a "/"-separated path below the reply's root.
XMLTreePtr replyElement(const XMLTreePtr &reply, const QString &path)
{
    // The root itself is not part of the path. For "content/dtd_url" the walk goes from the root
    // to its child "content" and from there to "dtd_url". The check at the top of the loop stops
    // it at the first missing step, so a null reply or a gap anywhere gives null instead of a call
    // on a null node.
    XMLTreePtr node = replyRoot(reply);
    for (const QString &name : path.split(u'/')) {
        if (!node)
            return nullptr;
        node = node->childNamed(name);
    }
    return node;
}

// The text below an element at a path; null when the element is missing.
QString replyText(const XMLTreePtr &reply, const QString &path)
{
    const XMLTreePtr node = replyElement(reply, path);
    // Callers that write the result straight to an output rely on the null string here: a missing
    // reply needs no separate check in them.
    return node ? node->description() : QString();
}

// Goes first in the body of the requests made within a session, so session_request must have
// filled m_sessionID before them. The two order declarations don't add it here; their body arrives
// with it already written.
QString ocsidElement(const QString &sessionID)
{
    return taggedString(QStringLiteral("ocsid"), sessionID);
}

// The text of every child element of node, by name.
QVariantMap childTexts(const XMLTreePtr &node)
{
    // The node must not be null. When two child elements share a name, the later one replaces the
    // earlier, since the map holds one value for a name.
    QVariantMap texts;
    for (const XMLTreePtr &child : node->children())
        if (child->type() == XMLTree::Element)
            texts.insert(child->name(), child->description());
    return texts;
}

// A list request: the XML text of the reply's content element, null without
// one. The error is dropped; a list that did not come keeps the previous one,
// and so does a reply carrying an error code (its content is no list).
QString listContent(DODICore &core, const QString &request, const QString &body)
{
    Error error;
    const XMLTreePtr reply = core.xmlForRequest(request, body, &error);
    // The error is tested before the content is read, so a reply that came with an error yields
    // null even if it has a content element. The three list requests test the result with isNull
    // and leave the stored list alone in that case.
    const XMLTreePtr content = error.isNull() ? replyElement(reply, QStringLiteral("content")) : nullptr;
    return content ? content->xml() : QString();
}

// The caller's error, or a local one when the caller passed none.
Error *errorTarget(Error *error, Error &local)
{
    // The requests that use this read the error back after the call, so they need one that exists.
    // The local must be declared in the calling method, because the returned pointer may refer to
    // it until that method ends.
    return error ? error : &local;
}

} // namespace

// A null name takes elements of any name, while an empty but non-null one is compared like any
// other. A null node gives an empty list, which lets callers pass the result of replyElement
// without checking it. Only direct children are looked at, in document order.
QList<XMLTreePtr> childElements(const XMLTreePtr &node, const QString &name)
{
    QList<XMLTreePtr> elements;
    if (node)
        for (const XMLTreePtr &child : node->children())
            if (child->type() == XMLTree::Element && (name.isNull() || child->name() == name))
                elements.append(child);
    return elements;
}

// ---- session and lists

int DODICore::dodi2_request(Error *error)
{
    const QString body = QStringLiteral("<client_name>%1</client_name><client_version>3.1</client_version>"
                                        "<server_protocol>2.0</server_protocol>")
                             .arg(kClientName);
    Error local;
    error = errorTarget(error, local);
    const XMLTreePtr reply = xmlForRequest(QStringLiteral("dodi2_request"), body, error);
    // Only a reply replaces the URLs; a missing one keeps the previous URL.
    if (reply) {
        takeHandshakeURL(replyText(reply, QStringLiteral("content/dtd_url")), m_documentTypeDefinitionURL,
                         "document type URL");
        takeHandshakeURL(replyText(reply, QStringLiteral("content/url")), m_controllerURL, "controller URL");
    }
    // The result is the error's code alone. A reply that came but lacked one of the two URLs does
    // not change it.
    return error->code();
}

int DODICore::session_request(Error *error)
{
    const QString body = QStringLiteral("<keyacc_id>%1</keyacc_id><client_name>%2</client_name>"
                                        "<client_version>%3</client_version><client_id>%4</client_id>"
                                        "<server_protocol>2.0</server_protocol>")
                             .arg(m_keyAccount, kClientName, QStringLiteral("3.0"), QStringLiteral("43"));
    const XMLTreePtr reply = xmlForRequest(QStringLiteral("session_request"), body, error);
    // Replaced whatever the outcome: a failed request leaves the ID empty, so an earlier session
    // cannot be continued by accident. Success is judged by the ID and not by the error, which is
    // why a null error pointer can be passed on as it is.
    m_sessionID = replyText(reply, QStringLiteral("content/ocsid"));
    return m_sessionID.isEmpty() ? kMissing : 0;
}

int DODICore::endsession_request(bool abort, Error *error)
{
    const QString attributes = QStringLiteral("mode=\"%1\"").arg(abort ? QStringLiteral("abort") : QStringLiteral("normal"));
    Error local;
    error = errorTarget(error, local);
    // The stored session ID is sent but not cleared, so it stays in m_sessionID after the session
    // has ended, until session_request replaces it.
    xmlForRequest(QStringLiteral("endsession_request"), ocsidElement(m_sessionID), attributes, error);
    return error->code();
}

int DODICore::articlelist_request()
{
    const QString list = listContent(*this, QStringLiteral("articlelist_request"), ocsidElement(m_sessionID));
    if (list.isNull())
        return kMissing;
    setArticleList(list);
    return 0;
}

int DODICore::countrylist_request()
{
    const QString list = listContent(*this, QStringLiteral("countrylist_request"), ocsidElement(m_sessionID));
    if (list.isNull())
        return kMissing;
    m_countryList = list;
    return 0;
}

int DODICore::transferlist_request(bool disregardingSource)
{
    QString body = ocsidElement(m_sessionID);
    // The source narrows the request only when the element is present; leaving it out is how the
    // caller's wish to disregard the source is expressed.
    if (!disregardingSource)
        body += QStringLiteral("<input_source>%1</input_source>").arg(m_inputSource);
    const QString list = listContent(*this, QStringLiteral("transferlist_request"), body);
    if (list.isNull())
        return kMissing;
    setTransferList(list);
    return 0;
}

// ---- account

const QStringList &DODICore::userElementNames()
{
    // This one list drives both directions: stringFromUser sends these elements in this order, and
    // userinfo_request derives from it the names it reads. A name added here is therefore sent and
    // read back at once.
    static const QStringList names = {
        QStringLiteral("email"),        QStringLiteral("pwd"),           QStringLiteral("sec_question"),
        QStringLiteral("sec_answer"),   QStringLiteral("salutation"),    QStringLiteral("title"),
        QStringLiteral("firstname"),    QStringLiteral("lastname"),      QStringLiteral("street"),
        QStringLiteral("zip"),          QStringLiteral("city"),          QStringLiteral("city_part"),
        QStringLiteral("country"),      QStringLiteral("iso_country"),   QStringLiteral("phone"),
        QStringLiteral("cellularphone"), QStringLiteral("company_name"), QStringLiteral("state_province"),
        QStringLiteral("customer_card"), QStringLiteral("fax"),          QStringLiteral("imei"),
        QStringLiteral("favorite_loc_id"), QStringLiteral("accept_news_letter")};
    return names;
}

QString DODICore::stringFromUser(const QVariantMap &user)
{
    QString body;
    // Goes by the list and not by the map. A key missing from the map is still written, with an
    // empty text, and a key that is not in the list is not sent.
    for (const QString &name : userElementNames())
        body += taggedString(name, user.value(name).toString());
    return body;
}

int DODICore::useradd_request(const QVariantMap &user)
{
    Error ignored;
    const XMLTreePtr reply =
        xmlForRequest(QStringLiteral("useradd_request"), ocsidElement(m_sessionID) + stringFromUser(user), &ignored);
    // The code is taken from the reply itself, and the error object is not consulted. Without a
    // reply there is nothing to read a code from, hence the separate value.
    return reply ? errorCodeForXML(reply) : kNoReply;
}

int DODICore::userchange_request(const QVariantMap &user)
{
    Error error;
    xmlForRequest(QStringLiteral("userchange_request"), ocsidElement(m_sessionID) + stringFromUser(user), &error);
    // Here the code comes from the error that xmlForRequest filled in, so a failure without any
    // reply shows up in it as well.
    return error.code();
}

int DODICore::login_request(const QString &login, const QString &password)
{
    Error error;
    xmlForRequest(QStringLiteral("login_request"),
                  ocsidElement(m_sessionID) + taggedString(QStringLiteral("login"), login)
                      + taggedString(QStringLiteral("pwd"), password),
                  &error);
    return error.code();
}

int DODICore::secquestion_request(QString *question, const QString &email)
{
    Error ignored;
    const XMLTreePtr reply = xmlForRequest(
        QStringLiteral("secquestion_request"), ocsidElement(m_sessionID) + taggedString(QStringLiteral("login"), email),
        &ignored);
    // Written even when the request failed; the question is then a null string, and the return
    // value tells the outcome.
    if (question)
        *question = replyText(reply, QStringLiteral("content/question"));
    return errorCodeForXML(reply);
}

int DODICore::secanswer_request(const QString &answer, const QString &email)
{
    Error ignored;
    const XMLTreePtr reply = xmlForRequest(QStringLiteral("secanswer_request"),
                                           ocsidElement(m_sessionID) + taggedString(QStringLiteral("login"), email)
                                               + taggedString(QStringLiteral("sec_answer"), answer),
                                           &ignored);
    return errorCodeForXML(reply);
}

int DODICore::userinfo_request(QVariantMap *user)
{
    // Built once, on the first call. The password is taken out because it is sent but not read
    // back, and user_id is added because it exists in the reply but is not among the elements
    // sent.
    static const QStringList names = [] {
        QStringList all = userElementNames();
        all.removeOne(QStringLiteral("pwd"));
        all.append(QStringLiteral("user_id"));
        return all;
    }();
    Error ignored;
    const XMLTreePtr reply = xmlForRequest(QStringLiteral("userinfo_request"), ocsidElement(m_sessionID), &ignored);
    if (user) {
        // Emptied first so that no entry of a previous user survives. Afterwards the map has a key
        // for each name in the list, also for elements the reply lacks.
        user->clear();
        for (const QString &name : names)
            user->insert(name, nil2NSString(replyText(reply, QStringLiteral("content/") + name)));
    }
    return 0;
}

// ---- stores, payment, coupons

int DODICore::locationlist_request(const QString &search, bool isCity, bool smoothSearch, QVariantList *list)
{
    // The search text goes out under one of two element names, city or zip, so isCity has to match
    // what the text holds.
    const QString body = ocsidElement(m_sessionID)
        + taggedString(isCity ? QStringLiteral("city") : QStringLiteral("zip"), search)
        + taggedString(QStringLiteral("truncate"), smoothSearch ? QStringLiteral("yes") : QStringLiteral("no"));
    Error ignored;
    const XMLTreePtr reply = xmlForRequest(QStringLiteral("locationlist_request"), body, &ignored);
    const int code = errorCodeForXML(reply);
    QVariantList stores;
    if (code == 0)
        for (const XMLTreePtr &store : childElements(replyElement(reply, QStringLiteral("content"))))
            stores.append(childTexts(store));
    // Assigned on failure too, so the caller then gets an empty list. paymentinfo_request and
    // creditcards_request differ: they leave the caller's list as it was when the code is not 0.
    if (list)
        *list = stores;
    return code;
}

int DODICore::paymentinfo_request(QList<int> *list)
{
    Error ignored;
    const XMLTreePtr reply = xmlForRequest(QStringLiteral("paymentinfo_request"), ocsidElement(m_sessionID), &ignored);
    const int code = errorCodeForXML(reply);
    if (code == 0 && list) {
        list->clear();
        for (const XMLTreePtr &entry : childElements(replyElement(reply, QStringLiteral("content/paymentlist")))) {
            const XMLTreePtr id = entry->childNamed(QStringLiteral("id"));
            // One number for each entry, in the order of the reply. An entry without an id, or
            // with a text that is no number, counts as 0 instead of being dropped; " 7 " is
            // trimmed and gives 7.
            list->append(id ? id->description().trimmed().toInt() : 0);
        }
    }
    return code;
}

int DODICore::creditcards_request(QVariantList *list)
{
    Error ignored;
    const XMLTreePtr reply = xmlForRequest(QStringLiteral("creditcards_request"), ocsidElement(m_sessionID), &ignored);
    const int code = errorCodeForXML(reply);
    if (code == 0 && list) {
        list->clear();
        for (const XMLTreePtr &card : childElements(replyElement(reply, QStringLiteral("content")))) {
            QVariantMap entry;
            // A card gets a key only for what the reply holds, so a reader of the map must expect
            // either key to be absent. The entry is appended even if both are.
            for (const QString &name : {QStringLiteral("brand"), QStringLiteral("display_string")}) {
                const XMLTreePtr child = card->childNamed(name);
                if (child)
                    entry.insert(name, child->description());
            }
            list->append(entry);
        }
    }
    return code;
}

int DODICore::couponcheck_request(const QString &couponID, QString *, QVariantList *coupons)
{
    Error ignored;
    const XMLTreePtr reply = xmlForRequest(QStringLiteral("couponcheck_request"),
                                           ocsidElement(m_sessionID) + taggedString(QStringLiteral("couponid"), couponID),
                                           QStringLiteral("condition=\"yes\""), &ignored);
    const int code = errorCodeForXML(reply);
    QVariantList found;
    if (code == 0) {
        for (const XMLTreePtr &coupon : childElements(replyElement(reply, QStringLiteral("content/coupons")))) {
            // The coupon's own attributes form the entry, and the article numbers of its child
            // elements are added as a list under "conditions". An attribute of that same name
            // would be replaced. Children without art_id are passed over, so the list may be
            // empty.
            QVariantMap entry = coupon->attributes();
            QStringList conditions;
            for (const XMLTreePtr &condition : childElements(coupon)) {
                const QString article = condition->attributeNamed(QStringLiteral("art_id"));
                if (!article.isNull())
                    conditions.append(article);
            }
            entry.insert(QStringLiteral("conditions"), conditions);
            found.append(entry);
        }
    }
    if (coupons)
        *coupons = found;
    return code;
}

// ---- orders and upload

qint64 DODICore::orderdeclaration_request(const QString &body, QString *orderID, Error *error)
{
    Error local;
    Error *target = errorTarget(error, local);
    const XMLTreePtr reply = xmlForRequest(QStringLiteral("orderdeclaration_request"), body, target);
    if (!target->isNull())
        return kMissing;
    if (orderID)
        *orderID = replyText(reply, QStringLiteral("content/ord_id"));
    // The reply does not supply this number. It is the sum countedSize built up while the body was
    // written, so the body has to be written right before this call, with no reset of the total in
    // between.
    return m_totalFilesize;
}

std::optional<QByteArray> DODICore::cdorderdeclaration_request(const QString &body, QString *orderID,
                                                               QString *paymentNo, Error *error)
{
    Error local;
    Error *target = errorTarget(error, local);
    const XMLTreePtr reply = xmlForRequest(QStringLiteral("cdorderdeclaration_request"), body, target);
    if (!target->isNull())
        return std::nullopt;
    if (orderID)
        *orderID = replyText(reply, QStringLiteral("content/ord_id"));
    if (paymentNo)
        *paymentNo = replyText(reply, QStringLiteral("content/pay_no"));
    // The order text travels as Base64 inside the XML, and the caller receives the decoded bytes.
    // An empty optional stands for an error, which keeps it apart from an order text that is
    // merely empty.
    return extensions::dataWithBase64EncodedString(replyText(reply, QStringLiteral("content/ordertxt")));
}

int DODICore::uploadctrl_request(const QString &action, QString *uploadID, QString *uploadURL, QString *filename,
                                 const QString &, qint64 *submittedBytes, qint64 *totalBytes, Error *error)
{
    Error local;
    Error *target = errorTarget(error, local);
    const XMLTreePtr reply = xmlForRequest(QStringLiteral("uploadctrl_request"), ocsidElement(m_sessionID),
                                           QStringLiteral("action=\"%1\"").arg(action), target);
    // On an error the method leaves before any output is touched, so the caller's variables keep
    // their previous values.
    if (!target->isNull())
        return target->code();
    const auto text = [&](const char *name) { return replyText(reply, QStringLiteral("content/upload/") + QLatin1String(name)); };
    if (uploadID)
        *uploadID = text("uplid");
    if (uploadURL)
        *uploadURL = text("uplurl");
    if (filename)
        *filename = text("filename");
    if (submittedBytes)
        *submittedBytes = text("submitted_bytes").trimmed().toLongLong();
    // A missing or unreadable number becomes 0, so 0 does not prove that the lab has received
    // nothing. A text such as " 2048 " is trimmed and gives 2048.
    if (totalBytes)
        *totalBytes = text("total_bytes").trimmed().toLongLong();
    return errorCodeForXML(reply);
}

int DODICore::orderfinish_request(const QString &mode, QString *orderID, Error *error)
{
    Error local;
    Error *target = errorTarget(error, local);
    // A null mode is sent as "normal". An empty string that is not null counts as a mode and is
    // sent as it is.
    const XMLTreePtr reply =
        xmlForRequest(QStringLiteral("orderfinish_request"), ocsidElement(m_sessionID),
                      QStringLiteral("mode=\"%1\"").arg(mode.isNull() ? QStringLiteral("normal") : mode), target);
    if (!target->isNull())
        return target->code();
    if (orderID)
        *orderID = replyText(reply, QStringLiteral("content/ord_id"));
    return errorCodeForXML(reply);
}
