// Payment at a KORB lab, the groups a cart may mix with their fees, and the
// cart totals, computed locally and by the fake lab's server.
#include "protocols/korb/KORBProtocol.h"
#include "protocols/korb/KORBService.h"
#include "protocols/korb/LMKORBData.h"

#include "helpers/LMFileFormats.h"
#include "helpers/LMLog.h"
#include "model/cart/BRPrintsCartItem.h"
#include "model/cart/BRShoppingCart.h"
#include "model/product/BRProduct.h"
#include "model/protocol/ProtocolTestSupport.h"
#include "platform/Error.h"
#include "support/FakeLab.h"
#include "KORBTestSupport.h"
#include "support/TestSupport.h"

#include <QImage>
#include <QtTest/QtTest>

namespace {

// The price model that protocol version 1.2 reads. Version 1 goes by the models korb for uploads
// and korb_cd for disc orders, so test records with those names must be passed over on 1.2.
const QString Default = QStringLiteral("default");

// One payment record of the shop model. A shippingID of 888 fits every shipping method, an
// inputSource of 0 means upload and 1 a disc order. A fee is given in cents; a negative one leaves
// the record without a price.
QVariantMap method(int paymentID, int shippingID, int inputSource = 0, int fee = -1, const QString &model = Default)
{
    QVariantMap record{{"priceModelID", model},
                       {"inputSourceID", inputSource},
                       {"shippingID", shippingID},
                       {"paymentID", paymentID},
                       {"paymentFees", fee < 0 ? QVariant(QString()) : QVariant(QVariantMap{{"price", fee}})}};
    return record;
}

// One credit card brand of the shop model. The ID is given as text, so that the tests cover
// reading a number from a string.
QVariantMap brand(int id, const QString &name, const QString &title, const QString &model = Default)
{
    return {{"ID", QString::number(id)}, {"abstractName", name}, {"internationalTitle", title}, {"priceModelID", model}};
}

// One shipping fee for a product class. The prices may be a single record or a list of tiers, and
// the tests pass both forms.
QVariantMap shippingFee(int shippingID, int productClass, const QVariant &prices, const QString &model = Default)
{
    return {{"priceModelID", model}, {"shippingID", shippingID}, {"productClassID", productClass}, {"prices", prices}};
}

// The price in cents from this quantity on, until a tier with a higher quantity takes over.
QVariantMap tier(int quantity, int price)
{
    return {{"quantity", quantity}, {"price", price}};
}

// Invoice for every shipping method, pickup payment for store pickup, cash on
// delivery and debit for mail, a card for every method, an id no table
// knows, and one record each of a disc order and of another price model.
QVariantMap paymentModel()
{
    // The order of the records matters, because the offered payments are expected in the same
    // order. Changing or adding one changes the lists in offeredPayments_data().
    return {{"paymentMethods",
             QVariantList{method(2, 888, 0, 150), method(1, 2), method(6, 1, 0, 390), method(4, 1), method(3, 888, 0, 0),
                          method(55, 888), method(1, 888, 1), method(17, 888, 0, -1, "korb")}},
            {"creditCardBrands",
             QVariantList{brand(1, "VISA", "Visa"), brand(2, "MASTERCARD", "Mastercard"), brand(3, "AMEX", "Amex", "korb")}}};
}

// A lab configuration that gives the product groups their classes: Prints 1, Poster 2, PhotoBooks
// 3, Rivozovo 4, Calendars 9. The tests write it into the edition's resources and load it from
// there.
QByteArray configuration(const QString &version)
{
    return QStringLiteral("<?xml version=\"1.0\"?>\n<xchgdef>"
                          "<protocol_config type=\"korb\" version=\"%1\"><servers><server service_url=\"https://lab.example/service\"/>"
                          "</servers><operator id=\"7\" locale=\"de_DE\"/></protocol_config>"
                          "<product_group_xchg><group id=\"Prints\" product_class_id=\"1\"/><group id=\"Poster\" product_class_id=\"2\"/>"
                          "<group id=\"PhotoBooks\" product_class_id=\"3\"/><group id=\"Calendars\" product_class_id=\"9\"/>"
                          "<group id=\"Rivozovo\" product_class_id=\"4\"/></product_group_xchg></xchgdef>\n")
        .arg(version)
        .toUtf8();
}

// Makes a product with this id under the parent and returns it, so that calls can be nested, as
// for Poster and its format A3.
BRProductPtr product(const BRProductPtr &parent, const QString &id)
{
    const BRProductPtr node = BRProduct::create();
    node->setAttributes({{BRProduct::IDKey, id}});
    parent->addChild(node);
    return node;
}

// Lab data of one price, in cents, for uploads.
void attach(const BRProductPtr &node, int productID, int productClass, int cents)
{
    // One tier from quantity 0 makes the price hold for any count. The product and its data are
    // linked both ways: the data know the product, and the product carries the data.
    auto data = std::make_shared<LMKORBData>();
    data->setParameters({{"prices", QVariantMap{{"price_type", Default}, {"quantity", 0}, {"price", cents}}},
                         {"inputSourceID", 0},
                         {"productID", productID},
                         {"productClassID", productClass}});
    data->setProduct(node);
    node->setProtocolData(data);
}

// The cart lines' prices set by a test, and a coupon, over the protocol's own rules.
class PricedKORBProtocol : public KORBProtocol
{
public:
    // Answers the price set for the format's id path and otherwise asks the real rules, so a test
    // can fix one format and leave the others alone. The format is read without a check and must
    // not be null.
    float calculatedPriceForPrints(const QVariantList &entries, const BRProductPtr &format) override
    {
        const auto it = printsPrices.constFind(format->productIDPath());
        return it != printsPrices.constEnd() ? *it : KORBProtocol::calculatedPriceForPrints(entries, format);
    }
    int couponValue() override { return coupon; }
    bool usesCoupon() override { return couponUsed; }

    // Prices for a format's whole line, in cents and by product id path. Fractions are allowed,
    // which itemByItemCut() uses.
    QHash<QString, float> printsPrices;
    // The coupon's value in cents. It counts towards the total only when couponUsed is true as
    // well.
    int coupon = 0;
    bool couponUsed = false;
};

// Reads a list of payment types as numbers. A missing list and an empty one both give an empty
// result, so a test that has to tell them apart looks at the optional itself.
QList<int> ints(const std::optional<QVariantList> &list)
{
    QList<int> values;
    for (const QVariant &value : list.value_or(QVariantList()))
        values.append(value.toInt());
    return values;
}

} // namespace

// Checks the choice of payment, the groups and fees, and the totals of a cart. The local tests
// feed a protocol with a hand-made shop model and no lab. The server tests call openAtLab() first,
// which replaces the edition, and only then fill the cart with orderPrints() and orderItem().
// After calculateCart() they compare the returned totals, the prices written to the cart's items
// and, for the server, the last request the lab received.
class tst_KORBPayment : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void paymentTable_data();
    void paymentTable();
    void validRecords_data();
    void validRecords();
    void offeredPayments_data();
    void offeredPayments();
    void paymentSelection();
    void zeroPayment_data();
    void zeroPayment();
    void paymentDetails();
    void creditCards();
    void mixingGroups_data();
    void mixingGroups();
    void feesOfGroup_data();
    void feesOfGroup();
    void printsPrice();
    void localTotals();
    void itemByItemCut();
    void designedItemsSumAsTheirLines_data();
    void designedItemsSumAsTheirLines();
    void emptyCartCostsNothing();
    void couponAboveTotal_data();
    void couponAboveTotal();
    void serverTotals();
    void serverTotalsOnlyWhenAsked_data();
    void serverTotalsOnlyWhenAsked();
    void serverStrayItem();
    void serverFailureKeepsTotals();
    void formPayment();
    void formAddressIsWebPage_data();
    void formAddressIsWebPage();
    void secretsStayInMemory();

private:
    // The catalogue: Prints/9x13 (lab product 101, 19 cents) and Prints/10x15
    // (102, 29 cents) of class 1, Poster/A3 (201, 990 cents) of class 2.
    void buildCatalogue();
    BRPrintsCartItemPtr orderPrints(const QString &format, const QList<int> &counts, bool order = true);
    BRCartItemPtr orderItem(const QString &path, int count);
    QString path(const QString &format) const { return m_root->childForProductIDPath(format)->productIDPath(); }
    // A protocol at the fake lab on 1.2, with a session unless told; the
    // edition asks for server totals unless told.
    bool openAtLab(KORBProtocol &protocol, bool serverTotals = true, bool session = true);

    // Replaced by openAtLab() in the middle of a test, since the setting for server totals belongs
    // to the edition. Pictures are saved under its path.
    std::unique_ptr<TemporaryEdition> m_edition;
    BRProductPtr m_root;
    // The shared cart, not owned here. It is fetched again in init() after each reset; a pointer
    // kept from before the reset must not be used.
    BRShoppingCart *m_cart = nullptr;
    QString m_lab;
    // Counts on through all the tests and is not reset, so that no two pictures get the same file
    // name.
    int m_pictures = 0;
};

void tst_KORBPayment::initTestCase()
{
    // A failure here ends the whole run before the first test, instead of letting every lab test
    // fail on its own.
    QVERIFY2(FakeLab::shared().isRunning(), "the fake lab did not start");
}

// The order counts: the edition first, then a new cart, then the catalogue, which registers its
// prints with that cart.
void tst_KORBPayment::init()
{
    m_edition = std::make_unique<TemporaryEdition>(QVariantMap{{"protocol", "korb"}});
    BRShoppingCart::resetForTests();
    m_cart = BRShoppingCart::sharedShoppingCart();
    // Named after the running test function. The rows of a data-driven test share that name, so
    // uniqueName() has to keep their switches and records apart.
    m_lab = FakeLab::uniqueName(QString::fromUtf8(QTest::currentTestFunction()));
    buildCatalogue();
}

void tst_KORBPayment::cleanup()
{
    // The cart is emptied before the products go, because its items refer to them, and the edition
    // goes last.
    BRShoppingCart::resetForTests();
    m_root.reset();
    m_edition.reset();
    LMLog::releaseSharedLogger();
}

void tst_KORBPayment::buildCatalogue()
{
    m_root = BRProduct::create();
    m_root->setAttributes({{BRProduct::IDKey, QStringLiteral("root")}});
    const BRProductPtr prints = product(m_root, QStringLiteral("Prints"));
    attach(product(prints, QStringLiteral("9x13")), 101, 1, 19);
    attach(product(prints, QStringLiteral("10x15")), 102, 1, 29);
    attach(product(product(m_root, QStringLiteral("Poster")), QStringLiteral("A3")), 201, 2, 990);
    // Makes the formats under Prints known to the cart. orderPrints() asks the cart for a format's
    // item and hands back null when there is none. Posters need no such step, as orderItem() adds
    // them as items of their own.
    m_cart->addPrintObject(prints);
}

// Puts one new picture a count into the format's item: {1, 2} means two pictures and three prints.
// With order false the pictures are only laid on the format, which gives them a price but no place
// in the cart's sum.
BRPrintsCartItemPtr tst_KORBPayment::orderPrints(const QString &format, const QList<int> &counts, bool order)
{
    const BRPrintsCartItemPtr item = m_cart->printsItemForFormat(m_root->childForProductIDPath(format));
    if (!item)
        return nullptr;
    for (const int count : counts) {
        const QString path = m_edition->path() + QStringLiteral("/p%1.jpg").arg(++m_pictures);
        QImage image(8, 6, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        image.save(path);
        item->addImage(path, count);
    }
    if (order) {
        // Both steps are needed for prints to count as ordered: the item is marked, and so are the
        // pictures that were added but not yet ordered.
        item->setWillOrder(true);
        item->willOrderImages(item->notOrderedImages());
    }
    return item;
}

// For products that are not prints. The path must name a product of the catalogue, given without
// the root.
BRCartItemPtr tst_KORBPayment::orderItem(const QString &path, int count)
{
    const BRCartItemPtr item = BRCartItem::create();
    item->setProduct(m_root->childForProductIDPath(path));
    item->setCount(count);
    m_cart->addItem(item);
    return item;
}

// Readies the protocol for the fake lab under m_lab. The tests call it before orderPrints(), since
// it replaces the edition under whose path the pictures are saved.
bool tst_KORBPayment::openAtLab(KORBProtocol &protocol, bool serverTotals, bool session)
{
    // The old edition is gone before the new one is built; make_unique in a plain assignment would
    // have both at once for a moment.
    m_edition.reset();
    m_edition = std::make_unique<TemporaryEdition>(
        QVariantMap{{"protocol", "korb"}, {"LMBundleCalculateCartOnServer", serverTotals}});
    // Without a session the protocol is only configured, which cannot fail here. With one, the
    // result tells whether the session was opened.
    if (session)
        return korbtest::openSession(protocol, m_lab);
    korbtest::configure(protocol, m_lab);
    return true;
}

// ---- Payment

void tst_KORBPayment::paymentTable_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("paymentID");
    // Pairs of the program's payment type and the lab's payment ID. Neither side repeats a value,
    // so the table can be read in both directions.
    const QList<QPair<int, int>> table{{0, 1}, {1, 3}, {2, 4}, {3, 2}, {4, 6}, {5, 9}, {6, 10}, {7, 13}, {8, 17}, {9, 100}};
    for (const auto &[type, id] : table)
        QTest::addRow("type %d, id %d", type, id) << type << id;
}

void tst_KORBPayment::paymentTable()
{
    QFETCH(int, type);
    QFETCH(int, paymentID);
    QCOMPARE(KORBProtocol::KORBPaymentIDForPaymentType(type), paymentID);
    bool known = false;
    // The flag starts false and must become true, and below it must turn false again. This shows
    // that the call sets it in both cases and does not merely leave it alone.
    QCOMPARE(KORBProtocol::paymentTypeForKORBPaymentID(paymentID, &known), type);
    QVERIFY(known);
    // Outside the table: the KORB id 1, and pickup.
    QCOMPARE(KORBProtocol::KORBPaymentIDForPaymentType(10 + type), 1);
    // Adding 200 gives IDs from 201 to 300, none of which is in the table. The answer is then
    // pickup, and only the flag tells this from a real match.
    QCOMPARE(KORBProtocol::paymentTypeForKORBPaymentID(paymentID + 200, &known), int(TMSPaymentAtPickup));
    QVERIFY(!known);
}

// Version 1.2 wants the model default and the input source that fits the order, where a missing
// source passes for an upload. Version 1 looks at the model alone: korb for uploads, korb_cd for
// disc orders. One disc record gives its source as text, which must count like the number.
void tst_KORBPayment::validRecords_data()
{
    QTest::addColumn<QString>("version");
    QTest::addColumn<bool>("discOrder");
    QTest::addColumn<QVariantMap>("record");
    QTest::addColumn<bool>("valid");
    const QVariantMap upload{{"priceModelID", Default}, {"inputSourceID", 0}};
    const QVariantMap disc{{"priceModelID", Default}, {"inputSourceID", QStringLiteral("1")}};
    const QVariantMap noSource{{"priceModelID", Default}};
    QTest::newRow("1.2 upload record, upload") << "1.2" << false << upload << true;
    QTest::newRow("1.2 upload record, disc order") << "1.2" << true << upload << false;
    QTest::newRow("1.2 disc record, disc order") << "1.2" << true << disc << true;
    QTest::newRow("1.2 disc record, upload") << "1.2" << false << disc << false;
    QTest::newRow("1.2 no input source, upload") << "1.2" << false << noSource << true;
    QTest::newRow("1.2 other price model") << "1.2" << false << QVariantMap{{"priceModelID", "korb"}, {"inputSourceID", 0}} << false;
    QTest::newRow("1 upload model, input source ignored") << "1" << false << QVariantMap{{"priceModelID", "korb"}, {"inputSourceID", 1}} << true;
    QTest::newRow("1 disc model, disc order") << "1" << true << QVariantMap{{"priceModelID", "korb_cd"}} << true;
    QTest::newRow("1 upload model, disc order") << "1" << true << QVariantMap{{"priceModelID", "korb"}} << false;
}

void tst_KORBPayment::validRecords()
{
    QFETCH(QString, version);
    QFETCH(bool, discOrder);
    QFETCH(QVariantMap, record);
    QFETCH(bool, valid);
    KORBProtocol protocol;
    protocol.attributes()->insert(KORBVersionKey, version);
    protocol.setCDOrder(discOrder);
    QCOMPARE(protocol.validPriceModelDictionary(record), valid);
    // A value that is not a map is refused whatever the version or kind of order.
    QVERIFY(!protocol.validPriceModelDictionary(QStringLiteral("not a record")));
}

void tst_KORBPayment::offeredPayments_data()
{
    QTest::addColumn<QString>("version");
    QTest::addColumn<bool>("discOrder");
    QTest::addColumn<QString>("deliveryType");
    QTest::addColumn<QList<int>>("types");
    // From the eight records, store pickup keeps the IDs 2, 1, 3 and 55, which are the types 3, 0,
    // 1 and 0. The unknown 55 is shown as pickup, so 0 comes twice. The records for mail, for disc
    // orders and of the model korb drop out.
    QTest::newRow("store pickup") << "1.2" << false << "2" << QList<int>{3, 0, 1, 0};
    // The same records for mail: the IDs 2, 6, 4, 3 and 55 give the types 3, 4, 2, 1 and 0.
    QTest::newRow("mail") << "1.2" << false << "1" << QList<int>{3, 4, 2, 1, 0};
    QTest::newRow("DHL: the 888 records only") << "1.2" << false << "3" << QList<int>{3, 1, 0};
    QTest::newRow("disc order on 1.2") << "1.2" << true << "2" << QList<int>{0};
    QTest::newRow("version 1 reads its own price model") << "1" << false << "2" << QList<int>{8};
}

void tst_KORBPayment::offeredPayments()
{
    QFETCH(QString, version);
    QFETCH(bool, discOrder);
    QFETCH(QString, deliveryType);
    QFETCH(QList<int>, types);
    KORBProtocol protocol;
    protocol.attributes()->insert(KORBVersionKey, version);
    protocol.setCDOrder(discOrder);
    // The delivery type is the lab's shipping ID as text. It is compared with each record's
    // shippingID, unless that is 888.
    protocol.attributes()->insert(KORBDeliveryTypeKey, deliveryType);
    protocol.setShopModel(paymentModel());
    QCOMPARE(ints(protocol.paymentInfoList()), types);
    QVERIFY(!protocol.shippingMethodPaymentList());
    // A lone record counts as a list of one; none gives none.
    protocol.setShopModel({{"paymentMethods", method(2, 888)}});
    // The lone record is an upload record of the model default, so version 1 and the disc order
    // offer nothing.
    QCOMPARE(ints(protocol.paymentInfoList()), version == "1" || discOrder ? QList<int>{} : QList<int>{3});
    protocol.setShopModel({});
    // The list is there but empty. Reading it through the arrow needs the optional to hold a value
    // even without a shop model.
    QVERIFY(protocol.paymentInfoList()->isEmpty());
}

// Follows one protocol through three choices. The chosen type and the lab's record of the method
// are kept apart: the type is stored in any case, the record changes only if the current shipping
// method offers it.
void tst_KORBPayment::paymentSelection()
{
    KORBProtocol protocol;
    protocol.attributes()->insert(KORBVersionKey, QStringLiteral("1.2"));
    protocol.setShopModel(paymentModel());
    protocol.attributes()->insert(KORBDeliveryTypeKey, QStringLiteral("1"));
    protocol.setPaymentType(TMSPaymentCashOnDelivery);
    QCOMPARE(protocol.attributes()->value(KORBPaymentTypeKey).toMap().value("paymentID").toInt(), 6);
    QCOMPARE(protocol.paymentType(), int(TMSPaymentCashOnDelivery));
    QCOMPARE(protocol.orderPaymentID(), 6);
    // Store pickup offers no cash on delivery: the method stays, the type is remembered.
    protocol.attributes()->insert(KORBDeliveryTypeKey, QStringLiteral("2"));
    // Debit has a record for mail alone, shipping ID 1, so with ID 2 none is found. The attribute
    // keeps cash on delivery, ID 6, while paymentType() already answers debit.
    protocol.setPaymentType(TMSPaymentDebit);
    QCOMPARE(protocol.attributes()->value(KORBPaymentTypeKey).toMap().value("paymentID").toInt(), 6);
    QCOMPARE(protocol.paymentType(), int(TMSPaymentDebit));
    protocol.setPaymentType(TMSPaymentInvoice);
    // Invoice fits any shipping method, so the record is replaced, and with it the fee: 150 cents
    // instead of the 390 of cash on delivery.
    QCOMPARE(protocol.attributes()->value(KORBPaymentTypeKey).toMap().value("paymentFees").toMap().value("price").toInt(), 150);
    QVERIFY(!protocol.formBasedPayment(TMSPaymentInvoice));
    QVERIFY(protocol.formBasedPayment(TMSPaymentCreditCardForm));
    QVERIFY(protocol.formBasedPayment(TMSPaymentPayPal));
    QVERIFY(!protocol.formBasedPayment(TMSPaymentNothingToPay));
}

// Version 1 falls back on invoice, ID 2, when nothing is to be paid. Version 1.2 has a payment
// type of its own for it, sent as ID 100, and sets the flag.
void tst_KORBPayment::zeroPayment_data()
{
    QTest::addColumn<QString>("version");
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("flag");
    QTest::addColumn<int>("paymentID");
    QTest::newRow("version 1 selects invoice") << "1" << int(TMSPaymentInvoice) << false << 2;
    QTest::newRow("version 1.2 has nothing to pay") << "1.2" << int(TMSPaymentNothingToPay) << true << 100;
}

void tst_KORBPayment::zeroPayment()
{
    QFETCH(QString, version);
    QFETCH(int, type);
    QFETCH(bool, flag);
    QFETCH(int, paymentID);
    KORBProtocol protocol;
    protocol.attributes()->insert(KORBVersionKey, version);
    QVariantMap model = paymentModel();
    // Invoice in both price models.
    model.insert("paymentMethods", model.value("paymentMethods").toList() << method(2, 888, 0, 150, "korb"));
    protocol.setShopModel(model);
    protocol.setUsesZeroPayment();
    QCOMPARE(protocol.paymentType(), type);
    QCOMPARE(protocol.usesZeroPayment(), flag);
    QCOMPARE(protocol.orderPaymentID(), paymentID);
    // A payment chosen afterwards is sent as chosen.
    protocol.setPaymentType(TMSPaymentInvoice);
    // Choosing a payment ends the state of nothing to pay, so the order carries ID 2 again and not
    // 100.
    QVERIFY(!protocol.usesZeroPayment());
    QCOMPARE(protocol.orderPaymentID(), 2);
}

void tst_KORBPayment::paymentDetails()
{
    KORBProtocol protocol;
    protocol.attributes()->insert(KORBVersionKey, QStringLiteral("1.2"));
    protocol.attributes()->insert(KORBDeliveryTypeKey, QStringLiteral("1"));
    protocol.setShopModel(paymentModel());
    // The program's field names, which are not the lab's: cvv, month and year come back as ccCode,
    // ccMonth and ccYear, holder and number keep their names, and the brand's name is replaced by
    // the shop model's record.
    const QVariantMap card{{"brand", "MASTERCARD"}, {"cvv", "123"},    {"month", "04"},
                           {"year", "2029"},        {"holder", "Anna"}, {"number", "5500000000000004"}};
    // The type is chosen before the data are given, since it decides what is kept: the same card
    // map is stored for a credit card and dropped for invoice below.
    protocol.setPaymentType(TMSPaymentCreditCard);
    protocol.setPaymentData(card);
    QVariantMap info = protocol.paymentInfo().value_or(QVariantMap());
    QCOMPARE(info.value("ccCode").toString(), QStringLiteral("123"));
    QCOMPARE(info.value("ccMonth").toString(), QStringLiteral("04"));
    QCOMPARE(info.value("ccYear").toString(), QStringLiteral("2029"));
    QCOMPARE(info.value("holder").toString(), QStringLiteral("Anna"));
    QCOMPARE(info.value("number").toString(), QStringLiteral("5500000000000004"));
    const QVariantMap ccBrand = info.value("ccBrand").toMap();
    QCOMPARE(ccBrand.value("ID").toLongLong(), 2);
    QCOMPARE(ccBrand.value("internationalTitle").toString(), QStringLiteral("Mastercard"));
    // A brand of another price model is no brand of this order.
    QVERIFY(!protocol.LM_TCreditCardBrandForName(QStringLiteral("AMEX")));

    protocol.setPaymentType(TMSPaymentDebit);
    protocol.setPaymentData({{"holder", "Anna"}, {"number", "5432109876"}, {"bankName", "Förde Bank"}, {"bankCode", "21050170"}});
    info = protocol.paymentInfo().value_or(QVariantMap());
    QCOMPARE(info.value("number").toString(), QStringLiteral("5432109876"));
    QCOMPARE(info.value("bankCode").toString(), QStringLiteral("21050170"));
    QCOMPARE(info.value("bankName").toString(), QStringLiteral("Förde Bank"));
    // The bank details replace the card's. No brand of the earlier card may be left in them.
    QVERIFY(!info.value("ccBrand").toMap().contains("ID"));

    // Invoice keeps no details; an empty map drops them.
    protocol.setPaymentType(TMSPaymentInvoice);
    protocol.setPaymentData(card);
    QVERIFY(!protocol.paymentInfo());
    protocol.setPaymentType(TMSPaymentCreditCard);
    protocol.setPaymentData(card);
    QVERIFY(protocol.paymentInfo());
    // The payment type stays a credit card, so it is the empty map alone that removes the details.
    protocol.setPaymentData({});
    QVERIFY(!protocol.paymentInfo());
}

void tst_KORBPayment::creditCards()
{
    KORBProtocol protocol;
    protocol.attributes()->insert(KORBVersionKey, QStringLiteral("1.2"));
    protocol.setShopModel(paymentModel());
    const QVariantList cards = protocol.creditCardList().value_or(QVariantList());
    // Two of the three brands, in the order of the shop model, as name and title for display. The
    // third belongs to another price model.
    QCOMPARE(cards, (QVariantList{QVariantMap{{"brand", "VISA"}, {"display_string", "Visa"}},
                                  QVariantMap{{"brand", "MASTERCARD"}, {"display_string", "Mastercard"}}}));
    // A single brand may come as a record without a list around it and counts as a list of one.
    protocol.setShopModel({{"creditCardBrands", brand(1, "VISA", "Visa")}});
    QCOMPARE(protocol.creditCardList()->size(), 1);
    protocol.setShopModel({{"creditCardBrands", QString()}});
    QVERIFY(protocol.creditCardList()->isEmpty());
}

// ---- Groups and fees

void tst_KORBPayment::mixingGroups_data()
{
    QTest::addColumn<QString>("group");
    QTest::addColumn<QStringList>("groups");
    // Classes 1 and 2 share mix id 5, class 3 mixes with all, 4 with itself only,
    // and class 9 (like the unknown group's class 0) is not in the shop model.
    QTest::newRow("prints") << "Prints" << QStringList{"PhotoBooks", "Poster", "Prints"};
    // The mix ID 888 works in both directions: photo books go with every group, and they appear in
    // every other row as well. The answers are sorted by name and include the group itself.
    QTest::newRow("photo books mix with all")
        << "PhotoBooks" << QStringList{"Calendars", "PhotoBooks", "Poster", "Prints", "Rivozovo"};
    QTest::newRow("own mix id") << "Rivozovo" << QStringList{"PhotoBooks", "Rivozovo"};
    QTest::newRow("two classes without a record mix") << "Calendars" << QStringList{"Calendars", "PhotoBooks"};
    QTest::newRow("a group without a class") << "Unknown" << QStringList{"Calendars", "PhotoBooks"};
}

void tst_KORBPayment::mixingGroups()
{
    QFETCH(QString, group);
    QFETCH(QStringList, groups);
    // Written before loadProtocolConfiguration(), which takes the groups and their classes from
    // this file. Without it no group would have a class and the rows could not differ.
    QVERIFY(testsupport::writeFile(m_edition->resources() + "/korb_xchg.xml", configuration("1.2")));
    KORBProtocol protocol;
    protocol.loadProtocolConfiguration(nullptr);
    auto productClass = [](int id, int mix) { return QVariantMap{{"productClassID", id}, {"classMixID", mix}}; };
    protocol.setShopModel({{"productClasses", QVariantList{productClass(1, 5), productClass(2, 5), productClass(3, 888),
                                                           productClass(4, 6)}}});
    QCOMPARE(protocol.canMixGroup(group).value_or(QStringList{"none"}), groups);
    QVERIFY(!protocol.canMixGroup(QString()));
}

void tst_KORBPayment::feesOfGroup_data()
{
    QTest::addColumn<int>("tag");
    QTest::addColumn<QVariant>("fees");
    const QVariantMap base{{TMSCartBase, 95}};
    // Builds the expected fees from a copy of the base fee of 95 cents, so that one row does not
    // alter the next.
    auto with = [&base](int shipping, bool multiple = false) {
        QVariantMap fees = base;
        fees.insert(TMSCartShipping, shipping);
        if (multiple)
            fees.insert("MultipleShippingFees", true);
        return QVariant(fees);
    };
    // The tags 0 to 3 stand for shipping in the program's order and lead to the lab's shipping IDs
    // 2, 1, 3 and 4.
    QTest::newRow("pickup: one price") << 0 << with(0);
    // The fee shown is that of the first tier, 590. A second tier that starts at 2 sets
    // MultipleShippingFees; in the row below it starts at 10 and the mark is missing.
    QTest::newRow("mail: a tier from 2 on") << 1 << with(590, true);
    QTest::newRow("DHL: tiers from 10 on") << 2 << with(690);
    // Shipping ID 4 has two records, but one is of the model default and the other of class 2.
    // Neither fits prints, so the shipping is 0 while the base fee stays.
    QTest::newRow("express: none for the class") << 3 << with(0);
    QTest::newRow("a tag outside 0 to 3") << 4 << QVariant();
    QTest::newRow("a negative tag") << -1 << QVariant();
}

void tst_KORBPayment::feesOfGroup()
{
    QFETCH(int, tag);
    QFETCH(QVariant, fees);
    QVERIFY(testsupport::writeFile(m_edition->resources() + "/korb_xchg.xml", configuration("1.2")));
    KORBProtocol protocol;
    protocol.loadProtocolConfiguration(nullptr);
    // The group fees are read in the upload price model of version 1, whatever the version.
    protocol.setShopModel(
        {{"shippingFees", QVariantList{shippingFee(2, 1, QVariantMap{{"price", 0}}, "korb"),
                                       shippingFee(1, 1, QVariantList{tier(0, 590), tier(2, 490)}, "korb"),
                                       shippingFee(3, 1, QVariantList{tier(0, 690), tier(10, 490)}, "korb"),
                                       shippingFee(4, 1, QVariantMap{{"price", 1990}}),
                                       shippingFee(4, 2, QVariantMap{{"price", 1990}}, "korb")}},
         {"baseFees", QVariantMap{{"priceModelID", "korb"}, {"productClassID", 1}, {"price", 95}}}});
    const std::optional<QVariantMap> answer = protocol.calculateFeesForGroup(TMSProductPrints, tag);
    // No answer becomes an invalid QVariant, which is what the rows with a tag out of range
    // expect.
    QCOMPARE(answer ? QVariant(*answer) : QVariant(), fees);
}

// ---- Local totals

void tst_KORBPayment::printsPrice()
{
    KORBProtocol protocol;
    const BRPrintsCartItemPtr item = orderPrints("Prints.9x13", {1, 2});
    QVERIFY(item);
    const BRProductPtr format = m_root->childForProductIDPath("Prints.9x13");
    // Three prints at 19 cents: one of the first picture and two of the second make 57. No
    // pictures or no format cost 0.
    QCOMPARE(protocol.calculatedPriceForPrints(printentries::toVariantList(item->imagesToOrder()), format), 57.0f);
    QCOMPARE(protocol.calculatedPriceForPrints({}, format), 0.0f);
    QCOMPARE(protocol.calculatedPriceForPrints(printentries::toVariantList(item->imagesToOrder()), BRProductPtr()), 0.0f);
}

// Prints to order and not to order, a poster; fees by class, payment by method.
void tst_KORBPayment::localTotals()
{
    KORBProtocol protocol;
    protocol.attributes()->insert(KORBVersionKey, QStringLiteral("1.2"));
    QVariantMap model = paymentModel();
    // The test sets no delivery type, so the records of shipping ID 2, store pickup, apply. Prints
    // would cost 490 and posters 590.
    model.insert("shippingFees", QVariantList{shippingFee(2, 1, QVariantList{tier(0, 490), tier(10, 390)}),
                                              shippingFee(2, 2, QVariantMap{{"price", 590}})});
    model.insert("baseFees", QVariantList{QVariantMap{{"priceModelID", Default}, {"productClassID", 1}, {"price", 95}},
                                          QVariantMap{{"priceModelID", Default}, {"productClassID", 2}, {"price", 150}}});
    protocol.setShopModel(model);
    protocol.setPaymentType(TMSPaymentInvoice);
    const BRPrintsCartItemPtr ordered = orderPrints("Prints.9x13", {1, 2});
    const BRPrintsCartItemPtr kept = orderPrints("Prints.10x15", {2}, false);
    const BRCartItemPtr poster = orderItem("Poster.A3", 2);
    const QVariantMap totals = protocol.calculateCart(m_cart).value_or(QVariantMap());
    // Prints in cents, the poster in currency units; prints not ordered are priced but not summed.
    QCOMPARE(ordered->price(), 57.0f);
    QCOMPARE(kept->price(), 58.0f);
    QCOMPARE(poster->price(), 19.8f);
    // 9.90 a poster is 990 cents, not 989.99994 cut to 989.
    QCOMPARE(totals.value(TMSCartProducts).toInt(), 57 + 2 * 990);
    // The dearest class sets the fee and the classes are not added up: 590 for the posters and not
    // 490 + 590. The base fee below follows the same rule, 150 and not 95 + 150.
    QCOMPARE(totals.value(TMSCartShipping).toInt(), 590);
    QCOMPARE(totals.value(TMSCartBase).toInt(), 150);
    QCOMPARE(totals.value(TMSCartPayment).toInt(), 150);
    QCOMPARE(totals.value(TMSCartCoupon).toInt(), 0);
    QCOMPARE(totals.value(TMSCartTotalWithoutPaymentAndCoupon).toInt(), 590 + 150 + 2037);
    // 150 + 590 + 150 + 2037 makes 2927. The line above leaves out the invoice fee and comes to
    // 2777.
    QCOMPARE(totals.value(TMSCartTotal).toInt(), 150 + 590 + 150 + 2037);
    // Totals computed locally are stored in the cart as well as returned. Those of the server are
    // only returned, as serverTotals() checks.
    QCOMPARE(m_cart->priceInfo(), totals);
    // An emptied format costs nothing.
    ordered->removeAllImages();
    protocol.calculateCart(m_cart);
    QCOMPARE(ordered->price(), 0.0f);
    // Only the two posters are left, 2 x 990. The price of the emptied format must be set back to
    // 0 and not stay at 57.
    QCOMPARE(m_cart->priceInfo().value(TMSCartProducts).toInt(), 1980);
}

void tst_KORBPayment::itemByItemCut()
{
    PricedKORBProtocol protocol;
    orderPrints("Prints.9x13", {1});
    orderPrints("Prints.10x15", {1});
    // Each line loses its fraction before the sum: 57.4 gives 57 and 10.7 gives 10, together 67.
    // Adding first would give 68.1 and so 68.
    protocol.printsPrices = {{path("Prints.9x13"), 57.4f}, {path("Prints.10x15"), 10.7f}};
    const QVariantMap totals = protocol.calculateCart(m_cart).value_or(QVariantMap());
    QCOMPARE(totals.value(TMSCartProducts).toInt(), 67);
}

void tst_KORBPayment::designedItemsSumAsTheirLines_data()
{
    QTest::addColumn<QVariantList>("tiers");
    QTest::addColumn<QList<int>>("counts");
    QTest::addColumn<int>("products");
    // The first tier starts at 1 and not at 0, so one piece has to find it as well. Twelve pieces
    // reach the second tier, 12 x 1795, and not a mix of two prices.
    const QVariantList fromOne{tier(1, 1995), tier(10, 1795), tier(50, 1595)};
    QTest::newRow("tiers from 1, one of a month") << fromOne << QList<int>{1} << 1995;
    QTest::newRow("tiers from 1, twelve of a month") << fromOne << QList<int>{12} << 12 * 1795;
    QTest::newRow("tiers from 1, two months") << fromOne << QList<int>{2, 3} << 5 * 1995;
    QTest::newRow("tiers from 0") << QVariantList{tier(0, 1495)} << QList<int>{2} << 2 * 1495;
}

// A desk calendar of a start month is a variant whose lab data are its
// parent's; the cart counts the variant. The products' sum prices each item
// as its line does, at the lab's tiers from one piece too.
void tst_KORBPayment::designedItemsSumAsTheirLines()
{
    QFETCH(QVariantList, tiers);
    QFETCH(QList<int>, counts);
    QFETCH(int, products);
    const BRProductPtr desk = product(product(m_root, QStringLiteral("Calendars")), QStringLiteral("Desk"));
    auto data = std::make_shared<LMKORBData>();
    data->setParameters({{"prices", tiers}, {"inputSourceID", 0}, {"productID", 302}, {"productClassID", 9}});
    data->setProduct(desk);
    desk->setProtocolData(data);
    // One month for each count of a row, so a row may hold at most two counts.
    const QStringList months{QStringLiteral("September"), QStringLiteral("October")};
    QList<BRCartItemPtr> items;
    for (qsizetype i = 0; i < counts.size(); ++i)
        items << orderItem(product(desk, months.at(i))->productIDPath(), counts.at(i));
    KORBProtocol protocol;
    const QVariantMap totals = protocol.calculateCart(m_cart).value_or(QVariantMap());
    qint64 lines = 0;
    // The line's price is a float in currency units, which cannot hold most cent values exactly.
    // It is therefore rounded to cents and not cut.
    for (const BRCartItemPtr &item : std::as_const(items))
        lines += std::llround((double(item->price()) + double(item->offset())) * 100.0);
    QCOMPARE(lines, qint64(products));
    QCOMPARE(totals.value(TMSCartProducts).toLongLong(), qint64(products));
    // No shop model is set, so there are no fees and the total equals the sum of the products.
    QCOMPARE(totals.value(TMSCartTotal).toLongLong(), qint64(products));
}

// Nothing in the cart, prints laid on a format but not put in: no fee of
// shipping, base or payment, and no total.
void tst_KORBPayment::emptyCartCostsNothing()
{
    KORBProtocol protocol;
    protocol.attributes()->insert(KORBVersionKey, QStringLiteral("1.2"));
    QVariantMap model = paymentModel();
    // The fees are set to real amounts, 490 and 95 cents besides 150 for the invoice. The zeros
    // below then come from the empty cart and not from missing records.
    model.insert("shippingFees", QVariantList{shippingFee(2, 1, QVariantMap{{"price", 490}})});
    model.insert("baseFees", QVariantList{QVariantMap{{"priceModelID", Default}, {"productClassID", 1}, {"price", 95}}});
    protocol.setShopModel(model);
    protocol.setShippingMethod(TMSShippingStorePickup);
    protocol.setPaymentType(TMSPaymentInvoice);
    const BRPrintsCartItemPtr laid = orderPrints("Prints.9x13", {2}, false);
    QVERIFY(m_cart->isEmpty());
    const QVariantMap totals = protocol.calculateCart(m_cart).value_or(QVariantMap());
    // The laid prints keep their price for the prints screen.
    QCOMPARE(laid->price(), 38.0f);
    for (const QString &key : {TMSCartProducts, TMSCartShipping, TMSCartBase, TMSCartPayment, TMSCartTotal})
        QVERIFY2(totals.value(key).toLongLong() == 0, qPrintable(key));
}

void tst_KORBPayment::couponAboveTotal_data()
{
    QTest::addColumn<bool>("used");
    QTest::addColumn<int>("coupon");
    QTest::addColumn<int>("total");
    // The total stops at 0: 3100 less 5000 does not become negative. A smaller coupon is simply
    // taken off, 3100 - 50 = 3050.
    QTest::newRow("above the total") << true << 5000 << 0;
    QTest::newRow("below the total") << true << 50 << 3100 - 50;
    QTest::newRow("not used") << false << 5000 << 3100;
}

void tst_KORBPayment::couponAboveTotal()
{
    QFETCH(bool, used);
    QFETCH(int, coupon);
    QFETCH(int, total);
    PricedKORBProtocol protocol;
    protocol.coupon = coupon;
    protocol.couponUsed = used;
    orderPrints("Prints.9x13", {1});
    protocol.printsPrices = {{path("Prints.9x13"), 3100.0f}};
    const QVariantMap totals = protocol.calculateCart(m_cart).value_or(QVariantMap());
    QCOMPARE(totals.value(TMSCartTotal).toInt(), total);
    // The coupon's value is reported even when it is not used; only the total tells whether it was
    // taken off.
    QCOMPARE(totals.value(TMSCartCoupon).toInt(), coupon);
    QCOMPARE(totals.value(TMSCartTotalWithoutPaymentAndCoupon).toInt(), 3100);
}

// ---- Server totals

void tst_KORBPayment::serverTotals()
{
    // The whole way through the lab: the cart is sent, the prices in the answer are written to the
    // cart's items, and the totals are returned. The request is then read for the fields that
    // decide the price.
    KORBProtocol protocol;
    QVERIFY(openAtLab(protocol));
    protocol.setShopModel(paymentModel());
    protocol.setPaymentType(TMSPaymentInvoice);
    const BRPrintsCartItemPtr prints = orderPrints("Prints.9x13", {1, 2});
    const BRCartItemPtr poster = orderItem("Poster.A3", 2);
    // A mark that no calculation here would produce. It is still there afterwards if the server's
    // totals are not stored.
    m_cart->setPriceInfo({{TMSCartTotal, 1}});
    const QVariantMap totals = protocol.calculateCart(m_cart).value_or(QVariantMap());
    // The lab's prices: 3 prints at 19 cents, 2 posters at 990; the store
    // pickup costs no shipping, base fee of class 1.
    QCOMPARE(prints->price(), 57.0f);
    QCOMPARE(poster->price(), 19.8f);
    QCOMPARE(totals.value(TMSCartProducts).toInt(), 57 + 1980);
    QCOMPARE(totals.value(TMSCartShipping).toInt(), 0);
    QCOMPARE(totals.value(TMSCartBase).toInt(), 95);
    QCOMPARE(totals.value(TMSCartPayment).toInt(), 150);
    QCOMPARE(totals.value(TMSCartTotalWithoutPaymentAndCoupon).toInt(), 2037 + 95);
    // 2037 for the products, 95 as base fee and 150 for the invoice make 2282. The tax below is
    // what remains after 1918 is taken from it, 364.
    QCOMPARE(totals.value(TMSCartTotal).toInt(), 2037 + 95 + 150);
    QCOMPARE(totals.value(TMSCartVATTotal).toInt(), 2282 - 1918);
    // The server's totals are handed back, not stored.
    QCOMPARE(m_cart->priceInfo(), (QVariantMap{{TMSCartTotal, 1}}));

    const QString body = korbtest::lastBody(m_lab);
    QVERIFY(body.contains("calculateCart"));
    // A line for each picture and one for the poster. The pattern matches the opening tag, with or
    // without attributes, and not the closing one, so each item counts once.
    QCOMPARE(body.count(QRegularExpression("<cartItems[ >]")), 3);
    // Both picture lines carry the ID of the same cart item, so the prices in the answer can be
    // brought together on it.
    QCOMPARE(body.count(QStringLiteral(">%1</itemID>").arg(KORBProtocol::cartObjectID(*prints))), 2);
    QCOMPARE(body.count(QStringLiteral(">%1</itemID>").arg(KORBProtocol::cartObjectID(*poster))), 1);
    QVERIFY(body.contains(QRegularExpression("<paymentID[^>]*>2</paymentID>")));
    QVERIFY(body.contains(QRegularExpression("<inputSourceID[^>]*>0</inputSourceID>")));
    QVERIFY(body.contains(QRegularExpression("<priceModelID[^>]*>default</priceModelID>")));
    QVERIFY(body.contains(QRegularExpression("<shippingID[^>]*>2</shippingID>")));

    // Nothing to pay: the payment id 100.
    protocol.setUsesZeroPayment();
    protocol.calculateCart(m_cart);
    QVERIFY(korbtest::lastBody(m_lab).contains(QRegularExpression("<paymentID[^>]*>100</paymentID>")));
}

void tst_KORBPayment::serverTotalsOnlyWhenAsked_data()
{
    QTest::addColumn<QString>("version");
    QTest::addColumn<bool>("editionAsks");
    QTest::addColumn<bool>("session");
    // Server totals need three things: version 1.2, the edition's key and an open session. Each
    // row takes one of them away.
    QTest::newRow("1.2 without the edition's key") << "1.2" << false << true;
    QTest::newRow("version 1") << "1" << true << true;
    QTest::newRow("no session") << "1.2" << true << false;
}

void tst_KORBPayment::serverTotalsOnlyWhenAsked()
{
    QFETCH(QString, version);
    QFETCH(bool, editionAsks);
    QFETCH(bool, session);
    KORBProtocol protocol;
    QVERIFY(openAtLab(protocol, editionAsks, session));
    // Changed after openAtLab(), which has set up the protocol as 1.2. In the row for version 1
    // the session is therefore open and only the version stands in the way.
    protocol.attributes()->insert(KORBVersionKey, version);
    orderPrints("Prints.9x13", {3});
    const qsizetype calls = FakeLab::shared().records(m_lab).size();
    const QVariantMap totals = protocol.calculateCart(m_cart).value_or(QVariantMap());
    // The number of the lab's records is unchanged, so no request was made. The totals come from
    // the local rules, 3 x 19 cents, and are stored in the cart.
    QCOMPARE(FakeLab::shared().records(m_lab).size(), calls);
    QCOMPARE(totals.value(TMSCartProducts).toInt(), 57);
    QCOMPARE(m_cart->priceInfo(), totals);
}

void tst_KORBPayment::serverStrayItem()
{
    KORBProtocol protocol;
    QVERIFY(openAtLab(protocol));
    // The lab's answer then names an item that is not in the cart. It has to be passed over
    // without touching the price of the real one.
    QVERIFY(FakeLab::shared().setSwitches(m_lab, {{"korb_cart_stray_item", true}}));
    const BRPrintsCartItemPtr prints = orderPrints("Prints.9x13", {3});
    const QVariantMap totals = protocol.calculateCart(m_cart).value_or(QVariantMap());
    QCOMPARE(prints->price(), 57.0f);
    QCOMPARE(totals.value(TMSCartProducts).toInt(), 57);
    QVERIFY(!KORBProtocol::cartItemWithID(m_cart, 987654321));
    // The ID may be a number or text, as it comes from a reply. An unknown one gives null, so the
    // caller must check before using the pointer.
    QCOMPARE(KORBProtocol::cartItemWithID(m_cart, QString::number(KORBProtocol::cartObjectID(*prints))), prints.get());
}

void tst_KORBPayment::serverFailureKeepsTotals()
{
    KORBProtocol protocol;
    QVERIFY(openAtLab(protocol));
    LMLog::sharedLogger()->setLogLevel(LMLog::Debug);
    QVERIFY(FakeLab::shared().setSwitches(m_lab, {{"korb_cart_error", true}}));
    const BRPrintsCartItemPtr prints = orderPrints("Prints.9x13", {3});
    // The price and the total are set to 12, which is not what three prints cost, so a local
    // calculation in place of the failed one would show.
    prints->setPrice(12);
    m_cart->setPriceInfo({{TMSCartTotal, 12}});
    ConsoleCapture console;
    const std::optional<QVariantMap> totals = protocol.calculateCart(m_cart);
    // A failure gives an empty map and not a missing value. The caller can tell it from real
    // totals, which have entries.
    QVERIFY(totals && totals->isEmpty());
    QCOMPARE(prints->price(), 12.0f);
    QCOMPARE(m_cart->priceInfo(), (QVariantMap{{TMSCartTotal, 12}}));
    const QString output = console.text();
    QVERIFY2(output.contains("could not calculate the cart (21)"), qPrintable(output));
}

// The lab's form page (here opened over plain HTTP; the order upload opens it over
// TLS) marks the payment made; a payment the lab holds open is a failure with its code.
void tst_KORBPayment::formPayment()
{
    KORBProtocol protocol;
    // Without a session there is no form to ask for, and the address is empty.
    QCOMPARE(protocol.formURLForPayment(TMSPaymentPayPal), QUrl());
    QVERIFY(openAtLab(protocol));
    const QUrl form = protocol.formURLForPayment(TMSPaymentPayPal);
    QVERIFY2(form.toString().startsWith(FakeLab::prefixed(FakeLab::shared().http(), m_lab) + "/korb/payform/"),
             qPrintable(form.toString()));
    Error error;
    QVERIFY(!protocol.formBasedPaymentMadeForOrder(&error));
    QCOMPARE(error.domain(), TMSErrorDomain);
    QCOMPARE(error.code(), 22);
    QCOMPARE(korbtest::openPage(form), 200L);
    // Cleared, so that the check below speaks of the second question and not of the code 22 left
    // by the first.
    error = Error();
    QVERIFY(protocol.formBasedPaymentMadeForOrder(&error));
    QVERIFY(error.isNull());
    // Asking again gives the same page and does not open a second payment.
    QCOMPARE(protocol.formURLForPayment(TMSPaymentPayPal), form);
    // The page has been opened, yet the lab now calls the payment open. The lab's answer decides,
    // not what was known before.
    QVERIFY(FakeLab::shared().setSwitches(m_lab, {{"korb_payment_open", true}}));
    QVERIFY(!protocol.formBasedPaymentMadeForOrder(&error));
    QCOMPARE(error.code(), 22);
}

void tst_KORBPayment::formAddressIsWebPage_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("tls");
    QTest::addColumn<bool>("answered");
    QTest::newRow("https") << "https://pay.example.org/form?order=7" << false << true;
    QTest::newRow("http") << "http://pay.example.org/form" << false << true;
    // Addresses with another scheme, or with none of a host, give an empty QUrl, so the caller has
    // nothing to open.
    QTest::newRow("file") << "file:///etc/passwd" << false << false;
    QTest::newRow("script") << "javascript:alert(1)" << false << false;
    QTest::newRow("ftp") << "ftp://pay.example.org/form" << false << false;
    QTest::newRow("no host") << "https:///form" << false << false;
    // The form takes card data: never less safe than the service that named it.
    QTest::newRow("https of a TLS service") << "https://pay.example.org/form?order=7" << true << true;
    // The same address is answered for a service over plain HTTP two groups above. It is the
    // service's TLS that rules it out here.
    QTest::newRow("http of a TLS service") << "http://pay.example.org/form" << true << false;
}

// The form's address goes to the browser: only a web page is answered.
void tst_KORBPayment::formAddressIsWebPage()
{
    QFETCH(QString, address);
    QFETCH(bool, tls);
    QFETCH(bool, answered);
    KORBProtocol protocol;
    if (tls) {
        // Called without a session, just for the edition. The CA file is set next, once the new
        // edition is in place, and the session is then opened over TLS.
        QVERIFY(openAtLab(protocol, true, false));
        BRPreferences::preferences()->setValue(FakeLab::shared().caFile(), LMHTTPExchange::CAFileSettingKey);
        QVERIFY(korbtest::openSession(protocol, m_lab, QStringLiteral("1.2"), FakeLab::shared().https()));
    } else {
        QVERIFY(openAtLab(protocol));
    }
    QVERIFY(FakeLab::shared().setSwitches(m_lab, {{"korb_payment_url", address}}));
    QCOMPARE(protocol.formURLForPayment(TMSPaymentCreditCardForm), answered ? QUrl(address) : QUrl());
}

// Card and bank data stay in memory: not on the console, in the log file or
// in any file of the caches, whatever the log level, nor in a cart calculation.
void tst_KORBPayment::secretsStayInMemory()
{
    KORBProtocol protocol;
    QVERIFY(openAtLab(protocol));
    LMLog::sharedLogger()->setLogLevel(LMLog::Trace);
    // Writing to a file is turned on, since the search through the caches at the end would
    // otherwise have no log to look at.
    LMLog::sharedLogger()->setLogToFile(true);
    ConsoleCapture console;
    protocol.setShopModel(paymentModel());
    orderPrints("Prints.9x13", {3});
    const QStringList secrets{"4111111111111111", "cvv-8q3", "5432109876", "21050170"};
    protocol.setPaymentType(TMSPaymentCreditCard);
    protocol.setPaymentData({{"brand", "VISA"}, {"number", secrets.at(0)}, {"cvv", secrets.at(1)}, {"holder", "Anna"}});
    // Payment details are held in the protocol during this call. The check after it finds the
    // payment ID 3, which proves that the card was the chosen method while the cart was sent.
    protocol.calculateCart(m_cart);
    // The lab's cart type has no field for them: they go with the order only.
    QVERIFY(korbtest::lastBody(m_lab).contains(QRegularExpression("<paymentID[^>]*>3</paymentID>")));
    // Debit is offered for mail only, so the shipping method has to change before it can be
    // chosen.
    protocol.attributes()->insert(KORBDeliveryTypeKey, QStringLiteral("1"));
    protocol.setPaymentType(TMSPaymentDebit);
    protocol.setPaymentData({{"holder", "Anna"}, {"number", secrets.at(2)}, {"bankCode", secrets.at(3)}});
    protocol.calculateCart(m_cart);
    QVERIFY(korbtest::lastBody(m_lab).contains(QRegularExpression("<paymentID[^>]*>4</paymentID>")));
    protocol.closeSession(nullptr);
    // Read before the logger is released, while the capture still has all the output of both
    // calculations and of closing the session.
    const QString output = console.text();
    LMLog::releaseSharedLogger();
    // Shows that the logging was really on. Without this line a silent logger would let the search
    // for secrets pass with nothing searched.
    QVERIFY2(output.contains("Cart calculated with response="), "the totals were logged");
    QString requests;
    for (const QVariant &record : FakeLab::shared().records(m_lab))
        requests += record.toMap().value(QStringLiteral("body")).toString();
    for (const QString &secret : secrets) {
        QVERIFY2(!output.contains(secret), qPrintable(secret));
        QVERIFY2(!requests.contains(secret), qPrintable(secret));
    }
    int files = 0;
    // For a folder path without a slash at its end, absolutePath() gives the folder above it, so
    // the search also covers what lies beside the caches.
    const QStringList found =
        testsupport::secretsInFiles(QFileInfo(LMFileFormats::cachesDirectory()).absolutePath(), secrets, &files);
    QVERIFY2(found.isEmpty(), qPrintable(found.join(u'\n')));
    // The counterpart of the check on the console: no finds mean something only if at least one
    // file was read.
    QVERIFY2(files > 0, "the log was searched");
}

// Supplies main() and runs the test class. The moc file follows because the Q_OBJECT class is
// declared in this source file.
QTEST_MAIN(tst_KORBPayment)
#include "tst_KORBPayment.moc"
