/*
 * Puts a filled cart through saving, resetting and loading on real folders, then checks both the
 * cart and the disk. init builds a fresh edition, fillCart gives its cart a calendar, a book and
 * prints of two formats, and each test saves that cart through cartpackage before it moves,
 * replaces, breaks or extends the package. Loading goes back into the same cart, so tests that
 * load reset it first; otherwise the old items could pass for loaded ones. Pictures are told apart
 * by pixel width, because a save may give them other file names.
 */
#include <QtTest/QtTest>

#include "CartTestSupport.h"
#include "helpers/ScriptedAlertPresenter.h"
#include "model/cart/LMCartPackage.h"

using namespace carttest;

namespace {

// The slashes at both ends let it be appended straight to a package path, and keep a folder whose
// name merely begins the same from matching as a prefix.
const QString kStorage = QStringLiteral("/Shopping Cart StorageFolder/");

// The width of each test picture tells which one it is.
int widthOf(const QString &path)
{
    // An unreadable picture has width 0, which none from fillCart has (41 to 45), so a missing
    // file fails the width checks too.
    return QImage(path).width();
}

} // namespace

// Cart packages: saved, moved to another computer and opened again, and
// bare cart files.
class tst_CartPackage : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void roundTripOfAMovedPackage();
    void bareCartFileFindsItsPicturesBesideIt();
    void savingOverAPackageKeepsNothingOfTheOld();
    void leftoversOfACutOffSaveAreCleaned();
    void extraContentsAreStagedWithThePackage();

private:
    // A calendar of two pictures (quantity 2), a book, and prints of two
    // formats with their own cuts and settings; pictures named by width.
    void fillCart();

    // What lies beside the package (the home's own folders left out).
    QStringList besideThePackage() const
    {
        // QDir sorts by name and ignores case by default, which is why the expected lists put
        // books before Cart.vkt.
        QStringList names = QDir(m_edition->folder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        names.removeAll(QStringLiteral("config"));
        names.removeAll(QStringLiteral("cache"));
        return names;
    }

    std::unique_ptr<CartEdition> m_edition;
    std::unique_ptr<FakeBookFiles> m_books;
    QString m_sources;
    QString m_bookPath;
};

void tst_CartPackage::init()
{
    m_edition = std::make_unique<CartEdition>();
    m_books = std::make_unique<FakeBookFiles>(m_edition->catalogue.book);
    // Here prints and calendars may share a cart.
    m_edition->catalogue.prints->setAttribute(QStringLiteral("group_convertibility_action"), QString());
    m_sources = m_edition->folder() + QStringLiteral("/sources");
}

void tst_CartPackage::cleanup()
{
    // The book files were built on the edition's catalogue, so they go while the edition still
    // exists.
    m_books.reset();
    m_edition.reset();
}

void tst_CartPackage::fillCart()
{
    BRShoppingCart *cart = m_edition->cart;
    const Catalogue &c = m_edition->catalogue;
    QStringList pictures;
    // Widths run from 41 to 45: p0 and p1 go to the calendar, p2 and p3 to the 9x13 prints, p4 to
    // the 10x15 prints. Each is used once, so a full package holds 2 + 2 + 1 = 5 picture files.
    for (int n = 0; n < 5; ++n)
        pictures << writePicture(m_sources + QStringLiteral("/p%1.jpg").arg(n), QSize(41 + n, 30));
    QVERIFY(cart->allowChangeToGroup(QStringLiteral("Calendars")));
    cart->addItem(designedItem(c.wallCalendar, 2, {pictures.at(0), pictures.at(1)}));
    QDir().mkpath(m_edition->folder() + QStringLiteral("/books"));
    m_bookPath = FakeBookFiles::writeBook(m_edition->folder() + QStringLiteral("/books/Holiday.pbf"), c.book);
    const auto book = LMBookCartItem::initWithBookAtPath(m_bookPath, {}, nullptr);
    book->setCount(1);
    cart->addItem(book);
    const BRPrintsCartItemPtr small = m_edition->printsOf(c.print9x13);
    orderPrints(small, {pictures.at(2), pictures.at(3)}, 2);
    // These settings go to p2 alone, so two pictures of one item must come back with different
    // ones. The option 1 is read back as applied cut 1, and the paper as Matte against Glossy for
    // p3.
    const LMPrintInfoPtr info = LMPrintInfo::printInfoWithName(
        QStringLiteral("classic"), small->format(), LMPrintOperationCrop,
        {{LMPrintInfoOptionKey, 1}, {LMPrintInfoOptimizationKey, true}, {LMPrintInfoPaperTypeKey, "Matte"}});
    // Two different values with opposite signs, so that swapped axes or a lost sign would show
    // after loading.
    info->setOffsetPercentage(QPointF(0.5, -0.25));
    small->setPrintInfo(info, pictures.at(2));
    small->setCountForImageAtPath(pictures.at(3), 5);
    const BRPrintsCartItemPtr large = m_edition->printsOf(c.print10x15);
    orderPrints(large, {pictures.at(4)}, 1);
    large->setAppliedCutForImageAtPath(3, pictures.at(4));
}

void tst_CartPackage::roundTripOfAMovedPackage()
{
    fillCart();
    ScriptedAlertPresenter alerts;
    BRShoppingCart *cart = m_edition->cart;
    const QString first = m_edition->folder() + QStringLiteral("/first/Holiday.vkt");
    QDir().mkpath(QFileInfo(first).absolutePath());
    Error error;
    QVERIFY2(cartpackage::saveCartAtPath(*cart, first, &error), qPrintable(error.localizedRecoverySuggestion()));
    QCOMPARE(cart->filePath(), first);
    QVERIFY(QFileInfo::exists(first + QStringLiteral("/Shopping Cart.vkt")));
    QCOMPARE(QDir(first + kStorage).entryList(QDir::Files).size(), 5);

    // Another computer: the package and the book elsewhere, the sources gone.
    const QString other = m_edition->folder() + QStringLiteral("/other");
    QDir().mkpath(other);
    // Both the parent folder and the package's name change, so a full path kept from the time of
    // saving would lead nowhere.
    QVERIFY(QDir().rename(first, other + QStringLiteral("/Moved.vkt")));
    // The book is a file outside the package. It lands beside it, where the load must find it
    // although its old path is gone.
    QVERIFY(QFile::rename(m_bookPath, other + QStringLiteral("/Holiday.pbf")));
    QVERIFY(QDir(m_sources).removeRecursively());
    cart->resetCart();
    // Images still held in the pool could otherwise stand in for files that the load fails to
    // find.
    BRImagePool::pool()->removeAllImagesForTests();
    QVERIFY(cart->isEmpty());

    const QString moved = other + QStringLiteral("/Moved.vkt");
    QVERIFY2(cartpackage::loadCartAtPath(*cart, moved, &error), qPrintable(error.localizedRecoverySuggestion()));
    QCOMPARE(cart->filePath(), moved);
    QVERIFY2(alerts.alerts.isEmpty(), qPrintable(alerts.alerts.value(0).title + alerts.alerts.value(0).message));
    // Calendar and book only: the two print items are not counted in items() and are fetched
    // through printsOf.
    QCOMPARE(cart->items().size(), 2);
    const BRCartItemPtr calendar = cart->items().at(0);
    QCOMPARE(calendar->product(), m_edition->catalogue.wallCalendar);
    QCOMPARE(calendar->count(), 2);
    QList<int> widths;
    for (const BRDPhotoElementPtr &photo : calendar->design()->allPhotoElements()) {
        QVERIFY(photo->imagePath().startsWith(moved + kStorage));
        widths << widthOf(photo->imagePath());
    }
    QCOMPARE(widths, (QList<int>{41, 42}));
    const auto book = std::dynamic_pointer_cast<LMBookCartItem>(cart->items().at(1));
    QVERIFY(book);
    QCOMPARE(book->count(), 1);
    QCOMPARE(book->book()->bookPath(), other + QStringLiteral("/Holiday.pbf"));

    const BRPrintsCartItemPtr small = m_edition->printsOf(m_edition->catalogue.print9x13);
    // The pictures keep the order in which they were added: index 0 is p2 (width 43, count 2),
    // index 1 is p3 (width 44, count raised to 5).
    const LMPrintEntryList entries = small->imagesToOrder();
    QCOMPARE(entries.size(), 2);
    for (const LMPrintEntry &entry : entries)
        QVERIFY2(entry.path.startsWith(moved + kStorage), qPrintable(entry.path));
    QCOMPARE(widthOf(entries.at(0).path), 43);
    QCOMPARE(widthOf(entries.at(1).path), 44);
    QCOMPARE(entries.at(0).count, 2);
    QCOMPARE(entries.at(1).count, 5);
    QCOMPARE(small->appliedCutForImageAtPath(entries.at(0).path), 1);
    QCOMPARE(small->printInfoForImageAtPath(entries.at(0).path)->offsetPercentage(), QPointF(0.5, -0.25));
    QVERIFY(small->appliesOptimizationForImageAtPath(entries.at(0).path));
    QCOMPARE(small->paperTypeForImageAtPath(entries.at(0).path), QStringLiteral("Matte"));
    QCOMPARE(small->paperTypeForImageAtPath(entries.at(1).path), QStringLiteral("Glossy"));
    const BRPrintsCartItemPtr large = m_edition->printsOf(m_edition->catalogue.print10x15);
    QCOMPARE(large->count(), 1);
    QCOMPARE(widthOf(large->images().first().path), 45);
    QCOMPARE(large->appliedCutForImageAtPath(large->images().first().path), 3);
}

void tst_CartPackage::bareCartFileFindsItsPicturesBesideIt()
{
    fillCart();
    const QString package = m_edition->folder() + QStringLiteral("/Cart.vkt");
    QVERIFY(cartpackage::saveCartAtPath(*m_edition->cart, package, nullptr));
    // The cart file and its pictures without their package.
    const QString bare = m_edition->folder() + QStringLiteral("/bare");
    // The folder loses its package name, so the load below is given the inner cart file and must
    // look for the storage folder next to it.
    QVERIFY(QDir().rename(package, bare));
    QVERIFY(QDir(m_sources).removeRecursively());
    m_edition->cart->resetCart();
    Error error;
    QVERIFY2(cartpackage::loadCartAtPath(*m_edition->cart, bare + QStringLiteral("/Shopping Cart.vkt"), &error),
             qPrintable(error.localizedRecoverySuggestion()));
    QCOMPARE(m_edition->cart->filePath(), bare + QStringLiteral("/Shopping Cart.vkt"));
    for (const BRDPhotoElementPtr &photo : m_edition->cart->items().first()->design()->allPhotoElements())
        QVERIFY(photo->imagePath().startsWith(bare + kStorage));
    for (const LMPrintEntry &entry : m_edition->printsOf(m_edition->catalogue.print9x13)->images())
        QVERIFY(entry.path.startsWith(bare + kStorage));
}

void tst_CartPackage::savingOverAPackageKeepsNothingOfTheOld()
{
    fillCart();
    BRShoppingCart *cart = m_edition->cart;
    const QString package = m_edition->folder() + QStringLiteral("/Cart.vkt");
    QVERIFY(cartpackage::saveCartAtPath(*cart, package, nullptr));
    // Open it as saved (its pictures now in the package), drop the calendar
    // so that every picture gets another number, and save over it.
    QVERIFY(QDir(m_sources).removeRecursively());
    cart->resetCart();
    QVERIFY(cartpackage::loadCartAtPath(*cart, package, nullptr));
    // Index 0 is the calendar, the first item fillCart adds; pictures 41 and 42 go with it.
    cart->removeItemAtIndex(0);
    // The pictures to be saved now lie in the very package being replaced, so they have to be
    // copied before the old one goes.
    QVERIFY(cartpackage::saveCartAtPath(*cart, package, nullptr));
    // 5 - 2 = 3: the new package replaces the old one and is not merged into it.
    QCOMPARE(QDir(package + kStorage).entryList(QDir::Files).size(), 3);
    QCOMPARE(besideThePackage(), (QStringList{"books", "Cart.vkt"}));
    cart->resetCart();
    QVERIFY(cartpackage::loadCartAtPath(*cart, package, nullptr));
    const LMPrintEntryList entries = m_edition->printsOf(m_edition->catalogue.print9x13)->images();
    // If a reused number led to the wrong file, the path would still exist but the width would
    // differ.
    QCOMPARE(widthOf(entries.at(0).path), 43);
    QCOMPARE(widthOf(entries.at(1).path), 44);
    QCOMPARE(widthOf(m_edition->printsOf(m_edition->catalogue.print10x15)->images().first().path), 45);
}

void tst_CartPackage::leftoversOfACutOffSaveAreCleaned()
{
    fillCart();
    const QString package = m_edition->folder() + QStringLiteral("/Cart.vkt");
    QVERIFY(cartpackage::saveCartAtPath(*m_edition->cart, package, nullptr));
    // Cut off between the two renames of the switch without a one-step exchange.
    QVERIFY(QDir().rename(package, package + QStringLiteral(".old")));
    QDir().mkpath(cartpackage::stagingPath(package));
    Error error;
    m_edition->cart->resetCart();
    // Nothing lies at this path now, so the load itself must bring the .old package back, and must
    // leave neither that name nor the staging folder behind.
    QVERIFY(cartpackage::loadCartAtPath(*m_edition->cart, package, &error));
    QCOMPARE(m_edition->cart->items().size(), 2);
    QCOMPARE(besideThePackage(),
             (QStringList{"books", "Cart.vkt", "sources"}));
}

void tst_CartPackage::extraContentsAreStagedWithThePackage()
{
    fillCart();
    const QString package = m_edition->folder() + QStringLiteral("/Cart.vkt");
    QVERIFY(cartpackage::saveCartAtPath(*m_edition->cart, package, nullptr));
    // The extra file is written into the staged package, after its cart file
    // and before the switch, and arrives with the rest.
    QStringList steps;
    cartpackage::setSaveStepHookForTests([&](const QString &step) { steps << step; });
    QString staged;
    bool cartFileThere = false;
    // The callback only notes what it sees, and the checks follow after the save: a failing
    // QVERIFY returns from the function it stands in, which here would be just the lambda.
    QVERIFY(cartpackage::saveCartAtPath(*m_edition->cart, package, nullptr, [&](const QString &folder) {
        staged = folder;
        cartFileThere = QFileInfo::exists(folder + QStringLiteral("/Shopping Cart.vkt"));
        QDir().mkpath(folder + QStringLiteral("/QuickLook"));
        testsupport::writeFile(folder + QStringLiteral("/QuickLook/Preview.pdf"), "%PDF-1.4");
        steps << QStringLiteral("extra");
    }));
    cartpackage::setSaveStepHookForTests(nullptr);
    // At this point the package's own path still holds the first save; the callback works on the
    // staging folder.
    QCOMPARE(staged, cartpackage::stagingPath(package));
    QVERIFY(cartFileThere);
    // Steps before the cart file are left out. A switch by two renames would report "old package
    // moved aside" before "switched", so these four steps expect the one-step exchange.
    QCOMPARE(steps.mid(steps.indexOf(QStringLiteral("cart file written")), 4),
             (QStringList{"cart file written", "extra", "extra contents written", "switched"}));
    QCOMPARE(testsupport::readFile(package + QStringLiteral("/QuickLook/Preview.pdf")), QByteArray("%PDF-1.4"));
    QCOMPARE(besideThePackage(), (QStringList{"books", "Cart.vkt", "sources"}));
}

QTEST_MAIN(tst_CartPackage)
#include "tst_CartPackage.moc"
