/*
 * Checks how products are sorted into numbered categories, first by a name alone and then for a
 * node in a tree. For a name that fits nothing the answer is 9. A node tries its ID, its category
 * name, its own "edit" attribute and its parent's in turn, and ends at 2 when none of them
 * decides.
 */
#include <QtTest/QtTest>

#include "model/product/BRProduct.h"
#include "model/product/BRProductCategory.h"

class tst_BRProductCategory : public QObject
{
    Q_OBJECT

private slots:
    void ofName_data();
    void ofName();
    void ofNode_data();
    void ofNode();
};

void tst_BRProductCategory::ofName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("category");
    // A missing name counts as 0, just as a node without an ID does in ofNode.
    QTest::newRow("absent") << QString() << 0;
    QTest::newRow("empty") << QStringLiteral("") << 9;
    QTest::newRow("Prints") << "Prints" << 0;
    QTest::newRow("containing Prints") << "PrintsSpecial" << 0;
    QTest::newRow("PocketPhoto") << "PocketPhoto" << 0;
    QTest::newRow("Poster") << "Poster" << 0;
    QTest::newRow("poster in any case") << "MyPOSTERS" << 0;
    QTest::newRow("prints") << "prints" << 0;
    // Case matters here: "Prints" and "prints" give 0 but "PRINTS" gives 9, while "poster" is
    // found in any case. One common rule for case would break some of these rows.
    QTest::newRow("PRINTS is no category") << "PRINTS" << 9;
    QTest::newRow("Calendars") << "Calendars" << 1;
    QTest::newRow("calendars is no category") << "calendars" << 9;
    QTest::newRow("Rivozovo") << "Rivozovo" << 2;
    QTest::newRow("Voriraza") << "Voriraza" << 2;
    QTest::newRow("PhotoCards") << "PhotoCards" << 2;
    QTest::newRow("Cards") << "Cards" << 2;
    QTest::newRow("Canvas") << "Canvas" << 2;
    QTest::newRow("PhotoBooks") << "PhotoBooks" << 3;
    QTest::newRow("FolioPhotoBooks") << "FolioPhotoBooks" << 3;
    QTest::newRow("PhotoAlbums") << "PhotoAlbums" << 3;
    QTest::newRow("books") << "books" << 3;
    // A longer name that merely contains the word is enough, as with "PrintsSpecial" above.
    QTest::newRow("containing PhotoBooks") << "BigPhotoBooks" << 3;
    QTest::newRow("containing Photobooks") << "Photobooks2" << 3;
    QTest::newRow("Gifts") << "Gifts" << 9;
}

void tst_BRProductCategory::ofName()
{
    QFETCH(QString, name);
    QFETCH(int, category);
    QCOMPARE(LMProductModelExtensions::categoryOfProduct(name), category);
}

void tst_BRProductCategory::ofNode_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("categoryName");
    QTest::addColumn<QString>("edit");
    QTest::addColumn<QString>("parentEdit");
    QTest::addColumn<int>("category");
    QTest::newRow("id decides") << "PrintsSpecial" << "Gifts" << "" << "" << 0;
    QTest::newRow("category name decides") << "Wall" << "Calendars" << "" << "" << 1;
    // By name alone "Gifts" is 9, but a node with no further hint becomes 2.
    QTest::newRow("nothing known: photo fun") << "Gifts" << "Gifts" << "" << "" << 2;
    QTest::newRow("own edit") << "Wall" << "Gifts" << "Calendars" << "" << 1;
    // The node's own "edit" settles the matter even if it is unknown, hence 9. An unknown "edit"
    // of the parent is ignored instead, and the node ends at 2.
    QTest::newRow("own edit of no category") << "Wall" << "Gifts" << "Gadgets" << "" << 9;
    QTest::newRow("parent's edit") << "Wall" << "Gifts" << "" << "PhotoBooks" << 3;
    QTest::newRow("parent's edit of no category") << "Wall" << "Gifts" << "" << "Gadgets" << 2;
    // The missing ID already decides, so the category name "Gifts" is not considered.
    QTest::newRow("no id counts as prints") << QString() << "Gifts" << "" << "" << 0;
}

void tst_BRProductCategory::ofNode()
{
    QFETCH(QString, id);
    QFETCH(QString, categoryName);
    QFETCH(QString, edit);
    QFETCH(QString, parentEdit);
    QFETCH(int, category);
    const BRProductPtr parent = BRProduct::create();
    if (!parentEdit.isEmpty())
        parent->setAttribute(QStringLiteral("edit"), parentEdit);
    const BRProductPtr product = BRProduct::create();
    // For a null ID the attribute is not set at all, which makes this a node without an ID rather
    // than one with an empty value.
    if (!id.isNull())
        product->setAttribute(BRProduct::IDKey, id);
    if (!edit.isEmpty())
        product->setAttribute(QStringLiteral("edit"), edit);
    product->setCategoryName(categoryName);
    parent->addChild(product);
    QCOMPARE(product->categoryOfProduct(), category);
    // The yes-or-no question must agree with the number found above.
    QVERIFY(product->isSameCategory(category));
}

QTEST_GUILESS_MAIN(tst_BRProductCategory)
#include "tst_BRProductCategory.moc"
