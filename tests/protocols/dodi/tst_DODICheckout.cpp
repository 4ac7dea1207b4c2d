// The DODI protocol from the log-in to the totals: account, countries,
// payment, coupons, shipping and the cart totals, against the fake lab.
#include "DODIProtocolTestSupport.h"

#include "protocols/dodi/BRXTCIData.h"
#include "protocols/dodi/DODICore.h"

#include "core/BRPreferences.h"
#include "helpers/FakeConfiguration.h"
#include "helpers/XMLTree.h"
#include "helpers/LMConfiguration.h"
#include "helpers/LMLog.h"
#include "model/cart/BRPrintsCartItem.h"
#include "model/cart/BRShoppingCart.h"
#include "model/product/BRProduct.h"
#include "platform/Error.h"
#include "support/PlantedCustomer.h"

#include <QImage>
#include <QtTest>

using namespace dodiprotocoltest;

namespace {

// Prints and photo books with key accounts of their own, on the demo's lists:
// 10x15 19 cents, 13x18 39 cents, book of 24 pages 2499, of 48 pages 3499;
// mail delivery 395 cents online, pickup free.
const QList<QPair<QString, QString>> kAccounts{{QStringLiteral("Prints"), QStringLiteral("1001")},
                                               {QStringLiteral("PhotoBooks"), QStringLiteral("1003")}};

// Builds one coupon entry in the form setCouponConditionalValues() takes: attributes as text,
// reductions as negative cents, and the article numbers it applies to under "conditions". With no
// conditions it applies to the whole order.
QVariantMap coupon(const QVariantMap &attributes, const QStringList &conditions = {})
{
    QVariantMap entry = attributes;
    entry.insert(QStringLiteral("conditions"), conditions);
    return entry;
}

} // namespace

// Runs each test on a fresh edition, protocol, product tree and cart, with a prefix of its own on
// the shared fake lab. init() builds them through setUpCatalogue() and cleanup() takes them down;
// the tests then order products, set shipping, payment or coupons, and compare what the protocol
// returns or what the lab received.
class tst_DODICheckout : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void logInAndAccount();
    void registerAndChange();
    void securityQuestion();
    void paymentTypes();
    void paymentDataAndAddress();
    void countries();
    void discOrderCountry();
    void shippingMethods();
    void printsCartTotals_data();
    void printsCartTotals();
    void emptyCartShipsNothing();
    void bookCartTotals_data();
    void bookCartTotals();
    void couponsFromTheLab();
    void complexCoupons();
    void secretsStayInMemory();
    void personalDataStaysOutOfTheLog_data();
    void personalDataStaysOutOfTheLog();
    void aLabThatDoesNotAnswerIsAnError();
    void labCodesInTheEditionsWords_data();
    void labCodesInTheEditionsWords();

private:
    // Replaces the whole fixture, so a test may call it again to get an edition with other info
    // keys. Products, items and cart pointers fetched before such a call belong to the old
    // fixture.
    void setUpCatalogue(const QVariantMap &infoKeys = {});
    // count prints of each picture on a format, put into the cart.
    void orderPrints(const QString &format, const QList<int> &counts);
    // Puts count copies of a photo book into the cart and returns the item, whose price can be
    // read once calculateCart() has run.
    BRCartItemPtr orderItem(const QString &path, int count);

    // Holds the resource folder the protocol reads from, so it is built before the protocol and
    // released after it.
    std::unique_ptr<LabEdition> m_lab;
    std::unique_ptr<DODIProtocol> m_protocol;
    BRProductPtr m_root;
    // Not owned: it points at the shared cart, which resetForTests() replaces, and is therefore
    // fetched again in setUpCatalogue().
    BRShoppingCart *m_cart = nullptr;
    // The lab prefix of the running test, needed to read back the requests the lab recorded or to
    // set its switches.
    QString m_name;
    // Numbers the picture files. It keeps counting across calls and tests, so two calls of
    // orderPrints() in one test never write the same file.
    int m_pictures = 0;
};

void tst_DODICheckout::initTestCase()
{
    // A failure here makes QtTest skip the tests, which would otherwise fail one after the other
    // for want of a lab.
    QVERIFY2(FakeLab::shared().isRunning(), "the fake lab did not start");
}

void tst_DODICheckout::init()
{
    // The name becomes part of a URL. The replacement applies to the data tag alone, as a function
    // name is an identifier already: the tag "value coupon of -500" becomes
    // "value-coupon-of--500". Without a data row the tag is empty.
    m_name = FakeLab::uniqueName(QString::fromUtf8(QTest::currentTestFunction()) + QString::fromUtf8(QTest::currentDataTag())
                                       .replace(QRegularExpression("[^A-Za-z0-9]"), "-"));
    setUpCatalogue();
}

void tst_DODICheckout::setUpCatalogue(const QVariantMap &infoKeys)
{
    // The old fixture goes first, the protocol before the edition it reads from. Without these
    // resets make_unique would construct the new edition while the old one still exists.
    m_protocol.reset();
    m_lab.reset();
    BRShoppingCart::resetForTests();
    m_lab = std::make_unique<LabEdition>(m_name, infoKeys);
    // This copies the demo's own xchg.xml as well, so writeConfiguration() has to come after the
    // loop to replace it.
    for (const QString &file : QDir(demoResources()).entryList({"*.xml"}, QDir::Files))
        m_lab->writeResource(file, testsupport::readFile(demoResources() + u'/' + file));
    // Keeps the exchange elements of the demo, the text between the end of its protocol
    // configuration and the end of the document, and puts the fake lab's address and the two key
    // accounts of this test in front of them.
    m_lab->writeConfiguration(kAccounts, QString::fromUtf8(testsupport::readFile(demoResources() + "/xchg.xml"))
                                             .section("</protocol_config>", 1).section("</xchgdef>", 0, 0));
    m_root = BRProduct::productWithContentsOfFile(m_lab->edition.resources() + "/products.xml",
                                                  m_lab->edition.resources() + "/productinfo.xml");
    QVERIFY(m_root);
    m_protocol = std::make_unique<DODIProtocol>();
    Error error;
    // The configuration has to be loaded before the products are set up, as it names the key
    // accounts whose lists carry their prices.
    m_protocol->loadProtocolConfiguration(&error);
    QVERIFY(error.isNull());
    m_protocol->setupProducts(m_root, &error);
    m_cart = BRShoppingCart::sharedShoppingCart();
    // Gives the cart the Prints branch, whose formats orderPrints() then looks up with
    // printsCartItemForProduct().
    m_cart->addPrintObject(m_root->childForProductIDPath("root.Prints"));
}

void tst_DODICheckout::cleanup()
{
    // Taken down in the reverse order of setUpCatalogue(). QtTest calls this after a failed test
    // too, so a logger set to another level by a test that ended early is released here and does
    // not reach the next one.
    m_protocol.reset();
    BRShoppingCart::resetForTests();
    m_root.reset();
    m_lab.reset();
    LMLog::releaseSharedLogger();
}

// Adds one picture per entry of counts: {12, 16} lays two pictures on the format and orders 28
// prints.
void tst_DODICheckout::orderPrints(const QString &format, const QList<int> &counts)
{
    const BRPrintsCartItemPtr item = m_cart->printsCartItemForProduct(m_root->childForProductIDPath(format));
    QVERIFY(item);
    for (const int count : counts) {
        const QString path = m_lab->edition.path() + QStringLiteral("/p%1.jpg").arg(++m_pictures);
        QImage image(16, 12, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        QVERIFY(image.save(path));
        item->addImage(path, count);
    }
    item->setWillOrder(true);
    // Adding an image merely lays it on the format; this moves the laid images into the order.
    // Without it the cart stays empty, as emptyCartShipsNothing() relies on.
    item->willOrderImages(item->notOrderedImages());
    // The group selects the key account, and with it the transfer list that shipping methods and
    // fees are taken from.
    m_cart->setGroup(TMSProductPrints);
}

BRCartItemPtr tst_DODICheckout::orderItem(const QString &path, int count)
{
    const BRCartItemPtr item = BRCartItem::create();
    item->setProduct(m_root->childForProductIDPath(path));
    item->setCount(count);
    m_cart->setGroup(TMSProductPhotoBooks);
    m_cart->addItem(item);
    return item;
}

void tst_DODICheckout::logInAndAccount()
{
    Error error;
    m_protocol->createSessionForProductsGroup(TMSProductPrints, &error);
    QVERIFY(error.isNull());
    // An old error is planted to show that a successful log-in clears it and does not just leave
    // it as it was.
    error = Error(TMSErrorDomain, 99);
    m_protocol->loginUser({{TMSUserEmail, "anna@example.org"}, {TMSUserPassword, "kiwi-7"}}, &error);
    QVERIFY2(error.isNull(), "a good log-in clears the error");
    const QVariantMap user = m_protocol->userData().value_or(QVariantMap());
    QCOMPARE(user.value(TMSUserEmail).toString(), QString("anna@example.org"));
    QCOMPARE(user.value("phoneNumber").toString(), QString("040 123456"));
    // The lab's yes or no arrives as a real bool. The three checks at the end of this block make
    // sure the lab's own field names are replaced and not merely doubled by the application's
    // names.
    QCOMPARE(user.value("accepts_newsletter"), QVariant(false));
    QCOMPARE(user.value("lastname").toString(), QString("Berger"));
    QCOMPARE(user.value("user_id").toString(), QString("5001"));
    QVERIFY(!user.contains("email"));
    QVERIFY(!user.contains("phone"));
    QVERIFY(!user.contains("accept_news_letter"));

    m_protocol->loginUser({{TMSUserEmail, "anna@example.org"}, {TMSUserPassword, "wrong"}}, &error);
    QCOMPARE(error.domain(), TMSErrorDomain);
    // A wrong password comes back as the lab's code 10 in the TMS domain.
    QCOMPARE(error.code(), 10);
    m_protocol->closeSession(&error);
}

void tst_DODICheckout::registerAndChange()
{
    Error error;
    m_protocol->createSession(&error);
    QVERIFY(error.isNull());
    // The record uses the application's names and has no fax. The body sent must carry the lab's
    // names, yes for the true bool, and an empty fax element for the field left out.
    const QVariantMap record{{TMSUserEmail, "ben@example.org"}, {TMSUserPassword, "pear-3"}, {"firstname", "Ben"},
                             {"lastname", "Adler"}, {"street", "Alsterufer 9"}, {"zip", "20354"}, {"city", "Hamburg"},
                             {"iso_country", "DE"}, {"phoneNumber", "040 987"}, {"accepts_newsletter", true},
                             {"sec_question", "Colour?"}, {"sec_answer", "Blue"}};
    m_protocol->registerUser(record, &error);
    QVERIFY2(error.isNull(), qPrintable(QString::number(error.code())));
    const QString body = FakeLab::shared().lastRecord(m_name).value("body").toString();
    QVERIFY(body.contains("<accept_news_letter>yes</accept_news_letter>"));
    QVERIFY(body.contains("<phone>040 987</phone>"));
    QVERIFY(body.contains("<fax></fax>"));
    // The same address again is refused.
    m_protocol->registerUser(record, &error);
    // The error still holds no code from the first call, so 11 can only come from this second
    // registration.
    QCOMPARE(error.code(), 11);

    error = Error();
    m_protocol->loginUser(record, &error);
    QVERIFY(error.isNull());
    // The record is read back, changed in two fields and sent as a whole. The city, which was not
    // touched, must come through the update unharmed.
    QVariantMap changed = m_protocol->userData().value_or(QVariantMap());
    QCOMPARE(changed.value("phoneNumber").toString(), QString("040 987"));
    QCOMPARE(changed.value("accepts_newsletter"), QVariant(true));
    changed.insert("phoneNumber", "040 555");
    changed.insert("accepts_newsletter", false);
    changed.insert(TMSUserPassword, "pear-3");
    m_protocol->updateUserData(changed, &error);
    QVERIFY(error.isNull());
    const QVariantMap after = m_protocol->userData().value_or(QVariantMap());
    QCOMPARE(after.value("phoneNumber").toString(), QString("040 555"));
    QCOMPARE(after.value("accepts_newsletter"), QVariant(false));
    QCOMPARE(after.value("city").toString(), QString("Hamburg"));

    // An address the lab does not know is refused with code 12, the same code securityQuestion()
    // expects for it.
    m_protocol->updateUserData({{TMSUserEmail, "nobody@example.org"}}, &error);
    QCOMPARE(error.code(), 12);
}

void tst_DODICheckout::securityQuestion()
{
    Error error;
    m_protocol->createSession(&error);
    const QVariantMap anna{{TMSUserEmail, "anna@example.org"}};
    QCOMPARE(m_protocol->securityQuestionForUser(anna, &error), QString("Name of your first pet?"));
    QVERIFY(error.isNull());
    // A wrong answer gives code 13. The error is then set back by hand, so the right answer is
    // judged from a clean start.
    m_protocol->requestNewPasswordForUser(anna, "Rex", &error);
    QCOMPARE(error.code(), 13);
    error = Error();
    m_protocol->requestNewPasswordForUser(anna, "Bello", &error);
    QVERIFY(error.isNull());
    QVERIFY(m_protocol->securityQuestionForUser({{TMSUserEmail, "nobody@example.org"}}, &error).isNull());
    QCOMPARE(error.code(), 12);
    // No lab: no question, and an error rather than an empty sheet.
    error = Error();
    // From here on the lab sends empty replies for this prefix alone. The question must then be a
    // null string and the error must be set, although the same call worked above.
    QVERIFY(FakeLab::shared().setSwitches(m_name, {{"empty_reply", true}}));
    QVERIFY(m_protocol->securityQuestionForUser(anna, &error).isNull());
    QVERIFY(!error.isNull());
}

void tst_DODICheckout::paymentTypes()
{
    Error error;
    m_protocol->createSession(&error);
    // The order of the list is part of the check. The -1 is the value paymentType() also reports
    // for a type it does not know, see paymentDataAndAddress().
    QCOMPARE(m_protocol->paymentInfoList().value_or(QVariantList()), (QVariantList{1, 2, -1}));
    const QVariantList cards = m_protocol->creditCardList().value_or(QVariantList());
    QCOMPARE(cards.size(), 2);
    QCOMPARE(cards.first().toMap().value("brand").toString(), QString("VISA"));
    // The second argument decides about truncation: 1 goes out as yes. The recorded body has to be
    // checked before the next search, because lastRecord() returns the latest request.
    const QVariantList stores = m_protocol->pickupStoreListForFindMask("hamb", 1, &error).value_or(QVariantList());
    QCOMPARE(stores.size(), 2);
    QVERIFY(FakeLab::shared().lastRecord(m_name).value("body").toString().contains("<city>hamb</city><truncate>yes</truncate>"));
    QCOMPARE(m_protocol->pickupStoreListForFindMask("2009", 0, &error).value_or(QVariantList()).size(), 1);
    QVERIFY(error.isNull());
}

void tst_DODICheckout::paymentDataAndAddress()
{
    // One set of input with fields for both ways of paying. The type set beforehand decides which
    // of them are kept and under which names, so setPaymentType() has to come before
    // setPaymentData().
    const QVariantMap entered{{"brand", "VISA"},   {"holder", "Anna Berger"}, {"number", "4111111111111111"},
                              {"month", "12"},     {"year", "2029"},          {"cvv", "737"},
                              {"bankName", "Bank"}, {"bankCode", "20050000"}};
    m_protocol->setPaymentType(TMSPaymentCreditCard);
    m_protocol->setPaymentData(entered);
    QCOMPARE(m_protocol->paymentData(), (QVariantMap{{"brand", "VISA"}, {"holder", "Anna Berger"}, {"number", "4111111111111111"},
                                                     {"month", "12"}, {"year", "2029"}, {"cvv", "737"}}));
    // For a debit the same number is stored as accountnumber and the bank fields change to lower
    // case names; brand, expiry and cvv must not stay behind from the card.
    m_protocol->setPaymentType(TMSPaymentDebit);
    m_protocol->setPaymentData(entered);
    QCOMPARE(m_protocol->paymentData(), (QVariantMap{{"holder", "Anna Berger"}, {"accountnumber", "4111111111111111"},
                                                     {"bankname", "Bank"}, {"bankcode", "20050000"}}));
    // A type the protocol does not know becomes -1, and with it nothing of the entered data is
    // kept.
    m_protocol->setPaymentType(7);
    QCOMPARE(m_protocol->paymentType(), -1);
    m_protocol->setPaymentData(entered);
    QVERIFY(m_protocol->paymentData().isEmpty());

    // Two fields must disappear: the street because it is empty, and the phone although it is
    // filled in. City, zip and state stay.
    m_protocol->setShippingAddress({{"street", ""}, {"city", "Hamburg"}, {"zip", "20095"}, {"phone", "040"}, {"state", "HH"}});
    QCOMPARE(m_protocol->shippingAddress(), (QVariantMap{{"city", "Hamburg"}, {"zip", "20095"}, {"state", "HH"}}));
}

void tst_DODICheckout::countries()
{
    Error error;
    m_protocol->createSession(&error);
    QCOMPARE(m_protocol->countryList().value_or(QVariantMap()),
             (QVariantMap{{"DE", "Deutschland"}, {"AT", "Österreich"}, {"CH", "Schweiz"}}));
    const QVariantMap extended = m_protocol->extendedCountryList().value_or(QVariantMap());
    // Entries from the lab have a name and an ISO code, while the locale identifier is present but
    // empty.
    QCOMPARE(extended.value("AT").toMap(),
             (QVariantMap{{TMSCountryName, "Österreich"}, {TMSCountryISOCode, "AT"}, {TMSCountryLocaleID, ""}}));
    QCOMPARE(extended.size(), 3);
}

void tst_DODICheckout::discOrderCountry()
{
    // The language is an info key of the edition, so the fixture is built anew with it before the
    // disc order is switched on.
    setUpCatalogue({{"LMVorirAzaLanguage", "de_DE"}});
    m_protocol->setCDOrder(true);
    // The input source is held twice, as text in the attributes that select prices and as a number
    // in the core. Both must follow the switch.
    QCOMPARE(m_protocol->attributes()->value(DODIInputSource).toString(), QString("1"));
    QCOMPARE(m_protocol->core().inputSource(), 1);
    // For a disc order the one country comes from the edition's language: de_DE gives the code DE,
    // and its name is the localized string stored under the locale itself. The extended entry has
    // that name and nothing else.
    const QString name = LMConfiguration::shared()->localizedString("de_DE");
    QCOMPARE(m_protocol->countryList().value_or(QVariantMap()), (QVariantMap{{"DE", name}}));
    QCOMPARE(m_protocol->extendedCountryList().value_or(QVariantMap()), (QVariantMap{{"DE", QVariantMap{{TMSCountryName, name}}}}));
    // Nothing was asked of the lab.
    QVERIFY(FakeLab::shared().records(m_name).isEmpty());
    m_protocol->setCDOrder(false);
    QCOMPARE(m_protocol->attributes()->value(DODIInputSource).toString(), QString("0"));
}

void tst_DODICheckout::shippingMethods()
{
    // An empty cart gives no list at all, which is not the same as an empty list.
    QVERIFY(!m_protocol->availableShippingMethodsForCart(m_cart));
    orderPrints("Prints.10x15", {2});
    // The demo's transfer list holds pickup and mail for each input source, mail first in no order.
    QCOMPARE(m_protocol->availableShippingMethodsForCart(m_cart).value_or(QVariantList()), (QVariantList{0, 1}));
    m_protocol->setShippingMethod(TMSShippingMail);
    QCOMPARE(m_protocol->shippingMethod(), 1);
    // DHL mail also goes by delivery type 1 in the attributes, the number plain mail has as a
    // shipping method.
    m_protocol->setShippingMethod(TMSShippingMailDHL);
    QCOMPARE(m_protocol->attributes()->value(DODIDeliveryType).toString(), QString("1"));
    QCOMPARE(m_protocol->calculateFeesForGroup(TMSProductPrints, TMSShippingStorePickup).value_or(QVariantMap()),
             (QVariantMap{{TMSCartShipping, 0}}));
    // This call returns the base fee along with the shipping, where calculateFeesForGroup() above
    // returned shipping alone.
    QCOMPARE(m_protocol->LM_calculateFeesForGroup(TMSProductPrints, TMSShippingMail),
             (QVariantMap{{TMSCartBase, 0}, {TMSCartShipping, 395}}));
    // Switching to disc orders selects the transfer of input source 1, and mail rises from 395 to
    // 495 cents.
    m_protocol->setCDOrder(true);
    QCOMPARE(m_protocol->LM_calculateFeesForGroup(TMSProductPrints, TMSShippingMail).value(TMSCartShipping).toInt(), 495);
    // A group that is only part of a group list finds no transfer list.
    QCOMPARE(m_protocol->LM_calculateFeesForGroup(TMSProductPosters, TMSShippingMail).value(TMSCartShipping).toInt(), 0);

    // Two transfers of one delivery type list it once, in ascending order.
    m_lab->writeResource("tl1001.xml", "<content><transfers>"
                                       "<transfer input_source=\"0\" delivery_type=\"1\" discount_level=\"0\" price=\"395\"/>"
                                       "<transfer input_source=\"0\" delivery_type=\"1\" discount_level=\"0\" price=\"495\"/>"
                                       "<transfer input_source=\"0\" delivery_type=\"0\" discount_level=\"1\" price=\"0\"/>"
                                       "<transfer input_source=\"0\" delivery_type=\"5\" discount_level=\"0\" price=\"0\"/>"
                                       "<transfer input_source=\"0\" delivery_type=\"0\" discount_level=\"0\" price=\"0\"/>"
                                       "</transfers></content>");
    // The list just written has transfers of input source 0 alone, so the disc order must be off
    // before it is asked for.
    m_protocol->setCDOrder(false);
    // Delivery types 1, 1, 0, 5 and 0 come down to three methods: the duplicates fall away, 5 is
    // unknown and becomes -1, and sorting puts that first.
    QCOMPARE(m_protocol->availableShippingMethodsForCart(m_cart).value_or(QVariantList()), (QVariantList{-1, 0, 1}));
}

void tst_DODICheckout::printsCartTotals_data()
{
    // couponCents is what the coupon is worth as reported, total what is left to pay. The rows
    // show that the two need not differ by the same amount.
    QTest::addColumn<QVariantList>("coupons");
    QTest::addColumn<bool>("usesCoupon");
    QTest::addColumn<int>("couponCents");
    QTest::addColumn<int>("total");
    // 10x15: 12 and 16 prints (28 x 19 = 532); 13x18: 18 prints (18 x 39 = 702); 1234 cents; mail 395.
    QTest::newRow("no coupon") << QVariantList() << true << 0 << 1234 + 395;
    QTest::newRow("value coupon of -500") << QVariantList{coupon({{"type", "value"}, {"price", "-500"}})} << true << 500
                                          << 1234 - 500 + 395;
    // The coupon is reported with its full 5000, but takes off no more than the 1234 cents of
    // goods. The shipping of 395 always remains to be paid.
    QTest::newRow("value coupon larger than the order")
        << QVariantList{coupon({{"type", "value"}, {"price", "-5000"}})} << true << 5000 << 395;
    // With a condition the value is capped at the matching prints, here 18 x 39 = 702, and the
    // capped value is also the one reported. The 10x15 prints stay at 532, so 927 is due.
    QTest::newRow("value coupon capped by its prints")
        << QVariantList{coupon({{"type", "value"}, {"price", "-800"}}, {"1318"})} << true << 702 << 532 + 395;
    // Ten percent of 1234 is 123.4, of which whole cents count: 1234 - 123 + 395 = 1506.
    QTest::newRow("percent coupon -10 on 1234") << QVariantList{coupon({{"type", "percent"}, {"price", "-10"}})} << true << 123
                                                << 1234 - 123 + 395;
    // 10 free at most from 10 on: 12 gives 2, 16 gives 5 more but 3 are left; 13x18 is not in it.
    QTest::newRow("quantity coupon") << QVariantList{coupon({{"type", "quantity"}, {"minimum_quantity", "10"}, {"free_quantity", "5"}},
                                                            {"1015"})}
                                     << true << 5 * 19 << 1234 - 95 + 395;
    // Switched off, the coupon is still reported with its 500 cents, but the total of 1629 ignores
    // it.
    QTest::newRow("coupon use switched off") << QVariantList{coupon({{"type", "value"}, {"price", "-500"}})} << false << 500
                                             << 1234 + 395;
    // A type the protocol does not know is worth nothing and leaves the total alone.
    QTest::newRow("unknown type") << QVariantList{coupon({{"type", "gift"}, {"price", "-500"}})} << true << 0 << 1234 + 395;
}

void tst_DODICheckout::printsCartTotals()
{
    QFETCH(QVariantList, coupons);
    QFETCH(bool, usesCoupon);
    QFETCH(int, couponCents);
    QFETCH(int, total);
    // Three pictures on two formats: the two counts for 10x15 are added up for the price but seen
    // one by one by the quantity coupon.
    orderPrints("Prints.10x15", {12, 16});
    orderPrints("Prints.13x18", {18});
    m_protocol->setShippingMethod(TMSShippingMail);
    // Orders, shipping and coupons are all in place before calculateCart(), which works out the
    // totals and also fills in the item prices, the coupon value and the transfer checked further
    // down.
    m_protocol->setCouponConditionalValues(coupons);
    m_protocol->setUsesCoupon(usesCoupon);
    const QVariantMap totals = m_protocol->calculateCart(m_cart).value_or(QVariantMap());
    QCOMPARE(totals.value(TMSCartProducts).toInt(), 1234);
    QCOMPARE(totals.value(TMSCartShipping).toInt(), 395);
    QCOMPARE(totals.value(TMSCartBase).toInt(), 0);
    QCOMPARE(totals.value(TMSCartPayment).toInt(), 0);
    QCOMPARE(totals.value(TMSCartCoupon).toInt(), couponCents);
    QCOMPARE(totals.value(TMSCartTotalWithoutPaymentAndCoupon).toInt(), 1234 + 395);
    QCOMPARE(totals.value(TMSCartTotal).toInt(), total);
    // No VAT entry is written, not even one of 0.
    QVERIFY(!totals.contains(TMSCartVATTotal));
    QCOMPARE(m_protocol->BR_couponValue(), couponCents);
    // The prints items hold their cents, the cart the transfer for the order head.
    QCOMPARE(m_cart->printsCartItemForProduct(m_root->childForProductIDPath("Prints.10x15"))->price(), 532.0f);
    // Prints items hold cents, so 18 x 39 reads 702 here, whereas the books of bookCartTotals()
    // hold currency units.
    QCOMPARE(m_cart->printsCartItemForProduct(m_root->childForProductIDPath("Prints.13x18"))->price(), 702.0f);
    QCOMPARE(m_cart->transferInfo(),
             (QVariantMap{{DODITransferArticleID, "T11"}, {DODITransferArticleNo, "9001"}, {DODITransferPrice, "395"}}));
}

// The shipping of the last order's group is no fee of an empty cart, nor
// of prints laid on a format and not put into it.
void tst_DODICheckout::emptyCartShipsNothing()
{
    const BRPrintsCartItemPtr tens = m_cart->printsCartItemForProduct(m_root->childForProductIDPath("Prints.10x15"));
    const QString laid = m_lab->edition.path() + QStringLiteral("/laid.jpg");
    QImage image(16, 12, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QVERIFY(image.save(laid));
    // Laid on the format but not passed to willOrderImages(), so the three prints do not count and
    // the cart is still empty.
    tens->addImage(laid, 3);
    // The group is set on purpose: together with mail it would find the 395 cents of the transfer
    // list if the empty cart were not taken into account.
    m_cart->setGroup(TMSProductPrints);
    QVERIFY(m_cart->isEmpty());
    QCOMPARE(m_cart->group(), TMSProductPrints);
    m_protocol->setShippingMethod(TMSShippingMail);
    const QVariantMap totals = m_protocol->calculateCart(m_cart).value_or(QVariantMap());
    QCOMPARE(totals.value(TMSCartShipping).toInt(), 0);
    QCOMPARE(totals.value(TMSCartTotal).toInt(), 0);
    // The transfer for the order head must be missing too, not merely cost nothing.
    QVERIFY(m_cart->transferInfo().isEmpty());
}

void tst_DODICheckout::bookCartTotals_data()
{
    QTest::addColumn<QVariantList>("coupons");
    QTest::addColumn<int>("couponCents");
    // Two books of 48 pages (2 x 3499 = 6998) and one of 24 (2499): 9497; pickup is free.
    QTest::newRow("no coupon") << QVariantList() << 0;
    // The coupon applies to the two large books, worth 6998. Its 5000 cents fit in, so nothing is
    // capped.
    QTest::newRow("value coupon on the 48-page book") << QVariantList{coupon({{"type", "value"}, {"price", "-5000"}}, {"4148"})} << 5000;
    // The reduction is capped at the matching books' cents, not their currency amounts.
    QTest::newRow("value coupon capped in cents") << QVariantList{coupon({{"type", "value"}, {"price", "-8000"}}, {"4148"})} << 6998;
    // Ten percent of 2499 is 249.9 and gives 249, so fractions of a cent are cut off and not
    // rounded. The next row does the same with 949.7.
    QTest::newRow("percent coupon on one article") << QVariantList{coupon({{"type", "percent"}, {"price", "-10"}}, {"4124"})} << 249;
    QTest::newRow("percent coupon on all") << QVariantList{coupon({{"type", "percent"}, {"price", "-10"}})} << 949;
    // Two books against a minimum of one give 2 - 1 = 1 free, although up to 3 would be allowed.
    // That is one book at 3499.
    QTest::newRow("a free book") << QVariantList{coupon({{"type", "quantity"}, {"minimum_quantity", "1"}, {"free_quantity", "3"}},
                                                        {"4148"})}
                                 << 3499;
}

void tst_DODICheckout::bookCartTotals()
{
    QFETCH(QVariantList, coupons);
    QFETCH(int, couponCents);
    // The books are ordered before shipping and coupons are set. The items are kept, as
    // calculateCart() writes their prices into them.
    const BRCartItemPtr big = orderItem("PhotoBooks.Softcover.A4Landscape48", 2);
    const BRCartItemPtr small = orderItem("PhotoBooks.Softcover.A4Landscape24", 1);
    m_protocol->setShippingMethod(TMSShippingStorePickup);
    m_protocol->setCouponConditionalValues(coupons);
    const QVariantMap totals = m_protocol->calculateCart(m_cart).value_or(QVariantMap());
    QCOMPARE(totals.value(TMSCartProducts).toInt(), 9497);
    QCOMPARE(totals.value(TMSCartShipping).toInt(), 0);
    QCOMPARE(totals.value(TMSCartCoupon).toInt(), couponCents);
    QCOMPARE(totals.value(TMSCartTotalWithoutPaymentAndCoupon).toInt(), 9497);
    QCOMPARE(totals.value(TMSCartTotal).toInt(), 9497 - couponCents);
    // Designed products hold currency units.
    QCOMPARE(big->price(), 69.98f);
    // Two books of 3499 cents read 69.98 above, one of 2499 reads 24.99; the totals map stays in
    // cents.
    QCOMPARE(small->price(), 24.99f);
    QCOMPARE(m_cart->transferInfo().value(DODITransferPrice).toString(), QString("0"));
}

void tst_DODICheckout::couponsFromTheLab()
{
    Error error;
    m_protocol->createSession(&error);
    orderPrints("Prints.10x15", {12});
    orderPrints("Prints.13x18", {20});
    m_protocol->setShippingMethod(TMSShippingStorePickup);
    // Accepting a coupon stores its code and conditions but works out no amount. Its value stays 0
    // until calculateCart() has seen the cart.
    QVERIFY(m_protocol->checkCoupon("FREEPRINT", &error));
    QVERIFY(error.isNull());
    QCOMPARE(m_protocol->couponCode(), QString("FREEPRINT"));
    QCOMPARE(m_protocol->BR_couponValue(), 0);
    // 12 prints of 10x15 give 2 free, 20 of 13x18 the 3 left.
    QCOMPARE(m_protocol->calculateCart(m_cart)->value(TMSCartCoupon).toInt(), 2 * 19 + 3 * 39);
    QCOMPARE(m_protocol->BR_couponValue(), 2 * 19 + 3 * 39);

    // An unknown coupon keeps the one held.
    QVERIFY(!m_protocol->checkCoupon("NOPE", &error));
    QCOMPARE(error.domain(), TMSErrorDomain);
    QCOMPARE(error.code(), 30);
    QCOMPARE(m_protocol->couponCode(), QString("FREEPRINT"));
    // The refused code must neither replace nor add to the one held, so there is still a single
    // entry.
    QCOMPARE(m_protocol->couponConditionalValues().size(), 1);

    error = Error();
    // An accepted coupon replaces the one before: the reduction is 500 alone, without the 155 of
    // the free prints. With free pickup that leaves 228 + 780 - 500 = 508.
    QVERIFY(m_protocol->checkCoupon("MINUS500", &error));
    const QVariantMap totals = m_protocol->calculateCart(m_cart).value_or(QVariantMap());
    QCOMPARE(totals.value(TMSCartCoupon).toInt(), 500);
    QCOMPARE(totals.value(TMSCartTotal).toInt(), 12 * 19 + 20 * 39 - 500);
}

void tst_DODICheckout::complexCoupons()
{
    Error error;
    m_protocol->createSession(&error);
    QCOMPARE(m_protocol->checkComplexCoupon(QVariant(QStringLiteral("PERCENT10")), &error), 1);
    // Here 1 means accepted and 0 refused. A map is turned down even though it holds a code that
    // is good as a string, with the protocol's own code 666.
    QCOMPARE(m_protocol->checkComplexCoupon(QVariant(QVariantMap{{"code", "PERCENT10"}}), &error), 0);
    QCOMPARE(error.code(), 666);
    QCOMPARE(error.localizedDescription(), QString("Operation failed"));
    QCOMPARE(error.localizedRecoverySuggestion(), QString("Cannot check non-string coupons"));
    QVERIFY(!m_protocol->markCouponButDontCheck("X", &error));
    QVERIFY(m_protocol->couponReductionTypes().isEmpty());
    QVERIFY(!m_protocol->needsCouponAfterLogin());
}

void tst_DODICheckout::secretsStayInMemory()
{
    // The most talkative level and a log file as well, so that whatever the protocol can write is
    // there to be searched.
    LMLog::sharedLogger()->setLogLevel(LMLog::Trace);
    LMLog::sharedLogger()->setLogToFile(true);
    ConsoleCapture console;
    Error error;
    m_protocol->createSession(&error);
    m_protocol->loginUser({{TMSUserEmail, "anna@example.org"}, {TMSUserPassword, "kiwi-7"}}, &error);
    m_protocol->requestNewPasswordForUser({{TMSUserEmail, "anna@example.org"}}, "Bello", &error);
    // Card and debit data are set one after the other because each type keeps its number under
    // another name; both numbers are searched for below.
    m_protocol->setPaymentType(TMSPaymentCreditCard);
    m_protocol->setPaymentData({{"number", "4111111111111111"}, {"cvv", "737"}, {"holder", "Anna"}});
    m_protocol->setPaymentType(TMSPaymentDebit);
    m_protocol->setPaymentData({{"number", "5432109876"}, {"holder", "Anna"}});
    orderPrints("Prints.10x15", {3});
    m_protocol->calculateCart(m_cart);
    m_protocol->performUpdate(&error);
    m_protocol->closeSession(&error);
    const QString output = console.text();
    // The logger is released before the files are searched, and the console text has been taken by
    // then.
    LMLog::releaseSharedLogger();
    // Without this check a silent console would pass the search below for the wrong reason.
    QVERIFY2(output.contains("login_request"), "the session's console output is on");
    const QStringList secrets{"kiwi-7", "4111111111111111", "5432109876", "Bello"};
    for (const QString &secret : secrets)
        QVERIFY2(!output.contains(secret), qPrintable(secret));
    int files = 0;
    // Starts one folder above the caches, which takes in the log file too. The number of files
    // read is checked afterwards, as an empty folder would show no secrets either.
    const QStringList found =
        testsupport::secretsInFiles(QFileInfo(LMFileFormats::cachesDirectory()).absolutePath(), secrets, &files);
    QVERIFY2(found.isEmpty(), qPrintable(found.join(u'\n')));
    QVERIFY2(files > 0, "the log and the caches were searched");
}

void tst_DODICheckout::personalDataStaysOutOfTheLog_data()
{
    QTest::addColumn<int>("level");
    QTest::newRow("default level") << int(LMLog::Exception);
    QTest::newRow("trace") << int(LMLog::Trace);
}

// A customer registers, logs in, is read back and changes the address: at no
// level does the console or the log file show a personal field, and at the
// default level no lab exchange at all.
void tst_DODICheckout::personalDataStaysOutOfTheLog()
{
    QFETCH(int, level);
    LMLog::sharedLogger()->setLogLevel(level);
    LMLog::sharedLogger()->setLogToFile(true);
    ConsoleCapture console;
    Error error;
    m_protocol->createSession(&error);
    QVERIFY(error.isNull());
    // The planted values are known to the helper that looks for them later, so each one can be
    // recognized if it turns up in the output.
    QVariantMap customer = plantedcustomer::address();
    customer.insert(TMSUserEmail, plantedcustomer::Email);
    customer.insert(TMSUserPassword, plantedcustomer::Password);
    customer.insert(QStringLiteral("iso_country"), QStringLiteral("DE"));
    m_protocol->registerUser(customer, &error);
    QVERIFY2(error.isNull(), qPrintable(QString::number(error.code())));
    m_protocol->loginUser(customer, &error);
    QVERIFY(error.isNull());
    QVariantMap changed = m_protocol->userData().value_or(QVariantMap());
    // The street has to come back from the lab intact. This proves that personal data really went
    // through the exchange in both directions while the log was on.
    QCOMPARE(changed.value(QStringLiteral("street")), customer.value(QStringLiteral("street")));
    changed.insert(TMSUserPassword, plantedcustomer::Password);
    m_protocol->updateUserData(changed, &error);
    QVERIFY(error.isNull());
    m_protocol->closeSession(&error);
    QString output, logFile;
    // Returns the planted values found and hands out both texts, which the checks below use to see
    // what was logged at all.
    const QStringList leaked = plantedcustomer::leakedIntoConsoleAndLog(console, &output, &logFile);
    QVERIFY2(leaked.isEmpty(), qPrintable(leaked.join(u',')));
    if (level == LMLog::Trace) {
        // The exchanges were there to be masked.
        QVERIFY(output.contains(QLatin1String("userchange_request")));
        QVERIFY(logFile.contains(QLatin1String("<street>***</street>")));
    } else {
        // At the default level not even the name of a request may show, masked or not.
        QVERIFY2(!output.contains(QLatin1String("_request")), qPrintable(output.left(2000)));
    }
}

// No reply at all (no connection, a time-out) is the lab's 1000 in the
// edition's words, never an empty search result or an incomplete answer.
void tst_DODICheckout::aLabThatDoesNotAnswerIsAnError()
{
    // The text for an error is looked up under DODIError_ followed by the code, so this entry is
    // what the user reads for 1000.
    FakeConfiguration words;
    words.strings.insert(QStringLiteral("DODIError_1000"), QStringLiteral("The lab could not be reached."));
    // Takes the place of the network: a null tree stands for no reply, and the fake lab is not
    // contacted in this test.
    m_protocol->core().setPoster([](const QUrl &, const QString &) { return XMLTreePtr(); });
    const QString said = QStringLiteral("The lab could not be reached.");

    Error error;
    m_protocol->createSession(&error);
    QCOMPARE(error.code(), 1000);
    QCOMPARE(error.localizedDescription(), said);
    // The technical wording is kept next to the one for the user, in the error's user info.
    QCOMPARE(error.userInfo().value(QStringLiteral("text")).toString(), QStringLiteral("no connection"));

    error = Error();
    // The result must be absent and not an empty list, which would read as a search without a
    // match.
    QVERIFY(!m_protocol->pickupStoreListForFindMask(QStringLiteral("hamb"), 1, &error).has_value());
    QCOMPARE(error.domain(), TMSErrorDomain);
    QCOMPARE(error.code(), 1000);
    QCOMPARE(error.localizedDescription(), said);

    error = Error();
    // An unanswered check counts as refused, and no code may be held afterwards.
    QCOMPARE(m_protocol->checkComplexCoupon(QVariant(QStringLiteral("PERCENT10")), &error), 0);
    QCOMPARE(error.code(), 1000);
    QCOMPARE(error.localizedDescription(), said);
    QVERIFY(m_protocol->couponCode().isEmpty());
}

void tst_DODICheckout::labCodesInTheEditionsWords_data()
{
    QTest::addColumn<QString>("errorTexts");
    QTest::addColumn<QString>("labText");
    QTest::addColumn<QString>("said");
    // Code 40 names the lab's wording it translates, code 41 does not. The &amp; is part of the
    // XML and must be read as a plain ampersand.
    const QString known = QStringLiteral("<errortexts><errortext code=\"40\" text=\"The coupon is not valid &amp; cannot be used.\""
                                         " lab_text=\"coupon not valid\"/>"
                                         "<errortext code=\"41\" text=\"The coupon has expired.\"/></errortexts>");
    QTest::newRow("a code the edition knows, bare") << known << "" << "The coupon is not valid & cannot be used.";
    QTest::newRow("a code the edition knows, with the words it translates")
        << known << "coupon not valid" << "The coupon is not valid & cannot be used.";
    // Another lab's 40 came with its own words: they, not the edition's guess, say what failed.
    QTest::newRow("a code the edition knows, with other words") << known << "unknown coupon"
                                                                << "The lab answered: “unknown coupon” (code 40).";
    QTest::newRow("a code the edition has no words for") << "" << "unknown coupon"
                                                         << "The lab answered: “unknown coupon” (code 40).";
    // With neither a text of the edition nor one of the lab, the bare number is all that can be
    // told.
    QTest::newRow("without the lab's own text") << "" << "" << "The lab answered with code 40.";
}

// Another lab's code 40 meant an unknown coupon, while the edition's texts
// were written for a lab whose 40 is an upload without an order.
void tst_DODICheckout::labCodesInTheEditionsWords()
{
    QFETCH(QString, errorTexts);
    QFETCH(QString, labText);
    QFETCH(QString, said);
    // The qualification is needed: the local variable of the same name already hides the function
    // within its own initializer.
    QByteArray configuration = dodiprotocoltest::configuration(m_lab->controllerURL(), kAccounts, QString());
    // The texts belong inside the protocol configuration, so they are put in just before its end
    // tag. The file then has to be loaded again, as init() has already read the earlier one.
    configuration.replace("</protocol_config>", errorTexts.toUtf8() + "</protocol_config>");
    m_lab->writeResource(QStringLiteral("xchg.xml"), configuration);
    Error error;
    m_protocol->loadProtocolConfiguration(&error);
    QVERIFY(error.isNull());
    FakeConfiguration words;
    // A text for 40 that fits another lab. None of the rows expects it, so it must not be used for
    // a code answered by this lab.
    words.strings.insert(QStringLiteral("DODIError_40"), QStringLiteral("The lab has no order to go with this upload."));
    const QByteArray reply = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                            "<!DOCTYPE couponcheck_response SYSTEM \"x/couponcheck_response.dtd\">\n"
                                            "<couponcheck_response><head><errorcode>40</errorcode><errortext>%1</errortext>"
                                            "</head><content/></couponcheck_response>\n")
                                 .arg(labText)
                                 .toUtf8();
    // The reply is captured by value because the poster stays with the protocol until cleanup(),
    // after the local variables of this test are gone.
    m_protocol->core().setPoster([reply](const QUrl &, const QString &) { return XMLTree::treeWithData(reply); });

    QVERIFY(!m_protocol->checkCoupon(QStringLiteral("SUMMER"), &error));
    QCOMPARE(error.domain(), TMSErrorDomain);
    QCOMPARE(error.code(), 40);
    // The edition's text is said when the lab sends no words or just the ones it translates. Other
    // words are quoted together with the code, so that the user learns what this lab meant.
    QCOMPARE(error.localizedDescription(), said);
}

QTEST_MAIN(tst_DODICheckout)
#include "tst_DODICheckout.moc"
