// The DODI upload against the fake lab over TLS: the lab names each file it
// still needs, the files go out one by one with progress, and the order is
// finished, stopped or refused.
#include "DODITestSupport.h"
#include "OrderTestSupport.h"

#include "protocols/dodi/DODIProtocol.h"
#include "protocols/http/LMHTTPExchange.h"

#include "core/BRPreferences.h"
#include "designer/BRBook.h"
#include "helpers/LMError.h"
#include "helpers/LMLog.h"
#include "model/cart/BRPrintsCartItem.h"
#include "model/cart/BRShoppingCart.h"
#include "model/cart/LMBookCartItem.h"
#include "model/cart/LMOrderImages.h"
#include "model/product/BRProductBookAdapter.h"
#include "model/protocol/TMSProtocolDelegate.h"
#include "platform/Error.h"
#include "support/TestSupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QThread>
#include <QtTest>

#include <thread>

using namespace ordertest;

namespace {

// Everything the upload reports, and whether each report came on the main thread.
class RecordingDelegate : public TMSProtocolDelegate
{
public:
    void protocolUploadReachedKiloBytes(qint64 bytes, double percent) override
    {
        check();
        progress.append({bytes, percent});
        if (onProgress)
            onProgress(bytes);
    }
    void protocolUploadFinishedSuccessfully(bool success, const Error *error, const QVariant &info) override
    {
        check();
        finishes.append({success, error ? *error : Error(), info});
    }
    void protocolUploadStartedForImage(const QVariantMap &image) override
    {
        check();
        started.append(image.value(QStringLiteral("path")).toString());
    }

    struct Finish
    {
        bool success;
        Error error;
        QVariant info;
    };
    QList<QPair<qint64, double>> progress;
    QList<Finish> finishes;
    QStringList started;
    bool offMainThread = false;
    std::function<void(qint64)> onProgress;

private:
    void check()
    {
        if (QThread::currentThread() != qApp->thread())
            offMainThread = true;
    }
};

// A JPEG of noise, so that every file differs and has some size.
QString writeJPEG(const QString &path, int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    QRandomGenerator random(quint32(qHash(path)));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, random.generate());
    QDir().mkpath(QFileInfo(path).absolutePath());
    image.save(path, "JPEG", 90);
    return path;
}

QByteArray sha256Of(const QString &path)
{
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (file.open(QIODevice::ReadOnly))
        hash.addData(&file);
    return hash.result().toHex();
}

bool isUpload(const QVariant &record)
{
    return record.toMap().value(QStringLiteral("path")).toString().contains(QStringLiteral("/upload/"));
}

bool isRequest(const QVariant &record, const QString &name)
{
    return record.toMap().value(QStringLiteral("body")).toString().contains(u'<' + name);
}

} // namespace

class tst_DODIUpload : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void uploadsEveryDeclaredFile_data();
    void uploadsEveryDeclaredFile();
    void cartTheLabCannotTakeIsNeverDeclared();
    void replyNamingTheSessionIsLoggedMasked();
    void discOrderSendsNothing();
    void refusedDeclarationLeavesNothingToStart();
    void stopKeepsTheOrderUntilItIsGivenUp_data();
    void stopKeepsTheOrderUntilItIsGivenUp();
    void stopWhileSendingEndsAtOnceWithoutFinish();
    void cutUploadFails();
    void refusedFileFailsTheUploadWithTheLabsText_data();
    void refusedFileFailsTheUploadWithTheLabsText();
    void protocolGoneMidUploadReportsNothing();
    void refusesWhatTheDeclarationDidNotName_data();
    void refusesWhatTheDeclarationDidNotName();
    void labNamingOneFileForEverGetsItThrice();

private:
    void printsCart();
    void photoBookCart();
    // Declares the cart; the order id, or empty.
    QString declare();
    void startAndWaitForTheEnd();
    // Starts a prints order whose first file the lab has taken but not yet answered.
    void startWithFirstAnswerHeld();
    // The one finishing report.
    RecordingDelegate::Finish theFinish() const;
    QVariantMap theOrder() const;
    int count(bool (*matches)(const QVariant &)) const;

    std::unique_ptr<TemporaryHome> m_home;
    std::unique_ptr<BRShoppingCart> m_cart;
    std::unique_ptr<DODIProtocol> m_protocol;
    RecordingDelegate m_delegate;
    BRProductPtr m_root;
    QString m_folder;
    QString m_name;
};

void tst_DODIUpload::initTestCase()
{
    QVERIFY2(FakeLab::shared().isRunning(), "the fake lab did not start");
}

void tst_DODIUpload::init()
{
    m_home = std::make_unique<TemporaryHome>();
    BRPreferences::resetForTests();
    BRPreferences::preferences()->setValue(FakeLab::shared().caFile(), LMHTTPExchange::CAFileSettingKey);
    m_name = FakeLab::uniqueName(QString::fromUtf8(QTest::currentTestFunction()) + QString::fromUtf8(QTest::currentDataTag())
                                       .replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9]")), QStringLiteral("-")));
    m_cart = std::make_unique<BRShoppingCart>();
    m_root = node(nullptr, QStringLiteral("root"));
    m_folder = m_home->path() + QStringLiteral("/order");
    QDir().mkpath(m_folder);
    m_delegate = RecordingDelegate();

    m_protocol = std::make_unique<DODIProtocol>();
    DODICore &core = m_protocol->core();
    core.setControllerURL(FakeLab::controllerURL(FakeLab::shared().https(), m_name));
    Error error;
    QCOMPARE(core.dodi2_request(&error), 0);
    QCOMPARE(core.session_request(&error), 0);
    core.setOrderImageFolder(m_folder);
}

void tst_DODIUpload::cleanup()
{
    m_protocol.reset();
    m_cart.reset();
    m_root.reset();
    m_home.reset();
    BRPreferences::resetForTests();
}

void tst_DODIUpload::printsCart()
{
    m_cart->setGroup(TMSProductPrints);
    const BRProductPtr group = node(m_root, TMSProductPrints);
    int file = 0;
    for (const QString &format : {QStringLiteral("10x15"), QStringLiteral("13x18")}) {
        m_cart->addPrintObject(node(group, format, QStringLiteral("art-") + format));
        QVariantList images;
        for (int i = 0; i < 2; ++i, ++file) {
            const QString path = writeJPEG(QStringLiteral("%1/%2_%3.jpg").arg(m_folder).arg(file / 2).arg(i), 120 + 40 * file, 90);
            QVariantMap record = orderimages::record(QStringLiteral("/pictures/%1.jpg").arg(file), path);
            record.insert(QStringLiteral("count"), 1);
            images << record;
        }
        m_cart->prints().last()->setOrderImages(images);
    }
}

void tst_DODIUpload::photoBookCart()
{
    m_cart->setGroup(TMSProductPhotoBooks);
    const BRProductPtr a4 = node(node(m_root, TMSProductPhotoBooks), QStringLiteral("A4"));
    const BRProductPtr product = node(a4, QStringLiteral("A4-24"), QStringLiteral("art-book"));
    const QString pictures = m_home->path() + QStringLiteral("/pictures/");
    const BRDElementPtr design = BRDElement::create();
    design->setType(BRDElement::PhotobookType);
    addSide(design, picture(pictures + QStringLiteral("7.jpg")));
    const BRDElementPtr inside = addSide(design, picture(pictures + QStringLiteral("117.jpg")), 130);
    const QString sea = addFrame(inside, QPointF(50, 40), QSizeF(60, 40), picture(pictures + QStringLiteral("sea.jpg")))->imagePath();
    addLabel(inside, QStringLiteral("Summer at the sea"), QPointF(100, 80));
    const QString dune = addFrame(addSide(design), QPointF(100, 50), QSizeF(80, 60), picture(pictures + QStringLiteral("dune.jpg")))->imagePath();

    const BRBookPtr book = BRBook::create();
    book->BR_setProduct(BRProductBookAdapter::adapterForProduct(product));
    book->setPhotoBookElement(design);
    const auto item = LMBookCartItem::create();
    item->setBook(book);
    item->setOrderBook(book);
    item->setCount(1);
    QHash<QString, BRDPhotoElementPtr> photos;
    for (const BRDPhotoElementPtr &photo : item->orderBook()->photoBookElement()->allPhotoElements())
        photos.insert(photo->imagePath(), photo);
    writeJPEG(m_folder + QStringLiteral("/0_0.jpg"), 300, 200);
    writeJPEG(m_folder + QStringLiteral("/0_1.jpg"), 200, 300);
    item->setOrderImages({orderimages::record(sea, QStringLiteral("0_0.jpg"), photos.value(sea)),
                          orderimages::record(dune, QStringLiteral("0_1.jpg"), photos.value(dune))});
    m_cart->addItem(item);
}

QString tst_DODIUpload::declare()
{
    Error error;
    m_protocol->createOrderForCart(m_cart.get(), &error);
    if (!error.isNull())
        qWarning("declaration failed: %d", error.code());
    return m_protocol->orderID();
}

void tst_DODIUpload::startAndWaitForTheEnd()
{
    Error error;
    QVERIFY(m_protocol->startUpload(&m_delegate, &error).isValid());
    QVERIFY(error.isNull());
    QTRY_VERIFY_WITH_TIMEOUT(!m_delegate.finishes.isEmpty(), 60000);
    // Nothing follows the finishing report.
    QTest::qWait(50);
}

void tst_DODIUpload::startWithFirstAnswerHeld()
{
    printsCart();
    QVERIFY(!declare().isEmpty());
    QVERIFY(FakeLab::shared().setSwitches(m_name, {{QStringLiteral("upload_pause_reply"), true}}));
    Error error;
    m_protocol->startUpload(&m_delegate, &error);
    QTRY_COMPARE_WITH_TIMEOUT(count(isUpload), 1, 60000);
}

RecordingDelegate::Finish tst_DODIUpload::theFinish() const
{
    if (m_delegate.finishes.size() != 1)
        qWarning("%d finishing reports", int(m_delegate.finishes.size()));
    return m_delegate.finishes.value(0, {false, Error(), QVariant()});
}

QVariantMap tst_DODIUpload::theOrder() const
{
    const QVariantMap orders = FakeLab::shared().orders(m_name);
    return orders.value(m_protocol->orderID()).toMap();
}

int tst_DODIUpload::count(bool (*matches)(const QVariant &)) const
{
    const QVariantList records = FakeLab::shared().records(m_name);
    return int(std::count_if(records.cbegin(), records.cend(), matches));
}

void tst_DODIUpload::uploadsEveryDeclaredFile_data()
{
    QTest::addColumn<QString>("cart");
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<bool>("labClosesConnections");
    const QStringList prints{"0_0.jpg", "0_1.jpg", "1_0.jpg", "1_1.jpg"};
    QTest::newRow("prints of two formats") << "prints" << prints << false;
    QTest::newRow("photo book with photos, text and a background") << "photo book" << QStringList{"0_0.jpg", "0_1.jpg"} << false;
    QTest::newRow("prints, the lab closing every connection") << "prints" << prints << true;
}

void tst_DODIUpload::uploadsEveryDeclaredFile()
{
    QFETCH(QString, cart);
    QFETCH(QStringList, files);
    QFETCH(bool, labClosesConnections);
    cart == QLatin1String("prints") ? printsCart() : photoBookCart();
    const QString orderID = declare();
    QVERIFY(!orderID.isEmpty());
    if (labClosesConnections)
        QVERIFY(FakeLab::shared().setSwitches(m_name, {{QStringLiteral("close_connections"), true}}));
    const qsizetype before = FakeLab::shared().records(m_name).size();
    qint64 total = 0;
    for (const QString &file : files)
        total += QFileInfo(QDir(m_folder).filePath(file)).size();
    QCOMPARE(m_protocol->totalUploadFilesize(), total);

    startAndWaitForTheEnd();
    const RecordingDelegate::Finish finish = theFinish();
    QVERIFY2(finish.success, qPrintable(QString::number(finish.error.code())));
    QCOMPARE(finish.info.toString(), orderID);
    QCOMPARE(m_delegate.finishes.size(), 1);
    QVERIFY(!m_delegate.offMainThread);

    // The files in the order the lab asked for them, each before its bytes.
    QStringList started;
    for (const QString &file : files)
        started << QDir(m_folder).filePath(file);
    QCOMPARE(m_delegate.started, started);
    QVERIFY(m_delegate.progress.size() > files.size());
    double last = 0;
    qint64 lastBytes = 0;
    for (const auto &[bytes, percent] : m_delegate.progress) {
        QVERIFY2(percent >= last && percent <= 100.0, qPrintable(QString::number(percent)));
        QVERIFY(bytes >= lastBytes && bytes <= total);
        last = percent;
        lastBytes = bytes;
    }
    QCOMPARE(last, 100.0);
    QCOMPARE(lastBytes, total);

    // The lab holds exactly the declared files, byte for byte, and the order is finished.
    const QVariantMap order = theOrder();
    const QVariantMap received = order.value(QStringLiteral("received")).toMap();
    QCOMPARE(received.keys(), files);
    for (const QString &file : files)
        QCOMPARE(received.value(file).toMap().value(QStringLiteral("sha256")).toByteArray(), sha256Of(QDir(m_folder).filePath(file)));
    QCOMPARE(order.value(QStringLiteral("finished")).toString(), QStringLiteral("normal"));
    QCOMPARE(count(isUpload), files.size());
    QCOMPARE(count([](const QVariant &r) { return isRequest(r, QStringLiteral("orderfinish_request mode=\"normal\"")); }), 1);
    QCOMPARE(m_protocol->core().keyAccount(), m_protocol->masterKeyAccount());

    // The upload's requests (a control request and a form a file, the
    // finish) share one connection where the lab keeps it open, and each
    // has its own where the lab closes it.
    const QVariantList uploadRecords = FakeLab::shared().records(m_name).mid(before);
    QCOMPARE(uploadRecords.size(), 2 * files.size() + 2);
    QSet<int> connections;
    for (const QVariant &record : uploadRecords)
        connections.insert(record.toMap().value(QStringLiteral("connection")).toInt());
    QCOMPARE(connections.size(), labClosesConnections ? uploadRecords.size() : 1);
}

// A cart the lab has no positions for would be an order of nothing that
// the lab still answers as received: it is refused before the lab hears of it.
void tst_DODIUpload::cartTheLabCannotTakeIsNeverDeclared()
{
    m_cart->setGroup(QStringLiteral("Gifts"));
    Error error;
    m_protocol->createOrderForCart(m_cart.get(), &error);
    QCOMPARE(error.code(), int(LMErrorOrderProductNotDeclarable));
    QCOMPARE(error.localizedRecoverySuggestion(), QStringLiteral("The lab cannot take this product. The order was not sent."));
    QVERIFY(m_protocol->orderID().isEmpty());
    QCOMPARE(count([](const QVariant &r) { return isRequest(r, QStringLiteral("orderdeclaration")); }), 0);
    QCOMPARE(count(isUpload), 0);
}

// A lab that names the session in its upload replies: the logged reply masks it.
void tst_DODIUpload::replyNamingTheSessionIsLoggedMasked()
{
    QVERIFY(FakeLab::shared().setSwitches(m_name, {{QStringLiteral("echo_session"), true}}));
    printsCart();
    QVERIFY(!declare().isEmpty());
    LMLog::sharedLogger()->setLogLevel(LMLog::Debug);
    ConsoleCapture console;
    startAndWaitForTheEnd();
    const QString log = console.text();
    QVERIFY(theFinish().success);
    QVERIFY2(log.contains(QStringLiteral("Upload response is")) && log.contains(QStringLiteral("<ocsid>***</ocsid>")),
             qPrintable(log));
    QVERIFY(!log.contains(m_protocol->core().sessionID()));
}

void tst_DODIUpload::discOrderSendsNothing()
{
    m_protocol->setCDOrder(true);
    m_protocol->setOrderID(QStringLiteral("O77"));
    const int before = FakeLab::shared().records(m_name).size();
    startAndWaitForTheEnd();
    const RecordingDelegate::Finish finish = theFinish();
    QVERIFY(finish.success);
    QCOMPARE(finish.info.toString(), QStringLiteral("CD"));
    QCOMPARE(FakeLab::shared().records(m_name).size(), before);
}

void tst_DODIUpload::refusedDeclarationLeavesNothingToStart()
{
    printsCart();
    QVERIFY(FakeLab::shared().setSwitches(m_name, {{QStringLiteral("declaration_refused"), true}}));
    Error error;
    QCOMPARE(m_protocol->createOrderForCart(m_cart.get(), &error), 613);
    QCOMPARE(error, Error(TMSErrorDomain, 613));
    QVERIFY(m_protocol->orderID().isEmpty());

    error = Error();
    QVERIFY(!m_protocol->startUpload(&m_delegate, &error).isValid());
    QCOMPARE(error.domain(), TMSErrorDomain);
    QCOMPARE(error.code(), 2);
    // An error already given is kept.
    error = Error(TMSErrorDomain, 613);
    m_protocol->startUpload(&m_delegate, &error);
    QCOMPARE(error.code(), 613);
    QTest::qWait(50);
    QVERIFY(m_delegate.finishes.isEmpty());
}

void tst_DODIUpload::stopKeepsTheOrderUntilItIsGivenUp_data()
{
    QTest::addColumn<bool>("givenUp");
    QTest::newRow("started again") << false;
    QTest::newRow("given up") << true;
}

// A stop while the lab holds its answer ends the upload at once, with the
// lab still holding it. The order stays open at the lab: started again, only
// the files it lacks go out; given up (the session's end), the lab is told
// the order is aborted.
void tst_DODIUpload::stopKeepsTheOrderUntilItIsGivenUp()
{
    QFETCH(bool, givenUp);
    startWithFirstAnswerHeld();
    if (QTest::currentTestFailed())
        return;
    Error error;
    // The lab holds its answer for good: only the stop ends the upload.
    m_protocol->stopUpload(QVariant(), &error);
    QTRY_VERIFY_WITH_TIMEOUT(!m_delegate.finishes.isEmpty(), testsupport::StoppedWithinMs);
    QVERIFY(FakeLab::shared().setSwitches(m_name, {{QStringLiteral("upload_pause_reply"), QVariant()}}));
    const RecordingDelegate::Finish stopped = theFinish();
    QVERIFY(!stopped.success);
    QCOMPARE(stopped.error.domain(), TMSErrorDomain);
    QCOMPARE(stopped.error.code(), 1);
    QVERIFY(theOrder().value(QStringLiteral("finished")).isNull());
    QCOMPARE(theOrder().value(QStringLiteral("received")).toMap().keys(), QStringList{QStringLiteral("0_0.jpg")});

    if (givenUp) {
        m_protocol->closeSession(&error);
        QCOMPARE(theOrder().value(QStringLiteral("finished")).toString(), QStringLiteral("abort"));
        QCOMPARE(count(isUpload), 1);
        return;
    }
    m_delegate.finishes.clear();
    m_protocol->startUpload(&m_delegate, &error);
    QTRY_VERIFY_WITH_TIMEOUT(!m_delegate.finishes.isEmpty(), 60000);
    QVERIFY2(theFinish().success, qPrintable(QString::number(theFinish().error.code())));
    QCOMPARE(theOrder().value(QStringLiteral("finished")).toString(), QStringLiteral("normal"));
    QCOMPARE(count(isUpload), theOrder().value(QStringLiteral("files")).toList().size());
    // Nothing is left to give up.
    m_protocol->closeSession(&error);
    QCOMPARE(theOrder().value(QStringLiteral("finished")).toString(), QStringLiteral("normal"));
}

void tst_DODIUpload::stopWhileSendingEndsAtOnceWithoutFinish()
{
    // One file larger than what the sockets can buffer, so that bytes are
    // still to go while the lab has stopped reading.
    m_cart->setGroup(TMSProductPrints);
    m_cart->addPrintObject(node(node(m_root, TMSProductPrints), QStringLiteral("poster"), QStringLiteral("art-poster")));
    const QString big = orderFile(m_folder, QStringLiteral("0_0.jpg"), 48 << 20);
    m_cart->prints().last()->setOrderImages({orderimages::record(QStringLiteral("/pictures/big.jpg"), big)});
    QVERIFY(!declare().isEmpty());
    QVERIFY(FakeLab::shared().setSwitches(m_name, {{QStringLiteral("upload_pause_after"), 64 * 1024}}));
    Error error;
    m_protocol->startUpload(&m_delegate, &error);
    // The file's first bytes are out.
    QTRY_VERIFY_WITH_TIMEOUT(!m_delegate.progress.isEmpty() && m_delegate.progress.last().first > 0, 60000);
    // The lab has stopped reading for good: only the stop ends the upload.
    m_protocol->stopUpload(QVariant(), &error);
    QTRY_VERIFY_WITH_TIMEOUT(!m_delegate.finishes.isEmpty(), testsupport::StoppedWithinMs);
    QVERIFY(FakeLab::shared().setSwitches(m_name, {{QStringLiteral("upload_pause_after"), QVariant()}}));

    const RecordingDelegate::Finish finish = theFinish();
    QVERIFY(!finish.success);
    QCOMPARE(finish.error.domain(), TMSErrorDomain);
    QCOMPARE(finish.error.code(), 1);
    QCOMPARE(count([](const QVariant &r) { return isRequest(r, QStringLiteral("orderfinish_request")); }), 0);
    QVERIFY(theOrder().value(QStringLiteral("received")).toMap().isEmpty());
}

void tst_DODIUpload::cutUploadFails()
{
    printsCart();
    QVERIFY(!declare().isEmpty());
    QVERIFY(FakeLab::shared().setSwitches(m_name, {{QStringLiteral("upload_cut_after"), 1000}}));
    startAndWaitForTheEnd();
    const RecordingDelegate::Finish finish = theFinish();
    QVERIFY(!finish.success);
    QCOMPARE(finish.error.domain(), TMSErrorDomain);
    QCOMPARE(finish.error.code(), 1000);
    QCOMPARE(m_delegate.finishes.size(), 1);
    QVERIFY(theOrder().value(QStringLiteral("received")).toMap().isEmpty());
    QCOMPARE(count([](const QVariant &r) { return isRequest(r, QStringLiteral("orderfinish_request")); }), 0);
}

void tst_DODIUpload::refusedFileFailsTheUploadWithTheLabsText_data()
{
    QTest::addColumn<bool>("withDocumentType");
    QTest::newRow("reply with its document type") << true;
    QTest::newRow("reply without a document type") << false;
}

// The lab refuses the first file and, giving up on it, asks for the others:
// the refusal ends the upload, whatever the reply's form, and says why.
void tst_DODIUpload::refusedFileFailsTheUploadWithTheLabsText()
{
    QFETCH(bool, withDocumentType);
    printsCart();
    QVERIFY(!declare().isEmpty());
    QVariantMap switches{{QStringLiteral("upload_refused"), QVariantList{71, QStringLiteral("the picture file is damaged")}}};
    if (!withDocumentType)
        switches.insert(QStringLiteral("no_doctype"),
                        QVariantMap{{QStringLiteral("target"), QVariantMap{{QStringLiteral("kind"), QStringLiteral("dodi_upload")}}},
                                    {QStringLiteral("value"), true}});
    QVERIFY(FakeLab::shared().setSwitches(m_name, switches));
    startAndWaitForTheEnd();

    const RecordingDelegate::Finish finish = theFinish();
    QVERIFY(!finish.success);
    QCOMPARE(finish.error.domain(), TMSErrorDomain);
    QCOMPARE(finish.error.code(), 71);
    const QString told = finish.error.localizedDescription();
    QVERIFY2(told.contains(QStringLiteral("the picture file is damaged")) && told.contains(QStringLiteral("71")),
             qPrintable(told));
    QCOMPARE(count(isUpload), 1);
    QCOMPARE(count([](const QVariant &r) { return isRequest(r, QStringLiteral("orderfinish_request")); }), 0);
    QVERIFY(theOrder().value(QStringLiteral("finished")).isNull());
}

void tst_DODIUpload::protocolGoneMidUploadReportsNothing()
{
    startWithFirstAnswerHeld();
    if (QTest::currentTestFailed())
        return;
    // The upload stops and its thread ends with the protocol (once the lab
    // answers); whatever it reports last is dropped.
    std::thread release([name = m_name] {
        QThread::msleep(300);
        FakeLab::shared().setSwitches(name, {{QStringLiteral("upload_pause_reply"), QVariant()}});
    });
    m_protocol.reset();
    release.join();
    QTest::qWait(200);
    QVERIFY(m_delegate.finishes.isEmpty());
}

void tst_DODIUpload::refusesWhatTheDeclarationDidNotName_data()
{
    QTest::addColumn<QVariantMap>("switches");
    QTest::addColumn<QString>("firstFile");
    QTest::addColumn<int>("code");
    const int notInOrder = LMErrorUploadFileNotInOrder;
    QTest::newRow("an undeclared file") << QVariantMap{{"upload_filename", "2_0.jpg"}} << "" << notInOrder;
    QTest::newRow("a file above the order folder") << QVariantMap{{"upload_filename", "../private.jpg"}} << "" << notInOrder;
    QTest::newRow("an absolute path") << QVariantMap{{"upload_filename", "/etc/passwd"}} << "" << notInOrder;
    QTest::newRow("a declared link out of the order folder") << QVariantMap() << "link" << notInOrder;
    QTest::newRow("a declared file that has gone") << QVariantMap() << "gone" << int(LMErrorUploadFileUnreadable);
    QTest::newRow("an upload address without TLS") << QVariantMap{{"upload_url_scheme", "http"}} << ""
                                                   << int(LMErrorUploadURLInsecure);
}

void tst_DODIUpload::refusesWhatTheDeclarationDidNotName()
{
    QFETCH(QVariantMap, switches);
    QFETCH(QString, firstFile);
    QFETCH(int, code);
    printsCart();
    // A file of the user's own beside the order folder, which must never leave.
    const QString own = m_home->path() + QStringLiteral("/private.jpg");
    QVERIFY(testsupport::writeFile(own, "private"));
    const QString first = QDir(m_folder).filePath(QStringLiteral("0_0.jpg"));
    if (firstFile == QLatin1String("link")) {
        QFile::remove(first);
        QVERIFY(QFile::link(own, first));
    }
    QVERIFY(!declare().isEmpty());
    if (firstFile == QLatin1String("gone"))
        QVERIFY(QFile::remove(first));
    QVERIFY(FakeLab::shared().setSwitches(m_name, switches));
    startAndWaitForTheEnd();

    const RecordingDelegate::Finish finish = theFinish();
    QVERIFY(!finish.success);
    QCOMPARE(finish.error.domain(), LMError::Domain);
    QCOMPARE(finish.error.code(), code);
    QVERIFY(!finish.error.localizedRecoverySuggestion().isEmpty());
    QCOMPARE(count(isUpload), 0);
    QVERIFY(m_delegate.started.isEmpty());
}

// A lab that lost a file may name it again; one that names it for ever gets
// it three times, and the customer is told which file the lab kept asking for.
void tst_DODIUpload::labNamingOneFileForEverGetsItThrice()
{
    printsCart();
    QVERIFY(!declare().isEmpty());
    QVERIFY(FakeLab::shared().setSwitches(m_name, {{QStringLiteral("upload_filename"), QStringLiteral("0_1.jpg")}}));
    startAndWaitForTheEnd();

    const RecordingDelegate::Finish finish = theFinish();
    QVERIFY(!finish.success);
    QCOMPARE(finish.error.domain(), LMError::Domain);
    QCOMPARE(finish.error.code(), DODIProtocol::UploadRepeatedFileCode);
    QVERIFY2(finish.error.localizedRecoverySuggestion().contains(QStringLiteral("“0_1.jpg”")),
             qPrintable(finish.error.localizedRecoverySuggestion()));
    QCOMPARE(count(isUpload), 3);
    QCOMPARE(m_delegate.started.size(), 3);
}

QTEST_MAIN(tst_DODIUpload)
#include "tst_DODIUpload.moc"
