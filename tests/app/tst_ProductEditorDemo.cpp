// The product editor on the demo edition, as a customer meets it: the desk
// calendar opens on its first variant with its months beside it, thirteen
// pictures dropped on its title page fill the title and the twelve months,
// and it goes into the cart; the postcard takes a picture and a line of text,
// keeps both in its larger size and follows into the cart. Each reaches the
// fake lab as the order wizard sends it. The editors, the
// text sheet and the alerts are grabbed in English and German into the
// build folder's "screenshots".
#include <QtTest>

#include <QCryptographicHash>
#include <QDateTime>
#include <QDialog>
#include <QDirIterator>
#include <QLabel>
#include <QListView>
#include <QPushButton>

#include "app/AppController.h"
#include "app/ProductDisplayAdapter.h"
#include "chrome/LMLimitingTextField.h"
#include "chrome/LMPopUpButton.h"
#include "designer/BRDPhotoElement.h"
#include "designer/BRDTextElement.h"
#include "designview/BRDView.h"
#include "editors/ProductDisplay.h"
#include "model/cart/BRCartItem.h"
#include "model/cart/BRShoppingCart.h"
#include "model/product/BRProduct.h"
#include "model/product/LMPageModel.h"
#include "model/protocol/LMProtocolController.h"
#include "model/protocol/TMSProtocolDelegate.h"
#include "platform/Error.h"
#include "protocols/dodi/BRXTCIData.h"
#include "protocols/dodi/DODICore.h"
#include "protocols/dodi/DODIProtocol.h"
#include "support/FakeLab.h"
#include "prints/PrintsTestSupport.h"

#include "DemoLabOrder.h"
#include "DemoLabWindow.h"

namespace {
QList<BRDPhotoElementPtr> filledPhotos(const BRDElementPtr &design)
{
    QList<BRDPhotoElementPtr> photos;
    for (const BRDPhotoElementPtr &photo : design->allPhotoElements()) {
        if (!photo->isEmpty() && !photo->imagePath().startsWith(QStringLiteral("{Data")))
            photos << photo;
    }
    return photos;
}
} // namespace

class tst_ProductEditorDemo : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void calendarAndPostcardIntoTheCart_data();
    void calendarAndPostcardIntoTheCart();

private:
    void save(QWidget *widget, const QString &name) { m_window.save(widget, QStringLiteral("producteditor-") + name); }
    // Selects the family's row in the shown list and opens it with Return.
    void openRow(ProductDisplay *display, const QString &id);
    // Logs in, writes the order images, declares and uploads the cart as the
    // order wizard does; the lab must hold each order image byte for byte.
    void orderAtTheLab(int expectedImages);

    DemoLabWindow m_window;
    QTemporaryDir m_pictures;
};

void tst_ProductEditorDemo::initTestCase()
{
    m_window.prepare(QStringLiteral("producteditor"));
}

void tst_ProductEditorDemo::cleanup()
{
    m_window.stop();
}

void tst_ProductEditorDemo::calendarAndPostcardIntoTheCart_data()
{
    QTest::addColumn<QString>("language");
    QTest::newRow("English") << QStringLiteral("English");
    QTest::newRow("German") << QStringLiteral("de");
}

void tst_ProductEditorDemo::openRow(ProductDisplay *display, const QString &id)
{
    int row = -1;
    for (int i = 0; i < display->productList().size(); ++i) {
        if (display->productList().at(i)->productID() == id)
            row = i;
    }
    QVERIFY2(row >= 0, qPrintable(id));
    QListView *table = display->tableView();
    table->selectionModel()->setCurrentIndex(table->model()->index(row, 0), QItemSelectionModel::ClearAndSelect);
    table->setFocus();
    QTest::keyClick(table, Qt::Key_Return);
}

void tst_ProductEditorDemo::calendarAndPostcardIntoTheCart()
{
    QFETCH(QString, language);
    m_window.start(language, qEnvironmentVariable("LUMARO_BUNDLE"));
    if (QTest::currentTestFailed())
        return;
    AppController *controller = m_window.controller.get();
    auto *adapter = dynamic_cast<ProductDisplayAdapter *>(controller->screens().productDisplay.get());
    QVERIFY(adapter);
    ProductDisplay *display = adapter->display();
    BRShoppingCart *cart = BRShoppingCart::sharedShoppingCart();

    // The desk calendar: its months beside the editor, the first variant.
    m_window.clickCategory(QStringLiteral("Calendars"));
    openRow(display, QStringLiteral("DeskCalendar"));
    QCOMPARE(controller->displayMode(), int(AppController::CalendarEditor));
    QCOMPARE(display->ListDisplay::selectedProduct()->productID(), QStringLiteral("January"));
    LMPageController *pages = display->pageController();
    QCOMPARE(pages->numberOfRowsInTableView(), 13);
    QCOMPARE(display->pagesView()->parentWidget(), controller->mainRightView());
    QCOMPARE(display->detailView()->parentWidget(), controller->mainCenterView());
    QCOMPARE(display->orderButton()->parentWidget(), display->pagesToolbar());

    // Thirteen pictures on the title page fill the title and the months.
    QStringList pictures;
    for (int i = 0; i < 13; ++i)
        pictures << printstest::scenicPicture(m_pictures.path(), QStringLiteral("month%1").arg(i), QSize(1600, 1000),
                                              QColor::fromHsv(i * 27, 150, 200));
    QVERIFY(display->designView()->addImages(QVariantList(pictures.cbegin(), pictures.cend()), nullptr));
    for (int page = 0; page < 13; ++page)
        QCOMPARE(filledPhotos(pages->pageModel()->designForPage(page)).size(), 1);
    QTest::mouseClick(pages->tableView()->viewport(), Qt::LeftButton, {},
                      pages->tableView()->visualRect(pages->tableView()->model()->index(1, 0)).center());
    QTest::qWait(400);
    save(controller->mainWindow(), language + QStringLiteral("-calendar"));
    QTest::mouseClick(display->orderButton(), Qt::LeftButton);
    QCOMPARE(cart->items().size(), 1);
    QCOMPARE(controller->displayMode(), int(AppController::ShoppingCart));
    orderAtTheLab(13);
    if (QTest::currentTestFailed())
        return;

    // The postcard: a picture, a line of text, the larger size.
    m_window.clickCategory(QStringLiteral("PhotoCards"));
    openRow(display, QStringLiteral("Postcard"));
    QCOMPARE(controller->displayMode(), int(AppController::ProductEditor));
    QCOMPARE(display->ListDisplay::selectedProduct()->productID(), QStringLiteral("A6"));
    QVERIFY(display->pageBox()->isHidden());
    // With nothing in it, it stays out of the cart.
    m_window.alerts->name = QStringLiteral("producteditor-") + language + QStringLiteral("-only-empty-alert");
    QTest::mouseClick(display->orderButton(), Qt::LeftButton);
    m_window.alerts->name.clear();
    QCOMPARE(cart->items().size(), 1);
    const QString photo = printstest::scenicPicture(m_pictures.path(), QStringLiteral("card"), QSize(1800, 1200),
                                                    QColor(60, 140, 90));
    QVERIFY(display->designView()->addImages({photo}, nullptr));
    const auto label = std::dynamic_pointer_cast<BRDTextElement>(
        display->rootDesign()->childrenWithType(BRDElement::LabelType, true).first());
    QCOMPARE(label->maxLength(), 40);
    display->doubleClickedElement(*display->designView(), label);
    QTRY_VERIFY(display->textPanel()->isVisible());
    display->textInputField()->selectAll();
    QTest::keyClicks(display->textInputField(), QStringLiteral("Greetings from the lake"));
    save(display->textPanel(), language + QStringLiteral("-text-sheet"));
    QTest::keyClick(display->textInputField(), Qt::Key_Return);
    QTRY_VERIFY(!display->textPanel()->isVisible());
    QCOMPARE(label->contents(), QStringLiteral("Greetings from the lake"));
    LMPopUpButton *size = display->optionsView()->buttons().first();
    size->setFocus();
    QTest::keyClick(size, Qt::Key_Down);
    QCOMPARE(display->ListDisplay::selectedProduct()->productID(), QStringLiteral("A5"));
    QCOMPARE(filledPhotos(display->rootDesign()).first()->imagePath(), photo);
    QCOMPARE(std::dynamic_pointer_cast<BRDTextElement>(
                 display->rootDesign()->childrenWithType(BRDElement::LabelType, true).first())
                 ->contents(),
             QStringLiteral("Greetings from the lake"));
    save(controller->mainWindow(), language + QStringLiteral("-postcard"));

    // A small picture: the quality badge's click cannot make it good.
    const QString small = printstest::scenicPicture(m_pictures.path(), QStringLiteral("small"), QSize(240, 160),
                                                    QColor(200, 90, 60));
    const BRDElementPtr frame = display->rootDesign()->childrenWithType(BRDElement::PictureType, true).first();
    display->designView()->addImages({small}, frame);
    const auto framed = std::dynamic_pointer_cast<BRDPhotoElement>(frame->photoElement());
    if (framed->size().isEmpty())
        framed->setSize(frame->size());
    frame->setPhotoZoom(1.2f);
    m_window.alerts->name = QStringLiteral("producteditor-") + language + QStringLiteral("-quality-alert");
    display->clickedIndicatorForElement(*display->designView(), frame);
    m_window.alerts->name.clear();
    QCOMPARE(frame->photoZoom(), 1.0f);
    QVERIFY(!m_window.alerts->alerts.isEmpty());
    display->designView()->addImages({photo}, frame);

    // The demo's lab takes cards and calendars in orders of their own: the
    // cart asks before it gives the calendar up for the card.
    const qsizetype asked = m_window.alerts->alerts.size();
    m_window.alerts->name = QStringLiteral("producteditor-") + language + QStringLiteral("-cart-group-alert");
    QTest::mouseClick(display->orderButton(), Qt::LeftButton);
    m_window.alerts->name.clear();
    QCOMPARE(m_window.alerts->alerts.size(), asked + 1);
    QCOMPARE(cart->items().size(), 1);
    QCOMPARE(cart->items().last()->product()->productID(), QStringLiteral("A5"));
    QCOMPARE(filledPhotos(cart->items().last()->design()).first()->imagePath(), photo);
    QCOMPARE(controller->displayMode(), int(AppController::ShoppingCart));
    save(controller->mainWindow(), language + QStringLiteral("-cart"));

    // The cart's Edit opens the item in the editor; the order button hands
    // the design back to the same item.
    const BRCartItemPtr item = cart->items().first();
    item->setCount(2);
    controller->cartViewEditItem(item);
    QCOMPARE(controller->displayMode(), int(AppController::ProductEditor));
    QVERIFY(display->editMode());
    QCOMPARE(display->rootDesign(), item->design());
    QTest::mouseClick(display->orderButton(), Qt::LeftButton);
    QCOMPARE(controller->displayMode(), int(AppController::ShoppingCart));
    QCOMPARE(cart->items().size(), 1);
    QCOMPARE(cart->items().first(), item);
    QCOMPARE(item->count(), 2);

    // The card goes to the lab as a designed product: its order image, byte for byte.
    orderAtTheLab(1);
}

void tst_ProductEditorDemo::orderAtTheLab(int expectedImages)
{
    auto *protocol = dynamic_cast<DODIProtocol *>(LMProtocolController::sharedController()->networkProtocol());
    QVERIFY2(protocol, "the demo edition talks DODI");
    protocol->core().setControllerURL(FakeLab::controllerURL(FakeLab::shared().http(), m_window.lab()));
    const QVariantMap customer{
        {TMSUserEmail, QStringLiteral("paul.%1@example.org").arg(QDateTime::currentMSecsSinceEpoch())},
        {TMSUserPassword, QStringLiteral("lake view")},
        {QStringLiteral("firstname"), QStringLiteral("Paul")},
        {QStringLiteral("lastname"), QStringLiteral("Brandt")},
        {QStringLiteral("street"), QStringLiteral("Seeweg 2")},
        {QStringLiteral("zip"), QStringLiteral("24103")},
        {QStringLiteral("city"), QStringLiteral("Kiel")},
        {QStringLiteral("iso_country"), QStringLiteral("DE")},
        {QStringLiteral("sec_question"), QStringLiteral("Lake?")},
        {QStringLiteral("sec_answer"), QStringLiteral("Blue")}};
    const QString orderFolder = m_pictures.path() + QStringLiteral("/order-") + QString::number(QDateTime::currentMSecsSinceEpoch());
    QVERIFY(QDir().mkpath(orderFolder));
    demolaborder::sendCart(protocol, customer, orderFolder);
    if (QTest::currentTestFailed())
        return;
    const QVariantMap order = FakeLab::shared().orders(m_window.lab()).value(protocol->orderID()).toMap();
    QStringList received;
    for (const QVariant &file : order.value(QStringLiteral("received")).toMap())
        received << file.toMap().value(QStringLiteral("sha256")).toString();
    int images = 0;
    for (QDirIterator files(orderFolder, {QStringLiteral("*.jpg")}, QDir::Files, QDirIterator::Subdirectories);
         files.hasNext();) {
        const QString path = files.next();
        ++images;
        QVERIFY2(received.contains(demolaborder::sha256(testsupport::readFile(path))), qPrintable(QFileInfo(path).fileName()));
    }
    QCOMPARE(images, expectedImages);
    QCOMPARE(received.size(), expectedImages);
    protocol->closeSession(nullptr);
}

QTEST_MAIN(tst_ProductEditorDemo)
#include "tst_ProductEditorDemo.moc"
