/*
 * Checks how a KORB protocol object reads its configuration, fetches and compares shop models,
 * keeps them in a cache file and attaches their prices to a product tree. The helpers at the top
 * build small shop models, a configuration document and a catalogue whose ids fit one another:
 * product 101 leads to Prints.9x13 and 102 to Prints.10x15. Tests that need settings or files
 * create a temporary edition before the protocol object that reads from it. Those that fetch also
 * point the service URL at a fake lab, under a name of their own. The shared product model, cart
 * and logger outlive a test, so they are reset after it.
 */
#include "protocols/korb/KORBProtocol.h"
#include "protocols/korb/KORBService.h"
#include "protocols/korb/LMKORBData.h"

#include "helpers/LMLog.h"
#include "model/cart/BRShoppingCart.h"
#include "model/product/BRProduct.h"
#include "model/protocol/LMProductModel.h"
#include "model/protocol/ProtocolTestSupport.h"
#include "platform/Error.h"
#include "platform/PropertyList.h"
#include "support/FakeLab.h"

#include <QtTest/QtTest>

#include <atomic>
#include <thread>

namespace {

const QString Namespace = QStringLiteral("urn:lumaro:fakelab:korb");

// The quantity is the lower bound from which a price holds. With price(0, 19) and price(100, 15),
// an order of 1 gives 19 cents and an order of 100 gives 15.
QVariantMap price(int quantity, int cents)
{
    return {{QStringLiteral("price_type"), QStringLiteral("default")},
            {QStringLiteral("quantity"), quantity},
            {QStringLiteral("price"), cents}};
}

// The prices argument is a QVariant because a model may hold either a list of price records or one
// lone record in that place, and the tests feed both shapes. Two articles may share a productID
// and differ by inputSourceID.
QVariantMap article(int productID, int inputSource, const QVariant &prices, const QString &priceModel = QStringLiteral("default"))
{
    return {{QStringLiteral("productID"), productID},
            {QStringLiteral("inputSourceID"), inputSource},
            {QStringLiteral("priceModelID"), priceModel},
            {QStringLiteral("abstractName"), QStringLiteral("Print %1").arg(productID)},
            {QStringLiteral("prices"), prices}};
}

// Unlike an article's prices, the price here is one lone record without a quantity. Price model,
// input source and product class are fixed, so two fees differ by shippingID and cents alone.
QVariantMap fee(int shippingID, int cents)
{
    return {{QStringLiteral("priceModelID"), QStringLiteral("default")},
            {QStringLiteral("inputSourceID"), 0},
            {QStringLiteral("shippingID"), shippingID},
            {QStringLiteral("productClassID"), 1},
            {QStringLiteral("prices"), QVariantMap{{QStringLiteral("price"), cents}}}};
}

// A model with two input sources of one product, one lone price and one list.
QVariantMap baseModel()
{
    // The order of the assortment matters to the rows in updateKinds_data, which address articles
    // by index: 0 is product 101 with two price steps, 1 is the same product from input source 1,
    // 2 is product 102. The product classes are a lone record here, not a list of one.
    return {{QStringLiteral("assortment"),
             QVariantList{article(101, 0, QVariantList{price(0, 19), price(100, 15)}), article(101, 1, price(0, 17)),
                          article(102, 0, price(0, 29))}},
            {QStringLiteral("productClasses"),
             QVariantMap{{QStringLiteral("productClassID"), 1}, {QStringLiteral("classMixID"), 1}}},
            {QStringLiteral("shippingFees"), QVariantList{fee(2, 490), fee(1, 590)}},
            {QStringLiteral("baseFees"),
             QVariantMap{{QStringLiteral("priceModelID"), QStringLiteral("default")},
                         {QStringLiteral("productClassID"), 1},
                         {QStringLiteral("price"), 95}}}};
}

// Gives a changed copy and leaves the caller's model as it was, since the map is taken by value.
// The index must exist in the assortment.
QVariantMap withArticleField(QVariantMap model, int index, const QString &key, const QVariant &value)
{
    // Lists and maps come out of a QVariant as copies, so the changed entry has to be put back
    // into the list and the list back into the model; without either step the change would be
    // lost.
    QVariantList assortment = model.value(QStringLiteral("assortment")).toList();
    QVariantMap entry = assortment.at(index).toMap();
    entry.insert(key, value);
    assortment[index] = entry;
    model.insert(QStringLiteral("assortment"), assortment);
    return model;
}

// The configuration of the KORB demo's kind, its service at the fake lab under name.
QByteArray configuration(const QString &serviceURL, const QString &version = QStringLiteral("version=\"1.2\""))
{
    // The entries cover distinct cases: 101 has nested settings, 102 has none, 201 names a path
    // that catalogue() lacks, and 300 belongs to another protocol although it shares its path with
    // 101. Both texts go in through one arg() call, so a percent sign in the URL is not taken for
    // a place marker. An empty version text leaves the attribute out altogether.
    return QStringLiteral(
               "<?xml version=\"1.0\"?>\n<xchgdef>\n"
               "<protocol_config type=\"dodi\" version=\"9\"/>\n"
               "<protocol_config type=\"korb\" %2><servers><server service_url=\"%1\" upload_url=\"https://lab.example/up?a=1&amp;b=2\"/></servers>"
               "<operator id=\"7\" locale=\"de_DE\" name=\"Demo\"/></protocol_config>\n"
               "<product_group_xchg><group id=\"Prints\" product_class_id=\"1\"/><group id=\"Poster\" product_class_id=\"2\"/></product_group_xchg>\n"
               "<xchg type=\"korb\" product_id=\"101\" id=\"Prints.9x13\"><conf><paper type=\"glossy\" finish=\"fine\"/><cut mode=\"fit\"/></conf></xchg>\n"
               "<xchg type=\"korb\" product_id=\"102\" id=\"Prints.10x15\"/>\n"
               "<xchg type=\"korb\" product_id=\"201\" id=\"Poster.Missing\"/>\n"
               "<xchg type=\"dodi\" product_id=\"300\" id=\"Prints.9x13\"/>\n"
               "</xchgdef>\n")
        .arg(serviceURL, version)
        .toUtf8();
}

// A null parent gives a free-standing node, which is how catalogue() makes its root.
BRProductPtr node(const BRProductPtr &parent, const QString &id)
{
    const BRProductPtr product = BRProduct::create();
    product->setAttributes({{BRProduct::IDKey, id}});
    if (parent)
        parent->addChild(product);
    return product;
}

// root / Prints (9x13 with glossy and matte, 10x15, 13x18) / Cards (Folded)
BRProductPtr catalogue()
{
    const BRProductPtr root = node(nullptr, QStringLiteral("root"));
    const BRProductPtr prints = node(root, QStringLiteral("Prints"));
    const BRProductPtr format = node(prints, QStringLiteral("9x13"));
    node(format, QStringLiteral("glossy"));
    node(format, QStringLiteral("matte"));
    node(prints, QStringLiteral("10x15"));
    node(prints, QStringLiteral("13x18"));
    node(node(root, QStringLiteral("Cards")), QStringLiteral("Folded"));
    return root;
}

// Lists the tree depth first, each parent before its children, so one comparison shows both what
// is left and in which order. A direct child of the root has the root's id in its path
// ("root.Prints"), while deeper nodes start below it ("Prints.9x13").
QStringList paths(const BRProductPtr &node)
{
    QStringList list;
    for (const BRProductPtr &child : node->children())
        list << child->productIDPath() << paths(child);
    return list;
}

// Gives the price in whole cents, or -1 when the path leads nowhere or the product has no protocol
// data, so a missing price can't pass for a free product.
int exclusivePrice(const BRProductPtr &root, const QString &path, int quantity)
{
    const BRProductPtr product = root->childForProductIDPath(path);
    if (!product || !product->protocolData())
        return -1;
    // Rounding is needed because the price comes in whole currency units: 0.29 times 100 is
    // slightly below 29 in a double, and plain truncation would give 28.
    return qRound(product->protocolData()->defaultPriceForExclusivlyOrderedProductOfQuantity(quantity) * 100);
}

} // namespace

// Qt Test runs the private slots in the order they are declared. A slot ending in _data supplies
// the rows for the slot of the same name without the ending, and cleanup() is called by the
// framework, not counted as a test.
class tst_KORBShopModel : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void configurationIsRead();
    void missingConfiguration();
    void operatorOverrides();
    void clientNameWithASPFlag_data();
    void clientNameWithASPFlag();
    void updateKinds_data();
    void updateKinds();
    void nullsBecomeEmptyTexts();
    void shippedCopyReplacesOlderCache();
    void setupProductsAttachesAndCrops();
    void twoArticlesForOneProduct();
    void productsKeptWhenEditionSaysSo();
    void fetchWritesTheCache();
    void failedFetchUsesTheCache();
    void performUpdateGivesEachKind();
    void updateOnAWorkerThread();
};

// Runs after each test function and after each row of a data-driven one, also when a check has
// failed and returned early. Without it the catalogue set by the update tests, or the Debug log
// level set in setupProductsAttachesAndCrops, could leak into the next test.
void tst_KORBShopModel::cleanup()
{
    LMProductModel::resetForTests();
    BRShoppingCart::resetForTests();
    LMLog::releaseSharedLogger();
}

void tst_KORBShopModel::configurationIsRead()
{
    TemporaryEdition edition({{"protocol", "korb"}, {"LMBundleKORBTypesNamespace", Namespace}});
    // The path starts with "swpservice/swpservice" on purpose: the attribute read back below has
    // its first part turned into "service" while the last part stays.
    QVERIFY(testsupport::writeFile(edition.resources() + "/korb_xchg.xml",
                                   configuration(QStringLiteral("https://lab.example/swpservice/swpservice"))));
    KORBProtocol protocol;
    Error error;
    protocol.loadProtocolConfiguration(&error);
    QVERIFY(error.isNull());
    const QVariantMap &attributes = *protocol.attributes();
    QCOMPARE(attributes.value(KORBVersionKey).toString(), QStringLiteral("1.2"));
    QCOMPARE(attributes.value(KORBServiceURLKey).toString(), QStringLiteral("https://lab.example/service/swpservice"));
    // The XML parser has resolved the escaped ampersand, so the stored URL holds a plain one.
    QCOMPARE(attributes.value(KORBUploadURLKey).toString(), QStringLiteral("https://lab.example/up?a=1&b=2"));
    QCOMPARE(attributes.value(KORBOperatorKey).toMap(),
             (QVariantMap{{"id", "7"}, {"locale", "de_DE"}, {"name", "Demo"}}));
    QCOMPARE(KORBService::typesNamespace(), Namespace);
    QCOMPARE(protocol.classesMap(), (QVariantMap{{"Prints", "1"}, {"Poster", "2"}}));
    // The table is keyed by product_id and takes in entries of type korb only, so 300 is absent.
    // The keys come sorted, as QMap keeps them.
    QCOMPARE(protocol.articleMap().keys(), (QStringList{"101", "102", "201"}));
    // Settings nested under conf are flattened to the element name, an underscore and the
    // attribute name: the finish of paper becomes paper_finish. They sit beside the entry's own
    // attributes.
    QCOMPARE(protocol.articleMap().value("101").toMap(),
             (QVariantMap{{"type", "korb"}, {"product_id", "101"}, {"id", "Prints.9x13"}, {"paper_type", "glossy"},
                          {"paper_finish", "fine"}, {"cut_mode", "fit"}}));
    // No cache and no shipped copy: no model.
    QVERIFY(protocol.shopModel().isEmpty());
    // An absent version is "1".
    QVERIFY(testsupport::writeFile(edition.resources() + "/korb_xchg.xml",
                                   configuration(QStringLiteral("https://lab.example/service"), QString())));
    protocol.loadProtocolConfiguration(&error);
    QCOMPARE(protocol.attributes()->value(KORBVersionKey).toString(), QStringLiteral("1"));
    // Loading a second time replaces the table and doesn't add to it, so there are still three
    // entries.
    QCOMPARE(protocol.articleMap().size(), 3);
}

void tst_KORBShopModel::missingConfiguration()
{
    TemporaryEdition edition({{"protocol", "korb"}});
    KORBProtocol protocol;
    // A copy is taken because attributes() hands out a pointer to the live map; comparing through
    // the pointer alone would compare the map with itself. A failed load must leave these values
    // untouched.
    const QVariantMap before = *protocol.attributes();
    ConsoleCapture console;
    Error error;
    protocol.loadProtocolConfiguration(&error);
    QCOMPARE(error.domain(), QStringLiteral("Lumaro"));
    QCOMPARE(error.code(), 8765);
    QCOMPARE(error.localizedDescription(), QStringLiteral("Could not load protocol configuration"));
    QCOMPARE(*protocol.attributes(), before);
    QVERIFY(console.text().contains(QStringLiteral("missing or malformed")));
    // A file without "xchgdef" counts as missing.
    QVERIFY(testsupport::writeFile(edition.resources() + "/korb_xchg.xml", "<other/>"));
    // A fresh error object makes sure the code checked next comes from the second load and not
    // from the first.
    Error second;
    protocol.loadProtocolConfiguration(&second);
    QCOMPARE(second.code(), 8765);
}

// The edition's overrides replace id and locale one by one, while the name has no override here
// and stays as the configuration gives it. The null error pointer shows that a caller may decline
// the error.
void tst_KORBShopModel::operatorOverrides()
{
    TemporaryEdition edition({{"protocol", "korb"}, {"operatorOverride", "12"}, {"operatorLocaleOverride", "de_AT"}});
    QVERIFY(testsupport::writeFile(edition.resources() + "/korb_xchg.xml", configuration(QStringLiteral("https://lab.example/service"))));
    KORBProtocol protocol;
    protocol.loadProtocolConfiguration(nullptr);
    QCOMPARE(protocol.attributes()->value(KORBOperatorKey).toMap(),
             (QVariantMap{{"id", "12"}, {"locale", "de_AT"}, {"name", "Demo"}}));
}

// The ids are appended only when the flag is set, each after an underscore. An id that is empty or
// still a placeholder in braces is left out along with its underscore, so an empty retailer id
// gives one underscore before R-9, not two.
void tst_KORBShopModel::clientNameWithASPFlag_data()
{
    QTest::addColumn<QVariantMap>("keys");
    QTest::addColumn<QString>("name");
    QTest::newRow("no flag") << QVariantMap{{"LMBundleASPRetailerOpID", "12"}} << QStringLiteral("tesmor LMA");
    QTest::newRow("flag NO") << QVariantMap{{"LMBundleASPClientFlag", false}, {"LMBundleASPRetailerOpID", "12"}}
                             << QStringLiteral("tesmor LMA");
    QTest::newRow("external id a placeholder")
        << QVariantMap{{"LMBundleASPClientFlag", true}, {"LMBundleASPRetailerOpID", "12"}, {"LMBundleASPExternalRetailerID", "{ext}"}}
        << QStringLiteral("tesmor LMA_12");
    QTest::newRow("both ids")
        << QVariantMap{{"LMBundleASPClientFlag", true}, {"LMBundleASPRetailerOpID", "12"}, {"LMBundleASPExternalRetailerID", "R-9"}}
        << QStringLiteral("tesmor LMA_12_R-9");
    QTest::newRow("empty retailer id")
        << QVariantMap{{"LMBundleASPClientFlag", true}, {"LMBundleASPRetailerOpID", ""}, {"LMBundleASPExternalRetailerID", "R-9"}}
        << QStringLiteral("tesmor LMA_R-9");
}

void tst_KORBShopModel::clientNameWithASPFlag()
{
    QFETCH(QVariantMap, keys);
    QFETCH(QString, name);
    TemporaryEdition edition(keys);
    QCOMPARE(KORBProtocol().clientName(), name);
}

// Each row holds a version, the current model, the new model and the expected kind: 0 for no
// change, 1 for fees or product classes, 2 for prices alone, 3 for the assortment.
void tst_KORBShopModel::updateKinds_data()
{
    QTest::addColumn<QString>("version");
    QTest::addColumn<QVariantMap>("current");
    QTest::addColumn<QVariantMap>("model");
    QTest::addColumn<int>("kind");

    const QVariantMap base = baseModel();
    QVariantList storage;
    QTest::newRow("same") << "1.2" << base << base << 0;

    // The first price step of product 101 falls from 19 to 18 and the rest stays equal, which
    // makes it a change of prices only.
    const QVariantMap cheaper = withArticleField(base, 0, "prices", QVariantList{price(0, 18), price(100, 15)});
    QTest::newRow("one default price") << "1.2" << base << cheaper << 2;

    QVariantMap longer = base;
    storage = longer.value("assortment").toList();
    storage.append(article(103, 0, price(0, 49)));
    longer.insert("assortment", storage);
    QTest::newRow("one more article") << "1.2" << base << longer << 3;

    // An article's prices are set apart from its other fields: a new name counts as a changed
    // assortment, even with the same number of articles and the same prices.
    QTest::newRow("another field of an article") << "1.2" << base << withArticleField(base, 2, "abstractName", "Another") << 3;
    QTest::newRow("a disc price only") << "1.2" << base << withArticleField(base, 1, "prices", price(0, 16)) << 2;

    // Built on the cheaper model, so two kinds of change meet. The expected 1 shows that a change
    // of fees takes precedence over a change of prices.
    QVariantMap fees = cheaper;
    fees.insert("shippingFees", QVariantList{fee(2, 490), fee(3, 590)});
    QTest::newRow("shipping fees and a price") << "1.2" << base << fees << 1;

    QVariantMap classes = base;
    classes.insert("productClasses", QVariantList{base.value("productClasses"),
                                                  QVariantMap{{"productClassID", 2}, {"classMixID", 1}}});
    QTest::newRow("product classes") << "1.2" << base << classes << 1;
    // Missing classes count as a change, unlike missing base fees further down, which give 0.
    QVariantMap withoutClasses = base;
    withoutClasses.remove("productClasses");
    QTest::newRow("product classes missing") << "1.2" << base << withoutClasses << 1;

    QVariantMap otherBase = base;
    otherBase.insert("baseFees", QVariantMap{{"priceModelID", "default"}, {"productClassID", 1}, {"price", 150}});
    QTest::newRow("base fees") << "1.2" << base << otherBase << 1;
    // Here the base has a fee of 95 and the other side has none. Base fees are compared only where
    // both models bring them, so the result is 0, while 95 against 150 in the row before gives 1.
    QVariantMap withoutBase = otherBase;
    withoutBase.remove("baseFees");
    QTest::newRow("base fees missing on one side") << "1.2" << base << withoutBase << 0;

    // The two articles of product 101 in the other order.
    QVariantMap swapped = base;
    storage = swapped.value("assortment").toList();
    storage.swapItemsAt(0, 1);
    swapped.insert("assortment", storage);
    QTest::newRow("1.2 matches by input source") << "1.2" << base << swapped << 0;
    // Both articles of product 101 carry the price model "default", so under version 1 that key
    // can't tell them apart. After the swap an article is compared with its sibling from the other
    // input source, and the differing fields make it a changed assortment.
    QTest::newRow("1 matches by price model") << "1" << base << swapped << 3;
    // The first model brings product classes where there were none.
    QTest::newRow("from no model") << "1.2" << QVariantMap() << base << 1;
}

// Needs neither an edition nor a configuration file: the version is written straight into the
// attributes, where the comparison looks up which key to match articles by.
void tst_KORBShopModel::updateKinds()
{
    QFETCH(QString, version);
    QFETCH(QVariantMap, current);
    QFETCH(QVariantMap, model);
    QFETCH(int, kind);
    KORBProtocol protocol;
    protocol.attributes()->insert(KORBVersionKey, version);
    QCOMPARE(protocol.compareShopModel(current, model), kind);
}

// The replacement works in place and goes down through lists and maps, and values that aren't
// null, such as 5, keep their type. Property lists have no null, so a model must go through this
// before it can be written to the cache.
void tst_KORBShopModel::nullsBecomeEmptyTexts()
{
    QVariantMap model{{"a", QVariant::fromValue(nullptr)},
                      {"list", QVariantList{QVariant::fromValue(nullptr), QVariantMap{{"b", QVariant::fromValue(nullptr)}}}},
                      {"n", 5}};
    KORBProtocol::replaceNullsWithStringInDict(model);
    QCOMPARE(model, (QVariantMap{{"a", ""}, {"list", QVariantList{"", QVariantMap{{"b", ""}}}}, {"n", 5}}));
}

void tst_KORBShopModel::shippedCopyReplacesOlderCache()
{
    TemporaryEdition edition({{"protocol", "korb"}});
    const QString shipped = edition.resources() + "/korb_cache.plist";
    QVERIFY(PropertyList::writeXmlFile(QVariantMap{{"from", "shipped"}}, shipped));
    KORBProtocol protocol;
    const QString cache = protocol.cacheFilePath();
    // Moves a file's modification time into the past, as the choice between cache and shipped copy
    // rests on those times. Qt needs the file open to set its time, and ReadWrite leaves the
    // content as it is.
    auto age = [](const QString &path, int seconds) {
        QFile file(path);
        return file.open(QIODevice::ReadWrite)
            && file.setFileTime(QDateTime::currentDateTime().addSecs(-seconds), QFileDevice::FileModificationTime);
    };
    // No cache: the shipped copy, with its own age.
    QVERIFY(age(shipped, 7200));
    QCOMPARE(protocol.loadShopModel(nullptr, false, std::nullopt).value().value("from").toString(), QStringLiteral("shipped"));
    // The copy taken over keeps the shipped file's time: it counts as 7200 seconds old, more than
    // the interval of 3600, so an update is due. Had it been stamped with the present time, none
    // would be.
    protocol.setUpdateTimeInterval(3600);
    QVERIFY(protocol.updateAvailable(nullptr));
    // A newer cache is read as it is.
    QVERIFY(PropertyList::writeXmlFile(QVariantMap{{"from", "cache"}}, cache));
    QCOMPARE(protocol.loadShopModel(nullptr, false, std::nullopt).value().value("from").toString(), QStringLiteral("cache"));
    // An older one is replaced.
    QVERIFY(age(cache, 9000));
    // The cache is now 9000 seconds old against 7200 for the shipped copy, so the shipped one
    // wins.
    QCOMPARE(protocol.loadShopModel(nullptr, false, std::nullopt).value().value("from").toString(), QStringLiteral("shipped"));
    // A cache that is no property list: none.
    QVERIFY(testsupport::writeFile(cache, "not a plist"));
    QVERIFY(!protocol.loadShopModel(nullptr, false, std::nullopt));
}

void tst_KORBShopModel::setupProductsAttachesAndCrops()
{
    TemporaryEdition edition({{"protocol", "korb"}});
    QVERIFY(testsupport::writeFile(edition.resources() + "/korb_xchg.xml", configuration(QStringLiteral("https://lab.example/service"))));
    KORBProtocol protocol;
    protocol.loadProtocolConfiguration(nullptr);
    QVariantMap model = baseModel();
    QVariantList assortment = model.value("assortment").toList();
    // Three articles that must not reach the tree. The last would set Prints.10x15 to 1 cent if
    // its price model were ignored, which is why the check below for 29 matters.
    assortment.append(article(201, 0, price(0, 990)));                   // path not in the catalogue
    assortment.append(article(555, 0, price(0, 1)));                     // no table entry
    assortment.append(article(102, 0, price(0, 1), QStringLiteral("korb"))); // another price model
    model.insert("assortment", assortment);
    protocol.setShopModel(model);
    const BRProductPtr root = catalogue();
    // Data of an earlier load go first.
    root->childForProductIDPath("Prints.13x18")->setProtocolData(std::make_shared<LMKORBData>());
    // The capture has to start before setupProducts(), because the messages checked at the end are
    // written while it runs.
    ConsoleCapture console;
    LMLog::sharedLogger()->setLogLevel(LMLog::Debug);
    protocol.setupProducts(root, nullptr);
    // A product stays if it has data itself or lies above or below one that has: Prints is kept
    // for its children, glossy and matte for their parent 9x13. Cards goes together with Folded,
    // as neither has any link to an article.
    QCOMPARE(paths(root), (QStringList{"root.Prints", "Prints.9x13", "Prints.9x13.glossy", "Prints.9x13.matte", "Prints.10x15"}));
    // The article from input source 1 costs 17 and belongs to the same product, yet it doesn't
    // displace the default price of 19.
    QCOMPARE(exclusivePrice(root, "Prints.9x13", 1), 19);
    QCOMPARE(exclusivePrice(root, "Prints.9x13", 100), 15);
    QCOMPARE(exclusivePrice(root, "Prints.10x15", 1), 29);
    // The settings read from the configuration travel with the article into the product's data.
    const QVariantMap parameters = root->childForProductIDPath("Prints.9x13")->protocolData()->parameters();
    QCOMPARE(parameters.value("paper_type").toString(), QStringLiteral("glossy"));
    const QString text = console.text();
    QVERIFY2(text.contains("No product for article with id: 555"), qPrintable(text));
    QVERIFY(text.contains("No product for article with keypath Poster.Missing"));
}

void tst_KORBShopModel::twoArticlesForOneProduct()
{
    TemporaryEdition edition({{"protocol", "korb"}});
    QVERIFY(testsupport::writeFile(edition.resources() + "/korb_xchg.xml", configuration(QStringLiteral("https://lab.example/service"))));
    KORBProtocol protocol;
    protocol.loadProtocolConfiguration(nullptr);
    protocol.setShopModel(baseModel());
    const BRProductPtr root = catalogue();
    protocol.setupProducts(root, nullptr);
    const BRProductPtr format = root->childForProductIDPath("Prints.9x13");
    const auto data = std::dynamic_pointer_cast<LMKORBData>(format->protocolData());
    QVERIFY(data);
    // One data object, fed in assortment order: the disc entry (later) first.
    const QVariantList prices = data->parameters().value("prices").toList();
    // One price from the article of input source 1 and two from the other. That article's price
    // was entered as "default" in the model and is relabelled korb_cd on the way, which keeps it
    // out of the default price.
    QCOMPARE(prices.size(), 3);
    QCOMPARE(prices.at(0).toMap().value("price_type").toString(), QStringLiteral("korb_cd"));
    QCOMPARE(prices.at(1).toMap().value("price").toInt(), 19);
    QCOMPARE(data->product(), format);
}

// With this setting nothing is cropped, even though neither a configuration nor a model was loaded
// and so no product has data at all.
void tst_KORBShopModel::productsKeptWhenEditionSaysSo()
{
    TemporaryEdition edition({{"protocol", "korb"}, {"dontIgnoreProductsWithoutProtocolData", true}});
    KORBProtocol protocol;
    const BRProductPtr root = catalogue();
    const QStringList before = paths(root);
    protocol.setupProducts(root, nullptr);
    QCOMPARE(paths(root), before);
}

void tst_KORBShopModel::fetchWritesTheCache()
{
    QVERIFY2(FakeLab::shared().isRunning(), "the fake lab did not start");
    // The lab keeps its records and switches by name, so a unique one keeps the requests counted
    // below apart from those of other tests.
    const QString name = FakeLab::uniqueName(QStringLiteral("shopmodel"));
    const QString service = FakeLab::prefixed(FakeLab::shared().http(), name) + QStringLiteral("/korb/service");
    TemporaryEdition edition({{"protocol", "korb"}, {"LMBundleKORBTypesNamespace", Namespace},
                              {"LMBundleKORBUpdateOnStartup", true}});
    QVERIFY(testsupport::writeFile(edition.resources() + "/korb_xchg.xml", configuration(service)));
    KORBProtocol protocol;
    Error error;
    protocol.loadProtocolConfiguration(&error);
    QVERIFY(error.isNull());
    // The configuration is read on the main thread at start-up: it asks the
    // lab nothing, even where the edition wants the lab's model at start-up;
    // the launch's price update fetches it on a worker.
    QVERIFY(FakeLab::shared().records(name).isEmpty());
    protocol.performUpdate(&error);
    QVERIFY(error.isNull());
    // Its own session was opened and closed around the fetch.
    const QVariantList records = FakeLab::shared().records(name);
    QCOMPARE(records.size(), 3);
    // The fetch is the middle one of the three requests, between opening and closing the session.
    QVERIFY(records.at(1).toMap().value("body").toString().contains("getShopModel"));
    QVERIFY(!protocol.session());
    const QVariantMap cached = PropertyList::fromFile(protocol.cacheFilePath()).value().toMap();
    // Equality shows that the model in memory is the one with nulls already replaced, and that its
    // value types survive the way through the property list.
    QCOMPARE(cached, protocol.shopModel());
    QVERIFY(!cached.isEmpty());
    // The lab's nulls became empty texts; its lone records and lists stay as they came.
    QCOMPARE(cached.value("paymentMethods").toList().at(1).toMap().value("paymentFees"), QVariant(QString("")));
    const QVariantList assortment = cached.value("assortment").toList();
    QCOMPARE(assortment.at(0).toMap().value("description"), QVariant(QString("")));
    QCOMPARE(assortment.at(1).toMap().value("prices").typeId(), QMetaType::QVariantMap);
    QCOMPARE(cached.value("baseFees").typeId(), QMetaType::QVariantMap);
    // The lab's store pickup is free.
    QCOMPARE(protocol.shippingFeeForShippingID(2, 1, protocol.currentPriceModel(), 12), 0);
}

void tst_KORBShopModel::failedFetchUsesTheCache()
{
    const QString name = FakeLab::uniqueName(QStringLiteral("shopmodelfault"));
    // The fault has to be switched on before the update, so that the fetch itself fails.
    QVERIFY(FakeLab::shared().setSwitches(name, {{QStringLiteral("soap_fault"), QStringLiteral("down")}}));
    const QString service = FakeLab::prefixed(FakeLab::shared().http(), name) + QStringLiteral("/korb/service");
    TemporaryEdition edition({{"protocol", "korb"}, {"LMBundleKORBTypesNamespace", Namespace}});
    QVERIFY(testsupport::writeFile(edition.resources() + "/korb_xchg.xml", configuration(service)));
    QVERIFY(PropertyList::writeXmlFile(QVariantMap{{"from", "shipped"}}, edition.resources() + "/korb_cache.plist"));
    KORBProtocol protocol;
    protocol.loadProtocolConfiguration(nullptr);
    Error error;
    // Falling back to the shipped copy isn't reported as a change: the result is ModelUnchanged
    // and the failure shows in the error alone. A caller has to look at both.
    QCOMPARE(protocol.performUpdate(&error), int(KORBProtocol::ModelUnchanged));
    QCOMPARE(error.code(), 1000);
    QCOMPARE(protocol.shopModel().value("from").toString(), QStringLiteral("shipped"));
}

void tst_KORBShopModel::performUpdateGivesEachKind()
{
    const QString name = FakeLab::uniqueName(QStringLiteral("update"));
    const QString service = FakeLab::prefixed(FakeLab::shared().http(), name) + QStringLiteral("/korb/service");
    TemporaryEdition edition({{"protocol", "korb"}, {"LMBundleKORBTypesNamespace", Namespace}});
    QByteArray xml = configuration(service);
    // The replacement closes the entry for 102 and opens one for product 103, whose end is the
    // original closing of 102. This gives 103 a place in the table, leading to Prints.13x18.
    xml.replace("id=\"Prints.10x15\"", "id=\"Prints.10x15\"/><xchg type=\"korb\" product_id=\"103\" id=\"Prints.13x18\"");
    QVERIFY(testsupport::writeFile(edition.resources() + "/korb_xchg.xml", xml));
    KORBProtocol protocol;
    protocol.loadProtocolConfiguration(nullptr);
    // The shared catalogue, which an update of prices or products attaches to again.
    LMProductModel *products = LMProductModel::sharedModel();
    products->setRootProduct(catalogue());
    Error error;
    // There was no model before, so the first one counts as a change of fees, as in the row "from
    // no model". The test then attaches the prices itself.
    QCOMPARE(protocol.performUpdate(&error), int(KORBProtocol::FeesChanged));
    QVERIFY2(error.isNull(), qPrintable(error.localizedRecoverySuggestion()));
    protocol.setupProducts(products->rootProduct(), nullptr);
    QCOMPARE(exclusivePrice(products->rootProduct(), "Prints.9x13", 1), 19);
    QCOMPARE(protocol.performUpdate(&error), int(KORBProtocol::ModelUnchanged));

    QVERIFY(FakeLab::shared().setSwitches(name, {{"korb_price", 25}}));
    QCOMPARE(protocol.performUpdate(&error), int(KORBProtocol::PricesChanged));
    // No call to setupProducts() stands between the update and this check: the update itself has
    // brought the new price into the shared catalogue.
    QCOMPARE(exclusivePrice(products->rootProduct(), "Prints.9x13", 1), 25);

    QVERIFY(FakeLab::shared().setSwitches(name, {{"korb_fee", 150}}));
    QCOMPARE(protocol.performUpdate(&error), int(KORBProtocol::FeesChanged));
    QCOMPARE(protocol.baseFeeForShippingID(2, 1, protocol.currentPriceModel(), 1), 150);

    QVERIFY(FakeLab::shared().setSwitches(name, {{"korb_assortment", true}}));
    QCOMPARE(protocol.performUpdate(&error), int(KORBProtocol::AssortmentChanged));
    QVERIFY(error.isNull());
    // With an open session the update uses it and opens none of its own.
    protocol.createSession(&error);
    // Counted after createSession(), so the request that opened the session is left out. The
    // update may then add just one, the fetch, where an update with a session of its own makes
    // three.
    const int before = int(FakeLab::shared().records(name).size());
    QCOMPARE(protocol.performUpdate(&error), int(KORBProtocol::ModelUnchanged));
    QCOMPARE(int(FakeLab::shared().records(name).size()), before + 1);
    protocol.closeSession(&error);
}

void tst_KORBShopModel::updateOnAWorkerThread()
{
    const QString name = FakeLab::uniqueName(QStringLiteral("workerupdate"));
    const QString service = FakeLab::prefixed(FakeLab::shared().http(), name) + QStringLiteral("/korb/service");
    TemporaryEdition edition({{"protocol", "korb"}, {"LMBundleKORBTypesNamespace", Namespace}});
    QVERIFY(testsupport::writeFile(edition.resources() + "/korb_xchg.xml", configuration(service)));
    KORBProtocol protocol;
    protocol.loadProtocolConfiguration(nullptr);
    LMProductModel *products = LMProductModel::sharedModel();
    products->setRootProduct(catalogue());
    QCOMPARE(protocol.performUpdate(nullptr), int(KORBProtocol::FeesChanged));
    protocol.setupProducts(products->rootProduct(), nullptr);
    QVERIFY(FakeLab::shared().setSwitches(name, {{"korb_price", 30}}));
    // The log-in thread's update: the catalogue gets its prices on the main thread.
    std::atomic<int> kind{-1};
    std::thread worker([&] { kind = protocol.performUpdate(nullptr); });
    // This wait keeps the main thread's event loop turning, so work handed over by the worker can
    // run there. Calling join() straight away would block that thread, and an update waiting for
    // it would never finish.
    QTRY_VERIFY_WITH_TIMEOUT(kind != -1, 60000);
    worker.join();
    QCOMPARE(kind.load(), int(KORBProtocol::PricesChanged));
    QCOMPARE(exclusivePrice(products->rootProduct(), "Prints.9x13", 1), 30);
}

// Supplies main() with the application object that the event loop needs. The moc output is
// included below because the class with Q_OBJECT is declared in a source file and not in a header.
QTEST_MAIN(tst_KORBShopModel)
#include "tst_KORBShopModel.moc"
