#include "DODITestSupport.h"

#include "protocols/http/LMHTTPExchange.h"

#include "core/BRPreferences.h"
#include "helpers/LMError.h"
#include "helpers/LMLog.h"
#include "helpers/XMLTree.h"
#include "support/TestSupport.h"

#include <QtTest>

class tst_DODICore : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test finds the private slots by itself. initTestCase runs once, while init and cleanup
    // run around every test function and, for data-driven tests, around every row.
    void initTestCase();
    void init();
    void cleanup();

    void documentWithoutBodyOrAttributes();
    void enteredTextComesBackAsEntered();
    void headErrorKeepsReply();
    void emptyErrorCodeIsSuccess();
    // The _data suffix ties this slot to noConnection: Qt Test calls it first and then runs the
    // test once per row. Renaming one of the pair without the other breaks the link.
    void noConnection_data();
    void noConnection();
    void untrustedLabIsNoSecureConnection();
    void replyWithoutDoctypeIsRefused();
    void tlsWithTrustedLab();
    void urlWithoutSchemeGoesOverTLS_data();
    void urlWithoutSchemeGoesOverTLS();
    void handshakeKeepsURLs_data();
    void handshakeKeepsURLs();
    void secretsNeverReachLogOrConsole();
    void defaultControllerUsesTLS();

private:
    std::unique_ptr<TemporaryHome> m_home;
    // Key of the running test at the lab. The same value has to go into the controller URL,
    // setSwitches and lastRecord, or the test would configure or read someone else's traffic.
    QString m_name;
};

void tst_DODICore::initTestCase()
{
    // A failure here makes Qt Test skip all test functions, so a lab that did not start gives one
    // clear message instead of many connection errors.
    QVERIFY2(FakeLab::shared().isRunning(), "the fake lab did not start");
}

void tst_DODICore::init()
{
    // The new home is in place before the preferences are reset, so whatever the test stores
    // afterwards is set up against that home.
    m_home = std::make_unique<TemporaryHome>();
    BRPreferences::resetForTests();
    m_name = FakeLab::uniqueName(QString::fromUtf8(QTest::currentTestFunction()));
}

void tst_DODICore::cleanup()
{
    // Undoes the short timeouts of noConnection and the CA file set by the TLS tests, even when a
    // test stopped early at a failed check. The logger is released while the temporary home still
    // exists.
    LMHTTPExchange::resetTimeouts();
    LMLog::releaseSharedLogger();
    m_home.reset();
    BRPreferences::resetForTests();
}

void tst_DODICore::documentWithoutBodyOrAttributes()
{
    DODICore core;
    core.setDocumentTypeDefinitionURL(QStringLiteral("https://lab.example/dodi2.0/dtd"));
    // The document type address is the configured URL plus "/ping_request.dtd". Empty attributes
    // still leave the space after the element name, and an empty body still leaves the line break
    // between the tags.
    const QString expected = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                            "<!DOCTYPE ping_request SYSTEM \"https://lab.example/dodi2.0/dtd/ping_request.dtd\">\n"
                                            "<ping_request >\n</ping_request>\n");
    QCOMPARE(core.documentForRequest(QStringLiteral("ping_request"), QString(), QString()), expected);

    // And the lab receives exactly that.
    core.setControllerURL(FakeLab::controllerURL(FakeLab::shared().http(), m_name));
    Error error;
    QVERIFY(core.xmlForRequest(QStringLiteral("ping_request"), QString(), &error));
    QCOMPARE(FakeLab::shared().lastRecord(m_name).value(QStringLiteral("body")).toString(), expected);
}

void tst_DODICore::enteredTextComesBackAsEntered()
{
    const std::unique_ptr<DODICore> core = labCore(m_name);
    QCOMPARE(core->login_request(QStringLiteral("anna@example.org"), QStringLiteral("kiwi-7")), 0);
    QVariantMap user;
    // Fetches the whole user record first, because the change request sends the map back with only
    // the company name replaced and the password added.
    core->userinfo_request(&user);
    const QString entered = QStringLiteral("Tom & <Jerry> \"Ltd\"");
    user.insert(QStringLiteral("company_name"), entered);
    user.insert(QStringLiteral("pwd"), QStringLiteral("kiwi-7"));
    QCOMPARE(core->userchange_request(user), 0);
    // In element text &, < and > must be escaped, whereas the double quotes go out as they are.
    QVERIFY(FakeLab::shared().lastRecord(m_name).value(QStringLiteral("body")).toString().contains(
        QStringLiteral("<company_name>Tom &amp; &lt;Jerry&gt; \"Ltd\"</company_name>")));

    // A fresh map, so the name compared below can only come from the lab's reply and not from the
    // value entered above.
    QVariantMap readBack;
    QCOMPARE(core->userinfo_request(&readBack), 0);
    QCOMPARE(readBack.value(QStringLiteral("company_name")).toString(), entered);
}

void tst_DODICore::headErrorKeepsReply()
{
    const std::unique_ptr<DODICore> core = labCore(m_name);
    Error error;
    // The session ID is valid and only the password is wrong, so the lab answers with a
    // well-formed reply whose head carries an error. The caller must get both: the tree as return
    // value and the error through the pointer.
    const XMLTreePtr reply = core->xmlForRequest(
        QStringLiteral("login_request"),
        QStringLiteral("<ocsid>%1</ocsid><login>anna@example.org</login><pwd>pear</pwd>").arg(core->sessionID()), &error);
    QVERIFY(reply);
    QCOMPARE(error.domain(), QStringLiteral("TMSErrorDomain"));
    QCOMPARE(error.code(), 10);
    QCOMPARE(error.userInfo().value(QStringLiteral("text")).toString(), QStringLiteral("e-mail or password wrong"));
    // Children count from zero, so login_response has to be the third child of the returned tree.
    QCOMPARE(reply->childAtIndex(2)->name(), QStringLiteral("login_response"));
}

void tst_DODICore::emptyErrorCodeIsSuccess()
{
    DODICore core;
    core.setControllerURL(QStringLiteral("https://lab.example/dodi2.0/controller"));
    // The poster takes the place of the network and returns a fixed reply. Its errorcode element
    // is present but empty, which must count as success even though errortext is filled.
    core.setPoster([](const QUrl &, const QString &) {
        return XMLTree::treeWithData("<?xml version=\"1.0\"?>\n<!DOCTYPE x_response SYSTEM \"x.dtd\">\n"
                                     "<x_response><head><errorcode></errorcode><errortext>ignored</errortext></head>"
                                     "<content/></x_response>");
    });
    // A recognisable error set beforehand shows that a successful request leaves the caller's
    // error alone, rather than clearing or overwriting it.
    const Error untouched(QStringLiteral("marker"), 7);
    Error error = untouched;
    QVERIFY(core.xmlForRequest(QStringLiteral("x_request"), QString(), &error));
    QCOMPARE(error, untouched);
}

void tst_DODICore::noConnection_data()
{
    QTest::addColumn<QVariantMap>("switches");
    QTest::addColumn<QString>("base");
    // Each row breaks the exchange at a different point, yet all must end in the same error. The
    // last row has no base URL, so the request has nowhere to go.
    const FakeLab &lab = FakeLab::shared();
    QTest::newRow("malformed XML") << QVariantMap{{QStringLiteral("malformed"), true}} << lab.http();
    QTest::newRow("error status with a page") << QVariantMap{{QStringLiteral("http_error"), 500}} << lab.http();
    QTest::newRow("empty reply") << QVariantMap{{QStringLiteral("empty_reply"), true}} << lab.http();
    QTest::newRow("reply cut short") << QVariantMap{{QStringLiteral("cut_reply_after"), 100}} << lab.http();
    QTest::newRow("request cut") << QVariantMap{{QStringLiteral("cut_request_after"), 10}} << lab.http();
    QTest::newRow("late reply") << QVariantMap{{QStringLiteral("late"), 120}} << lab.http();
    QTest::newRow("no controller URL") << QVariantMap() << QString();
}

void tst_DODICore::noConnection()
{
    QFETCH(QVariantMap, switches);
    QFETCH(QString, base);
    // Short limits keep the "late reply" row quick: its switch asks for 120, well above both 30
    // and 2.
    LMHTTPExchange::setTimeouts(30, 2);
    QVERIFY(FakeLab::shared().setSwitches(m_name, switches));
    DODICore core;
    // An empty base must stay an empty URL. Passing it through controllerURL would add the test
    // name and no longer test the unset case.
    core.setControllerURL(base.isEmpty() ? QString() : FakeLab::controllerURL(base, m_name));
    Error error;
    QCOMPARE(core.xmlForRequest(QStringLiteral("dodi2_request"), QString(), &error), nullptr);
    QCOMPARE(error.domain(), QStringLiteral("TMSErrorDomain"));
    QCOMPARE(error.code(), 1000);
    QCOMPARE(error.userInfo().value(QStringLiteral("text")).toString(), QStringLiteral("no connection"));
}

void tst_DODICore::untrustedLabIsNoSecureConnection()
{
    // The lab's CA is not trusted: the error says so and names the lab, not a lost connection.
    DODICore core;
    // Unlike tlsWithTrustedLab, this test sets no CA file in the preferences, so the certificate
    // check has to fail.
    core.setControllerURL(FakeLab::controllerURL(FakeLab::shared().https(), m_name));
    Error error;
    QCOMPARE(core.xmlForRequest(QStringLiteral("dodi2_request"), QString(), &error), nullptr);
    QCOMPARE(error.domain(), LMError::Domain);
    QCOMPARE(error.code(), LMHTTPExchange::NotSecureErrorCode);
    // The authority is host and port without scheme or path. Both the description and the recovery
    // suggestion must contain it.
    const QString lab = QUrl(FakeLab::shared().https()).authority();
    QVERIFY2(error.localizedDescription().contains(QStringLiteral("secure")) && error.localizedDescription().contains(lab),
             qPrintable(error.localizedDescription()));
    QVERIFY(error.localizedRecoverySuggestion().contains(lab));
}

void tst_DODICore::replyWithoutDoctypeIsRefused()
{
    const std::unique_ptr<DODICore> core = labCore(m_name);
    // Set only after labCore has opened the session, so that the setup gets normal replies and
    // just the requests below lose their document type.
    QVERIFY(FakeLab::shared().setSwitches(m_name, {{QStringLiteral("no_doctype"), true}}));
    Error error;
    // The lab answered error 2, but without the document type its head is not
    // where DODI reads it, so the reply used to pass as a success.
    QCOMPARE(core->xmlForRequest(QStringLiteral("login_request"), QStringLiteral("<pwd>x</pwd>"), &error), nullptr);
    QCOMPARE(error.code(), 1000);
    QVERIFY2(error.localizedDescription().contains(QStringLiteral("the reply has no document type")),
             qPrintable(error.localizedDescription()));
    // The list requests have no error argument here; they report the refused reply by returning
    // -1.
    QCOMPARE(core->articlelist_request(), -1);
    QCOMPARE(core->countrylist_request(), -1);
    QCOMPARE(core->transferlist_request(true), -1);
}

void tst_DODICore::tlsWithTrustedLab()
{
    // Has to come before labCore, which already talks to the lab over TLS while it sets up the
    // session.
    BRPreferences::preferences()->setValue(FakeLab::shared().caFile(), LMHTTPExchange::CAFileSettingKey);
    const std::unique_ptr<DODICore> core = labCore(m_name, true, FakeLab::shared().https());
    QVERIFY(core->controllerURL().startsWith(QStringLiteral("https://localhost:")));
    QCOMPARE(core->sessionID(), QStringLiteral("S0001-0"));
}

void tst_DODICore::urlWithoutSchemeGoesOverTLS_data()
{
    QTest::addColumn<QString>("configured");
    QTest::addColumn<QString>("posted");
    // Only a missing scheme is filled in, with https. A scheme that is given stays, including
    // http, and so does an explicit port such as 8443.
    QTest::newRow("no scheme") << "lab.example/dodi2.0/controller" << "https://lab.example/dodi2.0/controller";
    QTest::newRow("https") << "https://lab.example:8443/c" << "https://lab.example:8443/c";
    QTest::newRow("http stays") << "http://lab.example/c" << "http://lab.example/c";
}

void tst_DODICore::urlWithoutSchemeGoesOverTLS()
{
    QFETCH(QString, configured);
    QFETCH(QString, posted);
    DODICore core;
    core.setControllerURL(configured);
    QUrl seen;
    // Records the URL that would be posted to and returns no reply. The request therefore fails,
    // which does not matter here, as only the URL is compared.
    core.setPoster([&seen](const QUrl &url, const QString &) {
        seen = url;
        return nullptr;
    });
    Error error;
    core.xmlForRequest(QStringLiteral("x_request"), QString(), &error);
    QCOMPARE(seen.toString(), posted);
}

void tst_DODICore::handshakeKeepsURLs_data()
{
    QTest::addColumn<QVariantMap>("switches");
    QTest::addColumn<bool>("keepsDocumentTypes");
    QTest::newRow("reply names http while https is configured")
        << QVariantMap{{QStringLiteral("handshake_scheme"), QStringLiteral("http")}} << true;
    // With url left out the lab still names its dtd_url, and that one is adopted: the flag is
    // false here, while the other two rows keep the configured document type URL.
    QTest::newRow("reply without url") << QVariantMap{{QStringLiteral("handshake_omit"), QStringList{QStringLiteral("url")}}}
                                       << false;
    QTest::newRow("reply without dtd_url")
        << QVariantMap{{QStringLiteral("handshake_omit"), QStringList{QStringLiteral("dtd_url")}}} << true;
}

void tst_DODICore::handshakeKeepsURLs()
{
    QFETCH(QVariantMap, switches);
    QFETCH(bool, keepsDocumentTypes);
    BRPreferences::preferences()->setValue(FakeLab::shared().caFile(), LMHTTPExchange::CAFileSettingKey);
    QVERIFY(FakeLab::shared().setSwitches(m_name, switches));
    const QString configured = FakeLab::controllerURL(FakeLab::shared().https(), m_name);
    const QString lab = FakeLab::prefixed(FakeLab::shared().https(), m_name);
    DODICore core;
    core.setControllerURL(configured);
    // Deliberately different from the address the lab names, so the comparison below can tell a
    // kept URL from an adopted one.
    core.setDocumentTypeDefinitionURL(QStringLiteral("https://configured.example/dtd"));
    Error error;
    QCOMPARE(core.dodi2_request(&error), 0);
    // Kept: the lab names an http URL or none (the one it names otherwise is the configured one).
    QCOMPARE(core.controllerURL(), configured);
    QCOMPARE(core.documentTypeDefinitionURL(),
             keepsDocumentTypes ? QStringLiteral("https://configured.example/dtd") : lab + QStringLiteral("/dodi2.0/dtd"));
    // The session still reaches the lab through the kept URL.
    QCOMPARE(core.session_request(&error), 0);
}

void tst_DODICore::secretsNeverReachLogOrConsole()
{
    LMLog::sharedLogger()->setLogLevel(LMLog::Trace);
    LMLog::sharedLogger()->setLogToFile(true);
    // Capturing starts before labCore, so the output of the handshake and session requests is
    // searched for secrets too.
    ConsoleCapture console;
    const std::unique_ptr<DODICore> core = labCore(m_name);
    core->setVerbose(true);
    // The list needs the session ID, so it can only be built once labCore has opened the session.
    const QStringList secrets = {QStringLiteral("kiwi-7"), QStringLiteral("Bello"), core->sessionID(),
                                 QStringLiteral("4111111111111111"), QStringLiteral("482-cvv"), QStringLiteral("DE89370400440532013000")};
    QCOMPARE(core->login_request(QStringLiteral("anna@example.org"), QStringLiteral("kiwi-7")), 0);
    QCOMPARE(core->secanswer_request(QStringLiteral("Bello"), QStringLiteral("anna@example.org")), 0);
    QVariantMap user;
    core->userinfo_request(&user); // the reply carries the security answer
    QCOMPARE(user.value(QStringLiteral("sec_answer")).toString(), QStringLiteral("Bello"));
    Error error;
    core->xmlForRequest(QStringLiteral("payment_request"),
                        QStringLiteral("<ocsid>%1</ocsid><cc_number>4111111111111111</cc_number>"
                                       "<cc_validation_code>482-cvv</cc_validation_code>"
                                       "<debit_account_number>DE89370400440532013000</debit_account_number>")
                            .arg(core->sessionID()),
                        &error);
    // The log file is read only after the logger has been released.
    LMLog::releaseSharedLogger();
    const QString consoleText = console.text();
    const QString logText = QString::fromUtf8(testsupport::readFile(LMLog::logFilePath()));

    QVERIFY(!logText.isEmpty());
    for (const QString &text : {consoleText, logText}) {
        // Absence alone would also hold if nothing had been logged. The loop after this one
        // therefore demands each element with its value masked, as in <pwd>***</pwd>, in both the
        // console text and the log file.
        for (const QString &secret : secrets)
            QVERIFY2(!text.contains(secret), qPrintable(secret));
        for (const char *element : {"pwd", "sec_answer", "ocsid", "cc_number", "cc_validation_code", "debit_account_number"})
            QVERIFY2(text.contains(QStringLiteral("<%1>***</%1>").arg(QLatin1String(element))), element);
    }
    QVERIFY(consoleText.contains(QStringLiteral("Request is ")));
    QVERIFY(consoleText.contains(QStringLiteral("Response: ")));
}

void tst_DODICore::defaultControllerUsesTLS()
{
    QCOMPARE(DODICore::defaultControllerURL(QStringLiteral("orders.lab.example")),
             QStringLiteral("https://orders.lab.example/dodi2.0/controller"));
    // Without a host the result is an empty string, not a URL with the host missing.
    QCOMPARE(DODICore::defaultControllerURL(QString()), QString());
}

// Runs the tests with a core application only, so no display is needed. The moc include after it
// is required because the Q_OBJECT class is declared in a .cpp file.
QTEST_GUILESS_MAIN(tst_DODICore)
#include "tst_DODICore.moc"
