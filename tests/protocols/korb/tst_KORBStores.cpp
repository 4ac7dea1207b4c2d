/*
 * Checks how a protocol object finds pickup stores, first from a preset XML file on disk and then
 * by asking the fake lab. The file test writes XML to a temporary folder and compares the answer
 * and the error. The search tests open a session under a unique lab name, run a search by mask and
 * method, and then look at the body the lab received or at the records it sent back. Rows from a
 * _data slot feed the slot of the same name.
 */
#include "protocols/korb/KORBProtocol.h"
#include "protocols/korb/KORBTypes.h"

#include "core/BRPreferences.h"
#include "helpers/LMLog.h"
#include "platform/Error.h"
#include "support/FakeLab.h"
#include "support/TestSupport.h"
#include "KORBTestSupport.h"

#include <QtTest/QtTest>
#include <QRegularExpression>

#include <algorithm>

// The pickup store: the edition's preset store file and the search of the lab's stores.
class tst_KORBStores : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void presetStoreFile_data();
    void presetStoreFile();
    void searchRequest_data();
    void searchRequest();
    void countryFollowsTheSessionFields_data();
    void countryFollowsTheSessionFields();
    void storesFromReply();
    void failedSearchAnswersNone();
    void pickupLocation();
};

// QtTest calls this after each test and each data row. The logger and the preferences are shared
// by the whole process, so a log level or setting left behind would carry over into the next row.
void tst_KORBStores::cleanup()
{
    LMLog::releaseSharedLogger();
    BRPreferences::resetForTests();
}

void tst_KORBStores::presetStoreFile_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QVariantMap>("entries");
    QTest::addColumn<int>("code");
    // The empty phone element has no counterpart in the expected entries. The maps are compared
    // whole, so a reader that stored an empty phone would fail the row.
    const QByteArray store = "<locationName>Foto Kiel Nord</locationName><street>Feldstraße 80</street><phone/>"
                             "<externalBranchID>4712</externalBranchID>";
    const QVariantMap entries{{ShopIniLocationNameKey, QStringLiteral("Foto Kiel Nord")},
                              {ShopIniStreetKey, QStringLiteral("Feldstraße 80")},
                              {ShopIniExternalBranchIDKey, QStringLiteral("4712")}};
    // The first store has a city and another name but no externalBranchID. The expected map holds
    // just the second store's three values, so neither "Foto Kiel Mitte" nor the city may slip in
    // from the first record.
    QTest::newRow("second of two stores")
        << QByteArray("<?xml version=\"1.0\"?><shop><TLocations><location><locationName>Foto Kiel Mitte</locationName>"
                      "<city>Kiel</city></location>\n  <location>" + store + "</location>\n</TLocations></shop>")
        << entries << 0;
    // The container is also accepted with a small l, and gives the same answer.
    QTest::newRow("Tlocations") << QByteArray("<shop><Tlocations><location>" + store + "</location></Tlocations></shop>")
                                << entries << 0;
    // Well-formed XML with a complete store still counts as no shop info when the container has
    // another name.
    QTest::newRow("neither") << QByteArray("<shop><Locations><location>" + store + "</location></Locations></shop>")
                             << QVariantMap() << 9999;
    // A repeated container is an error; the reader does not settle for one of the two.
    QTest::newRow("two TLocations") << QByteArray("<shop><TLocations/><TLocations/></shop>") << QVariantMap() << 9999;
    QTest::newRow("not XML") << QByteArray("<shop><TLocations>") << QVariantMap() << 9999;
    // Empty bytes make the test skip writing, so this row reads a path where no file exists.
    QTest::newRow("no file") << QByteArray() << QVariantMap() << 9999;
}

void tst_KORBStores::presetStoreFile()
{
    QFETCH(QByteArray, file);
    QFETCH(QVariantMap, entries);
    QFETCH(int, code);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ShopIni.xml"));
    if (!file.isEmpty())
        QVERIFY(testsupport::writeFile(path, file));
    KORBProtocol protocol;
    Error error;
    const std::optional<QVariantMap> answer = protocol.readShopIniFileAtPath(path, &error);
    QCOMPARE(error.code(), code);
    // Code and answer must agree: 0 comes with a map, 9999 comes without one.
    QCOMPARE(answer.has_value(), code == 0);
    if (code == 0) {
        QCOMPARE(*answer, entries);
        return;
    }
    QCOMPARE(error.domain(), TMSErrorDomain);
    QCOMPARE(error.localizedDescription(), QStringLiteral("No Shop Info"));
    QVERIFY(!error.localizedRecoverySuggestion().isEmpty());
}

// In these rows method 0 sends the mask as a postal code, 1 as a city and 2 as an external id. The
// session's version decides the operation and which extra fields go along.
void tst_KORBStores::searchRequest_data()
{
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("mask");
    QTest::addColumn<int>("method");
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QStringList>("sent");
    QTest::addColumn<QStringList>("notSent");
    // Builds the exact element text to look for: field("city", "Kiel") gives <city
    // xsi:type="xsd:string">Kiel</city>. The name fills both places of %1.
    const auto field = [](const char *name, const QString &value) {
        return QStringLiteral("<%1 xsi:type=\"xsd:string\">%2</%1>").arg(QLatin1String(name), value);
    };
    // The same for integers: number("searchType", 3) gives <searchType
    // xsi:type="xsd:int">3</searchType>.
    const auto number = [](const char *name, int value) {
        return QStringLiteral("<%1 xsi:type=\"xsd:int\">%2</%1>").arg(QLatin1String(name)).arg(value);
    };
    // The mask is split at the comma: "Kiel" becomes the city and "SH" the value of a field named
    // province. Both parts together give searchType 3.
    QTest::newRow("1.2 city and province")
        << "1.2" << "Kiel,SH" << 1 << "getLocationList3"
        << QStringList{field("city", "Kiel"), number("searchType", 3), field("name", "province"), field("value", "SH"),
                       field("clientID", "100002")}
        << QStringList{"countryIsoCode"};
    // Nothing before the comma leaves the province alone, which gives searchType 2.
    QTest::newRow("1.2 province only") << "1.2" << ",SH" << 1 << "getLocationList3"
                                       << QStringList{number("searchType", 2), field("value", "SH")} << QStringList{};
    // Without a comma the whole mask is the city, searchType is 1, and no province may appear.
    QTest::newRow("1.2 plain city") << "1.2" << "Kiel" << 1 << "getLocationList3"
                                    << QStringList{field("city", "Kiel"), number("searchType", 1)}
                                    << QStringList{"province"};
    // Searches by postal code or external id also carry the country, unlike the city search above.
    QTest::newRow("1.2 postal code") << "1.2" << "2410" << 0 << "getLocationList3"
                                     << QStringList{field("zip", "2410"), field("countryIsoCode", "DE"), number("searchType", 1)}
                                     << QStringList{};
    QTest::newRow("1.2 external id") << "1.2" << "4711" << 2 << "getLocationList3"
                                     << QStringList{field("externalID", "4711"), field("countryIsoCode", "DE")}
                                     << QStringList{};
    // Version 1 uses an older operation for external ids and must not send the integer searchType,
    // the country or the clientID.
    QTest::newRow("1 external id") << "1" << "4711" << 2 << "getLocationList2"
                                   << QStringList{field("externalID", "4711"), "m:tLocationSearch"}
                                   << QStringList{"searchType\" xsi:type=\"xsd:int", "countryIsoCode", "clientID"};
    // Version 1 does not split the mask, so "Kiel,SH" goes out whole as the city.
    QTest::newRow("1 city") << "1" << "Kiel,SH" << 1 << "getLocationList"
                            << QStringList{field("city", "Kiel,SH"), "m:TLocations"} << QStringList{"province"};
}

void tst_KORBStores::searchRequest()
{
    QFETCH(QString, version);
    QFETCH(QString, mask);
    QFETCH(int, method);
    QFETCH(QString, operation);
    QFETCH(QStringList, sent);
    QFETCH(QStringList, notSent);
    QVERIFY2(FakeLab::shared().isRunning(), "the fake lab did not start");
    TemporaryHome home;
    // The unique name keeps this row's requests apart at the lab, so lastBody() finds the search
    // just made.
    const QString name = FakeLab::uniqueName(QStringLiteral("korbstores"));
    KORBProtocol protocol;
    QVERIFY(korbtest::openSession(protocol, name, version));
    Error error;
    const std::optional<QVariantList> stores = protocol.pickupStoreListForFindMask(mask, method, &error);
    QVERIFY2(error.isNull(), qPrintable(error.localizedRecoverySuggestion()));
    QVERIFY(stores.has_value());
    const QString body = korbtest::lastBody(name);
    // The closing bracket in the pattern matters: ":getLocationList>" does not match inside
    // ":getLocationList3>", so the version 1 and 1.2 operations cannot be confused.
    QVERIFY2(body.contains(QStringLiteral(":%1>").arg(operation)), qPrintable(body));
    // The helper returns an empty string when the body holds all of the first list and none of the
    // second; otherwise its text goes into the failure message.
    const QString unexpected = korbtest::unexpectedInBody(body, sent, notSent);
    QVERIFY2(unexpected.isEmpty(), qPrintable(unexpected));
}

void tst_KORBStores::countryFollowsTheSessionFields_data()
{
    QTest::addColumn<QString>("mask");
    QTest::addColumn<int>("method");
    QTest::addColumn<QString>("searchField");
    QTest::newRow("postal code") << "2410" << 0 << "zip";
    QTest::newRow("external id") << "4711" << 2 << "externalID";
}

// The record's fields in the order of its type: the extra fields, the
// session's, the type's own; the country, no field of the type, after them.
void tst_KORBStores::countryFollowsTheSessionFields()
{
    QFETCH(QString, mask);
    QFETCH(int, method);
    QFETCH(QString, searchField);
    TemporaryHome home;
    const QString name = FakeLab::uniqueName(QStringLiteral("korbstoreorder"));
    KORBProtocol protocol;
    QVERIFY(korbtest::openSession(protocol, name, QStringLiteral("1.2")));
    Error error;
    QVERIFY(protocol.pickupStoreListForFindMask(mask, method, &error).has_value());
    const QString body = korbtest::lastBody(name);
    const QStringList expected = QStringList{"clientID"} +
                                 KORBTypes::keysForType("m:TSession").value_or(QStringList()) +
                                 KORBTypes::keysForType("m:tLocationSearch").value_or(QStringList()) +
                                 QStringList{"countryIsoCode"};
    QStringList sent;
    // Matches opening tags without a prefix: <zip xsi:type=...> yields "zip", while closing tags
    // and prefixed ones such as <m:...> are passed over.
    const QRegularExpression element("<(\\w+)[ >]");
    const qsizetype start = body.indexOf(":getLocationList3");
    // Scanning starts behind the operation's own opening tag, so elements earlier in the envelope
    // do not count.
    for (auto it = element.globalMatch(body, body.indexOf(u'>', start) + 1); it.hasNext();) {
        const QString field = it.next().captured(1);
        // Names outside the expected list are ignored, and a repeated name counts at its first
        // place only, so each name has one position to compare.
        if (expected.contains(field) && !sent.contains(field))
            sent << field;
    }
    // These three must be present first. With an empty or very short list the order check below
    // would pass without proving anything.
    QVERIFY2(sent.contains(searchField) && sent.contains("countryIsoCode") && sent.contains("sessionID"),
             qPrintable(body));
    QStringList inOrder = sent;
    // Sorts a copy by position in the expected list. If the copy equals what was sent, the fields
    // already stood in that order; fields the request leaves out do no harm.
    std::sort(inOrder.begin(), inOrder.end(),
              [&](const QString &a, const QString &b) { return expected.indexOf(a) < expected.indexOf(b); });
    QCOMPARE(sent, inOrder);
    QCOMPARE(sent.last(), QString("countryIsoCode"));
}

void tst_KORBStores::storesFromReply()
{
    TemporaryHome home;
    const QString name = FakeLab::uniqueName(QStringLiteral("korbstorereply"));
    KORBProtocol protocol;
    QVERIFY(korbtest::openSession(protocol, name));
    Error error;
    // value() throws std::bad_optional_access when the search fails, so a failed search cannot
    // pass for an empty list here.
    const QVariantList kiel = protocol.pickupStoreListForFindMask(QStringLiteral("Kiel"), 1, &error).value();
    QCOMPARE(kiel.size(), 2);
    const QVariantMap first = kiel.first().toMap();
    QCOMPARE(first.value(QStringLiteral("loc_id")), QVariant(QStringLiteral("L-11")));
    QCOMPARE(first.value(QStringLiteral("name")), QVariant(QStringLiteral("Foto Kiel Mitte")));
    QCOMPARE(first.value(QStringLiteral("street")), QVariant(QStringLiteral("Holstenstraße 1")));
    QCOMPARE(first.value(QStringLiteral("zip")), QVariant(QStringLiteral("24103")));
    QCOMPARE(first.value(QStringLiteral("city")), QVariant(QStringLiteral("Kiel")));
    QCOMPARE(first.value(QStringLiteral("phone")), QVariant(QStringLiteral("0431 111")));
    QCOMPARE(first.value(QStringLiteral("email")), QVariant(QStringLiteral("kiel@example.org")));
    // The fax is checked on the second store, which shows that its own values arrive and not a
    // copy of the first.
    QCOMPARE(kiel.at(1).toMap().value(QStringLiteral("fax")), QVariant(QStringLiteral("0431 113")));
    // One store arrives as a lone record.
    const QVariantList one = protocol.pickupStoreListForFindMask(QStringLiteral("4712"), 2, &error).value();
    QCOMPARE(one.size(), 1);
    QCOMPARE(one.first().toMap().value(QStringLiteral("loc_id")), QVariant(QStringLiteral("L-12")));
    // None found: an empty list.
    QCOMPARE(protocol.pickupStoreListForFindMask(QStringLiteral("99999"), 0, &error).value(), QVariantList());
    // The same error object went through all three searches, so finding no store must not set an
    // error either.
    QVERIFY(error.isNull());
}

void tst_KORBStores::failedSearchAnswersNone()
{
    TemporaryHome home;
    const QString name = FakeLab::uniqueName(QStringLiteral("korbstorefail"));
    KORBProtocol protocol;
    QVERIFY(korbtest::openSession(protocol, name));
    // With this switch on the lab answers the search with a fault, which the protocol reports as
    // NoReplyCode and no list.
    QVERIFY(FakeLab::shared().setSwitches(name, {{QStringLiteral("soap_fault"), QStringLiteral("down")}}));
    Error error;
    QVERIFY(!protocol.pickupStoreListForFindMask(QStringLiteral("Kiel"), 1, &error));
    QCOMPARE(error.code(), KORBProtocol::NoReplyCode);
    // A session the lab does not know: its error.
    QVERIFY(FakeLab::shared().setSwitches(name, {{QStringLiteral("soap_fault"), QVariant()}}));
    // The fault is switched off before the session is closed, so the next failure can come only
    // from the ended session.
    protocol.closeSession(nullptr);
    // Cleared so that the code checked below cannot be left over from the first search.
    error = Error();
    QVERIFY(!protocol.pickupStoreListForFindMask(QStringLiteral("Kiel"), 1, &error));
    QCOMPARE(error.code(), 2);
}

void tst_KORBStores::pickupLocation()
{
    TemporaryHome home;
    KORBProtocol protocol;
    ConsoleCapture console;
    // Console capture and Debug level must both be in place before the setter runs, because the
    // test looks for the line the setter logs.
    LMLog::sharedLogger()->setLogLevel(LMLog::Debug);
    protocol.setPickupLocationID(QStringLiteral("L-12"));
    QCOMPARE(protocol.pickupLocationID(), QStringLiteral("L-12"));
    QVERIFY(console.text().contains(QStringLiteral("set branch To: L-12")));
}

// A QCoreApplication is enough, as nothing here needs a window. The .moc include below is required
// because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(tst_KORBStores)
#include "tst_KORBStores.moc"
