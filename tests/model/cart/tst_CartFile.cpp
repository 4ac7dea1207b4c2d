/*
 * Writes carts to XML and reads them back, checking the file's exact attributes, the restored
 * state and the error of each refused case. Small builders put together cart files as text, so a
 * test can leave out or spoil a single part. Each test makes its own CartEdition, which supplies
 * the cart, the catalogue and a folder for pictures. Tests of the writer go through save(), which
 * also parses the result; round trips then reset the cart and read the same bytes with that folder
 * as root path. The failure tests look at the cart as well as the error, because some failures
 * must leave it untouched while others still take over the readable items.
 */
#include <QtTest/QtTest>

#include "CartTestSupport.h"
#include "core/BRBundleKeys.h"
#include "helpers/ScriptedAlertPresenter.h"
#include "model/cart/LMCartPackage.h"

#include <pugixml.hpp>

using namespace carttest;

namespace {

// A cart file around the given items.
QByteArray cartFile(const QString &items, const QString &folder = QStringLiteral("Store"))
{
    // Both texts are put in by one arg() call, so a percent sign followed by a digit inside the
    // items is not taken for a placeholder.
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><cart picture_foldername=\"%1\">%2</cart>")
        .arg(folder, items)
        .toUtf8();
}

QString page(const QString &picture = QStringLiteral("/nowhere/a.jpg"))
{
    return QStringLiteral("<page_def><print_def><picture_def><photo_def><file filename=\"%1\"/></photo_def>"
                          "</picture_def></print_def></page_def>")
        .arg(picture);
}

// The content follows the empty param_declarations. Passing no content, or two pages, gives the
// files that errors() expects to be refused, since a design is read from exactly one page_def.
QString multiPageDef(const QString &documentClass, const QString &content, const QString &folder = "Store")
{
    return QStringLiteral("<multi_page_def document_class=\"%1\" version=\"1.1\" picture_foldername=\"%2\">"
                          "<param_declarations/>%3</multi_page_def>")
        .arg(documentClass, folder, content);
}

// The quantity is handed over as the whole attribute and not as a number, so that a test can leave
// it out with an empty string or write something that is no number.
QString calendarItem(const QString &quantity = QStringLiteral("quantity=\"1\""), const QString &content = page())
{
    return QStringLiteral("<item productid=\"Calendars.wall\" id=\"Calendars.wall\" %1 version=\"1.1\">%2</item>")
        .arg(quantity, multiPageDef(QStringLiteral("TCalendarDocument"), content));
}

QString printItem(const QString &format, const QString &attributes, const QString &picture)
{
    return QStringLiteral("<item productid=\"%1\" id=\"%1\" version=\"1.1\" %2>%3</item>")
        .arg(format, attributes, multiPageDef(QStringLiteral("TMultiPageDef"), page(picture)));
}

// Names come in document order, so comparing them with a list pins the order in which the writer
// adds its attributes as well as their presence.
QStringList attributeNames(const pugi::xml_node &node)
{
    QStringList names;
    for (const pugi::xml_attribute &attribute : node.attributes())
        names << QString::fromUtf8(attribute.name());
    return names;
}

// pugixml gives an empty text for an attribute that is absent, so an empty result does not tell a
// missing attribute from an empty one. Use attributeNames() where that matters.
QString value(const pugi::xml_node &node, const char *name)
{
    return QString::fromUtf8(node.attribute(name).value());
}

// Selects the call that errors() makes for a row. Most rows differ only in the items they read;
// the other actions are for errors that depend on the options, the format or the state of an item.
enum Action { Read, SaveWithoutFolder, SaveInOtherFormat, SaveIntoExistingFolder, SaveItemWithoutFolderName,
              SaveItemWithoutDesign, ReadNothing, ReadWithoutRootPath, ReadUnknownProductItem };

} // namespace

// Needed to carry the enum through the test's data table, and it has to stand at global scope,
// outside the unnamed namespace.
Q_DECLARE_METATYPE(Action)

// The cart file: what it holds, how it is read back, and every error.
class tst_CartFile : public QObject
{
    Q_OBJECT

private slots:
    void writesDesignedItemsThenPrints();
    void printWithoutOwnSettings();
    void offsetAndSettingsRoundTrip();
    void indexPrintRoundTrip_data();
    void indexPrintRoundTrip();
    void emptyCart();
    void errors_data();
    void errors();
    void quantitiesUpToTheEditionsLimit_data();
    void quantitiesUpToTheEditionsLimit();
    void readingWorkGrowsWithTheListings_data();
    void readingWorkGrowsWithTheListings();
    void failedReadLeavesTheCartAsItWas();
    void skippedItemsLeaveTheOthers();
    void openedCartTakesTheGroupOfItsItems_data();
    void openedCartTakesTheGroupOfItsItems();
    void declinedBookIsLeftOutQuietly();
    void storedFolderNameIsNotFollowed_data();
    void storedFolderNameIsNotFollowed();
    void printsOfAFormatBelowItsProductRoot();

private:
    QByteArray save(CartEdition &edition, pugi::xml_document &document, const QString &folderName = "Store");
};

// Saves into a folder of the given name below the edition's folder and parses the bytes into the
// document. The target must not exist yet, as saving into an existing folder is error 8003: a
// second save in one edition needs another name. On failure the document stays unloaded and the
// result is empty, so the caller's checks fail after the warning.
QByteArray tst_CartFile::save(CartEdition &edition, pugi::xml_document &document, const QString &folderName)
{
    Error error;
    const std::optional<QByteArray> data =
        edition.cart->saveInFormat(0, {{BRShoppingCartFolderNameKey, edition.folder() + u'/' + folderName}}, &error);
    if (!data) {
        qWarning("not saved: %s", qPrintable(error.localizedRecoverySuggestion()));
        return {};
    }
    // The parser works on its own copy of the buffer, so the document stays valid whatever the
    // caller does with the returned bytes.
    document.load_buffer(data->constData(), size_t(data->size()));
    return *data;
}

void tst_CartFile::writesDesignedItemsThenPrints()
{
    CartEdition edition;
    const QString a = writePicture(edition.folder() + QStringLiteral("/pictures/a.jpg"));
    const QString b = writePicture(edition.folder() + QStringLiteral("/pictures/b.jpg"));
    const QString c = writePicture(edition.folder() + QStringLiteral("/pictures/c.jpg"));
    edition.cart->addItem(designedItem(edition.catalogue.wallCalendar, 2, {c}));
    // Designed items without quantity and prints not ordered stay out.
    edition.cart->addItem(designedItem(edition.catalogue.mug, 0, {c}));
    orderPrints(edition.printsOf(edition.catalogue.print9x13), {a, b}, 1);
    edition.printsOf(edition.catalogue.print9x13)->setCountForImageAtPath(b, 3);
    // Added but not ordered, so this format must leave no item in the file.
    edition.printsOf(edition.catalogue.print10x15)->addImage(a, 1);

    pugi::xml_document document;
    const QByteArray data = save(edition, document);
    QVERIFY(data.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?><cart "));
    // The file is written as one line, without indentation.
    QVERIFY(!data.contains('\n'));
    const pugi::xml_node cart = document.child("cart");
    QCOMPARE(attributeNames(cart), (QStringList{"exe_version", "product_version", "product_name",
                                                "original_filename", "exe_name", "picture_foldername"}));
    QCOMPARE(value(cart, "exe_version"), BRPreferences::preferences()->bundlekeyValue("BRBundleLongAppVersion").toString());
    QCOMPARE(value(cart, "product_version"), QStringLiteral("7.1"));
    QCOMPARE(value(cart, "product_name"), QStringLiteral("Lumaro Photo Service"));
    QCOMPARE(value(cart, "original_filename"), QStringLiteral("Lumaro"));
    QCOMPARE(value(cart, "exe_name"), QCoreApplication::applicationFilePath());
    QCOMPARE(value(cart, "picture_foldername"), QStringLiteral("Store"));

    QList<pugi::xml_node> items;
    for (const pugi::xml_node &item : cart.children())
        items << item;
    // One calendar and two prints: a prints item is written as one element per picture, here a
    // with quantity 1 and b with quantity 3, and not as one element with 4.
    QCOMPARE(items.size(), 3);
    QCOMPARE(attributeNames(items.at(0)), (QStringList{"productid", "id", "quantity", "version"}));
    QCOMPARE(value(items.at(0), "productid"), QStringLiteral("Calendars.wall"));
    QCOMPARE(value(items.at(0), "quantity"), QStringLiteral("2"));
    const pugi::xml_node calendarPages = items.at(0).child("multi_page_def");
    QCOMPARE(attributeNames(calendarPages), (QStringList{"document_class", "version", "picture_foldername"}));
    QCOMPARE(value(calendarPages, "document_class"), QStringLiteral("TCalendarDocument"));
    QCOMPARE(value(calendarPages, "picture_foldername"), QStringLiteral("Store"));
    QCOMPARE(QString::fromUtf8(calendarPages.first_child().name()), QStringLiteral("param_declarations"));
    QCOMPARE(QString::fromUtf8(calendarPages.last_child().name()), QStringLiteral("page_def"));
    for (int index : {1, 2}) {
        QCOMPARE(value(items.at(index), "productid"), QStringLiteral("Prints.9x13"));
        QCOMPARE(value(items.at(index).child("multi_page_def"), "document_class"), QStringLiteral("TMultiPageDef"));
        QCOMPARE(value(items.at(index).child("multi_page_def"), "picture_foldername"), QStringLiteral("Store"));
    }
    QCOMPARE(value(items.at(1), "quantity"), QStringLiteral("1"));
    QCOMPARE(value(items.at(2), "quantity"), QStringLiteral("3"));
    // The print names its own picture, and its copy in the storage folder.
    const pugi::xml_node file = items.at(2).select_node("descendant::file").node();
    QCOMPARE(value(file, "originalFilename"), b);
    QVERIFY(QFileInfo::exists(edition.folder() + QStringLiteral("/Store/") + value(file, "filename")));
    // Three pictures went into the saved items, a and b as prints and c in the calendar, and each
    // has one copy. The mug that was left out adds none.
    QCOMPARE(QDir(edition.folder() + QStringLiteral("/Store")).entryList(QDir::Files).size(), 3);
    // The calendar's design now finds its picture in the storage folder.
    QVERIFY(edition.cart->items().first()->design()->allPhotoElements().first()->imagePath().startsWith(
        edition.folder() + QStringLiteral("/Store/")));
}

void tst_CartFile::printWithoutOwnSettings()
{
    CartEdition edition;
    const QString a = writePicture(edition.folder() + QStringLiteral("/a.jpg"));
    const BRPrintsCartItemPtr prints = edition.printsOf(edition.catalogue.print10x15);
    // The comma operator orders the print first and reads the estimate after it, so the value
    // compared at the end already includes the picture.
    const qint64 estimate = (orderPrints(prints, {a}, 1), prints->estimatedSizeInBytes());
    pugi::xml_document document;
    save(edition, document);
    const pugi::xml_node item = document.child("cart").child("item");
    // Neither offset nor optimize appears for a print without settings, while fitting and paper
    // type are written with their defaults.
    QCOMPARE(attributeNames(item), (QStringList{"productid", "id", "version", "printfitting", "paperType", "quantity"}));
    QCOMPARE(value(item, "printfitting"), QStringLiteral("pfoCutPaper"));
    QCOMPARE(value(item, "paperType"), QStringLiteral("Glossy"));
    // Writing the print's design leaves the item's estimate as it was.
    QCOMPARE(prints->estimatedSizeInBytes(), estimate);
}

void tst_CartFile::offsetAndSettingsRoundTrip()
{
    CartEdition edition;
    const QString a = writePicture(edition.folder() + QStringLiteral("/a.jpg"));
    const BRPrintsCartItemPtr prints = edition.printsOf(edition.catalogue.print9x13);
    orderPrints(prints, {a}, 2);
    // Every setting differs from what a print without its own settings writes, so a value lost on
    // the way cannot pass for one that was read.
    const LMPrintInfoPtr info =
        LMPrintInfo::printInfoWithName(QStringLiteral("fit"), prints->format(), LMPrintOperationFit,
                                       {{LMPrintInfoOptionKey, 3}, {LMPrintInfoOptimizationKey, true},
                                        {LMPrintInfoPaperTypeKey, QStringLiteral("Matte")}});
    // Halves and quarters are exact in binary, so the written text and the value read back need no
    // allowance for rounding.
    info->setOffsetPercentage(QPointF(0.5, -0.25));
    prints->setPrintInfo(info, a);
    pugi::xml_document document;
    const QByteArray data = save(edition, document);
    const pugi::xml_node item = document.child("cart").child("item");
    QCOMPARE(attributeNames(item),
             (QStringList{"productid", "id", "version", "printfitting", "offset", "optimize", "paperType", "quantity"}));
    QCOMPARE(value(item, "printfitting"), QStringLiteral("pfoFitIn"));
    QCOMPARE(value(item, "offset"), QStringLiteral("{0.5, -0.25}"));
    QCOMPARE(value(item, "optimize"), QStringLiteral("1"));
    QCOMPARE(value(item, "paperType"), QStringLiteral("Matte"));

    // The prints item outlives the reset: the cart reads the file into the same object, which is
    // why the pointer fetched before can be checked after the read.
    edition.cart->resetCart();
    Error error;
    QVERIFY(edition.cart->readFromData(data, nullptr, {{BRVKTRootPathAttribute, edition.folder()}}, &error));
    QCOMPARE(prints->imagesToOrder().size(), 1);
    // The picture comes back under its original path, although the file names its copy in the
    // storage folder too.
    QCOMPARE(prints->imagesToOrder().first().path, a);
    QCOMPARE(prints->count(), 2);
    QCOMPARE(prints->appliedCutForImageAtPath(a), 3);
    QCOMPARE(prints->printInfoForImageAtPath(a)->offsetPercentage(), QPointF(0.5, -0.25));
    QVERIFY(prints->appliesOptimizationForImageAtPath(a));
    QCOMPARE(prints->paperTypeForImageAtPath(a), QStringLiteral("Matte"));
}

void tst_CartFile::indexPrintRoundTrip_data()
{
    QTest::addColumn<QString>("title");
    QTest::newRow("with a title") << QStringLiteral("Summer");
    QTest::newRow("without") << QString();
}

void tst_CartFile::indexPrintRoundTrip()
{
    QFETCH(QString, title);
    CartEdition edition;
    const QString page = writePicture(edition.folder() + QStringLiteral("/page.jpg"));
    const QString plain = writePicture(edition.folder() + QStringLiteral("/plain.jpg"));
    const BRPrintsCartItemPtr prints = edition.printsOf(edition.catalogue.print9x13);
    orderPrints(prints, {page, plain}, 1);
    // The flag belongs to one picture of the item, so the other picture of the same format shows
    // whether it spreads.
    prints->setIndexPrintForImageAtPath(true, title, page);
    pugi::xml_document document;
    const QByteArray data = save(edition, document);
    const pugi::xml_node item = document.child("cart").child("item");
    QCOMPARE(value(item, "indexprint"), QStringLiteral("1"));
    // Without a title this holds both for an empty attribute and for none at all. What counts is
    // that the title read back below is empty too.
    QCOMPARE(QString::fromUtf8(item.attribute("indextitle").value()), title);
    // A plain print carries neither key, as older files do.
    QVERIFY(!item.next_sibling("item").attribute("indexprint"));

    edition.cart->resetCart();
    Error error;
    QVERIFY(edition.cart->readFromData(data, nullptr, {{BRVKTRootPathAttribute, edition.folder()}}, &error));
    const LMPrintEntry read = prints->dictionaryForImageAtPath(page);
    QVERIFY(read.indexPrint);
    QCOMPARE(read.indexTitle, title);
    QVERIFY(!prints->dictionaryForImageAtPath(plain).indexPrint);
}

void tst_CartFile::emptyCart()
{
    CartEdition edition;
    pugi::xml_document document;
    save(edition, document);
    // An empty cart can be saved: the file keeps its six header attributes and has no items.
    QCOMPARE(attributeNames(document.child("cart")).size(), 6);
    QVERIFY(!document.child("cart").first_child());
}

// Each row gives the call to make, the items for it and the three parts of the expected error. The
// texts are compared literally, spaces included, so a changed message in the cart code needs its
// row changed as well.
void tst_CartFile::errors_data()
{
    QTest::addColumn<Action>("action");
    QTest::addColumn<QString>("items");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("suggestion");

    const QString save = QStringLiteral("Could not save shopping cart");
    const QString load = QStringLiteral("Could not load shopping cart");
    QTest::newRow("8001 saving without storage folder")
        << SaveWithoutFolder << QString() << 8001 << save << "Internal Error: No storage folder specified in options";
    QTest::newRow("8001 an item written without folder name")
        << SaveItemWithoutFolderName << QString() << 8001 << save << "No storage folder specified in options";
    QTest::newRow("8002 saving in another format")
        << SaveInOtherFormat << QString() << 8002 << save << "Internal Error: File format for shopping cart unknown.";
    QTest::newRow("8002 reading no data")
        << ReadNothing << QString() << 8002 << load << "Internal Error: File format for shopping cart unknown.";
    // The items are placed inside the cart element, so this text closes the first cart and opens a
    // second one beside it.
    QTest::newRow("8002 two carts") << Read << "</cart><cart>" << 8002 << load << "No cart element found in file.";
    // The cart passes over a product it does not know, reads on and reports 8002 at the end.
    // Reading the same item directly, without a cart around it, gives the 8005 of the last row.
    QTest::newRow("8002 items skipped")
        << Read << printItem("Prints.gone", "quantity=\"1\"", "/a.jpg") << 8002
        << "Problems while loading shopping cart"
        << "Maybe some cart items were moved or deleted:\n\nCould not load shopping cart";
    // The placeholder stays open here, because the folder's path is known only once errors() has
    // made its edition.
    QTest::newRow("8003 storage folder exists")
        << SaveIntoExistingFolder << QString() << 8003 << "Could not save  shopping cart"
        << "The product images could not be copied. Creating folder at path %1 failed.";
    QTest::newRow("8003 no design to write")
        << SaveItemWithoutDesign << QString() << 8003 << save << "Internal Error: Creating vkt data failed";
    QTest::newRow("8004 not an element") << Read << "text" << 8004 << load << "VKT data is not XML conform.";
    QTest::newRow("8004 no root path")
        << ReadWithoutRootPath << calendarItem() << 8004 << load << "Internal error. See logs for details.";
    QTest::newRow("8004 a book that is not a book file")
        << Read << "<item productid=\"PhotoBooks.A4\" quantity=\"1\" filename=\"/b/Book.pdf\"/>" << 8004 << load
        << "Internal error. See logs for details.";
    // Each of the two definitions could stand alone; it is their differing document classes within
    // one item that make the file unreadable.
    QTest::newRow("8004 two document classes")
        << Read
        << "<item productid=\"Calendars.wall\" quantity=\"1\">" + multiPageDef("TCalendarDocument", page())
               + multiPageDef("TMultiPageDef", page()) + "</item>"
        << 8004 << load << "This client does not support these file format.";
    QTest::newRow("8004 two pages") << Read << calendarItem("quantity=\"1\"", page() + page()) << 8004 << load
                                    << "Internal Error: Multi page defs not supported, yet.";
    QTest::newRow("8004 no page") << Read << calendarItem("quantity=\"1\"", QString()) << 8004 << load
                                  << "Internal Error: No multi page defs in XML.";
    // Above the edition's count limit (9999 without a setting) no cart of ours holds.
    for (const char *quantity : {"", "quantity=\"0\"", "quantity=\"-2\"", "quantity=\"two\"", "quantity=\"2.5\"",
                                 "quantity=\"10000\"", "quantity=\"2147483647\""})
        QTest::addRow("8004 quantity: %s", *quantity ? quantity : "none")
            << Read << calendarItem(QString::fromLatin1(quantity)) << 8004 << load
            << "Quantity of product could not be read.";
    QTest::newRow("8004 a print without quantity")
        << Read << printItem("Prints.9x13", QString(), "/a.jpg") << 8004 << load
        << "Quantity of product could not be read.";
    // Their sum turned the cart's count and prices negative.
    QTest::newRow("8004 two prints of the largest int")
        << Read
        << printItem("Prints.9x13", "quantity=\"2147483647\"", "/a.jpg")
               + printItem("Prints.9x13", "quantity=\"2147483647\"", "/b.jpg")
        << 8004 << load << "Quantity of product could not be read.";
    // The catalogue knows this format, since errors() adds it, but the cart made its prints items
    // earlier. That is why the read stops with 8004 and does not skip the item as an unknown
    // product.
    QTest::newRow("8004 a print of a format the cart has no item for")
        << Read << printItem("Prints.extra", "quantity=\"1\"", "/a.jpg") << 8004 << load
        << "One or more products are not available in this client.";
    QTest::newRow("8004 a book's design")
        << Read
        << "<item productid=\"PhotoBooks.A4\" quantity=\"1\">" + multiPageDef("TPhotoBookDef", page()) + "</item>"
        << 8004 << load << "One or more products are not available in this client.";
    QTest::newRow("8005 a product not offered")
        << ReadUnknownProductItem << printItem("Prints.gone", "quantity=\"1\"", "/a.jpg") << 8005 << load
        << "A product was found that is not supported by this Client.";
}

void tst_CartFile::errors()
{
    QFETCH(Action, action);
    QFETCH(QString, items);
    QFETCH(int, code);
    QFETCH(QString, description);
    QFETCH(QString, suggestion);
    CartEdition edition;
    // A prints format the cart was not started with.
    format(edition.catalogue.prints, QStringLiteral("extra"), QSizeF(100, 100));
    Error error;
    const QString folder = edition.folder() + QStringLiteral("/Store");
    const QVariantMap root{{BRVKTRootPathAttribute, edition.folder()}};
    // Starts as true so that an action without a case below fails the test and does not pass for a
    // refused call.
    bool done = true;
    switch (action) {
    case Read:
        done = edition.cart->readFromData(cartFile(items), nullptr, root, &error);
        break;
    case ReadNothing:
        done = edition.cart->readFromData(QByteArray(), nullptr, root, &error);
        break;
    case ReadWithoutRootPath:
        done = edition.cart->readFromData(cartFile(items), nullptr, {}, &error);
        break;
    // Goes past the cart straight to the item reader. The text is parsed without a cart element
    // around it, so the document's first child is the item itself.
    case ReadUnknownProductItem: {
        pugi::xml_document document;
        document.load_string(items.toUtf8().constData());
        done = bool(BRCartItem::initWithData(document.first_child(), root, &error));
        break;
    }
    case SaveWithoutFolder:
        done = bool(edition.cart->saveInFormat(0, {}, &error));
        break;
    case SaveInOtherFormat:
        done = bool(edition.cart->saveInFormat(1, {{BRShoppingCartFolderNameKey, folder}}, &error));
        break;
    case SaveIntoExistingFolder:
        // Creating the folder beforehand is what makes the save fail, as the cart insists on
        // making its storage folder itself.
        QDir().mkpath(folder);
        done = bool(edition.cart->saveInFormat(0, {{BRShoppingCartFolderNameKey, folder}}, &error));
        suggestion = suggestion.arg(folder);
        break;
    // Saves the item on its own. The cart checks for the folder first and words the error
    // differently, so the item's own check is reached only by this route.
    case SaveItemWithoutFolderName: {
        pugi::xml_document document;
        pugi::xml_node parent = document.append_child("cart");
        done = designedItem(edition.catalogue.wallCalendar, 1)->saveInFormat(0, parent, {}, &error);
        break;
    }
    // Product and count are set, so the item is not left out as one without quantity, and the
    // missing design is what stops the save.
    case SaveItemWithoutDesign: {
        const BRCartItemPtr item = BRCartItem::create();
        item->setProduct(edition.catalogue.wallCalendar);
        item->setCount(1);
        edition.cart->addItem(item);
        done = bool(edition.cart->saveInFormat(0, {{BRShoppingCartFolderNameKey, folder}}, &error));
        break;
    }
    }
    QVERIFY(!done);
    QCOMPARE(error.domain(), QStringLiteral("Lumaro"));
    QCOMPARE(error.code(), code);
    QCOMPARE(error.localizedDescription(), description);
    QCOMPARE(error.localizedRecoverySuggestion(), suggestion);
}

void tst_CartFile::failedReadLeavesTheCartAsItWas()
{
    CartEdition edition;
    const QString a = writePicture(edition.folder() + QStringLiteral("/a.jpg"));
    const QString b = writePicture(edition.folder() + QStringLiteral("/b.jpg"));
    edition.cart->addItem(designedItem(edition.catalogue.wallCalendar, 2, {a}));
    const BRPrintsCartItemPtr prints = edition.printsOf(edition.catalogue.print9x13);
    orderPrints(prints, {a}, 4);
    prints->setPrice(116);
    // From here on a new picture is laid on the screen without being ordered, which gives the item
    // one picture of each state before the read.
    prints->setWillOrder(false);
    prints->addImage(b, 1); // still on the prints screen only
    Error error;
    // The order of the items matters: the print is readable, and the calendar after it fails for
    // want of a quantity. The read thus breaks off when one item has already been accepted, and
    // that item must not show in the cart.
    const QByteArray file = cartFile(printItem("Prints.9x13", "quantity=\"1\"", b) + calendarItem(QString()));
    QVERIFY(!edition.cart->readFromData(file, nullptr, {{BRVKTRootPathAttribute, edition.folder()}}, &error));
    QCOMPARE(error.code(), 8004);
    QCOMPARE(edition.cart->items().size(), 1);
    QCOMPARE(edition.cart->items().first()->count(), 2);
    // Two pictures but a count of 4: the count covers the ordered prints of a, while b is laid out
    // and not ordered. Had the print from the file been kept, b would be ordered and the count 5.
    QCOMPARE(prints->images().size(), 2);
    QCOMPARE(prints->count(), 4);
    QCOMPARE(prints->notOrderedImages().first().path, b);
    QCOMPARE(prints->price(), 116.0f);
    // Uses are counted by product and picture together, so the tracker has to agree with the 4
    // prints ordered before the failed read.
    QCOMPARE(LMImageUseTracker::sharedTracker()->useCountForKey(LMImageUseTracker::keyForProduct("Prints.9x13", a)), 4);
}

void tst_CartFile::skippedItemsLeaveTheOthers()
{
    CartEdition edition;
    ScriptedAlertPresenter alerts;
    const QString a = writePicture(edition.folder() + QStringLiteral("/a.jpg"));
    edition.cart->addItem(designedItem(edition.catalogue.mug, 1, {a}));
    Error error;
    // Only an unknown product: nothing read, the designed items stay.
    const QVariantMap root{{BRVKTRootPathAttribute, edition.folder()}};
    QVERIFY(!edition.cart->readFromData(cartFile(printItem("Prints.gone", "quantity=\"1\"", a)), nullptr, root, &error));
    QCOMPARE(error.code(), 8002);
    QCOMPARE(edition.cart->items().size(), 1);
    // With a calendar beside it: the calendar replaces the designed items.
    error = Error();
    // The result is false here too, yet the cart has changed. A caller cannot take false to mean
    // that nothing was read; the description of the error tells the two cases apart.
    QVERIFY(!edition.cart->readFromData(cartFile(printItem("Prints.gone", "quantity=\"1\"", a) + calendarItem()),
                                        nullptr, root, &error));
    QCOMPARE(error.localizedDescription(), QStringLiteral("Problems while loading shopping cart"));
    QCOMPARE(edition.cart->items().size(), 1);
    QCOMPARE(edition.cart->items().first()->product(), edition.catalogue.wallCalendar);
    QCOMPARE(edition.cart->group(), QStringLiteral("Calendars"));
    // Reading reports through the error alone and leaves showing it to the caller.
    QVERIFY(alerts.alerts.isEmpty());
}

// An empty first column means a cart that has had no group yet. The last column is the group's
// name in the catalogue, which for posters is the singular Poster.
void tst_CartFile::openedCartTakesTheGroupOfItsItems_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("group");
    QTest::newRow("prints, in a new run") << "" << "prints" << "Prints";
    QTest::newRow("prints, over a calendar") << "Calendars" << "prints" << "Prints";
    QTest::newRow("posters, over prints") << "Prints" << "posters" << "Poster";
    QTest::newRow("a calendar, over prints") << "Prints" << "calendar" << "Calendars";
}

// The lab prices and takes a cart by its group: prints opened in a new run
// have theirs as when they were laid, and nothing of the cart before stays.
void tst_CartFile::openedCartTakesTheGroupOfItsItems()
{
    QFETCH(QString, before);
    QFETCH(QString, file);
    QFETCH(QString, group);
    CartEdition edition;
    ScriptedAlertPresenter alerts;
    const QString a = writePicture(edition.folder() + QStringLiteral("/a.jpg"));
    if (before == QLatin1String("Calendars")) {
        QVERIFY(edition.cart->allowChangeToGroup(before));
        edition.cart->addItem(designedItem(edition.catalogue.wallCalendar, 1, {a}));
    } else if (before == QLatin1String("Prints")) {
        QVERIFY(edition.cart->allowChangeToGroup(before));
        orderPrints(edition.printsOf(edition.catalogue.print9x13), {a}, 1);
    }
    // Checks the starting point: the group is null just for the row of a new run, so the other
    // rows really replace a group.
    QCOMPARE(edition.cart->group().isNull(), before.isEmpty());
    const QMap<QString, QString> items{
        {"prints", printItem(edition.catalogue.print9x13->productIDPath(), "quantity=\"5\"", a)},
        {"posters", printItem(edition.catalogue.posterA3->productIDPath(), "quantity=\"1\"", a)},
        {"calendar", calendarItem()}};
    Error error;
    QVERIFY2(edition.cart->readFromData(cartFile(items.value(file)), nullptr, {{BRVKTRootPathAttribute, edition.folder()}},
                                        &error),
             qPrintable(error.localizedRecoverySuggestion()));
    QCOMPARE(edition.cart->group(), group);
    // The group that was set and the groups found among the items must agree; a leftover of the
    // earlier cart would show up as a second entry.
    QCOMPARE(edition.cart->groupsInCart(), QStringList{group});
    QVERIFY(alerts.alerts.isEmpty());
}

// A book the customer chose not to open (a print-ready book answered No)
// comes back without an error: the cart opens without it, and without an
// alert after the customer's own answer.
void tst_CartFile::declinedBookIsLeftOutQuietly()
{
    CartEdition edition;
    ScriptedAlertPresenter alerts;
    FakeBookFiles books(edition.catalogue.book);
    const QString declined = FakeBookFiles::writeDeclinedBook(edition.folder() + QStringLiteral("/Ready.pbf"));
    // A book is listed with the path of its own file and has no page definition inside the cart.
    const QString book = QStringLiteral("<item productid=\"%1\" quantity=\"1\" filename=\"%2\"/>")
                             .arg(edition.catalogue.book->productIDPath(), declined);
    const QVariantMap root{{BRVKTRootPathAttribute, edition.folder()}};
    Error error;
    // The book stands before the calendar, so finding the calendar shows that reading went on
    // after the declined one. Unlike a product that is not known, it does not turn the result into
    // 8002.
    QVERIFY2(edition.cart->readFromData(cartFile(book + calendarItem()), nullptr, root, &error),
             qPrintable(error.localizedDescription()));
    QVERIFY(error.isNull());
    QCOMPARE(edition.cart->items().size(), 1);
    QCOMPARE(edition.cart->items().first()->product(), edition.catalogue.wallCalendar);
    QVERIFY(alerts.alerts.isEmpty());
}

// A stored name is used only if it is a plain folder name. Empty names, dots and names with a
// slash or backslash fall back to the standard folder, so a cart file cannot lead the reader out
// of its root path.
void tst_CartFile::storedFolderNameIsNotFollowed_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("folder");
    QTest::newRow("plain name") << "Mine" << "Mine";
    QTest::newRow("empty") << "" << "Shopping Cart StorageFolder";
    QTest::newRow("dot") << "." << "Shopping Cart StorageFolder";
    QTest::newRow("parent") << ".." << "Shopping Cart StorageFolder";
    QTest::newRow("path") << "a/b" << "Shopping Cart StorageFolder";
    QTest::newRow("backslash") << "..\\Mine" << "Shopping Cart StorageFolder";
    QTest::newRow("absolute") << "/tmp" << "Shopping Cart StorageFolder";
}

void tst_CartFile::storedFolderNameIsNotFollowed()
{
    QFETCH(QString, stored);
    QFETCH(QString, folder);
    CartEdition edition;
    const QString root = edition.folder() + QStringLiteral("/cart");
    // The picture is put in both folders, so the path found depends on the rule for the name and
    // not on which file happens to exist.
    for (const QString &name : {QStringLiteral("Mine"), QStringLiteral("Shopping Cart StorageFolder")})
        writePicture(root + u'/' + name + QStringLiteral("/File0.jpg"));
    // The path in the page leads nowhere; its file name is looked up in the chosen folder. With
    // Mine stored, /gone/File0.jpg becomes Mine/File0.jpg below the root. The name comes from the
    // item's own definition, as the cart element around it says Store.
    const QString item = QStringLiteral("<item productid=\"Calendars.wall\" quantity=\"1\">%1</item>")
                             .arg(multiPageDef("TCalendarDocument", page("/gone/File0.jpg"), stored));
    Error error;
    QVERIFY(edition.cart->readFromData(cartFile(item), nullptr, {{BRVKTRootPathAttribute, root}}, &error));
    QCOMPARE(edition.cart->items().first()->design()->allPhotoElements().first()->imagePath(),
             root + u'/' + folder + QStringLiteral("/File0.jpg"));
}

void tst_CartFile::printsOfAFormatBelowItsProductRoot()
{
    CartEdition edition;
    const QString a = writePicture(edition.folder() + QStringLiteral("/a.jpg"));
    const BRPrintsCartItemPtr poster = edition.printsOf(edition.catalogue.posterA3);
    orderPrints(poster, {a}, 1);
    pugi::xml_document document;
    const QByteArray data = save(edition, document);
    // The format lies two levels below its category: productid holds the full path to the format,
    // id the product it belongs to. The read has to go by the former to find the poster's prints
    // item again.
    QCOMPARE(value(document.child("cart").child("item"), "productid"), QStringLiteral("Poster.large.A3"));
    QCOMPARE(value(document.child("cart").child("item"), "id"), QStringLiteral("Poster.large"));
    edition.cart->resetCart();
    QVERIFY(edition.cart->readFromData(data, nullptr, {{BRVKTRootPathAttribute, edition.folder()}}, nullptr));
    QCOMPARE(poster->count(), 1);
}

// Each row gives the edition's settings, the quantity of one listing, how often that listing is
// repeated and whether the cart must open. With a limit of 20, ten listings of 2 just fit, while
// eleven make 22 and are refused.
void tst_CartFile::quantitiesUpToTheEditionsLimit_data()
{
    QTest::addColumn<QVariantMap>("info");
    QTest::addColumn<int>("quantity");
    QTest::addColumn<int>("listings");
    QTest::addColumn<bool>("read");
    const QVariantMap twenty{{BRBundleOrderProductCount, 20}};
    QTest::newRow("9999 without a limit") << QVariantMap() << 9999 << 1 << true;
    QTest::newRow("20 of 20") << twenty << 20 << 1 << true;
    QTest::newRow("21 of 20") << twenty << 21 << 1 << false;
    // A picture listed again adds to its prints: the sum is held to the limit too.
    QTest::newRow("one picture listed 10 times at 2, of 20") << twenty << 2 << 10 << true;
    QTest::newRow("one picture listed 11 times at 2, of 20") << twenty << 2 << 11 << false;
    QTest::newRow("one picture listed twice at 9999") << QVariantMap() << 9999 << 2 << false;
    // The sum of two listings passes int.
    QTest::newRow("one picture listed twice at the largest limit")
        << QVariantMap{{BRBundleOrderProductCount, 2000000000}} << 2000000000 << 2 << false;
}

void tst_CartFile::quantitiesUpToTheEditionsLimit()
{
    QFETCH(QVariantMap, info);
    QFETCH(int, quantity);
    QFETCH(int, listings);
    QFETCH(bool, read);
    CartEdition edition(info);
    const QString items =
        printItem("Prints.9x13", QStringLiteral("quantity=\"%1\"").arg(quantity), "/a.jpg").repeated(listings);
    Error error;
    QCOMPARE(edition.cart->readFromData(cartFile(items), nullptr, {{BRVKTRootPathAttribute, edition.folder()}}, &error),
             read);
    if (read) {
        // The product is computed in int, which is enough: the rows that can be read reach 9999 at
        // most.
        QCOMPARE(edition.cart->quantityOfProduct(edition.catalogue.print9x13), quantity * listings);
    } else {
        QCOMPARE(error.code(), 8004);
        // The cart is as it was before the read.
        QCOMPARE(edition.cart->quantityOfProduct(edition.catalogue.print9x13), 0);
    }
}

void tst_CartFile::readingWorkGrowsWithTheListings_data()
{
    QTest::addColumn<bool>("samePicture");
    QTest::newRow("a picture each") << false;
    QTest::newRow("one picture listed again and again") << true;
}

// Each picture read once recounted every picture read before it: a cart of
// a few thousand listings took a minute to open.
void tst_CartFile::readingWorkGrowsWithTheListings()
{
    QFETCH(bool, samePicture);
    // The limit is far above the 400 listings used, so it cannot end a read early.
    CartEdition edition({{BRBundleOrderProductCount, 1000000}});
    // Reads a cart with the given number of listings and returns how many use counts were set for
    // it, or -1 if the read failed or the quantity is wrong. Counting steps and not time keeps the
    // result independent of the machine. Both calls share the edition, so the second read must
    // replace the first one's prints: it expects 400 and not 500.
    auto workOf = [&](int listings) {
        QString items;
        for (int i = 0; i < listings; ++i)
            items += printItem("Prints.9x13", QStringLiteral("quantity=\"1\""),
                               samePicture ? QStringLiteral("/a.jpg") : QStringLiteral("/p%1.jpg").arg(i));
        const qint64 before = BRPrintsCartItem::useCountsSetForTests();
        Error error;
        if (!edition.cart->readFromData(cartFile(items), nullptr, {{BRVKTRootPathAttribute, edition.folder()}}, &error)
            || edition.cart->quantityOfProduct(edition.catalogue.print9x13) != listings)
            return qint64(-1);
        return BRPrintsCartItem::useCountsSetForTests() - before;
    };
    const qint64 small = workOf(100);
    const qint64 large = workOf(400);
    QVERIFY(small > 0 && large > 0);
    // Four times the listings, four times the work (and a little to spare).
    QVERIFY2(large <= 5 * small, qPrintable(QStringLiteral("%1 and %2 use counts set").arg(small).arg(large)));
}

// The test class is declared in this source file, so its generated meta-object code has to be
// included here, after the class.
QTEST_MAIN(tst_CartFile)
#include "tst_CartFile.moc"
