/*
 * Builds small catalogues and carts, lets the shared writer turn them into HTML pages and compares
 * the pages with the expected markup. Before each test, and each data row, a fresh home and
 * edition with known texts and templates are set up and the date is fixed; afterwards both are
 * dropped. A test changes the edition, calls activate(), fills the catalogue or the shared cart,
 * has a page written and reads the file back. The helpers for tables and rows spell out the
 * expected markup, so a change in the writer's markup has to be followed there.
 */
#include <QtTest>

#include <functional>
#include <memory>

#include "core/BRBundleKeys.h"
#include "helpers/LMFileFormats.h"
#include "model/cart/BRCartItem.h"
#include "order/LMInfoWriter.h"
#include "platform/Error.h"

#include "InfoWriterEdition.h"

using namespace infowritertest;

// Adds the products of one category to the catalogue.
using CategoryBuilder = std::function<void(const BRProductPtr &category)>;
// The declaration lets QVariant carry the function type, which a test data column and QFETCH need.
Q_DECLARE_METATYPE(CategoryBuilder)
// Puts items into the shared cart; catalogue holds the categories to take products from.
using CartBuilder = std::function<void(BRShoppingCart *cart, const BRProductPtr &catalogue)>;
Q_DECLARE_METATYPE(CartBuilder)

// The price list and the order pages written from the test's own small
// templates, with a fixed date and "EUR" as the currency text.
class tst_LMInfoWriter : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void priceListRows_data();
    void priceListRows();
    void priceListSkipsCategories();
    void priceListGoldenPage();
    void orderCategories_data();
    void orderCategories();
    void orderBlocks_data();
    void orderBlocks();
    void orderPlaceholders();
    void outsideTextStaysText();
    void missingTemplatesWriteEmptyPages();
    void failedWriteAnswersNoPage();
    void pagesAreTheOwnersAlone();

private:
    QString read(const QString &path) const;
    // Cuts the category part out of a page whose template has the marks "|C:" and "|S:" around it.
    QString categoriesOf(const QString &page) const;
    // The catalogue: root, the category "Prints" (categoryName "Prints") and "Calendars".
    BRProductPtr catalogue() const;
    void writeOrderTemplates(const QByteArray &orderTemplate, const QByteArray &categoryTemplate);

    // The home is made before the edition and outlives it. Keep this order of the members too:
    // they are destroyed in reverse, so the edition goes first even without cleanup().
    std::unique_ptr<TemporaryHome> m_home;
    std::unique_ptr<InfoWriterEdition> m_edition;
};

namespace {
// The header fits tables of the category "Prints" alone. "Price" is the text init() gives for the
// key "price".
const QString kHeader = QStringLiteral("<th>Prints</th><th id=\"right\">Price</th>");
const QString kCartHeader = QStringLiteral(
    "<th id=\"left\">Qty</th><th id=\"left\">Item</th><th id=\"right\">Each</th><th id=\"right\">Total</th>");

// The line break after the header belongs to the table, while each row brings its own. Pages are
// compared exactly, so the breaks count.
QString table(const QString &headers, const QString &rows)
{
    return QStringLiteral("<table border=0><tr>") + headers + QStringLiteral("</tr>\n") + rows + QStringLiteral("</table>");
}

QString row(const QString &name, const QString &price)
{
    return QStringLiteral("<tr><td>%1</td><td id=\"right\">%2</td></tr>\n").arg(name, price);
}

// The count is filled in first and takes %1. The three texts then go in with one call, so a
// percent sign in a name is not taken for a place to fill.
QString cartRow(int count, const QString &name, const QString &unit, const QString &total)
{
    return QStringLiteral("<tr><td>%1</td><td>%2</td><td id=\"right\">%3</td><td id=\"right\">%4</td></tr>\n")
        .arg(count)
        .arg(name, unit, total);
}

// The two blanks after "td" are part of the expected markup. Rows with several quantity levels use
// these cells, not the id="right" ones of row().
QString cells(const QStringList &amounts)
{
    QString text;
    for (const QString &amount : amounts)
        text += QStringLiteral("<td  align=right>%1</td>").arg(amount);
    return text;
}

// The price is that of the whole row, not of one piece: 3 pieces with a price of 1.17 are listed
// at 0.39 each.
BRCartItemPtr cartItem(const BRProductPtr &product, int count, float price)
{
    const BRCartItemPtr item = BRCartItem::create();
    item->setProduct(product);
    item->setCount(count);
    item->setPrice(price);
    return item;
}

// The product takes over the category name of its parent. A negative price, the default, leaves it
// without any price data, which is not the same as a price of 0.
BRProductPtr family(const BRProductPtr &category, const QString &name, float price = -1)
{
    const BRProductPtr product = node(category, name, name, category->categoryName());
    if (price >= 0)
        setPrice(product, price);
    return product;
}
} // namespace

void tst_LMInfoWriter::init()
{
    m_home = std::make_unique<TemporaryHome>();
    m_edition = std::make_unique<InfoWriterEdition>();
    // The values are short and mostly differ from their keys, so a page shows whether a text was
    // looked up. The keys in braces translate product names such as "{Prints}", and %@ marks the
    // place of the mail address.
    m_edition->writeStrings({{"Currency Symbol", "EUR"}, {"from", "from"}, {"to", "to"}, {"any other", "any other"},
                             {"price", "Price"}, {"count", "Qty"}, {"item", "Item"}, {"single price", "Each"},
                             {"total price", "Total"}, {"fees", "Fees"}, {"base fee", "Base"},
                             {"shipping fee for mail", "Mail"}, {"{Prints}", "Prints"}, {"{pocket_photo}", "Pocket"},
                             {"Order overview", "Overview"}, {"Thanks for your order.", "Thanks."},
                             {"Thanks for your order. You will receive confirmation via email at:<br><b>%@</b>",
                              "Thanks, mail to <b>%@</b>"},
                             {"The ID of your order is:", "ID:"}, {"yourPaymentTypeIs", "Pay:"},
                             {"yourShippingTypeIs", "Ship:"}, {"The shipping address for your order is:", "To:"},
                             {"The billing address for your order is:", "Bill:"}, {"Sum Products:", "Products:"},
                             {"Coupons:", "Coupons:"}, {"Transfer costs:", "Transfer:"}, {"Shipping costs:", "Shipping:"},
                             {"Shipping type:", "ShipType:"}, {"Payment costs:", "Payment:"}, {"Payment type:", "PayType:"},
                             {"VAT costs:", "VAT:"}, {"All Sum:", "Total:"}, {"All prices include VAT", "VAT incl."}});
    m_edition->writeTemplate(QStringLiteral("template_list"), "<list>{CATEGORIES}</list>");
    m_edition->writeTemplate(QStringLiteral("template_category"),
                             "<cat name=\"{CATEGORY}\" alt=\"{IMAGE_ALT}\">{PRODUCTS}{FEES}</cat>\n");
    // Activation comes after the strings and templates are written. A test that changes the
    // edition later calls activate() again before it writes a page.
    m_edition->activate();
    LMInfoWriter::sharedWriter()->setDateForTests(QDate(2026, 3, 4));
}

void tst_LMInfoWriter::cleanup()
{
    // The writer is shared by all tests in the process, so the fixed date is taken back and not
    // left to the next one.
    LMInfoWriter::sharedWriter()->setDateForTests(std::nullopt);
    // The edition goes before the home it was set up in, the reverse of init().
    m_edition.reset();
    m_home.reset();
}

QString tst_LMInfoWriter::read(const QString &path) const
{
    return QString::fromUtf8(testsupport::readFile(path));
}

QString tst_LMInfoWriter::categoriesOf(const QString &page) const
{
    // The first call keeps what follows "|C:", the second what comes before the next "|S:". From
    // "|C:<table></table>|S:9|" the text "<table></table>" remains.
    return page.section(QStringLiteral("|C:"), 1).section(QStringLiteral("|S:"), 0, 0);
}

BRProductPtr tst_LMInfoWriter::catalogue() const
{
    // Each call builds a new tree, so products added by one test do not show up in another.
    // "{Prints}" is a key that the strings turn into "Prints", while "Calendars" has no entry and
    // stands for itself.
    const BRProductPtr root = node(nullptr, QStringLiteral("root"), QString(), QString());
    node(root, QStringLiteral("Prints"), QStringLiteral("{Prints}"), QStringLiteral("Prints"));
    node(root, QStringLiteral("Calendars"), QStringLiteral("Calendars"), QStringLiteral("Calendars"));
    return root;
}

// --- Price list ---

void tst_LMInfoWriter::priceListRows_data()
{
    // "build" fills the category "Prints" and "fees" is keyed by category name. The other two
    // columns are the expected product table and the fee table right after it, empty when there is
    // none.
    QTest::addColumn<CategoryBuilder>("build");
    QTest::addColumn<QVariantMap>("fees");
    QTest::addColumn<QString>("products");
    QTest::addColumn<QString>("feeTable");

    // The offset is added to the price: 0.29 + 0.10 = 0.39. With a single price there is no
    // "from".
    QTest::newRow("one format, one level: price plus offset")
        << CategoryBuilder([](const BRProductPtr &c) { setPrice(family(c, "Fam"), 0.29f, 0.10f); }) << QVariantMap()
        << table(kHeader, row("Fam", "0.39 EUR")) << QString();
    // The lowest price is shown without its offset: 0.19 and not 0.24. This differs from a family
    // with one price, where the offset counts.
    QTest::newRow("formats priced differently: from the cheapest default price")
        << CategoryBuilder([](const BRProductPtr &c) {
               const BRProductPtr f = family(c, "Fam");
               setPrice(node(f, "a", "a", "Prints"), 0.49f, 0.05f);
               setPrice(node(f, "b", "b", "Prints"), 0.19f, 0.05f);
               setPrice(node(f, "c", "c", "Prints"), 0.29f);
           })
        << QVariantMap() << table(kHeader, row("Fam", "from 0.19 EUR")) << QString();
    // Three of the four products are hidden; the value "no" leaves the last one listed.
    QTest::newRow("hidden in any case of yes, true or 1")
        << CategoryBuilder([](const BRProductPtr &c) {
               const QStringList values{"YES", "True", "1", "no"};
               for (const QString &value : values) {
                   const BRProductPtr p = family(c, "Fam " + value, 1.0f);
                   p->setInfoAttributes({{QStringLiteral("hidden"), value}});
               }
           })
        << QVariantMap() << table(kHeader, row("Fam no", "1.00 EUR")) << QString();
    // The row ends after the name, without even an empty price cell.
    QTest::newRow("no price data: the name alone")
        << CategoryBuilder([](const BRProductPtr &c) { family(c, "Bare"); }) << QVariantMap()
        << table(kHeader, QStringLiteral("<tr><td>Bare</td></tr>\n")) << QString();
    // "One" and "Two" share the levels 1, 10 and 100 and so one table, while "Three" has 1 and 50
    // and needs other headers. The offset counts on each level: 0.30 + 0.01 = 0.31, 0.25 + 0.01 =
    // 0.26 and 0.20 + 0.01 = 0.21. The level from 1 stands under the plain "Price".
    QTest::newRow("levels add from headers; other levels start a second table")
        << CategoryBuilder([](const BRProductPtr &c) {
               setPrice(family(c, "One"), 0.30f, 0.01f, {{1, 0.30f, 0.01f}, {10, 0.25f, 0.01f}, {100, 0.20f, 0.01f}});
               setPrice(family(c, "Two"), 0.40f, 0.0f, {{1, 0.40f, 0}, {10, 0.35f, 0}, {100, 0.30f, 0}});
               setPrice(family(c, "Three"), 0.50f, 0.0f, {{1, 0.50f, 0}, {50, 0.45f, 0}});
           })
        << QVariantMap()
        << table(kHeader + QStringLiteral("<th id=\"right\">from 10</th><th id=\"right\">from 100</th>"),
                 "<tr><td>One</td>" + cells({"0.31 EUR", "0.26 EUR", "0.21 EUR"}) + "</tr>\n<tr><td>Two</td>" +
                     cells({"0.40 EUR", "0.35 EUR", "0.30 EUR"}) + "</tr>\n") +
               table(kHeader + QStringLiteral("<th id=\"right\">from 50</th>"),
                     "<tr><td>Three</td>" + cells({"0.50 EUR", "0.45 EUR"}) + "</tr>\n")
        << QString();
    // With the levels 50 and 100 dropped just one is left, so the product gets an ordinary row and
    // no extra headers.
    QTest::newRow("levels without a price are left out, not shown as free")
        << CategoryBuilder([](const BRProductPtr &c) {
               setPrice(family(c, "Poster"), 9.99f, 0.0f, {{1, 9.99f, 0}, {50, 0, 0}, {100, 0, 0}});
           })
        << QVariantMap() << table(kHeader, row("Poster", "9.99 EUR")) << QString();
    // The pocket product has a price of 0.25 but no quantity levels, and that is not enough for it
    // to be listed.
    QTest::newRow("a pocket format the lab prices no pocket for is not offered")
        << CategoryBuilder([](const BRProductPtr &c) {
               family(c, "Pocket", 0.25f)->setAttribute(QStringLiteral("is_pocket"), QStringLiteral("1"));
               family(c, "Fam", 1.0f);
           })
        << QVariantMap() << table(kHeader, row("Fam", "1.00 EUR")) << QString();
    // The level at 100 costs 0 and ends the list; 1 and 50 before it stay.
    QTest::newRow("levels up to the first without a price")
        << CategoryBuilder([](const BRProductPtr &c) {
               setPrice(family(c, "Mixed"), 0.50f, 0.0f, {{1, 0.50f, 0}, {50, 0.45f, 0}, {100, 0, 0}});
           })
        << QVariantMap()
        << table(kHeader + QStringLiteral("<th id=\"right\">from 50</th>"),
                 "<tr><td>Mixed</td>" + cells({"0.50 EUR", "0.45 EUR"}) + "</tr>\n")
        << QString();
    // Levels 0, 24 and 48 become ranges that end one below the next level: 1 to 23, 24 to 47, and
    // "any other" for the last. The first two add the offset, 0.50 + 0.05 = 0.55 and 0.40 + 0.05 =
    // 0.45, while the last stays at 0.30.
    QTest::newRow("pocket: second header row, last level without offset, quantity 0 as 1")
        << CategoryBuilder([](const BRProductPtr &c) {
               const BRProductPtr p = node(c, "Pocket", "{pocket_photo}", "Prints");
               setPrice(p, 0.50f, 0.05f, {{0, 0.50f, 0.05f}, {24, 0.40f, 0.05f}, {48, 0.30f, 0.05f}});
           })
        << QVariantMap()
        << table(kHeader + QStringLiteral("</tr><tr><th></th><th id=\"right\">1 to 23</th><th id=\"right\">24 to 47</th>"
                                          "<th id=\"right\">any other</th>"),
                 "<tr><td>Pocket</td>" + cells({"0.55 EUR", "0.45 EUR", "0.30 EUR"}) + "</tr>\n")
        << QString();
    // Fees set to 0 have the same result as no fees at all.
    QTest::newRow("fees of 0 and 0: no fee table")
        << CategoryBuilder([](const BRProductPtr &c) { family(c, "Fam", 1.0f); })
        << QVariantMap{{"Prints", QVariantMap{{TMSCartBase, 0}, {TMSCartShipping, 0}}}}
        << table(kHeader, row("Fam", "1.00 EUR")) << QString();
    // Fees are whole hundredths of the currency: 150 is shown as 1.50 and 395 as 3.95. The "from"
    // stands before the shipping fee alone, not before the base fee.
    QTest::newRow("multiple shipping fees: from before the shipping fee")
        << CategoryBuilder([](const BRProductPtr &c) { family(c, "Fam", 1.0f); })
        << QVariantMap{{"Prints", QVariantMap{{TMSCartBase, 150}, {TMSCartShipping, 395}, {"MultipleShippingFees", true}}}}
        << table(kHeader, row("Fam", "1.00 EUR"))
        << QStringLiteral("<table><tr><th>Fees</th><th id=\"right\">Price</th></tr>\n") + row("Base", "1.50 EUR") +
               row("Mail", "from 3.95 EUR") + QStringLiteral("</table>");
    // The product has an empty category name, so its fees have to be found under the name of the
    // category above it.
    QTest::newRow("products without a group of their own: the category's fees")
        << CategoryBuilder([](const BRProductPtr &c) { setPrice(node(c, "Fam", "Fam", QString()), 1.0f); })
        << QVariantMap{{"Prints", QVariantMap{{TMSCartBase, 95}}}} << table(kHeader, row("Fam", "1.00 EUR"))
        << QStringLiteral("<table><tr><th>Fees</th><th id=\"right\">Price</th></tr>\n") + row("Base", "0.95 EUR") +
               QStringLiteral("</table>");
    // A search for the lowest price must not begin with a limit that a real price can exceed. The
    // one format at 150000 has to be found, and being the only one it gets no "from".
    QTest::newRow("a family priced at 100000 or more is listed")
        << CategoryBuilder([](const BRProductPtr &c) {
               const BRProductPtr f = family(c, "Dear");
               setPrice(node(f, "a", "a", "Prints"), 150000.0f);
           })
        << QVariantMap() << table(kHeader, row("Dear", "150000.00 EUR")) << QString();
}

void tst_LMInfoWriter::priceListRows()
{
    QFETCH(CategoryBuilder, build);
    QFETCH(QVariantMap, fees);
    QFETCH(QString, products);
    QFETCH(QString, feeTable);
    // Fees belong to the edition as well, so it is activated again after they change.
    m_edition->setFees(fees);
    m_edition->activate();
    const BRProductPtr root = catalogue();
    // The first child is "Prints", so each row fills that category and leaves "Calendars" empty.
    build(root->children().first());
    const QString path = LMInfoWriter::sharedWriter()->writeHTMLWithRoot(root);
    QCOMPARE(path, LMFileFormats::cachesDirectory() + QStringLiteral("/Prices.html"));
    // "Calendars" has no products: left out.
    QCOMPARE(read(path), QStringLiteral("<list><cat name=\"Prints\" alt=\"Prints\">") + products + feeTable +
                             QStringLiteral("</cat>\n</list>"));
    // The fees were asked for once, and for "Prints". The category left out of the page caused no
    // request.
    QCOMPARE(m_edition->protocol()->asked, (QList<std::pair<QString, int>>{{QStringLiteral("Prints"), 1}}));
}

void tst_LMInfoWriter::priceListSkipsCategories()
{
    const BRProductPtr root = catalogue();
    // This category is an ordinary one and has to stay on the page beside those that are skipped.
    family(root->children().first(), "Fam", 1.0f);
    // Category code 9, a category without a name, and one without children.
    const BRProductPtr none = node(root, QStringLiteral("Extras"), QStringLiteral("Extras"), QStringLiteral("Extras"));
    none->setAttribute(QStringLiteral("edit"), QStringLiteral("nothing"));
    // The category above it has a name and a product, so its "edit" attribute must be what keeps
    // it off the page.
    family(none, "Hidden extra", 1.0f);
    family(node(root, QStringLiteral("Cards"), QString(), QStringLiteral("Cards")), "Card", 1.0f);
    // "Later" differs from the category name "Calendars", so the page shows that the heading comes
    // from the product's own name.
    const BRProductPtr calendars = node(root, QStringLiteral("Calendars2"), QStringLiteral("Later"), QStringLiteral("Calendars"));
    family(calendars, "Wall", 2.0f);
    // This switch hides the prices on the pages. The expected tables lose the price header as well
    // as the price cells.
    m_edition->setInfo({{BRIsUnbrandedOrvikVersion, true}});
    m_edition->activate();
    const QString page = read(LMInfoWriter::sharedWriter()->writeHTMLWithRoot(root));
    // In catalogue order; with prices hidden the rows carry the name only.
    QCOMPARE(page, QStringLiteral("<list><cat name=\"Prints\" alt=\"Prints\">") +
                       table(QStringLiteral("<th>Prints</th>"), QStringLiteral("<tr><td>Fam</td></tr>\n")) +
                       QStringLiteral("</cat>\n<cat name=\"Later\" alt=\"Later\">") +
                       table(QStringLiteral("<th>Later</th>"), QStringLiteral("<tr><td>Wall</td></tr>\n")) +
                       QStringLiteral("</cat>\n</list>"));
}

void tst_LMInfoWriter::priceListGoldenPage()
{
    // The category template with every placeholder, the picture path among them.
    m_edition->writeTemplate(QStringLiteral("template_category"),
                             "<h2><img src=\"{IMAGE_PATH}\" alt=\"{IMAGE_ALT}\">{CATEGORY}</h2>\n{PRODUCTS}\n{FEES}\n");
    m_edition->setFees({{"Prints", QVariantMap{{TMSCartBase, 99}, {TMSCartShipping, 0}}}});
    m_edition->activate();
    const BRProductPtr root = catalogue();
    const BRProductPtr prints = root->children().first();
    // The products cover the kinds of row together: one price, a family with two differently
    // priced formats, and quantity levels.
    setPrice(family(prints, "9x13"), 0.19f, 0.0f);
    const BRProductPtr poster = family(prints, "Poster");
    setPrice(node(poster, "A3", "A3", "Prints"), 9.90f);
    setPrice(node(poster, "A2", "A2", "Prints"), 14.90f);
    setPrice(family(prints, "Set"), 1.0f, 0.0f, {{1, 1.0f, 0}, {5, 0.8f, 0}});
    family(node(root, QStringLiteral("Calendars3"), QStringLiteral("Calendars"), QStringLiteral("Calendars")), "Wall", 19.95f);
    QString page = read(LMInfoWriter::sharedWriter()->writeHTMLWithRoot(root));
    // The resource folder depends on where the test runs, so its path is replaced by a fixed word
    // before the comparison.
    page.replace(m_edition->resources(), QStringLiteral("RESOURCES"));
    const QString golden = testsupport::fixturePath(QStringLiteral("order/Prices.html"));
    // With this variable set, the stored page is overwritten with the current one and the
    // comparison below then reads it back. Such a run renews the fixture and checks nothing, so
    // look at the changed file before keeping it.
    if (qEnvironmentVariableIsSet("LUMARO_WRITE_GOLDEN"))
        testsupport::writeFile(golden, page.toUtf8());
    QCOMPARE(page, read(golden));
}

// --- Order pages ---

void tst_LMInfoWriter::writeOrderTemplates(const QByteArray &orderTemplate, const QByteArray &categoryTemplate)
{
    // The confirmation and the overview have templates of their own. Both get the same text, so
    // one test can write either page and expect the same markup.
    for (const QString &name : {QStringLiteral("template_order"), QStringLiteral("template_order_overview")})
        m_edition->writeTemplate(name, orderTemplate);
    for (const QString &name : {QStringLiteral("template_order_category"), QStringLiteral("template_order_overview_category")})
        m_edition->writeTemplate(name, categoryTemplate);
}

void tst_LMInfoWriter::orderCategories_data()
{
    QTest::addColumn<CartBuilder>("fill");
    QTest::addColumn<QByteArray>("categoryTemplate");
    QTest::addColumn<bool>("pricesHidden");
    QTest::addColumn<QString>("categories");

    // "Fam" goes into the cart first, yet "Calendars" comes before "Prints" on the page, which
    // shows the sorting. Its row price is 3 times 0.39 = 1.17. Being hidden keeps a product off
    // the price list, not off an order that contains it.
    const auto twoCategories = [](BRShoppingCart *cart, const BRProductPtr &c) {
        const BRProductPtr hidden = family(c->children().at(0), "Fam", 0.39f);
        hidden->setInfoAttributes({{QStringLiteral("hidden"), QStringLiteral("yes")}});
        cart->addItem(cartItem(hidden, 3, 1.17f));
        cart->addItem(cartItem(family(c->children().at(1), "Wall", 19.95f), 1, 19.95f));
    };
    const QByteArray own = "<c>{CATEGORY}:{PRODUCTS}</c>";
    QTest::newRow("a table per category, a hidden product listed, sorted by category")
        << CartBuilder(twoCategories) << own << false
        << "<table><c>Calendars:" + table(kCartHeader, cartRow(1, "Wall", "19.95 EUR", "19.95 EUR")) + "</c><c>Prints:" +
               table(kCartHeader, cartRow(3, "Fam", "0.39 EUR", "1.17 EUR")) + "</c></table>";
    // When the category template is just the placeholder, the rows of both categories run on in
    // one table under a single header. With text around it, each category gets a table of its own.
    QTest::newRow("the shared {PRODUCTS} template: one header row")
        << CartBuilder(twoCategories) << QByteArray("{PRODUCTS}") << false
        << "<table><tr>" + kCartHeader + "</tr>\n" + cartRow(1, "Wall", "19.95 EUR", "19.95 EUR") +
               cartRow(3, "Fam", "0.39 EUR", "1.17 EUR") + "</table>";
    // The outer table is written even when there is nothing to put into it.
    QTest::newRow("an empty cart") << CartBuilder([](BRShoppingCart *, const BRProductPtr &) {}) << own << false
                                   << QStringLiteral("<table></table>");
    // The unit price is the row price divided by the count. With a count of 0 there is nothing to
    // divide by, so 2.50 stands in both columns.
    QTest::newRow("count 0: the row's price as unit price")
        << CartBuilder([](BRShoppingCart *cart, const BRProductPtr &c) {
               cart->addItem(cartItem(family(c->children().at(0), "Fam", 0.39f), 0, 2.5f));
           })
        << own << false << "<table><c>Prints:" + table(kCartHeader, cartRow(0, "Fam", "2.50 EUR", "2.50 EUR")) + "</c></table>";
    // Both price columns go, the unit price and the total, in the header as in the rows.
    QTest::newRow("prices hidden: count and name")
        << CartBuilder([](BRShoppingCart *cart, const BRProductPtr &c) {
               cart->addItem(cartItem(family(c->children().at(0), "Fam", 0.39f), 2, 0.78f));
           })
        << own << true
        << "<table><c>Prints:" +
               table(QStringLiteral("<th id=\"left\">Qty</th><th id=\"left\">Item</th>"),
                     QStringLiteral("<tr><td>2</td><td>Fam</td></tr>\n")) +
               "</c></table>";
}

void tst_LMInfoWriter::orderCategories()
{
    QFETCH(CartBuilder, fill);
    QFETCH(QByteArray, categoryTemplate);
    QFETCH(bool, pricesHidden);
    QFETCH(QString, categories);
    writeOrderTemplates("|C:{CATEGORIES}|S:{SUM}|", categoryTemplate);
    m_edition->setInfo({{BRIsUnbrandedOrvikVersion, pricesHidden}});
    m_edition->activate();
    const BRProductPtr root = catalogue();
    fill(BRShoppingCart::sharedShoppingCart(), root);
    // The sums are given even where prices are hidden, so a missing sum block is due to the switch
    // and not to missing data.
    const QVariantMap data{{LMInfoArticlePriceString, "1.00 EUR"}, {LMInfoSumPriceString, "1.00 EUR"}};
    const QString overview = read(LMInfoWriter::sharedWriter()->writeHTMLForOrderOverview(data));
    QCOMPARE(categoriesOf(overview), categories);
    // "Products:" opens the sum block, so its presence tells whether that block was written.
    QCOMPARE(overview.contains(QStringLiteral("Products:")), !pricesHidden);
    // The same cart is written a second time as the confirmation. Writing the overview must
    // therefore leave the cart as it was.
    const QString confirmation = read(LMInfoWriter::sharedWriter()->writeHTMLForOrder(QStringLiteral("77"), data));
    QCOMPARE(categoriesOf(confirmation), categories);
}

void tst_LMInfoWriter::orderBlocks_data()
{
    QTest::addColumn<QByteArray>("orderTemplate");
    QTest::addColumn<QVariantMap>("data");
    QTest::addColumn<QVariantMap>("info");
    QTest::addColumn<QString>("page");

    const QByteArray plain = "T:{THANKS}|A:{DATA}|S:{SUM}";
    // Every expected sum block ends with this text; the amount in it is the 9.00 EUR of the base
    // data.
    const QString sumEnd = QStringLiteral("<hr class=\"sum\" align=\"left\" size=\"1\">Total:<b><span style=\"border-bottom: "
                                          "3px double #000;\">9.00 EUR</span></b><div class=\"sumfooter\">VAT incl.</div>");
    // Holds the least an order brings here: a mail address and two sums. The other rows add to
    // copies of it.
    const QVariantMap base{{TMSUserEmail, "ann@example.org"}, {LMInfoArticlePriceString, "8.00 EUR"},
                           {LMInfoSumPriceString, "9.00 EUR"}};
    QVariantMap mail = base;
    mail.insert({{LMInfoPaymentType, "Invoice"}, {LMInfoShippingType, "Mail"}, {LMInfoAddress, "Ann\nMain St 1\nTown"},
                 {LMInfoAddressB, ""}, {LMInfoShippingFeeString, "1.00 EUR"}});
    // Line breaks in the address become <br/>. The second address is present but empty, and then
    // its heading "Bill:" is left out too.
    QTest::newRow("mail order: type lines, a three-line address, no empty billing block")
        << plain << mail << QVariantMap()
        << "T:Thanks, mail to <b>ann@example.org</b>|A:Pay: <b>Invoice</b><br/>Ship: <b>Mail</b><br/>&nbsp;<br>"
           "<p>To:</p><p>Ann<br/>Main St 1<br/>Town</p>|S:Products:8.00 EURShipping:1.00 EUR" +
               sumEnd;
    QVariantMap integrated = base;
    integrated.insert({{LMInfoShowIntegratedShippingType, true}, {LMInfoShowIntegratedPaymentType, true},
                       {LMInfoShippingType, "Mail"}, {LMInfoPaymentType, "Card"}, {LMInfoPaymentFeeString, "0.50 EUR"},
                       {LMInfoCouponPriceString, "-1.00 EUR"}, {LMInfoTransferFeeString, "0.20 EUR"},
                       {LMInfoVATSumString, "1.44 EUR"}});
    // Integrated types move from the data block to the fee lines: "Card" stands in brackets behind
    // the payment fee of 0.50. "Mail" has no fee line to stand in, so it appears nowhere and the
    // data block is empty.
    QTest::newRow("integrated types without shipping fee: no shipping type")
        << plain << integrated << QVariantMap()
        << "T:Thanks, mail to <b>ann@example.org</b>|A:|S:Products:8.00 EURCoupons:-1.00 EURTransfer:0.20 EUR"
           "PayType:0.50 EUR (Card)VAT:1.44 EUR" +
               sumEnd;
    // This is a copy, so the two flags do not reach the mail order, which is used again for the
    // billing row.
    QVariantMap disc = mail;
    disc.insert({{LMInfoIsCDOrder, true}, {LMInfoIsPickupOrder, true}});
    // The types and the address are in the data but not on the page, and the thanks do not mention
    // the mail address. The sums are not affected.
    QTest::newRow("disc pickup order, pickup not online: no data, the short thanks")
        << plain << disc << QVariantMap() << "T:Thanks.|A:|S:Products:8.00 EURShipping:1.00 EUR" + sumEnd;
    // The same order with pickup online gets its data block and the long thanks back. Its type
    // lines are wrapped in a paragraph here, unlike those of the mail order.
    QTest::newRow("disc pickup order, pickup online: types and store, no billing")
        << plain << disc << QVariantMap{{BRBundlePickupIsOnline, true}}
        << "T:Thanks, mail to <b>ann@example.org</b>|A:<p>Pay: <b>Invoice</b><br/>Ship: <b>Mail</b><br/>&nbsp;<br></p>"
           "<p>To:</p><p>Ann<br/>Main St 1<br/>Town</p>|S:Products:8.00 EURShipping:1.00 EUR" +
               sumEnd;
    QVariantMap billing = mail;
    billing.insert(LMInfoAddressB, "Bob\nPark 2");
    // A name such as #sumTitle anywhere in the template makes the writer wrap that part in a div
    // with this id. Parts without a marker keep their form: "To:" and the billing address stay
    // paragraphs. The markers themselves remain in the page.
    QTest::newRow("markers switch on the wrappers")
        << QByteArray("A:{DATA}|S:{SUM}|#shippingAddressValue #billingAddressTitle #sumTitle") << billing << QVariantMap()
        << "A:Pay: <b>Invoice</b><br/>Ship: <b>Mail</b><br/>&nbsp;<br><p>To:</p><div id=\"shippingAddressValue\">Ann<br/>"
           "Main St 1<br/>Town</div><div id=\"billingAddressTitle\">Bill:</div><p>Bob<br/>Park 2</p>|S:"
           "<div id=\"sumTitle\">Products:</div>8.00 EUR<div id=\"sumTitle\">Shipping:</div>1.00 EUR<hr class=\"sum\" "
           "align=\"left\" size=\"1\"><div id=\"sumTitle\">Total:</div><b><span style=\"border-bottom: 3px double "
           "#000;\">9.00 EUR</span></b><div class=\"sumfooter\">VAT incl.</div>|#shippingAddressValue "
           "#billingAddressTitle #sumTitle";
    // The base data has both sums, but with prices hidden nothing follows "S:".
    QTest::newRow("prices hidden: no sum block")
        << plain << base << QVariantMap{{BRIsUnbrandedOrvikVersion, true}}
        << QStringLiteral("T:Thanks, mail to <b>ann@example.org</b>|A:|S:");
}

void tst_LMInfoWriter::orderBlocks()
{
    QFETCH(QByteArray, orderTemplate);
    QFETCH(QVariantMap, data);
    QFETCH(QVariantMap, info);
    QFETCH(QString, page);
    // These templates have no place for categories, so the cart plays no part in the result.
    writeOrderTemplates(orderTemplate, "{PRODUCTS}");
    m_edition->setInfo(info);
    m_edition->activate();
    QCOMPARE(read(LMInfoWriter::sharedWriter()->writeHTMLForOrderOverview(data)), page);
}

void tst_LMInfoWriter::orderPlaceholders()
{
    // {DATE} stands here twice to show that its second occurrence stays as it is, while both
    // resource folders are replaced.
    writeOrderTemplates("{HEADING}|{DATE}|{IMAGE_ALT}|{IMAGE_PATH}|{DATE}|{RESSOURCE_FOLDER}/a|{RESSOURCE_FOLDER}/b|"
                        "{DATA}",
                        "{PRODUCTS}");
    m_edition->activate();
    const QVariantMap data{{LMInfoAddress, "Ann"}};
    const QString page = read(LMInfoWriter::sharedWriter()->writeHTMLForOrder(QStringLiteral("A-1"), data));
    const QString resources = m_edition->resources();
    // The date follows the short format of the system's locale. Building the expected text the
    // same way lets the test pass under any locale.
    const QString date = QLocale::system().toString(QDate(2026, 3, 4), QLocale::ShortFormat);
    // Each placeholder once, the resource folder everywhere.
    QCOMPARE(page, QStringLiteral("<br>&nbsp;<br>Overview|") + date + QStringLiteral("|<br>&nbsp;<br>Overview|") + resources +
                       QStringLiteral("/Images/pricelist/logo.png|{DATE}|") + resources + QStringLiteral("/a|") + resources +
                       QStringLiteral("/b|ID: <b>A-1</b><br><p>To:</p><p>Ann</p>"));
}

void tst_LMInfoWriter::outsideTextStaysText()
{
    writeOrderTemplates("T:{THANKS}|A:{DATA}|C:{CATEGORIES}|S:{SUM}", "{PRODUCTS}");
    m_edition->activate();
    const BRProductPtr root = catalogue();
    // The name contains a placeholder and both kinds of quotes. Put in unescaped, its {CATEGORIES}
    // could be filled by a later replacement.
    const BRProductPtr product = family(root->children().first(), "{CATEGORIES} \"quoted\" 'x'", 1.0f);
    BRShoppingCart::sharedShoppingCart()->addItem(cartItem(product, 1, 1.0f));
    // Nearly every value contains a placeholder or markup. The address also has a line break,
    // which has to become real markup while the text around it is escaped.
    const QVariantMap data{{TMSUserEmail, "<b>{SUM}</b> & Co"},
                           {LMInfoAddress, "<b>{SUM}</b> & Co\n{DATA}"},
                           {LMInfoPaymentType, "<script>"},
                           {LMInfoArticlePriceString, "{SUM}"},
                           {LMInfoSumPriceString, "1 < 2"}};
    const QString page = read(LMInfoWriter::sharedWriter()->writeHTMLForOrder(QStringLiteral("<i>{THANKS}</i>"), data));
    // Escaping the opening brace is enough to keep a placeholder from matching, so the closing one
    // stays as it is.
    const QString name = QStringLiteral("&#123;CATEGORIES} &quot;quoted&quot; &apos;x&apos;");
    QVERIFY2(page.contains(QStringLiteral("<td>") + name + QStringLiteral("</td>")), qPrintable(page));
    QVERIFY(page.contains(QStringLiteral("<b>&lt;b&gt;&#123;SUM}&lt;/b&gt; &amp; Co</b>")));
    QVERIFY(page.contains(QStringLiteral("ID: <b>&lt;i&gt;&#123;THANKS}&lt;/i&gt;</b>")));
    // The values are escaped before the lines are joined, otherwise the writer's own <br/> would
    // be turned into text as well.
    QVERIFY(page.contains(QStringLiteral("<p>&lt;b&gt;&#123;SUM}&lt;/b&gt; &amp; Co<br/>&#123;DATA}</p>")));
    QVERIFY(page.contains(QStringLiteral("Pay: <b>&lt;script&gt;</b>")));
    QVERIFY(page.contains(QStringLiteral("Products:&#123;SUM}")));
    QVERIFY(page.contains(QStringLiteral("1 &lt; 2")));
    // Nothing was replaced inside the values: every placeholder of the template was used once.
    QCOMPARE(page.count(QStringLiteral("{")), 0);

    // The price list too.
    const QString prices = read(LMInfoWriter::sharedWriter()->writeHTMLWithRoot(root));
    QVERIFY(prices.contains(QStringLiteral("<td>") + name + QStringLiteral("</td>")));
}

void tst_LMInfoWriter::missingTemplatesWriteEmptyPages()
{
    // The category template is still there, but without the list around it the page stays empty.
    m_edition->removeTemplate(QStringLiteral("template_list"));
    m_edition->activate();
    const BRProductPtr root = catalogue();
    family(root->children().first(), "Fam", 1.0f);
    const QString prices = LMInfoWriter::sharedWriter()->writeHTMLWithRoot(root);
    // A missing template is not treated as a failed write: the path is answered and the file
    // exists with no content.
    QVERIFY(QFileInfo::exists(prices));
    QCOMPARE(read(prices), QString());
    // No order templates at all.
    const QString overview = LMInfoWriter::sharedWriter()->writeHTMLForOrderOverview({});
    QVERIFY(QFileInfo::exists(overview));
    QCOMPARE(read(overview), QString());
}

void tst_LMInfoWriter::failedWriteAnswersNoPage()
{
    writeOrderTemplates("{SUM}", "{PRODUCTS}");
    m_edition->activate();
    // A folder where the page belongs: it cannot be written.
    const QString path = LMFileFormats::cachesDirectory() + QStringLiteral("/Confirmation.html");
    // The folder is not empty, so it cannot simply be removed like an empty one to make room for
    // the page.
    QVERIFY(QDir().mkpath(path + QStringLiteral("/inside")));
    Error error;
    // An empty path is the sign of failure and the reason is in the error. Callers must check the
    // path before they open the page.
    QCOMPARE(LMInfoWriter::sharedWriter()->writeHTMLForOrderOverview({}, &error), QString());
    QVERIFY(!error.isNull());
    // The message has to name the file concerned, and the line below asks for a suggestion as
    // well.
    QVERIFY2(error.localizedDescription().contains(path), qPrintable(error.localizedDescription()));
    QVERIFY(!error.localizedRecoverySuggestion().isEmpty());
}

// The confirmation carries the customer's address; the page it replaces may
// have been readable by all.
void tst_LMInfoWriter::pagesAreTheOwnersAlone()
{
    writeOrderTemplates("{DATA}", "{PRODUCTS}");
    m_edition->activate();
    const QString path = LMFileFormats::cachesDirectory() + QStringLiteral("/Confirmation.html");
    // The page is created empty so that the next line can open it to everyone. The temporary QFile
    // closes it again at the end of the statement.
    QVERIFY(QFile(path).open(QIODevice::WriteOnly));
    QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
    const QString page = LMInfoWriter::sharedWriter()->writeHTMLForOrder(QStringLiteral("A-1"), {{LMInfoAddress, "Ann"}});
    QCOMPARE(page, path);
    QVERIFY(read(page).contains(QStringLiteral("Ann")));
    // The mask covers the rights of the group and of all others. The owner's rights are left out
    // of the comparison.
    const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther
        | QFile::WriteOther | QFile::ExeOther;
    QCOMPARE(QFile::permissions(page) & others, QFile::Permissions());
    // The overview is written to the same file as the confirmation and must keep it closed to
    // others in the same way.
    QCOMPARE(QFile::permissions(LMInfoWriter::sharedWriter()->writeHTMLForOrderOverview({})) & others,
             QFile::Permissions());
}

// The macro supplies main() and the Qt application object, and the include below it brings in the
// meta-object code that Q_OBJECT needs in a source file.
QTEST_MAIN(tst_LMInfoWriter)
#include "tst_LMInfoWriter.moc"
