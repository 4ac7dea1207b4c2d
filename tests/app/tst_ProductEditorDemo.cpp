// The product editor on the demo edition, as a customer meets it: the desk
// calendar opens on its first variant with its months beside it, thirteen
// pictures dragged from the browser's grid onto its title page fill the
// title and the twelve months,
// and it goes into the cart; the postcard takes a picture, keeps it in its
// larger size and follows into the cart. Each reaches the fake lab through
// the cart screen and the order wizard's pages. The editors and the alerts
// are grabbed in English and German into the build folder's "screenshots".
#include <QtTest>

#include <QCryptographicHash>
#include <QDateTime>
#include <QDialog>
#include <QDirIterator>
#include <QLabel>
#include <QListView>
#include <QPushButton>

#include "app/AppController.h"
#include "app/CartDisplayAdapter.h"
#include "app/ProductDisplayAdapter.h"
#include "browser/BRImageView.h"
#include "chrome/LMMainButton.h"
#include "chrome/LMPopUpButton.h"
#include "designer/BRDPhotoElement.h"
#include "designview/BRDView.h"
#include "editors/ProductDisplay.h"
#include "model/cart/BRCartItem.h"
#include "model/cart/BRShoppingCart.h"
#include "model/product/BRProduct.h"
#include "model/product/LMPageModel.h"
#include "model/protocol/LMProtocolController.h"
#include "order/LMAbortedPage.h"
#include "order/LMFinishedPage.h"
#include "order/LMOrderFolder.h"
#include "order/LMOrderUpload.h"
#include "order/LMOverviewPage.h"
#include "order/ShoppingCartDisplay.h"
#include "platform/Error.h"
#include "protocols/dodi/BRXTCIData.h"
#include "protocols/dodi/DODICore.h"
#include "protocols/dodi/DODIProtocol.h"
#include "support/FakeLab.h"
#include "prints/PrintsTestSupport.h"

#include "designview/DropTestSupport.h"

#include "DemoLabOrder.h"
#include "DemoLabWindow.h"
#include "WizardLabOrder.h"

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
    static QPoint pointOnCell(BRImageView *grid, int index)
    {
        return (grid->cellRectForCellAtIndex(index).center() - QPointF(0, grid->visibleRect().y())).toPoint();
    }
    // Selects the family's row in the shown list and opens it with Return.
    void openRow(ProductDisplay *display, const QString &id);
    // The cart screen's order button, the wizard's pages from the log-in to
    // the summary, the upload: the lab's new order holds each order image
    // byte for byte.
    void orderThroughTheWizard(int expectedImages);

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
    // The start shows the prints: the product screen is made when first shown.
    QVERIFY(!adapter->isBuilt());
    BRShoppingCart *cart = BRShoppingCart::sharedShoppingCart();

    // The desk calendar: its months beside the editor, the first variant.
    m_window.clickCategory(QStringLiteral("Calendars"));
    QVERIFY(adapter->isBuilt());
    ProductDisplay *display = adapter->display();
    openRow(display, QStringLiteral("DeskCalendar"));
    QCOMPARE(controller->displayMode(), int(AppController::CalendarEditor));
    QCOMPARE(display->ListDisplay::selectedProduct()->productID(), QStringLiteral("January"));
    LMPageController *pages = display->pageController();
    QCOMPARE(pages->numberOfRowsInTableView(), 13);
    QCOMPARE(display->pagesView()->parentWidget(), controller->mainRightView());
    QCOMPARE(display->detailView()->parentWidget(), controller->mainCenterView());
    // The order and back buttons under the months where both fit there
    // whole, else under the page.
    QWidget *toolbar = display->orderButton()->parentWidget();
    QVERIFY(toolbar == display->pagesToolbar() || toolbar == display->detailToolbar());
    QCOMPARE(display->backButton()->parentWidget(), toolbar);
    QVERIFY(toolbar->rect().contains(display->orderButton()->geometry()));
    QVERIFY(toolbar->rect().contains(display->backButton()->geometry()));

    // Thirteen pictures selected in the browser and dragged onto the title
    // page's picture fill the title and the months.
    const QString folder = m_pictures.path() + QStringLiteral("/months-") + language;
    QVERIFY(QDir().mkpath(folder));
    for (int i = 0; i < 13; ++i)
        printstest::scenicPicture(folder, QStringLiteral("month%1").arg(i, 2, 10, QLatin1Char('0')), QSize(1600, 1000),
                                  QColor::fromHsv(i * 27, 150, 200));
    BRImageView *grid = m_window.showFolder(folder, 13);
    QVERIFY(grid);
    // The first picture clicked, the next twelve added with Shift and the arrow key.
    grid->repaint();
    QTest::mouseClick(grid, Qt::LeftButton, {}, pointOnCell(grid, 0));
    for (int i = 1; i < 13; ++i)
        QTest::keyClick(grid, Qt::Key_Right, Qt::ShiftModifier);
    QCOMPARE(grid->selectedIndexes().size(), size_t(13));
    BRDView *editor = display->designView();
    const BRDElementPtr titleFrame = editor->rootElement()->childrenWithType(BRDElement::PictureType, true).first();
    const QRectF frameRect = editor->renderer()->drawingRectForElement(*titleFrame, editor->rootElement().get(), *editor);
    droptest::DragSession fromGrid(editor, grid->dragPayload());
    QVERIFY(fromGrid.data()->hasFormat(BRImageView::PasteboardType));
    const std::optional<QTransform> shown = editor->manipulator()->printTransform();
    QVERIFY(fromGrid.dropAt(shown ? shown->map(frameRect.center()) : frameRect.center()));
    for (int page = 0; page < 13; ++page)
        QCOMPARE(filledPhotos(pages->pageModel()->designForPage(page)).size(), 1);
    QTest::mouseClick(pages->tableView()->viewport(), Qt::LeftButton, {},
                      pages->tableView()->visualRect(pages->tableView()->model()->index(1, 0)).center());
    QTest::qWait(400);
    save(controller->mainWindow(), language + QStringLiteral("-calendar"));
    QTest::mouseClick(display->orderButton(), Qt::LeftButton);
    QCOMPARE(cart->items().size(), 1);
    QCOMPARE(controller->displayMode(), int(AppController::ShoppingCart));
    orderThroughTheWizard(13);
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
    // The calendar left the cart with its order.
    QCOMPARE(cart->items().size(), 0);
    const QString photo = printstest::scenicPicture(m_pictures.path(), QStringLiteral("card"), QSize(1800, 1200),
                                                    QColor(60, 140, 90));
    QVERIFY(display->designView()->addImages({photo}, nullptr));
    // The demo's lab receives a card's picture and no words: the card offers none.
    QVERIFY(display->rootDesign()->childrenWithType(BRDElement::LabelType, true).isEmpty());
    LMPopUpButton *size = display->optionsView()->buttons().first();
    size->setFocus();
    QTest::keyClick(size, Qt::Key_Down);
    QCOMPARE(display->ListDisplay::selectedProduct()->productID(), QStringLiteral("A5"));
    QCOMPARE(filledPhotos(display->rootDesign()).first()->imagePath(), photo);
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

    // The demo's lab takes cards and calendars in orders of their own; the
    // calendar was sent, so the card goes into the cart without a question.
    const qsizetype asked = m_window.alerts->alerts.size();
    QTest::mouseClick(display->orderButton(), Qt::LeftButton);
    QCOMPARE(m_window.alerts->alerts.size(), asked);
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
    orderThroughTheWizard(1);
}

void tst_ProductEditorDemo::orderThroughTheWizard(int expectedImages)
{
    int images = -1;
    wizardorder::orderTheCart(m_window, &images);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(images, expectedImages);
}

QTEST_MAIN(tst_ProductEditorDemo)
#include "tst_ProductEditorDemo.moc"
