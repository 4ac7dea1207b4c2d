// The order images and product meta files a KORB order writes into its folder.
#include "KORBOrderTestSupport.h"

#include "protocols/korb/KORBProtocol.h"
#include "protocols/korb/MetaData.h"

#include "designer/BRDPageElement.h"
#include "designer/BRDPictureElement.h"
#include "designer/BRDPrintElement.h"
#include "designer/BRDXMLWriter.h"
#include "helpers/LMFileCrypter.h"
#include "helpers/LMLog.h"
#include "model/cart/LMOrderImages.h"

#include <QImageReader>
#include <QtTest/QtTest>

using namespace carttest;

namespace {

// QImageReader::size() asks for the size without decoding the pixels. A missing or unreadable file
// gives an invalid size, so the comparison in the test fails instead of crashing.
QSize pixelSize(const QString &path)
{
    return QImageReader(path).size();
}

// Keeps the order of the records and gives one entry for each. A record without a path becomes an
// empty string, so a gap shows up in the comparison instead of shortening the list.
QStringList pathsOf(const QVariantList &records)
{
    QStringList paths;
    for (const QVariant &record : records)
        paths.append(record.toMap().value(orderimages::PathKey).toString());
    return paths;
}

} // namespace

// Checks what an order leaves on disk and on the cart items. The order tests put items into the
// cart of a fresh edition, let the protocol write images and meta files into m_order, then compare
// the files with the records now held by those items. Two tests, calendarStart and
// typesAndExtensions, ask MetaData about product trees directly and write nothing. Qt Test runs
// init() and cleanup() around each test function and each data row, so file numbers and cart
// contents do not carry over.
class tst_KORBOrderImages : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void printsThenCalendar();
    void photoBooksAndUntypedProducts();
    void emptyFrameKeepsItsPlace();
    void picturesShrinkOnlyWhenWider();
    void calendarStart_data();
    void calendarStart();
    void definitionFileProduct();
    void typesAndExtensions();
    void unwritableFolderFails();

private:
    BRCartItemPtr designed(const BRProductPtr &product, const QStringList &paths);
    std::shared_ptr<LMBookCartItem> photoBook(const QStringList &paths);
    QString picture(const QString &name, QSize size = QSize(60, 40));

    // Made anew by init() and dropped by cleanup(). It supplies the cart, the catalogue and the
    // folder that holds both the source pictures and the order.
    std::unique_ptr<CartEdition> m_edition;
    std::unique_ptr<KORBProtocol> m_protocol;
    // Path of the order folder without a closing slash, so file names are added with a leading
    // "/".
    QString m_order;
};

void tst_KORBOrderImages::init()
{
    m_edition = std::make_unique<CartEdition>();
    m_protocol = std::make_unique<KORBProtocol>();
    // The locale is split later: "de_AT" is where definitionFileProduct() gets language="de" and
    // country="AT" in its expected header.
    m_protocol->attributes()->insert(KORBOperatorKey, QVariantMap{{QStringLiteral("id"), QStringLiteral("7")},
                                                                  {QStringLiteral("locale"), QStringLiteral("de_AT")}});
    m_order = m_edition->folder() + QStringLiteral("/.lumaro/order");
    // The order folder has to exist before images are written. Without it the protocol reports
    // LMErrorOrderFilesNotWritten, as unwritableFolderFails() shows.
    QVERIFY(QDir().mkpath(m_order));
    const Catalogue &catalogue = m_edition->catalogue;
    // Both products take over the category name of their parent node, so each needs a parent here:
    // the pointer is used unchecked.
    for (const BRProductPtr &product : {catalogue.wallCalendar, catalogue.mug})
        product->setCategoryName(product->parent()->categoryName());
    catalogue.book->setCategoryName(QStringLiteral("PhotoBooks"));
    catalogue.book->setProtocolData(std::make_shared<FixtureData>(QSizeF(), 10, 29.0f));
    catalogue.fun->setProtocolData(std::make_shared<FixtureData>(QSizeF(), 10, 9.0f));
}

// Takes things down in the reverse order of init(): the protocol goes first, while the edition it
// worked on still exists, and the shared logger is released last.
void tst_KORBOrderImages::cleanup()
{
    m_protocol.reset();
    m_edition.reset();
    LMLog::releaseSharedLogger();
}

// The pictures lie beside the order folder, not in it, so they never turn up in the directory
// listings the tests compare.
QString tst_KORBOrderImages::picture(const QString &name, QSize size)
{
    return writePicture(m_edition->folder() + QStringLiteral("/pictures/") + name, size);
}

// Puts one piece of the product into the cart, with a page that has one frame for each path; an
// empty path makes an empty frame. The protocol stores its results on this same item, so the
// caller keeps the returned pointer to read orderImages() and metaFile() afterwards.
BRCartItemPtr tst_KORBOrderImages::designed(const BRProductPtr &product, const QStringList &paths)
{
    const BRCartItemPtr item = BRCartItem::create();
    item->setProduct(product);
    item->setDesign(korbtest::pageWithFrames(paths));
    item->setCount(1);
    m_edition->cart->addItem(item);
    return item;
}

// Returns the concrete book type instead of BRCartItemPtr because the caller needs orderBook() to
// compare the written file.
std::shared_ptr<LMBookCartItem> tst_KORBOrderImages::photoBook(const QStringList &paths)
{
    const auto item = korbtest::photoBook(m_edition->catalogue.book, paths);
    m_edition->cart->addItem(item);
    return item;
}

// Prints and a calendar in one cart number their files apart. The prints take File_001 and
// File_002 in the order folder; the calendar starts again at File_001 in its own folder, although
// 3 is passed as the next free number.
void tst_KORBOrderImages::printsThenCalendar()
{
    const BRPrintsCartItemPtr prints = m_edition->printsOf(m_edition->catalogue.print10x15);
    // Two copies of each picture still make one file per picture. The number of copies goes into
    // the "count" entry of the record, which is checked below.
    orderPrints(prints, {picture(QStringLiteral("a.jpg")), picture(QStringLiteral("b.jpg"))}, 2);
    // A calendar starting in January 2011, as its period node says.
    const BRProductPtr period = node(m_edition->catalogue.calendars, QStringLiteral("1-2011"));
    // The product sits one level below the period node, so the start date has to be found on its
    // parent. The ids from the category down, joined by dots, give "Calendars.1-2011.wall" in the
    // file.
    const BRProductPtr wall = node(period, QStringLiteral("wall"));
    wall->setCategoryName(QStringLiteral("Calendars"));
    const BRCartItemPtr calendar = designed(wall, {picture(QStringLiteral("c.jpg")), picture(QStringLiteral("d.jpg"))});
    // Taken before the export, so the last check can show that pointing the file at the order
    // images left the design in the cart unchanged.
    const QString designBefore = BRDXMLWriter::xmlTreeString(*calendar->design(), false);

    Error error;
    QCOMPARE(m_protocol->createImagesForPrintsInCart(m_edition->cart, m_order, 1, &error), 2);
    QVERIFY(error.isNull());
    // The result is 0 although two images are written: a calendar has its own folder and uses up
    // none of the numbers that follow the prints.
    QCOMPARE(m_protocol->createImagesForProductsInCart(m_edition->cart, m_order, 3, &error), 0);
    QVERIFY(error.isNull());

    // QDir sorts by name and ignores case by default, which puts "calendar1.pcf" before
    // "File_001.jpg". The whole listing is compared, so a stray file fails the test too.
    QCOMPARE(QDir(m_order).entryList(QDir::Files), (QStringList{"calendar1.pcf", "File_001.jpg", "File_002.jpg"}));
    QCOMPARE(QDir(m_order + QStringLiteral("/calendar1-Files")).entryList(QDir::Files),
             (QStringList{"File_001.jpg", "File_002.jpg"}));
    const QVariantList printRecords = prints->orderImages();
    QCOMPARE(pathsOf(printRecords), (QStringList{"File_001.jpg", "File_002.jpg"}));
    const QVariantMap first = printRecords.first().toMap();
    // Records stand in the same order as imagesToOrder(), so the first record must name the first
    // picture's source.
    QCOMPARE(first.value(orderimages::OriginalFilenameKey).toString(), prints->imagesToOrder().first().path);
    QCOMPARE(first.value(QStringLiteral("count")).toInt(), 2);
    QVERIFY(first.value(QStringLiteral("imageSize")).toSizeF().isValid());
    // read() decodes the whole image, so a file with a good header but broken contents fails here.
    QVERIFY(!QImageReader(m_order + QStringLiteral("/File_001.jpg")).read().isNull());

    QCOMPARE(pathsOf(calendar->orderImages()),
             (QStringList{"calendar1-Files/File_001.jpg", "calendar1-Files/File_002.jpg"}));
    for (const QVariant &record : calendar->orderImages())
        QVERIFY(!record.toMap().contains(orderimages::ElementKey));
    // The meta file's path is relative to the order folder, while its original file name is the
    // full path of the written file. For an image record the original is the customer's picture
    // instead.
    QCOMPARE(calendar->metaFile().value(orderimages::PathKey).toString(), QStringLiteral("calendar1.pcf"));
    QCOMPARE(calendar->metaFile().value(orderimages::OriginalFilenameKey).toString(),
             m_order + QStringLiteral("/calendar1.pcf"));

    // Plain text: the wrapper, then the design pointed at the order images.
    const QString pcf = QString::fromUtf8(testsupport::readFile(m_order + QStringLiteral("/calendar1.pcf")));
    QVERIFY2(pcf.startsWith(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n"
                                           "<calendar startMonth=\"1\" startYear=\"2011\" id=\"Calendars.1-2011.wall\">\n")),
             qPrintable(pcf));
    QVERIFY(pcf.endsWith(QStringLiteral("</calendar>")));
    // Each photo names its image inside the calendar's folder.
    QVERIFY(pcf.contains(QStringLiteral("filename=\"File_002.jpg\"")));
    // The cart keeps the customer's own pictures.
    QCOMPARE(BRDXMLWriter::xmlTreeString(*calendar->design(), false), designBefore);
}

// Books and mugs are added in turn to show that their counters are independent. The books become
// photobook1 and photobook2, each with its own folder starting at File_001; the mugs share one run
// of numbers in the order folder, 3 and 4 for the first and 5 for the second.
void tst_KORBOrderImages::photoBooksAndUntypedProducts()
{
    const BRPrintsCartItemPtr prints = m_edition->printsOf(m_edition->catalogue.print9x13);
    orderPrints(prints, {picture(QStringLiteral("a.jpg")), picture(QStringLiteral("b.jpg"))}, 1);
    const auto book1 = photoBook({picture(QStringLiteral("p1.jpg")), picture(QStringLiteral("p2.jpg"))});
    const BRCartItemPtr mug1 = designed(m_edition->catalogue.mug, {picture(QStringLiteral("m1.jpg")),
                                                                   picture(QStringLiteral("m2.jpg"))});
    const auto book2 = photoBook({picture(QStringLiteral("p3.jpg"))});
    const BRCartItemPtr mug2 = designed(m_edition->catalogue.mug, {picture(QStringLiteral("m3.jpg"))});

    Error error;
    // Two prints were written, so printed is 2 and the products start at 3.
    const int printed = m_protocol->createImagesForPrintsInCart(m_edition->cart, m_order, 1, &error);
    // The result counts items, not images: the two mugs have three images between them and the
    // result is 2. The books add nothing to it.
    QCOMPARE(m_protocol->createImagesForProductsInCart(m_edition->cart, m_order, printed + 1, &error), 2);
    QVERIFY(error.isNull());

    QCOMPARE(pathsOf(book1->orderImages()),
             (QStringList{"photobook1-Files/File_001.jpg", "photobook1-Files/File_002.jpg"}));
    QCOMPARE(pathsOf(book2->orderImages()), QStringList{"photobook2-Files/File_001.jpg"});
    // Products without a meta file go on from the prints, one after the other.
    QCOMPARE(pathsOf(mug1->orderImages()), (QStringList{"File_003.jpg", "File_004.jpg"}));
    QCOMPARE(pathsOf(mug2->orderImages()), QStringList{"File_005.jpg"});
    QVERIFY(mug1->metaFile().isEmpty());
    // The cover preview lies beside the page images but has no record of its own: the list above
    // holds the two pictures only.
    QVERIFY(QFileInfo::exists(m_order + QStringLiteral("/photobook1-Files/CoverPreview.jpg")));
    QCOMPARE(book2->metaFile().value(orderimages::PathKey).toString(), QStringLiteral("photobook2.pbf"));

    // Scrambled with the general key; descrambled, the book's own XML pointed at the order images.
    const QByteArray stored = testsupport::readFile(m_order + QStringLiteral("/photobook1.pbf"));
    // The scrambled file can be told by its first four bytes. The calendar's .pcf file, by
    // contrast, is written as plain text.
    QVERIFY(stored.startsWith("TMCr"));
    const QString pbf = QString::fromUtf8(
        LMFileCrypter::defaultDecrypter()->decryptedDataFromData(stored, BRPreferences::preferences()->BR_encryptionKey()));
    // Compared with orderBook() as it stands after the export, so the item must keep the book
    // exactly as it was written to the file.
    QCOMPARE(pbf, BRDXMLWriter::xmlTreeString(*book1->orderBook()->photoBookElement(), false));
    QVERIFY(pbf.contains(QStringLiteral("filename=\"File_002.jpg\"")));
    QVERIFY(pbf.contains(QStringLiteral("app_info")));
}

// Records follow the frames, file numbers follow the pictures. With picture, gap, picture there
// are three records; the middle one is the null record and the third names File_002, not File_003.
void tst_KORBOrderImages::emptyFrameKeepsItsPlace()
{
    const BRCartItemPtr calendar = designed(m_edition->catalogue.wallCalendar,
                                            {picture(QStringLiteral("a.jpg")), QString(), picture(QStringLiteral("b.jpg"))});
    Error error;
    m_protocol->createImagesForProductsInCart(m_edition->cart, m_order, 1, &error);
    QVERIFY(error.isNull());
    const QVariantList records = calendar->orderImages();
    QCOMPARE(records.size(), 3);
    QCOMPARE(records.at(1), orderimages::nullRecord());
    QCOMPARE(records.at(2).toMap().value(orderimages::PathKey).toString(), QStringLiteral("calendar1-Files/File_002.jpg"));
}

// The first picture is 300 pixels wide, below the 500 needed, and keeps its size: nothing is
// enlarged. The second is 1000 × 800 and is halved to 500 × 400. Both have the frame's 5:4 shape,
// so only the scaling is tested.
void tst_KORBOrderImages::picturesShrinkOnlyWhenWider()
{
    // Frames of 50 × 40 mm at 10 dots per millimetre need 500 × 400 pixels.
    const BRCartItemPtr mug = designed(m_edition->catalogue.mug, {picture(QStringLiteral("narrow.jpg"), QSize(300, 240)),
                                                                  picture(QStringLiteral("wide.jpg"), QSize(1000, 800))});
    Error error;
    m_protocol->createImagesForProductsInCart(m_edition->cart, m_order, 1, &error);
    QVERIFY(error.isNull());
    QCOMPARE(pixelSize(m_order + QStringLiteral("/File_001.jpg")), QSize(300, 240));
    QCOMPARE(pixelSize(m_order + QStringLiteral("/File_002.jpg")), QSize(500, 400));
    QCOMPARE(pathsOf(mug->orderImages()), (QStringList{"File_001.jpg", "File_002.jpg"}));
}

// Qt Test pairs this slot with calendarStart() by its name and runs that test once for each row.
// The ids lead from below the root down to the product; month and year are the expected strings.
void tst_KORBOrderImages::calendarStart_data()
{
    QTest::addColumn<QStringList>("ids");
    QTest::addColumn<QString>("month");
    QTest::addColumn<QString>("year");
    QTest::newRow("own id") << QStringList{"Calendars", "1-2011"} << "1" << "2011";
    QTest::newRow("ancestor's id") << QStringList{"Calendars", "10-2012", "wall"} << "10" << "2012";
    // An id counts as a date only when it has two parts. "a-b-c" has three, so the search goes on
    // to the parent "3-2013".
    QTest::newRow("three parts skipped") << QStringList{"Calendars", "3-2013", "a-b-c"} << "3" << "2013";
    QTest::newRow("none") << QStringList{"Calendars", "wall"} << "" << "";
    // Variants named by their start month: the lab gets the month and year
    // their titles show.
    QTest::newRow("calmonth and calyear") << QStringList{"Calendars", "desk", "September:9:2027"} << "9" << "2027";
    // The text after the second colon is empty, so the node gets no "calyear" and the current year
    // is expected.
    QTest::newRow("calmonth, this year") << QStringList{"Calendars", "desk", "April:4:"} << "4"
                                         << QString::number(QDate::currentDate().year());
    // The parent's dated id is preferred to the product's own attributes: 1 and 2011 are expected,
    // not 7 and 2027.
    QTest::newRow("a dated id wins") << QStringList{"Calendars", "1-2011", "July:7:2027"} << "1" << "2011";
}

void tst_KORBOrderImages::calendarStart()
{
    QFETCH(QStringList, ids);
    QFETCH(QString, month);
    QFETCH(QString, year);
    BRProductPtr product = m_edition->catalogue.root;
    // "id:calmonth:calyear" gives a variant the catalogue's month and year.
    for (const QString &id : ids) {
        // "April:4:" splits into three fields, the last one empty, so it still counts as a variant
        // with a month. A plain id such as "wall" gives one field and no attributes.
        const QStringList fields = id.split(u':');
        QVariantMap attributes;
        if (fields.size() == 3) {
            attributes.insert(QStringLiteral("calmonth"), fields.at(1));
            if (!fields.at(2).isEmpty())
                attributes.insert(QStringLiteral("calyear"), fields.at(2));
        }
        // Each new node becomes the parent of the next, so after the loop product is the node of
        // the last id.
        product = node(product, fields.first(), attributes);
    }
    QCOMPARE(MetaData::calendarStartForProduct(product), std::make_pair(month, year));
}

// A category can ask for a definition file through its attributes, and a product two levels below
// it follows them. The type name and the first part of the id come from the attribute "id", hence
// "canvas" in lower case.
void tst_KORBOrderImages::definitionFileProduct()
{
    const BRProductPtr canvas = group(m_edition->catalogue.root, QStringLiteral("Canvas"));
    canvas->setAttributes({{"id", "canvas"}, {"transfer_complete_def_file", "1"}, {"fileext", "cdf"}});
    canvas->setProtocolData(std::make_shared<FixtureData>(QSizeF(), 10, 39.0f));
    const BRProductPtr large = node(canvas, QStringLiteral("large"));
    const BRProductPtr framed = node(large, QStringLiteral("framed"));
    const BRCartItemPtr item = designed(framed, {picture(QStringLiteral("c.jpg"))});

    Error error;
    // The file takes its number from the start number passed in, so 4 gives "canvas4.cdf" and
    // "canvas4-Files". Unlike a calendar, the item is counted in the result.
    QCOMPARE(m_protocol->createImagesForProductsInCart(m_edition->cart, m_order, 4, &error), 1);
    QVERIFY(error.isNull());
    QCOMPARE(pathsOf(item->orderImages()), QStringList{"canvas4-Files/File_001.jpg"});
    QCOMPARE(item->metaFile().value(orderimages::PathKey).toString(), QStringLiteral("canvas4.cdf"));
    // Definition files are descrambled with the key from MetaData, not with the preferences key
    // used for photo books.
    const QString text = QString::fromUtf8(LMFileCrypter::defaultDecrypter()->decryptedDataFromData(
        testsupport::readFile(m_order + QStringLiteral("/canvas4.cdf")), MetaData::encryptionKey()));
    QVERIFY2(text.startsWith(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<productitem "
                                            "id=\"canvas.large.framed\" language=\"de\" country=\"AT\" "
                                            "dimension_calculation_mode=\"1\">\n")),
             qPrintable(text));
    QVERIFY(text.endsWith(QStringLiteral("</productitem>")));
    QVERIFY(text.contains(QStringLiteral("filename=\"File_001.jpg\"")));
}

// The type decides the name of the meta file and the extension its ending. A product without a
// type gives empty strings for both, and a null product is accepted and has no type.
void tst_KORBOrderImages::typesAndExtensions()
{
    const Catalogue &catalogue = m_edition->catalogue;
    QCOMPARE(MetaData::typeStringForProduct(catalogue.wallCalendar), QStringLiteral("calendar"));
    QCOMPARE(MetaData::fileExtensionForProduct(catalogue.wallCalendar), QStringLiteral("pcf"));
    QCOMPARE(MetaData::typeStringForProduct(catalogue.book), QStringLiteral("photobook"));
    QCOMPARE(MetaData::fileExtensionForProduct(catalogue.book), QStringLiteral("pbf"));
    QCOMPARE(MetaData::typeStringForProduct(catalogue.mug), QString());
    QCOMPARE(MetaData::fileExtensionForProduct(catalogue.mug), QString());
    QCOMPARE(MetaData::typeStringForProduct(nullptr), QString());
    // A definition-file category without "fileext" writes "pcf".
    const BRProductPtr cards = node(catalogue.root, QStringLiteral("cards"), {{"transfer_complete_def_file", "1"}});
    QCOMPARE(MetaData::fileExtensionForProduct(node(cards, QStringLiteral("fold"))), QStringLiteral("pcf"));
    // The category is the node directly below the root, however deep the product lies: from "y"
    // the way leads over "x" to cards.
    QCOMPARE(MetaData::productCategoryForProduct(node(node(cards, QStringLiteral("x")), QStringLiteral("y"))), cards);
    // A tree without "root" has no category.
    const BRProductPtr loose = node(node(nullptr, QStringLiteral("shop")), QStringLiteral("cards"));
    QCOMPARE(MetaData::productCategoryForProduct(node(loose, QStringLiteral("fold"))), BRProductPtr());
}

// The protocol does not create a missing order folder. Both calls must report the failure through
// the error, and the prints call also returns 0.
void tst_KORBOrderImages::unwritableFolderFails()
{
    const BRPrintsCartItemPtr prints = m_edition->printsOf(m_edition->catalogue.print10x15);
    orderPrints(prints, {picture(QStringLiteral("a.jpg"))}, 1);
    designed(m_edition->catalogue.mug, {picture(QStringLiteral("m.jpg"))});
    const QString missing = m_edition->folder() + QStringLiteral("/no/such/folder");
    Error error;
    QCOMPARE(m_protocol->createImagesForPrintsInCart(m_edition->cart, missing, 1, &error), 0);
    QCOMPARE(error.code(), int(LMErrorOrderFilesNotWritten));
    // Cleared so that the second check sees the code of the second call, not the one left by the
    // first.
    error = Error();
    m_protocol->createImagesForProductsInCart(m_edition->cart, missing, 1, &error);
    QCOMPARE(error.code(), int(LMErrorOrderFilesNotWritten));
}

// The Q_OBJECT class is defined in this .cpp file, so its moc output has to be included here,
// after the class; without it the test does not link.
QTEST_MAIN(tst_KORBOrderImages)
#include "tst_KORBOrderImages.moc"
