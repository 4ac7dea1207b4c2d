// The counts and prices a prints screen shows, over a fixture cart: which
// entries each mode takes, which items belong to the screen, the item's
// offset, and when a price shows no text.
#include <QtTest>

#include "platform/Bundle.h"
#include "prints/LMPrintsPriceCalculation.h"

#include "PrintsScreenSupport.h"

using namespace printsscreen;

// Checks the counts, sums and price texts of LMPrintsPriceCalculation against one small cart. Qt
// runs init() before and cleanup() after each data row, so a row starts from the cart that fill()
// lays. The tests then build a calculation from the cart, the lab and the category ids of a
// screen, and ask it by mode: 0 takes the ordered entries, 1 those not ordered, other numbers take
// both. Expected amounts follow from the laid counts, so a change in fill() shifts nearly all the
// numbers below.
class tst_LMPrintsPriceCalculation : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void counts_data();
    void counts();
    void itemPrice_data();
    void itemPrice();
    void sumsAddEveryItemOfTheScreen();
    void priceStrings_data();
    void priceStrings();

private:
    // 10x15: a (2, ordered), b (3); 10x13: c (4, ordered); A3 poster: d (5).
    void fill();
    // Knows just the formats 10x15, 9x13 and A3. For 10x13, though it is laid in the cart, it
    // returns null.
    BRPrintsCartItemPtr itemOf(const QString &format) const;

    // Declared before the catalogue and created first; cleanup() releases the two in the opposite
    // order.
    std::unique_ptr<PrintsEdition> m_edition;
    std::unique_ptr<Catalogue> m_catalogue;
    FakeLab m_lab;
    // Not owned: this is the shared cart, fetched again by init() for each row.
    BRShoppingCart *m_cart = nullptr;
};

void tst_LMPrintsPriceCalculation::init()
{
    m_edition = std::make_unique<PrintsEdition>();
    m_catalogue = std::make_unique<Catalogue>();
    LMProductModel::sharedModel()->setRootProduct(m_catalogue->root);
    m_cart = BRShoppingCart::sharedShoppingCart();
    // Both categories go into the cart, so leaving the posters out of a prints screen is the work
    // of the category list given to the calculation.
    m_cart->addPrintObject(m_catalogue->prints);
    m_cart->addPrintObject(m_catalogue->posters);
    fill();
}

void tst_LMPrintsPriceCalculation::cleanup()
{
    m_catalogue.reset();
    m_edition.reset();
}

void tst_LMPrintsPriceCalculation::fill()
{
    // The order flag is set before the picture is added, and the entry goes by the flag of that
    // moment. 10x15 is laid twice with different flags, and its 2 copies of a still count as
    // ordered while its 3 copies of b do not.
    const auto lay = [this](const BRProductPtr &format, const char *name, int count, bool ordered) {
        const BRPrintsCartItemPtr item = m_cart->printsCartItemForProduct(format);
        item->setWillOrder(ordered);
        item->addImage(m_edition->picture(QString::fromLatin1(name), QSize(30, 20)), count);
    };
    lay(m_catalogue->f10x15, "a", 2, true);
    lay(m_catalogue->f10x15, "b", 3, false);
    lay(m_catalogue->f10x13, "c", 4, true);
    lay(m_catalogue->a3, "d", 5, false);
}

BRPrintsCartItemPtr tst_LMPrintsPriceCalculation::itemOf(const QString &format) const
{
    // 9x13 is never laid by fill(), so its item stands for a format without pictures.
    for (const BRProductPtr &product : {m_catalogue->f10x15, m_catalogue->f9x13, m_catalogue->a3})
        if (product->productID() == format)
            return m_cart->printsCartItemForProduct(product);
    return nullptr;
}

void tst_LMPrintsPriceCalculation::counts_data()
{
    QTest::addColumn<QStringList>("categories");
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("expected");
    const QStringList prints{QStringLiteral("Prints")};
    // Ordered are a with 2 and c with 4, which makes 6. Not ordered is b with 3, so both together
    // give 9.
    QTest::newRow("ordered prints") << prints << 0 << 6;
    QTest::newRow("prints not ordered") << prints << 1 << 3;
    QTest::newRow("every print") << prints << 2 << 9;
    QTest::newRow("any other mode takes every print") << prints << 7 << 9;
    QTest::newRow("posters not ordered") << QStringList{QStringLiteral("Poster")} << 1 << 5;
    // Not ordered across both categories are b with 3 and d with 5, which makes 8.
    QTest::newRow("both categories") << QStringList{QStringLiteral("Prints"), QStringLiteral("Poster")} << 1 << 8;
    QTest::newRow("no category of the cart") << QStringList{QStringLiteral("Calendars")} << 2 << 0;
}

void tst_LMPrintsPriceCalculation::counts()
{
    QFETCH(QStringList, categories);
    QFETCH(int, mode);
    QFETCH(int, expected);
    QCOMPARE(LMPrintsPriceCalculation(*m_cart, &m_lab, categories).sumCountPrintsForMode(mode), expected);
}

void tst_LMPrintsPriceCalculation::itemPrice_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<int>("mode");
    QTest::addColumn<float>("offset");
    QTest::addColumn<float>("expected");
    // One 10x15 costs 0.19 here: 2 copies give 0.38 and all 5 give 0.95.
    QTest::newRow("two ordered 10x15") << "10x15" << 0 << 0.0f << 0.38f;
    // The offset counts in hundredths of the price: 3 × 0.19 = 0.57, plus 25 hundredths, is 0.82.
    QTest::newRow("three not ordered, with the offset") << "10x15" << 1 << 25.0f << 0.82f;
    QTest::newRow("every 10x15") << "10x15" << 2 << 0.0f << 0.95f;
    QTest::newRow("a poster is no print of the screen") << "A3" << 1 << 0.0f << 0.0f;
    // With no copies the price is the offset alone, 50 hundredths or 0.50.
    QTest::newRow("an empty format keeps its offset") << "9x13" << 1 << 50.0f << 0.5f;
}

void tst_LMPrintsPriceCalculation::itemPrice()
{
    QFETCH(QString, format);
    QFETCH(int, mode);
    QFETCH(float, offset);
    QFETCH(float, expected);
    const BRPrintsCartItemPtr item = itemOf(format);
    QVERIFY(item);
    item->setOffset(offset);
    const LMPrintsPriceCalculation prices(*m_cart, &m_lab, {QStringLiteral("Prints")});
    // Both sides are rounded to whole hundredths, since products such as 3 × 0.19 are not exact in
    // a float.
    QCOMPARE(qRound(prices.printsPriceForItem(item, mode) * 100), qRound(expected * 100));
}

void tst_LMPrintsPriceCalculation::sumsAddEveryItemOfTheScreen()
{
    const LMPrintsPriceCalculation prints(*m_cart, &m_lab, {QStringLiteral("Prints")});
    // Ordered are 2 copies of 10x15 at 0.19 and 4 of 10x13 at 0.17, that is 38 + 68 hundredths.
    QCOMPARE(qRound(prints.sumPrintsPriceForMode(0) * 100), 38 + 68);
    QCOMPARE(qRound(prints.sumPrintsPriceForMode(1) * 100), 57);
    const LMPrintsPriceCalculation both(*m_cart, &m_lab, {QStringLiteral("Prints"), QStringLiteral("Poster")});
    // The posters add 5 × 9.99 = 49.95 to the 0.57 of the prints.
    QCOMPARE(qRound(both.sumPrintsPriceForMode(1) * 100), 57 + 4995);
    // Without a lab nothing has a price.
    QCOMPARE(LMPrintsPriceCalculation(*m_cart, nullptr, {QStringLiteral("Prints")}).sumPrintsPriceForMode(2), 0.0f);
}

void tst_LMPrintsPriceCalculation::priceStrings_data()
{
    QTest::addColumn<bool>("hidden");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("sum");
    QTest::newRow("shown") << false << "10x15" << "0.57 EUR" << "0.57 EUR";
    // The item's text is empty while the sum keeps its own, so the two are decided separately.
    QTest::newRow("an item outside the screen") << false << "A3" << "" << "0.57 EUR";
    QTest::newRow("nothing laid") << false << "9x13" << "" << "0.57 EUR";
    QTest::newRow("hidden by the edition") << true << "10x15" << "" << "";
}

void tst_LMPrintsPriceCalculation::priceStrings()
{
    QFETCH(bool, hidden);
    QFETCH(QString, format);
    QFETCH(QString, item);
    QFETCH(QString, sum);
    // This has to come before the calculation is built and asked, so that the texts are made under
    // the changed edition settings.
    if (hidden) {
        m_edition->setInfo({{QStringLiteral("noPricesPrints"), true}});
        // The bundle reads its information anew only when it is set again.
        Bundle::setMainBundlePath(m_edition->path());
        BRPreferences::resetForTests();
    }
    const BRPrintsCartItemPtr prints = itemOf(format);
    const LMPrintsPriceCalculation prices(*m_cart, &m_lab, {QStringLiteral("Prints")});
    // Mode 1 takes just the 3 copies of b, hence 0.57 for the 10x15 item and, as the other prints
    // entry, c, is ordered, for the whole screen too.
    QCOMPARE(prices.printsPriceStringForItem(prints, 1), item);
    QCOMPARE(prices.sumPrintsPriceStringForMode(1), sum);
}

QTEST_MAIN(tst_LMPrintsPriceCalculation)
#include "tst_LMPrintsPriceCalculation.moc"
