/*
 * Checks the answers a plain TMSProtocol gives before any concrete lab overrides them, and how lab
 * errors are turned into text and alert panels. The neutral answers are a table of callables: the
 * data slot stores one Check per row, and the test slot runs it on a fresh protocol. Resource
 * lookup and the cache folder are tested against a temporary edition and a temporary home. The
 * error tests need a Translations object alive while they run, because the texts are looked up
 * through the shared configuration.
 */
#include <QtTest/QtTest>

#include "helpers/LMFileFormats.h"
#include "helpers/LMConfiguration.h"
#include "model/protocol/TMSProtocol.h"
#include "model/protocol/TMSProtocolDelegate.h"
#include "model/protocol/TMSProtocolError.h"
#include "platform/Bundle.h"
#include "platform/Error.h"

#include "ProtocolTestSupport.h"

namespace {
using Check = std::function<bool(TMSProtocol &)>;

// Translations for the error display; everything else shows its key.
class Translations : public LMConfiguration
{
public:
    // Registers itself as the shared configuration for exactly its own lifetime. The destructor
    // sets nullptr rather than a previous object, so two of these must not overlap: the first to
    // go would unregister the other.
    Translations() { LMConfiguration::setShared(this); }
    ~Translations() override { LMConfiguration::setShared(nullptr); }
    // A missing key comes back as the key itself, so a lookup of "DODIError_13" yields
    // "DODIError_13". The code under test has to recognise that as "no translation" and not show
    // it.
    QString localizedString(const QString &key) const override { return texts.value(key, key); }
    // Public so that a test can fill it after construction; lookups made before that return bare
    // keys.
    QHash<QString, QString> texts;
};

// Builds an error in the lab's own domain. The domain matters, since the tests below expect an
// error of another domain not to count as a short message.
Error tmsError(int code, const QVariantMap &userInfo)
{
    return Error(TMSErrorDomain, code, userInfo);
}

const QString Suggestion = Error::LocalizedRecoverySuggestionKey;
const QString Description = Error::LocalizedDescriptionKey;
} // namespace

// Lets a Check be stored in a test data column and fetched again with QFETCH. The macro
// specialises a Qt template, so it has to stand at global scope, outside the anonymous namespace.
Q_DECLARE_METATYPE(Check)

class tst_TMSProtocol : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test finds its tests through the private slots. A slot ending in _data fills the table
    // for the slot of the same name, which then runs once per row, so the two names must stay in
    // step.
    void neutralAnswers_data();
    void neutralAnswers();
    void pathForResourceOfName();
    void cacheDirectory();
    void errorMessages_data();
    void errorMessages();
    void errorPanels_data();
    void errorPanels();
};

void tst_TMSProtocol::neutralAnswers_data()
{
    QTest::addColumn<Check>("check");
    Error error;
    // The Check parameter converts each lambda to the column's type. Streaming a bare lambda into
    // newRow() would not match the type declared by addColumn().
    const auto row = [](const char *name, Check check) { QTest::newRow(name) << check; };
    // Operations that answer nothing must also leave the error alone.
    const auto untouched = [](auto call) {
        // The callable is captured by copy because the returned Check runs long after this data
        // function has ended. Each run starts from a new null error and passes only if the call
        // leaves it null. A QVERIFY or QCOMPARE inside the callable returns from that inner lambda
        // alone, which is why those lambdas return void; the failure is still recorded for the
        // row, whatever isNull() gives afterwards.
        return Check([call](TMSProtocol &p) {
            Error error;
            call(p, &error);
            return error.isNull();
        });
    };
    // Rows that simply return true have no result to compare; they check that the call can be made
    // on a bare protocol and comes back.
    row("loadProtocolConfiguration", [](TMSProtocol &p) { p.loadProtocolConfiguration(); return true; });
    row("createSessionForProductsGroup", untouched([](TMSProtocol &p, Error *e) { p.createSessionForProductsGroup(TMSProductPrints, e); }));
    row("setupProducts (older form)", [](TMSProtocol &p) { return p.setupProducts(BRProduct::create()) == 0; });
    row("registerUser", untouched([](TMSProtocol &p, Error *e) { p.registerUser({{TMSUsername, "a"}}, e); }));
    // The neutral total is -1, unlike the coupon value and the prints price, which are 0. Code
    // that reads these numbers cannot use one test for "no answer".
    row("totalSumForCart", [](TMSProtocol &p) { return p.totalSumForCart(nullptr) == -1; });
    row("needsCouponAfterLogin", [](TMSProtocol &p) { return !p.needsCouponAfterLogin(); });
    // One of the few answers with content: the comparison covers the order of the list as well as
    // its entries.
    row("couponReductionTypes", [](TMSProtocol &p) { return p.couponReductionTypes() == QStringList{"B", "O", "P", "S"}; });
    row("couponValue", [](TMSProtocol &p) { return p.couponValue() == 0; });
    // Setter rows read the state back to show that the base class ignores the value: after a code
    // is set, usesCoupon() is still false. The rows for setUsesCoupon and setCDOrder work the same
    // way.
    row("setCouponCode", [](TMSProtocol &p) { p.setCouponCode("X"); return !p.usesCoupon(); });
    row("setUsesCoupon", [](TMSProtocol &p) { p.setUsesCoupon(true); return !p.usesCoupon(); });
    row("markCouponButDontCheck", untouched([](TMSProtocol &p, Error *e) { QVERIFY(!p.markCouponButDontCheck("X", e)); }));
    row("supportsCDOrder", [](TMSProtocol &p) { return !p.supportsCDOrder(); });
    row("isCDOrder", [](TMSProtocol &p) { return !p.isCDOrder(); });
    row("setCDOrder", [](TMSProtocol &p) { p.setCDOrder(true); return !p.isCDOrder(); });
    row("calculatedPriceForPrints", [](TMSProtocol &p) { return p.calculatedPriceForPrints({QVariantMap{}}, BRProduct::create()) == 0.0f; });
    row("calculateCart", [](TMSProtocol &p) { return !p.calculateCart(nullptr); });
    row("transferCostForCart", [](TMSProtocol &p) { return !p.transferCostForCart(nullptr).isValid(); });
    row("setUpdateTimeInterval", [](TMSProtocol &p) { p.setUpdateTimeInterval(3600); return true; });
    row("updateAvailable", untouched([](TMSProtocol &p, Error *e) { QVERIFY(!p.updateAvailable(e)); }));
    row("performUpdate", untouched([](TMSProtocol &p, Error *e) { QCOMPARE(p.performUpdate(e), 0); }));
    row("loadProtocolConfiguration:", untouched([](TMSProtocol &p, Error *e) { p.loadProtocolConfiguration(e); }));
    row("setupProducts:error:", untouched([](TMSProtocol &p, Error *e) { QCOMPARE(p.setupProducts(BRProduct::create(), e), 0); }));
    row("createSession", untouched([](TMSProtocol &p, Error *e) { p.createSession(e); }));
    row("closeSession", untouched([](TMSProtocol &p, Error *e) { p.closeSession(e); }));
    row("loginUser", untouched([](TMSProtocol &p, Error *e) { p.loginUser({{TMSUserPassword, "x"}}, e); }));
    row("updateUserData", untouched([](TMSProtocol &p, Error *e) { p.updateUserData({}, e); }));
    row("userData", [](TMSProtocol &p) { return !p.userData(); });
    // Asks for a null string, which is stricter than an empty one: isNull() is false for "".
    row("securityQuestionForUser", untouched([](TMSProtocol &p, Error *e) { QVERIFY(p.securityQuestionForUser({{TMSUserEmail, "a"}}, e).isNull()); }));
    row("requestNewPasswordForUser", untouched([](TMSProtocol &p, Error *e) { p.requestNewPasswordForUser({{TMSUserEmail, "a"}}, "b", e); }));
    row("countryList", [](TMSProtocol &p) { return !p.countryList(); });
    row("extendedCountryList", [](TMSProtocol &p) { return !p.extendedCountryList(); });
    row("subdivisionsForCountry", [](TMSProtocol &p) { return !p.subdivisionsForCountry("DE"); });
    row("paymentInfoList", [](TMSProtocol &p) { return !p.paymentInfoList(); });
    row("pickupStoreListForFindMask", untouched([](TMSProtocol &p, Error *e) { QVERIFY(!p.pickupStoreListForFindMask("1", 0, e)); }));
    row("creditCardList", [](TMSProtocol &p) { return !p.creditCardList(); });
    row("usesCoupon", [](TMSProtocol &p) { return !p.usesCoupon(); });
    row("checkCoupon", untouched([](TMSProtocol &p, Error *e) { QVERIFY(!p.checkCoupon("X", e)); }));
    row("checkComplexCoupon", untouched([](TMSProtocol &p, Error *e) { QCOMPARE(p.checkComplexCoupon("X", e), 0); }));
    // The choice of DHL Express is dropped and the method still reads 0. The next row names the
    // value a fresh protocol reports, so the two together also tie TMSShippingStorePickup to 0.
    // The payment type rows follow the same pattern.
    row("setShippingMethod", [](TMSProtocol &p) { p.setShippingMethod(TMSShippingDHLExpress); return p.shippingMethod() == 0; });
    row("shippingMethod", [](TMSProtocol &p) { return p.shippingMethod() == TMSShippingStorePickup; });
    row("shippingMethodPaymentList", [](TMSProtocol &p) { return !p.shippingMethodPaymentList(); });
    row("formBasedPayment", [](TMSProtocol &p) { return !p.formBasedPayment(TMSPaymentPayPal); });
    row("formURLForPayment", [](TMSProtocol &p) { return p.formURLForPayment(TMSPaymentPayPal).isEmpty(); });
    row("formBasedPaymentMadeForOrder", untouched([](TMSProtocol &p, Error *e) { QVERIFY(!p.formBasedPaymentMadeForOrder(e)); }));
    row("setPaymentType", [](TMSProtocol &p) { p.setPaymentType(TMSPaymentInvoice); return p.paymentType() == 0; });
    row("paymentType", [](TMSProtocol &p) { return p.paymentType() == TMSPaymentAtPickup; });
    row("setPaymentData", [](TMSProtocol &p) { p.setPaymentData({{"x", 1}}); return true; });
    row("setShippingAddress", [](TMSProtocol &p) { p.setShippingAddress({{"x", 1}}); return true; });
    row("setPickupLocationID", [](TMSProtocol &p) { p.setPickupLocationID("7"); return true; });
    // The cart is null here, so the base implementation must answer 0 without reading the cart.
    row("createOrderForCart", untouched([](TMSProtocol &p, Error *e) { QCOMPARE(p.createOrderForCart(nullptr, e), 0); }));
    row("createOrderImagesForCart", untouched([](TMSProtocol &p, Error *e) { p.createOrderImagesForCart(nullptr, "/tmp", e); }));
    row("createOrderXMLForCDOrderWithCart", untouched([](TMSProtocol &p, Error *e) { p.createOrderXMLForCDOrderWithCart(nullptr, "/tmp", {}, e); }));
    // With no upload begun there is no valid handle to return. The stop, pause and resume rows
    // therefore pass an empty one and still expect no error.
    row("startUpload", untouched([](TMSProtocol &p, Error *e) { QVERIFY(!p.startUpload(nullptr, e).isValid()); }));
    row("stopUpload", untouched([](TMSProtocol &p, Error *e) { p.stopUpload({}, e); }));
    row("pauseUpload", untouched([](TMSProtocol &p, Error *e) { p.pauseUpload({}, e); }));
    row("resumeUpload", untouched([](TMSProtocol &p, Error *e) { p.resumeUpload({}, e); }));
    row("attributes", [](TMSProtocol &p) { return p.attributes() == nullptr; });
    // Here the default is true, so a protocol without security questions has to override it.
    row("supportsSecurityQuestion", [](TMSProtocol &p) { return p.supportsSecurityQuestion(); });
    row("availableShippingMethodsForCart", [](TMSProtocol &p) { return !p.availableShippingMethodsForCart(nullptr); });
    // A group can be mixed with itself only, so the prints group gives a list of one. A null group
    // gives no list at all, which the next row tells apart from an empty list.
    row("canMixGroup", [](TMSProtocol &p) { return p.canMixGroup(TMSProductPrints) == QStringList{"Prints"}; });
    row("canMixGroup of no group", [](TMSProtocol &p) { return !p.canMixGroup(QString()); });
    row("calculateFeesForGroup", [](TMSProtocol &p) { return !p.calculateFeesForGroup(TMSProductPrints, TMSShippingMail); });
    // Even a path that does not exist leaves the error null, so callers cannot take a null error
    // as proof that a file was read.
    row("readShopIniFileAtPath", untouched([](TMSProtocol &p, Error *e) { QVERIFY(!p.readShopIniFileAtPath("/nonexistent", e)); }));
    row("sessionResult", [](TMSProtocol &p) { return !p.sessionResult(); });
    row("setUsesZeroPayment", [](TMSProtocol &p) { p.setUsesZeroPayment(); return p.paymentType() == 0; });
    Q_UNUSED(error);
}

void tst_TMSProtocol::neutralAnswers()
{
    QFETCH(Check, check);
    // A new protocol for each row keeps the setter rows from affecting the rows after them.
    TMSProtocol protocol;
    QVERIFY(check(protocol));
}

void tst_TMSProtocol::pathForResourceOfName()
{
    TemporaryEdition edition;
    Bundle::main().setPreferredLocalizations({QStringLiteral("English")});
    TMSProtocol protocol;
    // Asked before the localized copy is written, so the plain path in the resources folder is
    // expected.
    QCOMPARE(protocol.pathForResourceOfName(QStringLiteral("ShopIni.xml")),
             edition.resources() + QStringLiteral("/ShopIni.xml"));
    const QString localized = edition.resources() + QStringLiteral("/English.lproj/ShopIni.xml");
    QVERIFY(testsupport::writeFile(localized, "<shop/>"));
    // The same protocol object must now prefer the English.lproj copy. An answer remembered from
    // the first call would fail here.
    QCOMPARE(protocol.pathForResourceOfName(QStringLiteral("ShopIni.xml")), localized);
}

void tst_TMSProtocol::cacheDirectory()
{
    TemporaryHome home;
    TMSProtocol protocol;
    // The one cache folder of the edition, as the helpers name it.
    const QString expected = home.cachePath() + u'/' + Bundle::main().bundleIdentifier();
    QVERIFY(!QFileInfo::exists(expected));
    QCOMPARE(LMFileFormats::cachesDirectory(), expected);
    // Clears whatever the helper call above may have made, so that the folder found below must
    // come from cacheDirectory() itself. removeRecursively() also returns true when the folder
    // does not exist.
    QVERIFY(QDir(expected).removeRecursively());
    QCOMPARE(protocol.cacheDirectory(), expected);
    QVERIFY(QFileInfo(expected).isDir());
    // The second call meets an existing folder and must give the same path.
    QCOMPARE(protocol.cacheDirectory(), expected);
}

void tst_TMSProtocol::errorMessages_data()
{
    QTest::addColumn<Error>("error");
    // True is expected only for errors of the lab's domain that carry no suggestion entry, here
    // codes 1000 and 12. An entry that is present but empty already makes the message not short.
    QTest::addColumn<bool>("shortMessage");
    QTest::addColumn<QString>("description");
    // Without a translation, never the key: the error's own words, else its code in a sentence.
    QTest::newRow("another domain is never short")
        << Error(QStringLiteral("Lumaro"), 5, {{Description, "Broken"}}) << false << "Broken";
    QTest::newRow("no user info") << tmsError(1000, {}) << true << "The lab reported an error (code 1000).";
    QTest::newRow("no suggestion") << tmsError(12, {{Description, "Refused"}}) << true << "Refused";
    // Code 13 has no "DODIError_13" text, so the suggestion is used, and it is itself a key:
    // "tryLater" becomes "Try again later."
    QTest::newRow("untranslated code shows the suggestion, localized")
        << tmsError(13, {{Suggestion, "tryLater"}}) << false << "Try again later.";
    // Code 7 finds "DODIError_7", so its text is taken and the suggestion is passed over.
    QTest::newRow("translated code wins") << tmsError(7, {{Suggestion, "tryLater"}}) << false << "Unknown user.";
    // The empty suggestion offers no words and there is no description either, so the sentence
    // with the code is what remains.
    QTest::newRow("empty suggestion") << tmsError(13, {{Suggestion, ""}}) << false << "The lab reported an error (code 13).";
}

void tst_TMSProtocol::errorMessages()
{
    QFETCH(Error, error);
    QFETCH(bool, shortMessage);
    QFETCH(QString, description);
    Translations translations;
    translations.texts = {{"DODIError_7", "Unknown user."}, {"tryLater", "Try again later."}};
    QCOMPARE(TMSProtocolErrors::isShortMessage(error), shortMessage);
    QCOMPARE(TMSProtocolErrors::localizedDescriptionString(error), description);
}

void tst_TMSProtocol::errorPanels_data()
{
    QTest::addColumn<Error>("error");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("message");
    // For a short message the error's own description becomes the title and the message stays
    // empty.
    QTest::newRow("short message: the standard presentation")
        << tmsError(12, {{Description, "Refused"}}) << "Refused" << "";
    QTest::newRow("lab error with suggestion")
        << tmsError(13, {{Description, "Refused"}, {Suggestion, "tryLater"}}) << "An error occured" << "Try again later.";
    // The translation is looked up by code, not by domain: code 7 gives "Unknown user." even for
    // this foreign error, and its description "x" is not shown.
    QTest::newRow("other domain") << Error(QStringLiteral("Lumaro"), 7, {{Description, "x"}}) << "An error occured"
                                  << "Unknown user.";
}

void tst_TMSProtocol::errorPanels()
{
    QFETCH(Error, error);
    QFETCH(QString, title);
    QFETCH(QString, message);
    Translations translations;
    translations.texts = {{"DODIError_7", "Unknown user."}, {"tryLater", "Try again later."}};
    // Nothing is handed this object, so it has to exist before displayErrorPanel() runs; the
    // panels then appear in its shown list.
    ScriptedPresenter presenter;
    // Must come before the call that logs. It also acts as a check, because Qt Test fails the test
    // if the announced warning does not arrive.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^tms error is: ")));
    TMSProtocolErrors::displayErrorPanel(error);
    // Exactly one panel is expected; a mismatch returns at once, so first() below is not called on
    // an empty list.
    QCOMPARE(presenter.shown.size(), 1);
    QCOMPARE(presenter.shown.first().title, title);
    QCOMPARE(presenter.shown.first().message, message);
    QCOMPARE(presenter.shown.first().defaultButton, QStringLiteral("OK"));
    QVERIFY(presenter.shown.first().alternateButton.isEmpty());
}

QTEST_MAIN(tst_TMSProtocol)
#include "tst_TMSProtocol.moc"
