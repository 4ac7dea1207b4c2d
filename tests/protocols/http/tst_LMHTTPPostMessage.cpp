/*
 * Runs the HTTP classes over loopback against a fake lab and checks both what reached the lab and
 * what the caller got back. A test puts its own name into the URL, sets switches under that name
 * to make the lab misbehave, sends a request and reads the lab's records of the same name.
 * Requests go through LMHTTPPostMessage, through LMHTTPXMLRequest or straight to
 * LMHTTPExchange::perform, and the outcomes differ: a failed message mostly gives an empty reply,
 * an XML request gives a null document. Time-outs, the cancel of all exchanges and the CA variable
 * hold for the whole process, so they are put back after use.
 */
#include "protocols/http/LMHTTPBody.h"
#include "protocols/http/LMHTTPExchange.h"
#include "protocols/http/LMHTTPPostMessage.h"
#include "protocols/http/LMHTTPXMLRequest.h"

#include "core/BRPreferences.h"
#include "helpers/XMLTree.h"
#include "support/FakeLab.h"
#include "support/TestSupport.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QTemporaryFile>
#include <QtTest>

#include <pugixml.hpp>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>

namespace {

// Remembers every report and answers NO from the report numbered stopAt on.
class RecordingDelegate : public LMHTTPPostMessageDelegate
{
public:
    // The report is stored before the answer is worked out, so stopAt counts from one: with stopAt
    // 3 the first two reports get true and the third gets false.
    bool postMessage(LMHTTPPostMessage *, qint64 posted, qint64 received) override
    {
        reports.append({posted, received});
        return stopAt < 0 || reports.size() < stopAt;
    }
    QList<QPair<qint64, qint64>> reports;
    // Negative means the exchange is never stopped.
    int stopAt = -1;
};

// A loopback port nobody listens on: bound, then closed again.
int closedPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port was left 0 by the zeroed address, which makes bind pick a free one; getsockname
    // then reads back which one it was. It also needs the buffer's size in length beforehand.
    socklen_t length = sizeof(address);
    ::bind(fd, reinterpret_cast<sockaddr *>(&address), length);
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length);
    ::close(fd);
    // The socket address holds the port in network byte order, a URL needs the host's.
    return ntohs(address.sin_port);
}

// Gives the alphabet over and over: index 25 is z, index 26 is a again. Since neighbouring bytes
// differ, a checksum over the body also shows pieces that were swapped or shifted, which a run of
// one letter would hide.
QByteArray patternBytes(int size)
{
    // The bytes may start uninitialised because the loop writes each of them.
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        bytes[i] = char('a' + i % 26);
    return bytes;
}

} // namespace

class tst_LMHTTPPostMessage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void headersPerKind_data();
    void headersPerKind();
    void fileBodyArrivesWhole();
    void progressReportsSentThenReceived();
    void stopWhileSendingGivesNothingAndCutsRequest();
    void stopWhileReadingKeepsWhatCame();
    void cancelEndsAStalledExchangeAtOnce_data();
    void cancelEndsAStalledExchangeAtOnce();
    void errorStatusReturnsPage();
    void emptyReplyGivesEmptyData();
    void cutReplyGivesBytesSoFar();
    void xmlDocumentForXPath();
    void unusableXMLReplyNamesItsFault_data();
    void unusableXMLReplyNamesItsFault();
    void replyCapStopsAReplyWithoutLength();
    void tls_data();
    void tls();
    void redirectToHTTPIsNotFollowed();
    void lateReplyEndsAfterLowSpeedTimeout();
    void timeOutsFromTheSettings_data();
    void timeOutsFromTheSettings();
    void closedPortFailsAtOnce();

private:
    QString prefix(const QString &base = {});
    std::unique_ptr<TemporaryHome> m_home;
    // The name under which the lab keeps this test's switches and records; it goes into the URL
    // through prefix().
    QString m_name;
};

void tst_LMHTTPPostMessage::initTestCase()
{
    // Qt Test runs no test function after a failed initTestCase, so a lab that did not start shows
    // as one failure and not as one for each test.
    QVERIFY2(FakeLab::shared().isRunning(), "the fake lab did not start");
}

// Qt Test calls this before each data row too, not just once for a test function.
void tst_LMHTTPPostMessage::init()
{
    m_home = std::make_unique<TemporaryHome>();
    BRPreferences::resetForTests();
    // The rows of one test share the function's name, so uniqueName has to keep them apart:
    // several tests count the records under m_name, and those of an earlier row would spoil the
    // count.
    m_name = FakeLab::uniqueName(QString::fromUtf8(QTest::currentTestFunction()));
}

// Runs after a failed test as well, so shortened time-outs do not reach the next one.
void tst_LMHTTPPostMessage::cleanup()
{
    LMHTTPExchange::resetTimeouts();
    m_home.reset();
    BRPreferences::resetForTests();
}

// An empty base stands for the lab's plain HTTP address; the TLS tests pass one of its HTTPS
// addresses instead.
QString tst_LMHTTPPostMessage::prefix(const QString &base)
{
    return FakeLab::prefixed(base.isEmpty() ? FakeLab::shared().http() : base, m_name);
}

void tst_LMHTTPPostMessage::headersPerKind_data()
{
    QTest::addColumn<unsigned>("kind");
    QTest::addColumn<QString>("contentType");
    QTest::addColumn<QString>("expect");
    // The boundary is written out here and not taken from LMHTTPPostBoundary, so a change of that
    // constant makes this row fail.
    const QString multipart = QStringLiteral("multipart/form-data; boundary=----------------------------0b5c2cea14d3");
    QTest::newRow("0 multipart expects continue") << 0u << multipart << QStringLiteral("100-continue");
    // An empty expect means the header must be missing altogether, not that it is sent without a
    // value.
    QTest::newRow("1 xml") << 1u << QStringLiteral("text/xml") << QString();
    QTest::newRow("2 xml") << 2u << QStringLiteral("text/xml") << QString();
    QTest::newRow("3 plain text") << 3u << QStringLiteral("text/plain") << QString();
}

void tst_LMHTTPPostMessage::headersPerKind()
{
    QFETCH(unsigned, kind);
    QFETCH(QString, contentType);
    QFETCH(QString, expect);
    LMHTTPPostMessage message;
    // Above a megabyte libcurl would add "Expect" on its own.
    const QByteArray body = patternBytes(1500 * 1000);
    message.setPostData(body);
    const std::optional<QByteArray> reply = message.executeRequestFor(QUrl(prefix() + QStringLiteral("/echo")), kind);
    QVERIFY(reply);
    QCOMPARE(*reply, QByteArray("OK\n"));

    const QVariantMap record = FakeLab::shared().lastRecord(m_name);
    QStringList names;
    // Each header is recorded as a list of name and value, in the order of arrival.
    for (const QVariant &pair : record.value(QStringLiteral("headers")).toList())
        names << pair.toList().value(0).toString();
    // The names are compared as a list, so an extra header, a missing one or another order fails.
    // For kind 0, Expect stands between Content-Length and Content-Type.
    QStringList expected = {QStringLiteral("Host"), QStringLiteral("Accept"), QStringLiteral("Content-Length")};
    if (!expect.isEmpty())
        expected << QStringLiteral("Expect");
    expected << QStringLiteral("Content-Type");
    QCOMPARE(names, expected);
    const QUrl lab(FakeLab::shared().http());
    // The lab's port is not fixed, so the expected Host is built from the address it gives.
    QCOMPARE(FakeLab::header(record, QStringLiteral("Host")), QStringLiteral("127.0.0.1:%1").arg(lab.port()));
    QCOMPARE(FakeLab::header(record, QStringLiteral("Accept")), QStringLiteral("*/*"));
    QCOMPARE(FakeLab::header(record, QStringLiteral("Content-Length")), QString::number(body.size()));
    QCOMPARE(FakeLab::header(record, QStringLiteral("Content-Type")), contentType);
    QCOMPARE(FakeLab::header(record, QStringLiteral("Expect")), expect);
    QCOMPARE(record.value(QStringLiteral("sha256")).toString(),
             QString::fromLatin1(QCryptographicHash::hash(body, QCryptographicHash::Sha256).toHex()));
}

void tst_LMHTTPPostMessage::fileBodyArrivesWhole()
{
    // The body refers to the file by its name, and the temporary file is deleted with this object,
    // so it has to live until the request is over.
    QTemporaryFile file;
    QVERIFY(file.open());
    const QByteArray content = patternBytes(3 * 1000 * 1000);
    file.write(content);
    // The sender reads the file through its name; bytes still in this object's write buffer would
    // be missing from the upload.
    file.flush();
    LMHTTPBody body;
    body.appendBytes("--head--");
    QVERIFY(body.appendFile(file.fileName()));
    body.appendBytes("--tail--");
    LMHTTPPostMessage message;
    message.setPostBody(body);
    QVERIFY(message.executeRequestFor(QUrl(prefix() + QStringLiteral("/echo")), 0));

    const QVariantMap record = FakeLab::shared().lastRecord(m_name);
    // The two markers of 8 bytes each around the content make 3000016 bytes. The checksum over the
    // whole shows that the pieces went out in the order they were appended.
    const QByteArray whole = "--head--" + content + "--tail--";
    QCOMPARE(record.value(QStringLiteral("size")).toLongLong(), qint64(whole.size()));
    QCOMPARE(record.value(QStringLiteral("sha256")).toString(),
             QString::fromLatin1(QCryptographicHash::hash(whole, QCryptographicHash::Sha256).toHex()));
    QVERIFY(record.value(QStringLiteral("complete")).toBool());
    // The log shows the file by its size, never its bytes.
    QCOMPARE(message.loggableBody(), QStringLiteral("--head--<3000000 bytes>--tail--"));
}

void tst_LMHTTPPostMessage::progressReportsSentThenReceived()
{
    QVERIFY(FakeLab::shared().setSwitches(m_name, {{QStringLiteral("trickle"), 0.01}}));
    RecordingDelegate delegate;
    LMHTTPPostMessage message;
    message.setDelegate(&delegate);
    message.setPostData(patternBytes(2 * 1000 * 1000));
    const std::optional<QByteArray> reply =
        message.executeRequestFor(QUrl(prefix() + QStringLiteral("/dodi2.0/controller")), 1);
    QVERIFY(reply);

    QVERIFY(!delegate.reports.isEmpty());
    // Reports come in two phases: (posted, -1) while sending, then (-1, received) while reading.
    // The index runs on from the first loop into the second, so a sending report that came after a
    // reading one would fail there.
    int i = 0;
    qint64 last = 0;
    for (; i < delegate.reports.size() && delegate.reports.at(i).second == -1; ++i) {
        // The count must rise with each report, and as last starts at 0 the first one must already
        // be above zero.
        QVERIFY(delegate.reports.at(i).first > last);
        last = delegate.reports.at(i).first;
    }
    // The upper bound is the body's size: the request's headers must not be counted as posted.
    QVERIFY(last > 0 && last <= 2 * 1000 * 1000);
    QVERIFY2(i < delegate.reports.size(), "no report while reading");
    last = 0;
    for (; i < delegate.reports.size(); ++i) {
        QCOMPARE(delegate.reports.at(i).first, qint64(-1));
        QVERIFY(delegate.reports.at(i).second > last);
        last = delegate.reports.at(i).second;
    }
    // The last report may fall short of the reply's size but must not go beyond it.
    QVERIFY(last <= reply->size());
}

void tst_LMHTTPPostMessage::stopWhileSendingGivesNothingAndCutsRequest()
{
    RecordingDelegate delegate;
    // The very first report is answered with a stop.
    delegate.stopAt = 1;
    LMHTTPPostMessage message;
    message.setDelegate(&delegate);
    // The body must be large enough to be still on its way when the stop comes; a small one might
    // already have left as a whole.
    message.setPostData(patternBytes(8 * 1000 * 1000));
    // A stop while sending gives no value at all, unlike a failed connection, which gives an empty
    // reply.
    QVERIFY(!message.executeRequestFor(QUrl(prefix() + QStringLiteral("/echo")), 3));
    // After the refusal the delegate must not be asked again.
    QCOMPARE(delegate.reports.size(), 1);
    QCOMPARE(delegate.reports.first().second, qint64(-1));

    QVariantMap record;
    // The exchange returns here before the lab has noticed the cut and filed its record, so the
    // record is polled for and kept by the assignment inside the condition.
    QTRY_VERIFY_WITH_TIMEOUT(!(record = FakeLab::shared().lastRecord(m_name)).isEmpty(), 30000);
    QVERIFY(!record.value(QStringLiteral("complete")).toBool());
    QVERIFY(record.value(QStringLiteral("size")).toLongLong() < 8 * 1000 * 1000);
}

// Each row names one of the three ways to end an exchange: a Cancel in the request, a Cancel set
// for the thread, and the call that ends all of them.
void tst_LMHTTPPostMessage::cancelEndsAStalledExchangeAtOnce_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("the request's own") << "request";
    QTest::newRow("the thread's") << "thread";
    QTest::newRow("quitting: every exchange") << "all";
}

// A lab that takes the request and never answers holds nobody who stops
// the exchange: it ends at once, long before any time-out, and an exchange
// asked for afterwards does not reach the lab.
void tst_LMHTTPPostMessage::cancelEndsAStalledExchangeAtOnce()
{
    QFETCH(QString, how);
    QVERIFY(FakeLab::shared().setSwitches(m_name, {{QStringLiteral("silent"), true}}));
    const auto cancel = std::make_shared<LMHTTPExchange::Cancel>();
    const QUrl url(prefix() + QStringLiteral("/echo"));
    // Just the request row puts the Cancel into the request; the other rows must be stopped
    // without it. The same lambda serves both the stalled exchange and the later one.
    const auto exchange = [&] {
        LMHTTPExchange::Request request;
        request.url = url;
        if (how == QLatin1String("request"))
            request.cancel = cancel;
        return LMHTTPExchange::perform(request);
    };
    // result is a plain object written by the worker. It is stored before ended is set and read
    // here after ended was seen true, and that order keeps the two threads from touching it at
    // once.
    std::atomic<bool> ended = false;
    LMHTTPExchange::Result result;
    // The thread's Cancel is set inside the worker, on the thread that performs the exchange, and
    // taken off again there.
    std::thread worker([&] {
        if (how == QLatin1String("thread"))
            LMHTTPExchange::setThreadCancel(cancel);
        result = exchange();
        LMHTTPExchange::setThreadCancel(nullptr);
        ended = true;
    });
    // A failed check returns early, and destroying a std::thread that was not joined ends the
    // program. The guard is declared after the worker and so runs before its destructor. It also
    // takes back the cancel of all exchanges, which would otherwise stop the following tests.
    const auto cleanUp = qScopeGuard([&] {
        LMHTTPExchange::resetCancelAllForTests();
        FakeLab::shared().setSwitches(m_name, {{QStringLiteral("silent"), QVariant()}});
        worker.join();
    });
    // Once the lab has a record, the request has arrived and the exchange is waiting for its
    // answer; a cancel before that would test something else.
    QTRY_VERIFY_WITH_TIMEOUT(!FakeLab::shared().lastRecord(m_name).isEmpty(), 30000);
    // A short wait more shows that the exchange is really stalled and did not end by itself.
    QTest::qWait(300);
    QVERIFY(!ended);

    // The lab never answers: only the cancel ends the exchange this side of its time-out.
    if (how == QLatin1String("all"))
        LMHTTPExchange::cancelAll();
    else
        cancel->cancel();
    QVERIFY(QTest::qWaitFor([&] { return ended.load(); }, testsupport::StoppedWithinMs));
    QVERIFY(result.cancelled);
    // No status line came, so the status stays 0.
    QCOMPARE(result.status, 0L);

    // Counted before the second exchange, to show below that it added no request.
    const qsizetype requests = FakeLab::shared().records(m_name).size();
    // The Cancel was used already and is not reset: an exchange begun with it must end without
    // connecting. This thread needs it set anew in the thread row, as the worker took its own off.
    std::thread later([&] {
        if (how == QLatin1String("thread"))
            LMHTTPExchange::setThreadCancel(cancel);
        result = exchange();
        LMHTTPExchange::setThreadCancel(nullptr);
    });
    later.join();
    QVERIFY(result.cancelled);
    QCOMPARE(FakeLab::shared().records(m_name).size(), requests);
}

void tst_LMHTTPPostMessage::stopWhileReadingKeepsWhatCame()
{
    QVERIFY(FakeLab::shared().setSwitches(m_name, {{QStringLiteral("trickle"), 0.01}}));
    // Goes on while sending, stops at the first report of the reply.
    struct StopOnFirstRead : RecordingDelegate
    {
        bool postMessage(LMHTTPPostMessage *m, qint64 posted, qint64 received) override
        {
            // The base class is called for its record alone; its answer is dropped.
            RecordingDelegate::postMessage(m, posted, received);
            // received is -1 while sending, so this says yes until the first report of the reply.
            return received < 0;
        }
    } stopper;
    LMHTTPPostMessage message;
    message.setPostData("<dodi2_request ></dodi2_request>");
    message.setDelegate(&stopper);
    const std::optional<QByteArray> reply =
        message.executeRequestFor(QUrl(prefix() + QStringLiteral("/dodi2.0/controller")), 1);
    // A stop while reading still gives a value, holding what had come by then, whereas a stop
    // while sending gives none.
    QVERIFY(reply);
    QVERIFY(!reply->isEmpty());
    QVERIFY(reply->size() < 200); // the whole reply is longer; reading stopped early
    QCOMPARE(stopper.reports.last().first, qint64(-1));
}

void tst_LMHTTPPostMessage::errorStatusReturnsPage()
{
    QVERIFY(FakeLab::shared().setSwitches(m_name, {{QStringLiteral("http_error"), 500}}));
    LMHTTPPostMessage message;
    message.setPostData("<x/>");
    const QUrl url(prefix() + QStringLiteral("/dodi2.0/controller"));
    // The message hands out the page whatever the status, so its caller cannot tell the error from
    // the return value.
    const std::optional<QByteArray> reply = message.executeRequestFor(url, 1);
    QVERIFY(reply);
    QVERIFY(reply->contains("<h1>Server error</h1>"));

    LMHTTPXMLRequest request;
    request.setRequest(QStringLiteral("<x/>"));
    // Both ways of an XML request, the tree and the XPath document, must refuse the same answer.
    QVERIFY(!request.executeRequestFor(url));
    QVERIFY(!request.sendRequestToURL(url));
}

void tst_LMHTTPPostMessage::emptyReplyGivesEmptyData()
{
    QVERIFY(FakeLab::shared().setSwitches(m_name, {{QStringLiteral("empty_reply"), true}}));
    LMHTTPPostMessage message;
    const QUrl url(prefix() + QStringLiteral("/dodi2.0/controller"));
    const std::optional<QByteArray> reply = message.executeRequestFor(url, 1);
    // The reply is set but empty: the lab did answer, so it must not look like a stop while
    // sending.
    QVERIFY(reply);
    QVERIFY(reply->isEmpty());
    LMHTTPXMLRequest request;
    QVERIFY(!request.executeRequestFor(url));
    QVERIFY(!request.sendRequestToURL(url));
}

void tst_LMHTTPPostMessage::cutReplyGivesBytesSoFar()
{
    QVERIFY(FakeLab::shared().setSwitches(m_name, {{QStringLiteral("cut_reply_after"), 20}}));
    LMHTTPPostMessage message;
    message.setPostData("<dodi2_request ></dodi2_request>");
    const std::optional<QByteArray> reply =
        message.executeRequestFor(QUrl(prefix() + QStringLiteral("/dodi2.0/controller")), 1);
    QVERIFY(reply);
    // These are exactly the 20 bytes the lab let through: 5 for the opening, 1 space, 13 for the
    // version and 1 space more. A broken transfer keeps them instead of giving an empty reply.
    QCOMPARE(*reply, QByteArray("<?xml version=\"1.0\" "));
}

// Each row pairs one misbehaviour of the lab with the full text of the fault, so a change of the
// wording has to be made here too.
void tst_LMHTTPPostMessage::unusableXMLReplyNamesItsFault_data()
{
    QTest::addColumn<QVariantMap>("switches");
    QTest::addColumn<QString>("fault");
    QTest::newRow("error status with a page") << QVariantMap{{"http_error", 500}} << "the lab answered with the error status 500";
    // Without a page the status must still be named, not the emptiness of the reply.
    QTest::newRow("error status, no body") << QVariantMap{{"http_error_empty", 503}} << "the lab answered with the error status 503";
    QTest::newRow("cut short") << QVariantMap{{"cut_reply_after", 30}} << "the reply was cut short";
    QTest::newRow("empty") << QVariantMap{{"empty_reply", true}} << "the reply is empty";
    QTest::newRow("malformed") << QVariantMap{{"malformed", true}} << "the reply is not well-formed XML";
    QTest::newRow("Latin-1 declared UTF-8") << QVariantMap{{"reply_encoding", "latin-1"}}
                                            << "the reply is not in the text encoding it declares";
    QTest::newRow("UTF-16 without declaration") << QVariantMap{{"reply_encoding", "utf-16"}}
                                                << "the reply is not in the text encoding it declares";
    // 20 is chosen to lie above the cap of 16 MB that the text names.
    QTest::newRow("larger than the cap") << QVariantMap{{"huge_reply", 20}}
                                         << "the reply is larger than the 16 MB the program accepts";
}

// Each reader's error names the fault through these; before, a reply in
// another encoding than it declares was read as good.
void tst_LMHTTPPostMessage::unusableXMLReplyNamesItsFault()
{
    QFETCH(QVariantMap, switches);
    QFETCH(QString, fault);
    QVERIFY(FakeLab::shared().setSwitches(m_name, switches));
    const QUrl url(prefix() + QStringLiteral("/update/request"));
    for (bool xpath : {false, true}) {
        // A new request for each way, so that a fault left by the first cannot pass for that of
        // the second.
        LMHTTPXMLRequest request;
        request.setRequest(QStringLiteral("<update_request/>"));
        // The two calls return different pointer types; negating each gives both branches the type
        // bool.
        QVERIFY(xpath ? !request.sendRequestToURL(url) : !request.executeRequestFor(url));
        QCOMPARE(request.fault().text(), fault);
        // The description, unlike the bare text, also names the host that was asked.
        QVERIFY(request.fault().describe(url).contains(QStringLiteral("127.0.0.1")));
    }
}

void tst_LMHTTPPostMessage::replyCapStopsAReplyWithoutLength()
{
    QVERIFY(FakeLab::shared().setSwitches(m_name, {{QStringLiteral("huge_reply"), 3}}));
    // The request holds only a pointer to the body, so the body has to outlive both exchanges
    // below.
    const LMHTTPBody body(QByteArrayLiteral("<update_request/>"));
    LMHTTPExchange::Request request;
    request.url = QUrl(prefix() + QStringLiteral("/update/request"));
    request.body = &body;
    // 1 << 20 is 1048576, the number the error text must give; the lab sends about three times as
    // much.
    request.maxReplyBytes = 1 << 20;
    const LMHTTPExchange::Result capped = LMHTTPExchange::perform(request);
    QVERIFY(capped.replyTooLarge);
    // Going over the cap breaks the transfer off, which shows as an error of libcurl besides the
    // flag.
    QVERIFY(capped.curlCode != 0);
    QVERIFY(capped.body.size() <= request.maxReplyBytes);
    QVERIFY(capped.errorText.contains(QStringLiteral("larger than 1048576 bytes")));
    // Without a cap (a sink that checks its own size) the whole reply comes.
    qint64 received = 0;
    request.maxReplyBytes = LMHTTPExchange::NoReplyCap;
    // The sink is handed the reply piece by piece; true asks for more. Here it only adds up the
    // lengths.
    request.sink = [&received](const char *, qint64 length) {
        received += length;
        return true;
    };
    const LMHTTPExchange::Result whole = LMHTTPExchange::perform(request);
    QCOMPARE(whole.curlCode, 0);
    QVERIFY(!whole.replyTooLarge);
    // Over 3145728 bytes came, well past the cap of the first exchange.
    QVERIFY(received > 3 * 1024 * 1024);
}

void tst_LMHTTPPostMessage::xmlDocumentForXPath()
{
    LMHTTPXMLRequest request;
    request.setRequest(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<dodi2_request >\n</dodi2_request>\n"));
    const QUrl url(prefix() + QStringLiteral("/dodi2.0/controller"));
    const std::shared_ptr<pugi::xml_document> document = request.sendRequestToURL(url);
    QVERIFY(document);
    // The lab puts the address it was asked at into its answer, so this shows that the XPath
    // reached a node of this very reply.
    QCOMPARE(QString::fromUtf8(document->select_node("/dodi2_response/content/url").node().child_value()),
             prefix() + QStringLiteral("/dodi2.0/controller"));

    // The tree keeps the declaration and the document type before the root.
    const XMLTreePtr tree = request.executeRequestFor(url);
    QVERIFY(tree);
    QCOMPARE(tree->childAtIndex(0)->type(), XMLTree::ProcessingInstruction);
    QCOMPARE(tree->childAtIndex(1)->type(), XMLTree::DocumentType);
    // Hence the root element is not the first child: a reader that took child 0 for it would get
    // the declaration.
    QCOMPARE(tree->childAtIndex(2)->name(), QStringLiteral("dodi2_response"));
}

void tst_LMHTTPPostMessage::tls_data()
{
    QTest::addColumn<QString>("base");
    QTest::addColumn<bool>("trustLab");
    QTest::addColumn<bool>("answered");
    // Selects which of the two places the CA file is written to; it has no effect in a row where
    // the CA is not trusted.
    QTest::addColumn<bool>("forThisRun"); // trusted through the environment, not the settings
    const FakeLab &lab = FakeLab::shared();
    QTest::newRow("lab certificate, CA trusted") << lab.https() << true << true << false;
    QTest::newRow("lab certificate, CA trusted for this run") << lab.https() << true << true << true;
    QTest::newRow("lab certificate, CA not trusted") << lab.https() << false << false << false;
    QTest::newRow("certificate of an unrelated CA") << lab.httpsUnrelated() << true << false << false;
    // The chain is accepted here; what must fail is the host name.
    QTest::newRow("certificate for another host") << lab.httpsOtherHost() << true << false << false;
    QTest::newRow("expired certificate of the lab's CA") << lab.httpsExpired() << true << false << false;
    // Trusting a CA through the environment must not switch the check off for others.
    QTest::newRow("unrelated CA trusted for this run") << lab.httpsUnrelated() << true << false << true;
}

void tst_LMHTTPPostMessage::tls()
{
    QFETCH(QString, base);
    QFETCH(bool, trustLab);
    QFETCH(bool, answered);
    QFETCH(bool, forThisRun);
    // With trustLab false neither place is set, and the lab's certificate has to be refused.
    if (trustLab && forThisRun)
        qputenv(LMHTTPExchange::CAFileEnvironmentVariable, FakeLab::shared().caFile().toUtf8());
    else if (trustLab)
        BRPreferences::preferences()->setValue(FakeLab::shared().caFile(), LMHTTPExchange::CAFileSettingKey);
    // The variable belongs to the process, not to the temporary home, so it is removed even if a
    // check below fails and returns early.
    const auto forget = qScopeGuard([] { qunsetenv(LMHTTPExchange::CAFileEnvironmentVariable); });
    LMHTTPPostMessage message;
    message.setPostData("hello");
    const std::optional<QByteArray> reply = message.executeRequestFor(QUrl(prefix(base) + QStringLiteral("/echo")), 3);
    QVERIFY(reply);
    // A refused connection looks like an empty reply here; what was wrong can be told only from
    // takeNotSecureURL().
    QCOMPARE(*reply, answered ? QByteArray("OK\n") : QByteArray());
    // The refusal comes during the handshake, before anything of the request is sent, so the lab
    // must have no record of it.
    QCOMPARE(FakeLab::shared().records(m_name).size(), answered ? 1 : 0);
    // A refused certificate is told apart from a lost connection, for the lab's error.
    QCOMPARE(LMHTTPExchange::takeNotSecureURL().isEmpty(), answered);
    // Taking the URL also clears it, so one refusal is reported once and does not carry over to
    // the next exchange.
    QVERIFY(LMHTTPExchange::takeNotSecureURL().isEmpty());
}

void tst_LMHTTPPostMessage::redirectToHTTPIsNotFollowed()
{
    // With the CA trusted the TLS connection itself succeeds, which leaves the redirect as the
    // only thing to refuse.
    BRPreferences::preferences()->setValue(FakeLab::shared().caFile(), LMHTTPExchange::CAFileSettingKey);
    QVERIFY(FakeLab::shared().setSwitches(m_name, {{QStringLiteral("redirect_http"), 302}}));
    const LMHTTPBody body(QByteArrayLiteral("<pwd>secret</pwd>"));
    LMHTTPExchange::Request request;
    request.url = QUrl(prefix(FakeLab::shared().https()) + QStringLiteral("/echo"));
    request.body = &body;
    const LMHTTPExchange::Result result = LMHTTPExchange::perform(request);
    // The status is that of the redirect itself, since the exchange ends there.
    QCOMPARE(result.status, 302L);
    QVERIFY(result.notSecure);
    QVERIFY2(result.errorText.contains(request.url.authority()), qPrintable(result.errorText));
    // The URL kept for the report is the one asked for, not the target of the redirect.
    QCOMPARE(LMHTTPExchange::takeNotSecureURL(), request.url);
    // Only the request over TLS arrived; nothing went to the plain port.
    QCOMPARE(FakeLab::shared().records(m_name).size(), 1);
    // The Host header carries the port, which shows that the one request went to the HTTPS
    // address.
    QCOMPARE(FakeLab::header(FakeLab::shared().lastRecord(m_name), QStringLiteral("Host")), request.url.authority());
}

void tst_LMHTTPPostMessage::lateReplyEndsAfterLowSpeedTimeout()
{
    QVERIFY(FakeLab::shared().setSwitches(m_name, {{QStringLiteral("late"), 120}}));
    // The second argument is the low-speed time-out in seconds; at its usual length this test
    // would take far longer.
    LMHTTPExchange::setTimeouts(30, 2);
    LMHTTPPostMessage message;
    message.setPostData("<x/>");
    const std::optional<QByteArray> reply =
        message.executeRequestFor(QUrl(prefix() + QStringLiteral("/dodi2.0/controller")), 1);
    QVERIFY(reply);
    // A time-out, too, gives an empty reply and not a missing one.
    QVERIFY(reply->isEmpty());
}

void tst_LMHTTPPostMessage::timeOutsFromTheSettings_data()
{
    QTest::addColumn<QVariant>("setting");
    // Each row leaves one second in force: from the setting where it counts, otherwise from the
    // program's value. So the same checks fit all four.
    QTest::addColumn<int>("programSeconds");
    // The program's own 120 s would outlast the bound below.
    QTest::newRow("the setting's second") << QVariant(1) << 120;
    // A setting stored as text counts like a number if it can be read as one.
    QTest::newRow("a text of digits") << QVariant(QStringLiteral("1")) << 120;
    QTest::newRow("0 keeps the program's value") << QVariant(0) << 1;
    QTest::newRow("not a number keeps the program's value") << QVariant(QStringLiteral("soon")) << 1;
}

void tst_LMHTTPPostMessage::timeOutsFromTheSettings()
{
    QFETCH(QVariant, setting);
    QFETCH(int, programSeconds);
    QVERIFY(FakeLab::shared().setSwitches(m_name, {{QStringLiteral("silent"), true}}));
    // Both values are in place before the exchange; which of them wins is what the rows compare.
    LMHTTPExchange::setTimeouts(30, programSeconds);
    BRPreferences::preferences()->setValue(setting, LMHTTPExchange::LowSpeedTimeoutSettingKey);
    const LMHTTPBody body(QByteArray("<x/>"));
    LMHTTPExchange::Request request;
    request.url = QUrl(prefix() + QStringLiteral("/dodi2.0/controller"));
    request.body = &body;
    QElapsedTimer timer;
    timer.start();
    const LMHTTPExchange::Result result = LMHTTPExchange::perform(request);
    const qint64 elapsed = timer.elapsed();
    // The lab is released before the checks, as a failing one would return and leave it silent for
    // this name.
    FakeLab::shared().setSwitches(m_name, {{QStringLiteral("silent"), QVariant()}});
    QCOMPARE(result.curlCode, 28); // CURLE_OPERATION_TIMEDOUT
    QCOMPARE(result.status, 0L);
    QVERIFY(result.body.isEmpty());
    // Without the setting the exchange would wait the program's 120 s (the
    // setting's rows), and a setting taken as 0 would wait for good: given up
    // before those 120 s, the exchange went by the one second it was meant to.
    // A bound for what load cannot reach, not a speed.
    QVERIFY2(elapsed < 120 * 1000, qPrintable(QString::number(elapsed)));
    // One record shows that the request did reach the lab and was not sent again after the
    // time-out.
    QCOMPARE(FakeLab::shared().records(m_name).size(), 1);
}

void tst_LMHTTPPostMessage::closedPortFailsAtOnce()
{
    LMHTTPPostMessage message;
    message.setPostData("<x/>");
    const std::optional<QByteArray> reply =
        message.executeRequestFor(QUrl(QStringLiteral("http://127.0.0.1:%1/echo").arg(closedPort())), 1);
    // A refused connection gives an empty reply as well; no value at all is kept for the
    // delegate's stop while sending.
    QVERIFY(reply);
    QVERIFY(reply->isEmpty());
}

QTEST_GUILESS_MAIN(tst_LMHTTPPostMessage)
#include "tst_LMHTTPPostMessage.moc"
