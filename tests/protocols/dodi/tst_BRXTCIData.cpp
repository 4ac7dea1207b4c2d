/*
 * Feeds small article and threshold texts to BRXTCIData and checks the prices, levels and sizes it
 * reads from them. A quantity is turned into a discount level by the transfer list's thresholds,
 * and the level, together with delivery type and input source, selects a price element of the
 * article. Most rows come from the two sample texts below, which also hold decoy elements that a
 * reader must pass over. No lab and no files are involved.
 */
#include "protocols/dodi/BRXTCIData.h"

#include "helpers/LMLog.h"
#include "helpers/XMLTree.h"
#include "model/cart/BRShoppingCart.h"
#include "model/product/BRProduct.h"
#include "support/TestSupport.h"

#include <QtTest>

namespace {

// The parsed tree is a document node, so the element itself is its first child. Text that does not
// parse gives null.
XMLTreePtr element(const QString &xml)
{
    const XMLTreePtr document = XMLTree::treeWithData(xml.toUtf8());
    return document ? document->childAtIndex(0) : nullptr;
}

// The "other" element is a decoy: were its name not checked, a quantity of 9 would pass its 5 and
// give level 3 where level 0 is expected.
const QString kThresholds = QStringLiteral(
    "<content><homog_min level=\"1\">10</homog_min><other level=\"3\">5</other><homog_min level=\"2\">50</homog_min></content>");

// The "note" is a decoy placed before the real level 1 price: taken for a price, it would give
// article X and 0.01 where A1 and 7.9 are expected. Input source 1 has a price for level 0 alone.
const QString kArticle = QStringLiteral(
    "<article format_id=\"P10\"><size dots_per_mm=\"12\" width=\"102\" height=\"152\"/><prices>"
    "<price delivery_type=\"0\" input_source=\"0\" discount_level=\"0\" art_id=\"A0\" price=\"990\"/>"
    "<note delivery_type=\"0\" input_source=\"0\" discount_level=\"1\" art_id=\"X\" price=\"1\"/>"
    "<price delivery_type=\"0\" input_source=\"0\" discount_level=\"1\" art_id=\"A1\" price=\"790\"/>"
    "<price delivery_type=\"0\" input_source=\"0\" discount_level=\"2\" art_id=\"A2\" price=\"590\"/>"
    "<price delivery_type=\"0\" input_source=\"1\" discount_level=\"0\" art_id=\"D0\" price=\"890\"/>"
    "</prices></article>");

std::shared_ptr<BRXTCIData> data(const QString &article, const QString &transfers = kThresholds)
{
    auto result = std::make_shared<BRXTCIData>();
    result->setXMLTree(element(article));
    result->setTransferData(element(transfers));
    return result;
}

} // namespace

class tst_BRXTCIData : public QObject
{
    Q_OBJECT

private slots:
    void levelsFollowThresholds_data();
    void levelsFollowThresholds();
    void quantitiesOfPriceNumbers_data();
    void quantitiesOfPriceNumbers();
    void pricesByQuantity_data();
    void pricesByQuantity();
    void priceInfoNeedsEverySelector_data();
    void priceInfoNeedsEverySelector();
    void sizeAndResolution();
    void cartQuantityChoosesLevel();
};

void tst_BRXTCIData::levelsFollowThresholds_data()
{
    QTest::addColumn<QString>("transfers");
    QTest::addColumn<int>("quantity");
    QTest::addColumn<int>("level");
    // A threshold counts from its own number on: 9 is still level 0, 10 is level 1. Above the last
    // threshold the highest level stays, so 5000 gives 2 like 50.
    QTest::newRow("1") << kThresholds << 1 << 0;
    QTest::newRow("9") << kThresholds << 9 << 0;
    QTest::newRow("10") << kThresholds << 10 << 1;
    QTest::newRow("49") << kThresholds << 49 << 1;
    QTest::newRow("50") << kThresholds << 50 << 2;
    QTest::newRow("5000") << kThresholds << 5000 << 2;
    QTest::newRow("equal minima: the first wins")
        << "<content><homog_min level=\"4\">10</homog_min><homog_min level=\"5\">10</homog_min></content>" << 12 << 4;
    QTest::newRow("no thresholds") << "<content/>" << 100 << 0;
}

void tst_BRXTCIData::levelsFollowThresholds()
{
    QFETCH(QString, transfers);
    QFETCH(int, quantity);
    QFETCH(int, level);
    QCOMPARE(data(kArticle, transfers)->levelForQuantity(quantity), level);
}

void tst_BRXTCIData::quantitiesOfPriceNumbers_data()
{
    QTest::addColumn<QString>("transfers");
    QTest::newRow("levels above the first") << kThresholds;
    // A lab that writes its first level out, from one piece, lists no more tiers for it.
    QTest::newRow("tiers from 1") << QStringLiteral("<content><homog_min level=\"0\">1</homog_min>"
                                                    "<homog_min level=\"1\">10</homog_min><homog_min level=\"2\">50</homog_min></content>");
}

void tst_BRXTCIData::quantitiesOfPriceNumbers()
{
    QFETCH(QString, transfers);
    const auto prices = data(kArticle, transfers);
    // Price numbers start at 1. The default list names two thresholds yet has three prices, since
    // the price from one piece comes on top; the other list writes that tier out and must still
    // give three. Number 4 is past the end and gives 0.
    QCOMPARE(prices->numberOfPrices(), 3);
    QCOMPARE(prices->quantityForPriceNumber(1), 1);
    QCOMPARE(prices->quantityForPriceNumber(2), 10);
    QCOMPARE(prices->quantityForPriceNumber(3), 50);
    QCOMPARE(prices->quantityForPriceNumber(4), 0);
    // Without a transfer list there is the one price.
    BRXTCIData bare;
    QCOMPARE(bare.numberOfPrices(), 1);
}

void tst_BRXTCIData::pricesByQuantity_data()
{
    QTest::addColumn<QString>("article");
    QTest::addColumn<int>("quantity");
    QTest::addColumn<float>("price");
    QTest::newRow("990 cents read 9.9") << kArticle << 1 << 9.9f;
    QTest::newRow("level 1") << kArticle << 10 << 7.9f;
    QTest::newRow("level 2") << kArticle << 60 << 5.9f;
    // Delivery type 0 is looked for first and type 1 after it, so 1250 is found here and reads
    // 12.5. The next row has type 2, which neither lookup matches, and the price is 0.
    QTest::newRow("only delivery type 1: the second lookup")
        << "<article><prices><price delivery_type=\"1\" input_source=\"0\" discount_level=\"0\" art_id=\"M\" price=\"1250\"/></prices></article>"
        << 1 << 12.5f;
    QTest::newRow("no matching price")
        << "<article><prices><price delivery_type=\"2\" input_source=\"0\" discount_level=\"0\" art_id=\"M\" price=\"1250\"/></prices></article>"
        << 1 << 0.0f;
    QTest::newRow("no prices") << "<article/>" << 1 << 0.0f;
}

void tst_BRXTCIData::pricesByQuantity()
{
    QFETCH(QString, article);
    QFETCH(int, quantity);
    QFETCH(float, price);
    // At the Warn level the missing-price message reaches the console, where the capture can see
    // it.
    LMLog::sharedLogger()->setLogLevel(LMLog::Warn);
    ConsoleCapture console;
    QCOMPARE(data(article)->defaultPriceForExclusivlyOrderedProductOfQuantity(quantity), price);
    // Only a missing price is worth a warning.
    QCOMPARE(console.text().contains("WARNING : No Price found"), price == 0.0f);
    // Drops the logger along with the level set above, so that the next row starts with a new one.
    LMLog::releaseSharedLogger();
}

void tst_BRXTCIData::priceInfoNeedsEverySelector_data()
{
    QTest::addColumn<QVariantMap>("selection");
    QTest::addColumn<QVariantMap>("info");
    const QVariantMap online{{DODIDeliveryType, "0"}, {DODIInputSource, "0"}, {DODIDiscountLevel, "1"}};
    QTest::newRow("online level 1") << online << QVariantMap{{DODIPriceArtID, "A1"}, {DODIPrice, "790"}};
    QTest::newRow("disc") << QVariantMap{{DODIDeliveryType, "0"}, {DODIInputSource, "1"}, {DODIDiscountLevel, "0"}}
                          << QVariantMap{{DODIPriceArtID, "D0"}, {DODIPrice, "890"}};
    QVariantMap withoutLevel = online;
    withoutLevel.remove(DODIDiscountLevel);
    QTest::newRow("selector missing") << withoutLevel << QVariantMap();
    // "01" equals "1" as a number but not as text, so no price may match.
    QTest::newRow("compared as text") << QVariantMap{{DODIDeliveryType, "0"}, {DODIInputSource, "0"}, {DODIDiscountLevel, "01"}}
                                      << QVariantMap();
}

void tst_BRXTCIData::priceInfoNeedsEverySelector()
{
    QFETCH(QVariantMap, selection);
    QFETCH(QVariantMap, info);
    const QVariant found = data(kArticle)->priceInfo(selection);
    // An invalid variant also turns into an empty map, so validity is compared on its own; the map
    // alone could not tell nothing found from an empty result.
    QCOMPARE(found.isValid(), !info.isEmpty());
    QCOMPARE(found.toMap(), info);
}

void tst_BRXTCIData::sizeAndResolution()
{
    const auto sized = data(kArticle);
    QCOMPARE(sized->dotsPerMm(), 12);
    QCOMPARE(sized->pictureSize(), QSizeF(102, 152));
    // No tree keeps what was read.
    sized->setXMLTree(nullptr);
    // The resolution outlives the tree it came from: clearing the tree must not set it back to 0.
    QCOMPARE(sized->dotsPerMm(), 12);

    const auto unsized = data(QStringLiteral("<article><prices/></article>"));
    QCOMPARE(unsized->dotsPerMm(), 0);
    QCOMPARE(unsized->pictureSize(), QSizeF(0, 0));
    // Width and height are read independently; the absent height becomes 0 and leaves the width of
    // 30 alone.
    const auto partly = data(QStringLiteral("<article><size width=\"30\"/></article>"));
    QCOMPARE(partly->pictureSize(), QSizeF(30, 0));
}

void tst_BRXTCIData::cartQuantityChoosesLevel()
{
    // Not in the cart: quantity 0, the first level's price.
    const BRProductPtr product = BRProduct::create();
    const auto prices = data(kArticle);
    // The price object needs its product to ask the cart for a quantity. Quantity 0 lies below the
    // threshold of 10, which gives level 0, article A0 and 990 cents, read as 9.9.
    prices->setProduct(product);
    product->setProtocolData(prices);
    QCOMPARE(prices->defaultPrice(), 9.9f);
    BRShoppingCart::resetForTests();
}

QTEST_MAIN(tst_BRXTCIData)
#include "tst_BRXTCIData.moc"
