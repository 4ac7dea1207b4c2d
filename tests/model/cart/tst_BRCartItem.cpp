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
    void countPrints();
    void pathLookups();
    void sizeEstimate();
    void otherFormatsWriteNothing();
    void bookMovedBesideTheCart();
    void prepareForOrderRenewsTheOrderBook();
    void missingFiles();
};

void tst_BRCartItem::countPrints()
{
    QVariantList list{LMPrintEntry{QStringLiteral("/a"), 2}.toVariant(), LMPrintEntry{QStringLiteral("/b"), 3}.toVariant(),
                      QStringLiteral("not an entry")};
    QCOMPARE(printentries::countPrints(list), 5);
}

void tst_BRCartItem::pathLookups()
{
    const LMPrintEntryList entries{LMPrintEntry{QString(), 1}, LMPrintEntry{QStringLiteral("/a"), 2}};
    QVERIFY(!printentries::containsCartItemWithPath(entries, QString()));
    QVERIFY(printentries::cartItemWithPath(entries, QString()).isNull());
    QCOMPARE(printentries::cartItemWithPath(entries, QStringLiteral("/a")).count, 2);
    QVERIFY(printentries::cartItemWithPath(entries, QStringLiteral("/b")).isNull());
}

void tst_BRCartItem::sizeEstimate()
{
    CartEdition edition;
    const QString large = writePicture(edition.folder() + QStringLiteral("/large.png"), QSize(3000, 2000));
    const QString small = writePicture(edition.folder() + QStringLiteral("/small.png"), QSize(100, 50));
    const BRCartItemPtr item = designedItem(edition.catalogue.wallCalendar, 1, {large});
    // 3000 × 2000 × 0.21609043, truncated.
    QCOMPARE(item->estimatedSizeInBytes(), qint64(1296542));
    item->setDesign(item->design());
    QCOMPARE(item->estimatedSizeInBytes(), qint64(1296542));
    // Another design counts its own pictures, not the former ones again.
    item->setDesign(designWithPictures({small, QStringLiteral("/nowhere/missing.png")}));
    QCOMPARE(item->estimatedSizeInBytes(), qint64(1080));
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
    QVERIFY(before != item->book());
    item->prepareForOrder();
    QVERIFY(item->orderBook());
    QVERIFY(item->orderBook() != before);
    QCOMPARE(item->orderBook()->bookPath(), path);
}

void tst_BRCartItem::missingFiles()
{
    CartEdition edition;
    const QString there = writePicture(edition.folder() + QStringLiteral("/there.png"));
    const QString gone = edition.folder() + QStringLiteral("/gone.png");
    const BRCartItemPtr item = designedItem(edition.catalogue.wallCalendar, 1, {there, gone});
    QStringList missing{QStringLiteral("stale")};
    QVERIFY(!item->checkForInvalidFiles(&missing));
    QCOMPARE(missing, QStringList{gone});
    QVERIFY(designedItem(edition.catalogue.wallCalendar, 1, {there})->checkForInvalidFiles(&missing));
    QVERIFY(missing.isEmpty());
}

QTEST_MAIN(tst_BRCartItem)
#include "tst_BRCartItem.moc"
