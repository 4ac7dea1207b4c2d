/*
 * Sends one lab operation per row through DODICore and checks both directions: the request as the
 * fake lab received it, and the values the core handed back. Each row names the lab's switches,
 * the operation, the expected start tag and body, and the expected results. requests() opens a
 * session, sets the switches and calls run(), which first performs whatever steps the operation
 * depends on and collects the results in a map. The expected texts hold placeholders for the
 * session id and the lab's URL, filled in only when a row runs.
 */
#include "DODITestSupport.h"

#include "core/BRPreferences.h"
#include "support/TestSupport.h"

#include <QtTest>

namespace {

// Anna's account as the lab knows it; a user record without "fax".
QVariantMap newUser()
{
    // Only seven fields are given. The request is expected to send the missing ones as empty
    // elements instead of leaving them out.
    return {{QStringLiteral("email"), QStringLiteral("ben@example.org")},
            {QStringLiteral("pwd"), QStringLiteral("fig-3")},
            {QStringLiteral("sec_question"), QStringLiteral("Town of birth?")},
            {QStringLiteral("sec_answer"), QStringLiteral("Kiel")},
            {QStringLiteral("firstname"), QStringLiteral("Ben")},
            {QStringLiteral("lastname"), QStringLiteral("Cole")},
            {QStringLiteral("iso_country"), QStringLiteral("DE")}};
}

// The elements stand in the order of the request, which can't come from the user map: a
// QVariantMap runs through its keys alphabetically. The body is compared as one string, so a
// changed order fails too.
QString newUserBody()
{
    return QStringLiteral("<email>ben@example.org</email><pwd>fig-3</pwd><sec_question>Town of birth?</sec_question>"
                          "<sec_answer>Kiel</sec_answer><salutation></salutation><title></title>"
                          "<firstname>Ben</firstname><lastname>Cole</lastname><street></street><zip></zip>"
                          "<city></city><city_part></city_part><country></country><iso_country>DE</iso_country>"
                          "<phone></phone><cellularphone></cellularphone><company_name></company_name>"
                          "<state_province></state_province><customer_card></customer_card><fax></fax>"
                          "<imei></imei><favorite_loc_id></favorite_loc_id><accept_news_letter></accept_news_letter>");
}

// What the order declaration writes, reduced to what the lab reads of it.
const QString kDeclaration =
    QStringLiteral("<ocsid>$OCSID</ocsid><orderposition quantity=\"1\" pos=\"0\" ><parts><part order_part_id=\"0\" "
                   "type=\"file\" filename=\"a.jpg\" filesize=\"3\"/></parts></orderposition>");

// Must be called after the session is open, because the id is read from the core at that moment.
// The replacement works on a copy, as the constant is shared by all rows.
QString declaration(const DODICore &core)
{
    return QString(kDeclaration).replace(QStringLiteral("$OCSID"), core.sessionID());
}

// Its result isn't passed on; it only brings the session into the state that a following request
// needs.
void login(DODICore &core)
{
    core.login_request(QStringLiteral("anna@example.org"), QStringLiteral("kiwi-7"));
}

// Runs one operation (after the steps it needs) and answers its result and out-parameters.
QVariantMap run(const QString &operation, DODICore &core)
{
    // Holds just the values an operation has something to say about. The caller looks up the keys
    // it expects, so extra entries do no harm.
    QVariantMap out;
    Error error;
    // Stored as a 64-bit number while the rows write plain integers. QVariant compares numbers of
    // different types by value, so the two still match.
    const auto result = [&](qint64 value) { out.insert(QStringLiteral("result"), value); };
    if (operation == QLatin1String("dodi2")) {
        result(core.dodi2_request(&error));
        out.insert(QStringLiteral("controller"), core.controllerURL());
        out.insert(QStringLiteral("dtd"), core.documentTypeDefinitionURL());
    } else if (operation == QLatin1String("session")) {
        // The core already has a session from its set-up, so this is the second one, and the id
        // read afterwards must be the new one.
        result(core.session_request(&error));
        out.insert(QStringLiteral("session"), core.sessionID());
    } else if (operation == QLatin1String("endsession abort")) {
        result(core.endsession_request(true, &error));
    } else if (operation == QLatin1String("endsession")) {
        result(core.endsession_request(false, &error));
    } else if (operation == QLatin1String("articlelist")) {
        result(core.articlelist_request());
        // The beginning is enough to recognise the list. The length has to match the expected text
        // exactly: <content> takes 9 characters, the article's start tag 28 and "<size" 5, which
        // makes 42. Change one and the other must follow.
        out.insert(QStringLiteral("list"), core.articleList().left(42));
    } else if (operation == QLatin1String("countrylist")) {
        result(core.countrylist_request());
        out.insert(QStringLiteral("list"), core.countryList().left(42));
    } else if (operation.startsWith(QLatin1String("transferlist"))) {
        // Set for both variants, so the row "disregarding" proves that the source is left out
        // although the core has one.
        core.setInputSource(1);
        result(core.transferlist_request(operation.endsWith(QLatin1String("disregarding"))));
        out.insert(QStringLiteral("list"), core.transferList().left(43));
    } else if (operation == QLatin1String("useradd")) {
        result(core.useradd_request(newUser()));
    } else if (operation == QLatin1String("useradd twice")) {
        // The first call registers the address and the second must be turned down, so only the
        // second result is kept.
        core.useradd_request(newUser());
        result(core.useradd_request(newUser()));
    } else if (operation == QLatin1String("userchange")) {
        // The email decides which account is changed, so it is set to one the lab already knows;
        // Ben's address would belong to nobody here.
        QVariantMap user = newUser();
        user.insert(QStringLiteral("email"), QStringLiteral("anna@example.org"));
        result(core.userchange_request(user));
    } else if (operation.startsWith(QLatin1String("login"))) {
        result(core.login_request(QStringLiteral("anna@example.org"),
                                  operation.endsWith(QLatin1String("wrong")) ? QStringLiteral("pear") : QStringLiteral("kiwi-7")));
    } else if (operation.startsWith(QLatin1String("secquestion"))) {
        // Starts with a text of its own, so the test sees whether the call wrote to it.
        QString question = QStringLiteral("untouched");
        result(core.secquestion_request(&question, operation.endsWith(QLatin1String("unknown"))
                                                       ? QStringLiteral("nobody@example.org")
                                                       : QStringLiteral("anna@example.org")));
        // A null string and an empty one compare as equal, so null is turned into a visible word.
        // The row of the unknown address relies on that.
        out.insert(QStringLiteral("question"), question.isNull() ? QStringLiteral("(null)") : question);
    } else if (operation.startsWith(QLatin1String("secanswer"))) {
        result(core.secanswer_request(operation.endsWith(QLatin1String("wrong")) ? QStringLiteral("Rex") : QStringLiteral("Bello"),
                                      QStringLiteral("anna@example.org")));
    } else if (operation == QLatin1String("userinfo")) {
        // The lab gives out user data for a logged-in session, so the log-in goes first. The body
        // checked later is that of the user info request, the last one sent.
        login(core);
        QVariantMap user;
        result(core.userinfo_request(&user));
        out.insert(QStringLiteral("entries"), user.size());
        out.insert(QStringLiteral("firstname"), user.value(QStringLiteral("firstname")));
        out.insert(QStringLiteral("fax"), user.value(QStringLiteral("fax")));
        out.insert(QStringLiteral("user_id"), user.value(QStringLiteral("user_id")));
    } else if (operation.startsWith(QLatin1String("locationlist"))) {
        QVariantList stores;
        // One flag serves two arguments: whether the text is a city, and whether the list may be
        // shortened. The two rows thus send city with "yes" and zip with "no".
        const bool byCity = operation.contains(QLatin1String("city"));
        result(core.locationlist_request(byCity ? QStringLiteral("ham") : QStringLiteral("50667"), byCity, byCity, &stores));
        QStringList names;
        for (const QVariant &store : stores)
            names << store.toMap().value(QStringLiteral("name")).toString();
        out.insert(QStringLiteral("names"), names);
        // Counted on the first store only; the check for an empty list comes first because first()
        // needs at least one entry.
        out.insert(QStringLiteral("fields"), stores.isEmpty() ? 0 : stores.first().toMap().size());
    } else if (operation == QLatin1String("paymentinfo")) {
        QList<int> ids;
        result(core.paymentinfo_request(&ids));
        // Wrapped with fromValue() as in the expected rows, since both sides must hold the same
        // list type to compare as equal.
        out.insert(QStringLiteral("ids"), QVariant::fromValue(ids));
    } else if (operation == QLatin1String("creditcards")) {
        QVariantList cards;
        result(core.creditcards_request(&cards));
        out.insert(QStringLiteral("cards"), cards);
    } else if (operation.startsWith(QLatin1String("couponcheck"))) {
        QString campaign;
        // The list starts with an entry that can't come from the lab. An unknown coupon is
        // expected to leave it empty, so the call has to clear it and not merely add nothing.
        QVariantList coupons = {QStringLiteral("stale")};
        // The coupon code is taken from the operation's name: "couponcheck FREEPRINT" gives
        // FREEPRINT.
        result(core.couponcheck_request(operation.section(u' ', 1), &campaign, &coupons));
        out.insert(QStringLiteral("coupons"), coupons);
    } else if (operation == QLatin1String("orderdeclaration")) {
        QString orderID;
        result(core.orderdeclaration_request(declaration(core), &orderID, &error));
        out.insert(QStringLiteral("ord_id"), orderID);
    } else if (operation == QLatin1String("cdorderdeclaration")) {
        QString orderID, paymentNo;
        // This request returns the order text itself and no number. A missing text is turned into
        // -1 and a present one into 0, so its rows read like the others.
        const std::optional<QByteArray> text = core.cdorderdeclaration_request(declaration(core), &orderID, &paymentNo, &error);
        result(text ? 0 : -1);
        out.insert(QStringLiteral("ord_id"), orderID);
        out.insert(QStringLiteral("pay_no"), paymentNo);
        out.insert(QStringLiteral("ordertxt"), text.value_or(QByteArray()));
    } else if (operation.startsWith(QLatin1String("uploadctrl"))) {
        // An upload needs a declared order. The variant "undeclared" leaves that step out to
        // provoke the lab's refusal.
        if (!operation.endsWith(QLatin1String("undeclared")))
            core.orderdeclaration_request(declaration(core), nullptr, &error);
        // Start values that the lab would never send. If the request fails they must still be
        // there, which shows that the out-parameters are written only on success.
        QString id = QStringLiteral("-"), url = QStringLiteral("-"), file = QStringLiteral("-");
        qint64 submitted = -5, total = -5;
        result(core.uploadctrl_request(QStringLiteral("start"), &id, &url, &file, QString(), &submitted, &total, &error));
        // Five values in one list of strings, which keeps the row short and lets the lab's URL be
        // filled in like in other lists.
        out.insert(QStringLiteral("upload"), QStringList{id, url, file, QString::number(submitted), QString::number(total)});
    } else if (operation == QLatin1String("orderfinish")) {
        // There has to be an order to finish. Its id isn't needed from this call, so a null
        // pointer is passed and the id is read from the finish request instead.
        core.orderdeclaration_request(declaration(core), nullptr, &error);
        QString orderID;
        result(core.orderfinish_request(QString(), &orderID, &error));
        out.insert(QStringLiteral("ord_id"), orderID);
    }
    // An operation that no branch knows leaves the map empty, and the caller then fails on the
    // missing "result".
    return out;
}

// The conditions are added even when there are none, because the core is expected to return the
// key with an empty list.
QVariantMap coupon(const QVariantMap &attributes, const QStringList &conditions)
{
    QVariantMap entry = attributes;
    entry.insert(QStringLiteral("conditions"), conditions);
    return entry;
}

} // namespace

class tst_DODIRequests : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void requests_data();
    void requests();

private:
    std::unique_ptr<TemporaryHome> m_home;
};

void tst_DODIRequests::initTestCase()
{
    QVERIFY2(FakeLab::shared().isRunning(), "the fake lab did not start");
}

void tst_DODIRequests::init()
{
    // Home and preferences are renewed for every row, so nothing that one operation stores reaches
    // the next.
    m_home = std::make_unique<TemporaryHome>();
    BRPreferences::resetForTests();
}

void tst_DODIRequests::cleanup()
{
    m_home.reset();
    BRPreferences::resetForTests();
}

void tst_DODIRequests::requests_data()
{
    QTest::addColumn<QVariantMap>("switches");
    QTest::addColumn<QString>("operation");
    // The tag is compared as exact text, including the space before the bracket when it has no
    // attributes.
    QTest::addColumn<QString>("startTag");
    QTest::addColumn<QString>("body"); // "$OCSID" stands for the session id
    QTest::addColumn<QVariantMap>("expected"); // "$LAB" stands for the prefix's URL

    const QString ocsid = QStringLiteral("<ocsid>$OCSID</ocsid>");
    // The return type is spelled out because a plain lambda would return by value, and QTestData
    // can't be copied.
    const auto row = [](const char *name) -> QTestData & { return QTest::newRow(name); };
    const QVariantMap none;

    // The handshake names client version 3.1 and the session request 3.0. The two texts differ on
    // purpose and must not be brought into line.
    row("handshake") << none << "dodi2" << "<dodi2_request >"
                     << "<client_name>LumaroMac</client_name><client_version>3.1</client_version><server_protocol>2.0</server_protocol>"
                     << QVariantMap{{"result", 0}, {"controller", "$LAB/dodi2.0/controller"}, {"dtd", "$LAB/dodi2.0/dtd"}};
    // The second session of this lab: S0001 was opened when the core was set up. The ending is the
    // key account, 0 here.
    row("session") << none << "session" << "<session_request >"
                   << "<keyacc_id>0</keyacc_id><client_name>LumaroMac</client_name><client_version>3.0</client_version>"
                      "<client_id>43</client_id><server_protocol>2.0</server_protocol>"
                   << QVariantMap{{"result", 0}, {"session", "S0002-0"}};
    // The id must be empty afterwards. The earlier S0001-0 may not stay in use after a reply that
    // brings no new one.
    row("session reply without ocsid") << QVariantMap{{"session_without_ocsid", true}} << "session" << "<session_request >"
                                       << "<keyacc_id>0</keyacc_id><client_name>LumaroMac</client_name><client_version>3.0</client_version>"
                                          "<client_id>43</client_id><server_protocol>2.0</server_protocol>"
                                       << QVariantMap{{"result", -1}, {"session", ""}};
    row("end session by abort") << none << "endsession abort" << "<endsession_request mode=\"abort\">" << ocsid
                                << QVariantMap{{"result", 0}};
    row("end session") << none << "endsession" << "<endsession_request mode=\"normal\">" << ocsid << QVariantMap{{"result", 0}};
    row("article list") << none << "articlelist" << "<articlelist_request >" << ocsid
                        << QVariantMap{{"result", 0}, {"list", "<content><article format_id=\"F10x15\"><size"}};
    row("country list") << none << "countrylist" << "<countrylist_request >" << ocsid
                        << QVariantMap{{"result", 0}, {"list", "<content><country><iso_code>DE</iso_code><"}};
    // The source follows the session id as an element of its own. In the next row the same element
    // is missing, though the core's input source is the same.
    row("transfer list with source") << none << "transferlist" << "<transferlist_request >"
                                     << ocsid + "<input_source>1</input_source>"
                                     << QVariantMap{{"result", 0}, {"list", "<content><transfers><transfer input_source="}};
    row("transfer list disregarding source") << none << "transferlist disregarding" << "<transferlist_request >" << ocsid
                                             << QVariantMap{{"result", 0}, {"list", "<content><transfers><transfer input_source="}};
    // A reply without a content element counts as a failure, and the core's list is left empty
    // rather than holding part of a reply.
    row("article list without content") << QVariantMap{{"no_doctype", true}} << "articlelist" << "<articlelist_request >" << ocsid
                                        << QVariantMap{{"result", -1}, {"list", ""}};
    row("new user without fax") << none << "useradd" << "<useradd_request >" << ocsid + newUserBody() << QVariantMap{{"result", 0}};
    // The lab's own code, 11, is passed through as the result; a negative result marks a failure
    // found on the client's side.
    row("new user that exists") << none << "useradd twice" << "<useradd_request >" << ocsid + newUserBody()
                                << QVariantMap{{"result", 11}};
    row("user change") << none << "userchange" << "<userchange_request >"
                       << ocsid + QString(newUserBody()).replace("ben@example.org", "anna@example.org")
                       << QVariantMap{{"result", 0}};
    row("log-in") << none << "login" << "<login_request >"
                  << ocsid + "<login>anna@example.org</login><pwd>kiwi-7</pwd>" << QVariantMap{{"result", 0}};
    row("log-in with a wrong password") << none << "login wrong" << "<login_request >"
                                        << ocsid + "<login>anna@example.org</login><pwd>pear</pwd>" << QVariantMap{{"result", 10}};
    row("security question") << none << "secquestion" << "<secquestion_request >" << ocsid + "<login>anna@example.org</login>"
                             << QVariantMap{{"result", 0}, {"question", "Name of your first pet?"}};
    // On refusal the question becomes null, so it neither keeps its start value nor turns into an
    // empty text.
    row("security question of nobody") << none << "secquestion unknown" << "<secquestion_request >"
                                       << ocsid + "<login>nobody@example.org</login>"
                                       << QVariantMap{{"result", 12}, {"question", "(null)"}};
    row("security answer") << none << "secanswer" << "<secanswer_request >"
                           << ocsid + "<login>anna@example.org</login><sec_answer>Bello</sec_answer>" << QVariantMap{{"result", 0}};
    row("wrong security answer") << none << "secanswer wrong" << "<secanswer_request >"
                                 << ocsid + "<login>anna@example.org</login><sec_answer>Rex</sec_answer>"
                                 << QVariantMap{{"result", 13}};
    // The map has a fixed set of entries. Fax is present and empty, so callers can look up any of
    // the 23 without testing for it first.
    row("user info") << none << "userinfo" << "<userinfo_request >" << ocsid
                     << QVariantMap{{"result", 0}, {"entries", 23}, {"firstname", "Anna"}, {"fax", ""}, {"user_id", "5001"}};
    // Even with an HTTP error the result is 0 and all 23 entries exist, each checked one being
    // empty. What tells the two cases apart is the content, such as an empty user_id.
    row("user info failing still fills every entry") << QVariantMap{{"http_error", 503}} << "userinfo" << "<userinfo_request >" << ocsid
                                                     << QVariantMap{{"result", 0}, {"entries", 23}, {"firstname", ""}, {"fax", ""}, {"user_id", ""}};
    // The search text is only the beginning of the city's name, and the names are expected in the
    // order in which the lab sent them.
    row("stores by city, truncated") << none << "locationlist city" << "<locationlist_request >"
                                     << ocsid + "<city>ham</city><truncate>yes</truncate>"
                                     << QVariantMap{{"result", 0}, {"names", QStringList{"Foto Alster", "Foto Hafen"}}, {"fields", 8}};
    row("stores by postal code") << none << "locationlist zip" << "<locationlist_request >"
                                 << ocsid + "<zip>50667</zip><truncate>no</truncate>"
                                 << QVariantMap{{"result", 0}, {"names", QStringList{"Foto Dom"}}, {"fields", 8}};
    row("payment list") << none << "paymentinfo" << "<paymentinfo_request >" << ocsid
                        << QVariantMap{{"result", 0}, {"ids", QVariant::fromValue(QList<int>{1, 2, 7})}};
    // An entry without an id isn't dropped but becomes 0, so the list keeps its length of three.
    row("payment entries without id") << QVariantMap{{"payment_without_id", true}} << "paymentinfo" << "<paymentinfo_request >" << ocsid
                                      << QVariantMap{{"result", 0}, {"ids", QVariant::fromValue(QList<int>{0, 0, 0})}};
    row("credit cards") << none << "creditcards" << "<creditcards_request >" << ocsid
                        << QVariantMap{{"result", 0},
                                       {"cards", QVariantList{QVariantMap{{"brand", "VISA"}, {"display_string", "Visa"}},
                                                              QVariantMap{{"brand", "MC"}, {"display_string", "Mastercard"}}}}};
    // Only children that carry an art_id become conditions, which is why three children give two
    // entries. The code that was asked for is added to the coupon's own attributes as "couponid".
    row("coupon with three children, two with art_id")
        << none << "couponcheck FREEPRINT" << "<couponcheck_request condition=\"yes\">" << ocsid + "<couponid>FREEPRINT</couponid>"
        << QVariantMap{{"result", 0},
                       {"coupons", QVariantList{coupon({{"type", "quantity"}, {"minimum_quantity", "10"}, {"free_quantity", "5"}, {"name", "Five free prints"}, {"couponid", "FREEPRINT"}},
                                                       {"1015", "1318"})}}};
    row("coupon without conditions") << none << "couponcheck PERCENT10" << "<couponcheck_request condition=\"yes\">"
                                     << ocsid + "<couponid>PERCENT10</couponid>"
                                     << QVariantMap{{"result", 0},
                                                    {"coupons", QVariantList{coupon({{"type", "percent"}, {"price", "-10"}, {"name", "Ten percent"}, {"couponid", "PERCENT10"}}, {})}}};
    row("unknown coupon") << none << "couponcheck NOPE" << "<couponcheck_request condition=\"yes\">" << ocsid + "<couponid>NOPE</couponid>"
                          << QVariantMap{{"result", 30}, {"coupons", QVariantList{}}};
    // The lab counts on from the session, which took number 1, so the first order is 2. Payment
    // number and upload id in the rows below carry the order's number.
    row("order declaration") << none << "orderdeclaration" << "<orderdeclaration_request >" << kDeclaration
                             << QVariantMap{{"result", 0}, {"ord_id", "O00002"}};
    // The text is compared as bytes, so its line ends must arrive as carriage return and line
    // feed.
    row("disc order declaration with a wrapped order text")
        << none << "cdorderdeclaration" << "<cdorderdeclaration_request >" << kDeclaration
        << QVariantMap{{"result", 0}, {"ord_id", "O00002"}, {"pay_no", "P00002"}, {"ordertxt", QByteArray("Order O00002\r\nFiles: 1\r\n")}};
    // File name and total size come from the declaration sent just before, which announced a.jpg
    // with 3 bytes. Nothing has been uploaded yet, hence the 0.
    row("upload control") << none << "uploadctrl" << "<uploadctrl_request action=\"start\">" << ocsid
                          << QVariantMap{{"result", 0}, {"upload", QStringList{"U00002", "$LAB/upload/U00002", "a.jpg", "0", "3"}}};
    // The core hands on the lab's file name as it came, path parts included, so code that uses it
    // can't count on a bare name.
    row("upload control naming a file outside") << QVariantMap{{"upload_filename", "../evil.jpg"}} << "uploadctrl"
                                                << "<uploadctrl_request action=\"start\">" << ocsid
                                                << QVariantMap{{"result", 0}, {"upload", QStringList{"U00002", "$LAB/upload/U00002", "../evil.jpg", "0", "3"}}};
    // With the refusal, code 40, all five out-parameters still have the values that run() gave
    // them.
    row("upload control without an order") << none << "uploadctrl undeclared" << "<uploadctrl_request action=\"start\">" << ocsid
                                           << QVariantMap{{"result", 40}, {"upload", QStringList{"-", "-", "-", "-5", "-5"}}};
    row("order finish") << none << "orderfinish" << "<orderfinish_request mode=\"normal\">" << ocsid
                        << QVariantMap{{"result", 0}, {"ord_id", "O00002"}};
}

void tst_DODIRequests::requests()
{
    QFETCH(QVariantMap, switches);
    QFETCH(QString, operation);
    QFETCH(QString, startTag);
    QFETCH(QString, body);
    QFETCH(QVariantMap, expected);

    // A new name for every row gives each a lab with its own counters, which is why the rows can
    // expect fixed ids such as O00002.
    const QString name = FakeLab::uniqueName(QStringLiteral("requests"));
    const QString lab = FakeLab::prefixed(FakeLab::shared().http(), name);
    const std::unique_ptr<DODICore> core = labCore(name);
    QCOMPARE(core->sessionID(), QStringLiteral("S0001-0"));
    // The switches come after the session has been opened, so a fault such as the 503 hits the
    // tested operation and not the set-up.
    QVERIFY(FakeLab::shared().setSwitches(name, switches));
    // Copied before run(), because some operations replace or clear the core's session id while
    // the body was sent with the old one.
    const QString sessionID = core->sessionID();

    const QVariantMap out = run(operation, *core);

    QString receivedStartTag;
    // Where an operation took several steps, this is the last request, as the row "order finish"
    // shows: its declaration went out earlier and isn't compared.
    QCOMPARE(receivedBody(name, &receivedStartTag), QString(body).replace(QStringLiteral("$OCSID"), sessionID));
    QCOMPARE(receivedStartTag, startTag);
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        QVariant value = it.value();
        // Only real strings are touched. Calling toString() on every value would turn the numbers
        // into text and empty the lists.
        if (value.typeId() == QMetaType::QString)
            value = value.toString().replace(QStringLiteral("$LAB"), lab);
        if (value.typeId() == QMetaType::QStringList) {
            QStringList list = value.toStringList();
            list.replaceInStrings(QStringLiteral("$LAB"), lab);
            value = list;
        }
        // Looked for first, so that a key missing from the results is reported by name and not as
        // a comparison with an invalid value.
        QVERIFY2(out.contains(it.key()), qPrintable(it.key()));
        QCOMPARE(out.value(it.key()), value);
    }
}

// Requests need an event loop but no screen, so a core application is enough here.
QTEST_GUILESS_MAIN(tst_DODIRequests)
#include "tst_DODIRequests.moc"
