// Upload connections cut by the lab at seeded points: while the client sends,
// between its request and the lab's reply, and in the middle of the reply.
// A KORB order resumes through its passes to the lab's order number; a DODI
// order has no resume and ends with a clear error. A name the lab slips in
// (undeclared, or out of the order folder) is refused before a byte goes out.
#include "ReliabilitySupport.h"

#include "model/cart/CartTestSupport.h"
#include "protocols/dodi/OrderTestSupport.h"
#include "protocols/korb/KORBTestSupport.h"

#include "core/BRPreferences.h"
#include "helpers/LMConfiguration.h"
#include "helpers/LMError.h"
#include "helpers/LMLog.h"
#include "model/cart/BRPrintsCartItem.h"
#include "model/cart/BRShoppingCart.h"
#include "model/cart/LMOrderImages.h"
#include "model/protocol/TMSProtocolDelegate.h"
#include "model/protocol/TMSProtocolError.h"
#include "platform/Error.h"
#include "platform/MainThread.h"
#include "platform/StringsFile.h"
#include "protocols/dodi/DODICore.h"
#include "protocols/dodi/DODIProtocol.h"
#include "protocols/http/LMHTTPExchange.h"
#include "protocols/korb/KORBProtocol.h"
#include "protocols/korb/KORBValues.h"
#include "support/FakeLab.h"
#include "support/TestSupport.h"

#include <QDirIterator>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QtTest>

#include <random>

namespace {

const QString Family = QStringLiteral("cut uploads");
const QString SecretsFamily = QStringLiteral("secrets under faults");
constexpr int Pictures = 24;
constexpr int Cuts = 20;
// The KORB upload gives a file three tries, so the lab cuts one at most twice.
constexpr int KORBCutsPerFile = 2;

// Everything an upload reports, and whether each report came on the main thread.
class Delegate : public TMSProtocolDelegate
{
public:
    void protocolUploadReachedKiloBytes(qint64 bytes, double percent) override
    {
        onMainThread &= platform::isMainThread();
        progress.append({bytes, percent});
    }
    void protocolUploadFinishedSuccessfully(bool success, const Error *error, const QVariant &info) override
    {
        onMainThread &= platform::isMainThread();
        ++finishes;
        succeeded = success;
        this->error = error ? *error : Error();
        this->info = info;
    }
    void protocolUploadStartedForImage(const QVariantMap &image) override
    {
        onMainThread &= platform::isMainThread();
        started.append(QFileInfo(image.value(QStringLiteral("path")).toString()).fileName());
    }
    void protocolNeedsFormPayment() override { onMainThread &= platform::isMainThread(); }

    QList<QPair<qint64, double>> progress;
    QStringList started;
    int finishes = 0;
    bool succeeded = false;
    Error error;
    QVariant info;
    bool onMainThread = true;
};

// The demo edition's English texts, as the upload page shows them.
class EnglishTexts : public LMConfiguration
{
public:
    EnglishTexts()
    {
        m_texts = StringsFile::fromFile(testsupport::sourceDir()
                                        + QStringLiteral("/../resources/Resources/English.lproj/Localizable.strings"))
                      .value_or(QVariantMap());
        LMConfiguration::setShared(this);
    }
    ~EnglishTexts() override { LMConfiguration::setShared(nullptr); }
    bool isEmpty() const { return m_texts.isEmpty(); }
    QString localizedString(const QString &key) const override { return m_texts.value(key, key).toString(); }

private:
    QVariantMap m_texts;
};

// What the upload page says of a failed upload: a short message by the
// translation of its code, any other by its description and suggestion.
QString alertText(const Error &error)
{
    if (TMSProtocolErrors::isShortMessage(error))
        return TMSProtocolErrors::localizedDescriptionString(error);
    return error.localizedDescription() + u' ' + error.localizedRecoverySuggestion();
}

// One cut: its point ("send", "wait", "reply"; empty for none) and byte offset.
struct Cut
{
    QString point;
    int after = 0;
};

QVariant switchValue(const Cut &cut, int cap, int limit)
{
    if (cut.point.isEmpty())
        return QVariant::fromValue(nullptr);
    return QVariantMap{{QStringLiteral("point"), cut.point}, {QStringLiteral("after"), cut.after},
                       {QStringLiteral("cap"), cap}, {QStringLiteral("limit"), limit}};
}

Cut drawCut(std::mt19937_64 &rng)
{
    static const QStringList points{QStringLiteral("send"), QStringLiteral("wait"), QStringLiteral("reply")};
    Cut cut{points.at(int(rng() % 3)), 0};
    // Into the file's bytes while sending; into the status line, the headers
    // or the body's first half of the reply.
    cut.after = cut.point == QLatin1String("send") ? int(rng() % 3000) : 1 + int(rng() % 400);
    return cut;
}

QString describe(const QList<Cut> &cuts)
{
    QStringList parts;
    for (const Cut &cut : cuts)
        parts << (cut.point.isEmpty() ? QStringLiteral("-") : QStringLiteral("%1@%2").arg(cut.point).arg(cut.after));
    return parts.join(u' ');
}

// What the lab does to a KORB order under the cut values used round robin,
// one per upload: the uploads of each pass are the files not yet received, in
// their declared order; a cut while sending leaves the file for the next pass.
struct KORBPlan
{
    int cuts = 0;
    int sendCuts = 0;
    int uploads = 0;
};

KORBPlan planKORB(const QList<Cut> &values, int files)
{
    KORBPlan plan;
    QList<int> pass;
    for (int i = 0; i < files; ++i)
        pass << i;
    QHash<int, int> cutsOf;
    while (!pass.isEmpty()) {
        QList<int> next;
        for (int file : std::as_const(pass)) {
            const Cut &cut = values.at(plan.uploads++ % values.size());
            if (cut.point.isEmpty() || cutsOf.value(file) >= KORBCutsPerFile || plan.cuts >= Cuts)
                continue;
            ++cutsOf[file];
            ++plan.cuts;
            if (cut.point == QLatin1String("send")) {
                ++plan.sendCuts;
                next << file;
            }
        }
        pass = next;
    }
    return plan;
}

QVariantList receipts(const QString &name)
{
    return FakeLab::shared().controlState(name, QStringLiteral("upload_receipts")).toMap().value(QStringLiteral("receipts")).toList();
}

// The folder the lab keeps its files in.
QString labFolder()
{
    const QString address = qEnvironmentVariable("LUMARO_FAKELAB");
    return address.isEmpty() ? QString() : QFileInfo(address).absolutePath();
}

// Where under the lab's records and stored files of the prefix the bytes
// are found; empty when nowhere.
QStringList labHolds(const QString &name, const QByteArray &bytes)
{
    QStringList found;
    const QVariantList records = FakeLab::shared().records(name);
    if (QJsonDocument::fromVariant(records).toJson().contains(bytes))
        found << QStringLiteral("records");
    for (const QVariant &record : records) {
        const QString bodyFile = record.toMap().value(QStringLiteral("body_file")).toString();
        if (!bodyFile.isEmpty() && testsupport::readFile(bodyFile).contains(bytes))
            found << bodyFile;
    }
    const QString lab = labFolder();
    for (const QString &folder : {QStringLiteral("/uploads/"), QStringLiteral("/korb-uploads/")}) {
        QDirIterator files(lab + folder + name, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (!lab.isEmpty() && files.hasNext()) {
            const QString file = files.next();
            if (testsupport::readFile(file).contains(bytes))
                found << file;
        }
    }
    return found;
}

// Every match of pattern's first group in the bodies the lab recorded.
QStringList recordedValues(const QString &name, const QRegularExpression &pattern)
{
    QStringList values;
    for (const QVariant &record : FakeLab::shared().records(name)) {
        const QString body = record.toMap().value(QStringLiteral("body")).toString();
        for (auto it = pattern.globalMatch(body); it.hasNext();) {
            const QString value = it.next().captured(1).trimmed();
            if (!value.isEmpty() && !values.contains(value))
                values << value;
        }
    }
    return values;
}

// The log at its most verbose, to the console and to the log file, while it lives.
class VerboseLog
{
public:
    VerboseLog()
    {
        LMLog::sharedLogger()->setLogLevel(LMLog::Trace);
        LMLog::sharedLogger()->setLogToFile(true);
    }
    ~VerboseLog() { LMLog::releaseSharedLogger(); }
    QString text() { return console.text(); }
    QString logFolder() const { return QFileInfo(LMLog::logFilePath()).absolutePath(); }

    ConsoleCapture console;
};

} // namespace

class tst_CutUploads : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void korbResumesThroughCuts();
    void dodiEndsEveryCutOrder();
    void refusedNames_data();
    void refusedNames();

private:
    // The seed and the cuts of a case, for a failure message.
    QString m_context;
};

void tst_CutUploads::initTestCase()
{
    QVERIFY2(FakeLab::shared().isRunning(), "the fake lab did not start");
    QVERIFY2(!EnglishTexts().isEmpty(), "the demo edition's texts did not load");
}

namespace {

// A KORB order of Pictures prints at the fake lab under a prefix of its own,
// with a customer logged in with the planted password, paying by the planted card.
struct KORBOrder
{
    KORBOrder()
    {
        name = FakeLab::uniqueName(QStringLiteral("cutkorb"));
        if (!korbtest::openSession(protocol, name))
            return;
        protocol.attributes()->insert(KORBUploadURLKey,
                                      FakeLab::prefixed(FakeLab::shared().http(), name) + QStringLiteral("/korb/upload"));
        protocol.setShippingMethod(TMSShippingMail);
        folder = edition.folder() + QStringLiteral("/order");
        QDir().mkpath(folder);
        protocol.setBaseDirectory(folder);
        const QVariantMap customer{{TMSUsername, QStringLiteral("cara")},
                                   {TMSUserEmail, QStringLiteral("cara@example.org")},
                                   {TMSUserPassword, reliability::PlantedSecrets::password()},
                                   {QStringLiteral("firstname"), QStringLiteral("Cara")},
                                   {QStringLiteral("lastname"), QStringLiteral("Lind")},
                                   {QStringLiteral("salutation"), QStringLiteral("Frau")},
                                   {QStringLiteral("street"), QStringLiteral("Ringstraße 5")},
                                   {QStringLiteral("zip"), QStringLiteral("1010")},
                                   {QStringLiteral("city"), QStringLiteral("Wien")},
                                   {QStringLiteral("iso_country"), QStringLiteral("AT")}};
        Error error;
        protocol.registerUser(customer, &error);
        if (!error.isNull()) {
            qWarning("registration failed: %d", error.code());
            return;
        }
        protocol.loginUser({{TMSUserEmail, customer.value(TMSUserEmail)}, {TMSUserPassword, reliability::PlantedSecrets::password()}},
                           &error);
        // Paid by the planted card, as the DODI order is.
        korbtest::payByCard(protocol, reliability::PlantedSecrets::cardNumber(), reliability::PlantedSecrets::cvv(),
                            reliability::PlantedSecrets::cardHolder());
        ready = error.isNull();
    }

    void addPrints()
    {
        const BRPrintsCartItemPtr prints = edition.printsOf(edition.catalogue.print10x15);
        prints->product()->protocolData()->setParameters({{QStringLiteral("productID"), QStringLiteral("101")}});
        QStringList pictures;
        QVariantList records;
        for (int i = 1; i <= Pictures; ++i) {
            const QString file = QStringLiteral("File_%1.jpg").arg(i, 3, 10, QLatin1Char('0'));
            pictures << carttest::writePicture(edition.folder() + QStringLiteral("/pictures/") + file);
            carttest::writePicture(QDir(folder).filePath(file), QSize(40 + 7 * i, 30), QColor::fromHsv(i * 14, 200, 200));
            QVariantMap record = orderimages::record(pictures.last(), file);
            record.insert(QStringLiteral("count"), 1);
            records << record;
            files << file;
            total += QFileInfo(QDir(folder).filePath(file)).size();
            largest = std::max(largest, QFileInfo(QDir(folder).filePath(file)).size());
        }
        carttest::orderPrints(prints, pictures, 1);
        prints->setOrderImages(records);
    }

    // The secrets the calls carried: the planted ones and the session ids the lab handed out.
    QStringList secrets() const
    {
        QStringList all = reliability::PlantedSecrets::all();
        all << recordedValues(name, QRegularExpression(QStringLiteral("sessionID[^>]*>([^<]+)<")));
        all << recordedValues(name, QRegularExpression(QStringLiteral("name=\"KORBSession\"\\r\\n(?:[^\\r\\n]+\\r\\n)*\\r\\n([^\\r\\n]+)")));
        return all;
    }

    carttest::CartEdition edition;
    Delegate delegate;
    KORBProtocol protocol;
    QString name, folder;
    QStringList files;
    qint64 total = 0, largest = 0;
    bool ready = false;
};

// A DODI session at the fake lab with a customer logged in with the planted
// password, paying by the planted card, and a cart of Pictures prints.
struct DODIOrder
{
    DODIOrder()
    {
        BRPreferences::resetForTests();
        BRPreferences::preferences()->setValue(FakeLab::shared().caFile(), LMHTTPExchange::CAFileSettingKey);
        name = FakeLab::uniqueName(QStringLiteral("cutdodi"));
        folder = home.path() + QStringLiteral("/order");
        QDir().mkpath(folder);
        DODICore &core = protocol.core();
        core.setVerbose(true);
        core.setControllerURL(FakeLab::controllerURL(FakeLab::shared().http(), name));
        Error error;
        if (core.dodi2_request(&error) != 0 || core.session_request(&error) != 0)
            return;
        core.setOrderImageFolder(folder);
        const QVariantMap customer{{TMSUserEmail, QStringLiteral("cara@example.org")},
                                   {TMSUserPassword, reliability::PlantedSecrets::password()},
                                   {QStringLiteral("firstname"), QStringLiteral("Cara")},
                                   {QStringLiteral("lastname"), QStringLiteral("Lind")},
                                   {QStringLiteral("street"), QStringLiteral("Alsterufer 9")},
                                   {QStringLiteral("zip"), QStringLiteral("20354")},
                                   {QStringLiteral("city"), QStringLiteral("Hamburg")},
                                   {QStringLiteral("iso_country"), QStringLiteral("DE")},
                                   {QStringLiteral("sec_question"), QStringLiteral("Colour?")},
                                   {QStringLiteral("sec_answer"), QStringLiteral("Blue")}};
        protocol.registerUser(customer, &error);
        if (error.isNull())
            protocol.loginUser(customer, &error);
        if (!error.isNull()) {
            qWarning("registration or log-in failed: %d", error.code());
            return;
        }
        protocol.attributes()->insert(DODIDeliveryType, QStringLiteral("1"));
        protocol.setPaymentType(TMSPaymentCreditCard);
        protocol.setPaymentData({{"brand", "VISA"}, {"holder", reliability::PlantedSecrets::cardHolder()},
                                 {"number", reliability::PlantedSecrets::cardNumber()},
                                 {"month", "7"}, {"year", "2029"}, {"cvv", reliability::PlantedSecrets::cvv()}});

        cart.setGroup(TMSProductPrints);
        cart.addPrintObject(ordertest::node(ordertest::node(root, TMSProductPrints), QStringLiteral("10x15"),
                                            QStringLiteral("art-10x15")));
        QVariantList images;
        for (int i = 0; i < Pictures; ++i) {
            const QString file = QStringLiteral("0_%1.jpg").arg(i);
            const QString path = carttest::writePicture(QDir(folder).filePath(file), QSize(40 + 7 * i, 30),
                                                        QColor::fromHsv(i * 14, 200, 200));
            QVariantMap record = orderimages::record(QStringLiteral("/pictures/%1.jpg").arg(i), path);
            record.insert(QStringLiteral("count"), 1);
            images << record;
            files << file;
        }
        cart.prints().last()->setOrderImages(images);
        ready = true;
    }
    ~DODIOrder() { BRPreferences::resetForTests(); }

    // Declares the cart once more; the new order's id, or empty.
    QString declare()
    {
        Error error;
        protocol.createOrderForCart(&cart, &error);
        if (!error.isNull())
            qWarning("declaration failed: %d", error.code());
        return error.isNull() ? protocol.orderID() : QString();
    }

    QStringList secrets() const
    {
        return reliability::PlantedSecrets::all() + recordedValues(name, QRegularExpression(QStringLiteral("<ocsid>([^<]+)</ocsid>")));
    }

    TemporaryHome home;
    BRShoppingCart cart;
    BRProductPtr root = ordertest::node(nullptr, QStringLiteral("root"));
    Delegate delegate;
    DODIProtocol protocol;
    QString name, folder;
    QStringList files;
    bool ready = false;
};

// The log and the files written hold none of the secrets, of which the
// calls carried the password and session ids; counted once for each of the
// cases they went through.
void checkSecrets(reliability::Tally &tally, int cases, const QString &name, const QStringList &secrets,
                  VerboseLog &log, const QStringList &folders, const QString &context)
{
    tally.injected(cases);
    const QString sent = QString::fromUtf8(QJsonDocument::fromVariant(FakeLab::shared().records(name)).toJson());
    QVERIFY2(sent.contains(reliability::PlantedSecrets::password()), qPrintable(context));
    QVERIFY2(secrets.size() > reliability::PlantedSecrets::all().size(), qPrintable(context + QStringLiteral(": no session id")));
    const QStringList leaked = reliability::leakedSecrets(secrets, log.text(), folders + QStringList{log.logFolder()});
    QVERIFY2(leaked.isEmpty(), qPrintable(context + QStringLiteral(": ") + leaked.join(QStringLiteral(", "))));
    tally.survived(cases);
}

} // namespace

// Twenty cuts over the passes of one KORB order: the order still ends with
// the lab's number, holding every declared file exactly once.
void tst_CutUploads::korbResumesThroughCuts()
{
    reliability::Tally tally(Family);
    reliability::Tally secretsTally(SecretsFamily);
    VerboseLog log;
    KORBOrder order;
    QVERIFY(order.ready);
    // After the order, whose preferences bring a configuration of their own.
    EnglishTexts texts;
    order.addPrints();

    // Seeded cut values, one per upload round robin, drawn until they make
    // exactly Cuts cuts of the order.
    std::mt19937_64 rng(reliability::seed() ^ 0x6b6f7262637574ULL);
    QList<Cut> values;
    KORBPlan plan;
    for (int attempt = 0; attempt < 100 && plan.cuts != Cuts; ++attempt) {
        values.clear();
        for (int i = 0; i < 16; ++i)
            values << (rng() % 5 == 0 ? Cut() : drawCut(rng));
        plan = planKORB(values, Pictures);
    }
    m_context = QStringLiteral("seed %1, KORB cuts %2").arg(reliability::seed()).arg(describe(values));
    const QByteArray contextText = m_context.toLocal8Bit();
    const char *context = contextText.constData();
    QCOMPARE(plan.cuts, Cuts);

    Error error;
    const int orderID = order.protocol.createOrderForCart(order.edition.cart, &error);
    QVERIFY2(error.isNull() && orderID > 0, qPrintable(error.localizedRecoverySuggestion()));
    QVariantList switchValues;
    for (const Cut &cut : std::as_const(values))
        switchValues << switchValue(cut, KORBCutsPerFile, Cuts);
    QVERIFY(FakeLab::shared().setSwitches(
        order.name, {{QStringLiteral("upload_cut"),
                      QVariantMap{{QStringLiteral("target"), QVariantMap{{QStringLiteral("kind"), QStringLiteral("korb_upload")}}},
                                  {QStringLiteral("values"), switchValues}}}}));
    tally.injected(Cuts);

    QCOMPARE(order.protocol.startUpload(&order.delegate, &error), QVariant(QStringLiteral("only_upload_korb")));
    QTRY_VERIFY_WITH_TIMEOUT(order.delegate.finishes > 0, 120000);
    QTest::qWait(20);
    const Delegate &delegate = order.delegate;
    QVERIFY2(delegate.succeeded, qPrintable(m_context + u' ' + alertText(delegate.error)));
    QCOMPARE(delegate.finishes, 1);
    QCOMPARE(delegate.info.toInt(), orderID);
    QVERIFY(delegate.onMainThread);
    QCOMPARE(delegate.started.size(), plan.uploads);

    // Every declared file arrived whole exactly once, nothing else did, and
    // each cut the lab made left one receipt.
    const QVariantMap state = FakeLab::shared().controlState(order.name, QStringLiteral("upload_receipts")).toMap();
    QHash<QString, int> whole;
    int partial = 0, cut = 0;
    for (const QVariant &entry : state.value(QStringLiteral("receipts")).toList()) {
        const QVariantMap receipt = entry.toMap();
        const QString file = receipt.value(QStringLiteral("name")).toString();
        QVERIFY2(order.files.contains(file), context);
        if (receipt.value(QStringLiteral("complete")).toBool() && receipt.value(QStringLiteral("stored")).toBool())
            ++whole[file];
        else
            ++partial;
        cut += !receipt.value(QStringLiteral("cut")).isNull();
    }
    for (const QString &file : std::as_const(order.files))
        QVERIFY2(whole.value(file) == 1, qPrintable(m_context + u' ' + file + u' ' + QString::number(whole.value(file))));
    QCOMPARE(cut, Cuts);
    QCOMPARE(partial, plan.sendCuts);
    const QVariantMap cutsPerFile = state.value(QStringLiteral("cuts")).toMap();
    for (auto it = cutsPerFile.cbegin(); it != cutsPerFile.cend(); ++it)
        QVERIFY2(it.value().toInt() <= KORBCutsPerFile, context);
    for (const QString &file : std::as_const(order.files))
        QVERIFY2(delegate.started.count(file) <= KORBCutsPerFile + 1, context);

    // Progress: never past the order's bytes or 100 %, back by at most the
    // part of one file whose upload was cut, and whole at the end.
    QVERIFY(!delegate.progress.isEmpty());
    qint64 last = 0;
    for (const auto &[bytes, percent] : delegate.progress) {
        QVERIFY2(bytes >= 0 && bytes <= order.total && percent >= 0 && percent <= 100.0,
                 qPrintable(m_context + QStringLiteral(" %1 bytes, %2 %").arg(bytes).arg(percent)));
        QVERIFY2(bytes >= last - order.largest, qPrintable(m_context + QStringLiteral(" %1 after %2").arg(bytes).arg(last)));
        last = bytes;
    }
    QVERIFY2(delegate.progress.last().first == order.total,
             qPrintable(m_context + QStringLiteral(" ends at %1 of %2").arg(delegate.progress.last().first).arg(order.total)));
    QCOMPARE(delegate.progress.last().second, 100.0);
    tally.survived(Cuts);

    checkSecrets(secretsTally, Cuts, order.name, order.secrets(), log, {order.folder}, m_context);
}

// Each of twenty DODI orders is cut once, at a different file and a seeded
// point: each ends with a clear error and no success, and the lab never
// takes a whole file twice.
void tst_CutUploads::dodiEndsEveryCutOrder()
{
    reliability::Tally tally(Family);
    reliability::Tally secretsTally(SecretsFamily);
    VerboseLog log;
    DODIOrder order;
    QVERIFY(order.ready);
    EnglishTexts texts;

    std::mt19937_64 rng(reliability::seed() ^ 0x646f646963757473ULL);
    QList<int> indices;
    for (int i = 0; i < Cuts; ++i)
        indices << i;
    std::shuffle(indices.begin(), indices.end(), rng);
    QList<Cut> cuts;
    for (int i = 0; i < Cuts; ++i)
        cuts << drawCut(rng);
    QStringList plan;
    for (int i = 0; i < Cuts; ++i)
        plan << QStringLiteral("%1:%2@%3").arg(indices.at(i)).arg(cuts.at(i).point).arg(cuts.at(i).after);
    m_context = QStringLiteral("seed %1, DODI cuts (file:point@bytes) %2").arg(reliability::seed()).arg(plan.join(u' '));

    for (int i = 0; i < Cuts; ++i) {
        const int index = indices.at(i);
        const Cut &cut = cuts.at(i);
        const QString context = m_context + QStringLiteral(", order %1").arg(i);
        const QString orderID = order.declare();
        QVERIFY2(!orderID.isEmpty(), qPrintable(context));
        // The upload of file index is cut, the ones before it go through.
        QVariantList values;
        for (int k = 0; k < index; ++k)
            values << QVariant::fromValue(nullptr);
        values << switchValue(cut, 1, Cuts);
        QVERIFY(FakeLab::shared().setSwitches(
            order.name, {{QStringLiteral("upload_cut"),
                          QVariantMap{{QStringLiteral("target"),
                                       QVariantMap{{QStringLiteral("kind"), QStringLiteral("dodi_upload")}, {QStringLiteral("times"), index + 1}}},
                                      {QStringLiteral("values"), values}}}}));
        tally.injected();
        order.delegate = Delegate();
        Error error;
        QVERIFY2(order.protocol.startUpload(&order.delegate, &error).isValid(), qPrintable(context));
        QTRY_VERIFY_WITH_TIMEOUT(order.delegate.finishes > 0, 60000);
        QTest::qWait(10);

        const Delegate &delegate = order.delegate;
        QCOMPARE(delegate.finishes, 1);
        QVERIFY2(!delegate.succeeded, qPrintable(context));
        QVERIFY(delegate.onMainThread);
        const QString alert = alertText(delegate.error);
        QVERIFY2(alert.contains(QStringLiteral("lab"), Qt::CaseInsensitive) && !alert.contains(QStringLiteral("DODIError_")),
                 qPrintable(context + u' ' + alert));
        QCOMPARE(delegate.started.size(), index + 1);
        for (const auto &[bytes, percent] : delegate.progress)
            QVERIFY2(percent >= 0 && percent <= 100.0, qPrintable(context));

        // The lab took the files before the cut once each (and the cut one
        // when the cut came after its body), and the order never finished.
        const QVariantMap lab = FakeLab::shared().orders(order.name).value(orderID).toMap();
        QVERIFY2(lab.value(QStringLiteral("finished")).isNull(), qPrintable(context));
        QStringList expected = order.files.mid(0, index + (cut.point == QLatin1String("send") ? 0 : 1));
        QStringList received = lab.value(QStringLiteral("received")).toMap().keys();
        std::sort(expected.begin(), expected.end());
        QCOMPARE(received, expected);
        QHash<QString, int> whole;
        QVariantMap last;
        for (const QVariant &entry : receipts(order.name)) {
            const QVariantMap receipt = entry.toMap();
            if (receipt.value(QStringLiteral("order")).toString() != orderID)
                continue;
            whole[receipt.value(QStringLiteral("name")).toString()] += receipt.value(QStringLiteral("stored")).toBool();
            last = receipt;
        }
        for (auto it = whole.cbegin(); it != whole.cend(); ++it)
            QVERIFY2(it.value() <= 1, qPrintable(context + u' ' + it.key()));
        QCOMPARE(last.value(QStringLiteral("name")).toString(), order.files.at(index));
        QCOMPARE(last.value(QStringLiteral("cut")).toString(), cut.point);
        QCOMPARE(last.value(QStringLiteral("complete")).toBool(), cut.point != QLatin1String("send"));
        tally.survived();
    }
    // The card went to the lab with every declaration.
    QVERIFY(QJsonDocument::fromVariant(FakeLab::shared().records(order.name)).toJson().contains(
        reliability::PlantedSecrets::cardNumber().toUtf8()));
    // No order of the prefix was ever reported finished to the lab.
    for (const QVariant &record : FakeLab::shared().records(order.name))
        QVERIFY(!record.toMap().value(QStringLiteral("body")).toString().contains(QStringLiteral("orderfinish_request mode=\"normal\"")));

    checkSecrets(secretsTally, Cuts, order.name, order.secrets(), log, {order.folder}, m_context);
}

void tst_CutUploads::refusedNames_data()
{
    QTest::addColumn<bool>("korb");
    QTest::addColumn<QString>("file");
    QTest::newRow("KORB, undeclared") << true << "planted.jpg";
    QTest::newRow("KORB, above the order folder") << true << "../planted.jpg";
    QTest::newRow("DODI, undeclared") << false << "planted.jpg";
    QTest::newRow("DODI, above the order folder") << false << "../planted.jpg";
}

// The lab names a file the order did not declare: the client refuses with a
// clear error, and not a byte of the file reaches the lab.
void tst_CutUploads::refusedNames()
{
    QFETCH(bool, korb);
    QFETCH(QString, file);
    reliability::Tally tally(Family);
    reliability::Tally secretsTally(SecretsFamily);
    VerboseLog log;
    std::unique_ptr<KORBOrder> korbOrder;
    std::unique_ptr<DODIOrder> dodiOrder;
    QString folder, name;
    if (korb) {
        korbOrder = std::make_unique<KORBOrder>();
        QVERIFY(korbOrder->ready);
        korbOrder->addPrints();
        folder = korbOrder->folder;
        name = korbOrder->name;
    } else {
        dodiOrder = std::make_unique<DODIOrder>();
        QVERIFY(dodiOrder->ready);
        folder = dodiOrder->folder;
        name = dodiOrder->name;
    }
    EnglishTexts texts;
    // A file of the customer's own where the name leads, its bytes unmistakable.
    const QByteArray planted = "planted-" + QByteArray::number(reliability::seed()) + "-" + name.toUtf8() + "-never-sent";
    QVERIFY(testsupport::writeFile(QDir::cleanPath(folder + u'/' + file), planted));

    Error error;
    if (korb)
        QVERIFY(korbOrder->protocol.createOrderForCart(korbOrder->edition.cart, &error) > 0);
    else
        QVERIFY(!dodiOrder->declare().isEmpty());
    QVERIFY(error.isNull());
    QVERIFY(FakeLab::shared().setSwitches(name, korb ? QVariantMap{{QStringLiteral("korb_resume_files"), QStringList{file}}}
                                                     : QVariantMap{{QStringLiteral("upload_filename"), file}}));
    tally.injected();
    Delegate &delegate = korb ? korbOrder->delegate : dodiOrder->delegate;
    QVERIFY(korb ? korbOrder->protocol.startUpload(&delegate, &error).isValid()
                 : dodiOrder->protocol.startUpload(&delegate, &error).isValid());
    QTRY_VERIFY_WITH_TIMEOUT(delegate.finishes > 0, 60000);
    QTest::qWait(10);

    QCOMPARE(delegate.finishes, 1);
    QVERIFY(!delegate.succeeded);
    QCOMPARE(delegate.error.code(), korb ? int(KORBProtocol::UploadUnsafeFileCode) : int(LMErrorUploadFileNotInOrder));
    const QString alert = alertText(delegate.error);
    QVERIFY2(alert.contains(QStringLiteral("lab"), Qt::CaseInsensitive) && alert.contains(file), qPrintable(alert));
    QVERIFY(delegate.started.isEmpty());
    QVERIFY(receipts(name).isEmpty());
    const QStringList held = labHolds(name, planted);
    QVERIFY2(held.isEmpty(), qPrintable(held.join(QStringLiteral(", "))));
    tally.survived();

    checkSecrets(secretsTally, 1, name, korb ? korbOrder->secrets() : dodiOrder->secrets(), log, {folder}, file);
}

QTEST_MAIN(tst_CutUploads)
#include "tst_CutUploads.moc"
