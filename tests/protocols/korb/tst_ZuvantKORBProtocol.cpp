// The KORB protocol of a lab with a log-in server of its own, against the fake lab.
#include "protocols/korb/ZuvantKORBProtocol.h"
#include "protocols/korb/ZuvantLoginResponse.h"

#include "protocols/http/LMHTTPExchange.h"

#include "core/BRBundleKeys.h"
#include "core/BRPreferences.h"
#include "helpers/LMError.h"
#include "helpers/LMLog.h"
#include "model/protocol/ProtocolTestSupport.h"
#include "model/protocol/TMSProtocolDelegate.h"
#include "KORBTestSupport.h"

#include <QtTest/QtTest>

namespace {

const QString LabPassword = QStringLiteral("lab-secret-lena");
const QString DerivedPassword = QStringLiteral("derived-planted-7731");
const QString Suffix = QStringLiteral("@derived.lab.invalid");

QVariantMap customer(const QString &name, const QString &password)
{
    return {{TMSUsername, name}, {TMSUserPassword, password}};
}

// The KORB operations the lab saw, in order, with their request bodies.
QList<QPair<QString, QString>> korbCalls(const QString &name)
{
    QList<QPair<QString, QString>> calls;
    for (const QVariant &value : FakeLab::shared().records(name)) {
        const QVariantMap record = value.toMap();
        // The lab's records also hold requests to its log-in server; only those to the KORB
        // service count here.
        if (!record.value(QStringLiteral("path")).toString().endsWith(QStringLiteral("/korb/service")))
            continue;
        const QString body = record.value(QStringLiteral("body")).toString();
        // Captures the local name of the first element in the SOAP body, whatever its prefix:
        // "<env:Body><ns0:login>" gives "login". A request that does not match yields an empty
        // name, which shows up in the compared list.
        static const QRegularExpression operation(QStringLiteral(":Body>\\s*<(?:[\\w-]+:)?(\\w+)"));
        calls.append({operation.match(body).captured(1), body});
    }
    return calls;
}

QStringList operationsOf(const QList<QPair<QString, QString>> &calls)
{
    QStringList names;
    for (const auto &call : calls)
        names.append(call.first);
    return names;
}

// Keeps what the upload's end reported. The code starts at -1, so a call that never came differs
// from one without an error, which sets 0. Only the error's code is stored, so the pointer is not
// needed after the call.
class FinishDelegate : public TMSProtocolDelegate
{
public:
    void protocolUploadFinishedSuccessfully(bool success, const Error *error, const QVariant &info) override
    {
        this->success = success;
        code = error ? error->code() : 0;
        this->info = info;
    }
    bool success = false;
    int code = -1;
    QVariant info;
};

} // namespace

class tst_ZuvantKORBProtocol : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void firstLoginRegistersDerivedAccount();
    void requestDocument();
    void cartPageNamingTheSessionIsLoggedMasked();
    void refusedLogin_data();
    void refusedLogin();
    void incompleteAnswer_data();
    void incompleteAnswer();
    void plainCartPageAfterTLSLogin();
    void answerEvaluation_data();
    void answerEvaluation();
    void cartPageAfterUpload();
    void uploadWithoutCartPage();

private:
    // A protocol with a KORB session at the fake lab, ready to log in.
    std::unique_ptr<ZuvantKORBProtocol> protocol();

    // Held by pointer so that a test can replace the edition that init() built, as the one for TLS
    // does.
    std::unique_ptr<TemporaryEdition> m_edition;
    QString m_name;
};

void tst_ZuvantKORBProtocol::init()
{
    // A fresh name for each test goes into the lab's addresses and is the key for its records and
    // switches, so one test's requests do not show up in the next one's lists.
    m_name = FakeLab::uniqueName(QStringLiteral("zuvant"));
    m_edition = std::make_unique<TemporaryEdition>(QVariantMap{
        {BRBundleExternalLoginURL, FakeLab::prefixed(FakeLab::shared().http(), m_name) + QStringLiteral("/zuvant/login")},
        {LMBundleZuvantAccountPassword, DerivedPassword},
        {LMBundleZuvantEmailSuffix, Suffix},
        {QStringLiteral("CFBundleVersion"), QStringLiteral("7.1")}});
    LMHTTPExchange::setTimeouts(10, 10);
}

// QtTest runs this after a failed test as well, so changed timeouts, the log level and the edition
// do not leak into the next one.
void tst_ZuvantKORBProtocol::cleanup()
{
    LMHTTPExchange::resetTimeouts();
    LMLog::releaseSharedLogger();
    m_edition.reset();
}

// Opening the session is itself a request, which is why the call lists below begin with
// startSession. The operator's id and locale return in the lab's log-in document as operator_id 7,
// language de and country AT.
std::unique_ptr<ZuvantKORBProtocol> tst_ZuvantKORBProtocol::protocol()
{
    auto result = std::make_unique<ZuvantKORBProtocol>();
    korbtest::openSession(*result, m_name);
    result->attributes()->insert(KORBOperatorKey, QVariantMap{{QStringLiteral("id"), QStringLiteral("7")},
                                                              {QStringLiteral("locale"), QStringLiteral("de_AT")}});
    return result;
}

void tst_ZuvantKORBProtocol::firstLoginRegistersDerivedAccount()
{
    ConsoleCapture console;
    LMLog::sharedLogger()->setLogLevel(LMLog::Trace);
    const auto first = protocol();
    // Read before the log-in, which starts a second session after registering; this is the id of
    // the first, and the log is searched for it below.
    const QString korbSession = first->session()->value(QStringLiteral("sessionID")).toString();
    Error error;
    first->loginUser(customer(QStringLiteral("lena"), LabPassword), &error);
    QVERIFY2(error.isNull(), qPrintable(error.localizedRecoverySuggestion()));
    QVERIFY(first->userData().has_value());
    QVERIFY(first->zuvantSessionID().startsWith(QStringLiteral("ZS-")));
    // The placeholders are still in the stored address; they are filled only when
    // replacePlaceholderInURL is called.
    QVERIFY(first->uploadFinishedURL().endsWith(QStringLiteral("/zuvant/cart?order=%OrderID%&session=%SessionID%")));

    const auto calls = korbCalls(m_name);
    // The derived account is unknown at first, so a log-in is followed by a registration, a new
    // session and another log-in. The checks by index below rely on this order: 1 is the first
    // log-in, 2 the registration.
    QCOMPARE(operationsOf(calls),
             (QStringList{"startSession", "login", "registerUser", "startSession", "login"}));
    // The registration names the derived account and fills fields the lab login does not supply
    // with placeholders. The brackets in ">AT<" demand that the country be the whole text of an
    // element.
    const QString registration = calls.at(2).second;
    for (const QString &part : {QStringLiteral("lena") + Suffix, QStringLiteral("Dummy"), QStringLiteral("00000"),
                                QStringLiteral(">AT<")})
        QVERIFY2(registration.contains(part), qPrintable(part));
    // The KORB service gets the derived password; the one the user typed goes to the lab's log-in
    // server and must not turn up here.
    QVERIFY(calls.at(1).second.contains(DerivedPassword));
    QVERIFY(!calls.at(1).second.contains(LabPassword));

    // Registered once, the account logs in at once.
    const auto second = protocol();
    second->loginUser(customer(QStringLiteral("lena"), LabPassword), &error);
    QVERIFY(error.isNull());
    // Skips the five calls of the first log-in. What remains has no registerUser, so the account
    // was found.
    QCOMPARE(operationsOf(korbCalls(m_name)).mid(5), (QStringList{"startSession", "login"}));

    // Not one secret reached the log.
    const QString cart = first->replacePlaceholderInURL(first->uploadFinishedURL()).toString();
    // Read only after the cart address was built, so that what this step logs is searched too.
    const QString log = console.text();
    // These two lines must be there: an empty capture would otherwise pass the search for secrets
    // below.
    QVERIFY(log.contains(QStringLiteral("zuvant session id is")));
    QVERIFY(log.contains(QStringLiteral("replacing session id")));
    for (const QString &secret : {LabPassword, DerivedPassword, first->zuvantSessionID(), korbSession,
                                  second->zuvantSessionID()})
        QVERIFY2(!log.contains(secret), qPrintable(secret));
    // Masking is for the log alone; the address to open carries the real session.
    QVERIFY(cart.contains(first->zuvantSessionID()));
}

// A lab whose cart page carries its session in the path: the logged address masks it.
void tst_ZuvantKORBProtocol::cartPageNamingTheSessionIsLoggedMasked()
{
    QVERIFY(FakeLab::shared().setSwitches(m_name, {{QStringLiteral("echo_session"), true}}));
    ConsoleCapture console;
    LMLog::sharedLogger()->setLogLevel(LMLog::Trace);
    const auto lab = protocol();
    Error error;
    lab->loginUser(customer(QStringLiteral("lena"), LabPassword), &error);
    QVERIFY2(error.isNull(), qPrintable(error.localizedRecoverySuggestion()));
    // Here the session is already part of the address the lab sent, not a placeholder, so the
    // address itself has to be masked when it is logged.
    QVERIFY(lab->uploadFinishedURL().endsWith(lab->zuvantSessionID()));
    const QString log = console.text();
    QVERIFY2(log.contains(QStringLiteral("URL is ")) && log.contains(QStringLiteral("/zuvant/cart/***")), qPrintable(log));
    QVERIFY(!log.contains(lab->zuvantSessionID()));
}

void tst_ZuvantKORBProtocol::requestDocument()
{
    const auto lab = protocol();
    Error error;
    lab->loginUser(customer(QStringLiteral("olaf"), QStringLiteral("lab-secret-olaf")), &error);
    QVariantMap request;
    // A later match overwrites an earlier one, so the last log-in request is the one compared.
    for (const QVariant &value : FakeLab::shared().records(m_name))
        if (value.toMap().value(QStringLiteral("path")).toString().endsWith(QStringLiteral("/zuvant/login")))
            request = value.toMap();
    QCOMPARE(FakeLab::header(request, QStringLiteral("Content-type")), QStringLiteral("text/xml; charset=UTF8"));
    const QString body = request.value(QStringLiteral("body")).toString();
    QCOMPARE(body, QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><login_request protocol_version=\"1\" "
                                  "client_id=\"tesmor LMA7.1.0.0\" operator_id=\"7\"><user name=\"olaf\" "
                                  "password=\"lab-secret-olaf\"/><locale language=\"de\" country=\"AT\"/>"
                                  "</login_request>"));
}

void tst_ZuvantKORBProtocol::refusedLogin_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("reachable");
    QTest::addColumn<QString>("suggestion");
    QTest::newRow("unknown user") << "nobody" << "x" << true << "Folgender Fehler trat auf: unknown user";
    QTest::newRow("wrong password") << "lena" << "x" << true << "Folgender Fehler trat auf: wrong password";
    // The empty suggestion tells the test not to compare that text, since no message from the lab
    // arrived.
    QTest::newRow("answer broke off") << "lena" << LabPassword << false << "";
}

void tst_ZuvantKORBProtocol::refusedLogin()
{
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(bool, reachable);
    QFETCH(QString, suggestion);
    // The KORB session opens before the replies are cut, so the break falls in the log-in and not
    // in the session's start.
    const auto lab = protocol();
    // The answer breaks off after its first bytes.
    if (!reachable)
        QVERIFY(FakeLab::shared().setSwitches(m_name, {{QStringLiteral("cut_reply_after"), 5}}));
    Error error;
    lab->loginUser(customer(user, password), &error);
    // All three rows share domain, code and description; only the suggestion carries the lab's own
    // reason.
    QCOMPARE(error.domain(), QStringLiteral("Lumaro"));
    QCOMPARE(error.code(), 7888);
    QCOMPARE(error.localizedDescription(), QStringLiteral("Anmeldung beim Zuvant Server fehlgeschlagen"));
    if (!suggestion.isEmpty())
        QCOMPARE(error.localizedRecoverySuggestion(), suggestion);
    QVERIFY(!lab->userData().has_value());
}

void tst_ZuvantKORBProtocol::incompleteAnswer_data()
{
    QTest::addColumn<QVariantMap>("switches");
    QTest::newRow("no session") << QVariantMap{{QStringLiteral("zuvant_omit"), QStringList{"session"}}};
    QTest::newRow("no cart page") << QVariantMap{{QStringLiteral("zuvant_omit"), QStringList{"cartinfo"}}};
    // The order placeholder is present, so it is the file scheme that rules this address out.
    QTest::newRow("cart page not on the web")
        << QVariantMap{{QStringLiteral("zuvant_cart_url"), QStringLiteral("file:///etc/passwd?%OrderID%")}};
}

void tst_ZuvantKORBProtocol::incompleteAnswer()
{
    QFETCH(QVariantMap, switches);
    QVERIFY(FakeLab::shared().setSwitches(m_name, switches));
    const auto lab = protocol();
    Error error;
    ConsoleCapture console;
    lab->loginUser(customer(QStringLiteral("lena"), LabPassword), &error);
    // The answer goes to the log at error level, its lab session masked.
    const QString log = console.text();
    QVERIFY2(log.contains(QStringLiteral("Could not get upload finished url from login response")), qPrintable(log));
    // The lab's session ids begin with "ZS-", so the pattern finds an unmasked one without knowing
    // its value.
    QVERIFY2(!log.contains(QRegularExpression(QStringLiteral("ZS-\\d"))), qPrintable(log));
    // Domain and code differ from those of a refused log-in (Lumaro, 7888): here the user was
    // accepted, but the answer lacked what the upload's end needs.
    QCOMPARE(error.domain(), QStringLiteral("LumaroX"));
    QCOMPARE(error.code(), 9993);
    QCOMPARE(error.localizedDescription(), QStringLiteral("Login fehlgeschlagen"));
    QCOMPARE(error.localizedRecoverySuggestion(),
             QStringLiteral("Die Kommunikation mit dem Zuvant Server konnte nicht abgeschlossen werden."));
    QVERIFY(lab->uploadFinishedURL().isEmpty());
    // The KORB log-in itself went through.
    QVERIFY(operationsOf(korbCalls(m_name)).contains(QStringLiteral("login")));
}

void tst_ZuvantKORBProtocol::plainCartPageAfterTLSLogin()
{
    // The cart page carries the lab session: after a log-in over TLS, one without TLS is refused.
    m_edition.reset();
    // The old edition is destroyed first, because a plain assignment would build the new one while
    // the old still stood and destroy the old one afterwards.
    m_edition = std::make_unique<TemporaryEdition>(QVariantMap{
        {BRBundleExternalLoginURL, FakeLab::prefixed(FakeLab::shared().https(), m_name) + QStringLiteral("/zuvant/login")},
        {LMBundleZuvantAccountPassword, DerivedPassword},
        {LMBundleZuvantEmailSuffix, Suffix}});
    // Names the fake lab's CA file before the log-in, so that its certificate can be verified and
    // the test gets as far as the cart page.
    BRPreferences::preferences()->setValue(FakeLab::shared().caFile(), LMHTTPExchange::CAFileSettingKey);
    QVERIFY(FakeLab::shared().setSwitches(
        m_name, {{QStringLiteral("zuvant_cart_url"), QStringLiteral("http://cart.lab.invalid/c?o=%OrderID%&s=%SessionID%")}}));
    const auto lab = protocol();
    Error error;
    lab->loginUser(customer(QStringLiteral("lena"), LabPassword), &error);
    // The refusal has its own error and names the host of the cart page, so it is not mistaken for
    // an incomplete answer. No address is kept, so none can be opened later.
    QCOMPARE(error.domain(), LMError::Domain);
    QCOMPARE(error.code(), LMHTTPExchange::NotSecureErrorCode);
    QVERIFY2(error.localizedDescription().contains(QStringLiteral("cart.lab.invalid")), qPrintable(error.localizedDescription()));
    QVERIFY(lab->uploadFinishedURL().isEmpty());
}

void tst_ZuvantKORBProtocol::answerEvaluation_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<bool>("successful");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("message");
    // Code 0 means success, and the code is then reported as empty, not as "0".
    QTest::newRow("code 0") << QByteArray("<login_response><error code=\"0\" message=\"\"/></login_response>") << true
                            << "" << "";
    QTest::newRow("refused") << QByteArray("<login_response><error code=\"17\" message=\"unknown user\"/></login_response>")
                             << false << "17" << "unknown user";
    // Only a single error element is evaluated; with two, neither code is taken and the answer
    // counts as successful.
    QTest::newRow("two errors count for nothing")
        << QByteArray("<login_response><error code=\"1\"/><error code=\"2\"/></login_response>") << true << "" << "";
    // An error counts only beneath a login_response root, so code 5 is ignored here.
    QTest::newRow("other root") << QByteArray("<answer><error code=\"5\"/></answer>") << true << "" << "";
    // A document that cannot be parsed is a failure without code or message, so callers cannot
    // rely on an error code to detect one.
    QTest::newRow("no document") << QByteArray("<login_response><error") << false << "" << "";
    QTest::newRow("empty") << QByteArray() << false << "" << "";
}

void tst_ZuvantKORBProtocol::answerEvaluation()
{
    QFETCH(QByteArray, answer);
    QFETCH(bool, successful);
    QFETCH(QString, code);
    QFETCH(QString, message);
    ZuvantLoginResponse response;
    response.setXmlData(answer);
    QCOMPARE(response.isSuccessful(), successful);
    QCOMPARE(response.errorCode(), code);
    QCOMPARE(response.errorMessage(), message);
}

void tst_ZuvantKORBProtocol::cartPageAfterUpload()
{
    // Needs no lab and no log-in: the address, session and order that a log-in and an upload would
    // leave behind are set by hand.
    ZuvantKORBProtocol lab;
    FinishDelegate delegate;
    lab.setUploadDelegate(&delegate);
    lab.setUploadFinishedURL(QStringLiteral("https://lab.example/cart?order=%OrderID%&session=%SessionID%"));
    lab.setZuvantSessionID(QStringLiteral("abc"));
    lab.setCurrentOrderID(815);
    lab.uploadFinishedSuccessfully(815);
    QVERIFY(delegate.success);
    const QVariantMap info = delegate.info.toMap();
    // Both placeholders are filled: %OrderID% becomes 815 and %SessionID% becomes abc. The
    // delegate gets the finished address along with the order number.
    QCOMPARE(info.value(QStringLiteral("openURL")).toUrl(), QUrl(QStringLiteral("https://lab.example/cart?order=815&session=abc")));
    QCOMPARE(info.value(QStringLiteral("orderID")).toInt(), 815);
    // -1 stands for no current order; the end of the upload resets it.
    QCOMPARE(lab.currentOrderID(), -1);
}

void tst_ZuvantKORBProtocol::uploadWithoutCartPage()
{
    ZuvantKORBProtocol lab;
    FinishDelegate delegate;
    lab.setUploadDelegate(&delegate);
    lab.setCurrentOrderID(815);
    // No cart address was set, so the upload's end is reported as a failure with code 9995,
    // although the method called is the one for success.
    lab.uploadFinishedSuccessfully(815);
    QVERIFY(!delegate.success);
    QCOMPARE(delegate.code, 9995);
    // The order is cleared on this path as well, so a failed end does not leave 815 as the current
    // order.
    QCOMPARE(lab.currentOrderID(), -1);
}

QTEST_MAIN(tst_ZuvantKORBProtocol)
#include "tst_ZuvantKORBProtocol.moc"
