// A KORB order created at the fake lab and uploaded pass after pass.
#include "KORBOrderTestSupport.h"

#include "protocols/korb/KORBProtocol.h"
#include "protocols/korb/KORBValues.h"

#include "protocols/http/LMHTTPExchange.h"

#include "core/BRBundleKeys.h"
#include "core/BRPreferences.h"
#include "helpers/LMLog.h"
#include "model/cart/LMOrderImages.h"
#include "model/protocol/TMSProtocolDelegate.h"
#include "platform/MainThread.h"
#include "support/FakeLab.h"
#include "KORBTestSupport.h"

#include <QtTest/QtTest>

using namespace carttest;

namespace {

// The order of the names matters: it is compared with the order in which files start and with the
// sorted keys of labUploads(), so a new name has to sort after the ones before it and needs its
// size added to PrintBytes.
const QStringList PrintFiles{"File_001.jpg", "File_002.jpg", "File_003.jpg", "File_004.jpg"};
// Their sizes in the order fixture.
constexpr qint64 PrintBytes = 10 + 10 + 12 + 11;


} // namespace

// Drives a KORB order from the cart to the finished upload against the fake lab. init() gives a
// test its own edition, protocol, delegate and lab name. A typical test then calls addPrints() and
// createOrder(), sets a switch that makes the lab misbehave, calls runUpload(), and compares what
// the delegate was told with what the lab recorded under m_name. Switches usually come after
// createOrder(), so that they hit the upload and not the order.
class tst_KORBOrderUpload : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void createOrderAddresses_data();
    void createOrderAddresses();
    void refusedOrderCannotUpload();
    void lostFileIsSentAgain();
    void fileWhoseAnswerWasLostCounts_data();
    void fileWhoseAnswerWasLostCounts();
    void emptyOrderGoesToPayment();
    void formPaymentOverTLS();
    void abortedFormPaymentNeverFinishes();
    void lostFinishIsFinishedOnTheNextTry();
    void unansweredStartOrderAsksTheSession_data();
    void unansweredStartOrderAsksTheSession();
    void countersStartAfreshEachUpload();
    void failingFile_data();
    void failingFile();
    void foreignFileIsRefused_data();
    void foreignFileIsRefused();
    void stopInFirstPass();
    void missingFiles_data();
    void missingFiles();
    void hugeErrorCode();
    void manyMissingFiles();

private:
    void addPrints();
    int createOrder();
    void runUpload();
    QVariantMap labUploads();
    bool labCalled(const QString &operation);

    // Owns the cart and the folder that holds the pictures and the order files. The protocol's
    // base directory lies inside it, so the protocol is dropped first.
    std::unique_ptr<CartEdition> m_edition;
    std::unique_ptr<KORBProtocol> m_protocol;
    // Handed to startUpload() by address and filled while the upload runs, so it has to stay in
    // place until finished is set. A second upload in one test needs finished set back to false
    // beforehand.
    korbtest::UploadDelegate m_delegate;
    // The name under which the fake lab keeps this test's switches, records and uploads. A test
    // that opens another session under a new name starts with no records.
    QString m_name;
};

// Builds the state that the upload tests share. A failed check here makes QtTest skip the test
// function, so the tests can rely on an open session and a filled order folder.
void tst_KORBOrderUpload::init()
{
    m_edition = std::make_unique<CartEdition>();
    m_protocol = std::make_unique<KORBProtocol>();
    // QtTest runs all test functions on one object, so the delegate of the test before is
    // replaced. A finished flag left over from it would end the wait in runUpload() at once.
    m_delegate = korbtest::UploadDelegate();
    m_name = FakeLab::uniqueName(QStringLiteral("korborder"));
    QVERIFY(korbtest::openSession(*m_protocol, m_name));
    // The upload address carries the same lab name as the session, so that the switches and the
    // state of this test apply to file uploads as well as to SOAP calls.
    m_protocol->attributes()->insert(KORBUploadURLKey,
                                     FakeLab::prefixed(FakeLab::shared().http(), m_name) + QStringLiteral("/korb/upload"));
    m_protocol->setShippingMethod(TMSShippingMail);
    const QString folder = m_edition->folder() + QStringLiteral("/order");
    // The fixture is copied, which gives the test an order folder of its own under the edition.
    // The files named in PrintFiles are read from this copy.
    QVERIFY(testsupport::copyFolder(testsupport::fixturePath(QStringLiteral("korb/disc")), folder));
    m_protocol->setBaseDirectory(folder);
}

void tst_KORBOrderUpload::cleanup()
{
    // The reverse of init(): the protocol goes before the edition whose cart and folder it was
    // given.
    m_protocol.reset();
    m_edition.reset();
    LMLog::releaseSharedLogger();
}

// Four prints whose order files lie in the order folder.
void tst_KORBOrderUpload::addPrints()
{
    const BRPrintsCartItemPtr prints = m_edition->printsOf(m_edition->catalogue.print10x15);
    prints->product()->protocolData()->setParameters({{QStringLiteral("productID"), QStringLiteral("101")}});
    QStringList pictures;
    QVariantList records;
    for (const QString &file : PrintFiles) {
        // The picture and the order file share a name but are two files: the picture is written
        // here under pictures, the order file comes from the fixture copy. The record ties the one
        // to the other, and PrintBytes counts the order files.
        pictures.append(writePicture(m_edition->folder() + QStringLiteral("/pictures/") + file));
        QVariantMap record = orderimages::record(pictures.last(), file);
        // One copy a picture, the same count that orderPrints() is given below.
        record.insert(QStringLiteral("count"), 1);
        records.append(record);
    }
    orderPrints(prints, pictures, 1);
    prints->setOrderImages(records);
}

// Returns the order number, which is -1 when the lab refuses. The reason is printed as a warning,
// since the callers check only the number and would otherwise fail without saying why.
int tst_KORBOrderUpload::createOrder()
{
    Error error;
    const int order = m_protocol->createOrderForCart(m_edition->cart, &error);
    if (!error.isNull())
        qWarning("order not created: %s", qPrintable(error.localizedRecoverySuggestion()));
    return order;
}

// Starts the upload and waits until the delegate hears of its end, be it success, failure or a
// stop; the caller checks which. A check that fails in here returns from this helper only: the
// test is marked as failed, yet the caller's next lines still run.
void tst_KORBOrderUpload::runUpload()
{
    Error error;
    QCOMPARE(m_protocol->startUpload(&m_delegate, &error), QVariant(QStringLiteral("only_upload_korb")));
    QVERIFY(error.isNull());
    // The wait keeps the event loop turning, which lets calls meant for the main thread arrive
    // while the upload goes on. It passes at once if finished is already true, hence the resets
    // before a second upload.
    QTRY_VERIFY_WITH_TIMEOUT(m_delegate.finished, 60000);
    QVERIFY(m_delegate.onMainThread);
}

// Reads the files the lab holds for the current session. The lab's state is kept by session ID, so
// after a new createSession() the map starts empty, and a session without uploads gives an empty
// map too. Its keys come back sorted by name.
QVariantMap tst_KORBOrderUpload::labUploads()
{
    const QString session = m_protocol->session()->value(QStringLiteral("sessionID")).toString();
    return FakeLab::shared().controlState(m_name, QStringLiteral("korb_uploads")).toMap().value(session).toMap();
}

// Looks through the requests recorded under m_name for a tag that ends in the operation's name.
// The colon before it and the bracket after it keep a longer name from matching: updateUser is not
// found in a tag such as updateUserData.
bool tst_KORBOrderUpload::labCalled(const QString &operation)
{
    for (const QVariant &record : FakeLab::shared().records(m_name))
        if (record.toMap().value(QStringLiteral("body")).toString().contains(QStringLiteral(":%1>").arg(operation)))
            return true;
    return false;
}

void tst_KORBOrderUpload::createOrderAddresses_data()
{
    QTest::addColumn<bool>("direct");
    QTest::newRow("account follows the order") << false;
    QTest::newRow("upload directly after log-in") << true;
}

void tst_KORBOrderUpload::createOrderAddresses()
{
    QFETCH(bool, direct);
    // Both are dropped before anything new is made. Assigning from make_unique alone would build
    // the second edition while the first still exists. The protocol goes first, as in cleanup().
    m_protocol.reset();
    m_edition.reset(); // the editions share the cart
    m_edition = std::make_unique<CartEdition>(direct ? QVariantMap{{BRBundleUploadDirectlyAfterOrderLogin, true}}
                                                     : QVariantMap());
    m_protocol = std::make_unique<KORBProtocol>();
    // A new lab name, so that labCalled() and lastBody() see only the requests of this log-in and
    // this order. No upload address or base directory is set, because nothing is uploaded here.
    m_name = FakeLab::uniqueName(QStringLiteral("korbcreate"));
    QVERIFY(korbtest::openSession(*m_protocol, m_name));
    Error error;
    m_protocol->loginUser({{TMSUserEmail, QStringLiteral("anna@example.org")}, {TMSUserPassword, QStringLiteral("demo")}},
                          &error);
    QVERIFY(error.isNull());
    // The street set here differs from the one checked further down as Hafenweg 3, which the test
    // never sets itself. With the account following the order, startOrder carries both; with the
    // direct upload it carries neither.
    m_protocol->setShippingAddress({{QStringLiteral("street"), QStringLiteral("Neue Gasse 1")}});
    QVERIFY(createOrder() > 0);
    QCOMPARE(labCalled(QStringLiteral("updateUser")), !direct);
    const QString body = korbtest::lastBody(m_name);
    QVERIFY(body.contains(QLatin1String(":startOrder>")));
    // The record keeps its address fields, empty.
    QCOMPARE(body.contains(QLatin1String("Hafenweg 3")), !direct);
    QCOMPARE(body.contains(QLatin1String("Neue Gasse 1")), !direct);
}

// A refused order leaves nothing to upload: createOrderForCart() answers -1 with the code 31, and
// startUpload() then gives an invalid token and NoOrderCode. Two Error objects are used so that
// the first code cannot pass for the second.
void tst_KORBOrderUpload::refusedOrderCannotUpload()
{
    QVERIFY(FakeLab::shared().setSwitches(m_name, {{QStringLiteral("korb_order_error"), true}}));
    Error error;
    QCOMPARE(m_protocol->createOrderForCart(m_edition->cart, &error), -1);
    QCOMPARE(error.code(), 31);
    Error startError;
    QVERIFY(!m_protocol->startUpload(&m_delegate, &startError).isValid());
    QCOMPARE(startError.code(), int(KORBProtocol::NoOrderCode));
}

// The lab loses a file after the first pass: the second pass sends it once
// more, the total counts it once, and the order finishes with the lab's number.
void tst_KORBOrderUpload::lostFileIsSentAgain()
{
    addPrints();
    const int order = createOrder();
    QVERIFY(order > 0);
    // Set once the order exists and before the upload starts, so that the loss falls between the
    // first pass and the lab's next list of missing files.
    QVERIFY(FakeLab::shared().setSwitches(m_name, {{QStringLiteral("korb_lose_file"), QStringLiteral("File_002.jpg")}}));
    runUpload();
    QVERIFY(m_delegate.succeeded);
    QCOMPARE(m_delegate.info.toInt(), order);
    // Five starts for four files: the whole list in the first pass, then File_002.jpg alone in the
    // second.
    QCOMPARE(m_delegate.started, PrintFiles + QStringList{QStringLiteral("File_002.jpg")});
    // 43 bytes, as if nothing had been sent twice. The reports below must stay within this total
    // while the lost file goes again, and the last one must reach it exactly.
    QCOMPARE(m_protocol->totalUploadFilesize(), PrintBytes);
    QVERIFY(!m_delegate.reports.isEmpty());
    for (const auto &[bytes, percent] : std::as_const(m_delegate.reports)) {
        QVERIFY(bytes <= PrintBytes);
        QVERIFY(percent <= 100.0);
    }
    QCOMPARE(m_delegate.reports.last().first, PrintBytes);
    QCOMPARE(m_delegate.formPayments, 1);
    QCOMPARE(labUploads().keys(), PrintFiles);
    // A finished order is forgotten by the protocol, so the number cannot be used for another
    // upload.
    QCOMPARE(m_protocol->currentOrderID(), -1);
}

// Two ways to lose an answer after the file has arrived: it does not come, or it breaks off
// partway. Both must lead to the same result.
void tst_KORBOrderUpload::fileWhoseAnswerWasLostCounts_data()
{
    QTest::addColumn<QString>("point");
    QTest::newRow("no answer") << "wait";
    QTest::newRow("answer cut short") << "reply";
}

// The lab takes a file but its answer is lost: the next pass does not list
// it again, and its bytes count all the same, so that the progress ends whole.
void tst_KORBOrderUpload::fileWhoseAnswerWasLostCounts()
{
    QFETCH(QString, point);
    addPrints();
    const int order = createOrder();
    QVERIFY(order > 0);
    // The target picks file uploads and not SOAP calls, and a single one of them, so the first
    // file loses its answer and the other three go through normally.
    const QVariantMap target{{QStringLiteral("kind"), QStringLiteral("korb_upload")}, {QStringLiteral("times"), 1}};
    const QVariantMap cut{{QStringLiteral("point"), point}, {QStringLiteral("after"), 20}};
    QVERIFY(FakeLab::shared().setSwitches(
        m_name, {{QStringLiteral("upload_cut"), QVariantMap{{QStringLiteral("target"), target}, {QStringLiteral("value"), cut}}}}));
    runUpload();
    QVERIFY(m_delegate.succeeded);
    QCOMPARE(m_delegate.info.toInt(), order);
    // Four starts and no fifth: the lab already holds the first file, so the failed attempt is not
    // repeated. Its bytes still have to be counted, or the last report would stay below 43 bytes
    // and 100 percent.
    QCOMPARE(m_delegate.started, PrintFiles);
    QCOMPARE(labUploads().keys(), PrintFiles);
    for (const auto &[bytes, percent] : std::as_const(m_delegate.reports))
        QVERIFY(bytes <= PrintBytes && percent <= 100.0);
    QCOMPARE(m_delegate.reports.last().first, PrintBytes);
    QCOMPARE(m_delegate.reports.last().second, 100.0);
}

// An order without prints has no file to send, yet it takes the rest of the path: the delegate is
// asked for the form payment once and finishOrder goes out.
void tst_KORBOrderUpload::emptyOrderGoesToPayment()
{
    QVERIFY(createOrder() > 0);
    runUpload();
    QVERIFY(m_delegate.succeeded);
    QVERIFY(m_delegate.started.isEmpty());
    QCOMPARE(m_delegate.formPayments, 1);
    QVERIFY(labCalled(QStringLiteral("finishOrder")));
}

// The upload waits while the delegate, on the main thread, lets the customer pay
// on the lab's form page (opened over TLS, checked against the lab's CA); the
// lab reports the payment made only after that, and then the order finishes.
void tst_KORBOrderUpload::formPaymentOverTLS()
{
    // The lab's CA file is set before the session is opened, since the certificate is checked from
    // the first TLS call on.
    BRPreferences::preferences()->setValue(FakeLab::shared().caFile(), LMHTTPExchange::CAFileSettingKey);
    // Read from the old protocol before the next line replaces it. The order folder made by init()
    // is used again.
    const QString folder = m_protocol->baseDirectory();
    m_protocol = std::make_unique<KORBProtocol>();
    m_name = FakeLab::uniqueName(QStringLiteral("korbformpay"));
    const QString lab = FakeLab::prefixed(FakeLab::shared().https(), m_name);
    QVERIFY(korbtest::openSession(*m_protocol, m_name, QStringLiteral("1.2"), FakeLab::shared().https()));
    m_protocol->attributes()->insert(KORBUploadURLKey, lab + QStringLiteral("/korb/upload"));
    m_protocol->setShippingMethod(TMSShippingMail);
    m_protocol->setBaseDirectory(folder);
    addPrints();
    const int order = createOrder();
    QVERIFY(order > 0);

    // The results start with the opposite of what is expected: unpaid afterwards, paid and
    // finished before, status 0. If the callback does not run, the checks below fail instead of
    // passing by chance.
    QUrl form;
    Error openError, paidError;
    bool paidBefore = true, paidAfter = false, finishedBefore = true;
    long status = 0;
    // The callback only takes notes, and the checks follow once runUpload() has returned. A
    // QVERIFY in here would leave just the lambda and let the upload go on. The order of the steps
    // counts: ask for the form, find it unpaid, open it, find it paid.
    m_delegate.onFormPayment = [&] {
        finishedBefore = labCalled(QStringLiteral("finishOrder"));
        form = m_protocol->formURLForPayment(TMSPaymentCreditCardForm);
        paidBefore = m_protocol->formBasedPaymentMadeForOrder(&openError);
        status = korbtest::openPage(form);
        paidAfter = m_protocol->formBasedPaymentMadeForOrder(&paidError);
    };
    runUpload();
    QCOMPARE(m_delegate.formPayments, 1);
    QVERIFY(!finishedBefore);
    QVERIFY2(form.toString().startsWith(lab + QStringLiteral("/korb/payform/")), qPrintable(form.toString()));
    QVERIFY(!paidBefore);
    // The code for a payment that is still open. It shows that the first question failed for this
    // reason and not for lack of an answer.
    QCOMPARE(openError.code(), 22);
    QCOMPARE(status, 200L);
    QVERIFY(paidAfter);
    QVERIFY(paidError.isNull());
    QVERIFY(m_delegate.succeeded);
    QCOMPARE(m_delegate.info.toInt(), order);
    QCOMPARE(labUploads().keys(), PrintFiles);
}

// The customer gives up on the payment form: the delegate stops the upload
// before it answers, and the order is never finished at the lab.
void tst_KORBOrderUpload::abortedFormPaymentNeverFinishes()
{
    addPrints();
    QVERIFY(createOrder() > 0);
    // Stops with the same token that startUpload() returned. The stop is made inside the
    // delegate's callback, so it is in place before the upload gets its answer and could go on to
    // finishOrder. A stopped upload also reports its end, which lets runUpload() return.
    m_delegate.onFormPayment = [&] { m_protocol->stopUpload(QStringLiteral("only_upload_korb"), nullptr); };
    runUpload();
    QCOMPARE(m_delegate.formPayments, 1);
    QVERIFY(!m_delegate.succeeded);
    QCOMPARE(m_delegate.code, 1);
    QVERIFY(!labCalled(QStringLiteral("finishOrder")));
}

// The reply to finishOrder is cut: the order is kept, and the next try sends
// nothing again and finishes that same order.
void tst_KORBOrderUpload::lostFinishIsFinishedOnTheNextTry()
{
    addPrints();
    const int order = createOrder();
    QVERIFY(order > 0);
    // Every file is at the lab when the payment is asked for: the next SOAP call is finishOrder.
    m_delegate.onFormPayment = [&] {
        // The kind korb stands for SOAP calls, as against korb_upload for files. Setting the
        // switch before the upload would spend its one cut on an earlier call than finishOrder.
        const QVariantMap target{{QStringLiteral("kind"), QStringLiteral("korb")}, {QStringLiteral("times"), 1}};
        FakeLab::shared().setSwitches(
            m_name, {{QStringLiteral("cut_reply_after"), QVariantMap{{QStringLiteral("target"), target}, {QStringLiteral("value"), 10}}}});
    };
    runUpload();
    QVERIFY(!m_delegate.succeeded);
    QCOMPARE(m_delegate.code, int(KORBProtocol::NoReplyCode));
    // The request did reach the lab and only its reply was cut. The protocol cannot know this, so
    // it keeps the order and reports NoReplyCode.
    QVERIFY(labCalled(QStringLiteral("finishOrder")));
    const QStringList sent = m_delegate.started;

    // The callback must go, or the second try would cut the reply once more. The delegate is then
    // reset by hand: finished so that the wait works, started so that the list shows what the
    // second try alone sends.
    m_delegate.onFormPayment = nullptr;
    m_delegate.finished = false;
    m_delegate.started.clear();
    runUpload();
    QVERIFY(m_delegate.succeeded);
    QCOMPARE(m_delegate.info.toInt(), order);
    QVERIFY(m_delegate.started.isEmpty());
    QCOMPARE(labUploads().keys(), PrintFiles);
    QCOMPARE(sent, PrintFiles);
}

// In both rows the protocol hears nothing after startOrder, but only in the first does the lab
// hold an order afterwards.
void tst_KORBOrderUpload::unansweredStartOrderAsksTheSession_data()
{
    QTest::addColumn<bool>("made");
    QTest::newRow("the lab made the order") << true;
    QTest::newRow("the order never reached the lab") << false;
}

// The lab keeps one order a session: after a startOrder without an answer,
// trying again asks the session for the order's files and makes a second
// order only when the lab holds none. Either way one order finishes.
void tst_KORBOrderUpload::unansweredStartOrderAsksTheSession()
{
    QFETCH(bool, made);
    addPrints();
    const QVariantMap target{{QStringLiteral("kind"), QStringLiteral("korb")}, {QStringLiteral("times"), 1}};
    // The first switch lets the request arrive and drops the reply, the second breaks the request
    // off on its way. Both end in -1 and NoReplyCode, so the protocol has to ask the lab to tell
    // them apart.
    QVERIFY(FakeLab::shared().setSwitches(
        m_name, made ? QVariantMap{{QStringLiteral("lose_reply_of"), QVariantList{QStringLiteral("startOrder")}}}
                     : QVariantMap{{QStringLiteral("cut_request_after"),
                                    QVariantMap{{QStringLiteral("target"), target}, {QStringLiteral("value"), 10}}}}));
    Error error;
    QCOMPARE(m_protocol->createOrderForCart(m_edition->cart, &error), -1);
    QCOMPARE(error.code(), int(KORBProtocol::NoReplyCode));
    QVERIFY(!m_protocol->startUpload(&m_delegate, &error).isValid());
    // Counts the startOrder requests the lab has recorded so far. The count is compared with its
    // earlier value below, so the test need not know whether a request that was cut is recorded.
    const auto startOrders = [this] {
        const QVariantList records = FakeLab::shared().records(m_name);
        return std::count_if(records.cbegin(), records.cend(), [](const QVariant &record) {
            return record.toMap().value(QStringLiteral("body")).toString().contains(QLatin1String(":startOrder>"));
        });
    };
    const auto before = startOrders();

    error = Error();
    const int order = m_protocol->createOrderForCart(m_edition->cart, &error);
    QVERIFY2(error.isNull(), qPrintable(error.localizedRecoverySuggestion()));
    QCOMPARE(labCalled(QStringLiteral("getOrderResumeInfo")), true);
    // If the lab holds the order, no further startOrder is sent; if it holds none, exactly one
    // more is.
    QCOMPARE(startOrders(), made ? before : before + 1);
    // An order taken up from the session is no error but has no positive number yet, because the
    // reply that carried it was lost. The upload works all the same, and the number arrives with
    // the delegate's success.
    QCOMPARE(order > 0, !made);
    runUpload();
    QVERIFY(m_delegate.succeeded);
    // With the order taken up again there is no earlier number to compare with, so only its range
    // is checked. In the other row it must equal the number just returned.
    QVERIFY(m_delegate.info.toInt() >= 8000);
    if (!made)
        QCOMPARE(m_delegate.info.toInt(), order);
    QCOMPARE(labUploads().keys(), PrintFiles);
}

// A second order of the same protocol counts its own bytes only.
void tst_KORBOrderUpload::countersStartAfreshEachUpload()
{
    addPrints();
    QVERIFY(createOrder() > 0);
    runUpload();
    QVERIFY(m_delegate.succeeded);
    QCOMPARE(m_protocol->totalUploadFilesize(), PrintBytes);
    // The next order in a session of its own, so that the lab lacks every file again.
    Error error;
    m_protocol->createSession(&error);
    QVERIFY(error.isNull());
    QVERIFY(createOrder() > 0);
    // A new delegate drops the first upload's finished flag, starts and reports, so the checks
    // below speak of the second upload alone.
    m_delegate = korbtest::UploadDelegate();
    runUpload();
    QVERIFY(m_delegate.succeeded);
    QCOMPARE(m_delegate.started, PrintFiles);
    QCOMPARE(m_protocol->totalUploadFilesize(), PrintBytes);
    // Bytes and percent start again from zero. Counters carried over from the first order would
    // end at 86 bytes, twice the size of this one.
    QCOMPARE(m_delegate.reports.last(), (QPair<qint64, double>(PrintBytes, 100.0)));
}

// The limit lies between the two rows: with two failures the third try goes through, with three
// there is no fourth.
void tst_KORBOrderUpload::failingFile_data()
{
    QTest::addColumn<int>("failures");
    QTest::addColumn<bool>("succeeds");
    QTest::newRow("fails twice, then goes") << 2 << true;
    QTest::newRow("fails three times") << 3 << false;
}

// Each file has its own tries: the others go on, and the failed one is sent
// again in the next pass until it has failed three times.
void tst_KORBOrderUpload::failingFile()
{
    QFETCH(int, failures);
    QFETCH(bool, succeeds);
    addPrints();
    QVERIFY(createOrder() > 0);
    QVERIFY(FakeLab::shared().setSwitches(
        m_name, {{QStringLiteral("korb_upload_fail"), QVariantMap{{QStringLiteral("File_001.jpg"), failures}}}}));
    runUpload();
    QCOMPARE(m_delegate.succeeded, succeeds);
    // Three starts in both rows: two failures and a success, or three failures. The last file is
    // started once, which shows that a neighbour's failure does not make it go again.
    QCOMPARE(m_delegate.started.count(QStringLiteral("File_001.jpg")), 3);
    QCOMPARE(m_delegate.started.count(QStringLiteral("File_004.jpg")), 1);
    QCOMPARE(labCalled(QStringLiteral("finishOrder")), succeeds);
    if (!succeeds)
        QCOMPARE(m_delegate.code, int(KORBProtocol::UploadRefusedCode));
}

// A path that climbs out of the order folder, an absolute path, and a plain name that the cart's
// records do not mention. The plain name shows that the declared list decides and not just the
// form of the path.
void tst_KORBOrderUpload::foreignFileIsRefused_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("parent folder") << "../File_001.jpg";
    QTest::newRow("absolute") << "/etc/hostname";
    QTest::newRow("not declared") << "calendar1.pcf";
}

// Only the files the order declared leave the computer, whatever the lab asks for.
void tst_KORBOrderUpload::foreignFileIsRefused()
{
    QFETCH(QString, name);
    addPrints();
    QVERIFY(createOrder() > 0);
    // The switch makes the lab name this file as missing. The whole upload fails on it: no file
    // starts, not even a declared one, and the order is not finished.
    QVERIFY(FakeLab::shared().setSwitches(m_name, {{QStringLiteral("korb_resume_files"), QStringList{name}}}));
    runUpload();
    QVERIFY(!m_delegate.succeeded);
    QCOMPARE(m_delegate.code, int(KORBProtocol::UploadUnsafeFileCode));
    // The alert names the file the lab asked for.
    QVERIFY2(m_delegate.suggestion.contains(QStringLiteral("“%1”").arg(name)), qPrintable(m_delegate.suggestion));
    QVERIFY(m_delegate.started.isEmpty());
    QVERIFY(labUploads().isEmpty());
    QVERIFY(!labCalled(QStringLiteral("finishOrder")));
}

// Stops the upload while the first file is on its way. startUpload() is called directly, because
// runUpload() would wait for the end and leave no moment for the stop.
void tst_KORBOrderUpload::stopInFirstPass()
{
    addPrints();
    QVERIFY(createOrder() > 0);
    // The lab holds back its reply to a file, which keeps the first file under way until the test
    // has called stopUpload(). Without the pause all four files could be through before that.
    QVERIFY(FakeLab::shared().setSwitches(m_name, {{QStringLiteral("upload_pause_reply"), true}}));
    Error error;
    QVERIFY(m_protocol->startUpload(&m_delegate, &error).isValid());
    QTRY_VERIFY_WITH_TIMEOUT(!m_delegate.started.isEmpty(), 60000);
    // An invalid token stops the upload as well; abortedFormPaymentNeverFinishes() passes the real
    // one.
    m_protocol->stopUpload(QVariant(), nullptr);
    // An empty value takes the switch away and lets the held reply go, so that the upload can
    // notice the stop and end.
    QVERIFY(FakeLab::shared().setSwitches(m_name, {{QStringLiteral("upload_pause_reply"), QVariant()}}));
    QTRY_VERIFY_WITH_TIMEOUT(m_delegate.finished, 60000);
    QVERIFY(!m_delegate.succeeded);
    QCOMPARE(m_delegate.code, int(KORBProtocol::UploadStoppedCode));
    QCOMPARE(m_delegate.started, QStringList{QStringLiteral("File_001.jpg")});
    QCOMPARE(m_delegate.formPayments, 0);
    QVERIFY(!labCalled(QStringLiteral("finishOrder")));
}

void tst_KORBOrderUpload::missingFiles_data()
{
    QTest::addColumn<QVariant>("reply");
    QTest::addColumn<QStringList>("names");
    const QVariantMap one{{QStringLiteral("name"), QStringLiteral("File_001.jpg")}};
    const QVariantMap other{{QStringLiteral("name"), QStringLiteral("calendar1.pcf")}};
    // Wraps the files in a reply that reports success, as the lab would send it. The value may be
    // a lone record or a list, and the parser has to take both.
    const auto reply = [](const QVariant &files) {
        return QVariant(QVariantMap{{QStringLiteral("errorCode"), 0}, {QStringLiteral("files"), files}});
    };
    QTest::newRow("a lone record") << reply(one) << QStringList{"File_001.jpg"};
    // A repeated name is kept once, at the place where it first came: File_001.jpg, calendar1.pcf,
    // File_001.jpg gives two names in that order.
    QTest::newRow("a list, one name twice") << reply(QVariantList{one, other, one})
                                            << QStringList{"File_001.jpg", "calendar1.pcf"};
    // Entries without a usable name are passed over. The result is an empty list and not a
    // failure, just as for a reply with no files key in the row below.
    QTest::newRow("nameless and null entries") << reply(QVariantList{QVariantMap(), QVariant::fromValue(nullptr), 5})
                                               << QStringList();
    QTest::newRow("no files") << QVariant(QVariantMap{{QStringLiteral("errorCode"), 0}}) << QStringList();
}

void tst_KORBOrderUpload::missingFiles()
{
    QFETCH(QVariant, reply);
    QFETCH(QStringList, names);
    Error error;
    QCOMPARE(KORBProtocol::LM_missingFilesFromReply(reply, &error), std::optional<QStringList>(names));
    QVERIFY(error.isNull());
    // A code other than 0 gives no list at all, which differs from an empty one: empty would mean
    // that the lab lacks nothing and the order may go on to payment.
    const QVariant refused = QVariantMap{{QStringLiteral("errorCode"), 32}, {QStringLiteral("errorMessage"), QStringLiteral("no order")}};
    QVERIFY(!KORBProtocol::LM_missingFilesFromReply(refused, &error));
    QCOMPARE(error.code(), 32);
}

// A reply may list a great many names, each more than once: they are
// de-duplicated in one pass (a quadratic search would hold the test for
// minutes), and the customer's stop is asked between names.
void tst_KORBOrderUpload::manyMissingFiles()
{
    constexpr int count = 100000;
    QVariantList files;
    QStringList expected;
    // Room for both halves from the start, so that the second loop can append copies of the list's
    // own elements without moving them.
    files.reserve(2 * count);
    for (int i = 0; i < count; ++i) {
        const QString name = QStringLiteral("File_%1.jpg").arg(i, 6, 10, QLatin1Char('0'));
        expected.append(name);
        files.append(QVariantMap{{QStringLiteral("name"), name}});
    }
    // The second half repeats the names backwards: the last name has its copy right beside it, the
    // first has it 200000 entries away. The expected order stays that of the first half.
    for (int i = count - 1; i >= 0; --i)
        files.append(files.at(i));
    const QVariant reply = QVariantMap{{QStringLiteral("errorCode"), 0}, {QStringLiteral("files"), files}};

    Error error;
    int asked = 0;
    const auto never = [&asked] { ++asked; return false; };
    QCOMPARE(KORBProtocol::LM_missingFilesFromReply(reply, &error, never), std::optional<QStringList>(expected));
    QVERIFY(error.isNull());
    // Asked once for each entry, repeats included: 200000 times for 100000 names.
    QCOMPARE(asked, 2 * count);

    asked = 0;
    // Says stop on the call numbered 1000 and on no other. The count of 1000 below proves that the
    // loop ends there and does not ask again.
    const auto stopsAtTheThousandth = [&asked] { return ++asked == 1000; };
    QVERIFY(!KORBProtocol::LM_missingFilesFromReply(reply, &error, stopsAtTheThousandth));
    QCOMPARE(asked, 1000);
    QCOMPARE(error.code(), KORBProtocol::UploadStoppedCode);
}

// Codes beyond any whole number (as a broken reply may carry) stay failures, read without overflow.
void tst_KORBOrderUpload::hugeErrorCode()
{
    for (const char *code : {"1e300", "-1e300", "inf", "nan"}) {
        const QVariant reply = QVariantMap{{QStringLiteral("errorCode"), QString::fromLatin1(code)}};
        // Only nan reads as 0. The infinite and the huge values become some number other than 0,
        // so the reply stays a failure. With nan the code counts as 0, and the reply, which has no
        // files, gives an empty list.
        QCOMPARE(korbvalues::wholeNumber(QString::fromLatin1(code)) == 0, QByteArray(code) == "nan");
        Error error;
        QCOMPARE(KORBProtocol::LM_missingFilesFromReply(reply, &error).has_value(), QByteArray(code) == "nan");
    }
}

// The class with Q_OBJECT is declared in this source file and not in a header, so its moc file has
// to be included after it.
QTEST_MAIN(tst_KORBOrderUpload)
#include "tst_KORBOrderUpload.moc"
