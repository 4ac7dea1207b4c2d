// The order declaration written from a cart, compared with golden bodies.
#include "DODITestSupport.h"
#include "OrderTestSupport.h"

#include "protocols/dodi/BRXTCIData.h"

#include <tuple>

#include "designer/BRBook.h"
#include "designer/BRDPageElement.h"
#include "designer/BRDPhotoElement.h"
#include "designer/BRDPictureElement.h"
#include "designer/BRDPrintElement.h"
#include "designer/BRDTextElement.h"
#include "helpers/LMError.h"
#include "images/BRImage.h"
#include "images/BRImagePool.h"
#include "model/cart/BRPrintsCartItem.h"
#include "model/cart/BRShoppingCart.h"
#include "model/cart/LMBookCartItem.h"
#include "model/cart/LMOrderImages.h"
#include "model/product/BRProduct.h"
#include "model/product/BRProductBookAdapter.h"
#include "model/product/BRProtocolData.h"
#include "model/protocol/TMSProtocol.h"
#include "platform/Error.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QImage>
#include <QtTest>

using namespace ordertest;

namespace {

// Passed unchanged to every declaration made here, as is the footer below, so a difference between
// two bodies comes from the cart, the options or the disc flag and not from these.
const QString kHead = QStringLiteral("<head><input_source>1</input_source></head>");
const QString kFooter = QStringLiteral("<payment><type>0</type></payment>");

} // namespace

// Builds carts by hand, lets DODICore turn them into a declaration and checks the text, the summed
// file size and the declared file names. The cart builders fill m_cart and write small files of
// known size into m_folder, so a test must hand that folder to the core before it declares. Most
// tests read the body straight from LM_orderdeclarationBodyForCart; the last one goes through the
// full request with a prepared lab core. The refusal tests expect no body, a specific error code
// and a total that stays at zero.
class tst_DODIOrderDeclaration : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs init and cleanup around every data row and not just once per function, so a row
    // starts with an empty cart and an empty order folder.
    void init();
    void cleanup();
    void goldenBodies_data();
    void goldenBodies();
    void printsOwnOptimisationWins();
    void paperOfItsOwnArticleIsDeclaredAsIt();
    void refusals_data();
    void refusals();
    void designedProductGroups_data();
    void designedProductGroups();
    void cartWithoutPositionsIsRefused_data();
    void cartWithoutPositionsIsRefused();
    void declaresTheCartToTheLab_data();
    void declaresTheCartToTheLab();

private:
    // The kind strings are shared with the goldenBodies_data rows and must match them exactly: an
    // unknown kind matches no branch and leaves the cart empty.
    void fillCart(const QString &kind);
    void printsCart();
    void designedCart(int images, const QString &group = TMSProductVoriraza);
    void calendarCart(const QString &parentID, const QString &productID, const QVariantMap &start = {});
    void photoBookCart();

    // Owns the directory that m_folder lies in, so it has to outlive whatever still reads the
    // order files.
    std::unique_ptr<TemporaryHome> m_home;
    std::unique_ptr<BRShoppingCart> m_cart;
    // Root of the product tree. The builders hang group, product and variant nodes below it, and
    // init replaces it so that nodes of an earlier row are not found again.
    BRProductPtr m_root;
    QString m_folder;
};

void tst_DODIOrderDeclaration::init()
{
    // The home comes first because the order folder is derived from its path, and the folder must
    // exist before a builder writes an order file into it.
    m_home = std::make_unique<TemporaryHome>();
    m_cart = std::make_unique<BRShoppingCart>();
    m_root = node(nullptr, QStringLiteral("root"));
    m_folder = m_home->path() + QStringLiteral("/order");
    QDir().mkpath(m_folder);
}

void tst_DODIOrderDeclaration::cleanup()
{
    // Reverse order of init: the cart goes while the directory with its files still exists.
    m_cart.reset();
    m_home.reset();
}

// Adds two formats with three pictures each. The file counter runs on across the formats, so 10x15
// gets p0 to p2 and 13x18 gets p3 to p5, with sizes 10 to 15 bytes and a sum of 75. Tests that
// look for a pos value rely on this numbering: picture 1 of 13x18 is file 3 + 1 = 4.
void tst_DODIOrderDeclaration::printsCart()
{
    m_cart->setGroup(TMSProductPrints);
    const BRProductPtr group = node(m_root, TMSProductPrints);
    int file = 0;
    for (const QString &format : {QStringLiteral("10x15"), QStringLiteral("13x18")}) {
        const auto item = BRPrintsCartItem::create();
        item->setProduct(node(group, format, QStringLiteral("art-") + format));
        QVariantList images;
        for (int i = 0; i < 3; ++i, ++file) {
            const QString original = QStringLiteral("/pictures/%1-%2.jpg").arg(format).arg(i);
            QVariantMap record = orderimages::record(original, orderFile(m_folder, QStringLiteral("p%1.jpg").arg(file), 10 + file));
            // Copies per picture run 1, 2, 3 within a format, so a count mixed up between
            // neighbouring pictures shows in the golden body.
            record.insert(QStringLiteral("count"), i + 1);
            images << record;
        }
        item->setOrderImages(images);
        m_cart->addPrintObject(item->product());
        // The cart's own print item is the one that gets declared. The local item only supplies
        // the product, so the images have to be set again on the entry just added, which is the
        // last.
        m_cart->prints().last()->setOrderImages(images);
    }
    // Set on the pooled picture and not on the print, so it acts as the default for that picture.
    // printsOwnOptimisationWins later overrides exactly this one.
    BRImagePool::pool()->imageForPath(QStringLiteral("/pictures/13x18-1.jpg"))->setAppliesOptimization(true);
}

// Adds one item with a count of 2 and the given number of real images. With two images the list is
// record, null record, record, and the files are 0_0.jpg with 100 bytes and 0_2.jpg with 200. With
// zero images the list is empty.
void tst_DODIOrderDeclaration::designedCart(int images, const QString &group)
{
    m_cart->setGroup(group);
    const BRProductPtr mug = node(node(m_root, group), QStringLiteral("mug"), QStringLiteral("art-mug"));
    const auto item = BRCartItem::create();
    item->setProduct(mug);
    item->setCount(2);
    QVariantList records;
    for (int i = 0; i < images; ++i) {
        // The gap comes before the second image, so the declaration has to step over a null record
        // in the middle. The second file is therefore numbered 2, its place in the list, and not
        // 1.
        if (i == 1)
            records << orderimages::nullRecord();
        // Only the bare file name is recorded here, while printsCart records what orderFile
        // returns. The core must therefore find the file through its order image folder to add up
        // the sizes.
        records << orderimages::record(QStringLiteral("/pictures/%1.jpg").arg(i),
                                       QFileInfo(orderFile(m_folder, QStringLiteral("0_%1.jpg").arg(i == 0 ? 0 : i + 1), 100 * (i + 1))).fileName());
    }
    item->setOrderImages(records);
    m_cart->addItem(item);
}

// The start month can come from two places: a parent ID such as 07-2027, or attributes set on the
// product through start. With neither, the calendar is undated.
void tst_DODIOrderDeclaration::calendarCart(const QString &parentID, const QString &productID, const QVariantMap &start)
{
    m_cart->setGroup(TMSProductCalendars);
    const BRProductPtr parent = node(node(m_root, TMSProductCalendars), parentID);
    const auto item = BRCartItem::create();
    const BRProductPtr product = node(parent, productID, QStringLiteral("art-cal"));
    for (auto it = start.begin(); it != start.end(); ++it)
        product->setAttribute(it.key(), it.value().toString());
    item->setProduct(product);
    item->setCount(1);
    // Two images are recorded but only 0_0.jpg is written, with 7 bytes. That is why the calendar
    // rows expect a total of 7, and writing the second file would change it.
    item->setOrderImages({orderimages::record({}, QStringLiteral("0_0.jpg")), orderimages::record({}, QStringLiteral("0_1.jpg"))});
    orderFile(m_folder, QStringLiteral("0_0.jpg"), 7);
    m_cart->addItem(item);
}

// Builds a book whose design covers the cases of the golden body: a cover with a background only,
// a turned photo, text with special characters, an empty frame and two sides sharing one
// background picture. The book is set as the order book before the images are recorded, because
// the records refer to photos of that order book.
void tst_DODIOrderDeclaration::photoBookCart()
{
    m_cart->setGroup(TMSProductPhotoBooks);
    const BRProductPtr a5 = node(node(m_root, TMSProductPhotoBooks), QStringLiteral("A5"));
    const BRProductPtr book24 = node(a5, QStringLiteral("A5-24"), QStringLiteral("art-book"));
    const BRProductPtr blue = colourVariant(book24, QStringLiteral("$1a2b3c"));

    const QString pictures = m_home->path() + QStringLiteral("/pictures/");
    const BRDElementPtr design = BRDElement::create();
    design->setType(BRDElement::PhotobookType);
    // The cover has only its background: no part is numbered yet, so it stays out.
    addSide(design, picture(pictures + QStringLiteral("7.jpg")));
    const BRDElementPtr first = addSide(design, picture(pictures + QStringLiteral("7.jpg")));
    // Fractional positions and sizes together with a quarter turn make the golden body depend on
    // how coordinates are rounded and rotated. The image path is kept because it is the key for
    // finding the matching photo in the order book below.
    const QString sea = addFrame(first, QPointF(50.7, 40.2), QSizeF(60.9, 40.5), picture(pictures + QStringLiteral("sea.jpg")), float(M_PI / 2))->imagePath();
    // The line break, quotes, ampersand and angle brackets have to survive being written into XML,
    // so this label pins down the escaping.
    const auto title = addLabel(first, QStringLiteral("Summer \r\nat \"sea\" & <sun>"), QPointF(100, 80));
    title->setFontName(QStringLiteral("DejaVu Serif"));
    title->setBold(true);
    title->setItalic(true);
    const BRDElementPtr second = addSide(design, picture(pictures + QStringLiteral("117.jpg")), 130);
    const QString dune = addFrame(second, QPointF(150, 50), QSizeF(60, 40), picture(pictures + QStringLiteral("dune.jpg")))->imagePath();
    // A frame without a picture. No order image is recorded for it, so the item has two images
    // although the design holds three frames.
    addFrame(second, QPointF(50, 50), QSizeF(60, 40), QString());
    const BRDElementPtr third = addSide(design, picture(pictures + QStringLiteral("117.jpg")), 119.9);
    addLabel(third, QStringLiteral("plain"), QPointF(100, 50))->setAlignment(BRDTextElement::LeftAlignment);

    const BRBookPtr book = BRBook::create();
    book->BR_setProduct(BRProductBookAdapter::adapterForProduct(blue));
    book->setPhotoBookElement(design);
    const auto item = LMBookCartItem::create();
    item->setBook(book);
    item->setOrderBook(book);
    item->setCount(3);
    orderFile(m_folder, QStringLiteral("0_0.jpg"), 1234);
    orderFile(m_folder, QStringLiteral("0_1.jpg"), 99);
    // The order images are made from the frozen copy's photos.
    QHash<QString, BRDPhotoElementPtr> photos;
    for (const BRDPhotoElementPtr &photo : item->orderBook()->photoBookElement()->allPhotoElements())
        photos.insert(photo->imagePath(), photo);
    // One record carries a full path and the other a bare name, so both forms are covered.
    // QHash::value gives a null photo for a path that is not in the hash; such a mismatch would
    // not stop here but only show up later in the comparison.
    item->setOrderImages({orderimages::record(sea, m_folder + QStringLiteral("/0_0.jpg"), photos.value(sea)),
                          orderimages::record(dune, QStringLiteral("0_1.jpg"), photos.value(dune))});
    m_cart->addItem(item);
}

void tst_DODIOrderDeclaration::fillCart(const QString &kind)
{
    if (kind == QLatin1String("prints"))
        printsCart();
    else if (kind == QLatin1String("designed, one image"))
        designedCart(1);
    else if (kind == QLatin1String("designed, two images"))
        designedCart(2);
    else if (kind == QLatin1String("calendar"))
        calendarCart(QStringLiteral("07-2027"), QStringLiteral("index"));
    else if (kind == QLatin1String("calendar, undated"))
        calendarCart(QStringLiteral("wall"), QStringLiteral("A3"));
    else if (kind == QLatin1String("calendar, named variant"))
        calendarCart(QStringLiteral("desk"), QStringLiteral("September"), {{"calmonth", "9"}, {"calyear", "2027"}});
    else if (kind == QLatin1String("photo book"))
        photoBookCart();
}

// The expected total is the sum of the files the builder writes and does not depend on the disc
// flag: both prints rows expect 10 + 11 + 12 + 13 + 14 + 15 = 75.
void tst_DODIOrderDeclaration::goldenBodies_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("forCD");
    QTest::addColumn<QString>("golden");
    QTest::addColumn<qint64>("totalSize");
    QTest::newRow("prints of two formats, online") << "prints" << false << "prints-online" << qint64(10 + 11 + 12 + 13 + 14 + 15);
    QTest::newRow("prints of two formats, disc") << "prints" << true << "prints-disc" << qint64(75);
    QTest::newRow("designed product with one image") << "designed, one image" << false << "designed-one" << qint64(100);
    QTest::newRow("designed product with two images") << "designed, two images" << false << "designed-two" << qint64(300);
    QTest::newRow("calendar from July 2027") << "calendar" << false << "calendar" << qint64(7);
    QTest::newRow("calendar of an undated parent") << "calendar, undated" << true << "calendar-undated" << qint64(7);
    QTest::newRow("calendar variant starting in September") << "calendar, named variant" << false << "calendar-september"
                                                           << qint64(7);
    QTest::newRow("photo book") << "photo book" << false << "photobook" << qint64(1234 + 99);
}

void tst_DODIOrderDeclaration::goldenBodies()
{
    QFETCH(QString, kind);
    QFETCH(bool, forCD);
    QFETCH(QString, golden);
    QFETCH(qint64, totalSize);
    fillCart(kind);
    DODICore core;
    core.setSessionID(QStringLiteral("S-42"));
    core.setOrderCountryCode(QStringLiteral("de"));
    core.setOrderImageFolder(m_folder);
    core.BR_addToTotalFilesize(5); // a previous order's total does not count
    Error error;
    const std::optional<QString> body =
        core.LM_orderdeclarationBodyForCart(*m_cart, kHead, kFooter, {{DODIDiscountLevel, QStringLiteral("2")}}, forCD, &error);
    QVERIFY2(body, qPrintable(error.localizedDescription()));
    const QString path = testsupport::fixturePath(QStringLiteral("dodi/declaration/%1.xml").arg(golden));
    // With this variable set the fixture is overwritten first and then read back, so the
    // comparison below matches the body just produced. Look through the changed fixtures and run
    // again without it to test anything.
    if (qEnvironmentVariableIsSet("LUMARO_WRITE_GOLDEN"))
        testsupport::writeFile(path, body->toUtf8());
    QCOMPARE(*body, QString::fromUtf8(testsupport::readFile(path)));
    QCOMPARE(core.totalFilesize(), totalSize);
}

// A print's own setting must beat the picture's default in both directions. Position 0 is switched
// on although its picture has no default set, and position 4 is switched off although printsCart
// turned its picture's default on. The final count of one shows that no other print picked up the
// setting.
void tst_DODIOrderDeclaration::printsOwnOptimisationWins()
{
    fillCart(QStringLiteral("prints"));
    // The customer switched optimisation on for one print and off for
    // another whose picture optimises by default.
    const BRPrintsCartItemPtr first = m_cart->prints().first();
    const BRPrintsCartItemPtr second = m_cart->prints().last();
    const QString on = QStringLiteral("/pictures/10x15-0.jpg");
    const QString off = QStringLiteral("/pictures/13x18-1.jpg");
    for (const auto &[item, path, value] : {std::tuple{first, on, true}, std::tuple{second, off, false}}) {
        item->addImage(path, 1);
        item->setPrintInfo(LMPrintInfo::printInfoWithName(QStringLiteral("p"), item->format(), LMPrintOperationCrop,
                                                          {{LMPrintInfoOptimizationKey, value}}),
                           path);
    }
    DODICore core;
    core.setSessionID(QStringLiteral("S-42"));
    core.setOrderImageFolder(m_folder);
    Error error;
    const std::optional<QString> body = core.LM_orderdeclarationBodyForCart(*m_cart, kHead, kFooter, {}, false, &error);
    QVERIFY(body);
    QVERIFY(body->contains(QStringLiteral("pos=\"0\" optimize=\"1\"")));
    QVERIFY(body->contains(QStringLiteral("pos=\"4\" optimize=\"0\"")));
    QCOMPARE(body->count(QStringLiteral("optimize=\"1\"")), 1);
}

// The lab tells papers apart by their articles: a print on a paper with an
// article of its own is declared as that article, the others as the format.
void tst_DODIOrderDeclaration::paperOfItsOwnArticleIsDeclaredAsIt()
{
    fillCart(QStringLiteral("prints"));
    const BRPrintsCartItemPtr tens = m_cart->prints().first();
    // Glossy gets no article and matte gets one. The print info names a paper by its display name,
    // braces included, so the dispname attributes must equal the values used in the loop below.
    node(tens->product(), QStringLiteral("glossy"))->setAttribute(QStringLiteral("dispname"), QStringLiteral("{glossy}"));
    node(tens->product(), QStringLiteral("matte"), QStringLiteral("art-10x15-matte"))
        ->setAttribute(QStringLiteral("dispname"), QStringLiteral("{matte}"));
    for (const auto &[path, paper] : {std::pair{QStringLiteral("/pictures/10x15-1.jpg"), QStringLiteral("{matte}")},
                                      std::pair{QStringLiteral("/pictures/10x15-2.jpg"), QStringLiteral("{glossy}")}}) {
        tens->addImage(path, 1);
        tens->setPrintInfo(LMPrintInfo::printInfoWithName(QStringLiteral("p"), tens->format(), LMPrintOperationCrop,
                                                          {{LMPrintInfoPaperTypeKey, paper}}),
                           path);
    }
    DODICore core;
    core.setSessionID(QStringLiteral("S-42"));
    core.setOrderImageFolder(m_folder);
    Error error;
    const std::optional<QString> body = core.LM_orderdeclarationBodyForCart(*m_cart, kHead, kFooter, {}, false, &error);
    QVERIFY(body);
    // Picture 1 is on matte and is declared with the paper's article; picture 2 is on glossy and
    // falls back to the article of the format. The discount level is 0 because no options are
    // passed.
    QVERIFY2(body->contains(QStringLiteral("art_id=\"art-10x15-matte\" discount_level=\"0\" pos=\"1\"")), qPrintable(*body));
    QCOMPARE(body->count(QStringLiteral("art-10x15-matte")), 1);
    QVERIFY(body->contains(QStringLiteral("art_id=\"art-10x15\" discount_level=\"0\" pos=\"2\"")));
}

void tst_DODIOrderDeclaration::refusals_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("product");
    QTest::newRow("a designed item without order images") << "designed, no image" << "mug";
    QTest::newRow("a print format without an article") << "prints, no article" << "9x13";
}

// Each row has one product that cannot be declared, and the error has to name it. In the prints
// row six valid prints come before the bad one, so the zero total at the end also shows that a
// refusal keeps nothing of the sizes already seen.
void tst_DODIOrderDeclaration::refusals()
{
    QFETCH(QString, kind);
    QFETCH(QString, product);
    if (kind == QLatin1String("designed, no image")) {
        designedCart(0);
        // Replaces the empty list with a single null record: having an entry in the list is not
        // enough, there must be a real image.
        m_cart->items().first()->setOrderImages({orderimages::nullRecord()});
    } else {
        printsCart();
        const auto item = BRPrintsCartItem::create();
        const BRProductPtr format = node(m_root, product);
        m_cart->addPrintObject(format);
        m_cart->prints().last()->setOrderImages({orderimages::record(QStringLiteral("/p.jpg"), m_folder + QStringLiteral("/p0.jpg"))});
    }
    DODICore core;
    core.setOrderImageFolder(m_folder);
    Error error;
    const std::optional<QString> body = core.LM_orderdeclarationBodyForCart(*m_cart, kHead, kFooter, {}, false, &error);
    QVERIFY(!body);
    QCOMPARE(error.domain(), LMError::Domain);
    QCOMPARE(error.code(), int(LMErrorOrderProductNotDeclarable));
    QVERIFY2(error.localizedRecoverySuggestion().contains(product), qPrintable(error.localizedRecoverySuggestion()));
    QCOMPARE(core.totalFilesize(), qint64(0));
}

void tst_DODIOrderDeclaration::designedProductGroups_data()
{
    QTest::addColumn<QString>("group");
    QTest::addColumn<int>("images");
    QTest::addColumn<QString>("golden");
    // All groups share the two fixtures that goldenBodies also uses, so the body must not vary
    // with the group. Regenerating those fixtures for one group changes the expectation for the
    // rest.
    for (const char *group : {"Voriraza", "Rivozovo", "PhotoCards", "Cards", "Canvas"}) {
        QTest::addRow("%s, one image", group) << QString::fromLatin1(group) << 1 << "designed-one";
        QTest::addRow("%s, two images", group) << QString::fromLatin1(group) << 2 << "designed-two";
    }
}

// Every group of designed products is declared alike, so cards and canvas
// carry their order images as the gifts do.
void tst_DODIOrderDeclaration::designedProductGroups()
{
    QFETCH(QString, group);
    QFETCH(int, images);
    QFETCH(QString, golden);
    designedCart(images, group);
    DODICore core;
    core.setSessionID(QStringLiteral("S-42"));
    core.setOrderCountryCode(QStringLiteral("de"));
    core.setOrderImageFolder(m_folder);
    Error error;
    const std::optional<QString> body =
        core.LM_orderdeclarationBodyForCart(*m_cart, kHead, kFooter, {{DODIDiscountLevel, QStringLiteral("2")}}, false, &error);
    QVERIFY2(body, qPrintable(error.localizedDescription()));
    const QString path = testsupport::fixturePath(QStringLiteral("dodi/declaration/%1.xml").arg(golden));
    QCOMPARE(*body, QString::fromUtf8(testsupport::readFile(path)));
    // For two images the item holds three records, and the null one in the middle must not add a
    // file name.
    QCOMPARE(core.declaredFileNames().size(), images);
}

void tst_DODIOrderDeclaration::cartWithoutPositionsIsRefused_data()
{
    QTest::addColumn<QString>("group");
    QTest::addColumn<bool>("withItem");
    QTest::addColumn<bool>("forCD");
    QTest::newRow("a group the lab has no positions for") << "Gifts" << true << false;
    QTest::newRow("the same on a disc order") << "Gifts" << true << true;
    QTest::newRow("no group") << "" << true << false;
    QTest::newRow("designed products, no items") << "PhotoCards" << false << false;
    QTest::newRow("calendars, no items") << "Calendars" << false << false;
    QTest::newRow("prints, nothing to print") << "Prints" << false << false;
}

// Covers carts that yield no position at all, either because of the group or because nothing is in
// them. Unlike in refusals there is no single product to blame, so the full general sentence is
// compared.
void tst_DODIOrderDeclaration::cartWithoutPositionsIsRefused()
{
    QFETCH(QString, group);
    QFETCH(bool, withItem);
    QFETCH(bool, forCD);
    if (withItem)
        designedCart(1, group);
    // Needed for the rows without an item, where designedCart has not set the group.
    m_cart->setGroup(group);
    DODICore core;
    core.setOrderImageFolder(m_folder);
    Error error;
    const std::optional<QString> body = core.LM_orderdeclarationBodyForCart(*m_cart, kHead, kFooter, {}, forCD, &error);
    QVERIFY(!body);
    QCOMPARE(error.domain(), LMError::Domain);
    QCOMPARE(error.code(), int(LMErrorOrderProductNotDeclarable));
    QCOMPARE(error.localizedRecoverySuggestion(), QStringLiteral("The lab cannot take this product. The order was not sent."));
    QCOMPARE(core.totalFilesize(), qint64(0));
    QVERIFY(core.declaredFileNames().isEmpty());
}

void tst_DODIOrderDeclaration::declaresTheCartToTheLab_data()
{
    QTest::addColumn<bool>("forCD");
    QTest::newRow("online order") << false;
    QTest::newRow("disc order") << true;
}

// Sends the declaration through the request itself, once per order type, and then checks what was
// received. The disc order returns a text and a payment number, the online order the total size of
// 75 bytes. Only the online body carries the archive attribute, once for each of the six files.
void tst_DODIOrderDeclaration::declaresTheCartToTheLab()
{
    QFETCH(bool, forCD);
    printsCart();
    const std::unique_ptr<DODICore> core = labCore(QStringLiteral("declaration"));
    core->setOrderImageFolder(m_folder);
    Error error;
    QString orderID;
    QString startTag;
    if (forCD) {
        QString paymentNo;
        const std::optional<QByteArray> text =
            core->cdorderdeclarationForCart(*m_cart, kHead, kFooter, {}, &orderID, &paymentNo, &error);
        QVERIFY2(text, qPrintable(error.localizedDescription()));
        QVERIFY(text->contains("Files: 6"));
        QVERIFY(!paymentNo.isEmpty());
        QVERIFY(!receivedBody(QStringLiteral("declaration"), &startTag).contains(QStringLiteral("archive=")));
    } else {
        QCOMPARE(core->orderdeclarationForCart(*m_cart, kHead, kFooter, {}, &orderID, &error), qint64(75));
        const QString body = receivedBody(QStringLiteral("declaration"), &startTag);
        QCOMPARE(body.count(QStringLiteral("archive=\"0\"")), 6);
    }
    QVERIFY(startTag.contains(forCD ? QStringLiteral("<cdorderdeclaration_request") : QStringLiteral("<orderdeclaration_request")));
    QVERIFY(!orderID.isEmpty());
    // The lab asks for the first declared file.
    QString uploadID, url, file;
    // Must follow the declaration on the same core. The reported file is the bare name of the
    // first print, although its record was made from the path returned by orderFile.
    QCOMPARE(core->uploadctrl_request(QStringLiteral("start"), &uploadID, &url, &file, QString(), nullptr, nullptr, &error), 0);
    QCOMPARE(file, QStringLiteral("p0.jpg"));
}

QTEST_MAIN(tst_DODIOrderDeclaration)
#include "tst_DODIOrderDeclaration.moc"
