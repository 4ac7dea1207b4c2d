// A lab that takes each request and never answers: every lab call of the
// client must end with its protocol's time-out error, report no success and
// store nothing, while the main thread stays responsive. The calls start
// from the main thread the way the order wizard and the sheets start them
// (the protocols' own threads, or a lab-call worker for the calls that are
// synchronous by design) and run side by side, in two rounds (the KORB
// upload apart from the other KORB calls, which share one service address),
// so that the family costs its two slowest calls rather than all of them.
#include "ReliabilitySupport.h"

#include "model/cart/CartTestSupport.h"
#include "protocols/dodi/OrderTestSupport.h"
#include "protocols/korb/KORBTestSupport.h"
#include "update/UpdateTestSupport.h"
#include "order/OrderWizardSupport.h"

#include "protocols/dodi/DODICore.h"
#include "protocols/dodi/DODIProtocol.h"
#include "protocols/http/LMHTTPExchange.h"
#include "protocols/korb/KORBProtocol.h"
#include "protocols/korb/ZuvantKORBProtocol.h"
#include "protocols/korb/ZuvantLoginNames.h"

#include "core/BRBundleKeys.h"
#include "core/BRPreferences.h"
#include "core/LMLocale.h"
#include "helpers/LMError.h"
#include "helpers/LMLog.h"
#include "model/cart/BRShoppingCart.h"
#include "model/cart/LMOrderImages.h"
#include "model/protocol/TMSProtocolDelegate.h"
#include "platform/Error.h"
#include "platform/MainThread.h"
#include "preferences/LMProtocolWork.h"
#include "support/FakeLab.h"
#include "support/TestSupport.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QThreadPool>
#include <QtTest>

#include <algorithm>
#include <random>

namespace {

const QString Family = QStringLiteral("silent server");
const QString SecretsFamily = QStringLiteral("secrets under faults");
// The shortest the settings allow. libcurl judges the speed over its last
// five seconds, so a lab that went quiet after the request is given up on
// some six seconds after the last byte moved.
constexpr int LowSpeedSeconds = 1;
constexpr int ConnectSeconds = 5;
// Generous: every call should end after about one time-out (a KORB upload
// tries a file three times, some twenty seconds).
constexpr int EndLimitMs = 90000;
// A call that waits for the silent lab on the main thread blocks it for a
// whole time-out, seconds, while a loaded two-core machine has shown gaps
// over 100 ms from scheduling alone: the main thread is judged against the
// wait itself (reliability::WaitWatch), never against a fixed limit.

const QString Customer = QStringLiteral("anna@example.org");
const QStringList KORBFiles{"File_001.jpg", "File_002.jpg", "File_003.jpg", "File_004.jpg"};

// What one call left behind, written on whichever thread ran it and read on
// the main thread once it ended.
struct Outcome
{
    bool ended = false;
    bool success = false;
    Error error;
    int finishes = 0;
    QStringList notes; // what a call left that it should not have
};
using OutcomePtr = std::shared_ptr<Outcome>;

// The upload's reports, each checked to arrive on the main thread.
class UploadDelegate : public TMSProtocolDelegate
{
public:
    explicit UploadDelegate(OutcomePtr outcome) : m_outcome(std::move(outcome)) {}
    void protocolUploadFinishedSuccessfully(bool success, const Error *error, const QVariant &) override
    {
        if (!platform::isMainThread())
            m_outcome->notes << QStringLiteral("finish reported off the main thread");
        m_outcome->success = m_outcome->success || success;
        if (error)
            m_outcome->error = *error;
        ++m_outcome->finishes;
        m_outcome->ended = true;
    }
    void protocolUploadReachedKiloBytes(qint64, double percent) override
    {
        if (percent > 100.0)
            m_outcome->notes << QStringLiteral("progress %1 %").arg(percent);
    }

private:
    OutcomePtr m_outcome;
};

class UpdateDelegate : public RecordingDelegate
{
public:
    explicit UpdateDelegate(OutcomePtr outcome) : m_outcome(std::move(outcome)) {}
    void updateNoConnection(LMUpdate *run) override
    {
        RecordingDelegate::updateNoConnection(run);
        m_outcome->ended = true;
    }
    void finishedGettingUpdateInformation(LMUpdate *run) override
    {
        RecordingDelegate::finishedGettingUpdateInformation(run);
        m_outcome->success = true;
        m_outcome->ended = true;
    }

private:
    OutcomePtr m_outcome;
};

// One lab call against a prefix of its own.
struct Case
{
    QString label;
    QString name; // the lab prefix
    QString sent; // what the lab must have received (in a request's path or body)
    QVariantMap silent; // the switch that silences the lab for this call
    std::function<void()> start; // on the main thread; must not block
    // The call's own error: domain, code and the words an alert shows.
    QString domain;
    int code = 0;
    QString words;
    // Whether the call stored anything (a session, a user, an order...); empty when not.
    std::function<QString()> leftBehind;
    int recordsBefore = 0; // the lab's records under the prefix before the round
    qint64 startMs = -1; // how long starting the call held the main thread
    OutcomePtr outcome = std::make_shared<Outcome>();
};

// Every file below folder with its SHA-256, but the logs (the one thing a failing call writes).
QMap<QString, QByteArray> filesBelow(const QString &folder)
{
    QMap<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (path.contains(QStringLiteral("log_file")))
            continue;
        files.insert(path, QCryptographicHash::hash(testsupport::readFile(path), QCryptographicHash::Sha256));
    }
    return files;
}

// The session ids and ocsids the lab handed out under the prefix, as the
// client sent them back in its later requests.
QStringList handedOutIDs(const QString &name)
{
    static const QRegularExpression patterns[] = {
        QRegularExpression(QStringLiteral("<session_id>([^<]+)</session_id>")),
        QRegularExpression(QStringLiteral("<ocsid>([^<]+)</ocsid>")),
        QRegularExpression(QStringLiteral("ocsid=\"([^\"]+)\"")),
        QRegularExpression(QStringLiteral("sessionID[^>]*>([^<]+)<")),
        QRegularExpression(QStringLiteral("name=\"KORBSession\"\\r\\n\\r\\n([^\\r]+)\\r"))};
    QStringList ids;
    for (const QVariant &value : FakeLab::shared().records(name)) {
        const QString body = value.toMap().value(QStringLiteral("body")).toString();
        for (const QRegularExpression &pattern : patterns) {
            for (auto it = pattern.globalMatch(body); it.hasNext();) {
                const QString id = it.next().captured(1).trimmed();
                if (id.size() >= 4 && !ids.contains(id))
                    ids << id;
            }
        }
    }
    return ids;
}

} // namespace

class tst_SilentServer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void everyLabCallEndsWithItsTimeOut();
    void wizardPagesPressedWhileTheLabIsSilent();

private:
    // Each sets up its calls (sessions and orders made while the lab still
    // answers) and appends them to m_cases.
    void addDODICases();
    void addKORBUploadCase();
    void addKORBCases();
    void addZuvantCase();
    void addUpdateCase();
    // Four (or count) prints in the shared cart whose order files lie in the order folders.
    void addKORBPrints(int count);
    // Silences the lab for the cases from first on, starts their calls from
    // the main thread and waits for all to end; false when some did not.
    bool runRound(size_t first, reliability::Tally &tally, reliability::Tally &secretsTally);
    Case &newCase(const QString &label, const QString &stem, const QString &sent);
    // A synchronous call run on a lab-call worker of its own, the way the
    // sheets and the wizard's log-in and order steps run them.
    void onWorker(Case &entry, std::function<bool(Error *)> call);
    void onUpload(Case &entry, TMSProtocol *protocol);
    DODIProtocol *dodiProtocol(const QString &name, bool withSession);
    KORBProtocol *korbProtocol(const QString &name);
    // A prints cart of two pictures declared to a DODI lab, paid by a planted card.
    BRShoppingCart *dodiPrintsCart(DODIProtocol *protocol, const QString &folder);
    QString failure(const Case &entry, const QString &what) const;

    std::mt19937_64 m_rng;
    QString m_zuvantName;
    std::unique_ptr<carttest::CartEdition> m_edition;
    std::unique_ptr<ConsoleCapture> m_console;
    std::vector<Case> m_cases;
    std::vector<std::unique_ptr<LMProtocolWork>> m_workers;
    std::vector<std::unique_ptr<TMSProtocol>> m_protocols;
    std::vector<std::unique_ptr<TMSProtocolDelegate>> m_delegates;
    std::vector<std::unique_ptr<BRShoppingCart>> m_carts;
    std::vector<BRProductPtr> m_roots;
    std::unique_ptr<UpdateDelegate> m_updateDelegate;
    std::unique_ptr<LMUpdate> m_update;
    QString m_bundle;
    // The KORB calls of one process share the service address (the last
    // session's), so every KORB call of a round goes to one prefix.
    QString m_korbName;
    QStringList m_secrets;
    QStringList m_started;
    double m_stall = 0;
    // The main thread's figures of each round that was not responsive.
    QStringList m_heldRounds;
};

void tst_SilentServer::initTestCase()
{
    QVERIFY2(FakeLab::shared().isRunning(), "the fake lab did not start");
    m_rng.seed(reliability::seed() ^ 0x5113A7ULL);
    m_zuvantName = FakeLab::uniqueName(QStringLiteral("silent-zuvant"));
    m_edition = std::make_unique<carttest::CartEdition>(QVariantMap{
        {BRBundleExternalLoginURL, FakeLab::prefixed(FakeLab::shared().http(), m_zuvantName) + QStringLiteral("/zuvant/login")},
        {LMBundleZuvantAccountPassword, QStringLiteral("derived-planted-5120")},
        {LMBundleZuvantEmailSuffix, QStringLiteral("@derived.lab.invalid")}});
    // The edition's own words for the lab's errors, as the program has them.
    const QString strings = QStringLiteral("/Resources/English.lproj/Localizable.strings");
    QVERIFY(testsupport::writeFile(m_edition->m_dir.path() + QStringLiteral("/Edition/Contents") + strings,
                                   testsupport::readFile(testsupport::sourceDir() + QStringLiteral("/../resources") + strings)));
    LMLocale::resetForTests({QStringLiteral("en")}); // reads the edition's words afresh
    BRPreferences::preferences()->setValue(FakeLab::shared().caFile(), LMHTTPExchange::CAFileSettingKey);
    // A lab-call worker per call, all at once, also on a machine of two cores.
    QThreadPool::globalInstance()->setMaxThreadCount(qMax(QThreadPool::globalInstance()->maxThreadCount(), 32));
    LMLog::sharedLogger()->setLogLevel(LMLog::Trace);
    LMLog::sharedLogger()->setLogToFile(true);
    m_console = std::make_unique<ConsoleCapture>();
}

void tst_SilentServer::cleanupTestCase()
{
    // No exchange of this process is left waiting on the lab.
    for (const Case &entry : m_cases)
        FakeLab::shared().setSwitches(entry.name, {{QStringLiteral("silent"), QVariant()}});
    m_update.reset();
    m_workers.clear();
    QThreadPool::globalInstance()->waitForDone(60000);
    m_protocols.clear();
    m_delegates.clear();
    m_console.reset();
    LMLog::releaseSharedLogger();
    m_carts.clear();
    m_roots.clear();
    m_edition.reset();
}

Case &tst_SilentServer::newCase(const QString &label, const QString &stem, const QString &sent)
{
    Case entry;
    entry.label = label;
    entry.sent = sent;
    entry.name = stem.isEmpty() ? m_korbName : FakeLab::uniqueName(QStringLiteral("silent-") + stem);
    entry.silent = {{QStringLiteral("silent"), true}};
    entry.domain = TMSErrorDomain;
    entry.leftBehind = [] { return QString(); };
    m_cases.push_back(std::move(entry));
    return m_cases.back();
}

QString tst_SilentServer::failure(const Case &entry, const QString &what) const
{
    return QStringLiteral("%1 (lab prefix %2, seed %3): %4").arg(entry.label, entry.name).arg(reliability::seed()).arg(what);
}

void tst_SilentServer::onWorker(Case &entry, std::function<bool(Error *)> call)
{
    m_workers.push_back(std::make_unique<LMProtocolWork>());
    LMProtocolWork *worker = m_workers.back().get();
    entry.start = [worker, call = std::move(call), outcome = entry.outcome] {
        worker->run([call, outcome]() -> LMProtocolWork::Finish {
            Error error;
            const bool success = call(&error);
            return [outcome, success, error] {
                outcome->success = success;
                outcome->error = error;
                outcome->finishes = 1;
                outcome->ended = true;
            };
        });
    };
}

// The upload runs on the protocol's own thread; its reports come queued to the main thread.
void tst_SilentServer::onUpload(Case &entry, TMSProtocol *protocol)
{
    m_delegates.push_back(std::make_unique<UploadDelegate>(entry.outcome));
    TMSProtocolDelegate *delegate = m_delegates.back().get();
    entry.start = [protocol, delegate, outcome = entry.outcome] {
        Error error;
        if (!protocol->startUpload(delegate, &error).isValid()) {
            outcome->notes << QStringLiteral("the upload did not start: %1").arg(error.code());
            outcome->ended = true;
        }
    };
}

DODIProtocol *tst_SilentServer::dodiProtocol(const QString &name, bool withSession)
{
    m_protocols.push_back(std::make_unique<DODIProtocol>());
    auto *protocol = static_cast<DODIProtocol *>(m_protocols.back().get());
    protocol->core().setControllerURL(FakeLab::controllerURL(FakeLab::shared().https(), name));
    if (withSession) {
        Error error;
        protocol->createSession(&error);
        if (!error.isNull())
            qWarning("no DODI session under %s: %d", qPrintable(name), error.code());
    }
    return protocol;
}

BRShoppingCart *tst_SilentServer::dodiPrintsCart(DODIProtocol *protocol, const QString &folder)
{
    QDir().mkpath(folder);
    m_carts.push_back(std::make_unique<BRShoppingCart>());
    BRShoppingCart *cart = m_carts.back().get();
    cart->setGroup(TMSProductPrints);
    m_roots.push_back(ordertest::node(nullptr, QStringLiteral("root")));
    cart->addPrintObject(ordertest::node(ordertest::node(m_roots.back(), TMSProductPrints), QStringLiteral("10x15"),
                                         QStringLiteral("art-10x15")));
    QVariantList images;
    for (int i = 0; i < 2; ++i) {
        const QString path = carttest::writePicture(QStringLiteral("%1/0_%2.jpg").arg(folder).arg(i), QSize(80 + 20 * i, 60));
        QVariantMap record = orderimages::record(QStringLiteral("/pictures/%1.jpg").arg(i), path);
        record.insert(QStringLiteral("count"), 1);
        images << record;
    }
    cart->prints().last()->setOrderImages(images);
    protocol->core().setOrderImageFolder(folder);
    protocol->setPaymentType(TMSPaymentCreditCard);
    protocol->setPaymentData({{"brand", "VISA"}, {"holder", "Anna Berger"}, {"number", reliability::PlantedSecrets::cardNumber()},
                              {"month", "7"}, {"year", "2027"}, {"cvv", reliability::PlantedSecrets::cvv()}});
    return cart;
}

void tst_SilentServer::addDODICases()
{
    const QString words = QStringLiteral("The lab could not be reached.");
    {
        Case &entry = newCase(QStringLiteral("DODI session"), QStringLiteral("dodi-session"), QStringLiteral("dodi2_request"));
        DODIProtocol *protocol = dodiProtocol(entry.name, false);
        onWorker(entry, [protocol](Error *error) { protocol->createSession(error); return error->isNull(); });
        entry.leftBehind = [protocol] { return protocol->core().sessionID(); };
    }
    {
        Case &entry = newCase(QStringLiteral("DODI log-in"), QStringLiteral("dodi-login"), QStringLiteral("login_request"));
        DODIProtocol *protocol = dodiProtocol(entry.name, true);
        onWorker(entry, [protocol](Error *error) {
            protocol->loginUser({{TMSUserEmail, Customer}, {TMSUserPassword, reliability::PlantedSecrets::password()}}, error);
            return error->isNull();
        });
    }
    {
        Case &entry = newCase(QStringLiteral("DODI store search"), QStringLiteral("dodi-stores"), QStringLiteral("locationlist_request"));
        DODIProtocol *protocol = dodiProtocol(entry.name, true);
        onWorker(entry, [protocol](Error *error) {
            const std::optional<QVariantList> stores = protocol->pickupStoreListForFindMask(QStringLiteral("hamb"), 1, error);
            return stores.has_value() && !stores->isEmpty();
        });
    }
    {
        Case &entry = newCase(QStringLiteral("DODI coupon check"), QStringLiteral("dodi-coupon"), QStringLiteral("couponcheck_request"));
        DODIProtocol *protocol = dodiProtocol(entry.name, true);
        onWorker(entry, [protocol](Error *error) {
            return protocol->checkComplexCoupon(QVariant(QStringLiteral("PERCENT10")), error) == 1;
        });
        entry.leftBehind = [protocol] { return protocol->couponCode(); };
    }
    {
        Case &entry = newCase(QStringLiteral("DODI order creation"), QStringLiteral("dodi-order"), QStringLiteral("orderdeclaration_request"));
        DODIProtocol *protocol = dodiProtocol(entry.name, true);
        BRShoppingCart *cart = dodiPrintsCart(protocol, m_edition->folder() + QStringLiteral("/dodi-order"));
        onWorker(entry, [protocol, cart](Error *error) {
            protocol->createOrderForCart(cart, error);
            return error->isNull() && !protocol->orderID().isEmpty();
        });
        entry.leftBehind = [protocol] { return protocol->orderID(); };
    }
    {
        // Declared while the lab answers; then only the file's upload goes unanswered.
        Case &entry = newCase(QStringLiteral("DODI upload"), QStringLiteral("dodi-upload"), QStringLiteral("/upload/"));
        DODIProtocol *protocol = dodiProtocol(entry.name, true);
        BRShoppingCart *cart = dodiPrintsCart(protocol, m_edition->folder() + QStringLiteral("/dodi-upload"));
        Error error;
        protocol->createOrderForCart(cart, &error);
        if (protocol->orderID().isEmpty())
            qWarning("the DODI upload's order was not declared: %d", error.code());
        entry.silent = {{QStringLiteral("silent"),
                         QVariantMap{{QStringLiteral("target"), QVariantMap{{QStringLiteral("kind"), QStringLiteral("dodi_upload")},
                                                                             {QStringLiteral("seed"), qlonglong(m_rng() % 1000)}}}}}};
        onUpload(entry, protocol);
        entry.leftBehind = [name = entry.name] {
            QStringList left;
            const QVariantMap orders = FakeLab::shared().orders(name);
            for (const QVariant &order : orders) {
                if (!order.toMap().value(QStringLiteral("received")).toMap().isEmpty())
                    left << QStringLiteral("files received");
                if (order.toMap().value(QStringLiteral("finished")).toString() == QLatin1String("normal"))
                    left << QStringLiteral("order finished");
            }
            return left.join(u' ');
        };
    }
    for (Case &entry : m_cases) {
        if (entry.label.startsWith(QLatin1String("DODI"))) {
            entry.code = 1000;
            entry.words = words;
        }
    }
}

void tst_SilentServer::addKORBPrints(int count)
{
    const BRPrintsCartItemPtr prints = m_edition->printsOf(m_edition->catalogue.print10x15);
    prints->product()->protocolData()->setParameters({{QStringLiteral("productID"), QStringLiteral("101")}});
    QStringList pictures;
    QVariantList records;
    for (const QString &file : KORBFiles.mid(0, count)) {
        pictures << carttest::writePicture(m_edition->folder() + QStringLiteral("/pictures/") + file);
        QVariantMap record = orderimages::record(pictures.last(), file);
        record.insert(QStringLiteral("count"), 1);
        records << record;
    }
    carttest::orderPrints(prints, pictures, 1);
    prints->setOrderImages(records);
}

KORBProtocol *tst_SilentServer::korbProtocol(const QString &name)
{
    m_protocols.push_back(std::make_unique<KORBProtocol>());
    auto *protocol = static_cast<KORBProtocol *>(m_protocols.back().get());
    if (!korbtest::openSession(*protocol, name))
        qWarning("no KORB session under %s", qPrintable(name));
    protocol->attributes()->insert(KORBUploadURLKey,
                                   FakeLab::prefixed(FakeLab::shared().http(), name) + QStringLiteral("/korb/upload"));
    protocol->setShippingMethod(TMSShippingMail);
    const QString folder = m_edition->folder() + QStringLiteral("/korb-order-%1").arg(m_protocols.size());
    if (!testsupport::copyFolder(testsupport::fixturePath(QStringLiteral("korb/disc")), folder))
        qWarning("no order folder at %s", qPrintable(folder));
    protocol->setBaseDirectory(folder);
    return protocol;
}

void tst_SilentServer::addKORBUploadCase()
{
    // Ordered while the lab answers; then only the file's uploads go unanswered.
    m_korbName = FakeLab::uniqueName(QStringLiteral("silent-korb-upload"));
    Case &entry = newCase(QStringLiteral("KORB upload"), QString(), QStringLiteral("/korb/upload"));
    addKORBPrints(1);
    KORBProtocol *protocol = korbProtocol(entry.name);
    Error error;
    if (protocol->createOrderForCart(m_edition->cart, &error) < 0)
        qWarning("the KORB upload's order was not started: %d", error.code());
    entry.silent = {{QStringLiteral("silent"),
                     QVariantMap{{QStringLiteral("target"), QVariantMap{{QStringLiteral("kind"), QStringLiteral("korb_upload")},
                                                                         {QStringLiteral("seed"), qlonglong(m_rng() % 1000)}}}}}};
    onUpload(entry, protocol);
    entry.leftBehind = [name = entry.name] {
        QStringList left;
        for (const QVariant &record : FakeLab::shared().records(name))
            if (record.toMap().value(QStringLiteral("body")).toString().contains(QStringLiteral("finishOrder")))
                left << QStringLiteral("finishOrder called");
        return left.join(u' ');
    };
    // The connection broke before any reply: the file's stream error.
    entry.code = KORBProtocol::UploadStreamErrorBase + KORBProtocol::UploadStreamErrorStatus;
    entry.words = QStringLiteral("Operation failed:");
}

void tst_SilentServer::addKORBCases()
{
    m_korbName = FakeLab::uniqueName(QStringLiteral("silent-korb"));
    const size_t first = m_cases.size();
    addKORBPrints(int(KORBFiles.size()));
    BRShoppingCart *cart = m_edition->cart;
    {
        Case &entry = newCase(QStringLiteral("KORB session"), QString(), QStringLiteral("startSession"));
        m_protocols.push_back(std::make_unique<KORBProtocol>());
        auto *protocol = static_cast<KORBProtocol *>(m_protocols.back().get());
        korbtest::configure(*protocol, entry.name);
        onWorker(entry, [protocol](Error *error) { protocol->createSession(error); return error->isNull(); });
        // The record stays without an id, as the protocol keeps it; no session came.
        entry.leftBehind = [protocol] { return protocol->sessionResult() ? QStringLiteral("a session") : QString(); };
    }
    {
        Case &entry = newCase(QStringLiteral("KORB log-in"), QString(), QStringLiteral(":login>"));
        KORBProtocol *protocol = korbProtocol(entry.name);
        onWorker(entry, [protocol](Error *error) {
            protocol->loginUser({{TMSUserEmail, Customer}, {TMSUserPassword, reliability::PlantedSecrets::password()}}, error);
            return error->isNull();
        });
        entry.leftBehind = [protocol] { return protocol->userData() ? QStringLiteral("user data") : QString(); };
    }
    {
        Case &entry = newCase(QStringLiteral("KORB store search"), QString(), QStringLiteral("getLocationList"));
        KORBProtocol *protocol = korbProtocol(entry.name);
        onWorker(entry, [protocol](Error *error) {
            const std::optional<QVariantList> stores = protocol->pickupStoreListForFindMask(QStringLiteral("Hamburg"), 1, error);
            return stores.has_value() && !stores->isEmpty();
        });
    }
    {
        Case &entry = newCase(QStringLiteral("KORB coupon check"), QString(), QStringLiteral("checkCoupon"));
        KORBProtocol *protocol = korbProtocol(entry.name);
        onWorker(entry, [protocol](Error *error) { return protocol->checkComplexCoupon(QStringLiteral("SPRING5"), error) == 1; });
        entry.leftBehind = [protocol] {
            return protocol->couponCode().isEmpty() && protocol->couponValue() == 0 ? QString() : QStringLiteral("a coupon");
        };
    }
    {
        Case &entry = newCase(QStringLiteral("KORB startOrder"), QString(), QStringLiteral("startOrder"));
        KORBProtocol *protocol = korbProtocol(entry.name);
        protocol->setPaymentType(TMSPaymentDebit);
        protocol->setPaymentData({{"holder", "Anna Berger"}, {"number", reliability::PlantedSecrets::bankAccount()},
                                  {"bankName", "Förde Bank"}, {"bankCode", "21050170"}});
        onWorker(entry, [protocol, cart](Error *error) {
            const int order = protocol->createOrderForCart(cart, error);
            return error->isNull() && order >= 0;
        });
        entry.leftBehind = [protocol] {
            return protocol->currentOrderID() >= 0 ? QStringLiteral("order %1").arg(protocol->currentOrderID()) : QString();
        };
    }
    for (size_t i = first; i < m_cases.size(); ++i) {
        m_cases[i].code = KORBProtocol::NoReplyCode;
        m_cases[i].words = QStringLiteral("No response from server");
    }
}

void tst_SilentServer::addZuvantCase()
{
    Case &entry = m_cases.emplace_back();
    entry.label = QStringLiteral("lab log-in server");
    entry.name = m_zuvantName;
    entry.sent = QStringLiteral("/zuvant/login");
    entry.silent = {{QStringLiteral("silent"), true}};
    // The refused log-in, saying that the lab's log-in server went quiet.
    entry.domain = LMError::Domain;
    entry.code = ZuvantLoginError;
    entry.words = QStringLiteral("Operation too slow");
    m_protocols.push_back(std::make_unique<ZuvantKORBProtocol>());
    auto *protocol = static_cast<ZuvantKORBProtocol *>(m_protocols.back().get());
    // Its KORB session at the round's KORB prefix, where every KORB call of the round goes.
    korbtest::openSession(*protocol, m_korbName);
    onWorker(entry, [protocol](Error *error) {
        protocol->loginUser({{TMSUsername, QStringLiteral("lena")}, {TMSUserPassword, reliability::PlantedSecrets::password()}}, error);
        return error->isNull();
    });
    entry.leftBehind = [protocol] {
        return protocol->zuvantSessionID().isEmpty() && !protocol->userData() ? QString() : QStringLiteral("a lab session");
    };
}

void tst_SilentServer::addUpdateCase()
{
    Case &entry = m_cases.emplace_back();
    entry.label = QStringLiteral("update check");
    entry.name = FakeLab::uniqueName(QStringLiteral("silent-update"));
    entry.sent = QStringLiteral("update_request");
    entry.silent = {{QStringLiteral("silent"), true}};
    m_bundle = m_edition->folder() + QStringLiteral("/Lumaro.app");
    makeBundle(m_bundle);
    m_updateDelegate = std::make_unique<UpdateDelegate>(entry.outcome);
    m_update = std::make_unique<LMUpdate>(FakeLab::prefixed(FakeLab::shared().https(), entry.name) + QStringLiteral("/update/request"),
                                          QStringLiteral("op_de"), QStringLiteral("1.0.0"), QStringLiteral("1.0.0"), QString(),
                                          QStringLiteral("aff"), m_updateDelegate.get());
    m_update->setBundlePath(m_bundle);
    m_update->setPublicKey(labPublicKey());
    LMUpdate *update = m_update.get();
    entry.start = [update] { update->startUpdate(); };
    entry.leftBehind = [update] {
        const QString staging = update->stagingPath();
        return staging.isEmpty() || QDir(staging).isEmpty() ? QString() : QStringLiteral("staged files");
    };
}

bool tst_SilentServer::runRound(size_t first, reliability::Tally &tally, reliability::Tally &secretsTally)
{
    const QString home = m_edition->folder();
    for (size_t i = first; i < m_cases.size(); ++i) {
        Case &entry = m_cases[i];
        m_secrets << handedOutIDs(entry.name);
        entry.recordsBefore = int(FakeLab::shared().records(entry.name).size());
    }
    // The short time-outs go through the user's settings, the way the issue
    // asks them to be lowered, and only for the round: the sessions and
    // orders made before it keep the program's own, so that a loaded
    // machine does not time out a lab that answers.
    BRPreferences::preferences()->setValue(ConnectSeconds, LMHTTPExchange::ConnectTimeoutSettingKey);
    BRPreferences::preferences()->setValue(LowSpeedSeconds, LMHTTPExchange::LowSpeedTimeoutSettingKey);
    const QMap<QString, QByteArray> before = filesBelow(home);
    // Silence the lab, then start every call from the main thread in a seeded order.
    for (size_t i = first; i < m_cases.size(); ++i)
        if (!FakeLab::shared().setSwitches(m_cases[i].name, m_cases[i].silent))
            qWarning("%s", qPrintable(failure(m_cases[i], QStringLiteral("the lab did not take the switch"))));
    std::vector<Case *> order;
    for (size_t i = first; i < m_cases.size(); ++i)
        order.push_back(&m_cases[i]);
    std::shuffle(order.begin(), order.end(), m_rng);
    bool allEnded = false;
    {
        reliability::WaitWatch wait;
        // Each call starts in an event of its own, as the wizard's steps and
        // the sheets' buttons start them.
        for (Case *entry : order) {
            tally.injected();
            secretsTally.injected();
            m_started << entry->label;
            QMetaObject::invokeMethod(this, [entry] {
                QElapsedTimer timer;
                timer.start();
                entry->start();
                entry->startMs = timer.elapsed();
            }, Qt::QueuedConnection);
        }
        allEnded = QTest::qWaitFor([&] {
            return std::all_of(order.cbegin(), order.cend(), [](const Case *entry) { return entry->outcome->ended; });
        }, EndLimitMs);
        wait.stop();
        m_stall = qMax(m_stall, wait.longestStallMs());
        if (!wait.responsive())
            m_heldRounds << QStringLiteral("the round of %1 calls: %2").arg(order.size()).arg(wait.figures());
    }
    for (const Case *entry : order)
        if (!entry->outcome->ended)
            qWarning("%s", qPrintable(failure(*entry, QStringLiteral("still waiting"))));
    // A late second report would show here.
    QTest::qWait(100);
    // Nothing the calls could have stored changed: settings, caches, order folders.
    const QMap<QString, QByteArray> after = filesBelow(home);
    for (auto it = after.cbegin(); it != after.cend(); ++it) {
        if (before.value(it.key()) != it.value()) {
            qWarning("written under the faults: %s", qPrintable(it.key()));
            allEnded = false;
        }
    }
    BRPreferences::preferences()->setValue(QVariant(), LMHTTPExchange::ConnectTimeoutSettingKey);
    BRPreferences::preferences()->setValue(QVariant(), LMHTTPExchange::LowSpeedTimeoutSettingKey);
    return allEnded;
}

void tst_SilentServer::everyLabCallEndsWithItsTimeOut()
{
    reliability::Tally tally(Family);
    reliability::Tally secretsTally(SecretsFamily);
    // The cases keep their places: their calls hold on to them.
    m_cases.reserve(32);
    m_secrets = reliability::PlantedSecrets::all();
    // KORB calls share one service address, so its upload gets a round of its own.
    addDODICases();
    addKORBUploadCase();
    addUpdateCase();
    QVERIFY(!QTest::currentTestFailed());
    const bool firstRound = runRound(0, tally, secretsTally);
    const size_t second = m_cases.size();
    addKORBCases();
    addZuvantCase();
    QVERIFY(!QTest::currentTestFailed());
    const bool secondRound = runRound(second, tally, secretsTally);
    tally.stall(m_stall);
    QVERIFY2(firstRound && secondRound, qPrintable(QStringLiteral("seed %1, started %2").arg(reliability::seed()).arg(m_started.join(QStringLiteral(", ")))));

    // Every case is judged, so that one run names every call that failed.
    QStringList faults;
    for (const Case &entry : m_cases) {
        const Outcome &outcome = *entry.outcome;
        QStringList problems = outcome.notes;
        if (outcome.success)
            problems << QStringLiteral("reported success");
        if (outcome.finishes > 1)
            problems << QStringLiteral("%1 finishing reports").arg(outcome.finishes);
        // A busy lab may take a request only after the client gave up on it.
        const bool received = QTest::qWaitFor([&] {
            const QVariantList records = FakeLab::shared().records(entry.name).mid(entry.recordsBefore);
            return std::any_of(records.cbegin(), records.cend(), [&](const QVariant &record) {
                const QVariantMap map = record.toMap();
                return map.value(QStringLiteral("path")).toString().contains(entry.sent)
                       || map.value(QStringLiteral("body")).toString().contains(entry.sent);
            });
        }, 20000);
        if (!received)
            problems << QStringLiteral("the lab received no ") + entry.sent;
        if (entry.label == QLatin1String("update check")) {
            if (m_updateDelegate->reports != QStringList{QStringLiteral("updateNoConnection")})
                problems << QStringLiteral("reports ") + m_updateDelegate->reports.join(u',');
        } else {
            const QString description = outcome.error.localizedDescription() + u' ' + outcome.error.localizedRecoverySuggestion();
            if (outcome.error.domain() != entry.domain || outcome.error.code() != entry.code)
                problems << QStringLiteral("error %1 %2, expected %3 %4")
                                .arg(outcome.error.domain()).arg(outcome.error.code()).arg(entry.domain).arg(entry.code);
            if (!description.contains(entry.words))
                problems << QStringLiteral("the alert says \"%1\"").arg(description.trimmed());
        }
        const QString left = entry.leftBehind();
        if (!left.isEmpty())
            problems << QStringLiteral("stored ") + left;
        if (problems.isEmpty())
            tally.survived();
        else
            faults << failure(entry, problems.join(QStringLiteral("; ")));
    }
    for (const QString &fault : faults)
        qWarning("%s", qPrintable(fault));
    QVERIFY2(faults.isEmpty(), qPrintable(QStringLiteral("%1 of %2 calls").arg(faults.size()).arg(m_cases.size())));
    QStringList starts;
    for (const Case &entry : m_cases)
        starts << QStringLiteral("%1 %2 ms").arg(entry.label).arg(entry.startMs);
    QVERIFY2(m_heldRounds.isEmpty(), qPrintable(QStringLiteral("seed %1: the main thread was held: %2; starting the calls took %3")
                                                   .arg(reliability::seed())
                                                   .arg(m_heldRounds.join(QStringLiteral("; ")), starts.join(QStringLiteral(", ")))));

    // Error paths are where requests get logged.
    const QString log = m_console->text();
    m_console.reset();
    QVERIFY2(log.contains(QStringLiteral("stream error")), "the console was captured at its most verbose");
    QVERIFY2(testsupport::readFile(LMLog::logFilePath()).contains("stream error"), "the log file is searched too");
    m_secrets.removeDuplicates();
    const QStringList leaked = reliability::leakedSecrets(m_secrets, log, {m_edition->folder()});
    QVERIFY2(leaked.isEmpty(), qPrintable(QStringLiteral("seed %1: ").arg(reliability::seed()) + leaked.join(u'\n')));
    secretsTally.survived(int(m_cases.size()));
}

// The log-in, the store search and the coupon check as the customer presses
// them on the order wizard's pages, the lab going quiet just before each:
// each ends in an alert that says the lab did not answer, the page works
// again, and the main thread never waits on the lab.
void tst_SilentServer::wizardPagesPressedWhileTheLabIsSilent()
{
    reliability::Tally tally(QStringLiteral("silent server, pressed on the order pages"));
    const QString name = FakeLab::uniqueName(QStringLiteral("silent-wizard"));
    // The demo's step lists and lab configuration (its key accounts for the cart's prints).
    const QString resources = Bundle::main().resourcePath();
    QVERIFY(PropertyList::writeXmlFile(wizardtest::demoOrderControl(), resources + QStringLiteral("/orderControl.plist")));
    // Its article and transfer lists too, which the lab's agree with: no price update stops the log-in.
    const QString demo = testsupport::sourceDir() + QStringLiteral("/../resources/Resources/");
    for (const QString &file : QDir(demo).entryList({QStringLiteral("xchg.xml"), QStringLiteral("al1*.xml"), QStringLiteral("tl1*.xml")}))
        QVERIFY(testsupport::writeFile(resources + u'/' + file, testsupport::readFile(demo + file)));
    LMProtocolController::resetForTests();
    LMProtocolController::setProtocolFactory([name](LMProtocolController::ProtocolKind) -> std::unique_ptr<TMSProtocol> {
        auto protocol = std::make_unique<DODIProtocol>();
        protocol->loadProtocolConfiguration(nullptr);
        protocol->core().setControllerURL(FakeLab::controllerURL(FakeLab::shared().https(), name));
        return protocol;
    });
    TMSProtocol *lab = LMProtocolController::sharedController()->networkProtocol();
    lab->setShippingMethod(TMSShippingStorePickup);
    // Prints, ordered from the lab's prints account.
    if (m_edition->cart->items().isEmpty())
        addKORBPrints(1);
    m_edition->cart->setGroup(TMSProductPrints);
    ScriptedAlertPresenter alerts;
    // The lab is the fault here, not the keyring.
    CredentialStore::setShared(std::make_unique<MemoryCredentialStore>());
    wizardtest::ScriptedOrderProtocol *noScript = nullptr;
    wizardtest::RecordingDelegate delegate(&noScript);
    wizardtest::RecordingFinishing finishing;
    wizardtest::RecordingOrderHost host;
    auto wizard = std::make_unique<NewOrderController>();
    wizard->setDelegate(&delegate);
    wizard->setFinishing(&finishing);
    wizard->setOrderHost(&host);
    const auto idle = [&] { return QTest::qWaitFor([&] { return !wizard->isBusy(); }, EndLimitMs); };
    const auto shown = [&] { return wizard->window() ? wizard->window()->currentPage() : nullptr; };
    wizard->configureOrder();
    wizard->startOrderWithCoupon(QString());
    QVERIFY(QTest::qWaitFor([&] { return !wizard->isBusy() && wizard->window() && wizard->window()->isVisible(); }, EndLimitMs));
    QCOMPARE(shown(), wizard->loginPage());
    wizardtest::WizardFixture::type(wizard->loginPage()->emailField(), Customer);
    wizardtest::WizardFixture::type(wizard->loginPage()->passwordField(), QStringLiteral("kiwi-7"));

    // Presses a page's button with the lab quiet; the alert names the silence and the controls work again.
    QStringList faults;
    QStringList held;
    double stall = 0;
    // sent: the requests, one of which the lab must have received (the log-in's work opens a session first).
    const auto silentPress = [&](const QString &label, QAbstractButton *button, const QStringList &sent, const QList<QWidget *> &controls) {
        tally.injected();
        const qsizetype alertsBefore = alerts.alerts.size();
        const int recordsBefore = int(FakeLab::shared().records(name).size());
        BRPreferences::preferences()->setValue(ConnectSeconds, LMHTTPExchange::ConnectTimeoutSettingKey);
        BRPreferences::preferences()->setValue(LowSpeedSeconds, LMHTTPExchange::LowSpeedTimeoutSettingKey);
        FakeLab::shared().setSwitches(name, {{QStringLiteral("silent"), true}});
        QWidget *page = shown();
        bool ended = false;
        {
            reliability::WaitWatch wait;
            wizardtest::WizardFixture::click(button);
            ended = idle();
            wait.stop();
            stall = qMax(stall, wait.longestStallMs());
            if (!wait.responsive())
                held << QStringLiteral("%1: %2").arg(label, wait.figures());
        }
        FakeLab::shared().setSwitches(name, {{QStringLiteral("silent"), QVariant()}});
        BRPreferences::preferences()->setValue(QVariant(), LMHTTPExchange::ConnectTimeoutSettingKey);
        BRPreferences::preferences()->setValue(QVariant(), LMHTTPExchange::LowSpeedTimeoutSettingKey);
        QStringList problems;
        if (!ended)
            problems << QStringLiteral("still waiting");
        if (alerts.alerts.size() != alertsBefore + 1)
            problems << QStringLiteral("%1 alerts").arg(alerts.alerts.size() - alertsBefore);
        else if (const LMAlert &alert = alerts.alerts.last(); !(alert.title + u' ' + alert.message).contains(QStringLiteral("could not be reached")))
            problems << QStringLiteral("the alert says \"%1: %2\"").arg(alert.title, alert.message);
        if (shown() != page)
            problems << QStringLiteral("the page changed");
        for (QWidget *control : controls)
            if (!control->isEnabled())
                problems << QStringLiteral("%1 stays disabled").arg(control->metaObject()->className());
        // A busy lab may take a request only after the client gave up on it.
        const bool received = QTest::qWaitFor([&] {
            const QVariantList records = FakeLab::shared().records(name).mid(recordsBefore);
            return std::any_of(records.cbegin(), records.cend(), [&](const QVariant &record) {
                const QString body = record.toMap().value(QStringLiteral("body")).toString();
                return std::any_of(sent.cbegin(), sent.cend(), [&](const QString &kind) { return body.contains(kind); });
            });
        }, 20000);
        if (!received)
            problems << QStringLiteral("the lab received no ") + sent.join(QStringLiteral(" or "));
        if (problems.isEmpty())
            tally.survived();
        else
            faults << QStringLiteral("%1 (lab prefix %2): %3").arg(label, name, problems.join(QStringLiteral("; ")));
    };

    LMLoginPage *login = wizard->loginPage();
    silentPress(QStringLiteral("log-in"), login->nextButton(), {QStringLiteral("login_request"), QStringLiteral("dodi2_request")},
                {login->nextButton(), login->emailField(), login->passwordField()});
    const qsizetype alertsAfterLogin = alerts.alerts.size();
    wizardtest::WizardFixture::click(login->nextButton());
    QVERIFY(idle());
    QVERIFY2(alerts.alerts.size() == alertsAfterLogin, qPrintable(alerts.alerts.last().title + u' ' + alerts.alerts.last().message));
    QVERIFY2(shown() == wizard->pickupStorePage(), shown()->metaObject()->className());

    LMPickupStorePage *store = wizard->pickupStorePage();
    wizardtest::WizardFixture::type(store->searchField(), QStringLiteral("Hamburg"));
    silentPress(QStringLiteral("store search"), store->findButton(), {QStringLiteral("locationlist_request")},
                {store->findButton(), store->searchField()});
    wizardtest::WizardFixture::click(store->findButton());
    QVERIFY(idle());
    QVERIFY(store->nextButton()->isEnabled());
    wizardtest::WizardFixture::click(store->nextButton());
    QVERIFY(idle());
    QCOMPARE(shown(), wizard->couponPage());

    LMCouponPage *coupon = wizard->couponPage();
    wizardtest::WizardFixture::type(coupon->couponCode(), QStringLiteral("PERCENT10"));
    silentPress(QStringLiteral("coupon check"), coupon->validateButton(), {QStringLiteral("couponcheck_request")},
                {coupon->validateButton(), coupon->nextButton()});

    tally.stall(stall);
    wizard->window()->close();
    QVERIFY(idle());
    wizard.reset();
    LMProtocolController::resetForTests();
    LMProtocolController::setProtocolFactory(nullptr);
    for (const QString &fault : faults)
        qWarning("%s", qPrintable(fault));
    QVERIFY2(faults.isEmpty(), qPrintable(QStringLiteral("%1 of 3 presses").arg(faults.size())));
    QVERIFY2(held.isEmpty(), qPrintable(QStringLiteral("the main thread was held: ") + held.join(QStringLiteral("; "))));
}

QTEST_MAIN(tst_SilentServer)
#include "tst_SilentServer.moc"
