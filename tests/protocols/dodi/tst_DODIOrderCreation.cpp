// Making an order of the cart: the order images, the declaration's head and
// footer, the declaration's results, the disc's order text, and what never
// reaches the order folder.
#include "OrderTestSupport.h"

#include "protocols/dodi/DODICore.h"
#include "protocols/dodi/DODIProtocol.h"

#include "designer/BRBook.h"
#include "designer/BRDPictureElement.h"
#include "designer/BRServerSideDecoEffect.h"
#include "helpers/LMError.h"
#include "helpers/LMLog.h"
#include "model/cart/BRPrintsCartItem.h"
#include "model/cart/BRShoppingCart.h"
#include "model/cart/LMBookCartItem.h"
#include "model/cart/LMOrderImages.h"
#include "model/product/BRProductBookAdapter.h"
#include "model/protocol/ProtocolTestSupport.h"
#include "model/protocol/TMSProtocol.h"
#include "model/protocol/TMSProtocolError.h"
#include "platform/Error.h"
#include "platform/StringsFile.h"
#include "support/FakeLab.h"

#include <QDirIterator>
#include <QRegularExpression>
#include <QtTest>

#include <thread>

using namespace ordertest;

namespace {

// The first two are put into the payment data and the third into the login, so the same constants
// can be searched for later in what was sent and what was written to disk.
const QString kCardNumber = QStringLiteral("4012888888881881");
const QString kCVV = QStringLiteral("7373");
const QString kPassword = QStringLiteral("kiwi-7");

// An article of the lab printed at a resolution of its own.
class ResolutionData : public ArticleData
{
public:
    // The resolution decides how many pixels a frame needs: at 2 dots per mm a frame of 40 x 20 mm
    // covers 80 x 40 pixels. With 0 there is no such limit, and a picture goes out at its own
    // size.
    ResolutionData(const QString &article, int dotsPerMm) : ArticleData(article), m_dotsPerMm(dotsPerMm) {}
    int dotsPerMm() const override { return m_dotsPerMm; }

private:
    int m_dotsPerMm;
};

// Hangs the product below parent and gives it the article "art-" plus id. Tests that say nothing
// about resolution rely on the default of 2, and their expected pixel sizes follow from it.
BRProductPtr product(const BRProductPtr &parent, const QString &id, int dotsPerMm = 2)
{
    const BRProductPtr result = node(parent, id);
    result->setProtocolData(std::make_shared<ResolutionData>(QStringLiteral("art-") + id, dotsPerMm));
    return result;
}

// Makes the folder first, because QImage::save does not create one. The single flat colour lets a
// test tell the picture's own pixels from a decoration drawn over them. The path is returned so
// that the call can stand inside a list of designs.
QString pictureOfSize(const QString &path, QSize size)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::darkYellow);
    image.save(path);
    return path;
}

// A reply in the shape of the lab's: name is the root element, code and text go into the head. The
// content is inserted as it is, so callers pass finished XML. Text and content are filled in by
// one arg call, so a percent sign in the text cannot be taken for the content's placeholder.
QString reply(const QString &name, int code, const QString &content, const QString &text = {})
{
    return QStringLiteral("<?xml version=\"1.0\"?>\n<!DOCTYPE %1 SYSTEM \"%1.dtd\">\n<%1><head><errorcode>%2</errorcode>"
                          "<errortext>%3</errortext></head><content>%4</content></%1>")
        .arg(name)
        .arg(code)
        .arg(text, content);
}

// Decodes the file instead of only looking for it. A file that is missing or cannot be read gives
// a null image of size 0 x 0, so a comparison with the expected size fails.
QSize sizeOfFile(const QString &path)
{
    return QImage(path).size();
}

// Every byte of every file below folder.
QByteArray contentsOfFolder(const QString &folder)
{
    QByteArray all;
    // Hidden files are included so that a dot file cannot escape the search. The order of the
    // files is not defined, so the joined bytes are good for looking something up, not for
    // comparing.
    QDirIterator files(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext())
        all += testsupport::readFile(files.next());
    return all;
}

} // namespace

// QtTest calls init() and cleanup() around each test function, and around each row of a function
// with data, so the members start afresh each time. Most tests fill m_cart, have the protocol
// write the order images to m_folder, and then declare the order or write the disc's text. The
// images come first because the declaration and the text name the files written there.
class tst_DODIOrderCreation : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void bookImagesKeepTheEmptyFramesPlace();
    void decoratedPictureGoesOutAsTheFrameShowsIt();
    void designedItemsAreDeclaredFromTheOrderFolder();
    void orderImageSize_data();
    void orderImageSize();
    void printsItemsKeepTheirIndex();
    void head_data();
    void head();
    void footer_data();
    void footer();
    void refusedPaymentLeavesNoOrder();
    void declarationKeepsTheOrderID();
    void debugLogKeepsTheAddressPrivate();
    void unansweredDeclarationAsksTheSession_data();
    void unansweredDeclarationAsksTheSession();
    void discOrderText();
    void discOrderFolder();
    void failures_data();
    void failures();
    void alertTextsInBothLanguages();
    void declarationOffTheMainThread();
    void noSecretInTheOrderFolder_data();
    void noSecretInTheOrderFolder();

private:
    // The core answers every request with the reply, and keeps the documents.
    void answerWith(const QString &replyText);
    // The outer list gives the items, each inner list the pictures of one item's design. {{a}, {a,
    // b}} makes two items whose images become 0_0.jpg, 1_0.jpg and 1_1.jpg.
    void designedCart(const QList<QStringList> &designs, int dotsPerMm = 2);
    void printsCart();
    // Sets delivery type and payment type together, since the card's footer is written only for
    // the two combined, and adds the address that the head carries for this payment.
    void creditCardByMail();
    // A book of the design as the cart's only item.
    std::shared_ptr<LMBookCartItem> bookCart(const BRDElementPtr &design);
    // An empty design of the photobook type; the caller adds sides and frames to it before or
    // after handing it on.
    BRDElementPtr bookDesign();

    // Owns the folder that m_folder and m_pictures lie in, so it has to outlive whatever a test
    // does with either path.
    std::unique_ptr<TemporaryHome> m_home;
    std::unique_ptr<BRShoppingCart> m_cart;
    std::unique_ptr<DODIProtocol> m_protocol;
    BRProductPtr m_root;
    // Only the path is set up here. The folder itself is left for createOrderImagesForCart to
    // make, which is why failures() can test that step by pointing elsewhere.
    QString m_folder;
    QString m_pictures;
    // The request documents in the order they were sent. Changing the reply during a test does not
    // empty the list; only init() does.
    QStringList m_documents;
};

void tst_DODIOrderCreation::init()
{
    // The two paths below are built from this folder's path, so it must be created before them.
    m_home = std::make_unique<TemporaryHome>();
    m_cart = std::make_unique<BRShoppingCart>();
    m_protocol = std::make_unique<DODIProtocol>();
    m_root = node(nullptr, QStringLiteral("root"));
    m_folder = m_home->path() + QStringLiteral("/.lumaro/order");
    m_pictures = m_home->path() + QStringLiteral("/pictures/");
    m_documents.clear();
}

void tst_DODIOrderCreation::cleanup()
{
    // Takes down what init() built in reverse order. The protocol goes first, because its core may
    // still hold a poster that refers to this fixture, and the home folder goes last.
    m_protocol.reset();
    m_cart.reset();
    m_home.reset();
    // The logger is shared by the whole process, and debugLogKeepsTheAddressPrivate leaves it at
    // the debug level. Releasing it after each test keeps such settings from being carried along
    // by the same instance.
    LMLog::releaseSharedLogger();
}

void tst_DODIOrderCreation::answerWith(const QString &replyText)
{
    // The host ends in the reserved name .invalid, which does not resolve. The poster below
    // answers in place of the network.
    m_protocol->core().setControllerURL(QStringLiteral("https://lab.invalid/dodi2.0/controller"));
    // The reply is captured by value, because the poster runs long after the caller's temporary is
    // gone. It is parsed anew for each request, so no two requests share a tree. Calling
    // answerWith again replaces the reply for the requests that follow.
    m_protocol->core().setPoster([this, replyText](const QUrl &, const QString &document) {
        m_documents.append(document);
        return XMLTree::treeWithData(replyText.toUtf8());
    });
}

void tst_DODIOrderCreation::designedCart(const QList<QStringList> &designs, int dotsPerMm)
{
    m_cart->setGroup(TMSProductVoriraza);
    // One product serves all the items, so the resolution passed in applies to the whole cart.
    const BRProductPtr mug = product(node(m_root, TMSProductVoriraza), QStringLiteral("mug"), dotsPerMm);
    for (const QStringList &pictures : designs) {
        const auto item = BRCartItem::create();
        item->setProduct(mug);
        item->setCount(1);
        item->setDesign(designOf(pictures, QSizeF(40, 20), 25, 50));
        m_cart->addItem(item);
    }
}

// Two formats; only the second is in the cart, with two pictures.
void tst_DODIOrderCreation::printsCart()
{
    m_cart->setGroup(TMSProductPrints);
    const BRProductPtr group = node(m_root, TMSProductPrints);
    // Each print object added becomes an entry of prints() in the same order. The 10x15 format is
    // entry 0 and the 13x18 format entry 1, so the ordered images must be named 1_0.jpg and
    // 1_1.jpg.
    m_cart->addPrintObject(product(group, QStringLiteral("10x15")));
    m_cart->addPrintObject(product(group, QStringLiteral("13x18")));
    const BRPrintsCartItemPtr notOrdered = m_cart->prints().at(0);
    notOrdered->addImage(pictureOfSize(m_pictures + QStringLiteral("n.jpg"), QSize(30, 20)), 1);
    // A record left over from an earlier order. The item is not marked for ordering, and
    // printsItemsKeepTheirIndex checks that making the images clears it all the same.
    notOrdered->setOrderImages({orderimages::record(QStringLiteral("/old.jpg"), QStringLiteral("/old/0_0.jpg"))});
    const BRPrintsCartItemPtr item = m_cart->prints().at(1);
    // The second argument is the number of prints. It differs between the two pictures, so a count
    // taken from the wrong one would show up in the record.
    item->addImage(pictureOfSize(m_pictures + QStringLiteral("a.jpg"), QSize(30, 20)), 2);
    item->addImage(pictureOfSize(m_pictures + QStringLiteral("b.jpg"), QSize(20, 30)), 1);
    // Both steps are needed to set up the order: the images are chosen from those not yet ordered,
    // here the two just added, and the item itself is marked to go into the order.
    item->willOrderImages(item->notOrderedImages());
    item->setWillOrder(true);
}

void tst_DODIOrderCreation::creditCardByMail()
{
    m_protocol->attributes()->insert(DODIDeliveryType, QStringLiteral("1"));
    m_protocol->setPaymentType(TMSPaymentCreditCard);
    // The month has one digit and the year four on purpose. The declaration has to turn them into
    // 07 and 27, which declarationKeepsTheOrderID checks in the document sent.
    m_protocol->setPaymentData({{"brand", "VISA"}, {"holder", "Anna Berger"}, {"number", kCardNumber},
                                {"month", "7"}, {"year", "2027"}, {"cvv", kCVV}});
    m_protocol->setShippingAddress({{"firstname", "Anna"}, {"lastname", "Berger"}, {"street", "Elbchaussee 1"},
                                    {"zip", "22763"}, {"city", "Hamburg"}, {"country", "Deutschland"}});
}

BRDElementPtr tst_DODIOrderCreation::bookDesign()
{
    const BRDElementPtr design = BRDElement::create();
    design->setType(BRDElement::PhotobookType);
    return design;
}

// Puts the product and the design into a book, and the book into a cart item. The item is returned
// because tests read its order images and its order book after the images are made.
std::shared_ptr<LMBookCartItem> tst_DODIOrderCreation::bookCart(const BRDElementPtr &design)
{
    m_cart->setGroup(TMSProductPhotoBooks);
    const BRBookPtr book = BRBook::create();
    book->BR_setProduct(BRProductBookAdapter::adapterForProduct(
        product(node(m_root, TMSProductPhotoBooks), QStringLiteral("A4-48"))));
    book->setPhotoBookElement(design);
    const auto item = LMBookCartItem::create();
    item->setBook(book);
    item->setCount(1);
    m_cart->addItem(item);
    return item;
}

// ---- order images

void tst_DODIOrderCreation::bookImagesKeepTheEmptyFramesPlace()
{
    const BRDElementPtr design = bookDesign();
    const BRDElementPtr side = addSide(design);
    addFrame(side, QPointF(30, 30), QSizeF(40, 20), pictureOfSize(m_pictures + QStringLiteral("a.jpg"), QSize(60, 30)));
    // A frame without a picture between two that have one. It produces no file, yet the third
    // frame's file must still be 0_2.jpg, not 0_1.jpg, because the number is the frame's place in
    // the design.
    addFrame(side, QPointF(90, 30), QSizeF(40, 20), QString());
    addFrame(side, QPointF(150, 30), QSizeF(40, 20), pictureOfSize(m_pictures + QStringLiteral("c.jpg"), QSize(60, 30)));
    const auto item = bookCart(design);

    Error error;
    m_protocol->createOrderImagesForCart(m_cart.get(), m_folder, &error);
    QVERIFY2(error.isNull(), qPrintable(error.localizedDescription()));
    QCOMPARE(QDir(m_folder).entryList(QDir::Files), QStringList({"0_0.jpg", "0_2.jpg"}));
    const QVariantList records = item->orderImages();
    QCOMPARE(records.size(), 3);
    // The gap is filled with a null value, not left out. Records and photo elements therefore stay
    // at equal indexes, which the loop below relies on.
    QCOMPARE(records.at(1).metaType(), QMetaType::fromType<std::nullptr_t>());
    // The records belong to the elements of the item's order book, so they are compared with those
    // and not with the frames of the design built above.
    const QList<BRDPhotoElementPtr> photos = item->orderBook()->photoBookElement()->allPhotoElements();
    for (const int j : {0, 2}) {
        const QVariantMap record = records.at(j).toMap();
        // For designed items the record holds the bare file name. Prints records hold the full
        // path instead, as printsItemsKeepTheirIndex shows.
        QCOMPARE(record.value(orderimages::PathKey).toString(), QStringLiteral("0_%1.jpg").arg(j));
        QCOMPARE(record.value(orderimages::OriginalFilenameKey).toString(), photos.at(j)->imagePath());
        QCOMPARE(orderimages::elementOfRecord(records.at(j)), photos.at(j));
    }
    // The core has to remember where the images went, since the declaration is made later and
    // takes the file sizes from that folder.
    QCOMPARE(m_protocol->core().orderImageFolder(), m_folder);
}

// The declaration cannot name a lab decoration: a decorated frame's picture
// goes out with its decoration drawn, at the frame's size at the lab's
// resolution; an undecorated one stays the picture's visible part.
void tst_DODIOrderCreation::decoratedPictureGoesOutAsTheFrameShowsIt()
{
    const BRDElementPtr design = bookDesign();
    const BRDElementPtr side = addSide(design);
    // The picture is ten times the expected output in each direction, so a result of 80 x 40
    // pixels can only come from drawing the frame, not from copying the picture.
    const BRDPhotoElementPtr photo =
        addFrame(side, QPointF(30, 30), QSizeF(40, 20), pictureOfSize(m_pictures + QStringLiteral("d.jpg"), QSize(800, 400)));
    // Effects are set on the picture element that encloses the photo, not on the photo itself.
    auto *framed = dynamic_cast<BRDPictureElement *>(photo->parent());
    addFrame(side, QPointF(90, 30), QSizeF(40, 20), pictureOfSize(m_pictures + QStringLiteral("p.jpg"), QSize(60, 30)));
    QVERIFY(framed);
    // A red hairline ("$0000FF" is blue, green, red) one millimetre wide.
    const auto lined = std::make_shared<BRServerSideDecoEffect>();
    const XMLTreePtr definition = XMLTree::treeWithData(
        "<picture_mask id=\"red_line\"><hairline width=\"1\" style=\"1\" color=\"$0000FF\"/></picture_mask>");
    Error error;
    QVERIFY(lined->loadEffectFromXML(definition->childNamed(QStringLiteral("picture_mask")), &error));
    framed->setEffects({lined});
    bookCart(design);

    m_protocol->createOrderImagesForCart(m_cart.get(), m_folder, &error);
    QVERIFY2(error.isNull(), qPrintable(error.localizedDescription()));
    // 40 x 20 mm at the product's 2 dots per millimetre.
    const QImage decorated(QDir(m_folder).filePath(QStringLiteral("0_0.jpg")));
    // Exactly the frame's 80 x 40 pixels, without the margin an undecorated picture is allowed
    // before it is shrunk, which would be 84 x 42.
    QCOMPARE(decorated.size(), QSize(80, 40));
    // Halfway down the left edge, inside the line: one millimetre is 2 pixels wide at this
    // resolution. The colour is checked within bounds because JPEG does not keep exact values.
    const QColor line = decorated.pixelColor(0, 20);
    QVERIFY2(line.red() > 200 && line.green() < 60 && line.blue() < 60, qPrintable(line.name()));
    // The middle of the frame, far from the line, must still show the picture. Dark yellow has red
    // 128 and blue 0, so red may lie between 99 and 157 and blue below 40.
    const QColor inside = decorated.pixelColor(40, 20);
    QVERIFY2(qAbs(inside.red() - QColor(Qt::darkYellow).red()) < 30 && inside.blue() < 40, qPrintable(inside.name()));
    // The undecorated neighbour keeps its own 60 x 30 pixels, which is less than the frame's 80 x
    // 40. Drawing one frame must not change how the others are written.
    QCOMPARE(sizeOfFile(QDir(m_folder).filePath(QStringLiteral("0_1.jpg"))), QSize(60, 30));
}

// The sizes the declaration names are those of the files in the folder the
// images went to, whatever the edition calls its order folder.
void tst_DODIOrderCreation::designedItemsAreDeclaredFromTheOrderFolder()
{
    // Both sizes stay below the 84 x 42 pixels at which shrinking begins. They differ from each
    // other, so a file size given for the wrong picture is likely to be noticed.
    const QString a = pictureOfSize(m_pictures + QStringLiteral("a.jpg"), QSize(80, 40));
    const QString b = pictureOfSize(m_pictures + QStringLiteral("b.jpg"), QSize(60, 30));
    designedCart({{a}, {a, b}});
    Error error;
    m_protocol->createOrderImagesForCart(m_cart.get(), m_folder, &error);
    QVERIFY(error.isNull());
    // The picture a is used by both items and is written once for each frame, so three files exist
    // and all three count towards the total.
    QCOMPARE(QDir(m_folder).entryList(QDir::Files), QStringList({"0_0.jpg", "1_0.jpg", "1_1.jpg"}));
    QCOMPARE(m_cart->items().at(1)->orderImages().at(1).toMap().value(orderimages::PathKey).toString(), QString("1_1.jpg"));

    // The body is asked of the core directly, so the file names and sizes can be checked without
    // declaring an order.
    const std::optional<QString> body = m_protocol->core().LM_orderdeclarationBodyForCart(*m_cart, {}, {}, {}, false, &error);
    QVERIFY(body);
    qint64 total = 0;
    // Name and size are read from the disk and looked up as a pair. The sum of the same sizes must
    // be what the core reports as the total to upload.
    for (const QFileInfo &file : QDir(m_folder).entryInfoList(QDir::Files)) {
        QVERIFY(body->contains(QStringLiteral("filename=\"%1\" filesize=\"%2\"").arg(file.fileName()).arg(file.size())));
        total += file.size();
    }
    QCOMPARE(m_protocol->core().totalFilesize(), total);
}

void tst_DODIOrderCreation::orderImageSize_data()
{
    // The frame is 40 × 20 mm; at 2 dots per mm the print needs 84 × 42 pixels.
    QTest::addColumn<int>("dotsPerMm");
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<QSize>("written");
    QTest::addColumn<bool>("shrunk");
    QTest::newRow("larger than needed is shrunk") << 2 << QSize(168, 84) << QSize(84, 42) << true;
    // The smallest step over the limit at this shape: 43 rows where 42 are needed. Together with
    // the next row it fixes the limit, since 86 x 43 is shrunk and 84 x 42 is left alone.
    QTest::newRow("one row more is shrunk") << 2 << QSize(86, 43) << QSize(84, 42) << true;
    QTest::newRow("exactly the needed area is kept") << 2 << QSize(84, 42) << QSize(84, 42) << false;
    QTest::newRow("smaller is kept") << 2 << QSize(50, 25) << QSize(50, 25) << false;
    // The same picture as in the first row. Without a resolution there is no needed size to
    // compare with, so it keeps its 168 x 84 pixels.
    QTest::newRow("no resolution of the lab's keeps it") << 0 << QSize(168, 84) << QSize(168, 84) << false;
}

void tst_DODIOrderCreation::orderImageSize()
{
    QFETCH(int, dotsPerMm);
    QFETCH(QSize, picture);
    QFETCH(QSize, written);
    QFETCH(bool, shrunk);
    designedCart({{pictureOfSize(m_pictures + QStringLiteral("p.jpg"), picture)}}, dotsPerMm);
    // The shrinking is told at the debug level.
    LMLog *log = LMLog::sharedLogger();
    // The level belongs to the shared logger, so it is remembered and put back directly after the
    // call, before the checks, which leave the function when one fails.
    const int level = log->logLevel();
    log->setLogLevel(LMLog::Debug);
    ConsoleCapture console;
    Error error;
    m_protocol->createOrderImagesForCart(m_cart.get(), m_folder, &error);
    log->setLogLevel(level);
    QVERIFY(error.isNull());
    // The size alone cannot show that a picture of exactly 84 x 42 pixels was left alone, because
    // a shrunk one would have the same size. The log line tells the two apart.
    QCOMPARE(console.text().contains(QStringLiteral("shrinking image")), shrunk);
    QCOMPARE(sizeOfFile(m_folder + QStringLiteral("/0_0.jpg")), written);
}

void tst_DODIOrderCreation::printsItemsKeepTheirIndex()
{
    printsCart();
    Error error;
    m_protocol->createOrderImagesForCart(m_cart.get(), m_folder, &error);
    QVERIFY2(error.isNull(), qPrintable(error.localizedRecoverySuggestion()));
    // The files start with 1 although only one item is ordered: the number is the item's place
    // among all the prints, including those that are not ordered.
    QCOMPARE(QDir(m_folder).entryList(QDir::Files), QStringList({"1_0.jpg", "1_1.jpg"}));
    QVERIFY2(m_cart->prints().at(0)->orderImages().isEmpty(), "an item not ordered keeps no old records");
    const QVariantList records = m_cart->prints().at(1)->orderImages();
    QCOMPARE(records.size(), 2);
    const QVariantMap first = records.at(0).toMap();
    QCOMPARE(first.value(orderimages::PathKey).toString(), m_folder + QStringLiteral("/1_0.jpg"));
    QCOMPARE(first.value(orderimages::OriginalFilenameKey).toString(), m_pictures + QStringLiteral("a.jpg"));
    QCOMPARE(first.value(QStringLiteral("count")).toInt(), 2);
    QCOMPARE(sizeOfFile(m_folder + QStringLiteral("/1_1.jpg")), QSize(20, 30));
    // The file must hold the very bytes that jpegApplyingCut returns for the entry, so the image
    // is not encoded a second time on its way to the folder.
    const LMPrintEntry entry = m_cart->prints().at(1)->imagesToOrder().at(0);
    QCOMPARE(testsupport::readFile(m_folder + QStringLiteral("/1_0.jpg")),
             m_cart->prints().at(1)->jpegApplyingCut(entry).value(QStringLiteral("image")).toByteArray());
}

// ---- head and footer

void tst_DODIOrderCreation::head_data()
{
    QTest::addColumn<int>("paymentType");
    QTest::addColumn<QString>("country");
    QTest::addColumn<QString>("shippingAddress");
    // The address as it must appear in the head, with quotes, ampersand and angle brackets
    // escaped. The two placeholders take the country and its ISO code.
    const QString address = QStringLiteral(
        "<shipping_address firstname=\"Anna\" lastname=\"Berger\" street=\"Elbchaussee &quot;1&quot; &amp; &lt;2&gt;\" "
        "zip=\"22763\" city=\"Hamburg\" country=\"%1\" iso_country=\"%2\"/>");
    // The address passed in carries the ISO code XX. For a country in the lab's list the list's
    // code wins, so DE is expected; for the unknown country in the next row XX remains.
    QTest::newRow("card, ISO code from the lab's list") << 1 << "Deutschland" << address.arg("Deutschland", "DE");
    QTest::newRow("debit, country not in the list") << 2 << "Atlantis" << address.arg("Atlantis", "XX");
    // The delivery type is the same in all four rows. Whether the address is written therefore
    // follows from the payment type: 1 and 2 have it, 0 and 3 do not.
    QTest::newRow("paid at pickup: no address") << 0 << "Deutschland" << QString();
    QTest::newRow("invoice: no address") << 3 << "Deutschland" << QString();
}

void tst_DODIOrderCreation::head()
{
    QFETCH(int, paymentType);
    QFETCH(QString, country);
    QFETCH(QString, shippingAddress);
    // The wanted country is the second entry, so taking the first one without comparing names
    // would give AT and fail.
    m_protocol->core().setCountryList(QStringLiteral(
        "<?xml version=\"1.0\"?><countrylist_response><content><country><name>Österreich</name><iso_code>AT</iso_code>"
        "</country><country><name>Deutschland</name><iso_code>DE</iso_code></country></content></countrylist_response>"));
    m_protocol->attributes()->insert(DODIDeliveryType, QStringLiteral("0"));
    m_protocol->setPaymentType(paymentType);
    m_protocol->setCouponCode(QStringLiteral("SUMMER<25>"));
    m_protocol->setShippingAddress({{"firstname", "Anna"}, {"lastname", "Berger"}, {"street", "Elbchaussee \"1\" & <2>"},
                                    {"zip", "22763"}, {"city", "Hamburg"}, {"country", country}, {"iso_country", "XX"}});
    m_cart->setTransferInfo({{DODITransferArticleID, QStringLiteral("T-9")}});
    // The head is compared as a whole, so the order of the elements counts too. The campaign
    // number is expected as an empty element, not left out, and the coupon code must arrive
    // escaped.
    const QString expected = QStringLiteral("<input_source>0</input_source><delivery_type>0</delivery_type><loc_id>0</loc_id>"
                                            "<transfer_id>T-9</transfer_id><transfer_discount>0</transfer_discount>"
                                            "<couponid>SUMMER&lt;25&gt;</couponid><campaign_no></campaign_no>"
                                            "<payment_id>%1</payment_id>")
                                 .arg(paymentType)
                             + shippingAddress;
    QCOMPARE(m_protocol->orderHeadForCart(*m_cart), expected);
    QCOMPARE(m_protocol->pickupLocationID(), QStringLiteral("0"));
}

void tst_DODIOrderCreation::footer_data()
{
    QTest::addColumn<QString>("deliveryType");
    QTest::addColumn<int>("paymentType");
    QTest::addColumn<QString>("month");
    QTest::addColumn<QString>("year");
    QTest::addColumn<QString>("footer");
    const QString card = QStringLiteral("<cc_info><cc_brand>VISA</cc_brand><cc_holder>Anna Berger</cc_holder><cc_number>%1"
                                        "</cc_number><cc_valid_month>%2</cc_valid_month><cc_valid_year>%3</cc_valid_year>"
                                        "<cc_validation_code>%4</cc_validation_code></cc_info>");
    // The month is padded to two digits and the year cut to its last two: 7 becomes 07 and 2027
    // becomes 27. The next row shows that values which already have two digits pass unchanged.
    QTest::newRow("card by mail, one-digit month, four-digit year")
        << "1" << 1 << "7" << "2027" << card.arg(kCardNumber, "07", "27", kCVV);
    QTest::newRow("card by mail, two digits each") << "1" << 1 << "11" << "29" << card.arg(kCardNumber, "11", "29", kCVV);
    // The same card data as in the first row, but collected at the shop. The card's details must
    // then stay out of the declaration.
    QTest::newRow("card at pickup: no footer") << "0" << 1 << "7" << "2027" << QString();
    QTest::newRow("debit by mail") << "1" << 2 << "" << ""
                                   << QStringLiteral("<debit_info><debit_holder>Anna Berger</debit_holder><debit_bankname>"
                                                     "Elbbank</debit_bankname><debit_bankcode>200 300</debit_bankcode>"
                                                     "<debit_account_number>123&lt;4</debit_account_number></debit_info>");
    QTest::newRow("invoice by mail: no footer") << "1" << 3 << "" << "" << QString();
}

void tst_DODIOrderCreation::footer()
{
    QFETCH(QString, deliveryType);
    QFETCH(int, paymentType);
    QFETCH(QString, month);
    QFETCH(QString, year);
    QFETCH(QString, footer);
    m_protocol->attributes()->insert(DODIDeliveryType, deliveryType);
    m_protocol->setPaymentType(paymentType);
    // The fields of card and bank are filled in for all rows, so the footer has to choose by
    // payment type and not by what is present. The field "number" serves both: with payment type 2
    // it is the account number, and its angle bracket must come out escaped.
    m_protocol->setPaymentData({{"brand", "VISA"}, {"holder", "Anna Berger"}, {"number", paymentType == 2 ? "123<4" : kCardNumber},
                                {"month", month}, {"year", year}, {"cvv", kCVV}, {"bankName", "Elbbank"},
                                {"bankCode", "200 300"}});
    QCOMPARE(m_protocol->orderFooter(), footer);
}

// ---- declaration

void tst_DODIOrderCreation::refusedPaymentLeavesNoOrder()
{
    designedCart({{pictureOfSize(m_pictures + QStringLiteral("a.jpg"), QSize(60, 30))}});
    creditCardByMail();
    Error error;
    m_protocol->createOrderImagesForCart(m_cart.get(), m_folder, &error);
    answerWith(reply(QStringLiteral("orderdeclaration_response"), 0, QStringLiteral("<ord_id>4711</ord_id>")));
    // An accepted order comes first so that there is an order number to lose. The refusal that
    // follows must clear it, or the failed order could be taken for the earlier one.
    QCOMPARE(m_protocol->createOrderForCart(m_cart.get(), &error), 4711);
    QCOMPARE(m_protocol->orderID(), QStringLiteral("4711"));

    answerWith(reply(QStringLiteral("orderdeclaration_response"), 613, QString(), QStringLiteral("card refused")));
    // The return value is the order number on success and the error code on failure. The number
    // alone does not tell the two apart; the error and the order ID do.
    QCOMPARE(m_protocol->createOrderForCart(m_cart.get(), &error), 613);
    QCOMPARE(error.domain(), TMSErrorDomain);
    QCOMPARE(error.code(), 613);
    QVERIFY2(error.userInfo().isEmpty(), "the lab's text stays out of the payment alert");
    QVERIFY(m_protocol->orderID().isEmpty());
}

void tst_DODIOrderCreation::declarationKeepsTheOrderID()
{
    designedCart({{pictureOfSize(m_pictures + QStringLiteral("a.jpg"), QSize(60, 30))}});
    creditCardByMail();
    Error error;
    m_protocol->createOrderImagesForCart(m_cart.get(), m_folder, &error);
    answerWith(reply(QStringLiteral("orderdeclaration_response"), 0, QStringLiteral("<ord_id>815</ord_id>")));
    QCOMPARE(m_protocol->createOrderForCart(m_cart.get(), &error), 815);
    QVERIFY(error.isNull());
    QCOMPARE(m_protocol->totalUploadFilesize(), QFileInfo(m_folder + QStringLiteral("/0_0.jpg")).size());
    QCOMPARE(m_documents.size(), 1);
    const QString document = m_documents.first();
    // The first check shows the address directly behind the payment in the head. The next shows
    // the card's footer directly behind the last order position.
    QVERIFY(document.contains(QStringLiteral("<payment_id>1</payment_id><shipping_address firstname=\"Anna\"")));
    QVERIFY(document.contains(QStringLiteral("</orderposition><cc_info><cc_brand>VISA</cc_brand>")));
    QVERIFY(document.contains(QStringLiteral("<cc_valid_month>07</cc_valid_month><cc_valid_year>27</cc_valid_year>")));
}

// Support asks a customer for a log at the debug level: the declaration that
// carries the shipping address is there, without the address.
void tst_DODIOrderCreation::debugLogKeepsTheAddressPrivate()
{
    designedCart({{pictureOfSize(m_pictures + QStringLiteral("a.jpg"), QSize(60, 30))}});
    creditCardByMail();
    // Replaces the address set by creditCardByMail with words that are easy to search for, and
    // adds an e-mail address, which must be kept out of the log as well.
    m_protocol->setShippingAddress({{"firstname", "Annegret"}, {"lastname", "Berghaus"}, {"street", "Elbchaussee 17"},
                                    {"zip", "22763"}, {"city", "Hamburg"}, {"country", "Deutschland"},
                                    {"email", "annegret@berghaus.example"}});
    LMLog *log = LMLog::sharedLogger();
    log->setLogLevel(LMLog::Debug);
    log->setLogToFile(true);
    m_protocol->core().setVerbose(true);
    Error error;
    m_protocol->createOrderImagesForCart(m_cart.get(), m_folder, &error);
    answerWith(reply(QStringLiteral("orderdeclaration_response"), 0, QStringLiteral("<ord_id>815</ord_id>")));
    // Created after the order images are made, so it records only what the declaration prints.
    ConsoleCapture console;
    QCOMPARE(m_protocol->createOrderForCart(m_cart.get(), &error), 815);
    log->setLogToFile(false);
    // Proves that the address really was in the document sent. Without this, finding none of it in
    // the log would show nothing.
    QVERIFY(m_documents.value(0).contains(QStringLiteral("Elbchaussee 17")));

    const QString text = QString::fromUtf8(testsupport::readFile(LMLog::logFilePath()));
    // The element must be in the log with its values masked. A log that left the declaration out
    // altogether would pass the search below but fail here.
    QVERIFY2(text.contains(QStringLiteral("<shipping_address firstname=\"***\"")), qPrintable(text));
    for (const QString &logged : {text, console.text()})
        for (const QString &personal : {"Annegret", "Berghaus", "Elbchaussee", "22763", "Hamburg", "annegret@"})
            QVERIFY2(!logged.contains(personal), qPrintable(personal));
    // The mask drops the owner bits, which Qt reports besides those of the current user. What
    // remains must be reading and writing for the user, and nothing for group or others.
    QCOMPARE(QFile::permissions(LMLog::logFilePath()) & 0x0fff, QFile::ReadUser | QFile::WriteUser);
}

void tst_DODIOrderCreation::unansweredDeclarationAsksTheSession_data()
{
    QTest::addColumn<QString>("question");
    QTest::addColumn<bool>("newSession");
    QTest::addColumn<int>("result");
    QTest::addColumn<QStringList>("requests");

    const QString upload = QStringLiteral("<upload><uplid>U1</uplid><uplurl>https://lab.invalid/up</uplurl>"
                                          "<filename>0_0.jpg</filename><submitted_bytes>0</submitted_bytes>"
                                          "<total_bytes>10</total_bytes></upload>");
    // The usual course: the first declaration stays unanswered, then the second attempt sends the
    // question about uploads instead of another declaration.
    const QStringList asked{QStringLiteral("orderdeclaration_request"), QStringLiteral("uploadctrl_request")};
    QTest::newRow("the lab names a file it lacks") << reply(QStringLiteral("uploadctrl_response"), 0, upload) << false
                                                   << 0 << asked;
    // Here the head carries code 53 and no upload, and the attempt still succeeds with result 0. A
    // code other than zero is thus not in itself a failure of this question.
    QTest::newRow("the lab holds every file") << reply(QStringLiteral("uploadctrl_response"), 53, QString()) << false
                                              << 0 << asked;
    QTest::newRow("the session holds no order: declared again")
        << reply(QStringLiteral("uploadctrl_response"), 17, QString(), QStringLiteral("no order")) << false << 99
        << asked + QStringList{QStringLiteral("orderdeclaration_request")};
    QTest::newRow("the question unanswered too") << QString() << false << 1000 << asked;
    // A new session cannot hold the order of the old one, so no question is sent and the second
    // attempt declares at once.
    QTest::newRow("another session: declared again")
        << QString() << true << 99
        << QStringList{QStringLiteral("orderdeclaration_request"), QStringLiteral("orderdeclaration_request")};
}

// The lab may have made an order whose declaration it never answered; it
// keeps one order a session, so trying again asks the session before
// declaring, and declares only when the lab holds none.
void tst_DODIOrderCreation::unansweredDeclarationAsksTheSession()
{
    QFETCH(QString, question);
    QFETCH(bool, newSession);
    QFETCH(int, result);
    QFETCH(QStringList, requests);
    designedCart({{pictureOfSize(m_pictures + QStringLiteral("a.jpg"), QSize(60, 30))}});
    creditCardByMail();
    Error error;
    m_protocol->createOrderImagesForCart(m_cart.get(), m_folder, &error);
    m_protocol->core().setSessionID(QStringLiteral("S1"));
    m_protocol->core().setControllerURL(QStringLiteral("https://lab.invalid/dodi2.0/controller"));
    // One answer for each request in turn: none for the first declaration, the row's answer to the
    // question, then an accepted declaration with number 99. With a new session the question is
    // not asked, so its answer is removed and number 99 comes second.
    QStringList answers{QString(), question,
                        reply(QStringLiteral("orderdeclaration_response"), 0, QStringLiteral("<ord_id>99</ord_id>"))};
    if (newSession)
        answers.removeAt(1);
    // An empty answer becomes a null tree, which stands for a lab that does not answer. The list
    // is captured by reference because each request takes its first entry away.
    m_protocol->core().setPoster([this, &answers](const QUrl &, const QString &document) -> XMLTreePtr {
        m_documents.append(document);
        const QString answer = answers.isEmpty() ? QString() : answers.takeFirst();
        return answer.isEmpty() ? nullptr : XMLTree::treeWithData(answer.toUtf8());
    });
    m_protocol->createOrderForCart(m_cart.get(), &error);
    QCOMPARE(error.code(), 1000);
    QVERIFY(m_protocol->orderID().isEmpty());
    if (newSession)
        m_protocol->core().setSessionID(QStringLiteral("S2"));
    // Cleared so that the second attempt is judged by its own error and not by the 1000 left from
    // the first.
    error = Error();
    QCOMPARE(m_protocol->createOrderForCart(m_cart.get(), &error), result);
    QCOMPARE(error.isNull(), result != 1000);
    QStringList sent;
    // The kinds of request are compared as a sequence, which shows both that the question came
    // before a new declaration and that nothing further was sent.
    for (const QString &document : std::as_const(m_documents))
        sent << (document.contains(QStringLiteral("<uploadctrl_request")) ? QStringLiteral("uploadctrl_request")
                                                                          : QStringLiteral("orderdeclaration_request"));
    QCOMPARE(sent, requests);
    // The order the lab holds goes out with the declared total.
    QCOMPARE(m_protocol->totalUploadFilesize() > 0, result != 1000);
}

void tst_DODIOrderCreation::discOrderText()
{
    designedCart({{pictureOfSize(m_pictures + QStringLiteral("a.jpg"), QSize(60, 30))}});
    m_protocol->setCDOrder(true);
    Error error;
    m_protocol->createOrderImagesForCart(m_cart.get(), m_folder, &error);
    // Holds a character of two bytes in UTF-8 and Windows line ends. The reply carries it in
    // base64, and the file written must match it byte for byte, so any conversion on the way would
    // show.
    const QByteArray labText("[MAIN]\r\nLAB=own \xc3\xa4 text\r\n");
    answerWith(reply(QStringLiteral("cdorderdeclaration_response"), 0,
                     QStringLiteral("<ord_id>42</ord_id><pay_no>P-42</pay_no><ordertxt>%1</ordertxt>")
                         .arg(QString::fromLatin1(labText.toBase64()))));
    QCOMPARE(m_protocol->createOrderForCart(m_cart.get(), &error), 42);
    QVERIFY(m_documents.first().contains(QStringLiteral("<cdorderdeclaration_request")));
    QCOMPARE(m_protocol->paymentNo(), QStringLiteral("P-42"));

    const QString disc = m_home->path() + QStringLiteral("/disc");
    QDir().mkpath(disc);
    // Writes to the same folder as the second call below, which replaces the file. Between the
    // two, the test reads what the first one wrote.
    m_protocol->createOrderXMLForCDOrderWithCart(m_cart.get(), disc, QStringLiteral("CD"), &error);
    QVERIFY(error.isNull());
    QCOMPARE(testsupport::readFile(disc + QStringLiteral("/order.txt")), labText);
    // The lab's text serves once; the next disc gets the text made here.
    m_protocol->createOrderXMLForCDOrderWithCart(m_cart.get(), disc, QVariant(), &error);
    // The text made here takes the payment number from the lab's reply and the file name from the
    // order images, so both must still be known after the lab's text has been used up.
    const QByteArray own = testsupport::readFile(disc + QStringLiteral("/order.txt"));
    QVERIFY(own.startsWith("[MAIN]\r\n"));
    QVERIFY(own.contains("PAYNO=P-42\r\n"));
    QVERIFY(own.contains("FILE=0_0.jpg\r\n"));
}

// A disc order made without the lab: the folder holds the pictures and the
// text that names exactly them.
void tst_DODIOrderCreation::discOrderFolder()
{
    const QString a = pictureOfSize(m_pictures + QStringLiteral("a.jpg"), QSize(80, 40));
    designedCart({{a}, {a, a}});
    m_protocol->setCDOrder(true);
    Error error;
    m_protocol->createOrderImagesForCart(m_cart.get(), m_folder, &error);
    // No order is declared before this call, so there is no text from the lab and the protocol has
    // to make its own. It goes into the same folder as the pictures.
    m_protocol->createOrderXMLForCDOrderWithCart(m_cart.get(), m_folder, QVariant(), &error);
    QVERIFY(error.isNull());
    QCOMPARE(QDir(m_folder).entryList(QDir::Files), QStringList({"0_0.jpg", "1_0.jpg", "1_1.jpg", "order.txt"}));
    const QString text = QString::fromUtf8(testsupport::readFile(m_folder + QStringLiteral("/order.txt")));
    // Accepts FILE with or without a number behind it. The carriage return is required but stays
    // outside the captured name, which can then be compared with the file names directly.
    static const QRegularExpression fileLine(QStringLiteral("^FILE\\d*=(.*)\r$"), QRegularExpression::MultilineOption);
    QStringList named;
    for (const QRegularExpressionMatch &match : fileLine.globalMatch(text))
        named << match.captured(1);
    QCOMPARE(named, QStringList({"0_0.jpg", "1_0.jpg", "1_1.jpg"}));
}

void tst_DODIOrderCreation::failures_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<bool>("pictureReadable");
    QTest::addColumn<QString>("named");
    // init() leaves the home folder without this name, and the test puts a plain file there. No
    // folder can be made below a file, so the step fails without any change to permissions.
    QTest::newRow("folder cannot be made") << "/blocker/order" << true << "blocker/order";
    QTest::newRow("picture cannot be read") << "/.lumaro/order" << false << "a.jpg";
}

// A failed run leaves no records and no declaration; the error says what failed.
void tst_DODIOrderCreation::failures()
{
    QFETCH(QString, folder);
    QFETCH(bool, pictureReadable);
    QFETCH(QString, named);
    testsupport::writeFile(m_home->path() + QStringLiteral("/blocker"), "a file where the order folder should be");
    const QString picture = m_pictures + QStringLiteral("a.jpg");
    if (pictureReadable)
        pictureOfSize(picture, QSize(60, 30));
    else
        testsupport::writeFile(picture, "no picture");
    designedCart({{picture}});
    // A record from an earlier run, put there so that the check below shows the failed run
    // removing it, not merely adding none.
    m_cart->items().first()->setOrderImages({orderimages::record(picture, QStringLiteral("0_0.jpg"))});
    // The lab would accept the order. If nothing is declared, it is because the protocol itself
    // held back after the failed images.
    answerWith(reply(QStringLiteral("orderdeclaration_response"), 0, QStringLiteral("<ord_id>1</ord_id>")));

    Error error;
    m_protocol->createOrderImagesForCart(m_cart.get(), m_home->path() + folder, &error);
    QCOMPARE(error.domain(), LMError::Domain);
    QCOMPARE(error.code(), int(LMErrorOrderFilesNotWritten));
    QCOMPARE(error.localizedDescription(), QStringLiteral("Could not prepare the order"));
    QVERIFY2(error.localizedRecoverySuggestion().contains(named), qPrintable(error.localizedRecoverySuggestion()));
    QVERIFY(m_cart->items().first()->orderImages().isEmpty());
    {
        // The wizard's alert says what failed.
        ScriptedPresenter presenter;
        TMSProtocolErrors::displayErrorPanel(error);
        QCOMPARE(presenter.shown.size(), 1);
        QCOMPARE(presenter.shown.first().message, error.localizedRecoverySuggestion());
    }

    Error declared;
    // The protocol remembers that the images failed: declaring returns the same code without
    // sending anything, although this call gets a fresh error object.
    QCOMPARE(m_protocol->createOrderForCart(m_cart.get(), &declared), int(LMErrorOrderFilesNotWritten));
    QCOMPARE(declared.code(), int(LMErrorOrderFilesNotWritten));
    QVERIFY2(m_documents.isEmpty(), "nothing was declared");
    QVERIFY(m_protocol->orderID().isEmpty());
    Error written;
    // The home folder can be written to, so the refusal comes from the failed images and not from
    // the target. No order text may be left behind.
    m_protocol->createOrderXMLForCDOrderWithCart(m_cart.get(), m_home->path(), QVariant(), &written);
    QCOMPARE(written.code(), int(LMErrorOrderFilesNotWritten));
    QVERIFY(!QFile::exists(m_home->path() + QStringLiteral("/order.txt")));

    // A disc folder that cannot take the order text.
    if (pictureReadable) {
        error = Error();
        // A successful run into the proper folder lifts the earlier failure. The error after it
        // therefore belongs to the order text itself, whose target is the folder that cannot be
        // made.
        m_protocol->createOrderImagesForCart(m_cart.get(), m_folder, &error);
        QVERIFY(error.isNull());
        m_protocol->createOrderXMLForCDOrderWithCart(m_cart.get(), m_home->path() + folder, QVariant(), &written);
        QCOMPARE(written.code(), int(LMErrorOrderFilesNotWritten));
        QVERIFY(written.localizedRecoverySuggestion().contains(QStringLiteral("order.txt")));
    }
}

void tst_DODIOrderCreation::alertTextsInBothLanguages()
{
    const QString resources = testsupport::sourceDir() + QStringLiteral("/../resources/Resources/");
    // A file that cannot be read becomes an empty map, so the test then fails at the first key and
    // names it.
    const QVariantMap english = StringsFile::fromFile(resources + QStringLiteral("English.lproj/Localizable.strings")).value_or(QVariantMap());
    const QVariantMap german = StringsFile::fromFile(resources + QStringLiteral("de.lproj/Localizable.strings")).value_or(QVariantMap());
    // Most of the keys are the English messages themselves. They must match the strings files
    // character by character, including the curly quotes and the %@ placeholder.
    const QStringList keys{LMError::titleKeyForCode(LMErrorOrderFilesNotWritten),
                           QStringLiteral("The picture “%@” could not be read for the order."),
                           QStringLiteral("The file “%@” could not be written into the order folder. Check that the disk is "
                                          "not full and that the folder may be written to."),
                           QStringLiteral("DODIError_613")};
    for (const QString &key : keys) {
        QVERIFY2(english.contains(key), qPrintable(key));
        // The German text must also differ from the English one, so an entry copied over without
        // being translated fails.
        QVERIFY2(german.contains(key) && german.value(key) != english.value(key), qPrintable(key));
    }
}

// The order thread lays out the labels of the frozen book while the main
// thread lays out its own.
void tst_DODIOrderCreation::declarationOffTheMainThread()
{
    const BRDElementPtr design = bookDesign();
    // Six sides with a label each give the worker several texts to lay out while the main thread
    // is busy with its own.
    for (int i = 0; i < 6; ++i) {
        const BRDElementPtr side = addSide(design);
        addFrame(side, QPointF(30, 30), QSizeF(40, 20), pictureOfSize(m_pictures + QStringLiteral("a.jpg"), QSize(60, 30)));
        addLabel(side, QStringLiteral("A caption long enough to wrap twice in its box, side %1").arg(i), QPointF(100, 70));
    }
    bookCart(design);
    Error error;
    m_protocol->createOrderImagesForCart(m_cart.get(), m_folder, &error);
    // Made on the main thread before the worker starts; it is the reference for the worker's
    // result.
    const std::optional<QString> onMain = m_protocol->core().LM_orderdeclarationBodyForCart(*m_cart, {}, {}, {}, false, &error);
    QVERIFY(onMain);

    std::optional<QString> onWorker;
    std::thread worker([&] {
        // The worker has an error object of its own, so the two threads do not share the one
        // declared above.
        Error workerError;
        onWorker = m_protocol->core().LM_orderdeclarationBodyForCart(*m_cart, {}, {}, {}, false, &workerError);
    });
    // This label belongs to a separate design. The threads share the code that lays out text, but
    // not the elements they work on.
    const auto shown = addLabel(addSide(BRDElement::create()), QStringLiteral("On screen while the order is made"), QPointF(100, 50));
    for (int i = 0; i < 50; ++i)
        QVERIFY(!shown->contentWithManualBreaksAndCroppedToVisible().isEmpty());
    worker.join();
    // onWorker may be read only after join(), which guarantees that the worker has finished
    // writing it.
    QCOMPARE(onWorker, onMain);
    // The body must contain text elements. Otherwise the two results could be equal without any
    // label having been laid out.
    QVERIFY(onMain->contains(QStringLiteral("type=\"text\"")));
}

// ---- secrets

void tst_DODIOrderCreation::noSecretInTheOrderFolder_data()
{
    QTest::addColumn<bool>("disc");
    QTest::newRow("online") << false;
    QTest::newRow("disc") << true;
}

void tst_DODIOrderCreation::noSecretInTheOrderFolder()
{
    QFETCH(bool, disc);
    QVERIFY2(FakeLab::shared().isRunning(), "the fake lab did not start");
    // A name of its own for each run keeps the fake lab's records apart, so lastRecord below
    // returns a request of this row.
    const QString name = FakeLab::uniqueName(QStringLiteral("secrets-") + (disc ? QStringLiteral("disc") : QStringLiteral("online")));
    m_protocol->core().setControllerURL(FakeLab::controllerURL(FakeLab::shared().http(), name));
    Error error;
    m_protocol->createSession(&error);
    QVERIFY(error.isNull());
    m_protocol->loginUser({{TMSUserEmail, "anna@example.org"}, {TMSUserPassword, kPassword}}, &error);
    QVERIFY(error.isNull());
    m_protocol->setCDOrder(disc);
    creditCardByMail();
    printsCart();
    m_protocol->createOrderImagesForCart(m_cart.get(), m_folder, &error);
    QVERIFY(error.isNull());
    QVERIFY(m_protocol->createOrderForCart(m_cart.get(), &error) >= 0);
    QVERIFY2(error.isNull(), qPrintable(error.localizedDescription()));
    QVERIFY(!m_protocol->orderID().isEmpty());
    // The card went to the lab, and only there.
    QVERIFY(FakeLab::shared().lastRecord(name).value(QStringLiteral("body")).toString().contains(kCardNumber));
    // The lab's order text, then the one made here.
    for (int pass = 0; pass < (disc ? 2 : 1); ++pass) {
        if (disc) {
            m_protocol->createOrderXMLForCDOrderWithCart(m_cart.get(), m_folder, QVariant(), &error);
            QVERIFY(error.isNull());
            // Tells which text was written: the first pass must find the fake lab's, the second
            // the one made here, which mentions the payment method but must not contain the card's
            // details.
            QVERIFY(testsupport::readFile(m_folder + QStringLiteral("/order.txt")).contains(pass == 0 ? "Files: 2" : "METHOD=CC"));
        }
        const QByteArray all = contentsOfFolder(m_folder);
        // An empty folder would pass the search below without having been tested.
        QVERIFY(!all.isEmpty());
        for (const QString &secret : {kCardNumber, kCVV, kPassword})
            QVERIFY2(!all.contains(secret.toUtf8()), qPrintable(secret));
    }
}

// The class with Q_OBJECT is defined in this source file and not in a header, so its generated moc
// code has to be included here, after the class.
QTEST_MAIN(tst_DODIOrderCreation)
#include "tst_DODIOrderCreation.moc"
