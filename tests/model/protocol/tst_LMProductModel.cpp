/*
 * Checks LMProductModel on a small fixture catalogue and on trees built by hand. Names, categories
 * and old paths are asked of the model directly; two start-up tests let a factory put an
 * AttachingProtocol into the shared LMProtocolController and read from its call list what
 * loadProtocol did. The price tests hang LevelData on products and compare the whole map from
 * priceInfoForProduct. As the controller and its factory are global, cleanup() clears both after
 * each test.
 */
#include <QtTest/QtTest>

#include "helpers/LMExtensions.h"
#include "model/product/BRProductDesign.h"
#include "model/product/BRProtocolData.h"
#include "model/protocol/LMProductModel.h"
#include "model/protocol/LMProtocolController.h"
#include "model/protocol/TMSProtocol.h"
#include "platform/Error.h"

#include "ProtocolTestSupport.h"

namespace {
BRProductPtr fixtureCatalogue()
{
    const QString folder = testsupport::fixturePath(QStringLiteral("product/Catalogue/"));
    return BRProduct::productWithContentsOfFile(folder + QStringLiteral("products.xml"),
                                                folder + QStringLiteral("productinfo.xml"));
}

// Lab data with a price, a surcharge and quantity levels.
class LevelData : public BRProtocolData
{
public:
    LevelData(float price, float offset, QList<int> quantities = {1})
        : m_price(price), m_offset(offset), m_quantities(std::move(quantities))
    {
        // The loop reads the member, because the parameter has already been moved from. The
        // quantities are stored twice: in m_quantities for the overrides below and as maps under
        // "prices" in the inherited parameters.
        QVariantList prices;
        for (int quantity : m_quantities)
            prices.append(QVariantMap{{"quantity", quantity}});
        setParameters({{"prices", prices}});
    }
    float defaultPriceForProduct(const BRProduct *) const override { return m_price; }
    float offsetPriceForProduct(const BRProduct *) const override { return m_offset; }
    int numberOfPrices() const override { return int(m_quantities.size()); }
    // Price numbers start at 1. For a number out of range value() answers 0 instead of failing.
    int quantityForPriceNumber(int number) const override { return m_quantities.value(number - 1); }
    float defaultPriceForExclusivlyOrderedProductOfQuantity(int quantity) const override
    {
        // Each level costs 0.25 less than the one before: price 1.0 with quantities 1, 10 and 50
        // gives 1.0, 0.75 and 0.5. A quantity not in the list has index -1 and so costs 0.25 more
        // than the base price.
        return m_price - 0.25f * m_quantities.indexOf(quantity);
    }
    float offsetPriceForExclusivlyOrderedProductOfQuantity(int) const override { return m_offset; }

private:
    float m_price, m_offset;
    QList<int> m_quantities;
};

// Records the start-up step's calls.
class AttachingProtocol : public TMSProtocol
{
public:
    void loadProtocolConfiguration(Error *error) override
    {
        calls.append(QStringLiteral("configuration"));
        setError(error, Error(QStringLiteral("Lumaro"), 8765, {{Error::LocalizedDescriptionKey, "no xchg"}}));
    }
    int setupProducts(const BRProductPtr &root, Error *error) override
    {
        // Reads error without a null check, so the caller has to pass one.
        calls.append(QStringLiteral("setup ") + root->productIDPath() + (error->isNull() ? "" : " after error"));
        return 0;
    }
    QStringList calls;
};

BRProductPtr product(const QString &id, const QString &dispname = {})
{
    BRProductPtr node = BRProduct::create();
    node->setAttribute(BRProduct::IDKey, id);
    // Tests for null, not for empty: an empty but non-null name would still be set as an
    // attribute.
    if (!dispname.isNull())
        node->setAttribute(QStringLiteral("dispname"), dispname);
    return node;
}

// Expected amounts go through the formatter of the extensions, which keeps currency sign and
// separators out of the tables.
QString money(double amount)
{
    return extensions::currencyFormatter().stringFromNumber(amount);
}

// In the pocket levels length carries the last quantity and not a count: 10 to 49 is location 10,
// length 49. Levels expected without an upper bound have length 0.
QVariantMap range(int location, int length)
{
    return {{"location", location}, {"length", length}};
}
} // namespace

class tst_LMProductModel : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void segments_data();
    void segments();
    void categoriesOfTheCatalogue_data();
    void categoriesOfTheCatalogue();
    void compatibilityPaths_data();
    void compatibilityPaths();
    void withoutCatalogue();
    void loadProtocol();
    void loadProtocolWithoutPrints();
    void priceInformation_data();
    void priceInformation();
    void pocketPriceLevels();
    void quantityPriceLevels();
    void unbrandedEdition();
};

void tst_LMProductModel::cleanup()
{
    // The factories capture locals of the finished test by reference, so the factory goes first;
    // no later controller can then call it. The reset drops the shared controller with the
    // protocol it holds.
    LMProtocolController::setProtocolFactory(nullptr);
    LMProtocolController::resetForTests();
}

void tst_LMProductModel::segments_data()
{
    QTest::addColumn<int>("segment");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("categoryName");
    QTest::newRow("0") << 0 << "Prints" << "Prints";
    QTest::newRow("1") << 1 << "Poster" << "Poster";
    QTest::newRow("2") << 2 << "Rivozovo" << "Rivozovo";
    QTest::newRow("3") << 3 << "Calendars" << "Calendars";
    QTest::newRow("4") << 4 << "PhotoBooks" << "PhotoBooks";
    QTest::newRow("5 has no category") << 5 << "Cart" << QString();
    QTest::newRow("6") << 6 << "PocketPhoto" << "PocketPhoto";
    QTest::newRow("7") << 7 << "PhotoCards" << "PhotoCards";
    QTest::newRow("8 is none") << 8 << QString() << QString();
    QTest::newRow("-1 is none") << -1 << QString() << QString();
}

void tst_LMProductModel::segments()
{
    QFETCH(int, segment);
    QFETCH(QString, name);
    QFETCH(QString, categoryName);
    QCOMPARE(LMProductModel::nameForCategory(segment), name);
    QCOMPARE(LMProductModel::categoryNameForSegment(segment), categoryName);
    // Unknown names answer 0, which is also the number of Prints, so the result alone cannot tell
    // the two apart.
    QCOMPARE(LMProductModel::categoryForName(name), name.isNull() ? 0 : segment);
    QCOMPARE(LMProductModel::categoryForName(QStringLiteral("Gifts")), 0);
}

void tst_LMProductModel::categoriesOfTheCatalogue_data()
{
    // These numbers are not the segments above: calendars are 1 here and 3 there, and photo books
    // 3 here and 4 there.
    QTest::addColumn<int>("category");
    QTest::addColumn<QVariant>("names");
    QTest::newRow("prints and posters") << 0 << QVariant(QStringList{"Prints", "Poster"});
    QTest::newRow("calendars") << 1 << QVariant(QStringList{"Calendars"});
    QTest::newRow("photo fun") << 2 << QVariant(QStringList{"Gifts"});
    QTest::newRow("photo books") << 3 << QVariant(QStringList{"PhotoBooks"});
    QTest::newRow("none: nothing, not an empty list") << 9 << QVariant();
}

void tst_LMProductModel::categoriesOfTheCatalogue()
{
    QFETCH(int, category);
    QFETCH(QVariant, names);
    LMProductModel model(fixtureCatalogue());
    QCOMPARE(model.categories().size(), 5);
    QCOMPARE(model.hasProductsOfCategory(category), names.isValid());
    QCOMPARE(model.productsOfCategory(category).has_value(), names.isValid());
    const std::optional<QStringList> found = model.namesForCategory(category);
    // An empty optional becomes an invalid QVariant, which differs from a QVariant holding an
    // empty list; the row for category 9 relies on it.
    QCOMPARE(found ? QVariant(*found) : QVariant(), names);
    QCOMPARE(model.printCategoryNames(), std::optional(QStringList{"Prints", "Poster"}));
}

void tst_LMProductModel::compatibilityPaths_data()
{
    QTest::addColumn<QString>("oldPath");
    QTest::addColumn<QString>("product");
    QTest::newRow("book") << "PhotoBooks.Soft" << "PhotoBooks.Softcover";
    QTest::newRow("calendar") << "Calendars.WallOld" << "Calendars.Wall";
    QTest::newRow("unknown") << "PhotoBooks.Hard" << QString();
    QTest::newRow("new path is no old one") << "PhotoBooks.Softcover" << QString();
}

void tst_LMProductModel::compatibilityPaths()
{
    QFETCH(QString, oldPath);
    QFETCH(QString, product);
    // One tree serves the model and the expectation, because the answer has to be the node itself.
    // createCompatibilityProductsInProductTree() comes before the lookup, which takes old paths
    // only: the present path of the same book answers null.
    const BRProductPtr root = fixtureCatalogue();
    LMProductModel model(root);
    model.createCompatibilityProductsInProductTree(root);
    QCOMPARE(model.compatibilityProductForIDPath(oldPath),
             product.isNull() ? nullptr : root->childForProductIDPath(product));
}

void tst_LMProductModel::withoutCatalogue()
{
    LMProductModel model(nullptr);
    QVERIFY(model.categories().isEmpty());
    QVERIFY(!model.hasProductsOfCategory(0));
    AttachingProtocol *protocol = nullptr;
    TemporaryEdition edition;
    // The controller takes ownership of the protocol; the raw pointer is kept to look at its calls
    // and stays valid until cleanup() resets the controller.
    LMProtocolController::setProtocolFactory([&protocol](LMProtocolController::ProtocolKind) {
        auto made = std::make_unique<AttachingProtocol>();
        protocol = made.get();
        return made;
    });
    TMSProtocol *loaded = model.loadProtocol();
    QCOMPARE(loaded, protocol);
    // Without a root there are no products to set up, so only the configuration step is run.
    QCOMPARE(protocol->calls, QStringList{"configuration"});
}

void tst_LMProductModel::loadProtocol()
{
    TemporaryEdition edition;
    FakeCart cart;
    AttachingProtocol *protocol = nullptr;
    LMProtocolController::setProtocolFactory([&protocol](LMProtocolController::ProtocolKind) {
        auto made = std::make_unique<AttachingProtocol>();
        protocol = made.get();
        return made;
    });
    const BRProductPtr root = fixtureCatalogue();
    LMProductModel model(root);
    QCOMPARE(model.loadProtocol(), LMProtocolController::sharedController()->networkProtocol());
    // The error is not cleared between the steps.
    QCOMPARE(protocol->calls, (QStringList{"configuration", "setup root after error"}));
    QCOMPARE(cart.printObjects, (QStringList{"root.Prints", "root.Poster"}));
    // The calendars got their title pictures.
    QCOMPARE(root->childForProductIDPath(QStringLiteral("Calendars.Wall.A4"))->design()->backgroundPicturePath(0),
             QStringLiteral("{Data}\\cal\\title.jpg"));
}

void tst_LMProductModel::loadProtocolWithoutPrints()
{
    TemporaryEdition edition;
    FakeCart cart;
    // A tree without Prints and Poster leaves the cart untouched. No factory is set, so the
    // controller falls back on its own protocol.
    const BRProductPtr root = product(QStringLiteral("root"));
    root->addChild(product(QStringLiteral("Calendars")));
    LMProductModel model(root);
    model.loadProtocol();
    QVERIFY(cart.printObjects.isEmpty());
}

void tst_LMProductModel::priceInformation_data()
{
    QTest::addColumn<QList<float>>("formatPrices"); // a negative price: no lab data
    QTest::addColumn<QVariantMap>("expected");
    QTest::newRow("no lab data anywhere")
        << QList<float>{-1, -1} << QVariantMap{{"hasSinglePrice", false}, {"prices", QVariantList()}, {"title", "{book}"}};
    // The test gives each priced format a surcharge of 0.5. The price entry includes it, 2.0 + 0.5
    // = 2.5, while the "from" text shows the lowest price without it, 2.0.
    QTest::newRow("two prices: from the lower")
        << QList<float>{3.0f, 2.0f}
        << QVariantMap{{"hasSinglePrice", true}, {"quantity", 1}, {"price", 2.5f},
                       {"priceString", "from " + money(2.0)}, {"title", "{book}"}};
    // With no spread there is no "from", and the text shows the price with its surcharge, 2.5.
    QTest::newRow("equal prices")
        << QList<float>{2.0f, 2.0f}
        << QVariantMap{{"hasSinglePrice", true}, {"quantity", 1}, {"price", 2.5f},
                       {"priceString", money(2.5)}, {"title", "{book}"}};
    QTest::newRow("dear formats: the cheaper is still the lowest")
        << QList<float>{100000.0f, 200000.0f}
        << QVariantMap{{"hasSinglePrice", true}, {"quantity", 1}, {"price", 100000.5f},
                       {"priceString", "from " + money(100000.0)}, {"title", "{book}"}};
    // Formats without lab data are passed over: the -1 sets no data, and 4.0 + 0.5 = 4.5 counts as
    // the sole price.
    QTest::newRow("only one format priced")
        << QList<float>{-1, 4.0f}
        << QVariantMap{{"hasSinglePrice", true}, {"quantity", 1}, {"price", 4.5f},
                       {"priceString", money(4.5)}, {"title", "{book}"}};
}

void tst_LMProductModel::priceInformation()
{
    QFETCH(QList<float>, formatPrices);
    QFETCH(QVariantMap, expected);
    // Price information depends on the edition's information list, as unbrandedEdition shows; a
    // plain one gives the priced form.
    TemporaryEdition edition;
    // Formats sit below a listed product: root > group > product > formats.
    const BRProductPtr root = product(QStringLiteral("root"));
    const BRProductPtr group = product(QStringLiteral("PhotoBooks"));
    const BRProductPtr book = product(QStringLiteral("Book"), QStringLiteral("{book}"));
    root->addChild(group);
    group->addChild(book);
    for (float price : formatPrices) {
        const BRProductPtr format = product(QStringLiteral("F%1").arg(book->children().size()));
        if (price >= 0)
            format->setProtocolData(std::make_shared<LevelData>(price, 0.5f));
        book->addChild(format);
    }
    LMProductModel model(nullptr);
    QCOMPARE(model.priceInfoForProduct(book, false), expected);
}

void tst_LMProductModel::pocketPriceLevels()
{
    TemporaryEdition edition;
    const BRProductPtr pocket = product(QStringLiteral("Pocket"), QStringLiteral("{pocket_photo}"));
    pocket->setProtocolData(std::make_shared<LevelData>(1.0f, 0.25f, QList<int>{1, 10, 50}));
    LMProductModel model(nullptr);
    // A level ends one below the next quantity: 1, 10 and 50 give 1 to 9, 10 to 49 and an open
    // end. The first two prices are LevelData's 1.0 and 0.75 plus the surcharge of 0.25, so 1.25
    // and 1.0.
    const QVariantList levels{
        QVariantMap{{"price", 1.25f}, {"priceString", money(1.25)}, {"priceRangeString", "1 to 9"},
                    {"priceRange", range(1, 9)}},
        QVariantMap{{"price", 1.0f}, {"priceString", money(1.0)}, {"priceRangeString", "10 to 49"},
                    {"priceRange", range(10, 49)}},
        // The last level leaves out the surcharge.
        QVariantMap{{"price", 0.5f}, {"priceString", money(0.5)}, {"priceRangeString", "any other"},
                    {"priceRange", range(50, 0)}}};
    QCOMPARE(model.priceInfoForProduct(pocket, false),
             (QVariantMap{{"hasSinglePrice", false}, {"prices", levels}, {"title", "{pocket_photo}"}}));
}

void tst_LMProductModel::quantityPriceLevels()
{
    TemporaryEdition edition;
    const BRProductPtr prints = product(QStringLiteral("Prints"), QStringLiteral("{prints}"));
    prints->setProtocolData(std::make_shared<LevelData>(0.5f, 0.0f, QList<int>{1, 100}));
    LMProductModel model(nullptr);
    // For Prints the texts differ from the pocket form: the first level has no range text, the
    // second reads "from 100", and both lengths are 0. The second price is 0.5 - 0.25 = 0.25.
    const QVariantList levels{
        QVariantMap{{"price", 0.5f}, {"priceString", money(0.5)}, {"priceRange", range(1, 0)}},
        QVariantMap{{"price", 0.25f}, {"priceString", money(0.25)}, {"priceRangeString", "from 100"},
                    {"priceRange", range(100, 0)}}};
    QCOMPARE(model.priceInfoForProduct(prints, false),
             (QVariantMap{{"hasSinglePrice", false}, {"prices", levels}, {"title", "{prints}"}}));
}

void tst_LMProductModel::unbrandedEdition()
{
    TemporaryEdition edition({{"BRIsUnbrandedOrvikVersion", true}});
    const BRProductPtr prints = product(QStringLiteral("Prints"), QStringLiteral("{prints}"));
    prints->setProtocolData(std::make_shared<LevelData>(0.5f, 0.0f));
    LMProductModel model(nullptr);
    // An unbranded edition reports neither a price nor a price text, although the product does
    // have lab data with a price.
    QCOMPARE(model.priceInfoForProduct(prints, false),
             (QVariantMap{{"hasSinglePrice", true}, {"count", 1}, {"title", "{prints}"}}));
}

QTEST_MAIN(tst_LMProductModel)
#include "tst_LMProductModel.moc"
