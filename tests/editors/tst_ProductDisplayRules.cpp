// The product editor's decisions that need no screen: which variant a family
// opens on, a calendar's start month, the edit mode, and what a variant
// switch carries over.
#include <QtTest>

#include "designer/BRDPhotoElement.h"
#include "editors/ProductEditorTestSupport.h"
#include "model/product/BRProductCategory.h"

using namespace producteditortest;

// Declared by hand so that sortKeys() can call the comparator directly. The name and parameter
// types must match the definition exactly, or the test no longer links.
int sortCalendarsByStartmonth(const BRProductPtr &a, const BRProductPtr &b);

class tst_ProductDisplayRules : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test pairs a slot with the one of the same name plus "_data" and runs the test once for
    // each row, so both names must change together.
    void startMonth_data();
    void startMonth();
    void sortKeys_data();
    void sortKeys();
    void editingProduct_data();
    void editingProduct();
    void editMode_data();
    void editMode();
    void switchCarriesPhotosAndTexts();
    void switchIntoMoreFramesLeavesTheRestEmpty();
};

// The keyed rows pin one rule: take the latest start month that is not after today, and if all of
// them lie ahead, take the earliest. In March 2009, 7-2009 and 1-2010 are still to come, so 1-2009
// wins. In December 2008 nothing has started yet, and 1-2009 wins again as the earliest. The ids
// are listed out of order on purpose, so picking the first or last child would fail.
void tst_ProductDisplayRules::startMonth_data()
{
    QTest::addColumn<QStringList>("ids");
    QTest::addColumn<QDate>("today");
    QTest::addColumn<bool>("titleImage");
    QTest::addColumn<QString>("expected");
    const QStringList keyed{"7-2009", "1-2010", "1-2009"};
    QTest::newRow("March 2009: the January calendar") << keyed << QDate(2009, 3, 1) << false << "1-2009";
    QTest::newRow("August 2009: the July calendar") << keyed << QDate(2009, 8, 31) << false << "7-2009";
    QTest::newRow("July 2009 itself") << keyed << QDate(2009, 7, 1) << false << "7-2009";
    QTest::newRow("December 2008: the earliest") << keyed << QDate(2008, 12, 1) << false << "1-2009";
    QTest::newRow("2011: the latest") << keyed << QDate(2011, 2, 1) << false << "1-2010";
    // By date alone this row would give 7-2009. The title picture overrides that, and the family
    // node itself comes back instead of a variant.
    QTest::newRow("a title picture keeps the family") << keyed << QDate(2009, 8, 1) << true << "family";
    // The demo's desk calendar names its variants by month only.
    const QStringList unkeyed{"January", "April", "September"};
    QTest::newRow("no keys: the first in catalogue order") << unkeyed << QDate(2009, 8, 1) << false << "January";
    // April comes first in the catalogue, yet a variant without a key is passed over as long as a
    // sibling has one.
    QTest::newRow("unkeyed after keyed") << QStringList{"April", "7-2009", "1-2009"} << QDate(2008, 12, 1) << false
                                         << "1-2009";
    // "1-next" counts as unkeyed. That leaves 7-2009 as the sole candidate, and it is chosen
    // although January 2009 lies before it.
    QTest::newRow("a year that is no number") << QStringList{"1-next", "7-2009"} << QDate(2009, 1, 1) << false
                                              << "7-2009";
    // Named variants ("name:calmonth:calyear") start where their titles say.
    const QStringList named{"January:1:2027", "April:4:2027", "September:9:2027"};
    QTest::newRow("named, December 2026: the earliest") << named << QDate(2026, 12, 17) << false << "January";
    QTest::newRow("named, May 2027: April") << named << QDate(2027, 5, 2) << false << "April";
    QTest::newRow("named, October 2027: September") << named << QDate(2027, 10, 1) << false << "September";
}

void tst_ProductDisplayRules::startMonth()
{
    QFETCH(QStringList, ids);
    QFETCH(QDate, today);
    QFETCH(bool, titleImage);
    QFETCH(QString, expected);
    const BRProductPtr group = printstest::group(printstest::node(nullptr, "root"), "Calendars");
    QStringList names;
    // For "April:4:2027" the product ID is just "April". An id without a colon, such as "7-2009",
    // passes through whole.
    for (const QString &id : ids)
        names << id.section(u':', 0, 0);
    const BRProductPtr calendar = family(group, "Wall", names, 13);
    // The attributes are set by position, which relies on family() creating the children in the
    // order of the names. Ids that do not split into exactly three fields get no attributes, so
    // their start month can come from the ID alone.
    for (qsizetype i = 0; i < ids.size(); ++i) {
        const QStringList fields = ids.at(i).split(u':');
        if (fields.size() == 3) {
            calendar->children().at(i)->setAttribute("calmonth", fields.at(1));
            calendar->children().at(i)->setAttribute("calyear", fields.at(2));
        }
    }
    if (titleImage)
        calendar->setAttribute("cal_title_image", "{Data}\\title.jpg");
    const BRProductPtr chosen = ProductDisplay::currentStartmonthNodeForCalendar(calendar, today);
    // The family has a product ID of its own, so the node is compared first and reported under the
    // fixed word the table uses.
    QCOMPARE(chosen == calendar ? QStringLiteral("family") : chosen->productID(), expected);
}

// The expected order is -1 when the first calendar goes before the second and 1 otherwise; equal
// keys and two unkeyed names give 1, not 0. The year has to weigh more than the month: 12-2009
// goes before 1-2010, although comparing the months first, or the plain text, would turn them
// round.
void tst_ProductDisplayRules::sortKeys_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<int>("order");
    QTest::newRow("earlier month") << "1-2009" << "7-2009" << -1;
    QTest::newRow("later year, earlier month") << "12-2009" << "1-2010" << -1;
    QTest::newRow("equal keys answer 1") << "3-2009" << "3-2009" << 1;
    QTest::newRow("keyed before unkeyed") << "3-2009" << "March" << -1;
    QTest::newRow("unkeyed after keyed") << "March" << "3-2009" << 1;
    QTest::newRow("two unkeyed keep their order") << "March" << "April" << 1;
}

void tst_ProductDisplayRules::sortKeys()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(int, order);
    QCOMPARE(sortCalendarsByStartmonth(printstest::node(nullptr, first), printstest::node(nullptr, second)), order);
}

// The rows run from the strongest rule to the fallback: a variant remembered from an earlier
// switch beats "defchild", which is why Card gives Small instead of Large once Small is
// remembered. Without a usable "defchild" the first child opens, and a calendar goes by its start
// month.
void tst_ProductDisplayRules::editingProduct_data()
{
    QTest::addColumn<QString>("family");
    QTest::addColumn<QString>("remembered");
    QTest::addColumn<QString>("expected");
    QTest::newRow("defchild names a child") << "Card" << "" << "Large";
    QTest::newRow("no defchild: the first") << "FixedCard" << "" << "Only";
    QTest::newRow("defchild naming no child: the first") << "Unknown" << "" << "Small";
    QTest::newRow("the variant switched to last") << "Card" << "Small" << "Small";
    QTest::newRow("a calendar by its start month") << "Months" << "" << "1-2009";
    QTest::newRow("a calendar switched to another month") << "Months" << "7-2009" << "7-2009";
}

void tst_ProductDisplayRules::editingProduct()
{
    QFETCH(QString, family);
    QFETCH(QString, remembered);
    QFETCH(QString, expected);
    Fixture fixture;
    // "Unknown" is no fixture of its own. It falls through to the card, whose "defchild" is then
    // pointed at "Medium", a name none of its children has.
    BRProductPtr root = family == "Months" ? fixture.months : family == "FixedCard" ? fixture.fixedCard : fixture.card;
    if (family == "Unknown")
        root->setAttribute("defchild", "Medium");
    if (!remembered.isEmpty()) {
        // The switch is simulated by registering the variant with the display before asking. A
        // remembered name that matches no child registers nothing, so the row would then test the
        // default choice.
        for (const BRProductPtr &variant : root->children()) {
            if (variant->productID() == remembered)
                fixture.display->BR_addEditedProduct(variant);
        }
    }
    QCOMPARE(fixture.display->editingProduct(root)->productID(), expected);
}

// Just one combination is changed: mode 3 on a one-page calendar becomes 2. With two pages or
// more, 3 stays 3, and the modes 1 and 2 come back as they went in.
void tst_ProductDisplayRules::editMode_data()
{
    QTest::addColumn<QString>("family");
    QTest::addColumn<int>("designerMode");
    QTest::addColumn<int>("expected");
    QTest::newRow("one-page calendar: product editor") << "OnePage" << 3 << 2;
    QTest::newRow("two-page calendar: calendar editor") << "TwoPage" << 3 << 3;
    QTest::newRow("thirteen pages: calendar editor") << "Months" << 3 << 3;
    QTest::newRow("other designer modes pass") << "Months" << 2 << 2;
    QTest::newRow("book mode passes") << "Card" << 1 << 1;
}

void tst_ProductDisplayRules::editMode()
{
    QFETCH(QString, family);
    QFETCH(int, designerMode);
    QFETCH(int, expected);
    Fixture fixture;
    const BRProductPtr root = family == "OnePage" ? fixture.onePage
        : family == "TwoPage"                     ? fixture.twoPage
        : family == "Months"                      ? fixture.months
                                                  : fixture.card;
    QCOMPARE(fixture.display->editModeForProduct(root, designerMode), expected);
    // The table's row answers the same.
    fixture.selectRow(family == "Card" ? "PhotoCards" : "Calendars", root);
    QCOMPARE(fixture.display->editModeForDesignerMode(designerMode), expected);
}

void tst_ProductDisplayRules::switchCarriesPhotosAndTexts()
{
    Fixture fixture;
    const QString photo = fixture.picture("beach");
    // The design is copied because the test fills it in; writing to the variant's own element
    // would alter the template the fixture hands out.
    const BRDElementPtr old = fixture.card->childAtIndex(0)->design()->element()->copy();
    // The photo elements have to be created before the next line, since first() must not be called
    // on an empty list.
    old->createPhotoElements();
    old->allPhotoElements().first()->setImagePath(photo);
    labelsOf(old).first()->setContents("Dear Ann");
    const BRProductPtr large = fixture.card->childAtIndex(1);
    const BRDElementPtr carried = ProductDisplay::designCarriedOver(old, large);
    QVERIFY(carried);
    // The result must be an element of its own. If it were the template itself, the customer's
    // photo and text would end up in the catalogue's design.
    QVERIFY(carried != large->design()->element());
    QCOMPARE(carried->allPhotoElements().size(), 1);
    QCOMPARE(carried->allPhotoElements().first()->imagePath(), photo);
    QCOMPARE(labelsOf(carried).first()->contents(), QStringLiteral("Dear Ann"));
    // The template of the new variant is left as it was.
    QVERIFY(large->design()->element()->allPhotoElements().isEmpty()
            || large->design()->element()->allPhotoElements().first()->isEmpty());
    QCOMPARE(labelsOf(large->design()->element()).first()->contents(), QStringLiteral("Hello"));
}

void tst_ProductDisplayRules::switchIntoMoreFramesLeavesTheRestEmpty()
{
    Fixture fixture;
    const QString photo = fixture.picture("forest");
    const BRDElementPtr old = fixture.onePage->childAtIndex(0)->design()->element()->copy();
    old->createPhotoElements();
    old->allPhotoElements().first()->setImagePath(photo);
    // The one-page design brings one photo and the two-page variant has two frames. The photo goes
    // into frame 0, and frame 1 stays empty instead of repeating it.
    const BRDElementPtr carried = ProductDisplay::designCarriedOver(old, fixture.twoPage->childAtIndex(0));
    const QList<BRDPhotoElementPtr> photos = carried->allPhotoElements();
    QCOMPARE(photos.size(), 2);
    QCOMPARE(photos.at(0)->imagePath(), photo);
    QVERIFY(photos.at(1)->isEmpty());
    // One filled and one empty frame is the case that tells these two questions apart: some frames
    // are empty, but not all of them.
    QVERIFY(carried->hasEmptyPhotoElements());
    QVERIFY(!carried->hasOnlyEmptyPhotoElements());
}

// Creates the application object the fixtures need. The moc file is included below because the
// Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(tst_ProductDisplayRules)
#include "tst_ProductDisplayRules.moc"
