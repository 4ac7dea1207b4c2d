/*
 * Sends order files to the fake lab through KORBProtocol and checks the bytes that arrive, the
 * error codes, the log text, the progress reports and the end of an order. Most tests open a
 * session, set lab switches if a failure is wanted, call uploadFile() and then compare the error
 * with what the lab recorded. init() gives each row its own home and lab name, and that name in
 * the upload address links switches and records to the row. Helpers supply a recording delegate, a
 * worker thread for uploads and a plain loopback socket.
 */
#include "protocols/korb/FileManagerCRC.h"
#include "protocols/korb/KORBProtocol.h"

#include "protocols/http/LMHTTPBody.h"
#include "protocols/http/LMHTTPExchange.h"

#include "core/BRPreferences.h"
#include "helpers/LMLog.h"
#include "model/protocol/TMSProtocolDelegate.h"
#include "platform/Error.h"
#include "platform/MainThread.h"
#include "support/FakeLab.h"
#include "KORBTestSupport.h"
#include "support/TestSupport.h"

#include <QCryptographicHash>
#include <QThread>
#include <QtTest/QtTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Relative to orderFixture(). The same text is the name sent with the upload and the key under
// which the lab files it, so it must match the fixture folder.
const QString GoldenPath = QStringLiteral("calendar1-Files/File_001.jpg");

QString orderFixture()
{
    return testsupport::fixturePath(QStringLiteral("korb/order"));
}

// Puts the test's lab name into the address, so that the lab applies this test's switches to the
// request and records it under that name.
QString uploadURL(const QString &base, const QString &name)
{
    return FakeLab::prefixed(base, name) + QStringLiteral("/korb/upload");
}

// Keeps what the protocol tells it; the protocol calls it on the main thread only.
class RecordingDelegate : public TMSProtocolDelegate
{
public:
    void protocolUploadReachedKiloBytes(qint64 bytes, double percent) override
    {
        // A failing QVERIFY returns from this method, so a report on the wrong thread is also
        // missing from the list.
        QVERIFY(platform::isMainThread());
        reports.append({bytes, percent});
    }
    void protocolUploadFinishedSuccessfully(bool success, const Error *error, const QVariant &info) override
    {
        QVERIFY(platform::isMainThread());
        // Stores success, code and info as one entry, with code 0 when there is no error. The
        // outer QVariant is needed: appending a bare QVariantList would add its three elements one
        // by one.
        finished.append(QVariant(QVariantList{success, error ? error->code() : 0, info}));
    }
    void protocolUploadStartedForImage(const QVariantMap &image) override { started.append(image); }
    void protocolNeedsFormPayment() override { ++formPayments; }

    QList<QPair<qint64, double>> reports;
    QVariantList finished;
    QVariantList started;
    int formPayments = 0;
};

// Runs the upload on a thread of its own, as the upload thread does, while
// the main thread takes the progress reports.
Error uploadOnWorker(KORBProtocol &protocol, const QString &session, const QString &path, const QString &folder,
                     const QString &url)
{
    Error error;
    // The lambda holds the arguments and the local error by reference, so they must outlive the
    // thread's run and the error is read only once the thread has finished.
    std::unique_ptr<QThread> worker(
        QThread::create([&] { protocol.uploadFile(session, path, folder, url, &error); }));
    worker->start();
    // qWaitFor keeps the main thread's event loop turning, so progress reports are delivered while
    // the upload is still running.
    if (!QTest::qWaitFor([&] { return worker->isFinished(); }, 60000))
        return Error(QStringLiteral("test"), -1);
    // Delivers what the worker posted just before it ended.
    QCoreApplication::processEvents();
    return error;
}

// A listening loopback socket, to see whether anything connects; closed, its
// port refuses connections.
class LocalListener
{
public:
    // Binds to port 0, so the system picks a free port, and getsockname() then tells which one. If
    // a step fails the port stays 0, which callers check before using it.
    LocalListener()
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        // The steps run from left to right and stop at the first failure. getsockname() comes last
        // because the port is unknown before the bind.
        if (m_fd < 0 || ::bind(m_fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0
            || ::listen(m_fd, 4) != 0 || ::getsockname(m_fd, reinterpret_cast<sockaddr *>(&address), &length) != 0)
            return;
        m_port = ntohs(address.sin_port);
    }
    ~LocalListener() { close(); }
    int port() const { return m_port; }
    bool connected(int milliseconds) const
    {
        pollfd entry{m_fd, POLLIN, 0};
        // A listening socket becomes readable when a connection waits to be accepted. Nothing is
        // accepted here, so a connection made earlier still shows, and poll() returns 0 once the
        // time runs out without one.
        return ::poll(&entry, 1, milliseconds) > 0;
    }
    void close()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        // Marking the descriptor as gone lets the destructor run after an explicit close() without
        // closing the same number twice, which could by then belong to another file.
        m_fd = -1;
    }

private:
    int m_fd = -1;
    int m_port = 0;
};

// Lower-case hex, the form in which the lab's record gives the digest of the body.
QByteArray sha256Hex(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

} // namespace

class tst_KORBUpload : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void bodyIsTheLabsLayout();
    void refusalIsError666AndBodyArrivesWhole();
    void refusalNamingTheSessionIsLoggedMasked();
    void labStoresTheFile();
    void failures_data();
    void failures();
    void badAddressSendsNothing();
    void unsafeNamesAreNotRead_data();
    void unsafeNamesAreNotRead();
    void progressCountsTheOrder();
    void overTLS();
    void crc_data();
    void crc();
    void endOfUploadResetsOrder();

private:
    // Made anew in init() and dropped in cleanup(), so files written under the home do not pass
    // from one test to the next.
    std::unique_ptr<TemporaryHome> m_home;
    QString m_name;
};

void tst_KORBUpload::init()
{
    m_home = std::make_unique<TemporaryHome>();
    m_name = FakeLab::uniqueName(QStringLiteral("korbupload"));
    // The timeouts are static and hold for every exchange in the process, so cleanup() has to put
    // the defaults back.
    LMHTTPExchange::setTimeouts(10, 10);
}

void tst_KORBUpload::cleanup()
{
    LMHTTPExchange::resetTimeouts();
    LMLog::releaseSharedLogger();
    m_home.reset();
}

void tst_KORBUpload::bodyIsTheLabsLayout()
{
    LMHTTPBody body;
    // The boundary is fixed, so the whole body can be compared byte for byte with a stored one.
    QVERIFY(KORBProtocol::postBodyForSession(QStringLiteral("KS-4711"), GoldenPath, orderFixture(),
                                             KORBProtocol::UploadBoundary, &body));
    const QByteArray golden = testsupport::readFile(testsupport::fixturePath(QStringLiteral("korb/upload-body.bin")));
    QVERIFY(!golden.isEmpty());
    QCOMPARE(body.readAll(), golden);
    QCOMPARE(body.length(), golden.size());
    // The file part is read from disk as it is sent, not held in memory.
    QCOMPARE(body.pieces().size(), 3);
    // The middle one of the three pieces carries a path instead of bytes: the file stands between
    // the text before it and the closing text.
    QVERIFY(!body.pieces().at(1).filePath.isEmpty());

    // A file that is not there makes the call return false, so no body is built around a missing
    // part.
    LMHTTPBody missing;
    QVERIFY(!KORBProtocol::postBodyForSession(QStringLiteral("KS-4711"), QStringLiteral("nothing.jpg"), orderFixture(),
                                              KORBProtocol::UploadBoundary, &missing));
}

void tst_KORBUpload::refusalIsError666AndBodyArrivesWhole()
{
    ConsoleCapture console;
    LMLog::sharedLogger()->setLogLevel(LMLog::Debug);
    KORBProtocol protocol;
    Error error;
    // The lab knows no session "KS-4711": it keeps the body and answers a text.
    protocol.uploadFile(QStringLiteral("KS-4711"), GoldenPath, orderFixture(), uploadURL(FakeLab::shared().http(), m_name),
                        &error);
    // Any refusal by the lab gives the same general error; the lab's own words are found only in
    // the log, which is checked next.
    QCOMPARE(error.domain(), TMSErrorDomain);
    QCOMPARE(error.code(), 666);
    QCOMPARE(error.localizedDescription(), QStringLiteral("Operation failed"));
    QCOMPARE(error.localizedRecoverySuggestion(), QStringLiteral("Error during upload"));
    const QString log = console.text();
    QVERIFY2(log.contains(QStringLiteral("Server error ---> Response from server was: session unknown or ended")),
             qPrintable(log));
    // The session id was sent in the body, but even at Debug level it must not reach the log.
    QVERIFY2(!log.contains(QStringLiteral("KS-4711")), qPrintable(log));

    const QVariantMap record = FakeLab::shared().lastRecord(m_name);
    const QByteArray golden = testsupport::readFile(testsupport::fixturePath(QStringLiteral("korb/upload-body.bin")));
    // Comparing digests shows that the lab received exactly the stored body, with nothing cut or
    // added, although it refused the upload.
    QCOMPARE(record.value(QStringLiteral("sha256")).toByteArray(), sha256Hex(golden));
    QCOMPARE(record.value(QStringLiteral("method")).toString(), QStringLiteral("POST"));
    QCOMPARE(FakeLab::header(record, QStringLiteral("Content-Type")),
             QStringLiteral("multipart/form-data; boundary=----------------314159265358979323846"));
    // The length is announced in full even though the file part is read during sending, so it has
    // to be known beforehand.
    QCOMPARE(FakeLab::header(record, QStringLiteral("Content-Length")), QString::number(golden.size()));
    // libcurl can add "Expect: 100-continue" to larger posts and then wait for the server's
    // go-ahead; the request must go out without it.
    QVERIFY(FakeLab::header(record, QStringLiteral("Expect")).isNull());
}

// A lab whose refusal names the session: the logged reply masks it.
void tst_KORBUpload::refusalNamingTheSessionIsLoggedMasked()
{
    // Set before the upload, so that the refusal repeats the session id inside a sessionID
    // element.
    QVERIFY(FakeLab::shared().setSwitches(m_name, {{QStringLiteral("echo_session"), true}}));
    ConsoleCapture console;
    LMLog::sharedLogger()->setLogLevel(LMLog::Debug);
    KORBProtocol protocol;
    Error error;
    protocol.uploadFile(QStringLiteral("KS-4711"), GoldenPath, orderFixture(), uploadURL(FakeLab::shared().http(), m_name),
                        &error);
    QCOMPARE(error.code(), 666);
    const QString log = console.text();
    QVERIFY2(log.contains(QStringLiteral("Response from server was: <uploadResponse><sessionID>***</sessionID>")),
             qPrintable(log));
    // Masking must cover the whole log, not just the line with the reply.
    QVERIFY2(!log.contains(QStringLiteral("KS-4711")), qPrintable(log));
}

void tst_KORBUpload::labStoresTheFile()
{
    KORBProtocol protocol;
    QVERIFY(korbtest::openSession(protocol, m_name));
    // A real session id is needed here, since the lab refuses files for a session it does not
    // know.
    const QString session = protocol.session()->value(QStringLiteral("sessionID")).toString();
    Error error;
    protocol.uploadFile(session, GoldenPath, orderFixture(), uploadURL(FakeLab::shared().http(), m_name), &error);
    QVERIFY2(error.isNull(), qPrintable(error.localizedRecoverySuggestion()));

    // The lab's state is nested by session and then by file name. A missing level turns into an
    // empty map, which makes the size check fail instead of crashing.
    const QVariantMap received = FakeLab::shared()
                                     .controlState(m_name, QStringLiteral("korb_uploads"))
                                     .toMap()
                                     .value(session)
                                     .toMap()
                                     .value(GoldenPath)
                                     .toMap();
    const QString file = orderFixture() + u'/' + GoldenPath;
    QCOMPARE(received.value(QStringLiteral("size")).toLongLong(), QFileInfo(file).size());
    // The lab reports the sum as eight upper-case hex digits, so the number is padded with zeros:
    // 0x1A2B would read 00001A2B.
    QCOMPARE(received.value(QStringLiteral("crc")).toString(),
             QStringLiteral("%1").arg(*CRC::CRC32OfFileAtPath(file), 8, 16, QLatin1Char('0')).toUpper());
    QCOMPARE(testsupport::readFile(received.value(QStringLiteral("path")).toString()), testsupport::readFile(file));
}

// In these rows 8007 stands for a connection that failed or broke while sending, and a broken
// reply gives 9000 plus libcurl's number, so 18 becomes 9018 and 56 becomes 9056. A complete
// answer that refuses the file gives 666. The description ends in a colon for the transfer
// failures but not for 666.
void tst_KORBUpload::failures_data()
{
    QTest::addColumn<QVariantMap>("switches");
    QTest::addColumn<bool>("refusedConnection");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("logged");

    QTest::newRow("no connection") << QVariantMap() << true << 8007 << "Operation failed:" << "";
    QTest::newRow("connection broke while sending")
        << QVariantMap{{QStringLiteral("cut_request_after"), 100}} << false << 8007 << "Operation failed:" << "";
    // A refusal text cut short after two of its bytes: libcurl's partial file (18).
    QTest::newRow("reply broke off")
        << QVariantMap{{QStringLiteral("korb_upload_fail"), QVariantMap{{GoldenPath, 1}}},
                       {QStringLiteral("cut_reply_after"), 2}}
        << false << 9018 << "Operation failed:" << "";
    // A refusal whose reply ends inside its headers is no upload taken: libcurl's receive error (56).
    QTest::newRow("reply cut inside its headers")
        << QVariantMap{{QStringLiteral("korb_upload_fail"), QVariantMap{{GoldenPath, 1}}},
                       {QStringLiteral("cut_reply_in_headers"), true}}
        << false << 9056 << "Operation failed:" << "";
    // The lab's status and its text reach the log.
    QTest::newRow("empty status 500") << QVariantMap{{QStringLiteral("korb_upload_500"), true}} << false << 666
                                      << "Operation failed" << "HTTP status 500";
    // The lab answers with a readable text here, and the start of that text must turn up in the
    // log.
    QTest::newRow("refused file") << QVariantMap{{QStringLiteral("korb_upload_fail"), QVariantMap{{GoldenPath, 1}}}}
                                  << false << 666 << "Operation failed" << "Response from server was: upload of";
}

void tst_KORBUpload::failures()
{
    QFETCH(QVariantMap, switches);
    QFETCH(bool, refusedConnection);
    QFETCH(int, code);
    QFETCH(QString, description);
    QFETCH(QString, logged);

    KORBProtocol protocol;
    // The session is opened before the switches are set, so the failure hits the upload and not
    // the opening.
    QVERIFY(korbtest::openSession(protocol, m_name));
    const QString session = protocol.session()->value(QStringLiteral("sessionID")).toString();
    QString url = uploadURL(FakeLab::shared().http(), m_name);
    // Takes a free port from the system and closes it again, which leaves an address where nothing
    // listens and the connection is refused.
    if (refusedConnection) {
        LocalListener closed;
        QVERIFY(closed.port() > 0);
        url = QStringLiteral("http://127.0.0.1:%1/korb/upload").arg(closed.port());
        closed.close();
    }
    QVERIFY(FakeLab::shared().setSwitches(m_name, switches));
    Error error;
    // The capture starts just before the upload, so the text searched below comes from this call.
    ConsoleCapture console;
    protocol.uploadFile(session, GoldenPath, orderFixture(), url, &error);
    const QString log = console.text();
    // An empty text means the row makes no demand on the log.
    if (!logged.isEmpty())
        QVERIFY2(log.contains(logged), qPrintable(log));
    QCOMPARE(error.domain(), TMSErrorDomain);
    QCOMPARE(error.code(), code);
    QCOMPARE(error.localizedDescription(), description);
    QCOMPARE(error.localizedRecoverySuggestion(), QStringLiteral("Error during upload"));
}

void tst_KORBUpload::badAddressSendsNothing()
{
    LocalListener listener;
    QVERIFY(listener.port() > 0);
    KORBProtocol protocol;
    // One address has a space in its path, one has no scheme and one has a scheme other than HTTP.
    // All three name the listener's port, so an attempt to connect would be noticed.
    for (const QString &url : {QStringLiteral("http://127.0.0.1:%1/korb upload"), QStringLiteral("127.0.0.1:%1/korb"),
                               QStringLiteral("ftp://127.0.0.1:%1/korb")}) {
        Error error;
        protocol.uploadFile(QStringLiteral("KS-1"), GoldenPath, orderFixture(), url.arg(listener.port()), &error);
        // A code of its own, distinct from the 8007 of a failed connection, since the address is
        // refused before anything is sent.
        QCOMPARE(error.code(), 8000);
        QCOMPARE(error.localizedDescription(), QStringLiteral("Operation failed:"));
    }
    // One wait of 200 milliseconds after the loop covers all three attempts, because a waiting
    // connection would stay in the queue.
    QVERIFY(!listener.connected(200));
}

void tst_KORBUpload::unsafeNamesAreNotRead_data()
{
    QTest::addColumn<QString>("name");
    // This name leads back into a folder called order, yet the step to the parent is enough to
    // refuse it.
    QTest::newRow("parent folder") << "../order/calendar1-Files/File_001.jpg";
    // From order/calendar1-Files two steps up reach the folder above order, where the test puts
    // secret.txt.
    QTest::newRow("inner parent") << "calendar1-Files/../../secret.txt";
    QTest::newRow("absolute") << "/etc/hostname";
    // The name itself looks harmless; only following the link shows that the file lies outside the
    // order folder.
    QTest::newRow("link out of the folder") << "outside.jpg";
    QTest::newRow("empty") << "";
}

void tst_KORBUpload::unsafeNamesAreNotRead()
{
    QFETCH(QString, name);
    QTemporaryDir dir;
    const QString folder = dir.path() + QStringLiteral("/order");
    // The inner folder must exist, or "calendar1-Files/../../secret.txt" would lead nowhere and
    // fail for the wrong reason.
    QVERIFY(QDir().mkpath(folder + QStringLiteral("/calendar1-Files")));
    QVERIFY(testsupport::writeFile(dir.path() + QStringLiteral("/secret.txt"), "private"));
    QVERIFY(QFile::link(dir.path() + QStringLiteral("/secret.txt"), folder + QStringLiteral("/outside.jpg")));

    KORBProtocol protocol;
    QVERIFY(korbtest::openSession(protocol, m_name));
    // Opening the session leaves records too, so the count is taken after it. An equal count
    // afterwards shows that the refused name caused no request.
    const int before = FakeLab::shared().records(m_name).size();
    Error error;
    protocol.uploadFile(protocol.session()->value(QStringLiteral("sessionID")).toString(), name, folder,
                        uploadURL(FakeLab::shared().http(), m_name), &error);
    QCOMPARE(error.code(), KORBProtocol::UploadUnsafeFileCode);
    QCOMPARE(FakeLab::shared().records(m_name).size(), before);
}

void tst_KORBUpload::progressCountsTheOrder()
{
    QTemporaryDir dir;
    const qint64 megabyte = 1024 * 1024;
    QVERIFY(testsupport::writeFile(dir.path() + QStringLiteral("/File_001.jpg"), QByteArray(3 * megabyte, 'x')));

    KORBProtocol protocol;
    QVERIFY(korbtest::openSession(protocol, m_name));
    RecordingDelegate delegate;
    protocol.setUploadDelegate(&delegate);
    // The order has 10 MB in total, 1 MB counts as sent and this file adds 3 MB, so the reports
    // must run from 10 to 40 percent.
    protocol.setTotalUploadFilesize(10 * megabyte);
    protocol.setAlreadyUploadedBytes(megabyte);
    // The upload runs off the main thread so that the delegate's check of the thread means
    // something.
    const Error error = uploadOnWorker(protocol, protocol.session()->value(QStringLiteral("sessionID")).toString(),
                                       QStringLiteral("File_001.jpg"), dir.path(),
                                       uploadURL(FakeLab::shared().http(), m_name));
    QVERIFY2(error.isNull(), qPrintable(QString::number(error.code())));
    // Reports reach the main thread through its event loop and may arrive after the upload has
    // returned, so the test waits for the one that reads 4 MB.
    QTRY_VERIFY_WITH_TIMEOUT(!delegate.reports.isEmpty() && delegate.reports.last().first == 4 * megabyte, 10000);
    // 1 MB of 10 MB is the starting point; from there the percentage may stand still but not fall.
    double previous = 10.0;
    for (const auto &[bytes, percent] : std::as_const(delegate.reports)) {
        QVERIFY(bytes >= megabyte && bytes <= 4 * megabyte);
        QVERIFY(percent >= previous);
        // The share is taken of the whole order and not of this file: 2.5 MB reported would be 25
        // percent.
        QCOMPARE(percent, double(bytes) / double(10 * megabyte) * 100.0);
        previous = percent;
    }
    QCOMPARE(delegate.reports.last().second, 40.0);
    // The finished file is added to the count, 1 MB plus 3 MB, so the next file of the order goes
    // on from there.
    QCOMPARE(protocol.alreadyUploadedBytes(), 4 * megabyte);
}

void tst_KORBUpload::overTLS()
{
    // The lab's certificate is signed by a CA of its own, so its file has to be in the settings
    // before the HTTPS upload, or the exchange would not accept it.
    BRPreferences::preferences()->setValue(FakeLab::shared().caFile(), LMHTTPExchange::CAFileSettingKey);
    KORBProtocol protocol;
    QVERIFY(korbtest::openSession(protocol, m_name));
    const QString session = protocol.session()->value(QStringLiteral("sessionID")).toString();
    Error error;
    protocol.uploadFile(session, GoldenPath, orderFixture(), uploadURL(FakeLab::shared().https(), m_name), &error);
    QVERIFY2(error.isNull(), qPrintable(QString::number(error.code())));
    // A lab whose certificate no trusted CA signed gets nothing.
    protocol.uploadFile(session, GoldenPath, orderFixture(), uploadURL(FakeLab::shared().httpsUnrelated(), m_name),
                        &error);
    // The error object is reused, so this also shows that a failure overwrites the earlier
    // success. A rejected certificate gives the same code as a failed connection.
    QCOMPARE(error.code(), 8007);
}

void tst_KORBUpload::crc_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<quint32>("crc");
    QTest::newRow("empty") << QByteArray() << quint32(0);
    // 0xCBF43926 is the widely used check value of CRC-32 for these nine digits, so a wrong
    // polynomial, start value or final inversion would show here.
    QTest::newRow("check value") << QByteArray("123456789") << quint32(0xCBF43926);
    // Longer than one read of the file: the pieces' sums chain.
    QTest::newRow("beyond one read") << QByteArray(200 * 1024, 'a') << quint32(0x138065C7u);
}

void tst_KORBUpload::crc()
{
    QFETCH(QByteArray, content);
    QFETCH(quint32, crc);
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/file");
    QVERIFY(testsupport::writeFile(path, content));
    const std::optional<quint32> computed = CRC::CRC32OfFileAtPath(path);
    QVERIFY(computed);
    QCOMPARE(*computed, crc);
    // A missing file gives no value at all, which keeps it apart from an empty file, whose sum is
    // 0.
    QVERIFY(!CRC::CRC32OfFileAtPath(dir.path() + QStringLiteral("/missing")));
}

// Calls the end-of-upload methods directly, without the lab, and checks both the order number that
// remains and what the delegate was told.
void tst_KORBUpload::endOfUploadResetsOrder()
{
    KORBProtocol protocol;
    RecordingDelegate delegate;
    protocol.setUploadDelegate(&delegate);
    protocol.setCurrentOrderID(815);
    protocol.uploadOfFileStarted({{QStringLiteral("path"), QStringLiteral("/order/File_001.jpg")}});
    protocol.protocolNeedsFormPayment();
    protocol.uploadFinishedSuccessfully(QStringLiteral("815"));
    // -1 stands for no current order, so the next upload does not continue the finished one.
    QCOMPARE(protocol.currentOrderID(), -1);
    // A stopped order stands at the lab: it is kept, so that Try again
    // finishes it instead of making another.
    protocol.setCurrentOrderID(816);
    // UploadStoppedCode is the one failure here that keeps the number; the delegate still hears of
    // it as a failure with code 1.
    protocol.uploadFinishedUnsuccessfully(Error(TMSErrorDomain, KORBProtocol::UploadStoppedCode));
    QCOMPARE(protocol.currentOrderID(), 816);
    // A refused one is over.
    protocol.uploadFinishedUnsuccessfully(Error(TMSErrorDomain, 666));
    QCOMPARE(protocol.currentOrderID(), -1);
    QCOMPARE(delegate.started.size(), 1);
    QCOMPARE(delegate.formPayments, 1);
    // Three ends were reported: the success of 815, the stop of 816 and its refusal. Keeping the
    // order number does not hold back the report.
    QCOMPARE(delegate.finished.size(), 3);
    QCOMPARE(delegate.finished.at(0).toList(), (QVariantList{true, 0, QStringLiteral("815")}));
    // On success the info carries the order number as text; on failure it is an invalid QVariant.
    QCOMPARE(delegate.finished.at(1).toList(), (QVariantList{false, 1, QVariant()}));
}

QTEST_MAIN(tst_KORBUpload)
#include "tst_KORBUpload.moc"
