/*
 * Checks what KORBProtocol derives by itself, such as version number, price model, error texts,
 * service URL and cache age, and then real sessions against the local fake lab. The session tests
 * share one path: configure puts a unique name into the protocol, createSession sends a SOAP
 * request, and the body the lab recorded under that name is compared with the state left in the
 * protocol. The shared logger and the preferences outlive a test, so they are released at its end.
 */
#include "protocols/korb/KORBProtocol.h"
#include "protocols/korb/KORBService.h"
#include "protocols/korb/WSCoreObject.h"

#include "helpers/FakeConfiguration.h"
#include "helpers/LMLog.h"
#include "platform/Error.h"
#include "core/BRPreferences.h"
#include "support/FakeLab.h"
#include "KORBTestSupport.h"
#include "support/TestSupport.h"

#include <QtTest/QtTest>

class tst_KORBProtocol : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void version_data();
    void version();
    void replyCheck_data();
    void replyCheck();
    void replyCheckMasksSecrets();
    void swpserviceReplacedOnce();
    void updateAvailableByCacheAge();
    void clientNameWithoutASPFlag();
    void sessionOpensAndCloses();
    void failedSessionKeepsRecordWithoutID();
    void labAskedInTheInterfacesLanguage_data();
    void labAskedInTheInterfacesLanguage();

private:
    static void configure(KORBProtocol &protocol, const QString &name) { korbtest::configure(protocol, name); }
};

void tst_KORBProtocol::cleanup()
{
    // QtTest runs this after each test function and each data row. Two tests here raise the shared
    // logger to Debug; letting it go keeps that level from the next test.
    LMLog::releaseSharedLogger();
}

void tst_KORBProtocol::version_data()
{
    // A QVariant rather than a QString, so that the row without a version can carry an invalid
    // value, which differs from an empty text.
    QTest::addColumn<QVariant>("versionText");
    QTest::addColumn<float>("number");
    QTest::addColumn<bool>("mostRecent");
    QTest::addColumn<QString>("priceModel");
    QTest::newRow("1.2") << QVariant(QStringLiteral("1.2")) << 12.0f << true << QStringLiteral("default");
    QTest::newRow("1") << QVariant(QStringLiteral("1")) << 10.0f << false << QStringLiteral("korb");
    QTest::newRow("absent") << QVariant() << 10.0f << false << QStringLiteral("korb");
    // The number expected is 12.0, not 12.5: the second decimal does not count. The price model
    // cannot follow from the number alone, since 1.2 and 1.25 share 12.0 but differ in model.
    QTest::newRow("1.25 is recent but keeps the price model") << QVariant(QStringLiteral("1.25")) << 12.0f << true
                                                             << QStringLiteral("korb");
    // At 13.0 the flag is false again, so being the most recent means matching 12.0 and not merely
    // reaching it.
    QTest::newRow("1.3 is not the most recent") << QVariant(QStringLiteral("1.3")) << 13.0f << false
                                                << QStringLiteral("korb");
}

void tst_KORBProtocol::version()
{
    QFETCH(QVariant, versionText);
    QFETCH(float, number);
    QFETCH(bool, mostRecent);
    QFETCH(QString, priceModel);
    KORBProtocol protocol;
    if (versionText.isValid())
        protocol.attributes()->insert(KORBVersionKey, versionText);
    QCOMPARE(protocol.KORBVersionNumber(), number);
    QCOMPARE(protocol.isMostRecentVersion(), mostRecent);
    QCOMPARE(protocol.currentPriceModel(), priceModel);
    // The extra request parameters exist exactly for the versions that count as most recent;
    // otherwise the optional is empty.
    QCOMPARE(protocol.korbVersionParams({QStringLiteral("clientID")}).has_value(), mostRecent);
    QCOMPARE(protocol.attributes()->value(KORBDeliveryTypeKey).toString(), QStringLiteral("2"));
}

void tst_KORBProtocol::replyCheck_data()
{
    QTest::addColumn<QVariant>("reply");
    QTest::addColumn<bool>("fails");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("suggestion");

    const QString errorCode = QStringLiteral("errorCode");
    // The code may arrive as text or as a number. Both forms of 0 mean success, and so does a
    // reply with no code at all.
    QTest::newRow("errorCode \"0\"") << QVariant(QVariantMap{{errorCode, QStringLiteral("0")}}) << false << 0 << QString() << QString();
    QTest::newRow("errorCode 0 with a message")
        << QVariant(QVariantMap{{errorCode, qlonglong(0)}, {QStringLiteral("errorMessage"), QStringLiteral("fine")}})
        << false << 0 << QString() << QString();
    QTest::newRow("errorCode absent") << QVariant(QVariantMap{{QStringLiteral("sessionID"), QStringLiteral("S")}}) << false
                                      << 0 << QString() << QString();
    QTest::newRow("5 without a message") << QVariant(QVariantMap{{errorCode, qlonglong(5)}}) << true << 5
                                         << QStringLiteral("Operation failed") << QStringLiteral("Protocol sent error code 5");
    // A nil message has to count as a missing one, so the text with the code number is expected as
    // in the row above.
    QTest::newRow("5 with a nil message")
        << QVariant(QVariantMap{{errorCode, QStringLiteral("5")}, {QStringLiteral("errorMessage"), WSCoreObject::null()}})
        << true << 5 << QStringLiteral("Operation failed") << QStringLiteral("Protocol sent error code 5");
    // The percent sign guards against the lab's text being used as a format string: it has to come
    // out unchanged.
    QTest::newRow("message of the lab")
        << QVariant(QVariantMap{{errorCode, qlonglong(2)}, {QStringLiteral("errorMessage"), QStringLiteral("session 100% gone")}})
        << true << 2 << QStringLiteral("Operation failed") << QStringLiteral("session 100% gone");
    // An invalid variant is a lost reply. It gets the fixed code 1000, since there is no errorCode
    // to read.
    QTest::newRow("no reply") << QVariant() << true << 1000 << QStringLiteral("Operation failed")
                              << QStringLiteral("No response from server");
    // With both texts present, the internationalized one is shown. This row also expects a
    // description of its own, Coupon invalid, in place of Operation failed.
    QTest::newRow("internationalizedErrorMessage")
        << QVariant(QVariantMap{{errorCode, qlonglong(31)},
                                {QStringLiteral("errorMessage"), QStringLiteral("coupon")},
                                {QStringLiteral("internationalizedErrorMessage"), QStringLiteral("Gutschein abgelaufen")}})
        << true << 31 << QStringLiteral("Coupon invalid") << QStringLiteral("Gutschein abgelaufen");
}

void tst_KORBProtocol::replyCheck()
{
    QFETCH(QVariant, reply);
    QFETCH(bool, fails);
    QFETCH(int, code);
    QFETCH(QString, description);
    QFETCH(QString, suggestion);
    Error error;
    QCOMPARE(KORBProtocol::LM_errorInResult(reply, &error), fails);
    // The verdict has to be the same without an error object, so callers may pass null.
    QCOMPARE(KORBProtocol::LM_errorInResult(reply, nullptr), fails);
    if (!fails) {
        QVERIFY(error.isNull());
        return;
    }
    QCOMPARE(error.domain(), TMSErrorDomain);
    QCOMPARE(error.code(), code);
    QCOMPARE(error.localizedDescription(), description);
    QCOMPARE(error.localizedRecoverySuggestion(), suggestion);
}

void tst_KORBProtocol::replyCheckMasksSecrets()
{
    ConsoleCapture console;
    LMLog::sharedLogger()->setLogLevel(LMLog::Debug);
    // The values are distinct so that a failure names the one that leaked. Four of them sit one
    // level deeper, in paymentInfo, so masking the top level alone would not pass.
    const QVariantMap reply{{QStringLiteral("errorCode"), qlonglong(4)},
                            {QStringLiteral("sessionID"), QStringLiteral("sess-secret-1")},
                            {QStringLiteral("password"), QStringLiteral("pw-secret-2")},
                            {QStringLiteral("paymentInfo"),
                             QVariantMap{{QStringLiteral("number"), QStringLiteral("4111-secret-3")},
                                         {QStringLiteral("ccCode"), QStringLiteral("cvc-secret-4")},
                                         {QStringLiteral("bankCode"), QStringLiteral("blz-secret-5")},
                                         {QStringLiteral("holder"), QStringLiteral("holder-secret-6")}}}};
    QVERIFY(KORBProtocol::LM_errorInResult(reply, nullptr));
    const QString text = console.text();
    // Proves that something was logged at all; with an empty capture the loop below would pass
    // without testing the masking.
    QVERIFY2(text.contains(QStringLiteral("Error found in result")), qPrintable(text));
    for (const char *secret : {"sess-secret-1", "pw-secret-2", "4111-secret-3", "cvc-secret-4", "blz-secret-5",
                               "holder-secret-6"})
        QVERIFY2(!text.contains(QLatin1String(secret)), secret);
}

void tst_KORBProtocol::swpserviceReplacedOnce()
{
    // The first swpservice turns into service and the second stays. Replacing both would give
    // /service/service and fail here.
    QCOMPARE(KORBProtocol::serviceURLFromConfiguration(QStringLiteral("https://lab.example/swpservice/swpservice")),
             QStringLiteral("https://lab.example/service/swpservice"));
    QCOMPARE(KORBProtocol::serviceURLFromConfiguration(QStringLiteral("https://lab.example/service")),
             QStringLiteral("https://lab.example/service"));
}

void tst_KORBProtocol::updateAvailableByCacheAge()
{
    TemporaryHome home;
    KORBProtocol protocol;
    protocol.setUpdateTimeInterval(3600);
    const QString cache = protocol.cacheFilePath();
    QVERIFY(!QFile::exists(cache));
    QVERIFY(protocol.updateAvailable(nullptr));
    QVERIFY(testsupport::writeFile(cache, "<plist/>"));
    QVERIFY(!protocol.updateAvailable(nullptr));
    QFile file(cache);
    // Qt sets file times on an open file, which is why the cache is opened although nothing is
    // written.
    QVERIFY(file.open(QIODevice::ReadWrite));
    // One second past the interval of 3600, so the age just exceeds it and the answer flips back
    // to true.
    QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(-3601), QFileDevice::FileModificationTime));
    file.close();
    QVERIFY(protocol.updateAvailable(nullptr));
}

void tst_KORBProtocol::clientNameWithoutASPFlag()
{
    TemporaryHome home;
    QCOMPARE(KORBProtocol().clientName(), QStringLiteral("tesmor LMA"));
    BRPreferences::resetForTests();
}

void tst_KORBProtocol::sessionOpensAndCloses()
{
    QVERIFY2(FakeLab::shared().isRunning(), "the fake lab did not start");
    TemporaryHome home;
    const QString name = FakeLab::uniqueName(QStringLiteral("protocolsession"));
    KORBProtocol protocol;
    configure(protocol, name);
    ConsoleCapture console;
    LMLog::sharedLogger()->setLogLevel(LMLog::Debug);
    Error error;
    protocol.createSession(&error);
    QVERIFY2(error.isNull(), qPrintable(error.localizedRecoverySuggestion()));
    const QVariantMap session = protocol.session().value();
    const QString sessionID = session.value(QStringLiteral("sessionID")).toString();
    QVERIFY(sessionID.startsWith(QStringLiteral("KS-")));
    QCOMPARE(session.value(QStringLiteral("opID")), QVariant(7));
    // The same record is held twice, by session() and in the attributes under KORBSessionKey;
    // closing has to clear both.
    QCOMPARE(protocol.attributes()->value(KORBSessionKey).toMap(), session);
    QCOMPARE(protocol.sessionResult()->value(QStringLiteral("sessionID")).toString(), sessionID);
    const QString request = FakeLab::shared().lastRecord(name).value(QStringLiteral("body")).toString();
    QVERIFY(request.contains(QStringLiteral("<clientID xsi:type=\"xsd:string\">100002</clientID>")));
    QVERIFY(request.contains(QStringLiteral("<clientName xsi:type=\"xsd:string\">tesmor LMA</clientName>")));
    QVERIFY(request.contains(QStringLiteral("<korbVersion xsi:type=\"xsd:string\">1.2</korbVersion>")));
    QVERIFY(request.contains(QStringLiteral("<localeID xsi:type=\"xsd:string\">de_DE</localeID>")));

    protocol.closeSession(&error);
    QVERIFY(error.isNull());
    QVERIFY(!protocol.session());
    QVERIFY(!protocol.attributes()->contains(KORBSessionKey));
    // The last recorded request is now the close, and it has to carry the ID the lab handed out.
    QVERIFY(FakeLab::shared().lastRecord(name).value(QStringLiteral("body")).toString().contains(sessionID));
    // Without a session, closing asks nothing of the lab.
    protocol.closeSession(&error);
    // The two records are the opening and the first close; a third would mean that the second
    // close went out.
    QCOMPARE(FakeLab::shared().records(name).size(), 2);

    const QString text = console.text();
    QVERIFY2(text.contains(QStringLiteral("Session is")), qPrintable(text));
    // The check before this one shows that the session was logged, so a missing ID means masked,
    // not skipped.
    QVERIFY(!text.contains(sessionID));
    BRPreferences::resetForTests();
}

void tst_KORBProtocol::failedSessionKeepsRecordWithoutID()
{
    TemporaryHome home;
    const QString name = FakeLab::uniqueName(QStringLiteral("protocolfault"));
    QVERIFY(FakeLab::shared().setSwitches(name, {{QStringLiteral("soap_fault"), QStringLiteral("down")}}));
    KORBProtocol protocol;
    configure(protocol, name);
    Error error;
    protocol.createSession(&error);
    QCOMPARE(error.code(), 1000);
    // A failed opening leaves a record behind, so a filled session() is no proof of an open
    // session. Its sessionID is a map whose SpecialValueKey entry is null, and sessionResult stays
    // empty.
    QVERIFY(protocol.session().has_value());
    QVERIFY(WSCoreObject::isNull(protocol.session()->value(QStringLiteral("sessionID"))
                                     .toMap().value(WSCoreObject::SpecialValueKey)));
    QVERIFY(!protocol.sessionResult());
    BRPreferences::resetForTests();
}

void tst_KORBProtocol::labAskedInTheInterfacesLanguage_data()
{
    QTest::addColumn<QString>("localization");
    QTest::addColumn<QString>("languages");
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("refusal");
    const QString german = QStringLiteral("Dieser Gutschein ist ungültig oder abgelaufen.");
    const QString english = QStringLiteral("This coupon is not valid or has expired.");
    // Offered means listed in languages: en replaces the language part of de_DE while the country
    // stays, giving en_DE. The refusal then arrives in English.
    QTest::newRow("English, offered") << "English" << "de en" << "en_DE" << english;
    QTest::newRow("German, the operator's own") << "de" << "de en" << "de_DE" << german;
    QTest::newRow("English, not offered") << "English" << "" << "de_DE" << german;
    QTest::newRow("French, not offered") << "French" << "de, en" << "de_DE" << german;
}

// The lab's refusals reach the customer as it writes them: the session asks
// for the interface's language where the lab has it, keeping the operator's country.
void tst_KORBProtocol::labAskedInTheInterfacesLanguage()
{
    QFETCH(QString, localization);
    QFETCH(QString, languages);
    QFETCH(QString, locale);
    QFETCH(QString, refusal);
    QVERIFY2(FakeLab::shared().isRunning(), "the fake lab did not start");
    TemporaryHome home;
    // The settings first: made later, they would take the configuration's place.
    BRPreferences::preferences();
    FakeConfiguration configuration;
    configuration.localization = localization;
    const QString name = FakeLab::uniqueName(QStringLiteral("protocollocale"));
    KORBProtocol protocol;
    configure(protocol, name);
    // toMap returns a copy, so the changed operator record has to be put back into the attributes,
    // and that before the locale is asked.
    QVariantMap operatorAttributes = protocol.attributes()->value(KORBOperatorKey).toMap();
    operatorAttributes.insert(QStringLiteral("languages"), languages);
    protocol.attributes()->insert(KORBOperatorKey, operatorAttributes);
    QCOMPARE(protocol.sessionLocale(), locale);
    Error error;
    protocol.createSession(&error);
    QVERIFY2(error.isNull(), qPrintable(error.localizedRecoverySuggestion()));
    const QString request = FakeLab::shared().lastRecord(name).value(QStringLiteral("body")).toString();
    QVERIFY2(request.contains(QStringLiteral("<localeID xsi:type=\"xsd:string\">%1</localeID>").arg(locale)), qPrintable(request));
    // The lab refuses this code, and its own wording, in the language the session asked for, lands
    // in the recovery suggestion.
    QVERIFY(!protocol.checkCoupon(QStringLiteral("NO-SUCH-COUPON"), &error));
    QCOMPARE(error.localizedRecoverySuggestion(), refusal);
    BRPreferences::resetForTests();
}

// No widget is used here, so a core application without a GUI is enough.
QTEST_GUILESS_MAIN(tst_KORBProtocol)
#include "tst_KORBProtocol.moc"
