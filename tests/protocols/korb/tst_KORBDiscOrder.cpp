// The order description of a KORB disc order, compared with golden files.
#include "model/cart/CartTestSupport.h"

#include "protocols/korb/KORBProtocol.h"

#include "helpers/LMLog.h"
#include "model/cart/LMOrderImages.h"
#include "model/printing/LMPrintInfo.h"

#include <QRegularExpression>
#include <QtTest/QtTest>

using namespace carttest;

namespace {

// Takes the path in the order folder first and the original second, the reverse of
// orderimages::record. The size and the count are stored only when given: a default QSizeF is
// invalid and a count of 0 is skipped, so those keys are then absent from the record.
QVariantMap record(const QString &path, const QString &original, QSizeF size = {}, int count = 0)
{
    QVariantMap result = orderimages::record(original, path);
    if (size.isValid())
        result.insert(QStringLiteral("imageSize"), size);
    if (count > 0)
        result.insert(QStringLiteral("count"), count);
    return result;
}

// The written file with its moment of writing made constant.
QByteArray withoutMoment(QByteArray xml)
{
    // Turns date="2024-03-05" into date="DATE" and time="10:20:30" into time="TIME". Only values
    // in exactly this form are replaced, so a change of the date or time format still shows up as
    // a difference from the golden file.
    const QString text = QString::fromUtf8(xml)
                             .replace(QRegularExpression(QStringLiteral("date=\"\\d{4}-\\d\\d-\\d\\d\"")),
                                      QStringLiteral("date=\"DATE\""))
                             .replace(QRegularExpression(QStringLiteral("time=\"\\d\\d:\\d\\d:\\d\\d\"")),
                                      QStringLiteral("time=\"TIME\""));
    return text.toUtf8();
}

} // namespace

// Every test, and each data row of ratio(), gets a new edition, protocol and copy of the disc
// folder from init(). The order tests put items with hand-made image records into the edition's
// cart, so no order images have to be rendered, and then have order.xml written into the folder.
// The result is compared with a golden file or examined for particular content.
class tst_KORBDiscOrder : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void printsForStorePickup();
    void designedProductsWithOrderNumber();
    void unreadableFileFailsTheOrder();
    void photoBookWithoutPictures();
    void ratio_data();
    void ratio();

private:
    void writeAndCompare(const QVariant &order, const QString &golden);
    BRPrintsCartItemPtr printsOrder();
    void designedOrder();

    // Declared before the protocol so that it is destroyed after it, the same order that cleanup()
    // uses.
    std::unique_ptr<CartEdition> m_edition;
    std::unique_ptr<KORBProtocol> m_protocol;
    QString m_folder;
};

void tst_KORBDiscOrder::init()
{
    m_edition = std::make_unique<CartEdition>();
    m_protocol = std::make_unique<KORBProtocol>();
    m_protocol->attributes()->insert(KORBOperatorKey, QVariantMap{{QStringLiteral("id"), QStringLiteral("7")},
                                                                  {QStringLiteral("locale"), QStringLiteral("de_DE")}});
    // The order is written as a disc order, with the address and operator set here; delivery and
    // payment are left to the tests that need them.
    m_protocol->setCDOrder(true);
    m_protocol->setShippingAddress({{QStringLiteral("firstname"), QStringLiteral("Anna")},
                                    {QStringLiteral("lastname"), QStringLiteral("Berg")},
                                    {QStringLiteral("street"), QStringLiteral("Hauptstraße 1")},
                                    {QStringLiteral("zip"), QStringLiteral("1010")},
                                    {QStringLiteral("city"), QStringLiteral("Wien")},
                                    {QStringLiteral("iso_country"), QStringLiteral("AT")}});
    m_folder = m_edition->folder() + QStringLiteral("/disc");
    // The tests write order.xml and one of them deletes a picture, so they work on a copy and
    // leave the fixture as it is.
    QVERIFY(testsupport::copyFolder(testsupport::fixturePath(QStringLiteral("korb/disc")), m_folder));
    m_protocol->setBaseDirectory(m_folder);
}

void tst_KORBDiscOrder::cleanup()
{
    m_protocol.reset();
    m_edition.reset();
    // Drops the shared logger, so that the debug level set by photoBookWithoutPictures() does not
    // carry over to the next test.
    LMLog::releaseSharedLogger();
}

void tst_KORBDiscOrder::writeAndCompare(const QVariant &order, const QString &golden)
{
    Error error;
    // An invalid QVariant as order stands for an order without a number; otherwise its value is
    // the order number.
    m_protocol->createOrderXMLForCDOrderWithCart(m_edition->cart, m_folder, order, &error);
    QVERIFY2(error.isNull(), qPrintable(error.localizedRecoverySuggestion()));
    const QByteArray written = testsupport::readFile(m_folder + QStringLiteral("/order.xml"));
    // A byte order mark would come before the declaration and break this match.
    QVERIFY(written.startsWith("<?xml")); // no byte order mark
    // Every "\r\n" also contains a "\n", so equal counts mean that no line ends in a bare line
    // feed.
    QCOMPARE(written.count("\n"), written.count("\r\n"));
    const QByteArray expected = testsupport::readFile(testsupport::fixturePath(QStringLiteral("korb/") + golden));
    QVERIFY(!expected.isEmpty());
    // Only the written file has its moment replaced; the golden file must already contain DATE and
    // TIME.
    QCOMPARE(QString::fromUtf8(withoutMoment(written)), QString::fromUtf8(expected));
}

// Four prints: crop options 3, 1, 2 and 4, paper types and one optimized picture.
BRPrintsCartItemPtr tst_KORBDiscOrder::printsOrder()
{
    const BRPrintsCartItemPtr prints = m_edition->printsOf(m_edition->catalogue.print10x15);
    // The product's abstractName comes from its protocol data, so it is set here for the product
    // of the prints.
    prints->product()->protocolData()->setParameters({{QStringLiteral("abstractName"), QStringLiteral("P10x15")}});
    const QString pictures = m_edition->folder() + QStringLiteral("/pictures/");
    const QStringList paths{pictures + "a.jpg", pictures + "b.jpg", pictures + "c.jpg", pictures + "d.jpg"};
    for (const QString &path : paths)
        writePicture(path);
    orderPrints(prints, paths, 1);
    // Matched to the pictures by index. The third has no paper type, and the fourth gives one
    // without braces, so the paper type is tried in braces, plain and absent.
    const QList<QVariantMap> settings{
        {{LMPrintInfoOptionKey, 3}, {LMPrintInfoPaperTypeKey, QStringLiteral("{glossy}")}},
        {{LMPrintInfoOptionKey, 1}, {LMPrintInfoPaperTypeKey, QStringLiteral("{matt}")}},
        {{LMPrintInfoOptionKey, 2}},
        {{LMPrintInfoOptionKey, 4}, {LMPrintInfoPaperTypeKey, QStringLiteral("satin")}, {LMPrintInfoOptimizationKey, true}},
    };
    for (int i = 0; i < paths.size(); ++i)
        prints->setPrintInfo(std::make_shared<LMPrintInfo>(QStringLiteral("cut"), prints->format(), 0, settings.at(i)),
                             paths.at(i));
    // These records stand in for rendered files and follow the order of the paths. The third size
    // has fractions: 1536.9 by 2048.7 is a ratio of about 0.75.
    prints->setOrderImages({record(QStringLiteral("File_001.jpg"), paths.at(0), QSizeF(1200, 1800), 2),
                            record(QStringLiteral("File_002.jpg"), paths.at(1), QSizeF(1800, 1200), 1),
                            record(QStringLiteral("File_003.jpg"), paths.at(2), QSizeF(1536.9, 2048.7), 3),
                            record(QStringLiteral("File_004.jpg"), paths.at(3), QSizeF(1000, 1000), 1)});
    return prints;
}

void tst_KORBDiscOrder::printsForStorePickup()
{
    // The returned item is not needed, because the order is written from the edition's cart.
    // Delivery and payment stay unset here, unlike in designedOrder().
    printsOrder();
    writeAndCompare(QVariant(), QStringLiteral("order-prints-pickup.xml"));
}

// A calendar with an option on its parent, a photo book with a cover colour
// and an empty frame, and a product of a category with definition files;
// delivered by mail and paid by invoice.
void tst_KORBDiscOrder::designedOrder()
{
    const Catalogue &catalogue = m_edition->catalogue;
    m_protocol->attributes()->insert(KORBDeliveryTypeKey, QStringLiteral("1"));
    m_protocol->attributes()->insert(KORBPaymentTypeKey, QVariantMap{{QStringLiteral("paymentID"), 2}});

    // The option sits on the format node while the ordered product is its child, so the writer has
    // to look above the product to find it.
    const BRProductPtr a3 = node(catalogue.calendars, QStringLiteral("a3"),
                                 {{"option_name", "format"}, {"option_value", "A3"}});
    const BRProductPtr wall = node(a3, QStringLiteral("wall"));
    wall->setCategoryName(QStringLiteral("Calendars"));
    wall->setProtocolData(std::make_shared<FixtureData>(QSizeF(), 10, 19.0f, QVariantMap{{"abstractName", "CAL-A3"}}));
    const BRCartItemPtr calendar = designedItem(wall, 2);
    // The records of the designed products carry neither size nor count, unlike those of the
    // prints.
    calendar->setOrderImages({record(QStringLiteral("calendar1-Files/File_001.jpg"), QStringLiteral("/p/c.jpg")),
                              record(QStringLiteral("calendar1-Files/File_002.jpg"), QStringLiteral("/p/d.jpg"))});
    calendar->setMetaFile({{orderimages::PathKey, QStringLiteral("calendar1.pcf")}});
    m_edition->cart->addItem(calendar);

    catalogue.book->setCategoryName(QStringLiteral("PhotoBooks"));
    catalogue.book->setProtocolData(std::make_shared<FixtureData>(
        QSizeF(), 10, 29.0f, QVariantMap{{"abstractName", "BOOK-A4"}, {"book_pages_max", "48"}}));
    // The colour id is nested in a map of its own below the cover attribute, so both keys are
    // needed to reach the value 17.
    catalogue.book->setAttributes({{"id", "A4"},
                                   {BRBook::CoverBackgroundColorInformationAttributeName,
                                    QVariantMap{{BRBook::CoverBackgroundColorTransferIdColorAttributeName, "17"}}}});
    const BRBookPtr book = BRBook::create();
    book->BR_setProduct(BRProductBookAdapter::adapterForProduct(catalogue.book));
    const auto bookItem = LMBookCartItem::create();
    bookItem->setBook(book);
    bookItem->setCount(1);
    // The null record takes the place of the empty frame, so the writer meets an entry without a
    // file next to a real one.
    bookItem->setOrderImages({record(QStringLiteral("photobook1-Files/File_001.jpg"), QStringLiteral("/p/p.jpg")),
                              orderimages::nullRecord()});
    bookItem->setMetaFile({{orderimages::PathKey, QStringLiteral("photobook1.pbf")}});
    m_edition->cart->addItem(bookItem);

    // The flag is set two levels above the ordered product, canvas over large over framed, so it
    // has to be found through the ancestors.
    const BRProductPtr canvas = node(catalogue.root, QStringLiteral("canvas"), {{"transfer_complete_def_file", "1"}});
    const BRProductPtr framed = node(node(canvas, QStringLiteral("large")), QStringLiteral("framed"));
    framed->setProtocolData(std::make_shared<FixtureData>(QSizeF(), 10, 39.0f, QVariantMap{{"abstractName", "CANVAS"}}));
    const BRCartItemPtr canvasItem = designedItem(framed, 3);
    canvasItem->setOrderImages({record(QStringLiteral("canvas1-Files/File_001.jpg"), QStringLiteral("/p/e.jpg"))});
    canvasItem->setMetaFile({{orderimages::PathKey, QStringLiteral("canvas1.cdf")}});
    // The calendar, the book and the canvas are added in this order; the golden file is compared
    // as a whole, so the sequence of the items matters.
    m_edition->cart->addItem(canvasItem);
}

void tst_KORBDiscOrder::designedProductsWithOrderNumber()
{
    designedOrder();
    // Passes 815 as the order number, where the pickup order passes none.
    writeAndCompare(815, QStringLiteral("order-designed-mail.xml"));
}

void tst_KORBDiscOrder::unreadableFileFailsTheOrder()
{
    designedOrder();
    // Known content in the target shows whether a failed order leaves an existing order.xml
    // untouched.
    QVERIFY(testsupport::writeFile(m_folder + QStringLiteral("/order.xml"), "earlier"));
    // The preview is not among the book's image records, yet the writer needs it as well; removing
    // it makes the order fail on a file that no record names.
    QVERIFY(QFile::remove(m_folder + QStringLiteral("/photobook1-Files/CoverPreview.jpg")));
    Error error;
    m_protocol->createOrderXMLForCDOrderWithCart(m_edition->cart, m_folder, QVariant(), &error);
    QCOMPARE(error.code(), int(LMErrorOrderFileUnreadable));
    // The message has to name the file relative to the order folder, so the user can tell which
    // one could not be read.
    QVERIFY(error.localizedRecoverySuggestion().contains(QStringLiteral("photobook1-Files/CoverPreview.jpg")));
    QCOMPARE(testsupport::readFile(m_folder + QStringLiteral("/order.xml")), QByteArray("earlier"));
}

void tst_KORBDiscOrder::photoBookWithoutPictures()
{
    m_edition->catalogue.book->setCategoryName(QStringLiteral("PhotoBooks"));
    const BRBookPtr book = BRBook::create();
    book->BR_setProduct(BRProductBookAdapter::adapterForProduct(m_edition->catalogue.book));
    const auto bookItem = LMBookCartItem::create();
    bookItem->setBook(book);
    bookItem->setCount(1);
    // The only record is null, so the book has no picture at all. The preview is still in the
    // copied folder, which means its absence from the order comes from the records and not from a
    // missing file.
    bookItem->setOrderImages({orderimages::nullRecord()});
    bookItem->setMetaFile({{orderimages::PathKey, QStringLiteral("photobook1.pbf")}});
    m_edition->cart->addItem(bookItem);

    // The capture is in place before the order is written, and the level is lowered to debug so
    // that the message checked at the end is let through.
    ConsoleCapture console;
    LMLog::sharedLogger()->setLogLevel(LMLog::Debug);
    Error error;
    m_protocol->createOrderXMLForCDOrderWithCart(m_edition->cart, m_folder, QVariant(), &error);
    // Leaving out the preview is not an error: the order is written with the meta file, and only
    // the log mentions the omission.
    QVERIFY(error.isNull());
    const QString xml = QString::fromUtf8(testsupport::readFile(m_folder + QStringLiteral("/order.xml")));
    QVERIFY(xml.contains(QStringLiteral("name=\"photobook1.pbf\"")));
    QVERIFY(!xml.contains(QStringLiteral("CoverPreview")));
    QVERIFY(console.text().contains(QStringLiteral("Can not add CoverPreview to order.xml")));
}

void tst_KORBDiscOrder::ratio_data()
{
    QTest::addColumn<QSizeF>("size");
    QTest::addColumn<QString>("ratio");
    QTest::newRow("portrait 2/3") << QSizeF(1200, 1800) << "2/3";
    // The same result as for the portrait row shows that the shorter side is divided by the longer
    // one, whatever the orientation.
    QTest::newRow("landscape 2/3") << QSizeF(1800, 1200) << "2/3";
    QTest::newRow("3/4") << QSizeF(1536, 2048) << "3/4";
    // A ratio of 1 fits neither fraction and gives "var", as does the panorama with 1000/3000,
    // about 0.33.
    QTest::newRow("square") << QSizeF(1000, 1000) << "var";
    // 1000/1400 is about 0.714, which lies closer to 3/4 than to 2/3, yet 2/3 is expected. The
    // function therefore does not simply choose the nearest fraction, and this row holds that
    // behaviour in place.
    QTest::newRow("near 2/3") << QSizeF(1000, 1400) << "2/3";
    QTest::newRow("panorama") << QSizeF(3000, 1000) << "var";
}

void tst_KORBDiscOrder::ratio()
{
    QFETCH(QSizeF, size);
    QFETCH(QString, ratio);
    // Called on the class, so the result depends on the size alone and not on the protocol made in
    // init().
    QCOMPARE(KORBProtocol::LM_simpleRatioForImageSize(size), ratio);
}

// Builds this test as a program of its own, with its own main() and application object.
QTEST_MAIN(tst_KORBDiscOrder)
#include "tst_KORBDiscOrder.moc"
