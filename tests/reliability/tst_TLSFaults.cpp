// TLS faults in every lab exchange that goes over https: a certificate for
// another host, one of an unknown CA, an expired one, a reply that names an
// http address, and a redirect to plain http. Each is refused with an error
// that says the connection was not secure and names the lab, and no request
// reaches the lab's plain HTTP port.
#include "reliability/ReliabilitySupport.h"

#include "model/protocol/ProtocolTestSupport.h"
#include "protocols/dodi/DODITestSupport.h"
#include "protocols/dodi/OrderTestSupport.h"
#include "protocols/korb/KORBTestSupport.h"
#include "update/UpdateTestSupport.h"

#include "protocols/dodi/DODIProtocol.h"
#include "protocols/http/LMHTTPExchange.h"
#include "protocols/korb/ZuvantKORBProtocol.h"
#include "update/LMUpdateController.h"

#include "core/BRBundleKeys.h"
#include "core/BRPreferences.h"
#include "helpers/LMLog.h"
#include "model/cart/BRPrintsCartItem.h"
#include "model/cart/BRShoppingCart.h"
#include "model/cart/LMOrderImages.h"
#include "model/protocol/TMSProtocolDelegate.h"

#include <QDialog>
#include <QLabel>
#include <QRegularExpression>
#include <QtTest>

#include <random>

namespace {

constexpr int kTimeout = 60000;

const QString kOtherHost = QStringLiteral("certificate for another host");
const QString kUnknownCA = QStringLiteral("certificate of an unknown CA");
const QString kExpired = QStringLiteral("expired certificate");
const QString kRedirect = QStringLiteral("redirect to http");
const QString kReplyURL = QStringLiteral("http address in a reply");

// The TLS base a fault case reaches, and the lab its error must name.
struct Fault
{
    QString base;
    QString lab; // host:port
};

Fault faultFor(const QString &kind)
{
    const FakeLab &lab = FakeLab::shared();
    const QString base = kind == kOtherHost ? lab.httpsOtherHost()
                         : kind == kUnknownCA ? lab.httpsUnrelated()
                         : kind == kExpired   ? lab.httpsExpired()
                                              : lab.https();
    return {base, QUrl(base).authority()};
}

bool isCertificateFault(const QString &kind)
{
    return kind == kOtherHost || kind == kUnknownCA || kind == kExpired;
}

int g_redirectStatus = 0;

// The switch that redirects, with a status the seed picks (302 or 307).
QVariantMap redirectSwitch(const QString &requestKind = {})
{
    static std::mt19937_64 rng(reliability::seed() ^ 0x746c73ULL);
    const int status = g_redirectStatus = rng() % 2 ? 302 : 307;
    if (requestKind.isEmpty())
        return {{QStringLiteral("redirect_http"), status}};
    return {{QStringLiteral("redirect_http"),
             QVariantMap{{QStringLiteral("target"), QVariantMap{{QStringLiteral("kind"), requestKind}}},
                         {QStringLiteral("value"), status}}}};
}

// The case as a failure message names it, so that it can be repeated.
QString describe(const QString &fault)
{
    QString text = fault + QStringLiteral(" (seed %1").arg(reliability::seed());
    if (fault == kRedirect)
        text += QStringLiteral(", status %1").arg(g_redirectStatus);
    return text + QStringLiteral("): ");
}

// Requests of the prefix that reached the plain HTTP port (it names itself in Host).
QStringList plainRequests(const QString &name)
{
    const QString plain = QUrl(FakeLab::shared().http()).authority();
    QStringList found;
    for (const QVariant &value : FakeLab::shared().records(name)) {
        const QVariantMap record = value.toMap();
        if (FakeLab::header(record, QStringLiteral("Host")) == plain)
            found << record.value(QStringLiteral("method")).toString() + u' ' + record.value(QStringLiteral("path")).toString();
    }
    return found;
}

// Empty when the error says the connection was not secure and names the lab; else what is wrong.
QString unclearError(const Error &error, const QString &lab)
{
    const QString text = error.localizedDescription() + u'\n' + error.localizedRecoverySuggestion();
    static const QRegularExpression secure(QStringLiteral("secure|encrypt|sicher|verschlüssel"),
                                           QRegularExpression::CaseInsensitiveOption);
    if (error.isNull())
        return QStringLiteral("no error");
    if (!text.contains(secure) || !text.contains(lab))
        return QStringLiteral("unclear error (%1 %2): %3").arg(error.domain()).arg(error.code()).arg(text);
    return {};
}

// A KORB session at the lab over TLS.
bool openTLSSession(KORBProtocol &protocol, const QString &name)
{
    korbtest::configure(protocol, name);
    protocol.attributes()->insert(KORBServiceURLKey,
                                  FakeLab::prefixed(FakeLab::shared().https(), name) + QStringLiteral("/korb/service"));
    Error error;
    protocol.createSession(&error);
    return error.isNull() && protocol.session().has_value();
}

class UploadDelegate : public TMSProtocolDelegate
{
public:
    void protocolUploadFinishedSuccessfully(bool success, const Error *error, const QVariant &) override
    {
        finished = true;
        succeeded = success;
        this->error = error ? *error : Error();
    }
    bool finished = false;
    bool succeeded = false;
    Error error;
};

} // namespace

class tst_TLSFaults : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void dodiHandshake_data();
    void dodiHandshake();
    void dodiCall_data();
    void dodiCall();
    void dodiUpload_data();
    void dodiUpload();
    void korbCall_data();
    void korbCall();
    void korbUpload_data();
    void korbUpload();
    void labLogin_data();
    void labLogin();
    void updateCheck_data();
    void updateCheck();

private:
    static void addRows(bool withReplyURL);
    // The common end of every case: nothing reached the plain port, no secret leaked.
    void finishCase(reliability::Tally &tally, const QString &where, QStringList secrets);
    void trustLab();

    std::unique_ptr<TemporaryEdition> m_edition;
    std::unique_ptr<ConsoleCapture> m_console;
    QString m_name;
};

void tst_TLSFaults::initTestCase()
{
    QVERIFY2(FakeLab::shared().isRunning(), "the fake lab did not start");
    QVERIFY2(!FakeLab::shared().httpsExpired().isEmpty(), "the fake lab has no expired certificate");
}

void tst_TLSFaults::init()
{
    m_name = FakeLab::uniqueName(QStringLiteral("tls"));
    m_edition = std::make_unique<TemporaryEdition>(QVariantMap{
        {BRBundleExternalLoginURL, QString()},
        {LMBundleZuvantAccountPassword, QStringLiteral("derived-7731")},
        {LMBundleZuvantEmailSuffix, QStringLiteral("@derived.lab.invalid")}});
    trustLab();
    LMHTTPExchange::setTimeouts(10, 10);
    LMLog::sharedLogger()->setLogLevel(LMLog::Trace);
    m_console = std::make_unique<ConsoleCapture>();
}

void tst_TLSFaults::cleanup()
{
    m_console.reset();
    LMHTTPExchange::resetTimeouts();
    LMLog::releaseSharedLogger();
    m_edition.reset();
}

void tst_TLSFaults::trustLab()
{
    BRPreferences::preferences()->setValue(FakeLab::shared().caFile(), LMHTTPExchange::CAFileSettingKey);
}

void tst_TLSFaults::addRows(bool withReplyURL)
{
    QTest::addColumn<QString>("fault");
    for (const QString &kind : {kOtherHost, kUnknownCA, kExpired, kRedirect})
        QTest::newRow(qPrintable(kind)) << kind;
    if (withReplyURL)
        QTest::newRow(qPrintable(kReplyURL)) << kReplyURL;
}

void tst_TLSFaults::finishCase(reliability::Tally &tally, const QString &where, QStringList secrets)
{
    const QStringList plain = plainRequests(m_name);
    QVERIFY2(plain.isEmpty(), qPrintable(describe(where) + QStringLiteral("in clear: ") + plain.join(QStringLiteral(", "))));
    tally.survived();

    reliability::Tally secretTally(QStringLiteral("secrets under faults"));
    secretTally.injected();
    secrets += reliability::PlantedSecrets::all();
    secrets.removeAll(QString());
    LMLog::releaseSharedLogger();
    const QString log = m_console->text();
    const QStringList leaked = reliability::leakedSecrets(secrets, log, {qEnvironmentVariable("HOME"), m_edition->path()});
    QVERIFY2(leaked.isEmpty(), qPrintable(describe(where) + leaked.join(u'\n')));
    secretTally.survived();
}

// The handshake: the configured controller's certificate is refused or it
// redirects; a handshake naming an http controller is not followed.
void tst_TLSFaults::dodiHandshake_data()
{
    addRows(true);
}

void tst_TLSFaults::dodiHandshake()
{
    QFETCH(QString, fault);
    reliability::Tally tally(QStringLiteral("tls"));
    const Fault target = faultFor(fault);
    if (fault == kRedirect)
        QVERIFY(FakeLab::shared().setSwitches(m_name, redirectSwitch()));
    if (fault == kReplyURL)
        QVERIFY(FakeLab::shared().setSwitches(m_name, {{QStringLiteral("handshake_scheme"), QStringLiteral("http")}}));
    DODICore core;
    const QString configured = FakeLab::controllerURL(target.base, m_name);
    core.setControllerURL(configured);
    tally.injected();
    Error error;
    const int code = core.dodi2_request(&error);
    if (fault == kReplyURL) {
        // The http address of the reply is not taken; the session goes on over TLS.
        QCOMPARE(code, 0);
        QCOMPARE(core.controllerURL(), configured);
        QCOMPARE(core.session_request(&error), 0);
        QVERIFY(core.sessionID().size() > 0);
    } else {
        QVERIFY(code != 0);
        const QString problem = unclearError(error, target.lab);
        QVERIFY2(problem.isEmpty(), qPrintable(describe(fault) + problem));
    }
    finishCase(tally, fault, {core.sessionID()});
}

// A call that carries the password, after a handshake that moved the controller to the faulty port.
void tst_TLSFaults::dodiCall_data()
{
    addRows(false);
}

void tst_TLSFaults::dodiCall()
{
    QFETCH(QString, fault);
    reliability::Tally tally(QStringLiteral("tls"));
    const Fault target = faultFor(fault);
    DODICore core;
    core.setControllerURL(FakeLab::controllerURL(FakeLab::shared().https(), m_name));
    Error error;
    QCOMPARE(core.dodi2_request(&error), 0);
    QCOMPARE(core.session_request(&error), 0);
    const QString session = core.sessionID();
    if (fault == kRedirect) {
        QVERIFY(FakeLab::shared().setSwitches(m_name, redirectSwitch()));
    } else {
        QVERIFY(FakeLab::shared().setSwitches(m_name, {{QStringLiteral("reply_base"), target.base}}));
        QCOMPARE(core.dodi2_request(&error), 0);
        QVERIFY2(core.controllerURL().startsWith(target.base), qPrintable(core.controllerURL()));
    }
    tally.injected();
    Error callError;
    QVERIFY(core.login_request(QStringLiteral("anna@example.org"), reliability::PlantedSecrets::password()) != 0);
    // login_request reports through its code; the error of the exchange comes with xmlForRequest.
    QCOMPARE(core.xmlForRequest(QStringLiteral("userinfo_request"), QStringLiteral("<ocsid>%1</ocsid>").arg(session),
                                &callError),
             nullptr);
    const QString problem = unclearError(callError, target.lab);
    QVERIFY2(problem.isEmpty(), qPrintable(describe(fault) + problem));
    finishCase(tally, fault, {session});
}

// The DODI upload: the upload control names an upload address on the faulty
// port, redirects the upload, or names an http upload address.
void tst_TLSFaults::dodiUpload_data()
{
    addRows(true);
}

void tst_TLSFaults::dodiUpload()
{
    QFETCH(QString, fault);
    reliability::Tally tally(QStringLiteral("tls"));
    const Fault target = faultFor(fault);
    const QString folder = m_edition->path() + QStringLiteral("/order");
    QDir().mkpath(folder);
    DODIProtocol protocol;
    DODICore &core = protocol.core();
    core.setControllerURL(FakeLab::controllerURL(FakeLab::shared().https(), m_name));
    Error error;
    QCOMPARE(core.dodi2_request(&error), 0);
    QCOMPARE(core.session_request(&error), 0);
    core.setOrderImageFolder(folder);

    // One print of one picture.
    BRShoppingCart cart;
    cart.setGroup(TMSProductPrints);
    const BRProductPtr root = ordertest::node(nullptr, QStringLiteral("root"));
    const BRProductPtr group = ordertest::node(root, TMSProductPrints);
    cart.addPrintObject(ordertest::node(group, QStringLiteral("10x15"), QStringLiteral("art-10x15")));
    QVariantMap image = orderimages::record(QStringLiteral("/pictures/0.jpg"), ordertest::picture(folder + QStringLiteral("/0_0.jpg")));
    image.insert(QStringLiteral("count"), 1);
    cart.prints().last()->setOrderImages({image});
    protocol.createOrderForCart(&cart, &error);
    QVERIFY2(error.isNull() && !protocol.orderID().isEmpty(), qPrintable(error.localizedDescription()));

    if (fault == kRedirect)
        QVERIFY(FakeLab::shared().setSwitches(m_name, redirectSwitch(QStringLiteral("dodi_upload"))));
    else if (fault == kReplyURL)
        QVERIFY(FakeLab::shared().setSwitches(m_name, {{QStringLiteral("upload_url_scheme"), QStringLiteral("http")}}));
    else
        QVERIFY(FakeLab::shared().setSwitches(m_name, {{QStringLiteral("reply_base"), target.base}}));
    tally.injected();
    UploadDelegate delegate;
    QVERIFY(protocol.startUpload(&delegate, &error).isValid());
    QVERIFY(QTest::qWaitFor([&] { return delegate.finished; }, kTimeout));
    QVERIFY(!delegate.succeeded);
    const QString problem = unclearError(delegate.error, target.lab);
    QVERIFY2(problem.isEmpty(), qPrintable(describe(fault) + problem));
    // No file arrived, over any port.
    const QVariantMap order = FakeLab::shared().orders(m_name).value(protocol.orderID()).toMap();
    QVERIFY(order.value(QStringLiteral("received")).toMap().isEmpty());
    finishCase(tally, fault, {core.sessionID()});
}

// A KORB call that carries the password, to a service on the faulty port or one that redirects.
void tst_TLSFaults::korbCall_data()
{
    addRows(false);
}

void tst_TLSFaults::korbCall()
{
    QFETCH(QString, fault);
    reliability::Tally tally(QStringLiteral("tls"));
    const Fault target = faultFor(fault);
    KORBProtocol protocol;
    QVERIFY(openTLSSession(protocol, m_name));
    Error error;
    const QString session = protocol.session()->value(QStringLiteral("sessionID")).toString();
    if (fault == kRedirect)
        QVERIFY(FakeLab::shared().setSwitches(m_name, redirectSwitch()));
    else
        KORBService::setEndpoint(FakeLab::prefixed(target.base, m_name) + QStringLiteral("/korb/service"));
    tally.injected();
    protocol.loginUser({{TMSUserEmail, QStringLiteral("anna@example.org")},
                        {TMSUserPassword, reliability::PlantedSecrets::password()}},
                       &error);
    const QString problem = unclearError(error, target.lab);
    QVERIFY2(problem.isEmpty(), qPrintable(describe(fault) + problem));
    finishCase(tally, fault, {session});
}

void tst_TLSFaults::korbUpload_data()
{
    addRows(false);
}

void tst_TLSFaults::korbUpload()
{
    QFETCH(QString, fault);
    reliability::Tally tally(QStringLiteral("tls"));
    const Fault target = faultFor(fault);
    KORBProtocol protocol;
    QVERIFY(openTLSSession(protocol, m_name));
    const QString session = protocol.session()->value(QStringLiteral("sessionID")).toString();
    if (fault == kRedirect)
        QVERIFY(FakeLab::shared().setSwitches(m_name, redirectSwitch()));
    tally.injected();
    Error error;
    protocol.uploadFile(session, QStringLiteral("calendar1-Files/File_001.jpg"),
                        testsupport::fixturePath(QStringLiteral("korb/order")),
                        FakeLab::prefixed(target.base, m_name) + QStringLiteral("/korb/upload"), &error);
    const QString problem = unclearError(error, target.lab);
    QVERIFY2(problem.isEmpty(), qPrintable(describe(fault) + problem));
    QVERIFY(FakeLab::shared().controlState(m_name, QStringLiteral("korb_uploads")).toList().isEmpty());
    finishCase(tally, fault, {session});
}

// The lab's log-in server: on the faulty port, redirecting, or naming an http cart page.
void tst_TLSFaults::labLogin_data()
{
    addRows(true);
}

void tst_TLSFaults::labLogin()
{
    QFETCH(QString, fault);
    reliability::Tally tally(QStringLiteral("tls"));
    const Fault target = faultFor(fault);
    // One edition at a time: each puts back what was before it.
    m_console.reset();
    m_edition.reset();
    m_edition = std::make_unique<TemporaryEdition>(QVariantMap{
        {BRBundleExternalLoginURL, FakeLab::prefixed(target.base, m_name) + QStringLiteral("/zuvant/login")},
        {LMBundleZuvantAccountPassword, QStringLiteral("derived-7731")},
        {LMBundleZuvantEmailSuffix, QStringLiteral("@derived.lab.invalid")}});
    trustLab();
    m_console = std::make_unique<ConsoleCapture>();
    ZuvantKORBProtocol protocol;
    QVERIFY(openTLSSession(protocol, m_name));
    const QString session = protocol.session()->value(QStringLiteral("sessionID")).toString();
    if (fault == kRedirect)
        QVERIFY(FakeLab::shared().setSwitches(m_name, redirectSwitch(QStringLiteral("zuvant"))));
    if (fault == kReplyURL) {
        const QString plainCart = QStringLiteral("http://%1/t/%2/cart?order=%OrderID%&session=%SessionID%").arg(target.lab, m_name);
        QVERIFY(FakeLab::shared().setSwitches(m_name, {{QStringLiteral("zuvant_cart_url"), plainCart}}));
    }
    tally.injected();
    // Where the lab answers, the account's own password lets the log-in get as far as the cart page.
    const QString password = fault == kReplyURL ? QStringLiteral("lab-secret-lena") : reliability::PlantedSecrets::password();
    Error error;
    protocol.loginUser({{TMSUsername, QStringLiteral("lena")}, {TMSUserPassword, password}}, &error);
    const QString problem = unclearError(error, target.lab);
    QVERIFY2(problem.isEmpty(), qPrintable(describe(fault) + problem));
    QVERIFY(protocol.uploadFinishedURL().isEmpty());
    finishCase(tally, fault, {session, password, protocol.zuvantSessionID()});
}

// The update check: the service on the faulty port or redirecting, or naming
// http archives. The run's report is its error; the window's page says why.
void tst_TLSFaults::updateCheck_data()
{
    addRows(true);
}

void tst_TLSFaults::updateCheck()
{
    QFETCH(QString, fault);
    reliability::Tally tally(QStringLiteral("tls"));
    const Fault target = faultFor(fault);
    QTemporaryDir folder;
    const QString bundle = folder.filePath(QStringLiteral("Lumaro"));
    makeBundle(bundle);
    const QMap<QString, QString> before = LMUpdate::md5TableFromRootDirectory(bundle);
    if (fault == kRedirect)
        QVERIFY(FakeLab::shared().setSwitches(m_name, redirectSwitch()));
    if (fault == kReplyURL)
        QVERIFY(FakeLab::shared().setSwitches(m_name, {{QStringLiteral("update_offer"), true},
                                                       {QStringLiteral("update_archive_scheme"), QStringLiteral("http")}}));
    RecordingDelegate delegate;
    LMUpdate run(FakeLab::prefixed(target.base, m_name) + QStringLiteral("/update/request"), QStringLiteral("op_de"),
                 QStringLiteral("1.0.0"), QStringLiteral("1.0.0"), QString(), QString(), &delegate);
    run.setBundlePath(bundle);
    run.setPublicKey(labPublicKey());
    tally.injected();
    run.startUpdate();
    QVERIFY(QTest::qWaitFor([&] { return delegate.ended(); }, kTimeout));
    QCOMPARE(delegate.reports.last(),
             fault == kReplyURL ? QStringLiteral("errorInstallingFiles") : QStringLiteral("updateNoConnection"));
    if (fault != kReplyURL) {
        // What the update window shows for the run.
        LMUpdateController window;
        window.updateNoConnection(&run);
        QCOMPARE(window.currentPage(), LMUpdateController::ConnectionErrorPage);
        const QLabel *text = window.window()->findChild<QLabel *>(QStringLiteral("connectionErrorText"));
        QVERIFY(text);
        const QString problem = unclearError(Error::withTexts(QStringLiteral("update"), 1, text->text()), target.lab);
        QVERIFY2(problem.isEmpty(), qPrintable(describe(fault) + problem));
    }
    QCOMPARE(LMUpdate::md5TableFromRootDirectory(bundle), before);
    finishCase(tally, fault, {});
}

QTEST_MAIN(tst_TLSFaults)
#include "tst_TLSFaults.moc"
