/*
 * Tests which shipping methods a cart can choose from, and the coupon check from the stored state
 * to the request at the lab. The helpers build fee records and carts of two product classes; the
 * class ID ties a product to its fees. Tests that ask the lab first open a session under a unique
 * name, then call checkComplexCoupon and compare its answer, the coupon state kept in the
 * protocol, the error or the recorded request. Some fill the shared cart, which init and cleanup
 * reset, so data rows do not see each other's items.
 */
#include "protocols/korb/KORBProtocol.h"

#include "core/BRPreferences.h"
#include "core/LMLocale.h"
#include "helpers/LMAlertPanel.h"
#include "helpers/LMLocalizedString.h"
#include "helpers/LMLog.h"
#include "helpers/LMRunAlertPanel.h"
#include "model/cart/BRCartItem.h"
#include "model/cart/BRPrintsCartItem.h"
#include "model/cart/BRShoppingCart.h"
#include "model/product/BRProduct.h"
#include "model/product/BRProtocolData.h"
#include "platform/Error.h"
#include "support/FakeLab.h"
#include "support/TestSupport.h"
#include "KORBTestSupport.h"

#include <QtConcurrent/QtConcurrent>
#include <QtTest/QtTest>

namespace {

// A shipping fee record of the upload price model of version 1.2.
QVariantMap fee(int productClass, int shippingID, const QVariant &prices, const QString &priceModel = QStringLiteral("default"),
                int inputSource = 0)
{
    // The default arguments describe an upload order: price model default and input source 0. Rows
    // for disc orders or another model override them.
    return {{QStringLiteral("priceModelID"), priceModel},
            {QStringLiteral("inputSourceID"), inputSource},
            {QStringLiteral("shippingID"), shippingID},
            {QStringLiteral("productClassID"), productClass},
            {QStringLiteral("prices"), prices}};
}

QVariantMap price(int cents)
{
    return {{QStringLiteral("price"), cents}};
}

QVariantList tiers(int first, int second)
{
    return {QVariantMap{{QStringLiteral("quantity"), 0}, {QStringLiteral("price"), first}},
            QVariantMap{{QStringLiteral("quantity"), 10}, {QStringLiteral("price"), second}}};
}

BRProductPtr productOfClass(int productClass, int productID)
{
    const BRProductPtr node = BRProduct::create();
    node->setAttributes({{BRProduct::IDKey, QStringLiteral("p%1").arg(productID)}});
    auto data = std::make_shared<BRProtocolData>();
    // The IDs go in as text while the fee records hold them as int, so matching a product to its
    // fees has to bridge the two types.
    data->setParameters({{QStringLiteral("productClassID"), QString::number(productClass)},
                         {QStringLiteral("productID"), QString::number(productID)}});
    node->setProtocolData(data);
    return node;
}

// Prints of class 1 (product 101) with these counts, marked to order.
void addPrints(BRShoppingCart &cart, const QList<int> &counts)
{
    const BRProductPtr format = productOfClass(1, 101);
    cart.addPrintObject(format);
    const BRPrintsCartItemPtr item = cart.printsItemForProduct(format);
    for (int i = 0; i < counts.size(); ++i)
        item->addImage(QStringLiteral("/pictures/print%1.jpg").arg(i), 1);
    item->willOrderImages(item->images());
    // The counts are set after the images were marked, so a count of 0 ends up on an image that is
    // marked to order. With {0, 0} the cart holds two marked images and nothing to print.
    for (int i = 0; i < counts.size(); ++i)
        item->setCountForImageAtPath(QStringLiteral("/pictures/print%1.jpg").arg(i), counts.at(i));
}

// One designed product of class 2 (product 202).
void addDesign(BRShoppingCart &cart)
{
    const BRCartItemPtr item = BRCartItem::create();
    item->setProduct(productOfClass(2, 202));
    item->setCount(2);
    cart.addItem(item);
}

QVariantList tags(std::initializer_list<int> values)
{
    QVariantList list;
    for (int value : values)
        list << value;
    return list;
}

} // namespace

// The shipping method of the order and the coupon check.
class tst_KORBShipping : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void shippingTags_data();
    void shippingTags();
    void methodsOfCart_data();
    void methodsOfCart();
    void reductionTypes_data();
    void reductionTypes();
    void couponWithoutCheck_data();
    void couponWithoutCheck();
    void couponState();
    void alertTexts_data();
    void alertTexts();
    void checkAtTheLab_data();
    void checkAtTheLab();
    void refusalDropsTheEarlierCoupon();
    void refusalOnTheCouponThread();
    void checkRequest_data();
    void checkRequest();
    void checkWithoutAnswer();

private:
    // Created in init and deleted in cleanup, thus a new home for each data row; null in between.
    TemporaryHome *m_home = nullptr;
};

void tst_KORBShipping::init()
{
    m_home = new TemporaryHome;
    BRShoppingCart::resetForTests();
}

void tst_KORBShipping::cleanup()
{
    // The temporary home is deleted last, after the shared cart, the logger and the preferences
    // are let go, so none of them outlives a folder it may have used.
    BRShoppingCart::resetForTests();
    LMLog::releaseSharedLogger();
    BRPreferences::resetForTests();
    delete m_home;
    m_home = nullptr;
}

void tst_KORBShipping::shippingTags_data()
{
    QTest::addColumn<int>("tag");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<int>("answered");
    // The stored ID does not follow from the tag by counting: tags 0, 1, 2, 3 map to the IDs 2, 1,
    // 3, 4. The rows of methodsOfCart give IDs and expect tags.
    QTest::newRow("store pickup") << 0 << "2" << 0;
    QTest::newRow("mail") << 1 << "1" << 1;
    QTest::newRow("mail via DHL") << 2 << "3" << 2;
    QTest::newRow("DHL Express") << 3 << "4" << 3;
    // Outside the table: what was set before (mail) stays.
    QTest::newRow("7 stores nothing") << 7 << "1" << 1;
    QTest::newRow("-1 stores nothing") << -1 << "1" << 1;
}

void tst_KORBShipping::shippingTags()
{
    QFETCH(int, tag);
    QFETCH(QString, stored);
    QFETCH(int, answered);
    KORBProtocol protocol;
    QCOMPARE(protocol.shippingMethod(), 0); // store pickup from the start
    // Mail is set first so that the rows outside the table can show it surviving; from the initial
    // store pickup they would leave ID 2.
    protocol.setShippingMethod(1);
    protocol.setShippingMethod(tag);
    QCOMPARE(protocol.attributes()->value(KORBDeliveryTypeKey), QVariant(stored));
    QCOMPARE(protocol.shippingMethod(), answered);
    // An id outside the table reads as -1.
    protocol.attributes()->insert(KORBDeliveryTypeKey, QStringLiteral("9"));
    QCOMPARE(protocol.shippingMethod(), -1);
}

void tst_KORBShipping::methodsOfCart_data()
{
    QTest::addColumn<QVariantList>("fees");
    QTest::addColumn<QList<int>>("printCounts");
    QTest::addColumn<bool>("design");
    QTest::addColumn<bool>("disc");
    QTest::addColumn<QVariantList>("answer");

    // Class 1 offers the IDs 1, 2 and 4, class 2 the IDs 1 and 2. Common to both are 1 and 2,
    // which are the tags 1 and 0.
    const QVariantList twoClasses{fee(1, 1, price(490)), fee(1, 2, price(0)), fee(1, 4, price(1290)),
                                  fee(2, 1, price(590)), fee(2, 2, price(0))};
    // To the common tags 0 and 1 come tag 2, the fallback for mixed classes, although no record
    // has its ID 3, and tag 3 for ID 4, the dearest method not shared. The answer is in ascending
    // order.
    QTest::newRow("two classes: common, fallback and the dearest other")
        << twoClasses << QList<int>{3} << true << false << tags({0, 1, 2, 3});
    QTest::newRow("one class: its own methods") << twoClasses << QList<int>{3} << false << false << tags({0, 1, 3});
    QTest::newRow("prints whose counts are all 0 give no tags")
        << twoClasses << QList<int>{0, 0} << false << false << QVariantList();
    // Counted, the prints' id 4 would add tags 2 and 3.
    QTest::newRow("prints without counts do not join the design")
        << twoClasses << QList<int>{0} << true << false << tags({0, 1});
    // No ID is shared, so the fallback tag 2 is joined just by the dearest method: 1290 against
    // 590 makes that ID 4, tag 3.
    QTest::newRow("nothing in common: fallback and the dearest")
        << QVariantList{fee(1, 4, price(1290)), fee(2, 1, price(590))} << QList<int>{1} << true << false << tags({2, 3});
    // The tiers cost 990 and 300. Ranked by 990 they beat 600, so ID 1 wins; ranked by the last
    // tier, ID 4 would win and give tag 3.
    QTest::newRow("a tier list ranks by its dearest tier")
        << QVariantList{fee(1, 1, tiers(990, 300)), fee(2, 4, price(600))} << QList<int>{1} << true << false
        << tags({1, 2});
    // Both cost 600, so the record order decides: a comparison that let an equal price replace the
    // earlier one would give tag 3.
    QTest::newRow("a tie goes to the first record")
        << QVariantList{fee(1, 1, price(600)), fee(2, 4, price(600))} << QList<int>{1} << true << false << tags({1, 2});
    // ID 9 is the dearest unshared method at 2000 and has no tag, yet it stays in the answer as -1
    // and sorts first.
    QTest::newRow("an id outside the table is -1")
        << QVariantList{fee(1, 2, price(0)), fee(1, 9, price(2000)), fee(2, 2, price(0))} << QList<int>{1} << true
        << false << tags({-1, 0, 2});
    QTest::newRow("another price model counts for nothing")
        << QVariantList{fee(1, 1, price(490)), fee(1, 4, price(990), QStringLiteral("korb"))} << QList<int>{1}
        << false << false << tags({1});
    // The last argument, 1, is the input source of discs. With the disc flag set, the record with
    // source 0 is ignored, which leaves ID 2, tag 0.
    QTest::newRow("disc orders take the disc records")
        << QVariantList{fee(1, 1, price(490)), fee(1, 2, price(0), QStringLiteral("default"), 1)} << QList<int>{1}
        << false << true << tags({0});
    QTest::newRow("a lone record") << QVariantList{fee(1, 2, price(0))} << QList<int>{1} << false << false << tags({0});
}

void tst_KORBShipping::methodsOfCart()
{
    QFETCH(QVariantList, fees);
    QFETCH(QList<int>, printCounts);
    QFETCH(bool, design);
    QFETCH(bool, disc);
    QFETCH(QVariantList, answer);
    KORBProtocol protocol;
    // Version 1.2 selects the price model default, the one that fee() fills in unless a row says
    // otherwise.
    protocol.attributes()->insert(KORBVersionKey, QStringLiteral("1.2"));
    protocol.setCDOrder(disc);
    // The shop model's repeated field arrives as a lone record when it occurs once.
    protocol.setShopModel({{QStringLiteral("shippingFees"), fees.size() == 1 ? fees.first() : QVariant(fees)}});
    BRShoppingCart cart;
    addPrints(cart, printCounts);
    if (design)
        addDesign(cart);
    const std::optional<QVariantList> methods = protocol.availableShippingMethodsForCart(&cart);
    if (answer.isEmpty())
        QVERIFY(methods.value_or(QVariantList()).isEmpty());
    else
        QCOMPARE(methods.value_or(QVariantList()), answer);
}

void tst_KORBShipping::reductionTypes_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("types");
    QTest::newRow("orderval and shipping in lower case") << "reduces orderval ... shipping" << QStringList{"O", "S"};
    // The names stand in the reverse of the expected order and in mixed case, so the result
    // follows the search order and not the text.
    QTest::newRow("all four, in the order searched") << "SHIPPING,base,Payment,OrderVal" << QStringList{"O", "P", "B", "S"};
    QTest::newRow("base alone") << "BASE" << QStringList{"B"};
    QTest::newRow("none") << "freight" << QStringList{};
    QTest::newRow("empty") << "" << QStringList{};
}

void tst_KORBShipping::reductionTypes()
{
    QFETCH(QString, text);
    QFETCH(QStringList, types);
    QCOMPARE(KORBProtocol::LM_reductionTypesFromString(text), types);
}

void tst_KORBShipping::couponWithoutCheck_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<bool>("disc");
    QTest::addColumn<bool>("answer");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<int>("errorCode");
    // Here false is no failure: the coupon of an upload order is not stored without a check, and
    // the error code stays at 0.
    QTest::newRow("upload order: not stored") << "SPRING5" << false << false << "" << 0;
    QTest::newRow("disc order: stored") << "SPRING5" << true << true << "SPRING5" << 0;
    // A null text is an error even for a disc order, which would otherwise store the code.
    QTest::newRow("no text") << QString() << true << false << "" << 666;
}

void tst_KORBShipping::couponWithoutCheck()
{
    QFETCH(QString, code);
    QFETCH(bool, disc);
    QFETCH(bool, answer);
    QFETCH(QString, stored);
    QFETCH(int, errorCode);
    KORBProtocol protocol;
    protocol.setCDOrder(disc);
    Error error;
    QCOMPARE(protocol.markCouponButDontCheck(code, &error), answer);
    QCOMPARE(protocol.couponCode(), stored);
    QCOMPARE(protocol.couponValue(), 0);
    QCOMPARE(error.code(), errorCode);
    if (errorCode != 0) {
        QCOMPARE(error.domain(), TMSErrorDomain);
        QCOMPARE(error.localizedDescription(), QStringLiteral("Operation failed"));
        QCOMPARE(error.localizedRecoverySuggestion(), QStringLiteral("Cannot check non-string coupons"));
    }
}

void tst_KORBShipping::couponState()
{
    KORBProtocol protocol;
    QVERIFY(protocol.needsCouponAfterLogin());
    QVERIFY(!protocol.usesCoupon());
    QVERIFY(protocol.couponReductionTypes().isEmpty()); // none until a check
    protocol.setUsesCoupon(true);
    QVERIFY(protocol.usesCoupon());
    protocol.setCouponCode(QStringLiteral("ABC"));
    QCOMPARE(protocol.couponCode(), QStringLiteral("ABC"));
    Error error;
    // No session is opened in this test: a null text is refused with 666 before the lab would be
    // needed.
    QCOMPARE(protocol.checkComplexCoupon(QString(), &error), 0);
    QCOMPARE(error.code(), 666);
    QVERIFY(!protocol.checkCoupon(QString(), nullptr));
}

void tst_KORBShipping::alertTexts_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("suggestion");
    QTest::newRow("English") << "English" << "Operation failed" << "Cannot check non-string coupons";
    QTest::newRow("German") << "de" << "Vorgang fehlgeschlagen"
                            << "Gutscheincodes, die kein Text sind, können nicht geprüft werden";
}

// What the order wizard's alert shows, in each language of the edition.
void tst_KORBShipping::alertTexts()
{
    QFETCH(QString, language);
    QFETCH(QString, description);
    QFETCH(QString, suggestion);
    BRPreferences::resetForTests();
    // The language has to be set before the preferences are built and before the error arises,
    // since the error takes its texts in the language of that moment.
    LMLocale::resetForTests({language});
    BRPreferences::preferences();
    KORBProtocol protocol;
    Error error;
    QVERIFY(!protocol.markCouponButDontCheck(QString(), &error));
    // Reset before the comparisons, because a failing QCOMPARE leaves the function at once and
    // would carry the language into the next test. The texts are already in the error.
    LMLocale::resetForTests();
    QCOMPARE(error.localizedDescription(), description);
    QCOMPARE(error.localizedRecoverySuggestion(), suggestion);
}

void tst_KORBShipping::checkAtTheLab_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<int>("answer");
    QTest::addColumn<int>("value");
    QTest::addColumn<QStringList>("types");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<int>("errorCode");
    QTest::newRow("order value") << "SPRING5" << 1 << 500 << QStringList{"O"} << "SPRING5" << 0;
    // The lab accepts the code in lower case, and it is stored as typed.
    QTest::newRow("order value then shipping") << "freeship" << 1 << 390 << QStringList{"O", "S"} << "freeship" << 0;
    // An answer of 0 does not mean refused: this code is valid and stored, but worth 0. The error
    // code tells the two apart.
    QTest::newRow("valued 0: stored, answers 0") << "ZERO" << 0 << 0 << QStringList{"O"} << "ZERO" << 0;
    QTest::newRow("refused") << "NOPE" << 0 << 0 << QStringList{} << "" << 7;
}

void tst_KORBShipping::checkAtTheLab()
{
    QFETCH(QString, code);
    QFETCH(int, answer);
    QFETCH(int, value);
    QFETCH(QStringList, types);
    QFETCH(QString, stored);
    QFETCH(int, errorCode);
    QVERIFY2(FakeLab::shared().isRunning(), "the fake lab did not start");
    const QString name = FakeLab::uniqueName(QStringLiteral("korbcoupon"));
    KORBProtocol protocol;
    QVERIFY(korbtest::openSession(protocol, name));
    Error error;
    QCOMPARE(protocol.checkComplexCoupon(code, &error), answer);
    QCOMPARE(protocol.couponValue(), value);
    QCOMPARE(protocol.couponReductionTypes(), types);
    QCOMPARE(protocol.couponCode(), stored);
    QCOMPARE(error.code(), errorCode);
    // The description is in the interface's language, here English, while the suggestion is the
    // lab's own German text passed on.
    if (errorCode != 0) {
        QCOMPARE(error.domain(), TMSErrorDomain);
        QCOMPARE(error.localizedDescription(), QStringLiteral("Coupon invalid"));
        QCOMPARE(error.localizedRecoverySuggestion(), QStringLiteral("Dieser Gutschein ist ungültig oder abgelaufen."));
    }
    // checkCoupon answers the same, as a truth value.
    QCOMPARE(protocol.checkCoupon(code, nullptr), answer != 0);
}

void tst_KORBShipping::refusalDropsTheEarlierCoupon()
{
    const QString name = FakeLab::uniqueName(QStringLiteral("korbcouponagain"));
    KORBProtocol protocol;
    QVERIFY(korbtest::openSession(protocol, name));
    // Leaves a code, a value and reduction types behind, so the refusal below has something to
    // drop; on a fresh protocol the last checks would pass by themselves.
    QCOMPARE(protocol.checkComplexCoupon(QStringLiteral("FREESHIP"), nullptr), 1);
    Error error;
    QCOMPARE(protocol.checkComplexCoupon(QStringLiteral("EXPIRED"), &error), 0);
    QCOMPARE(error.code(), 7);
    QCOMPARE(protocol.couponCode(), QString());
    QCOMPARE(protocol.couponValue(), 0);
    QVERIFY(protocol.couponReductionTypes().isEmpty());
}

// As the order wizard checks: on its coupon thread, with the cart read on the
// main thread meanwhile, and the refusal shown in an alert in German.
void tst_KORBShipping::refusalOnTheCouponThread()
{
    BRPreferences::resetForTests();
    LMLocale::resetForTests({QStringLiteral("de")});
    BRPreferences::preferences();
    const QString name = FakeLab::uniqueName(QStringLiteral("korbcouponthread"));
    KORBProtocol protocol;
    QVERIFY(korbtest::openSession(protocol, name));
    addPrints(*BRShoppingCart::sharedShoppingCart(), {2});
    Error error;
    // The thread works on the protocol and the error by reference, so both have to outlive it, and
    // neither is touched here until it has finished.
    QFuture<int> check = QtConcurrent::run([&protocol, &error] {
        return protocol.checkComplexCoupon(QStringLiteral("EXPIRED"), &error);
    });
    // Waiting this way keeps the event loop of the main thread running, which the cart read there
    // depends on. Calling result() straight away would block it.
    QTRY_VERIFY_WITH_TIMEOUT(check.isFinished(), 60000);
    QCOMPARE(check.result(), 0);
    QVERIFY(korbtest::lastBody(name).contains(QLatin1String("/pictures/print0.jpg")));
    const LMAlert alert = LMAlertForPanel(error.localizedDescription(), error.localizedRecoverySuggestion(),
                                          LMLocalizedString(QStringLiteral("OK")), {}, {}, {});
    LMLocale::resetForTests();
    QCOMPARE(alert.title, QStringLiteral("Gutschein ungültig"));
    QCOMPARE(alert.message, QStringLiteral("Dieser Gutschein ist ungültig oder abgelaufen."));
    LMAlertPanel panel(alert);
    panel.show();
    QCoreApplication::processEvents();
    const QString folder = QFileInfo(qEnvironmentVariable("LUMARO_BUNDLE")).absolutePath() + QStringLiteral("/screenshots");
    QDir().mkpath(folder);
    QVERIFY(panel.grab().save(folder + QStringLiteral("/korb-coupon-refused.png")));
}

void tst_KORBShipping::checkRequest_data()
{
    QTest::addColumn<QString>("version");
    QTest::addColumn<bool>("disc");
    QTest::addColumn<QStringList>("sent");
    QTest::addColumn<QStringList>("notSent");
    const auto field = [](const char *name, const char *value) {
        return QStringLiteral("<%1 xsi:type=\"xsd:string\">%2</%1>").arg(QLatin1String(name), QLatin1String(value));
    };
    const auto number = [](const char *name, int value) {
        return QStringLiteral("<%1 xsi:type=\"xsd:int\">%2</%1>").arg(QLatin1String(name)).arg(value);
    };
    // The values trace back to the setup in checkRequest: DHL Express is ID 4, the payment text 3
    // goes out as an int, product 101 has quantity 3 from addPrints, and product 202 has quantity
    // 2 from addDesign.
    const QStringList always{field("couponCode", "SPRING5"), number("shippingID", 4), number("paymentID", 3),
                             number("productID", 101), number("quantity", 3), number("productID", 202),
                             number("quantity", 2), field("name", "/pictures/print0.jpg"),
                             QStringLiteral("<filesize xsi:type=\"xsd:long\">0</filesize>")};
    QTest::newRow("1.2 upload") << "1.2" << false << (always + QStringList{field("inputSourceID", "0"), field("priceModelID", "default")})
                                << QStringList{"orgFilename>"};
    QTest::newRow("1.2 disc") << "1.2" << true << (always + QStringList{field("inputSourceID", "1")}) << QStringList{};
    // Version 1 sends the korb model and no input source at all, so the bare name is searched for,
    // whatever its value.
    QTest::newRow("1 upload") << "1" << false << (always + QStringList{field("priceModelID", "korb")})
                              << QStringList{"inputSourceID"};
}

void tst_KORBShipping::checkRequest()
{
    QFETCH(QString, version);
    QFETCH(bool, disc);
    QFETCH(QStringList, sent);
    QFETCH(QStringList, notSent);
    const QString name = FakeLab::uniqueName(QStringLiteral("korbcouponrequest"));
    KORBProtocol protocol;
    QVERIFY(korbtest::openSession(protocol, name, version));
    protocol.setCDOrder(disc);
    protocol.setShippingMethod(TMSShippingDHLExpress);
    protocol.attributes()->insert(KORBPaymentTypeKey, QVariantMap{{QStringLiteral("paymentID"), QStringLiteral("3")}});
    addPrints(*BRShoppingCart::sharedShoppingCart(), {3});
    addDesign(*BRShoppingCart::sharedShoppingCart());
    QCOMPARE(protocol.checkComplexCoupon(QStringLiteral("SPRING5"), nullptr), 1);
    // The added fragment proves that the last request was the coupon check. An empty answer from
    // the helper means that the wanted fragments were found and the unwanted ones were not.
    const QString unexpected = korbtest::unexpectedInBody(korbtest::lastBody(name), sent << QStringLiteral(":checkCoupon>"), notSent);
    QVERIFY2(unexpected.isEmpty(), qPrintable(unexpected));
}

void tst_KORBShipping::checkWithoutAnswer()
{
    const QString name = FakeLab::uniqueName(QStringLiteral("korbcoupondown"));
    KORBProtocol protocol;
    QVERIFY(korbtest::openSession(protocol, name));
    // Switched on after the session is open; set earlier, the fault would already stop
    // openSession.
    QVERIFY(FakeLab::shared().setSwitches(name, {{QStringLiteral("soap_fault"), QStringLiteral("down")}}));
    Error error;
    QCOMPARE(protocol.checkComplexCoupon(QStringLiteral("SPRING5"), &error), 0);
    QCOMPARE(error.code(), KORBProtocol::NoReplyCode);
    // The lab did answer: the text names it and its fault status.
    QCOMPARE(error.localizedRecoverySuggestion(),
             QStringLiteral("The reply of the lab 127.0.0.1 could not be used: the lab answered with the error status 500."));
    // Unlike a valid code worth 0, a code the lab could not judge is not kept.
    QCOMPARE(protocol.couponCode(), QString());
}

QTEST_MAIN(tst_KORBShipping)
#include "tst_KORBShipping.moc"
