/*
 * Checks how price data for print products turns into prices and fees. The helpers build a small
 * product tree, hang an LMKORBData with price tiers on a node and put pieces into the shared cart.
 * The tests then ask the data object for piece prices, offsets and tier limits, several of which
 * depend on what the cart holds. Another group feeds a shop model to KORBProtocol and reads
 * shipping, base and payment fees from it. Prices go in as whole hundredths; LMKORBData gives them
 * back as float units (50 becomes 0.5), while KORBProtocol stays in hundredths.
 */
#include "protocols/korb/KORBProtocol.h"
#include "protocols/korb/LMKORBData.h"

#include "helpers/LMLog.h"
#include "model/cart/BRCartItem.h"
#include "model/cart/BRShoppingCart.h"
#include "model/product/BRProduct.h"
#include "support/TestSupport.h"

#include <QtTest/QtTest>

namespace {

// Entries of "more" are merged last, so a "quantity" or "price" in it would replace the one passed
// as an argument.
QVariantMap tier(int quantity, int price, const QVariantMap &more = {})
{
    QVariantMap entry{{QStringLiteral("quantity"), quantity}, {QStringLiteral("price"), price}};
    entry.insert(more);
    return entry;
}

// The id is written after the attributes are copied, so it wins over an id among them. The parent
// gets the node as a child, which is what gives it a path such as Prints.9x13.
BRProductPtr product(const BRProductPtr &parent, const QString &id, const QVariantMap &attributes = {})
{
    const BRProductPtr node = BRProduct::create();
    QVariantMap all = attributes;
    all.insert(BRProduct::IDKey, id);
    node->setAttributes(all);
    parent->addChild(node);
    return node;
}

// The link is made in both directions: the data learns its product, and the node holds the data.
// The returned pointer shares ownership, so a test can query the same object the node uses.
std::shared_ptr<LMKORBData> attach(const BRProductPtr &node, const QVariant &prices, int inputSource = 0)
{
    auto data = std::make_shared<LMKORBData>();
    data->setParameters({{QStringLiteral("prices"), prices}, {QStringLiteral("inputSourceID"), inputSource}});
    data->setProduct(node);
    node->setProtocolData(data);
    return data;
}

// Pieces go into the process-wide cart, the same one the price lookups count from, so this has to
// run before the lookup that should see them.
void putIntoCart(const BRProductPtr &node, int count)
{
    const BRCartItemPtr item = BRCartItem::create();
    item->setProduct(node);
    item->setCount(count);
    BRShoppingCart::sharedShoppingCart()->addItem(item);
}

} // namespace

// QtTest runs the private slots as tests; a slot with the suffix _data supplies the rows for its
// namesake. init() and cleanup() run around each row, so no row sees the cart pieces of the one
// before.
class tst_LMKORBData : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void piecePrice_data();
    void piecePrice();
    void noPriceIsLogged();
    void dataFedTwice();
    void priceTiers();
    void pocketProductWithoutPieces();
    void pocketProductOffset();
    void pocketPrintsNeverCostBelowNothing_data();
    void pocketPrintsNeverCostBelowNothing();
    void sizeAndResolution();
    void fees_data();
    void fees();
    void baseAndPaymentFees();

private:
    BRProductPtr m_root;
    // Owned by the test object: created in init() and deleted in cleanup().
    TemporaryHome *m_home = nullptr;
};

void tst_LMKORBData::init()
{
    m_home = new TemporaryHome;
    BRShoppingCart::resetForTests();
    m_root = BRProduct::create();
    m_root->setAttributes({{BRProduct::IDKey, QStringLiteral("root")}});
}

// The logger is released while the temporary home still exists, and the home is deleted last.
// Clearing the pointer keeps a deleted home from being reached through it.
void tst_LMKORBData::cleanup()
{
    BRShoppingCart::resetForTests();
    m_root.reset();
    LMLog::releaseSharedLogger();
    delete m_home;
    m_home = nullptr;
}

void tst_LMKORBData::piecePrice_data()
{
    QTest::addColumn<QVariantList>("prices");
    QTest::addColumn<int>("pieces");
    QTest::addColumn<bool>("alone");
    QTest::addColumn<bool>("forCD");
    // QtTest compares the type of each streamed value with its column, so the rows need the f
    // suffix; a plain 0.5 would be a double and not match.
    QTest::addColumn<float>("price");

    // 5 pieces reach only the tier at 1 (50, so 0.5); 12 pieces also reach the tier at 10, and the
    // highest tier reached gives 40, so 0.4.
    const QVariantList tiers{tier(1, 50), tier(10, 40)};
    QTest::newRow("5 pieces at tiers 1 and 10") << tiers << 5 << true << false << 0.5f;
    QTest::newRow("12 pieces at tiers 1 and 10") << tiers << 12 << true << false << 0.4f;
    // A piece not in the cart costs what one would: a lab's tiers from one
    // piece price it, where none applies to no pieces.
    QTest::newRow("none in the cart: the first piece's tier") << tiers << 0 << true << false << 0.5f;
    QTest::newRow("none in the cart: the tier of one piece") << QVariantList{tier(0, 55), tier(1, 50)} << 0 << true
                                                             << false << 0.5f;
    // One piece does not reach the tier at 10, so the tier at 0 applies: 55 becomes 0.55.
    QTest::newRow("none in the cart: the tier at 0") << QVariantList{tier(0, 55), tier(10, 50)} << 0 << true << false
                                                     << 0.55f;
    // Both entries start at one piece. The exclusive one gives 0.3 while its product is alone in
    // the cart; with another product beside it the lookup passes it over and takes 50.
    const QVariantList exclusive{tier(1, 30, {{QStringLiteral("exclusive"), QStringLiteral("true")}}), tier(1, 50)};
    QTest::newRow("exclusive entry, alone in the cart") << exclusive << 1 << true << false << 0.3f;
    QTest::newRow("exclusive entry, not alone") << exclusive << 1 << false << false << 0.5f;
    // With only default entries, a disc lookup ignores the 12 pieces in the cart: it takes the
    // tier at 0 (45), not the tier at 10 (40).
    QTest::newRow("disc price without korb_cd falls back to default at 0")
        << QVariantList{tier(0, 45), tier(10, 40)} << 12 << true << true << 0.45f;
}

void tst_LMKORBData::piecePrice()
{
    QFETCH(QVariantList, prices);
    QFETCH(int, pieces);
    QFETCH(bool, alone);
    QFETCH(bool, forCD);
    QFETCH(float, price);
    const BRProductPtr prints = product(m_root, QStringLiteral("Prints"));
    const BRProductPtr format = product(prints, QStringLiteral("9x13"));
    const auto data = attach(format, prices);
    // For rows with 0 pieces the cart stays empty, instead of holding an item with a count of
    // zero.
    if (pieces > 0)
        putIntoCart(format, pieces);
    // The poster has no price data; it is there just to end the exclusive state of the format.
    if (!alone)
        putIntoCart(product(m_root, QStringLiteral("Poster")), 1);
    QCOMPARE(data->defaultPriceForProduct(format.get(), forCD), price);
}

// A lone tier from 5 pieces matches neither zero pieces nor one, so the price falls back to 0 and
// the direct lookup gives an invalid QVariant. The logged name is the path below the root, joined
// with a dot.
void tst_LMKORBData::noPriceIsLogged()
{
    const BRProductPtr format = product(product(m_root, QStringLiteral("Prints")), QStringLiteral("9x13"));
    const auto data = attach(format, QVariantList{tier(5, 50)});
    // The capture has to exist before the lookups, or their message would be missed.
    ConsoleCapture console;
    QCOMPARE(data->defaultPrice(), 0.0f);
    QVERIFY(!data->priceInfo(QVariantMap{{QStringLiteral("price_type"), QStringLiteral("default")},
                                         {QStringLiteral("quantity"), 0}})
                 .isValid());
    const QString text = console.text();
    QVERIFY2(text.contains(QStringLiteral("No price for product Prints.9x13")), qPrintable(text));
}

// Feeding data a second time adds to the first feed instead of wiping it: the disc price from the
// first call survives next to the default tiers from the second. The calls also mix a bare map
// with a list, and a textual source ID with a number.
void tst_LMKORBData::dataFedTwice()
{
    const BRProductPtr format = product(product(m_root, QStringLiteral("Prints")), QStringLiteral("9x13"));
    auto data = std::make_shared<LMKORBData>();
    data->setParameters({{QStringLiteral("prices"), tier(0, 17)},
                         {QStringLiteral("inputSourceID"), QStringLiteral("1")},
                         {QStringLiteral("abstractName"), QStringLiteral("disc")}});
    data->setParameters({{QStringLiteral("prices"), QVariantList{tier(0, 19), tier(100, 15)}},
                         {QStringLiteral("inputSourceID"), 2},
                         {QStringLiteral("printWidth"), QStringLiteral("89")}});
    data->setProduct(format);
    format->setProtocolData(data);
    const QVariantMap parameters = data->parameters();
    // Both keys are used up while the data is taken in and do not show among the stored
    // parameters.
    QVERIFY(!parameters.contains(QStringLiteral("inputSourceID")));
    QVERIFY(!parameters.contains(QStringLiteral("abstractName")));
    const QVariantList prices = parameters.value(QStringLiteral("prices")).toList();
    QCOMPARE(prices.size(), 3);
    QStringList types;
    QList<int> amounts;
    for (const QVariant &entry : prices) {
        types << entry.toMap().value(QStringLiteral("price_type")).toString();
        amounts << entry.toMap().value(QStringLiteral("price")).toInt();
    }
    // The default entries come first although they were fed last; 17 from the first feed is now
    // typed korb_cd.
    QCOMPARE(types, (QStringList{"default", "default", "korb_cd"}));
    QCOMPARE(amounts, (QList<int>{19, 15, 17}));
    // 120 pieces pass the tier at 100, so prints cost 0.15, while the disc price stays at 0.17.
    putIntoCart(format, 120);
    QCOMPARE(data->defaultPriceForProduct(format.get(), true), 0.17f);
    QCOMPARE(data->defaultPriceForProduct(format.get(), false), 0.15f);
    // Only the two default entries count here, not the korb_cd one.
    QCOMPARE(data->numberOfPrices(), 2);
}

void tst_LMKORBData::priceTiers()
{
    const BRProductPtr format = product(m_root, QStringLiteral("Prints"));
    const auto data = attach(format, QVariantList{tier(1, 50), tier(1, 48), tier(10, 40)});
    // The count includes both entries at quantity 1, but numbering by quantity treats them as one
    // step: number 1 is 1 and number 2 is already 10. Number 0 gives -1, and a number past the
    // last step gives 300000 as the upper bound.
    QCOMPARE(data->numberOfPrices(), 3);
    QCOMPARE(data->quantityForPriceNumber(0), -1);
    QCOMPARE(data->quantityForPriceNumber(1), 1);
    QCOMPARE(data->quantityForPriceNumber(2), 10);
    QCOMPARE(data->quantityForPriceNumber(3), 300000);
    // The first of two tiers at one quantity wins.
    QCOMPARE(data->defaultPriceForExclusivlyOrderedProductOfQuantity(1), 0.5f);
    QCOMPARE(data->defaultPriceForExclusivlyOrderedProductOfQuantity(10), 0.4f);
}

// With no pocket in the cart no offset is charged, yet the lookup has a side effect: it stores how
// many prints the pocket covers, here 25 - 1 = 24. Asking for 30 pieces directly bypasses the cart
// and finds the tier at 25, so 2.99.
void tst_LMKORBData::pocketProductWithoutPieces()
{
    const BRProductPtr pocket = product(m_root, QStringLiteral("Pocket"), {{QStringLiteral("is_pocket"), QStringLiteral("1")}});
    const auto data = attach(pocket, QVariantList{tier(0, 9, {{QStringLiteral("offset"), 199}}),
                                                  tier(25, 7, {{QStringLiteral("offset"), 299}})});
    QCOMPARE(data->offsetPriceForProduct(pocket.get()), 0.0f);
    // The lookup still set the covered quantity: up to the next tier.
    QCOMPARE(data->coveredByPocket(), 24);
    QCOMPARE(data->offsetPriceForExclusivlyOrderedProductOfQuantity(30), 2.99f);
}

void tst_LMKORBData::pocketProductOffset()
{
    const BRProductPtr pocket = product(m_root, QStringLiteral("Pocket"), {{QStringLiteral("is_pocket"), QStringLiteral("1")}});
    const BRProductPtr plain = product(m_root, QStringLiteral("Plain"));
    const auto data = attach(pocket, QVariantList{tier(0, 9, {{QStringLiteral("offset"), 199}}),
                                                  tier(25, 7, {{QStringLiteral("offset"), 299}})});
    putIntoCart(pocket, 30);
    QCOMPARE(data->offsetPriceForProduct(pocket.get()), 2.99f);
    // No tier above 30: the tier's own quantity.
    QCOMPARE(data->coveredByPocket(), 24);
    // A product without pocket attribute, price data or pieces has no offset.
    QCOMPARE(data->offsetPriceForProduct(plain.get()), 0.0f);
}

void tst_LMKORBData::pocketPrintsNeverCostBelowNothing_data()
{
    QTest::addColumn<int>("prints");
    QTest::addColumn<float>("cents");
    QTest::newRow("none yet") << 0 << 0.0f;
    QTest::newRow("fewer than the pocket covers") << 3 << 0.0f;
    QTest::newRow("as many as it covers") << 24 << 0.0f;
    QTest::newRow("six more") << 30 << 54.0f;
}

// The pocket's offset price covers its first prints; fewer prints than that
// are covered too and never make the format's price negative.
void tst_LMKORBData::pocketPrintsNeverCostBelowNothing()
{
    QFETCH(int, prints);
    QFETCH(float, cents);
    const BRProductPtr pocket = product(m_root, QStringLiteral("Pocket"), {{QStringLiteral("is_pocket"), QStringLiteral("1")}});
    const auto data = attach(pocket, QVariantList{tier(0, 9, {{QStringLiteral("offset"), 199}}),
                                                  tier(25, 7, {{QStringLiteral("offset"), 299}})});
    // Called for its side effect: it stores the covered quantity that the price calculation below
    // subtracts.
    data->offsetPriceForProduct(pocket.get());
    QCOMPARE(data->coveredByPocket(), 24);
    KORBProtocol protocol;
    // Zero prints are passed as an empty list, not as an entry with count 0.
    const QVariantList entries = prints ? QVariantList{QVariantMap{{QStringLiteral("count"), prints}}} : QVariantList();
    // The cart is empty, so the print price is 9 from the tier at 0. For 30 prints, 30 - 24 = 6
    // are charged: 6 * 9 = 54. For 3 prints the difference would be -21, which must count as zero
    // instead of giving -189.
    QCOMPARE(protocol.calculatedPriceForPrints(entries, pocket), cents);
}

// Before any parameters arrive the size is 0 x 0. Numbers may come as a long, as text or as a
// double and are converted on reading.
void tst_LMKORBData::sizeAndResolution()
{
    auto data = std::make_shared<LMKORBData>();
    QCOMPARE(data->pictureSize(), QSizeF(0, 0));
    data->setParameters({{QStringLiteral("printDotsPerMM"), qlonglong(12)},
                         {QStringLiteral("printWidth"), QStringLiteral("89")},
                         {QStringLiteral("printHeight"), 127.0}});
    QCOMPARE(data->dotsPerMm(), 12);
    QCOMPARE(data->pictureSize(), QSizeF(89, 127));
}

void tst_LMKORBData::fees_data()
{
    // The column holds a QVariant because the fees may be a list, a single map or text; each row
    // therefore wraps its value explicitly to match the column type.
    QTest::addColumn<QVariant>("shippingFees");
    QTest::addColumn<int>("quantity");
    QTest::addColumn<int>("fee");

    // The defaults match what fees() asks for, shipping 2 and class 1, so a row changes just the
    // part it wants to mismatch. The shipping ID is text and the class a number, as both forms
    // must compare equal to the int arguments.
    auto entry = [](const QVariant &prices, int shipping = 2, int productClass = 1) {
        return QVariantMap{{QStringLiteral("priceModelID"), QStringLiteral("default")},
                           {QStringLiteral("shippingID"), QString::number(shipping)},
                           {QStringLiteral("productClassID"), productClass},
                           {QStringLiteral("prices"), prices}};
    };
    const QVariantList sorted{tier(0, 490), tier(10, 390), tier(50, 0)};
    // The same tiers in another order must give the same fees: the lookup goes by the highest
    // quantity reached, not by position.
    const QVariantList shuffled{tier(50, 0), tier(0, 490), tier(10, 390)};
    QTest::newRow("tiers, 5") << QVariant(QVariantList{entry(sorted)}) << 5 << 490;
    QTest::newRow("tiers, 10") << QVariant(QVariantList{entry(sorted)}) << 10 << 390;
    QTest::newRow("tiers, 80") << QVariant(QVariantList{entry(sorted)}) << 80 << 0;
    QTest::newRow("out of order, 5") << QVariant(QVariantList{entry(shuffled)}) << 5 << 490;
    QTest::newRow("out of order, 10") << QVariant(QVariantList{entry(shuffled)}) << 10 << 390;
    QTest::newRow("out of order, 80") << QVariant(QVariantList{entry(shuffled)}) << 80 << 0;
    // 5 reaches neither 10 nor 50, so no tier applies and the first listed one, 390, is charged
    // instead of nothing.
    QTest::newRow("smallest tier above the quantity: first as listed")
        << QVariant(QVariantList{entry(QVariantList{tier(10, 390), tier(50, 0)})}) << 5 << 390;
    QTest::newRow("first of two equal entries")
        << QVariant(QVariantList{entry(QVariantMap{{"price", 590}}), entry(QVariantMap{{"price", 100}})}) << 1 << 590;
    QTest::newRow("a lone entry with one price") << QVariant(entry(QVariantMap{{"price", 590}})) << 1 << 590;
    QTest::newRow("no entry of that class") << QVariant(QVariantList{entry(sorted, 2, 7)}) << 5 << 0;
    QTest::newRow("no entry of that shipping method") << QVariant(QVariantList{entry(sorted, 1)}) << 5 << 0;
    QTest::newRow("fees as text") << QVariant(QStringLiteral("")) << 5 << 0;
}

void tst_LMKORBData::fees()
{
    QFETCH(QVariant, shippingFees);
    QFETCH(int, quantity);
    QFETCH(int, fee);
    KORBProtocol protocol;
    protocol.setShopModel({{QStringLiteral("shippingFees"), shippingFees}});
    QCOMPARE(protocol.shippingFeeForShippingID(2, 1, QStringLiteral("default"), quantity), fee);
}

// The base entry names no shipping method and no tiers, so shipping 9 with quantity 1000 still
// costs 95. A different product class or price model finds no entry and gives 0.
void tst_LMKORBData::baseAndPaymentFees()
{
    KORBProtocol protocol;
    const QVariantMap base{{QStringLiteral("priceModelID"), QStringLiteral("default")},
                           {QStringLiteral("productClassID"), QStringLiteral("1")},
                           {QStringLiteral("price"), 95}};
    protocol.setShopModel({{QStringLiteral("baseFees"), base}});
    QCOMPARE(protocol.baseFeeForShippingID(9, 1, QStringLiteral("default"), 1000), 95);
    QCOMPARE(protocol.baseFeeForShippingID(2, 2, QStringLiteral("default"), 1), 0);
    QCOMPARE(protocol.baseFeeForShippingID(2, 1, QStringLiteral("korb"), 1), 0);
    protocol.setShopModel({{QStringLiteral("baseFees"), QStringLiteral("")}});
    QCOMPARE(protocol.baseFeeForShippingID(2, 1, QStringLiteral("default"), 1), 0);

    const QVariantMap fee{{QStringLiteral("price"), 150}};
    QCOMPARE(KORBProtocol::paymentFeeForPayment(QVariantMap{{QStringLiteral("paymentFees"), fee}}), 150);
    // Unlike shipping fees, payment fees are read only from a bare map: the same fee inside a list
    // yields 0.
    QCOMPARE(KORBProtocol::paymentFeeForPayment(QVariantMap{{QStringLiteral("paymentFees"), QVariantList{fee}}}), 0);
    QCOMPARE(KORBProtocol::paymentFeeForPayment(QVariantMap{{QStringLiteral("paymentFees"), QStringLiteral("")}}), 0);
    QCOMPARE(KORBProtocol::paymentFeeForPayment(QVariant()), 0);
}

// The class is declared in a .cpp, so the moc output has to be included after it for the Q_OBJECT
// code to be built.
QTEST_MAIN(tst_LMKORBData)
#include "tst_LMKORBData.moc"
