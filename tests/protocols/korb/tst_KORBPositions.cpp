// The cart as a KORB order, coupon check and server cart describe it.
#include "model/cart/CartTestSupport.h"

#include "protocols/korb/KORBProtocol.h"
#include "protocols/korb/KORBValues.h"
#include "protocols/korb/WSCoreObject.h"

#include "helpers/LMLog.h"
#include "model/cart/LMOrderImages.h"
#include "model/printing/LMPrintInfo.h"

#include <QtTest/QtTest>

using namespace carttest;

namespace {

// Rows carry these as plain int, so the data column needs no metatype registered for the enum.
enum Mode { OrderMode, CouponMode, CartMode };

// Turns a mode into the protocol's two flags: OrderMode gives false and false, CouponMode true and
// false, CartMode true and true. The second flag is never set without the first.
QVariantList positionsIn(KORBProtocol &protocol, BRShoppingCart *cart, int mode)
{
    return protocol.LM_orderPositionsForCart(cart, mode != OrderMode, mode == CartMode);
}

// A named array's records (its first member is its name).
QVariantList records(const QVariant &array)
{
    QVariantList list = array.toList();
    // An unset value converts to an empty list, and removeFirst() must not be called on one.
    if (!list.isEmpty())
        list.removeFirst();
    return list;
}

// A missing key or a value that is not a map gives an empty map, so lookups can be chained without
// checks; a failed lookup then shows up as an empty text or a zero size.
QVariantMap field(const QVariantMap &record, const char *name)
{
    return record.value(QLatin1String(name)).toMap();
}

// The number sits one level down, in a map under SpecialValueKey. A record without a size also
// gives 0, so a 0 here does not tell an absent size from an empty file.
qint64 fileSize(const QVariantMap &file)
{
    return field(file, "filesize").value(WSCoreObject::SpecialValueKey).toLongLong();
}

// A text field; empty when the record leaves it unset.
QString text(const QVariantMap &record, const char *name)
{
    const QVariant value = record.value(QLatin1String(name));
    // The type is checked first because toString() would also turn a number into text and hide a
    // field of the wrong type.
    return value.typeId() == QMetaType::QString ? value.toString() : QString();
}

// The "crop" parameter's value: "none" when the position has none.
QString crop(const QVariantMap &position)
{
    // A parameter that is present but false gives "NO", which is different from a missing one; the
    // first match decides.
    for (const QVariant &param : records(position.value(QStringLiteral("additionalParams"))))
        if (param.toMap().value(QStringLiteral("name")) == QLatin1String("crop"))
            return param.toMap().value(QStringLiteral("value")).toBool() ? QStringLiteral("YES") : QStringLiteral("NO");
    return QStringLiteral("none");
}

// Keeps the order of the files and adds an empty string for one without a name, so comparing lists
// checks count, order and names together.
QStringList names(const QVariantList &files)
{
    QStringList list;
    for (const QVariant &file : files)
        list.append(file.toMap().value(QStringLiteral("name")).toString());
    return list;
}

} // namespace

// Qt Test runs init() and cleanup() around each data row, so every mode starts with a new cart,
// protocol and order folder.
class tst_KORBPositions : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void prints_data();
    void prints();
    void paperNames_data();
    void paperNames();
    void designedItems_data();
    void designedItems();
    void photoBookInOrder();
    void photoBookWithoutPictures();

private:
    // Not a slot, so Qt Test does not run it as a test of its own.
    void addPrints();
    std::unique_ptr<CartEdition> m_edition;
    std::unique_ptr<KORBProtocol> m_protocol;
    QString m_folder;
    // Filled by addPrints() only; entry i belongs to order file i + 1 and to position i.
    QStringList m_pictures;
};

void tst_KORBPositions::init()
{
    // The edition comes first because the order folder is created inside its folder.
    m_edition = std::make_unique<CartEdition>();
    m_protocol = std::make_unique<KORBProtocol>();
    m_folder = m_edition->folder() + QStringLiteral("/order");
    // The expected file sizes depend on this copy. If it fails, QVERIFY leaves init() before the
    // base directory is set, and the test function is not run.
    QVERIFY(testsupport::copyFolder(testsupport::fixturePath(QStringLiteral("korb/disc")), m_folder));
    m_protocol->setBaseDirectory(m_folder);
}

void tst_KORBPositions::cleanup()
{
    // Reverse order of init(): the protocol goes before the edition whose folder and cart it
    // worked with.
    m_protocol.reset();
    m_edition.reset();
    LMLog::releaseSharedLogger();
}

// Three prints of 10×15 with crop options 2, 3 and 4 (their order files
// written), and 9×13 prints that are not ordered.
void tst_KORBPositions::addPrints()
{
    const BRPrintsCartItemPtr prints = m_edition->printsOf(m_edition->catalogue.print10x15);
    // Set as text, while prints() reads it back as the number 101.
    prints->product()->protocolData()->setParameters({{QStringLiteral("productID"), QStringLiteral("101")}});
    const QString folder = m_edition->folder() + QStringLiteral("/pictures/");
    m_pictures = QStringList{folder + "a.jpg", folder + "b.jpg", folder + "c.jpg"};
    for (const QString &path : m_pictures)
        writePicture(path);
    orderPrints(prints, m_pictures, 2);
    // One entry per picture, giving three different results in prints(): option 2 yields no crop
    // parameter, 3 yields "NO" and 4 yields "YES". The papers mix two keys in braces with one
    // plain name, so both forms pass through a whole position.
    const QList<QVariantMap> settings{
        {{LMPrintInfoOptionKey, 2}, {LMPrintInfoPaperTypeKey, QStringLiteral("{glossy}")}},
        {{LMPrintInfoOptionKey, 3}, {LMPrintInfoPaperTypeKey, QStringLiteral("{matt}")}},
        {{LMPrintInfoOptionKey, 4}, {LMPrintInfoPaperTypeKey, QStringLiteral("satin")}},
    };
    QVariantList orderImages;
    for (int i = 0; i < m_pictures.size(); ++i) {
        prints->setPrintInfo(std::make_shared<LMPrintInfo>(QStringLiteral("cut"), prints->format(), 0, settings.at(i)),
                             m_pictures.at(i));
        // The file number starts at 1, so i = 0 gives File_001.jpg for a.jpg. prints() builds the
        // expected names with the same pattern.
        QVariantMap record = orderimages::record(m_pictures.at(i), QString::asprintf("File_%03d.jpg", i + 1));
        record.insert(QStringLiteral("count"), 2);
        orderImages.append(record);
    }
    prints->setOrderImages(orderImages);

    const BRPrintsCartItemPtr notOrdered = m_edition->printsOf(m_edition->catalogue.print9x13);
    // With a picture in it, this item is not empty, so only the setWillOrder(false) below can
    // account for its absence from the positions.
    notOrdered->addImage(m_pictures.first(), 1);
    notOrdered->setWillOrder(false);
}

void tst_KORBPositions::prints_data()
{
    QTest::addColumn<int>("mode");
    QTest::newRow("order") << int(OrderMode);
    QTest::newRow("coupon") << int(CouponMode);
    QTest::newRow("cart") << int(CartMode);
}

void tst_KORBPositions::paperNames_data()
{
    QTest::addColumn<QString>("catalogue");
    QTest::addColumn<QString>("lab");
    QTest::newRow("glossy") << "{glossy}" << "glossy";
    QTest::newRow("matt") << "{matt}" << "matt";
    // Here the name itself changes, besides losing its braces.
    QTest::newRow("matte, as the demo spells it") << "{matte}" << "matt";
    QTest::newRow("another key") << "{satin}" << "satin";
    QTest::newRow("a plain name") << "satin" << "satin";
    // With nothing between the braces the text stays as it is, rather than becoming an empty paper
    // name.
    QTest::newRow("empty braces") << "{}" << "{}";
}

// The lab gets paper names, never the catalogue's localization keys.
void tst_KORBPositions::paperNames()
{
    QFETCH(QString, catalogue);
    QFETCH(QString, lab);
    QCOMPARE(korbvalues::paperTypeText(catalogue), lab);
}

void tst_KORBPositions::prints()
{
    QFETCH(int, mode);
    addPrints();
    const QVariantList positions = positionsIn(*m_protocol, m_edition->cart, mode);
    // One position per picture, not one per cart item; a fourth would mean the 9×13 prints had
    // slipped in.
    QCOMPARE(positions.size(), 3);
    const QStringList crops{QStringLiteral("none"), QStringLiteral("NO"), QStringLiteral("YES")};
    const QStringList papers{QStringLiteral("glossy"), QStringLiteral("matt"), QStringLiteral("satin")};
    // Bytes of File_001.jpg to File_003.jpg in the order folder, not of the pictures written by
    // addPrints().
    const QList<qint64> sizes{10, 10, 12};
    QSet<int> itemIDs;
    for (int i = 0; i < positions.size(); ++i) {
        const QVariantMap position = positions.at(i).toMap();
        QCOMPARE(position.value(QStringLiteral("productID")).toLongLong(), 101);
        QCOMPARE(position.value(QStringLiteral("quantity")).toInt(), 2);
        QCOMPARE(crop(position), crops.at(i));
        QCOMPARE(text(position, "paperType"), papers.at(i));
        if (mode == CartMode) {
            QVERIFY(!position.contains(QStringLiteral("pictures")));
            itemIDs.insert(position.value(QStringLiteral("itemID")).toInt());
            // Cart positions carry an itemID and no pictures, the opposite of what the checks
            // below demand.
            continue;
        }
        QVERIFY(!position.contains(QStringLiteral("itemID")));
        // A print has a single file, so "pictures" is one map here; designed items hold a named
        // array under the same key.
        const QVariantMap picture = field(position, "pictures");
        if (mode == OrderMode) {
            QCOMPARE(text(picture, "name"), QString::asprintf("File_%03d.jpg", i + 1));
            QCOMPARE(text(picture, "orgFilename"), QFileInfo(m_pictures.at(i)).fileName());
            QCOMPARE(fileSize(picture), sizes.at(i));
        } else {
            // A coupon check names the local picture by its full path and gives neither an
            // original name nor a size.
            QCOMPARE(text(picture, "name"), m_pictures.at(i));
            QCOMPARE(text(picture, "orgFilename"), QString());
            QCOMPARE(fileSize(picture), 0);
        }
    }
    // The three positions put their IDs into a set, so equality with a one-element set proves that
    // they all share the ID of the one prints item.
    if (mode == CartMode)
        QCOMPARE(itemIDs, QSet<int>{KORBProtocol::cartObjectID(*m_edition->printsOf(m_edition->catalogue.print10x15))});
}

void tst_KORBPositions::designedItems_data()
{
    prints_data();
}

// A calendar with two pictures and its meta file; a missing order file counts 0 bytes.
void tst_KORBPositions::designedItems()
{
    QFETCH(int, mode);
    const QString folder = m_edition->folder() + QStringLiteral("/pictures/");
    const QStringList paths{writePicture(folder + "c.jpg"), writePicture(folder + "d.jpg")};
    const BRProductPtr wall = m_edition->catalogue.wallCalendar;
    wall->protocolData()->setParameters({{QStringLiteral("productID"), QStringLiteral("303")}});
    const BRCartItemPtr calendar = designedItem(wall, 2, paths);
    // The null record in the middle must leave no gap or empty file: three records become two
    // files, and the second keeps its name File_009.jpg instead of being renumbered.
    calendar->setOrderImages({orderimages::record(paths.at(0), QStringLiteral("calendar1-Files/File_001.jpg")),
                              orderimages::nullRecord(),
                              orderimages::record(paths.at(1), QStringLiteral("calendar1-Files/File_009.jpg"))});
    calendar->setMetaFile({{orderimages::PathKey, QStringLiteral("calendar1.pcf")}});
    m_edition->cart->addItem(calendar);

    const QVariantList positions = positionsIn(*m_protocol, m_edition->cart, mode);
    QCOMPARE(positions.size(), 1);
    const QVariantMap position = positions.first().toMap();
    QCOMPARE(position.value(QStringLiteral("productID")).toLongLong(), 303);
    QCOMPARE(position.value(QStringLiteral("quantity")).toInt(), 2);
    // The server cart needs only product, quantity and ID, so the test ends here for that mode.
    if (mode == CartMode) {
        QCOMPARE(position.value(QStringLiteral("itemID")).toInt(), KORBProtocol::cartObjectID(*calendar));
        QVERIFY(!position.contains(QStringLiteral("pictures")));
        return;
    }
    const QVariantList files = records(position.value(QStringLiteral("pictures")));
    if (mode == OrderMode) {
        QCOMPARE(names(files), (QStringList{"calendar1-Files/File_001.jpg", "calendar1-Files/File_009.jpg"}));
        QCOMPARE(fileSize(files.at(0).toMap()), 4435);
        QCOMPARE(fileSize(files.at(1).toMap()), 0);
        QCOMPARE(text(files.at(0).toMap(), "orgFilename"), QStringLiteral("c.jpg"));
        const QVariantMap meta = field(position, "metaInfFile");
        QCOMPARE(text(meta, "name"), QStringLiteral("calendar1.pcf"));
        QCOMPARE(fileSize(meta), 12);
    } else {
        // Local paths again, in the order of the order images, with the null record dropped.
        QCOMPARE(names(files), paths);
        for (const QVariant &file : files) {
            QCOMPARE(fileSize(file.toMap()), 0);
            QCOMPARE(text(file.toMap(), "orgFilename"), QString());
        }
        // Passes both when the meta file is left out and when it has no name, as both read as
        // empty text.
        QCOMPARE(text(field(position, "metaInfFile"), "name"), QString());
    }
}

// The cover preview follows the book's pictures, and its colour goes along.
void tst_KORBPositions::photoBookInOrder()
{
    const BRProductPtr product = m_edition->catalogue.book;
    product->setProtocolData(std::make_shared<FixtureData>(QSizeF(), 10, 29.0f, QVariantMap{{"productID", "404"}}));
    // The colour's transfer ID is nested one map deep in the product's attributes; it should come
    // out as the CoverColor parameter checked at the end.
    product->setAttributes({{"id", "A4"},
                            {BRBook::CoverBackgroundColorInformationAttributeName,
                             QVariantMap{{BRBook::CoverBackgroundColorTransferIdColorAttributeName, "17"}}}});
    const BRBookPtr book = BRBook::create();
    book->BR_setProduct(BRProductBookAdapter::adapterForProduct(product));
    const auto bookItem = LMBookCartItem::create();
    bookItem->setBook(book);
    bookItem->setCount(1);
    // Only one real picture is recorded. The second expected file, CoverPreview.jpg, is not set
    // anywhere in this test, so the protocol has to add it, in the same photobook1-Files folder.
    bookItem->setOrderImages({orderimages::record(QStringLiteral("/p/p.jpg"), QStringLiteral("photobook1-Files/File_001.jpg")),
                              orderimages::nullRecord()});
    bookItem->setMetaFile({{orderimages::PathKey, QStringLiteral("photobook1.pbf")}});
    m_edition->cart->addItem(bookItem);

    const QVariantList positions = positionsIn(*m_protocol, m_edition->cart, OrderMode);
    QCOMPARE(positions.size(), 1);
    const QVariantMap position = positions.first().toMap();
    const QVariantList files = records(position.value(QStringLiteral("pictures")));
    QCOMPARE(names(files), (QStringList{"photobook1-Files/File_001.jpg", "photobook1-Files/CoverPreview.jpg"}));
    QCOMPARE(fileSize(files.at(1).toMap()), 6);
    QCOMPARE(text(field(position, "metaInfFile"), "name"), QStringLiteral("photobook1.pbf"));
    const QVariantList params = records(position.value(QStringLiteral("additionalParams")));
    // Exactly one parameter: a book gets its cover colour and no crop entry.
    QCOMPARE(params.size(), 1);
    QCOMPARE(params.first().toMap().value(QStringLiteral("name")).toString(), QStringLiteral("CoverColor"));
    QCOMPARE(params.first().toMap().value(QStringLiteral("value")).toString(), QStringLiteral("17"));
}

void tst_KORBPositions::photoBookWithoutPictures()
{
    const BRBookPtr book = BRBook::create();
    book->BR_setProduct(BRProductBookAdapter::adapterForProduct(m_edition->catalogue.book));
    const auto bookItem = LMBookCartItem::create();
    bookItem->setBook(book);
    bookItem->setCount(1);
    // A null record is all the book has, so there is no picture for a cover preview to follow.
    bookItem->setOrderImages({orderimages::nullRecord()});
    m_edition->cart->addItem(bookItem);
    // The position itself must remain, with no files and no preview. Both modes run on the same
    // cart and protocol, one after the other.
    for (int mode : {OrderMode, CouponMode}) {
        const QVariantList positions = positionsIn(*m_protocol, m_edition->cart, mode);
        QCOMPARE(positions.size(), 1);
        QVERIFY(records(positions.first().toMap().value(QStringLiteral("pictures"))).isEmpty());
    }
}

// The class is declared in this source file, so its moc output has to be included below for the
// slots to be found.
QTEST_MAIN(tst_KORBPositions)
#include "tst_KORBPositions.moc"
