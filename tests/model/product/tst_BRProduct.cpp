/*
 * Builds small product trees in memory and checks what BRProduct answers about them: ID paths and
 * lookups, inherited protocol data and designs, copies, removal, prices, quantity levels and the
 * text description. Most tests start from a fresh Catalogue, whose four levels are enough to tell
 * a group, a product and a format apart. Prices come from PricedData attached to the formats, and
 * a node without data of its own asks its parent. The tests share no objects, so they do not
 * depend on the order in which they run.
 */
#include <QtTest/QtTest>

#include "helpers/XMLTree.h"
#include "model/product/BRProduct.h"
#include "model/product/BRProductDesign.h"
#include "model/product/BRProtocolData.h"

namespace {
// Quotes one fixed price whatever product it is asked about, so the price tests need no price
// lists or parameters.
class PricedData : public BRProtocolData
{
public:
    explicit PricedData(float price) : m_price(price) {}
    float defaultPriceForProduct(const BRProduct *) const override { return m_price; }

private:
    float m_price;
};

// The ID is set before the node is attached, so addChild receives a node that already has it.
// Without a parent the result is the root of a new tree.
BRProductPtr node(const QString &id, const BRProductPtr &parent = nullptr)
{
    BRProductPtr product = BRProduct::create();
    product->setAttribute(BRProduct::IDKey, id);
    if (parent)
        parent->addChild(product);
    return product;
}

// The parsed tree is a document node, so the design element is its first child. Text that gives no
// tree passes nullptr on, which designWithXML answers with nullptr.
BRProductDesignPtr design(const QByteArray &xml)
{
    const XMLTreePtr document = XMLTree::treeWithData(xml);
    return BRProductDesign::designWithXML(document ? document->childAtIndex(0) : nullptr);
}

// root > Prints > P > F1, F2 (each with a price unless negative)
struct Catalogue
{
    // Members are initialised in the order of their declaration and each node names the one above
    // as its parent, so the order of these lines must stay: a node moved above its parent would
    // use a pointer that is not yet constructed.
    BRProductPtr root = node(QStringLiteral("root"));
    BRProductPtr group = node(QStringLiteral("Prints"), root);
    BRProductPtr product = node(QStringLiteral("P"), group);
    BRProductPtr first = node(QStringLiteral("F1"), product);
    BRProductPtr second = node(QStringLiteral("F2"), product);

    Catalogue(float firstPrice, float secondPrice)
    {
        // Zero still attaches data. A free format is something else than a format without a price,
        // and the rows of priceExtremes depend on the difference.
        if (firstPrice >= 0)
            first->setProtocolData(std::make_shared<PricedData>(firstPrice));
        if (secondPrice >= 0)
            second->setProtocolData(std::make_shared<PricedData>(secondPrice));
    }
};
} // namespace

class tst_BRProduct : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls a slot ending in _data first and then runs the slot of the same name once for
    // each row, so the two names must stay in step.
    void idPaths_data();
    void idPaths();
    void lookupIgnoresCase();
    void lookupsInOneWalkFindWhatEachWalkFinds();
    void ancestorWithoutIDAddsNothing();
    void childAtIndexOutsideGivesNothing();
    void inheritance();
    void inheritedDesignIsFixedAtFirstRequest();
    void copies();
    void categoryNameOfNewChildren();
    void removal();
    void priceExtremes_data();
    void priceExtremes();
    void nextQuantity_data();
    void nextQuantity();
    void neutralDataHaveNoPictureSize();
    void description();
};

// The root's ID appears in its own path and in that of a direct child, but is dropped further
// down: P below Prints below root is "Prints.P", not "root.Prints.P".
void tst_BRProduct::idPaths_data()
{
    QTest::addColumn<int>("depth");
    QTest::addColumn<QString>("expected");
    QTest::newRow("root") << 0 << "root";
    QTest::newRow("top-level group") << 1 << "root.Prints";
    QTest::newRow("product") << 2 << "Prints.P";
    QTest::newRow("format") << 3 << "Prints.P.F1";
}

void tst_BRProduct::idPaths()
{
    QFETCH(int, depth);
    QFETCH(QString, expected);
    Catalogue c(1, 1);
    const BRProductPtr nodes[] = {c.root, c.group, c.product, c.first};
    QCOMPARE(nodes[depth]->productIDPath(), expected);
    // The path must lead back to the very node it came from; the pointers are compared, not the
    // contents.
    QCOMPARE(c.root->childForProductIDPath(expected), nodes[depth]);
    // F1 at depth 3 answers with P, while the root, the group and the product each answer with
    // themselves.
    QCOMPARE(nodes[depth]->productRoot(), depth == 3 ? c.product : nodes[depth]);
}

void tst_BRProduct::lookupIgnoresCase()
{
    Catalogue c(1, 1);
    // An option one level below a format: its path has four IDs because the root's is left out,
    // and its product root is still P, two levels up.
    const BRProductPtr option = node(QStringLiteral("Glossy"), c.second);
    QCOMPARE(c.root->childForProductIDPath(QStringLiteral("PRINTS.P.F2.GLOSSY")), option);
    QCOMPARE(c.root->childForProductIDPath(QStringLiteral("ROOT.PRINTS")), c.group);
    // One unknown ID makes the whole lookup fail; it does not fall back to P, the last node that
    // matched.
    QCOMPARE(c.root->childForProductIDPath(QStringLiteral("Prints.P.F3")), nullptr);
    QCOMPARE(option->productRoot(), c.product);
}

// Two nodes share a path ("Prints.P.F1" as F1 and as an option without an
// ID below it), and a group differs from another only in case: the table
// built in one walk must name the node each lookup's own walk finds.
void tst_BRProduct::lookupsInOneWalkFindWhatEachWalkFinds()
{
    Catalogue c(1, 1);
    // Having no ID, this option adds nothing to its path and so ends up with "Prints.P.F1", the
    // path of its parent.
    const BRProductPtr nameless = BRProduct::create();
    c.first->addChild(nameless);
    // Added after Prints, so in lower case its paths "root.prints", "prints.p" and "prints.p.f1"
    // collide with those of nodes met earlier.
    const BRProductPtr shouting = node(QStringLiteral("PRINTS"), c.root);
    const BRProductPtr laterFormat = node(QStringLiteral("F1"), node(QStringLiteral("P"), shouting));
    // The keys are lower-case paths, so a caller has to lower the path before asking the table, as
    // the loop below does.
    const QHash<QString, BRProductPtr> table = c.root->productsByLowerIDPath();
    // The list mixes cases and includes a path that leads nowhere. For a missing key value() gives
    // a null pointer, which must then be the lookup's answer as well.
    for (const QString &path : {QStringLiteral("root"), QStringLiteral("root.Prints"), QStringLiteral("ROOT.PRINTS"),
                                QStringLiteral("Prints.P"), QStringLiteral("prints.p.f1"), QStringLiteral("Prints.P.F2"),
                                QStringLiteral("Prints.P.F3"), QString()})
        QCOMPARE(table.value(path.toLower()), c.root->childForProductIDPath(path));
    // Three nodes compete for this key: F1, the nameless option and the later F1 below PRINTS. The
    // first F1 must win; a table that overwrote earlier entries would fail here.
    QCOMPARE(table.value(QStringLiteral("prints.p.f1")), c.first);
    QVERIFY(laterFormat != c.first);
}

void tst_BRProduct::ancestorWithoutIDAddsNothing()
{
    Catalogue c(1, 1);
    // The empty map takes P's ID away. The path then skips the level without leaving a gap:
    // "Prints.F1", not "Prints..F1".
    c.product->setAttributes({});
    QCOMPARE(c.first->productIDPath(), QStringLiteral("Prints.F1"));
}

void tst_BRProduct::childAtIndexOutsideGivesNothing()
{
    Catalogue c(1, 1);
    QCOMPARE(c.product->childAtIndex(1), c.second);
    // The expected warning has to be announced before the call that logs it, and the test also
    // fails if the warning does not come. Index 2 equals the count and is the first one past the
    // end.
    QTest::ignoreMessage(QtWarningMsg, "childAtIndex invalid index: 2. Count is 2");
    QCOMPARE(c.product->childAtIndex(2), nullptr);
    QTest::ignoreMessage(QtWarningMsg, "childAtIndex invalid index: -1. Count is 2");
    QCOMPARE(c.product->childAtIndex(-1), nullptr);
}

void tst_BRProduct::inheritance()
{
    // F1 has no data of its own and F2 has a price of 2, so data set on P must reach F1 but not
    // replace what F2 holds.
    Catalogue c(-1, 2);
    const auto shared = std::make_shared<PricedData>(5);
    c.product->setProtocolData(shared);
    QCOMPARE(c.first->protocolData(), shared);
    // Answering with P's data does not make them F1's own.
    QVERIFY(!c.first->hasOwnProtocolData());
    QVERIFY(c.second->protocolData() != shared);
    // Inheritance runs downwards only: the group above P does not see P's data.
    QCOMPARE(c.group->protocolData(), nullptr);

    QCOMPARE(c.root->design(), nullptr);
    // An empty answer is not remembered: F1 is asked here in vain and still finds the design that
    // P gets in the next step.
    QCOMPARE(c.first->design(), nullptr);
    c.product->setDesign(design("<conf a=\"1\"/>"));
    QCOMPARE(c.first->design(), c.product->design());
}

void tst_BRProduct::inheritedDesignIsFixedAtFirstRequest()
{
    Catalogue c(1, 1);
    c.product->setDesign(design("<conf a=\"1\"/>"));
    // This first request ties F1 to the design P has now, so replacing P's design afterwards no
    // longer affects F1.
    const BRProductDesignPtr inherited = c.first->design();
    c.product->setDesign(design("<conf a=\"2\"/>"));
    QCOMPARE(c.first->design(), inherited);
    QCOMPARE(c.first->design()->attributes().value("a").toString(), QStringLiteral("1"));
    // F2 had not been asked before the replacement, so its first request meets the second design.
    QCOMPARE(c.second->design()->attributes().value("a").toString(), QStringLiteral("2"));
}

void tst_BRProduct::copies()
{
    Catalogue c(1, 2);
    c.product->setDesign(design("<conf a=\"1\"><page_def/></conf>"));
    // These values differ from those of a new product, so the checks below can tell what a copy
    // takes over from what it leaves behind.
    c.first->setInfoAttributes({{"image", "x.png"}});
    c.first->setEdited(true);
    c.first->setUseParentProductInProtocol(true);
    c.first->setCategoryName(QStringLiteral("Prints"));
    node(QStringLiteral("Glossy"), c.first);

    const BRProductPtr copy = c.first->copy();
    QCOMPARE(copy->parent(), nullptr);
    QCOMPARE(copy->attributes(), c.first->attributes());
    // The protocol data are shared: both nodes point to the same object, unlike the design, which
    // is duplicated.
    QCOMPARE(copy->protocolData(), c.first->protocolData());
    QVERIFY(copy->infoAttributes().isEmpty());
    QVERIFY(!copy->isEdited());
    QVERIFY(!copy->useParentProductInProtocol());
    QCOMPARE(copy->categoryName(), QStringLiteral("Prints"));
    // A copy of the inherited design, not the design itself.
    QVERIFY(copy->hasOwnDesign());
    QVERIFY(copy->design() != c.product->design());
    QCOMPARE(copy->design()->xml(), c.product->design()->xml());
    QCOMPARE(copy->children().size(), 1);
    // Children are copied too and hang below the copy, not below the original.
    QCOMPARE(copy->childAtIndex(0)->parent(), copy);
    QVERIFY(copy->childAtIndex(0) != c.first->childAtIndex(0));
    // Glossy never had a design set. Its copy still answers with the same XML although the copied
    // branch is no longer below P.
    QCOMPARE(copy->childAtIndex(0)->design()->xml(), c.product->design()->xml());
}

void tst_BRProduct::categoryNameOfNewChildren()
{
    const BRProductPtr group = node(QStringLiteral("Calendars"));
    group->setCategoryName(QStringLiteral("Calendars"));
    // Attaching hands the group's category name to a child that has none. Desk below already has
    // one when it is attached and keeps it.
    const BRProductPtr plain = node(QStringLiteral("Wall"), group);
    QCOMPARE(plain->categoryName(), QStringLiteral("Calendars"));
    const BRProductPtr named = node(QStringLiteral("Desk"));
    named->setCategoryName(QStringLiteral("Gifts"));
    group->addChild(named);
    QCOMPARE(named->categoryName(), QStringLiteral("Gifts"));
    QCOMPARE(BRProduct::create()->categoryName(), QStringLiteral(""));
}

void tst_BRProduct::removal()
{
    Catalogue c(1, 1);
    // One child leaves by its own request, the other is removed by the parent. The first way has
    // to clear both sides: the child's parent and the parent's list.
    c.first->removeFromParent();
    QCOMPARE(c.first->parent(), nullptr);
    QCOMPARE(c.product->children(), BRProductList{c.second});
    c.product->removeChild(c.second);
    QVERIFY(c.product->children().isEmpty());
}

void tst_BRProduct::priceExtremes_data()
{
    QTest::addColumn<float>("firstPrice");
    QTest::addColumn<float>("secondPrice");
    QTest::addColumn<int>("low");  // 0 the node asked, 1 F1, 2 F2
    QTest::addColumn<int>("high");
    QTest::addColumn<float>("maximum");
    QTest::newRow("two prices") << 2.0f << 3.0f << 1 << 2 << 3.0f;
    QTest::newRow("equal prices: the first wins") << 2.0f << 2.0f << 1 << 1 << 2.0f;
    // A search for the lowest price that started from a fixed limit such as 100000 would find
    // nothing here.
    QTest::newRow("100000 or more can be low") << 100000.0f << 200000.0f << 1 << 2 << 200000.0f;
    // F1 is the low one at 0, but no price lies above 0, so the high answer falls back to the node
    // asked.
    QTest::newRow("all free: never high") << 0.0f << 0.0f << 1 << 0 << 0.0f;
    // F1 has no price and must be passed over; counted as 0 it would wrongly become the low one.
    QTest::newRow("only priced children count") << -1.0f << 4.0f << 2 << 2 << 4.0f;
    QTest::newRow("no prices at all") << -1.0f << -1.0f << 0 << 0 << 0.0f;
}

void tst_BRProduct::priceExtremes()
{
    QFETCH(float, firstPrice);
    QFETCH(float, secondPrice);
    QFETCH(int, low);
    QFETCH(int, high);
    QFETCH(float, maximum);
    Catalogue c(firstPrice, secondPrice);
    const BRProductPtr answers[] = {c.product, c.first, c.second};
    QCOMPARE(c.product->lowPricedProduct(), answers[low]);
    QCOMPARE(c.product->highPricedProduct(), answers[high]);
    QCOMPARE(c.product->maximumPrice(), maximum);
    // A format asks over the same children, its product root's.
    if (low == 0)
        QCOMPARE(c.first->lowPricedProduct(), c.first);
    else
        QCOMPARE(c.first->lowPricedProduct(), answers[low]);
}

void tst_BRProduct::nextQuantity_data()
{
    QTest::addColumn<QVariant>("prices");
    QTest::addColumn<int>("quantity");
    QTest::addColumn<int>("expected");
    // Builds a price list in which the quantities are text, so the code under test has to convert
    // them to numbers.
    const auto levels = [](std::initializer_list<int> quantities) {
        QVariantList list;
        for (int q : quantities)
            list.append(QVariantMap{{"quantity", QString::number(q)}, {"book_pages_max", 0}});
        return QVariant(list);
    };
    QTest::newRow("below the first level") << levels({1, 10, 50}) << 0 << 1;
    // The answer is the next level above the quantity, not the level itself: 10 gives 50. At 50
    // nothing follows and the answer is 0.
    QTest::newRow("between levels") << levels({1, 10, 50}) << 10 << 50;
    QTest::newRow("at the last level") << levels({1, 10, 50}) << 50 << 0;
    QTest::newRow("prices no list") << QVariant(QStringLiteral("1,10")) << 1 << 0;
    QTest::newRow("no prices") << QVariant() << 1 << 0;
}

void tst_BRProduct::nextQuantity()
{
    QFETCH(QVariant, prices);
    QFETCH(int, quantity);
    QFETCH(int, expected);
    Catalogue c(1, 1);
    auto data = std::make_shared<BRProtocolData>();
    // An invalid value leaves the parameters unset, so the last row tests data that have no
    // "prices" key at all.
    if (prices.isValid())
        data->setParameters({{"prices", prices}});
    c.product->setProtocolData(data);
    QCOMPARE(c.product->nextQuantityForQuantity(quantity), expected);
}

void tst_BRProduct::neutralDataHaveNoPictureSize()
{
    // Readers of the print model take 0 x 0 as "no picture", not Qt's invalid size.
    const BRProtocolData data;
    QCOMPARE(data.pictureSize(), QSizeF(0, 0));
    // A default QSizeF is -1 x -1 and counts as invalid, while 0 x 0 is valid, so this check tells
    // the two apart.
    QVERIFY(data.pictureSize().isValid());
    QCOMPARE(data.dotsPerMm(), 0);
}

void tst_BRProduct::description()
{
    // F2 gets no price and P has no data to pass on, so the descriptions of F1 and F2 show both
    // YES and NO for the protocol data.
    Catalogue c(1, -1);
    const QString ids = c.group->descriptionWithIdOnly();
    // The address changes from run to run, so the comparison stops right before it.
    QVERIFY(ids.startsWith(QStringLiteral("--> ProductIDPath: root.Prints (Adress: ")));
    QVERIFY(ids.contains(QStringLiteral("\n  Children: {\n  --> ProductIDPath: Prints.P")));
    QVERIFY(ids.contains(QStringLiteral("   --> ProductIDPath: Prints.P.F1")));
    QVERIFY(ids.contains(QStringLiteral("}\n  --> ProductIDPath: Prints.P.F2")));
    QVERIFY(!ids.contains(QStringLiteral("Attributes:")));
    const QString full = c.first->description();
    QVERIFY(full.contains(QStringLiteral("\n  ProtocolData:YES")));
    QVERIFY(full.contains(QStringLiteral("\n  Design:NO")));
    QVERIFY(c.second->description().contains(QStringLiteral("\n  ProtocolData:NO")));
}

// No GUI is needed, so the tests run with a plain QCoreApplication. The moc file must be included
// below because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(tst_BRProduct)
#include "tst_BRProduct.moc"
