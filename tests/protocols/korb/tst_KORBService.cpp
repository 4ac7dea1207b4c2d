/*
 * Exercises the SOAP calls of KORBService, and the call object WSGeneratedObj by itself, against
 * the local fake lab. The types namespace is set once before the tests, while the endpoint is set
 * anew in each test and holds a unique name, under which the lab records the requests. The tests
 * compare two sides: the variant a call returns and the records the lab kept. A call without a
 * usable reply answers an invalid variant.
 */
#include "protocols/korb/KORBService.h"
#include "protocols/korb/KORBTypes.h"
#include "protocols/korb/WSCoreObject.h"
#include "protocols/korb/WSGeneratedObj.h"

#include "helpers/LMLog.h"
#include "support/FakeLab.h"
#include "support/TestSupport.h"

#include <QtTest/QtTest>

namespace {

// Appears again inside the request expected by requestCarriesOnlyContentLength, so the two have to
// change together.
const QString TypesNamespace = QStringLiteral("urn:lumaro:fakelab:korb");

QString serviceURL(const QString &name)
{
    return FakeLab::prefixed(FakeLab::shared().http(), name) + QStringLiteral("/korb/service");
}

// The record that startSession sends. No session ID is filled in here; it comes from the reply and
// has to be inserted before later calls.
QVariantMap sessionRecord()
{
    QVariantMap session = KORBTypes::TSession({QStringLiteral("clientID")});
    session.insert(QStringLiteral("clientName"), QStringLiteral("tesmor LMA"));
    session.insert(QStringLiteral("clientID"), QStringLiteral("100002"));
    session.insert(QStringLiteral("korbVersion"), QStringLiteral("1.2"));
    session.insert(QStringLiteral("opID"), 7);
    return session;
}

// A list-valued field: a lone record counts as a list of one.
QVariantList listOf(const QVariant &value)
{
    // An invalid value also becomes a list of one, so a size of 1 does not prove that the field
    // was there.
    return value.typeId() == QMetaType::QVariantList ? value.toList() : QVariantList{value};
}

} // namespace

class tst_KORBService : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void sessionOpensAndCloses();
    void requestCarriesOnlyContentLength();
    void noResult_data();
    void noResult();
    void invalidEndpointSendsNothing();
    void resultAskedTwiceExchangesOnce();
};

void tst_KORBService::initTestCase()
{
    // A failure here makes QtTest skip the test functions, so a lab that is not running shows up
    // once.
    QVERIFY2(FakeLab::shared().isRunning(), "the fake lab did not start");
    KORBService::setTypesNamespace(TypesNamespace);
}

void tst_KORBService::cleanup()
{
    LMLog::releaseSharedLogger();
}

void tst_KORBService::sessionOpensAndCloses()
{
    KORBService::setEndpoint(serviceURL(FakeLab::uniqueName(QStringLiteral("session"))));
    QVariantMap session = sessionRecord();
    const QVariantMap started = KORBService::startSession(session).toMap();
    QCOMPARE(started.value(QStringLiteral("errorCode")), QVariant(qlonglong(0)));
    QVERIFY(WSCoreObject::isNull(started.value(QStringLiteral("errorMessage"))));
    const QString sessionID = started.value(QStringLiteral("sessionID")).toString();
    QVERIFY(sessionID.startsWith(QStringLiteral("KS-")));
    // The later calls send this record, and the lab knows the session by the ID in it.
    session.insert(QStringLiteral("sessionID"), sessionID);

    const QVariantMap configuration = KORBService::getOpConfiguration(session).toMap();
    const QVariantList countries = listOf(configuration.value(QStringLiteral("countries")));
    QCOMPARE(countries.size(), 3);
    QCOMPARE(listOf(countries.at(0).toMap().value(QStringLiteral("subdivisions"))).size(), 16);
    // One subdivision arrives as the lone record.
    QCOMPARE(countries.at(1).toMap().value(QStringLiteral("subdivisions")).toMap().value(QStringLiteral("isoCode")),
             QVariant(QStringLiteral("AT-9")));

    QCOMPARE(KORBService::closeSession(session).toMap().value(QStringLiteral("errorCode")), QVariant(qlonglong(0)));
    // Closing the same session a second time is refused with code 2 and a text, which shows that
    // the first close took effect at the lab.
    const QVariantMap again = KORBService::closeSession(session).toMap();
    QCOMPARE(again.value(QStringLiteral("errorCode")), QVariant(qlonglong(2)));
    QVERIFY(!again.value(QStringLiteral("errorMessage")).toString().isEmpty());
}

void tst_KORBService::requestCarriesOnlyContentLength()
{
    const QString name = FakeLab::uniqueName(QStringLiteral("headers"));
    KORBService::setEndpoint(serviceURL(name));
    QVERIFY(KORBService::startSession(sessionRecord()).isValid());
    const QVariantMap record = FakeLab::shared().lastRecord(name);
    QCOMPARE(FakeLab::header(record, QStringLiteral("Content-Length")).toLongLong(), record.value(QStringLiteral("size")).toLongLong());
    // These headers have to be absent, so a default added by the HTTP client would be noticed
    // here.
    QVERIFY(FakeLab::header(record, QStringLiteral("Content-Type")).isNull());
    QVERIFY(FakeLab::header(record, QStringLiteral("SOAPAction")).isNull());
    QVERIFY(FakeLab::header(record, QStringLiteral("Expect")).isNull());
    const QString body = record.value(QStringLiteral("body")).toString();
    QVERIFY(body.contains(QStringLiteral("<m:startSession xmlns:m=\"urn:lumaro:fakelab:korb\">")));
    QVERIFY(body.contains(QStringLiteral("<clientID xsi:type=\"xsd:string\">100002</clientID>")));
}

void tst_KORBService::noResult_data()
{
    QTest::addColumn<QVariantMap>("switches");
    QTest::newRow("SOAP fault with status 500") << QVariantMap{{QStringLiteral("soap_fault"), QStringLiteral("lab down")}};
    QTest::newRow("zero-byte reply") << QVariantMap{{QStringLiteral("empty_reply"), true}};
    QTest::newRow("reply cut short") << QVariantMap{{QStringLiteral("cut_reply_after"), 120}};
}

void tst_KORBService::noResult()
{
    QFETCH(QVariantMap, switches);
    const QString name = FakeLab::uniqueName(QStringLiteral("noresult"));
    // Has to precede the call, since the switches decide how the lab answers under this name.
    QVERIFY(FakeLab::shared().setSwitches(name, switches));
    const QString url = serviceURL(name);
    KORBService::setEndpoint(url);
    ConsoleCapture console;
    LMLog::sharedLogger()->setLogLevel(LMLog::Error);
    QVERIFY(!KORBService::startSession(sessionRecord()).isValid());
    const QString text = console.text();
    QVERIFY2(text.contains(QStringLiteral("failed to receive data from ") + url), qPrintable(text));
    // One record means that the failed exchange is not repeated.
    QCOMPARE(FakeLab::shared().records(name).size(), 1);
}

void tst_KORBService::invalidEndpointSendsNothing()
{
    const QString name = FakeLab::uniqueName(QStringLiteral("invalid"));
    // The endpoints are no URL, an empty text, a scheme other than HTTP, and the lab's URL behind
    // http// without a colon. The last one bears this test's name, so a request that got through
    // would be counted.
    for (const QString &endpoint : {QStringLiteral("not a url"), QString(), QStringLiteral("file:///etc/passwd"),
                                    QStringLiteral("http//") + FakeLab::prefixed(FakeLab::shared().http(), name)}) {
        KORBService::setEndpoint(endpoint);
        QVERIFY2(!KORBService::startSession(sessionRecord()).isValid(), qPrintable(endpoint));
    }
    QCOMPARE(FakeLab::shared().records(name).size(), 0);
}

void tst_KORBService::resultAskedTwiceExchangesOnce()
{
    const QString name = FakeLab::uniqueName(QStringLiteral("twice"));
    // Built directly, the object is given its own endpoint and namespace instead of going through
    // the KORBService settings.
    WSGeneratedObj call(QStringLiteral("startSession"), QStringLiteral("TSession_1"));
    call.setEndpoint(serviceURL(name));
    call.setTypesNamespace(TypesNamespace);
    call.setParameters(QVariant(sessionRecord()));
    const QVariant first = call.resultValue();
    QVERIFY(first.toMap().contains(QStringLiteral("sessionID")));
    // The first read does the exchange and keeps the reply; this read and getResultDictionary
    // reuse it, so the count stays at 1.
    QCOMPARE(call.resultValue(), first);
    QVERIFY(call.getResultDictionary().has_value());
    QCOMPARE(call.exchangeCount(), 1);
    QCOMPARE(FakeLab::shared().records(name).size(), 1);
}

QTEST_GUILESS_MAIN(tst_KORBService)
#include "tst_KORBService.moc"
