/*
 * Checks designed and photo-book cart items, and the free functions that count, price and look up
 * print entries. The sum and lookup tests work on lists built in place and need no cart. The item
 * tests first build a CartEdition, whose catalogue supplies the products and whose folder takes
 * the pictures and books they write. The class has no fields, so what a test needs it builds for
 * itself.
 */
#include <QtTest/QtTest>

#include "CartTestSupport.h"

#include <pugixml.hpp>

using namespace carttest;

// Cart items of designed products and photo books, and the questions asked
// of lists of print entries.
class tst_BRCartItem : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test finds private slots by name: a slot ending in _data fills a table, and the slot
    // without that ending then runs once per row. Renaming one of a pair without the other parts
    // the test from its rows.
    void countPrints_data();
    void countPrints();
    void printsPrice_data();
    void printsPrice();
    void pathLookups();
    void entryLookups_data();
    void entryLookups();
    void listIsTheImages();
    void sizeEstimate();
    void otherFormatsWriteNothing();
    void bookMovedBesideTheCart();
    void prepareForOrderRenewsTheOrderBook();
    void missingFiles();
};

namespace {
// Wrapped as a QVariant, an entry can stand in one list beside dictionaries, strings and numbers,
// the mix that the sums have to cope with.
QVariant entry(const QString &path, int count)
{
    return LMPrintEntry{path, count}.toVariant();
}
} // namespace

void tst_BRCartItem::countPrints_data()
{
    QTest::addColumn<QVariantList>("list");
    QTest::addColumn<int>("expected");
    // 2 + 3 = 5; the string is passed over.
    QTest::newRow("entries and a string")
        << QVariantList{entry("/a", 2), entry("/b", 3), QStringLiteral("not an entry")} << 5;
    // The count given as the string "3" is converted, so 2 + 3 + 4 = 9. The bare number 7 is
    // neither an entry nor a dictionary and adds nothing.
    QTest::newRow("dictionaries count as entries do")
        << QVariantList{QVariantMap{{"count", 2}}, QVariantMap{{"count", "3"}}, entry("/c", 4), 7} << 9;
    QTest::newRow("a dictionary without count adds nothing") << QVariantList{QVariantMap{{"price", 100}}} << 0;
    QTest::newRow("empty") << QVariantList() << 0;
}

void tst_BRCartItem::countPrints()
{
    QFETCH(QVariantList, list);
    QFETCH(int, expected);
    QCOMPARE(printentries::countPrints(list), expected);
}

void tst_BRCartItem::printsPrice_data()
{
    QTest::addColumn<QVariantList>("list");
    QTest::addColumn<double>("expected");
    // A price already covers its whole entry and is not multiplied by the count: 150 + 25 = 175
    // cents, so 1.75. Multiplying would give 2.00.
    QTest::newRow("prices in cents") << QVariantList{QVariantMap{{"price", 150}, {"count", 1}},
                                                     QVariantMap{{"price", 25}, {"count", 2}}}
                                     << 1.75;
    // The offset is added to the price before cents become units: (100 + 50) / 100 = 1.5.
    QTest::newRow("offset of a counted dictionary")
        << QVariantList{QVariantMap{{"price", 100}, {"offset", 50}, {"count", 1}}} << 1.5;
    // A count of 0 and no count at all are treated alike: both offsets of 50 drop out, while both
    // prices of 100 stay, giving 2.0.
    QTest::newRow("offset without a count is left out")
        << QVariantList{QVariantMap{{"price", 100}, {"offset", 50}, {"count", 0}},
                        QVariantMap{{"price", 100}, {"offset", 50}}}
        << 2.0;
    // Price and offset are judged separately: the first dictionary gives 0, the second only its 20
    // cents.
    QTest::newRow("no price adds nothing, its offset still counts")
        << QVariantList{QVariantMap{{"count", 3}}, QVariantMap{{"offset", 20}, {"count", 1}}} << 0.2;
    QTest::newRow("entries and other values carry no price")
        << QVariantList{entry("/a", 2), QStringLiteral("150"), 150} << 0.0;
}

void tst_BRCartItem::printsPrice()
{
    QFETCH(QVariantList, list);
    QFETCH(double, expected);
    QCOMPARE(printentries::printsPrice(list), expected);
}

void tst_BRCartItem::pathLookups()
{
    // The first entry has an empty path on purpose: asking for an empty path must still find
    // nothing, although a plain comparison would match it.
    const LMPrintEntryList entries{LMPrintEntry{QString(), 1}, LMPrintEntry{QStringLiteral("/a"), 2}};
    QVERIFY(!printentries::containsCartItemWithPath(entries, QString()));
    QVERIFY(printentries::cartItemWithPath(entries, QString()).isNull());
    QCOMPARE(printentries::cartItemWithPath(entries, QStringLiteral("/a")).count, 2);
    QVERIFY(printentries::cartItemWithPath(entries, QStringLiteral("/b")).isNull());
}

// By an entry: matched on its path alone, the first of that path winning.
void tst_BRCartItem::entryLookups_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("expectedCount");
    // An expectedCount of -1 stands for "not found"; other values are the count of the entry that
    // must be answered.
    QTest::newRow("same path, other count") << "/a" << 9 << 2;
    QTest::newRow("first of a repeated path") << "/b" << 0 << 3;
    QTest::newRow("unknown path") << "/z" << 2 << -1;
    QTest::newRow("empty path, though an entry has one") << "" << 1 << -1;
}

void tst_BRCartItem::entryLookups()
{
    QFETCH(QString, path);
    QFETCH(int, count);
    QFETCH(int, expectedCount);
    LMPrintEntryList entries{LMPrintEntry{QString(), 1}, LMPrintEntry{QStringLiteral("/a"), 2},
                             LMPrintEntry{QStringLiteral("/b"), 3}, LMPrintEntry{QStringLiteral("/b"), 4}};
    // The probe is a separate entry whose count may differ from the listed one, so a lookup that
    // compared counts too would fail the first two rows.
    const LMPrintEntry probe{path, count};
    const bool found = expectedCount >= 0;
    QCOMPARE(printentries::containsCartItem(entries, probe), found);
    const LMPrintEntry copy = printentries::cartItem(entries, probe);
    QCOMPARE(copy.isNull(), !found);
    LMPrintEntry *mutableEntry = printentries::mutableCartItem(entries, probe);
    QCOMPARE(mutableEntry != nullptr, found);
    // This compares addresses: both lookups must answer the same entry of the list, or both a null
    // pointer.
    QCOMPARE(printentries::mutableCartItemWithPath(entries, path), mutableEntry);
    if (!found)
        return;
    QCOMPARE(copy.count, expectedCount);
    // The mutable answer is the list's own entry, not a copy of it.
    mutableEntry->count = 11;
    QCOMPARE(printentries::cartItem(entries, probe).count, 11);
    // Just one entry may have changed. The four counts add up to 10, so for "/a" the sum is 10 +
    // 11 - 2 = 19, and for "/b" it is 10 + 11 - 3 = 18, with the second "/b" still at 4.
    QCOMPARE(printentries::countPrints(entries), 1 + 2 + 3 + 4 + 11 - expectedCount);
}

void tst_BRCartItem::listIsTheImages()
{
    CartEdition edition;
    const BRPrintsCartItemPtr prints = edition.printsOf(edition.catalogue.print10x15);
    prints->addImage(writePicture(edition.folder() + QStringLiteral("/one.png")), 2);
    prints->addImage(writePicture(edition.folder() + QStringLiteral("/two.png")), 1);
    // The list follows the order in which the pictures were added, with their paths and counts.
    const LMPrintEntryList list = prints->list();
    QCOMPARE(list.size(), 2);
    QCOMPARE(list[0].path, prints->images()[0].path);
    QCOMPARE(list[1].count, 1);
}

void tst_BRCartItem::sizeEstimate()
{
    CartEdition edition;
    const QString large = writePicture(edition.folder() + QStringLiteral("/large.png"), QSize(3000, 2000));
    const QString small = writePicture(edition.folder() + QStringLiteral("/small.png"), QSize(100, 50));
    const BRCartItemPtr item = designedItem(edition.catalogue.wallCalendar, 1, {large});
    // 3000 × 2000 × 0.21609043, truncated.
    QCOMPARE(item->estimatedSizeInBytes(), qint64(1296542));
    // Setting the design the item already has must not add its picture a second time, which would
    // double the estimate.
    item->setDesign(item->design());
    QCOMPARE(item->estimatedSizeInBytes(), qint64(1296542));
    // Another design counts its own pictures, not the former ones again.
    item->setDesign(designWithPictures({small, QStringLiteral("/nowhere/missing.png")}));
    QCOMPARE(item->estimatedSizeInBytes(), qint64(1080));
    // An explicit update starts afresh instead of adding to the former value.
    item->updateEstimatedSize();
    QCOMPARE(item->estimatedSizeInBytes(), qint64(1080));
}

void tst_BRCartItem::otherFormatsWriteNothing()
{
    CartEdition edition;
    const BRCartItemPtr item = designedItem(edition.catalogue.wallCalendar, 1);
    pugi::xml_document document;
    pugi::xml_node parent = document.append_child("cart");
    Error error(QStringLiteral("untouched"), 1);
    // For this format the call still reports success, yet it appends no node and leaves the
    // caller's error as it was.
    QVERIFY(item->saveInFormat(1, parent, {{BRVKTStorageFolderNameAttribute, "Folder"}}, &error));
    QVERIFY(!parent.first_child());
    QCOMPARE(error, Error(QStringLiteral("untouched"), 1));
}

void tst_BRCartItem::bookMovedBesideTheCart()
{
    CartEdition edition;
    FakeBookFiles books(edition.catalogue.book);
    const QString cartFolder = edition.folder() + QStringLiteral("/moved");
    QDir().mkpath(cartFolder + QStringLiteral("/Cart.vkt"));
    FakeBookFiles::writeBook(cartFolder + QStringLiteral("/Holiday.pbf"), edition.catalogue.book);
    Error error;
    // The saved path points to a folder of another computer. The book is then found by its file
    // name in the folder that holds Cart.vkt, and the item takes its product from the book found
    // there.
    const auto item = LMBookCartItem::initWithBookAtPath(QStringLiteral("/old/computer/Holiday.pbf"),
                                                         {{BRVKTRootPathAttribute, cartFolder + "/Cart.vkt"}}, &error);
    QVERIFY(item->book());
    QCOMPARE(item->book()->bookPath(), cartFolder + QStringLiteral("/Holiday.pbf"));
    QCOMPARE(item->product(), edition.catalogue.book);
    QCOMPARE(item->type(), QStringLiteral("PhotoBooks"));
    // Not beside the cart either: no book, and the book's own error.
    const auto lost = LMBookCartItem::initWithBookAtPath(QStringLiteral("/old/computer/Other.pbf"),
                                                         {{BRVKTRootPathAttribute, cartFolder + "/Cart.vkt"}}, &error);
    QVERIFY(!lost->book());
    QCOMPARE(error.code(), int(LMErrorBookDataUnreadable));
}

void tst_BRCartItem::prepareForOrderRenewsTheOrderBook()
{
    CartEdition edition;
    FakeBookFiles books(edition.catalogue.book);
    const QString path = FakeBookFiles::writeBook(edition.folder() + QStringLiteral("/Book.pbf"), edition.catalogue.book);
    const auto item = LMBookCartItem::initWithBookAtPath(path, {}, nullptr);
    const BRBookPtr before = item->orderBook();
    QVERIFY(before);
    // The order book is an object of its own, apart from the item's book.
    QVERIFY(before != item->book());
    item->prepareForOrder();
    QVERIFY(item->orderBook());
    // Preparing swaps in another object, though it is still read from the same path.
    QVERIFY(item->orderBook() != before);
    QCOMPARE(item->orderBook()->bookPath(), path);
}

void tst_BRCartItem::missingFiles()
{
    CartEdition edition;
    const QString there = writePicture(edition.folder() + QStringLiteral("/there.png"));
    const QString gone = edition.folder() + QStringLiteral("/gone.png");
    const BRCartItemPtr item = designedItem(edition.catalogue.wallCalendar, 1, {there, gone});
    // The list starts with a leftover so that the test shows it is replaced, not appended to.
    QStringList missing{QStringLiteral("stale")};
    QVERIFY(!item->checkForInvalidFiles(&missing));
    QCOMPARE(missing, QStringList{gone});
    // With its one picture present the check succeeds, and it empties the list that the failed
    // check had filled.
    QVERIFY(designedItem(edition.catalogue.wallCalendar, 1, {there})->checkForInvalidFiles(&missing));
    QVERIFY(missing.isEmpty());
}

// The class with Q_OBJECT is defined in this source, so the moc output must be included after it;
// without that the program does not link.
QTEST_MAIN(tst_BRCartItem)
#include "tst_BRCartItem.moc"
