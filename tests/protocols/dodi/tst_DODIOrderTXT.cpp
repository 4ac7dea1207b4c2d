// The order text of a disc order, compared with golden files.
#include "OrderTestSupport.h"

#include "protocols/dodi/DODICore.h"
#include "protocols/dodi/DODIProtocol.h"

#include "core/BRPreferences.h"
#include "designer/BRBook.h"
#include "images/BRImage.h"
#include "images/BRImagePool.h"
#include "model/cart/BRPrintsCartItem.h"
#include "model/cart/BRShoppingCart.h"
#include "model/cart/LMBookCartItem.h"
#include "model/cart/LMOrderImages.h"
#include "model/product/BRProductBookAdapter.h"
#include "model/protocol/TMSProtocol.h"

#include <QRegularExpression>
#include <QtTest>

using namespace ordertest;

namespace {

// The lab's lines of a product, as its article element carries them.
void giveOrderLines(const BRProductPtr &product, const QString &head, const QStringList &lines)
{
    // The head and the line texts go into the XML as they are, without escaping. Callers must pass
    // text that is valid inside an attribute or an element.
    QString xml = QStringLiteral("<article><order_txt_lines head=\"%1\">").arg(head);
    for (const QString &text : lines)
        xml += QStringLiteral("<line>%1</line>").arg(text);
    xml += QStringLiteral("</order_txt_lines></article>");
    // The parsed tree is a wrapper around the document, so the article element has to be fetched
    // from it by name before the product's protocol data can take it.
    product->protocolData()->setXMLTree(XMLTree::treeWithData(xml.toUtf8())->childNamed(QStringLiteral("article")));
}

} // namespace

// Golden-file test for the text that goes with a disc order. Before each row init() builds an
// empty cart, a protocol and a product root. One of the four order methods then fills them, and
// goldenTexts() turns the cart into text and compares it with a stored file. paymentLines() needs
// no cart and checks only the end of the header.
class tst_DODIOrderTXT : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void goldenTexts_data();
    void goldenTexts();
    void paymentLines_data();
    void paymentLines();

private:
    void calendarOrder();
    void photoBookOrder();
    void designedOrder(const QString &group);
    void printsOrder();

    std::unique_ptr<TemporaryHome> m_home;
    std::unique_ptr<BRShoppingCart> m_cart;
    std::unique_ptr<DODIProtocol> m_protocol;
    // Each order method hangs its own group and product nodes below this root, which init()
    // replaces for every row.
    BRProductPtr m_root;
};

void tst_DODIOrderTXT::init()
{
    // The temporary home comes first, because the order methods build their picture paths from it.
    m_home = std::make_unique<TemporaryHome>();
    m_cart = std::make_unique<BRShoppingCart>();
    m_protocol = std::make_unique<DODIProtocol>();
    // No protocol configuration is loaded in this test, so the key account is set on the core by
    // hand.
    m_protocol->core().setKeyAccount(QStringLiteral("1003"));
    m_root = node(nullptr, QStringLiteral("root"));
}

void tst_DODIOrderTXT::cleanup()
{
    // Taken down in the reverse order of init(), so the folder goes only after the protocol and
    // the cart.
    m_protocol.reset();
    m_cart.reset();
    m_home.reset();
}

// Credit card with a payment number, a coupon worth 0, an address whose
// street carries a line break, and a calendar of a one-digit month.
void tst_DODIOrderTXT::calendarOrder()
{
    m_protocol->setPickupLocationID(QStringLiteral("4711"));
    // The second part of the street has the shape of a KEY=value line of its own. The golden file
    // therefore pins how a line break inside a value is written.
    m_protocol->setShippingAddress({{QStringLiteral("firstname"), QStringLiteral("Anna")},
                                    {QStringLiteral("lastname"), QStringLiteral("Berg")},
                                    {QStringLiteral("street"), QStringLiteral("Main St. 1\r\nFLOOR=3")},
                                    {QStringLiteral("zip"), QStringLiteral("20095")},
                                    {QStringLiteral("city"), QStringLiteral("Hamburg")},
                                    {QStringLiteral("iso_country"), QStringLiteral("DE")}});
    m_protocol->setPaymentType(1);
    m_protocol->setPaymentNo(QStringLiteral("P-77"));
    m_protocol->setCouponCode(QStringLiteral("ZERO"));
    m_protocol->setUsesCoupon(true);
    m_cart->setGroup(TMSProductCalendars);
    // The period is a level of its own between the group and the article: Calendars, then 7-2027,
    // then wall.
    const BRProductPtr period = node(node(m_root, TMSProductCalendars), QStringLiteral("7-2027"));
    const auto item = BRCartItem::create();
    item->setProduct(node(period, QStringLiteral("wall"), QStringLiteral("art-cal")));
    giveOrderLines(item->product(), QStringLiteral("[CALENDAR]"), {QStringLiteral("ARTICLE=300"), QStringLiteral("FORMAT=A3")});
    item->setCount(2);
    const QString pictures = m_home->path() + QStringLiteral("/pictures/");
    item->setDesign(designOf({picture(pictures + QStringLiteral("a.jpg")), picture(pictures + QStringLiteral("b.jpg"))}));
    m_cart->addItem(item);
}

void tst_DODIOrderTXT::photoBookOrder()
{
    m_cart->setGroup(TMSProductPhotoBooks);
    const BRProductPtr a4 = node(node(m_root, TMSProductPhotoBooks), QStringLiteral("A4"));
    const BRProductPtr book48 = node(a4, QStringLiteral("A4-48"), QStringLiteral("art-book"));
    // The page count is set on the 48-page product, while the book below is made from the colour
    // variant derived from it.
    book48->protocolData()->setParameters({{QStringLiteral("book_pages_max"), QStringLiteral("48")}});
    const BRProductPtr petrol = colourVariant(book48, QStringLiteral("$0099CC"));

    const QString pictures = m_home->path() + QStringLiteral("/pictures/");
    const BRDElementPtr design = BRDElement::create();
    design->setType(BRDElement::PhotobookType);
    // With a cover colour the first side's background is left out.
    const BRDElementPtr cover = addSide(design, picture(pictures + QStringLiteral("7.jpg")));
    // The fractions show how lengths become whole numbers: 40.6 gives 41 when rounded and 40 when
    // cut off, and 50.9 gives 51 or 50.
    addFrame(cover, QPointF(40.6, 30.2), QSizeF(50.9, 40), picture(pictures + QStringLiteral("a.jpg")));
    // A quarter turn, with the angle in radians. Turned like this, a frame of 50 by 40 covers an
    // area of 40 by 50.
    addFrame(cover, QPointF(150, 30), QSizeF(50, 40), picture(pictures + QStringLiteral("b.jpg")), float(M_PI / 2));
    // The title holds a line break and an ampersand, two characters that a text made of lines or
    // of markup can't simply copy. Font, bold and underline are set as well, so the golden file
    // covers a styled label next to the plain one on the inner side.
    const auto title = addLabel(cover, QStringLiteral("Summer \nat sea & sun"), QPointF(100, 80));
    title->setFontName(QStringLiteral("Courier New"));
    title->setBold(true);
    title->setUnderline(true);
    const BRDElementPtr inner = addSide(design, picture(pictures + QStringLiteral("117.jpg")), 130);
    addFrame(inner, QPointF(50, 50), QSizeF(60, 40), picture(pictures + QStringLiteral("c.jpg")));
    addLabel(inner, QStringLiteral("plain"), QPointF(100, 50))->setAlignment(BRDTextElement::RightAlignment);

    const BRBookPtr book = BRBook::create();
    book->BR_setProduct(BRProductBookAdapter::adapterForProduct(petrol));
    book->setPhotoBookElement(design);
    const auto item = LMBookCartItem::create();
    item->setBook(book);
    item->setCount(1);
    QVariantList records;
    int n = 0;
    // The records are made from the photo elements of the item's own order book, not from the
    // design built above, because each record is given the element it belongs to. The file names
    // count up in the order of this list: 0_0.jpg, 0_1.jpg and so on. A change in that order
    // changes the golden text.
    for (const BRDPhotoElementPtr &photo : item->orderBook()->photoBookElement()->allPhotoElements())
        records << orderimages::record(photo->imagePath(), QStringLiteral("0_%1.jpg").arg(n++), photo);
    item->setOrderImages(records);
    m_cart->addItem(item);
}

void tst_DODIOrderTXT::designedOrder(const QString &group)
{
    m_cart->setGroup(group);
    const BRProductPtr mug = node(node(m_root, group), QStringLiteral("mug"), QStringLiteral("art-mug"));
    const QString pictures = m_home->path() + QStringLiteral("/pictures/");
    const QStringList three{picture(pictures + QStringLiteral("a.jpg")), picture(pictures + QStringLiteral("b.jpg")),
                            picture(pictures + QStringLiteral("c.jpg"))};
    // Picture and copy counts grow together: the first item has a.jpg once, the second a.jpg and
    // b.jpg twice, the third all three pictures three times. All items share one product, so the
    // text must keep them apart by item.
    for (int i = 0; i < 3; ++i) {
        const auto item = BRCartItem::create();
        item->setProduct(mug);
        item->setCount(i + 1);
        item->setDesign(designOf(three.mid(0, i + 1)));
        m_cart->addItem(item);
    }
}

// Delivery by mail (no customer id, no delivery line), paid on invoice at pickup.
void tst_DODIOrderTXT::printsOrder()
{
    m_protocol->attributes()->insert(DODIDeliveryType, QStringLiteral("1"));
    m_protocol->setPaymentType(0);
    m_cart->setGroup(TMSProductPrints);
    const BRProductPtr format = node(node(m_root, TMSProductPrints), QStringLiteral("10x15"), QStringLiteral("art-10x15"));
    giveOrderLines(format, QStringLiteral("[PRINT]"), {QStringLiteral("ARTICLE=1015")});
    m_cart->addPrintObject(format);
    // addPrintObject() has just put the prints item into the cart. first() relies on that, as it
    // must not be called on an empty list.
    const BRPrintsCartItemPtr item = m_cart->prints().first();
    const QString pictures = m_home->path() + QStringLiteral("/pictures/");
    item->addImage(picture(pictures + QStringLiteral("a.jpg")), 2);
    item->addImage(picture(pictures + QStringLiteral("b.jpg")), 1);
    // Without a setting of its own, a print follows its picture's optimisation.
    BRImagePool::pool()->imageForPath(pictures + QStringLiteral("b.jpg"))->setAppliesOptimization(true);
    QVariantMap first = orderimages::record(pictures + QStringLiteral("a.jpg"), QStringLiteral("/order/p0.jpg"));
    // The count is entered by hand and has to agree with the number given to addImage() above: 2
    // for a.jpg and 1 for b.jpg.
    first.insert(QStringLiteral("count"), 2);
    QVariantMap second = orderimages::record(pictures + QStringLiteral("b.jpg"), QStringLiteral("/order/p1.jpg"));
    second.insert(QStringLiteral("count"), 1);
    item->setOrderImages({first, second});
}

void tst_DODIOrderTXT::goldenTexts_data()
{
    QTest::addColumn<QString>("kind");
    // True for the rows whose order text is asked for with an upload result at hand; the others
    // pass an invalid variant.
    QTest::addColumn<bool>("afterUpload");
    QTest::newRow("calendar") << "calendar" << true;
    QTest::newRow("photobook") << "photobook" << false;
    QTest::newRow("designed") << "designed" << false;
    // Cards and canvas are designed products too: the same lines.
    QTest::newRow("cards") << "designed:PhotoCards" << false;
    // The part before the colon names the golden file and the part after it the product group.
    // This row thus orders from Canvas and is compared with designed.txt.
    QTest::newRow("canvas") << "designed:Canvas" << false;
    QTest::newRow("prints") << "prints" << true;
}

void tst_DODIOrderTXT::goldenTexts()
{
    QFETCH(QString, kind);
    QFETCH(bool, afterUpload);
    if (kind == QLatin1String("calendar"))
        calendarOrder();
    else if (kind == QLatin1String("photobook"))
        photoBookOrder();
    else if (kind.startsWith(QLatin1String("designed")))
        designedOrder(kind.contains(u':') ? kind.section(u':', 1) : TMSProductVoriraza);
    else
        printsOrder();
    // The third argument is the only difference between the two moments: a valid variant after the
    // upload, an invalid one before it.
    QString text = m_protocol->orderTXTWithCart(*m_cart, QString(), afterUpload ? QVariant(QStringLiteral("done")) : QVariant(), nullptr);

    // The time, the edition's name and the test's folder vary; the rest is compared whole.
    text.replace(m_home->path(), QStringLiteral("(home)"));
    static const QRegularExpression dateTime(QStringLiteral("\r\nDATETIME=\\d{14}\r\n"));
    // Checked before the replacement, because replace() does nothing when the pattern is missing.
    // A lost or misshapen line then fails here with a clear cause instead of as a difference in
    // the whole text.
    QVERIFY(text.contains(dateTime));
    text.replace(dateTime, QStringLiteral("\r\nDATETIME=(now)\r\n"));
    const QString name = QStringLiteral("\r\nSOFTWARENAME=%1\r\n").arg(BRPreferences::preferences()->productTitleLong());
    QVERIFY(text.contains(name));
    text.replace(name, QStringLiteral("\r\nSOFTWARENAME=(edition)\r\n"));
    // Each line must end in a carriage return and a line feed together. The first half of the
    // pattern finds a line feed without its carriage return, as in "a\nb", the second a carriage
    // return followed by something else.
    QVERIFY(!text.contains(QRegularExpression(QStringLiteral("[^\r]\n|\r[^\n]"))));

    // section() keeps what stands before the colon, so "designed:PhotoCards" and "designed" both
    // lead to designed.txt.
    const QString path = testsupport::fixturePath(QStringLiteral("dodi/ordertxt/%1.txt").arg(kind.section(u':', 0, 0)));
    // With the variable set, the file is written first and then read back, so the comparison below
    // says nothing about correctness. Look at the changed files by hand and run again without the
    // variable. The three designed rows write the same file, and the last of them wins.
    if (qEnvironmentVariableIsSet("LUMARO_WRITE_GOLDEN"))
        testsupport::writeFile(path, text.toUtf8());
    QCOMPARE(text, QString::fromUtf8(testsupport::readFile(path)));
}

void tst_DODIOrderTXT::paymentLines_data()
{
    QTest::addColumn<int>("paymentType");
    QTest::addColumn<QString>("lines");
    QTest::newRow("at pickup") << 0 << "METHOD=RE\r\nSTATUS=00\r\n";
    QTest::newRow("credit card") << 1 << "METHOD=CC\r\nSTATUS=00\r\n";
    QTest::newRow("direct debit") << 2 << "METHOD=LE\r\nSTATUS=00\r\n";
    // Types 0 and 3 share the method RE and differ only in the status, so both lines are needed to
    // tell them apart.
    QTest::newRow("invoice, which a disc order never has") << 3 << "METHOD=RE\r\nSTATUS=10\r\n";
    // An unknown type keeps the METHOD line and leaves its value empty; the line is not dropped.
    QTest::newRow("no method of the lab's") << 7 << "METHOD=\r\nSTATUS=00\r\n";
}

void tst_DODIOrderTXT::paymentLines()
{
    QFETCH(int, paymentType);
    QFETCH(QString, lines);
    m_protocol->setPaymentType(paymentType);
    // endsWith() also pins the place of the block: nothing may follow the payment lines in the
    // header.
    QVERIFY(m_protocol->orderTXTHeaderForOrder(QVariant()).endsWith(QStringLiteral("[PAYMENT]\r\n") + lines));
}

// Labels with fonts and pictures are part of these orders, so the test takes the main macro that
// sets up a GUI application where Qt Gui is linked.
QTEST_MAIN(tst_DODIOrderTXT)
#include "tst_DODIOrderTXT.moc"
