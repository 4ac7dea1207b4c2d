/*
 * Checks how KORBProtocol converts a customer to the lab's user and address records and back, and
 * what account calls do to the user data it holds. The conversion tests need no session; the tests
 * at the lab open one under a unique name, mostly log in, make the call, and then compare the
 * protocol's state with the request bodies the fake lab recorded under that name. Because of the
 * unique name, counts and last bodies concern one run only. Logger and preferences are shared by
 * the whole process and are reset after each run.
 */
#include "protocols/korb/KORBProtocol.h"
#include "protocols/korb/KORBService.h"
#include "protocols/korb/WSCoreObject.h"

#include "core/BRBundleKeys.h"
#include "core/BRPreferences.h"
#include "helpers/LMLog.h"
#include "model/protocol/ProtocolTestSupport.h"
#include "platform/Error.h"
#include "support/FakeLab.h"
#include "support/PlantedCustomer.h"
#include "KORBTestSupport.h"
#include "support/TestSupport.h"

#include <QtTest/QtTest>

namespace {

// Distinctive enough that finding it in captured console text means the password was logged.
// userRecord also expects it unchanged in the record for the lab.
const QString Password = QStringLiteral("geheim-42-planted");

// A customer as the preferences' account sheet hands it over.
QVariantMap customer()
{
    // There is no company_name here, which is why userRecord expects companyName to be an empty
    // string. The state "9" belongs to AT, where countriesFromLab finds it as Wien.
    return {{TMSUsername, QStringLiteral("ben")},
            {TMSUserEmail, QStringLiteral("ben@example.org")},
            {TMSUserPassword, Password},
            {QStringLiteral("accepts_newsletter"), true},
            {QStringLiteral("firstname"), QStringLiteral("Ben")},
            {QStringLiteral("lastname"), QStringLiteral("Kurz")},
            {QStringLiteral("salutation"), QStringLiteral("Herr")},
            {QStringLiteral("street"), QStringLiteral("Ringstraße 5")},
            {QStringLiteral("zip"), QStringLiteral("1010")},
            {QStringLiteral("city"), QStringLiteral("Wien")},
            {QStringLiteral("state_province"), QStringLiteral("9")},
            {QStringLiteral("iso_country"), QStringLiteral("AT")},
            {QStringLiteral("phoneNumber"), QStringLiteral("01 555")}};
}

// True only for a map that is marked as a special value and holds null under SpecialValueKey. A
// missing key yields an invalid QVariant, which is no map, so an absent field does not pass as
// nil.
bool isNil(const QVariant &value)
{
    return value.typeId() == QMetaType::QVariantMap && WSCoreObject::isSpecialValue(value.toMap())
           && WSCoreObject::isNull(value.toMap().value(WSCoreObject::SpecialValueKey));
}

// The address records of a user record's named array.
QVariantList addressRecords(const QVariantMap &user)
{
    // The list starts with the array's name, so three addresses make four entries. An absent key
    // gives an empty list, on which removeFirst must not be called.
    QVariantList records = user.value(QStringLiteral("addresses")).toList();
    if (!records.isEmpty())
        records.removeFirst(); // the array's name
    return records;
}

// The cast lets QCOMPARE take plain int literals, as it wants the same type on both sides and
// count returns a qsizetype.
int countOf(const QString &text, const QString &part)
{
    return int(text.count(part));
}

} // namespace

// Qt Test pairs a slot with the one of the same name plus _data and runs it once per row. Only
// private slots are run as tests, so logIn stands outside them.
class tst_KORBAccount : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void userFromReply_data();
    void userFromReply();
    void addressFromReply_data();
    void addressFromReply();
    void userRecord_data();
    void userRecord();
    void shippingAddress_data();
    void shippingAddress();
    void countriesFromLab();
    void countriesOfDiscOrder();
    void discOrderStates_data();
    void discOrderStates();
    void accountAtLab();
    void personalDataStaysOutOfTheLog_data();
    void personalDataStaysOutOfTheLog();
    void failuresDropUserData_data();
    void failuresDropUserData();
    void newPasswordRequest();
    void billingAddressMovesShippingAddress_data();
    void billingAddressMovesShippingAddress();

private:
    // Configures, opens a session and logs in the lab's account "anna".
    static bool logIn(KORBProtocol &protocol, const QString &name);
};

// Qt Test calls this after each run, once per data row, even when a check failed and the test
// returned early. Without it the log level and file logging that some tests set on the shared
// logger could carry over into the next run.
void tst_KORBAccount::cleanup()
{
    LMLog::releaseSharedLogger();
    BRPreferences::resetForTests();
}

void tst_KORBAccount::userFromReply_data()
{
    QTest::addColumn<QVariant>("email");
    QTest::addColumn<QVariant>("newsletter");
    QTest::addColumn<QString>("expectedEmail");
    QTest::addColumn<bool>("expectedNewsletter");
    QTest::newRow("display name") << QVariant(QStringLiteral("Anna Berg <anna@example.org>")) << QVariant(QStringLiteral("true"))
                                  << QStringLiteral("anna@example.org") << true;
    QTest::newRow("plain") << QVariant(QStringLiteral("anna@example.org")) << QVariant(QStringLiteral("false"))
                           << QStringLiteral("anna@example.org") << false;
    // The '>' at index 1 comes before the '<' at index 3, so nothing is enclosed and the text is
    // kept whole. The invalid newsletter value makes the test leave that key out, which must read
    // as false.
    QTest::newRow("> before <") << QVariant(QStringLiteral("a>b<c")) << QVariant() << QStringLiteral("a>b<c") << false;
    QTest::newRow("< without >") << QVariant(QStringLiteral("Anna <anna@")) << QVariant(true)
                                 << QStringLiteral("Anna <anna@") << true;
    // A null e-mail becomes an empty string. "TRUE" counts as false although "true" and the
    // boolean true count as yes, so the comparison respects case.
    QTest::newRow("null e-mail") << QVariant::fromValue(nullptr) << QVariant(QStringLiteral("TRUE")) << QString("") << false;
}

void tst_KORBAccount::userFromReply()
{
    QFETCH(QVariant, email);
    QFETCH(QVariant, newsletter);
    QFETCH(QString, expectedEmail);
    QFETCH(bool, expectedNewsletter);
    QVariantMap reply{{QStringLiteral("name"), QStringLiteral("anna")},
                      {QStringLiteral("EMailAddress"), email},
                      {QStringLiteral("password"), WSCoreObject::null()}};
    if (newsletter.isValid())
        reply.insert(QStringLiteral("acceptNewsletter"), newsletter);
    const QVariantMap user = KORBProtocol::LM_LMAUserFromTUser(reply);
    QCOMPARE(user.value(TMSUserEmail).toString(), expectedEmail);
    QCOMPARE(user.value(QStringLiteral("accepts_newsletter")).toBool(), expectedNewsletter);
    QCOMPARE(user.value(TMSUsername).toString(), QStringLiteral("anna"));
    // Compared as QVariant, an empty string differs from a missing key, which would be an invalid
    // QVariant. With toString both would look the same, and a dropped key would go unnoticed.
    QCOMPARE(user.value(TMSUserPassword), QVariant(QString("")));
    QCOMPARE(user.value(QStringLiteral("sec_question")), QVariant(QString()));
    QCOMPARE(user.value(QStringLiteral("sec_answer")), QVariant(QString()));
}

void tst_KORBAccount::addressFromReply_data()
{
    // The zip code is null in each record, so that addressFromReply can check that it arrives as
    // an empty string.
    const auto address = [](const QString &type, const QString &street) {
        return QVariantMap{{QStringLiteral("addressType"), type}, {QStringLiteral("street"), street},
                           {QStringLiteral("zipCode"), WSCoreObject::null()}};
    };
    QTest::addColumn<QVariant>("addresses");
    QTest::addColumn<QVariant>("street");
    // The billing record stands second, so simply taking the first of the list would give "S-Weg"
    // and fail.
    QTest::newRow("billing record of a list") << QVariant(QVariantList{address("S", "S-Weg"), address("B", "B-Weg")})
                                              << QVariant(QStringLiteral("B-Weg"));
    // A single address comes as a map instead of a list and is used whatever its type, here "P".
    // In a list the type decides: the next row has only an "S" record and yields no address.
    QTest::newRow("lone record") << QVariant(address("P", "P-Weg")) << QVariant(QStringLiteral("P-Weg"));
    QTest::newRow("list without billing") << QVariant(QVariantList{address("S", "S-Weg")}) << QVariant();
    QTest::newRow("no addresses") << QVariant() << QVariant();
}

void tst_KORBAccount::addressFromReply()
{
    QFETCH(QVariant, addresses);
    QFETCH(QVariant, street);
    QVariantMap reply{{QStringLiteral("name"), QStringLiteral("anna")}};
    if (addresses.isValid())
        reply.insert(QStringLiteral("addresses"), addresses);
    const QVariantMap user = KORBProtocol::LM_LMAUserFromTUser(reply);
    // In the rows without a usable address the expected street is an invalid QVariant, so this
    // also checks that the key is missing, not just empty.
    QCOMPARE(user.value(QStringLiteral("street")), street);
    // Every address key or none.
    for (const char *key : {"firstname", "lastname", "company_name", "zip", "city", "iso_country", "phoneNumber"})
        QCOMPARE(user.contains(QString::fromLatin1(key)), street.isValid());
    // The null zip code of the reply has to turn into an empty string in the user.
    if (street.isValid())
        QCOMPARE(user.value(QStringLiteral("zip")), QVariant(QString("")));
}

void tst_KORBAccount::userRecord_data()
{
    QTest::addColumn<QVariantMap>("user");
    QTest::addColumn<bool>("hasAddresses");
    QTest::addColumn<bool>("newsletter");
    QTest::newRow("whole customer") << customer() << true << true;
    // Taking away the last name alone is enough to lose all addresses: the record then carries nil
    // for both names and for the address array, though street and city are still given.
    QVariantMap noLastname = customer();
    noLastname.remove(QStringLiteral("lastname"));
    QTest::newRow("without lastname") << noLastname << false << true;
    QVariantMap noNewsletter = customer();
    noNewsletter.remove(QStringLiteral("accepts_newsletter"));
    noNewsletter.remove(QStringLiteral("phoneNumber"));
    QTest::newRow("newsletter absent") << noNewsletter << true << false;
    // This map still lacks the phone number, so the row tests an explicit no together with a
    // missing phone.
    noNewsletter.insert(QStringLiteral("accepts_newsletter"), false);
    QTest::newRow("newsletter NO") << noNewsletter << true << false;
}

void tst_KORBAccount::userRecord()
{
    QFETCH(QVariantMap, user);
    QFETCH(bool, hasAddresses);
    QFETCH(bool, newsletter);
    KORBProtocol protocol;
    // The conversion works on a protocol that has neither session nor configuration.
    const QVariantMap record = protocol.LM_TUserFromLMAUser(user);
    QCOMPARE(record.value(QStringLiteral("name")), QVariant(QStringLiteral("ben")));
    QCOMPARE(record.value(QStringLiteral("EMailAddress")), QVariant(QStringLiteral("ben@example.org")));
    QCOMPARE(record.value(QStringLiteral("acceptNewsletter")), QVariant(newsletter));
    QCOMPARE(record.value(QStringLiteral("sex")), QVariant(QString("")));
    QCOMPARE(record.value(QStringLiteral("password")), QVariant(Password));
    // This branch ends the test, because the checks below need the three address records.
    if (!hasAddresses) {
        QVERIFY(isNil(record.value(QStringLiteral("firstname"))));
        QVERIFY(isNil(record.value(QStringLiteral("lastname"))));
        QVERIFY(isNil(record.value(QStringLiteral("addresses"))));
        return;
    }
    QCOMPARE(record.value(QStringLiteral("lastname")), QVariant(QStringLiteral("Kurz")));
    const QVariantList records = addressRecords(record);
    // The raw list is read here, as addressRecords has already taken the name off its copy.
    QCOMPARE(record.value(QStringLiteral("addresses")).toList().value(0), QVariant(QStringLiteral("addresses")));
    QCOMPARE(records.size(), 3);
    // One customer address is sent three times, as billing, "P" and shipping record in this order.
    // The records differ in type, while the fields checked below are the same in each.
    const QStringList types = {QStringLiteral("B"), QStringLiteral("P"), QStringLiteral("S")};
    for (int i = 0; i < 3; ++i) {
        const QVariantMap address = records.at(i).toMap();
        QCOMPARE(address.value(QStringLiteral("addressType")).toString(), types.at(i));
        QCOMPARE(address.value(QStringLiteral("street")), QVariant(QStringLiteral("Ringstraße 5")));
        QCOMPARE(address.value(QStringLiteral("countryISOCode")), QVariant(QStringLiteral("AT")));
        QCOMPARE(address.value(QStringLiteral("firstName")), QVariant(QStringLiteral("Ben")));
        // For a user without a phone number toString gives an empty string, so the record must
        // hold an empty string there, not nil.
        QCOMPARE(address.value(QStringLiteral("phoneNumber")),
                 QVariant(user.value(QStringLiteral("phoneNumber")).toString()));
        QCOMPARE(address.value(QStringLiteral("companyName")), QVariant(QString("")));
    }
}

void tst_KORBAccount::shippingAddress_data()
{
    QTest::addColumn<bool>("discOrder");
    QTest::addColumn<QVariantMap>("address");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QVariant>("street");
    QTest::addColumn<QVariant>("city");
    QTest::addColumn<QVariant>("phone");
    // The columns for street, city and phone are QVariants, not strings, so that a row can expect
    // null as well as text.
    const QVariant nil = WSCoreObject::null();
    // The record starts as a copy of the billing address. The new city replaces Kiel, but an empty
    // value does not overwrite, so the street stays "Hafenweg 3". The type changes from "B" to
    // "S".
    QTest::newRow("empty street keeps billing street")
        << false << QVariantMap{{QStringLiteral("street"), QString("")}, {QStringLiteral("city"), QStringLiteral("Eutin")}}
        << QStringLiteral("S") << QVariant(QStringLiteral("Hafenweg 3")) << QVariant(QStringLiteral("Eutin"))
        << QVariant(QStringLiteral("0431 555"));
    // With an empty map not even the type changes: the record is still marked "B".
    QTest::newRow("no map stays the billing copy") << false << QVariantMap() << QStringLiteral("B")
                                                   << QVariant(QStringLiteral("Hafenweg 3")) << QVariant(QStringLiteral("Kiel"))
                                                   << QVariant(QStringLiteral("0431 555"));
    // For a disc order nothing is taken from the billing address. What the map does not give, here
    // city and phone, is nil.
    QTest::newRow("disc order starts empty")
        << true << QVariantMap{{QStringLiteral("street"), QStringLiteral("Hauptplatz 1")}} << QStringLiteral("S")
        << QVariant(QStringLiteral("Hauptplatz 1")) << nil << nil;
}

void tst_KORBAccount::shippingAddress()
{
    QFETCH(bool, discOrder);
    QFETCH(QVariantMap, address);
    QFETCH(QString, type);
    QFETCH(QVariant, street);
    QFETCH(QVariant, city);
    QFETCH(QVariant, phone);
    TemporaryHome home;
    KORBProtocol protocol;
    // The log-in supplies the billing address that the first two rows expect to find in the
    // shipping record.
    QVERIFY(logIn(protocol, FakeLab::uniqueName(QStringLiteral("korbshipping"))));
    protocol.setCDOrder(discOrder);
    protocol.setShippingAddress(address);
    const QVariantMap record = protocol.shippingAddress().value();
    QCOMPARE(record.value(QStringLiteral("addressType")).toString(), type);
    QCOMPARE(record.value(QStringLiteral("street")), street);
    // Where a row expects null, the field has to be nil in the sense of isNil; otherwise plain
    // equality decides. The street has text in all rows and can be compared directly.
    const auto same = [](const QVariant &value, const QVariant &expected) {
        return WSCoreObject::isNull(expected) ? isNil(value) : value == expected;
    };
    QVERIFY(same(record.value(QStringLiteral("city")), city));
    QVERIFY(same(record.value(QStringLiteral("phoneNumber")), phone));
}

// Gives up at once when no session opens, since the log-in needs one. Success takes both a null
// error and user data in the protocol, so callers can rely on userData having a value.
bool tst_KORBAccount::logIn(KORBProtocol &protocol, const QString &name)
{
    if (!korbtest::openSession(protocol, name))
        return false;
    Error error;
    protocol.loginUser({{TMSUserEmail, QStringLiteral("anna@example.org")}, {TMSUserPassword, QStringLiteral("demo")}}, &error);
    return error.isNull() && protocol.userData().has_value();
}

void tst_KORBAccount::countriesFromLab()
{
    QVERIFY2(FakeLab::shared().isRunning(), "the fake lab did not start");
    TemporaryHome home;
    const QString name = FakeLab::uniqueName(QStringLiteral("korbcountries"));
    KORBProtocol protocol;
    QVERIFY(korbtest::openSession(protocol, name));
    const QVariantMap countries = protocol.countryList().value();
    // A QVariantMap keeps its keys sorted, so this order does not depend on the order in the lab's
    // answer.
    QCOMPARE(countries.keys(), (QStringList{QStringLiteral("AT"), QStringLiteral("CH"), QStringLiteral("DE")}));
    QCOMPARE(countries.value(QStringLiteral("DE")), QVariant(QStringLiteral("Deutschland")));
    QCOMPARE(countries.value(QStringLiteral("AT")), QVariant(QStringLiteral("Österreich")));
    // Without a name from the lab, the code's own translation.
    QVERIFY(!countries.value(QStringLiteral("CH")).toString().isEmpty());

    // The same countries again, but each value is now a map with locale, ISO code and name instead
    // of the bare name.
    const QVariantMap extended = protocol.extendedCountryList().value();
    const auto entry = [&](const QString &code) { return extended.value(code).toMap(); };
    QCOMPARE(entry(QStringLiteral("AT")).value(TMSCountryLocaleID), QVariant(QStringLiteral("de_AT")));
    QCOMPARE(entry(QStringLiteral("AT")).value(TMSCountryISOCode), QVariant(QStringLiteral("AT")));
    QCOMPARE(entry(QStringLiteral("AT")).value(TMSCountryName), QVariant(QStringLiteral("Österreich")));
    QCOMPARE(entry(QStringLiteral("CH")).value(TMSCountryLocaleID), QVariant(QStringLiteral("de_CH")));
    QCOMPARE(entry(QStringLiteral("DE")).value(TMSCountryLocaleID), QVariant(QStringLiteral("de_DE")));
    QCOMPARE(entry(QStringLiteral("DE")).value(TMSCountryISOCode), QVariant(QStringLiteral("DE")));

    const QVariantMap german = protocol.subdivisionsForCountry(QStringLiteral("DE")).value();
    // Every German state, by the code after the country's.
    QCOMPARE(german.size(), 16);
    QCOMPARE(german.value(QStringLiteral("BY")), QVariant(QStringLiteral("Bayern")));
    QCOMPARE(german.value(QStringLiteral("SH")), QVariant(QStringLiteral("Schleswig-Holstein")));
    // Keys drop the country part here too, leaving "9" for Wien.
    QCOMPARE(protocol.subdivisionsForCountry(QStringLiteral("AT")).value(),
             (QVariantMap{{QStringLiteral("9"), QStringLiteral("Wien")}}));
    // A country without subdivisions, or one the lab does not list such as FR, gives an empty map
    // and not an empty optional, on which value() would throw.
    QCOMPARE(protocol.subdivisionsForCountry(QStringLiteral("CH")).value(), QVariantMap());
    QCOMPARE(protocol.subdivisionsForCountry(QStringLiteral("FR")).value(), QVariantMap());

    // The operator configuration is fetched once per session.
    int fetches = 0;
    // Adds one for each recorded request that names the operation. The calls above asked for
    // countries and subdivisions seven times in all, so the answers after the first must come from
    // what was kept.
    for (const QVariant &record : FakeLab::shared().records(name))
        fetches += record.toMap().value(QStringLiteral("body")).toString().contains(QLatin1String("getOpConfiguration"));
    QCOMPARE(fetches, 1);
}

void tst_KORBAccount::countriesOfDiscOrder()
{
    TemporaryHome home;
    KORBProtocol protocol;
    // The attribute is set by hand, since korbtest::configure would put in an operator with the
    // locale "de_DE". The country comes from the end of the locale: "de_AT" gives AT.
    protocol.attributes()->insert(KORBOperatorKey, QVariantMap{{QStringLiteral("locale"), QStringLiteral("de_AT")}});
    // No session: the operator's own country, whatever the order.
    const QVariantMap countries = protocol.countryList().value();
    QCOMPARE(countries.keys(), QStringList{QStringLiteral("AT")});
    protocol.setCDOrder(true);
    // Without a session the entry has the locale only; the ISO code and the name that the lab's
    // list brings are not there.
    QCOMPARE(protocol.extendedCountryList().value(),
             (QVariantMap{{QStringLiteral("AT"), QVariantMap{{TMSCountryLocaleID, QStringLiteral("de_AT")}}}}));
}

void tst_KORBAccount::discOrderStates_data()
{
    QTest::addColumn<QString>("version");
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<bool>("answers");
    QTest::addColumn<QVariantMap>("states");
    // The codes carry the country in front, and the keys are what follows the underscore: "US_CA"
    // becomes "CA".
    const QByteArray list = "<?xml version=\"1.0\"?><states><state><code>US_CA</code><description>California</description>"
                            "</state><state><code>US_NY</code><description>New York</description></state></states>";
    const QVariantMap states{{QStringLiteral("CA"), QStringLiteral("California")}, {QStringLiteral("NY"), QStringLiteral("New York")}};
    // The file is in place here too, so it is the version alone that prevents an answer.
    QTest::newRow("version 1") << QStringLiteral("1") << list << false << QVariantMap();
    QTest::newRow("version 1.2") << QStringLiteral("1.2") << list << true << states;
    // A file without states counts as no answer, not as an empty list of states. The empty byte
    // array in the next row tells the test to write no file at all.
    QTest::newRow("1.2 without states") << QStringLiteral("1.2") << QByteArray("<other/>") << false << QVariantMap();
    QTest::newRow("1.2 without file") << QStringLiteral("1.2") << QByteArray() << false << QVariantMap();
}

void tst_KORBAccount::discOrderStates()
{
    QFETCH(QString, version);
    QFETCH(QByteArray, file);
    QFETCH(bool, answers);
    QFETCH(QVariantMap, states);
    TemporaryEdition edition;
    // The list has to lie in the edition's resources before the protocol is asked. There is no
    // session in this test, so the states can come only from this file.
    if (!file.isEmpty())
        QVERIFY(testsupport::writeFile(edition.resources() + QStringLiteral("/StateList.xml"), file));
    KORBProtocol protocol;
    protocol.attributes()->insert(KORBVersionKey, version);
    protocol.setCDOrder(true);
    // The country plays no part.
    const std::optional<QVariantMap> answer = protocol.subdivisionsForCountry(QStringLiteral("DE"));
    // Whether there is an answer is checked apart from its content, because a missing answer and
    // an empty map mean different things to the caller.
    QCOMPARE(answer.has_value(), answers);
    if (answers)
        QCOMPARE(*answer, states);
}

// Follows one protocol through log-in, registration, a change of address and a refused
// registration. The steps build on each other: the last one fails only because the name was
// registered before.
void tst_KORBAccount::accountAtLab()
{
    QVERIFY2(FakeLab::shared().isRunning(), "the fake lab did not start");
    TemporaryHome home;
    const QString name = FakeLab::uniqueName(QStringLiteral("korbaccount"));
    KORBProtocol protocol;
    QVERIFY(logIn(protocol, name));
    // The lab's account: e-mail with a display name, B, P and S addresses.
    QVariantMap user = protocol.userData().value();
    QCOMPARE(user.value(TMSUserEmail), QVariant(QStringLiteral("anna@example.org")));
    QCOMPARE(user.value(TMSUsername), QVariant(QStringLiteral("anna")));
    QCOMPARE(user.value(QStringLiteral("street")), QVariant(QStringLiteral("Hafenweg 3")));
    QCOMPARE(user.value(QStringLiteral("accepts_newsletter")), QVariant(true));
    QCOMPARE(user.value(QStringLiteral("iso_country")), QVariant(QStringLiteral("DE")));

    // Registration sends the three records and answers the new account.
    ConsoleCapture console;
    // At this level the exchange is written to the console. If nothing were logged, the search for
    // the password at the end would succeed without proving anything.
    LMLog::sharedLogger()->setLogLevel(LMLog::Debug);
    Error error;
    // The session of the log-in is still open, and registering replaces the user data of "anna"
    // with that of the new customer.
    protocol.registerUser(customer(), &error);
    QVERIFY2(error.isNull(), qPrintable(error.localizedRecoverySuggestion()));
    QString body = korbtest::lastBody(name);
    // An end tag begins with "</", so only start tags are counted, one per address record.
    QCOMPARE(countOf(body, QStringLiteral("<addresses")), 3);
    for (const char *type : {">B<", ">P<", ">S<"})
        QVERIFY(body.contains(QLatin1String(type)));
    user = protocol.userData().value();
    QCOMPARE(user.value(TMSUsername), QVariant(QStringLiteral("ben")));
    QCOMPARE(user.value(QStringLiteral("city")), QVariant(QStringLiteral("Wien")));
    QCOMPARE(user.value(QStringLiteral("state_province")), QVariant(QStringLiteral("9")));

    // A change of address reaches the lab and comes back.
    QVariantMap changed = customer();
    changed.insert(QStringLiteral("street"), QStringLiteral("Kärntner Straße 2"));
    protocol.updateUserData(changed, &error);
    QVERIFY(error.isNull());
    QCOMPARE(protocol.userData()->value(QStringLiteral("street")), QVariant(QStringLiteral("Kärntner Straße 2")));
    body = korbtest::lastBody(name);
    // The new street has to appear in the billing, the "P" and the shipping record alike: one
    // address, three occurrences.
    QCOMPARE(countOf(body, QStringLiteral("Kärntner Straße 2")), 3);

    // A second registration of the name fails and leaves no user data.
    protocol.registerUser(customer(), &error);
    // The refusal does not just report an error: the data of the earlier, successful registration
    // is dropped as well.
    QCOMPARE(error.code(), 5);
    QVERIFY(!protocol.userData());

    const QString text = console.text();
    // Shows that the exchange really was logged, which gives the check for the password below its
    // worth.
    QVERIFY2(text.contains(QStringLiteral("updating user data with")), qPrintable(text));
    QVERIFY(!text.contains(Password));
}

void tst_KORBAccount::personalDataStaysOutOfTheLog_data()
{
    QTest::addColumn<int>("level");
    // The two rows take a sparing and a very talkative level, as masking has to hold however much
    // is written.
    QTest::newRow("default level") << int(LMLog::Exception);
    QTest::newRow("trace") << int(LMLog::Trace);
}

// Registering, logging in and changing the address of a customer shows no
// personal field on the console or in the log file at any level.
void tst_KORBAccount::personalDataStaysOutOfTheLog()
{
    QFETCH(int, level);
    QVERIFY2(FakeLab::shared().isRunning(), "the fake lab did not start");
    TemporaryHome home;
    const QString name = FakeLab::uniqueName(QStringLiteral("korbpersonal"));
    LMLog::sharedLogger()->setLogLevel(level);
    // Level and file logging are set before the session opens, so that its messages are caught
    // too.
    LMLog::sharedLogger()->setLogToFile(true);
    ConsoleCapture console;
    KORBProtocol protocol;
    QVERIFY(korbtest::openSession(protocol, name));
    QVariantMap planted = plantedcustomer::address();
    planted.insert(TMSUsername, plantedcustomer::Login);
    planted.insert(TMSUserEmail, plantedcustomer::Email);
    planted.insert(TMSUserPassword, plantedcustomer::Password);
    planted.insert(QStringLiteral("iso_country"), QStringLiteral("DE"));
    Error error;
    protocol.registerUser(planted, &error);
    QVERIFY2(error.isNull(), qPrintable(error.localizedRecoverySuggestion()));
    protocol.loginUser({{TMSUserEmail, plantedcustomer::Email}, {TMSUserPassword, plantedcustomer::Password}}, &error);
    QVERIFY2(error.isNull(), qPrintable(error.localizedRecoverySuggestion()));
    QVariantMap changed = protocol.userData().value_or(QVariantMap());
    // The city has made the way to the lab and back, so the planted data really went through the
    // exchange that is searched below.
    QCOMPARE(changed.value(QStringLiteral("city")), planted.value(QStringLiteral("city")));
    // userFromReply shows that a null password in a reply becomes an empty string. Putting the
    // planted one back lets the update request carry a password that could show up in the log.
    changed.insert(TMSUserPassword, plantedcustomer::Password);
    protocol.updateUserData(changed, &error);
    QVERIFY(error.isNull());
    QString output, logFile;
    const QStringList leaked = plantedcustomer::leakedIntoConsoleAndLog(console, &output, &logFile);
    QVERIFY2(leaked.isEmpty(), qPrintable(leaked.join(u',')));
    // Only this level is required to show the message. At the default level an empty output would
    // be fine.
    if (level == LMLog::Trace)
        QVERIFY2(output.contains(QLatin1String("updating user data with")), "the exchange was there to be masked");
}

void tst_KORBAccount::failuresDropUserData_data()
{
    QTest::addColumn<QVariantMap>("login");
    QTest::addColumn<int>("code");
    // One row identifies the user by name, the other by e-mail and without a password; both end in
    // the same error code.
    QTest::newRow("wrong password") << QVariantMap{{TMSUsername, QStringLiteral("anna")}, {TMSUserPassword, QStringLiteral("x")}} << 4;
    QTest::newRow("unknown user") << QVariantMap{{TMSUserEmail, QStringLiteral("nobody@example.org")}} << 4;
}

void tst_KORBAccount::failuresDropUserData()
{
    QFETCH(QVariantMap, login);
    QFETCH(int, code);
    TemporaryHome home;
    KORBProtocol protocol;
    // The successful log-in comes first so that there is user data to lose. Without it the last
    // check would hold even if a failure left the data alone.
    QVERIFY(logIn(protocol, FakeLab::uniqueName(QStringLiteral("korblogin"))));
    Error error;
    protocol.loginUser(login, &error);
    QCOMPARE(error.code(), code);
    QVERIFY(!protocol.userData());
}

void tst_KORBAccount::newPasswordRequest()
{
    TemporaryHome home;
    const QString name = FakeLab::uniqueName(QStringLiteral("korbpassword"));
    KORBProtocol protocol;
    QVERIFY(korbtest::openSession(protocol, name));
    Error error;
    QVERIFY(!protocol.supportsSecurityQuestion());
    // As security questions are not supported, asking for one gives an empty string.
    QCOMPARE(protocol.securityQuestionForUser({}, &error), QString());
    protocol.requestNewPasswordForUser({{TMSUserEmail, QStringLiteral("anna@example.org")}}, QStringLiteral("the answer"), &error);
    QVERIFY(error.isNull());
    const QString body = korbtest::lastBody(name);
    QVERIFY(body.contains(QLatin1String("requestNewPassword")));
    // The answer is handed over but must not reach the lab, because this protocol has no use for
    // it.
    QVERIFY(!body.contains(QLatin1String("the answer")));
    // The request runs within the open session, without any log-in: the session's ID is all that
    // ties it to the customer.
    QVERIFY(body.contains(protocol.session()->value(QStringLiteral("sessionID")).toString()));
    protocol.requestNewPasswordForUser({{TMSUsername, QStringLiteral("nobody")}}, QString(), &error);
    QCOMPARE(error.code(), 6);
    QVERIFY(!protocol.userData());
    // Without an account the order has no billing address.
    QVERIFY(!protocol.billingAddress(nullptr));
}

void tst_KORBAccount::billingAddressMovesShippingAddress_data()
{
    QTest::addColumn<bool>("uploadDirectly");
    QTest::newRow("account follows the order") << false;
    QTest::newRow("upload directly after log-in") << true;
}

void tst_KORBAccount::billingAddressMovesShippingAddress()
{
    QFETCH(bool, uploadDirectly);
    // The option is switched on by the edition's settings, and the edition has to stay alive for
    // the whole test.
    TemporaryEdition edition(uploadDirectly ? QVariantMap{{BRBundleUploadDirectlyAfterOrderLogin, true}} : QVariantMap());
    const QString name = FakeLab::uniqueName(QStringLiteral("korbbilling"));
    KORBProtocol protocol;
    QVERIFY(logIn(protocol, name));
    protocol.setShippingAddress({{QStringLiteral("street"), QStringLiteral("Neue Gasse 1")}});
    // Counted after the log-in and after setting the shipping address, so the difference below
    // belongs to billingAddress alone.
    const qsizetype before = FakeLab::shared().records(name).size();
    Error error;
    const QVariantMap billing = protocol.billingAddress(&error).value();
    QVERIFY(error.isNull());
    // The delivery street set above must not show in the answer: it is still the billing record
    // with the account's own street.
    QCOMPARE(billing.value(QStringLiteral("addressType")), QVariant(QStringLiteral("B")));
    QCOMPARE(billing.value(QStringLiteral("street")), QVariant(QStringLiteral("Hafenweg 3")));
    const QVariantList records = FakeLab::shared().records(name);
    // Normally asking for the billing address sends one update to the lab; with direct upload it
    // sends nothing, and there is no body left to examine.
    QCOMPARE(records.size(), before + (uploadDirectly ? 0 : 1));
    if (uploadDirectly)
        return;
    const QString body = korbtest::lastBody(name);
    QVERIFY(body.contains(QLatin1String("updateUser")));
    // Only the shipping record carries the delivery street.
    QCOMPARE(countOf(body, QStringLiteral("Neue Gasse 1")), 1);
    // The billing and the "P" record keep the account's street. With the one delivery street this
    // accounts for the three records.
    QCOMPARE(countOf(body, QStringLiteral("Hafenweg 3")), 2);
}

// Runs the tests with a QCoreApplication, so no display is needed. The moc file has to be included
// after the class, because the class with Q_OBJECT is declared in a source file and not in a
// header.
QTEST_GUILESS_MAIN(tst_KORBAccount)
#include "tst_KORBAccount.moc"
