/*
 * Exercises the prints item of one format through an edition's cart: pictures go in with a count,
 * are marked to order, and then have their counts, cuts and papers changed. The tests look at the
 * item's own answers and also at what it keeps up to date elsewhere: the shared use tracker, the
 * image pool, its signals and the refresh notification. Adding a picture and ordering it are
 * separate steps, so tests that need ordered prints call orderPrints or willOrderImages.
 */
#include <QtTest/QtTest>

#include "CartTestSupport.h"
#include "images/BRImage.h"
#include "images/LMImageProvider.h"
#include "platform/NotificationCenter.h"

using namespace carttest;

namespace {

// Asks the shared tracker directly instead of the item, so a test sees whether the two agree. The
// key joins the format's ID path with the picture's path: the same picture in another format has a
// count of its own.
int useCount(const BRProductPtr &format, const QString &path)
{
    return LMImageUseTracker::sharedTracker()->useCountForKey(
        LMImageUseTracker::keyForProduct(format->productIDPath(), path));
}

} // namespace

// The prints of one format: entries with their counts, marks, cuts and
// print settings, the use counts, vanished pictures and the side ratios.
class tst_BRPrintsCartItem : public QObject
{
    Q_OBJECT

private slots:
    void samePathTwiceAddsUp();
    void onlyMarkedEntriesCount();
    void countsChangeThroughTheItem();
    void familyTurnsOptimisationOn();
    void vanishedPicturesAreDropped();
    void ratios_data();
    void ratios();
    void closestFormatForARatio();
    void cutOfOnePicture();
    void paperTypes();
    void keyValueAccess();
};

void tst_BRPrintsCartItem::samePathTwiceAddsUp()
{
    CartEdition edition;
    const QString picture = writePicture(edition.folder() + QStringLiteral("/a.jpg"));
    const BRPrintsCartItemPtr item = edition.printsOf(edition.catalogue.print9x13);
    // The spy is attached before the first picture, so both additions are recorded, including the
    // second, which only raises a count.
    QSignalSpy images(item.get(), &BRPrintsCartItem::imagesChanged);
    item->addImage(picture, 2);
    item->addImage(picture, 3);
    // The second call finds the entry by its path and adds to it: one entry with 2 + 3 = 5 copies,
    // and the tracker follows.
    QCOMPARE(item->images().size(), 1);
    QCOMPARE(item->images().first().count, 5);
    QCOMPARE(useCount(edition.catalogue.print9x13, picture), 5);
    QCOMPARE(images.size(), 2);
    // The cutter's estimate of the format: 890 × 1270 pixels × 0.3324468.
    QCOMPARE(item->estimatedSizeInBytes(), qint64(375764));
    // Clearing the item must also give back its use count and its share of the estimate, or both
    // would outlive the entries.
    item->removeAllImages();
    QCOMPARE(useCount(edition.catalogue.print9x13, picture), 0);
    QCOMPARE(item->estimatedSizeInBytes(), qint64(0));
}

void tst_BRPrintsCartItem::onlyMarkedEntriesCount()
{
    CartEdition edition;
    const BRPrintsCartItemPtr item = edition.printsOf(edition.catalogue.print10x15);
    item->addImage(writePicture(edition.folder() + QStringLiteral("/a.jpg")), 2);
    item->addImage(writePicture(edition.folder() + QStringLiteral("/b.jpg")), 3);
    // Two entries are present but none is marked to order, so the totals stay 0 and the item would
    // not be ordered.
    QCOMPARE(item->count(), 0);
    QCOMPARE(item->numberOfImages(), 0);
    QCOMPARE(item->numberOfActualPrints(), 0);
    QVERIFY(!item->willOrder());
    // Marks both entries at once. From here the pictures count as 2 and the prints as 2 + 3 = 5.
    item->willOrderImages(item->notOrderedImages());
    QCOMPARE(item->count(), 5);
    QCOMPARE(item->numberOfImages(), 2);
    QCOMPARE(item->numberOfActualPrints(), 5);
    QVERIFY(item->willOrder());
    // Removing the item from the cart takes its ordered entries away.
    edition.cart->removeItem(item);
    QVERIFY(item->images().isEmpty());
    QVERIFY(!item->willOrder());
}

void tst_BRPrintsCartItem::countsChangeThroughTheItem()
{
    CartEdition edition;
    const QString picture = writePicture(edition.folder() + QStringLiteral("/a.jpg"));
    const QString other = writePicture(edition.folder() + QStringLiteral("/b.jpg"));
    const BRPrintsCartItemPtr item = edition.printsOf(edition.catalogue.print9x13);
    orderPrints(item, {picture, other}, 1);
    // The spies come after orderPrints so that they record only what the change of count sends
    // out.
    QSignalSpy images(item.get(), &BRPrintsCartItem::imagesChanged);
    QSignalSpy emptiness(edition.cart, &BRShoppingCart::isEmptyChanged);
    // The counter belongs to the class, not to this item, so earlier tests may have raised it;
    // only the difference tells.
    const qint64 useCountsBefore = BRPrintsCartItem::useCountsSetForTests();
    // The new count replaces the old one instead of adding to it: 4 for this picture and 1 for the
    // other make 5 prints.
    item->setCountForImageAtPath(picture, 4);
    QCOMPARE(item->numberOfActualPrints(), 5);
    QCOMPARE(useCount(edition.catalogue.print9x13, picture), 4);
    QCOMPARE(useCount(edition.catalogue.print9x13, other), 1);
    // The other picture's count is left alone: a copy of each of a thousand
    // pictures recounted all of them every time.
    QCOMPARE(BRPrintsCartItem::useCountsSetForTests() - useCountsBefore, 1);
    // One change of count sends one signal from the item and one from the cart, although the cart
    // is not empty before or after.
    QCOMPARE(images.size(), 1);
    QCOMPARE(emptiness.size(), 1);
    // The entry handed out is a copy: changing it changes nothing.
    LMPrintEntry copy = item->dictionaryForImageAtPath(picture);
    copy.count = 9;
    // Had the copy reached the item, the count would now be 9 + 1 = 10.
    QCOMPARE(item->count(), 5);
}

void tst_BRPrintsCartItem::familyTurnsOptimisationOn()
{
    CartEdition edition;
    // The attribute is set on the family, not on the format itself. It has to be there before the
    // picture is added, since the entry takes its optimisation then.
    edition.catalogue.posterFamily->setAttribute(QStringLiteral("default_bio"), QStringLiteral("1"));
    const QString picture = writePicture(edition.folder() + QStringLiteral("/a.jpg"));
    const QString other = writePicture(edition.folder() + QStringLiteral("/b.jpg"));
    const BRPrintsCartItemPtr poster = edition.printsOf(edition.catalogue.posterA3);
    QVERIFY(!poster->appliesOptimizationForImageAtPath(picture)); // no entry yet
    poster->addImage(picture, 1);
    QVERIFY(poster->appliesOptimizationForImageAtPath(picture));
    // Adding the entry also switches the setting on for the pool's image of that path.
    QVERIFY(BRImagePool::pool()->imageForPath(picture)->appliesOptimization());
    // A format outside that family stays without optimisation. It gets another picture because the
    // pool's image of the first path is already switched on.
    edition.printsOf(edition.catalogue.print9x13)->addImage(other, 1);
    QVERIFY(!edition.printsOf(edition.catalogue.print9x13)->appliesOptimizationForImageAtPath(other));
}

void tst_BRPrintsCartItem::vanishedPicturesAreDropped()
{
    CartEdition edition;
    const BRProductPtr format = edition.catalogue.print9x13;
    const BRPrintsCartItemPtr item = edition.printsOf(format);
    QStringList paths;
    for (const char *name : {"/a.jpg", "/b.jpg", "/c.jpg"})
        paths << writePicture(edition.folder() + QString::fromLatin1(name));
    orderPrints(item, paths, 2);
    int refreshes = 0;
    // Declared after the counter, so it is destroyed before the counter that the observer captures
    // by reference.
    QObject context;
    NotificationCenter::defaultCenter()->addObserver(&context, QStringLiteral("refreshAllViews"),
                                                     [&refreshes](const Notification &) { ++refreshes; });
    // The first and the last of three go, which leaves the middle one to prove that the right
    // entries were dropped.
    QFile::remove(paths.at(0));
    QFile::remove(paths.at(2));
    // The item looks for its files when this notification arrives; deleting them alone changes
    // nothing here.
    NotificationCenter::defaultCenter()->post(LMProviderNotesChanged);
    QCOMPARE(item->images().size(), 1);
    QCOMPARE(item->images().first().path, paths.at(1));
    // Two dropped pictures cause one refresh, not one each.
    QCOMPARE(refreshes, 1);
    QCOMPARE(useCount(format, paths.at(0)), 0);
    QCOMPARE(useCount(format, paths.at(2)), 0);
    QCOMPARE(useCount(format, paths.at(1)), 2);
    // Nothing vanished: no refresh.
    NotificationCenter::defaultCenter()->post(LMProviderNotesChanged);
    QCOMPARE(refreshes, 1);
}

void tst_BRPrintsCartItem::ratios_data()
{
    QTest::addColumn<QSizeF>("millimetres");
    QTest::addColumn<QVariantMap>("parameters");
    QTest::addColumn<QString>("ratio");
    // The shorter side is divided by the longer, so orientation does not matter: 102 / 152 is
    // about 0.671 and counts as 2/3. Likewise 100 / 133 is about 0.752 and counts as 3/4, so the
    // match allows some tolerance.
    QTest::newRow("152 × 102") << QSizeF(152, 102) << QVariantMap() << "2/3";
    QTest::newRow("102 × 152") << QSizeF(102, 152) << QVariantMap() << "2/3";
    QTest::newRow("133 × 100") << QSizeF(133, 100) << QVariantMap() << "3/4";
    // 100 / 150 is exactly 2/3, yet the range of widths takes precedence.
    QTest::newRow("150 × 100 of variable width")
        << QSizeF(150, 100) << QVariantMap{{"width_range_max_mm", 500}} << "var";
    // A ratio of 1 fits neither of the two named ones and also ends as "var".
    QTest::newRow("100 × 100") << QSizeF(100, 100) << QVariantMap() << "var";
}

void tst_BRPrintsCartItem::ratios()
{
    QFETCH(QSizeF, millimetres);
    QFETCH(QVariantMap, parameters);
    QFETCH(QString, ratio);
    CartEdition edition;
    const BRProductPtr product = format(edition.catalogue.prints, QStringLiteral("x"), millimetres, 1, parameters);
    // Made on its own, outside the cart: the ratio depends on nothing but the product.
    const BRPrintsCartItemPtr item = BRPrintsCartItem::create();
    item->setProduct(product);
    QCOMPARE(item->simpleRatioOfFormat(), ratio);
}

void tst_BRPrintsCartItem::closestFormatForARatio()
{
    CartEdition edition;
    Catalogue &c = edition.catalogue;
    // More prints formats: a 3:4 one, and a second 2:3 one of height 100 to 110.
    const BRProductPtr square = format(c.prints, QStringLiteral("10x13"), QSizeF(100, 133));
    const BRProductPtr wide = format(c.prints, QStringLiteral("11x17"), QSizeF(170, 113));
    for (const BRProductPtr &added : {square, wide}) {
        // The loop runs over a copy of the children, since removeChild changes the list being
        // walked.
        for (const BRProductPtr &paper : BRProductList(added->children()))
            added->removeChild(paper);
        edition.cart->addPrintObject(added);
    }
    const BRPrintsCartItemPtr from10x15 = edition.printsOf(c.print10x15);
    // Only the 100 × 133 format has this ratio, so it is the answer although the search starts
    // from a 2:3 format.
    QCOMPARE(from10x15->closestWithSimpleRatio(QStringLiteral("3/4"), *edition.cart)->product(), square);
    // 10x15 (102 × 152) itself is closest in height among the 2:3 formats.
    QCOMPARE(from10x15->closestWithSimpleRatio(QStringLiteral("2/3"), *edition.cart)->product(), c.print10x15);
    // A poster looks among posters only.
    QVERIFY(!edition.printsOf(c.posterA3)->closestWithSimpleRatio(QStringLiteral("3/4"), *edition.cart));
}

void tst_BRPrintsCartItem::cutOfOnePicture()
{
    CartEdition edition;
    const QString picture = writePicture(edition.folder() + QStringLiteral("/a.jpg"));
    const BRPrintsCartItemPtr item = edition.printsOf(edition.catalogue.print9x13);
    // Before the picture has an entry, the question falls back to the cut of the item itself.
    QCOMPARE(item->appliedCutForImageAtPath(picture), item->appliedCut());
    item->addImage(picture, 1);
    item->setAppliedCutForImageAtPath(1, picture);
    QCOMPARE(item->appliedCutForImageAtPath(picture), 1);
    // New print info brings its own cut: option 3 replaces the 1 set before.
    item->setPrintInfo(LMPrintInfo::printInfoWithName(QStringLiteral("fit"), item->format(), LMPrintOperationFit,
                                                      {{LMPrintInfoOptionKey, 3}}),
                       picture);
    QCOMPARE(item->appliedCutForImageAtPath(picture), 3);
}

void tst_BRPrintsCartItem::paperTypes()
{
    CartEdition edition;
    const QString picture = writePicture(edition.folder() + QStringLiteral("/a.jpg"));
    const BRPrintsCartItemPtr item = edition.printsOf(edition.catalogue.print9x13);
    item->addImage(picture, 1);
    // With nothing chosen for the picture, its paper is the default of the format.
    QCOMPARE(item->defaultPaperType(), QStringLiteral("Glossy"));
    QCOMPARE(item->paperTypeForImageAtPath(picture), QStringLiteral("Glossy"));
    // Without print info the paper type has nowhere to go.
    item->setPaperTypeForImageAtPath(QStringLiteral("Matte"), picture);
    QCOMPARE(item->paperTypeForImageAtPath(picture), QStringLiteral("Glossy"));
    // This info names no paper type, so the one found later can only come from the item's setter.
    const LMPrintInfoPtr info =
        LMPrintInfo::printInfoWithName(QStringLiteral("crop"), item->format(), LMPrintOperationCrop, {});
    item->setPrintInfo(info, picture);
    item->setPaperTypeForImageAtPath(QStringLiteral("Matte"), picture);
    QCOMPARE(item->paperTypeForImageAtPath(picture), QStringLiteral("Matte"));
    // The print info handed in stays as it was (the order thread may hold it).
    QVERIFY(!info->userInfo().contains(LMPrintInfoPaperTypeKey));
    // The default paper is read from this attribute when asked, so emptying it takes effect at
    // once, even after pictures were added.
    edition.catalogue.print9x13->setAttribute(QStringLiteral("defchild"), QString());
    QVERIFY(item->defaultPaperType().isEmpty());
}

void tst_BRPrintsCartItem::keyValueAccess()
{
    CartEdition edition;
    const BRPrintsCartItemPtr item = edition.printsOf(edition.catalogue.print10x15);
    item->addImage(writePicture(edition.folder() + QStringLiteral("/a.jpg")), 2);
    QCOMPARE(item->objectForKey("product").value<BRProductPtr>(), edition.catalogue.print10x15);
    QCOMPARE(item->objectForKey("images").toList().size(), 1);
    // setObject answers whether it took the value. The price set through the key is the one
    // price() returns, unconverted.
    QVERIFY(item->setObject(532, "price"));
    QCOMPARE(item->price(), 532.0f);
    QCOMPARE(item->objectForKey("price").toFloat(), 532.0f);
    QVERIFY(item->setObject(QVariant::fromValue(edition.catalogue.print9x13), "product"));
    QCOMPARE(item->product(), edition.catalogue.print9x13);
    // The count follows from the entries and is no key here: writing it is refused, and reading it
    // gives an invalid QVariant.
    QVERIFY(!item->setObject(3, "count"));
    QVERIFY(!item->objectForKey("count").isValid());
}

// As with other test classes defined in a source file, the moc output has to follow the class.
QTEST_MAIN(tst_BRPrintsCartItem)
#include "tst_BRPrintsCartItem.moc"
