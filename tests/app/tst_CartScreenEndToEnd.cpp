// The cart screen as a customer uses it, on both demo editions with their
// lab protocols, against the fake lab: the cart filled (through the cart's
// own model until the prints screen lands), the "Cart" button pressed,
// counts raised and lowered with the stepper and by typing, online and disc
// order and the shipping methods switched, the totals compared with the
// lab's worked out here in cents; the cart saved as a package from the menu,
// the program started again and the package opened: the same rows, counts
// and totals.
#include <QtTest>

#include <QComboBox>
#include <QMenuBar>
#include <QToolButton>

#include <memory>

#include "app/AppController.h"
#include "app/AppStartup.h"
#include "app/CartDisplayAdapter.h"
#include "chrome/LMButton.h"
#include "chrome/LMButtonsController.h"
#include "chrome/LMButtonsView.h"
#include "chrome/LMMainButton.h"
#include "chrome/LMStepper.h"
#include "core/BRPreferences.h"
#include "core/LMLocale.h"
#include "helpers/LMExtensions.h"
#include "images/BRImagePool.h"
#include "model/cart/BRPrintsCartItem.h"
#include "model/cart/BRShoppingCart.h"
#include "model/product/BRProduct.h"
#include "model/protocol/LMProductModel.h"
#include "model/protocol/LMProtocolController.h"
#include "model/protocol/TMSProtocol.h"
#include "order/LMCartRow.h"
#include "order/LMCartView.h"
#include "order/ShoppingCartDisplay.h"
#include "platform/Bundle.h"
#include "platform/CredentialStore.h"
#include "platform/PropertyList.h"
#include "protocols/dodi/DODICore.h"
#include "protocols/dodi/DODIProtocol.h"
#include "support/FakeLab.h"
#include "support/TestSupport.h"

#include "DemoApplication.h"
#include "GrabbingPresenter.h"
#include "QuietServices.h"
#include "model/cart/CartTestSupport.h"

namespace {

// The save and open panels answer with the paths a test sets.
class PanelServices : public QuietServices
{
public:
    std::optional<QString> runOpenPanel(QWidget *, const QString &, const QStringList &) override { return openPath; }
    std::optional<QString> runSavePanel(QWidget *, const QString &, const QString &, int *) override
    {
        saveStarts << savePanelStart();
        return savePath;
    }
    QString openPath, savePath;
    // Where each save panel was to start.
    QStringList saveStarts;
};

QString money(qint64 cents)
{
    return extensions::currencyFormatter().stringFromNumber(double(float(cents) / 100.0f));
}

// What the screen shows of its rows and totals.
struct ShownCart
{
    QStringList rows;
    QStringList totals;
    bool operator==(const ShownCart &other) const = default;
};

} // namespace

class tst_CartScreenEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void dodiDemoEdition();
    void korbDemoEdition();
    void quittingWithAnUnsavedCartAsks_data();
    void quittingWithAnUnsavedCartAsks();
    void aSavedCartQuitsWithoutAQuestion();

private:
    // The program started on the bundle, its lab at the fake lab.
    bool start(const QString &bundle);
    void stop();
    ShoppingCartDisplay *display() const
    {
        return static_cast<CartDisplayAdapter *>(m_controller->screens().cartDisplay.get())->display();
    }
    void pressTheCartButton();
    void choose(QComboBox *menu, int tag);
    void typeCount(int row, int count);
    void step(int row, bool up);
    ShownCart shown() const;
    void expectTotals(qint64 products, qint64 base, qint64 shipping);
    void saveFromTheMenuAndOpenAfterARestart(const QString &bundle);
    // The home's documents folder, made.
    QString documentsFolder() const;
    QString picture(const QString &name, QSize size);

    std::unique_ptr<TemporaryHome> m_home;
    std::unique_ptr<AppController> m_controller;
    PanelServices *m_services = nullptr;
    QTemporaryDir m_dir;
    QString m_lab;
    QString m_folder;
};

void tst_CartScreenEndToEnd::initTestCase()
{
    QVERIFY2(FakeLab::shared().isRunning(), "the fake lab did not start");
    m_folder = QFileInfo(qEnvironmentVariable("LUMARO_BUNDLE")).absolutePath() + QStringLiteral("/screenshots");
    QDir().mkpath(m_folder);
}

void tst_CartScreenEndToEnd::cleanup()
{
    stop();
    LMProtocolController::setProtocolFactory(nullptr);
    m_home.reset();
}

bool tst_CartScreenEndToEnd::start(const QString &bundle)
{
    if (!m_home) {
        m_home = std::make_unique<TemporaryHome>();
        CredentialStore::setShared(std::make_unique<MemoryCredentialStore>());
    }
    auto services = std::make_unique<PanelServices>();
    m_services = services.get();
    m_controller = demoapplication::start(bundle, QStringLiteral("English"), std::move(services));
    if (!m_controller)
        return false;
    if (auto *dodi = dynamic_cast<DODIProtocol *>(LMProtocolController::sharedController()->networkProtocol()))
        dodi->core().setControllerURL(FakeLab::controllerURL(FakeLab::shared().http(), m_lab));
    return true;
}

void tst_CartScreenEndToEnd::stop()
{
    m_controller.reset();
    demoapplication::forgetSharedState();
}

QString tst_CartScreenEndToEnd::picture(const QString &name, QSize size)
{
    return carttest::writePicture(m_dir.path() + QStringLiteral("/pictures/") + name, size);
}

void tst_CartScreenEndToEnd::pressTheCartButton()
{
    const QVariantList arranged = m_controller->buttonsController()->arrangedObjects();
    LMButton *cart = nullptr;
    for (LMButton *button : m_controller->buttonsView()->buttonsViews())
        if (arranged.value(button->tag()).toMap().value(QStringLiteral("name")).toString() == QLatin1String("Cart"))
            cart = button;
    QVERIFY(cart);
    QTest::mouseClick(cart, Qt::LeftButton);
    QCOMPARE(m_controller->displayMode(), int(AppController::ShoppingCart));
    QVERIFY(display()->cartView()->isVisible());
    // Laid out and painted: the rows have placed their controls.
    QCoreApplication::processEvents();
    display()->listView()->repaint();
    QCoreApplication::processEvents();
}

void tst_CartScreenEndToEnd::choose(QComboBox *menu, int tag)
{
    const int index = menu->findData(tag);
    QVERIFY2(index >= 0, qPrintable(QStringLiteral("no item %1 in %2").arg(tag).arg(menu->objectName())));
    menu->setFocus();
    while (menu->currentIndex() != index) {
        const int before = menu->currentIndex();
        QTest::keyClick(menu, menu->currentIndex() < index ? Qt::Key_Down : Qt::Key_Up);
        QVERIFY(menu->currentIndex() != before);
    }
}

void tst_CartScreenEndToEnd::typeCount(int row, int count)
{
    LMLimitingTextField *field = display()->listView()->rowAtIndex(row)->countField();
    QVERIFY(field && field->isVisible());
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, QString::number(count));
    QTest::keyClick(field, Qt::Key_Return);
    QCOMPARE(field->text(), QString::number(count));
}

void tst_CartScreenEndToEnd::step(int row, bool up)
{
    LMStepper *stepper = display()->listView()->rowAtIndex(row)->stepper();
    QVERIFY(stepper && stepper->isVisible());
    const QList<QToolButton *> arrows = stepper->findChildren<QToolButton *>();
    QTest::mouseClick(up ? arrows.first() : arrows.last(), Qt::LeftButton);
}

ShownCart tst_CartScreenEndToEnd::shown() const
{
    ShownCart cart;
    const LMCartView *list = display()->listView();
    for (int i = 0; i < list->numberOfRows(); ++i) {
        LMCartRow *row = list->rowAtIndex(i);
        cart.rows << QStringLiteral("%1 | %2 | %3").arg(row->titleText(), row->isPrintsCartItem() ? row->printsCountText()
                                                                                                 : QString::number(row->item()->count()))
                         .arg(double(row->rowTotal()));
    }
    for (const QString &key : {TMSCartProducts, TMSCartBase, TMSCartShipping, TMSCartTotal})
        cart.totals << display()->amountText(key);
    return cart;
}

void tst_CartScreenEndToEnd::expectTotals(qint64 products, qint64 base, qint64 shipping)
{
    QCOMPARE(display()->amountText(TMSCartProducts), money(products));
    QCOMPARE(display()->amountText(TMSCartBase), money(base));
    QCOMPARE(display()->amountText(TMSCartShipping), money(shipping));
    QCOMPARE(display()->amountText(TMSCartTotal), money(products + base + shipping));
}

void tst_CartScreenEndToEnd::saveFromTheMenuAndOpenAfterARestart(const QString &bundle)
{
    const ShownCart before = shown();
    const QString package = m_dir.path() + QStringLiteral("/My Order.vkt");
    m_services->savePath = package;
    QAction *saveAs = m_controller->menuBar()->findChild<QAction *>(QStringLiteral("saveDocumentAs"));
    QVERIFY(saveAs);
    saveAs->trigger();
    QVERIFY(QFileInfo::exists(package + QStringLiteral("/Shopping Cart.vkt")));
    QVERIFY(QFileInfo::exists(package + QStringLiteral("/QuickLook/Preview.pdf")));
    QCOMPARE(BRShoppingCart::sharedShoppingCart()->filePath(), package);

    // The program again, empty, and the package opened from the menu.
    stop();
    QVERIFY(start(bundle));
    QVERIFY(BRShoppingCart::sharedShoppingCart()->isEmpty());
    m_services->openPath = package;
    QAction *open = m_controller->menuBar()->findChild<QAction *>(QStringLiteral("openDocument"));
    QVERIFY(open);
    open->trigger();
    QCOMPARE(m_controller->displayMode(), int(AppController::ShoppingCart));
    QCOMPARE(BRShoppingCart::sharedShoppingCart()->filePath(), package);
    const ShownCart after = shown();
    QCOMPARE(after.rows, before.rows);
    QCOMPARE(after.totals, before.totals);
}

void tst_CartScreenEndToEnd::dodiDemoEdition()
{
    m_lab = FakeLab::uniqueName(QStringLiteral("cartdodi"));
    const QString bundle = qEnvironmentVariable("LUMARO_BUNDLE");
    QVERIFY(start(bundle));
    GrabbingPresenter alerts(m_folder);
    QVERIFY(dynamic_cast<DODIProtocol *>(LMProtocolController::sharedController()->networkProtocol()));

    // Two calendars, as the calendar editor puts them into the cart.
    BRShoppingCart *cart = BRShoppingCart::sharedShoppingCart();
    const BRProductPtr root = LMProductModel::sharedModel()->rootProduct();
    QVERIFY(cart->allowChangeToGroup(QStringLiteral("Calendars")));
    const BRCartItemPtr wall =
        carttest::designedItem(root->childForProductIDPath(QStringLiteral("Calendars.WallCalendar.A3January")), 1,
                               {picture(QStringLiteral("wall.jpg"), QSize(300, 200))});
    const BRCartItemPtr desk =
        carttest::designedItem(root->childForProductIDPath(QStringLiteral("Calendars.DeskCalendar.April")), 2,
                               {picture(QStringLiteral("desk.jpg"), QSize(200, 300))});
    QVERIFY(wall->product() && desk->product());
    cart->addItem(wall);
    cart->addItem(desk);
    pressTheCartButton();

    // The lab's lists (al1002.xml, tl1002.xml): a wall calendar 24.95, a desk
    // calendar 14.95; mail delivery 3.95 online, 4.95 for a disc order.
    constexpr qint64 wallCents = 2495, deskCents = 1495, mailOnline = 395, mailDisc = 495;
    ShoppingCartDisplay *screen = display();
    QCOMPARE(screen->listView()->numberOfRows(), 2);
    QCOMPARE(screen->listView()->itemAtIndex(0), wall);
    expectTotals(wallCents + 2 * deskCents, 0, 0);
    step(1, true);
    QCOMPARE(desk->count(), 3);
    expectTotals(wallCents + 3 * deskCents, 0, 0);
    typeCount(1, 1);
    QCOMPARE(desk->count(), 1);
    typeCount(0, 4);
    QCOMPARE(wall->count(), 4);
    step(0, false);
    step(0, true);
    const qint64 products = 4 * wallCents + deskCents;
    expectTotals(products, 0, 0);
    QVERIFY(alerts.alerts.isEmpty());

    // Shipping and transfer.
    QCOMPARE(screen->shippingList()->itemText(0), QStringLiteral("Store pickup"));
    choose(screen->shippingList(), TMSShippingMail);
    expectTotals(products, 0, mailOnline);
    choose(screen->transferField(), ShoppingCartDisplay::CDOrder);
    QVERIFY(LMProtocolController::sharedController()->networkProtocol()->isCDOrder());
    expectTotals(products, 0, 0);
    choose(screen->shippingList(), TMSShippingMail);
    expectTotals(products, 0, mailDisc);
    QCoreApplication::processEvents();
    QVERIFY(m_controller->mainWindow()->grab().save(m_folder + QStringLiteral("/cart-dodi-disc-order.png")));
    choose(screen->transferField(), ShoppingCartDisplay::Online);
    QVERIFY(!LMProtocolController::sharedController()->networkProtocol()->isCDOrder());
    expectTotals(products, 0, 0);

    saveFromTheMenuAndOpenAfterARestart(bundle);
    expectTotals(products, 0, 0);
}

void tst_CartScreenEndToEnd::korbDemoEdition()
{
    m_lab = FakeLab::uniqueName(QStringLiteral("cartkorb"));
    QString why;
    const QString bundle = testsupport::copyKORBDemoEdition(m_dir.path(), FakeLab::prefixed(FakeLab::shared().http(), m_lab), &why);
    QVERIFY2(!bundle.isEmpty(), qPrintable(why));
    // The demo's shop model has prints picked up at a store only; this copy
    // also sends them by mail, so that there is a shipping method to choose.
    const QString shipped = bundle + QStringLiteral("/Contents/Resources/korb_cache.plist");
    QVariantMap model = PropertyList::fromFile(shipped).value_or(QVariant()).toMap();
    QVariantList fees = model.value(QStringLiteral("shippingFees")).toList();
    QVERIFY(!fees.isEmpty());
    fees.append(QVariantMap{{"inputSourceID", 0}, {"priceModelID", "default"}, {"productClassID", 1}, {"shippingID", 1},
                            {"prices", QVariantMap{{"price", 590}, {"quantity", 0}}}});
    model.insert(QStringLiteral("shippingFees"), fees);
    QFile::remove(shipped);
    QVERIFY(PropertyList::writeXmlFile(model, shipped));
    QVERIFY(start(bundle));
    GrabbingPresenter alerts(m_folder);

    // Prints of two formats, as the prints screen puts them into the cart.
    BRShoppingCart *cart = BRShoppingCart::sharedShoppingCart();
    const BRProductPtr root = LMProductModel::sharedModel()->rootProduct();
    QVERIFY(cart->allowChangeToGroup(QStringLiteral("Prints")));
    const BRPrintsCartItemPtr tens = cart->printsItemForFormat(root->childForProductIDPath(QStringLiteral("Prints.10x15")));
    const BRPrintsCartItemPtr nines = cart->printsItemForFormat(root->childForProductIDPath(QStringLiteral("Prints.9x13")));
    QVERIFY(tens && nines);
    carttest::orderPrints(tens, {picture(QStringLiteral("a.jpg"), QSize(1800, 1200))}, 2);
    carttest::orderPrints(tens, {picture(QStringLiteral("b.jpg"), QSize(1800, 1200))}, 1);
    carttest::orderPrints(nines, {picture(QStringLiteral("c.jpg"), QSize(1500, 1100))}, 4);
    pressTheCartButton();

    // The shop model (korb_cache.plist): prints of 9x13 at 19 cents and of
    // 10x15 at 29 online, 17 and 27 on disc; the prints' base fee 95; their
    // store pickup free, mail (added above) 5.90.
    constexpr qint64 base = 95, pickup = 0, mail = 590;
    ShoppingCartDisplay *screen = display();
    QCOMPARE(screen->listView()->numberOfRows(), 2);
    // The formats in the catalogue's order.
    QCOMPARE(screen->listView()->rowAtIndex(0)->printsCountText(), QStringLiteral("4 images"));
    QCOMPARE(screen->listView()->rowAtIndex(1)->printsCountText(), QStringLiteral("3 images"));
    TMSProtocol *lab = LMProtocolController::sharedController()->networkProtocol();
    const qint64 online = 3 * 29 + 4 * 19;
    QCOMPARE(screen->shippingList()->itemText(0), QStringLiteral("Store pickup"));
    QCOMPARE(screen->shippingList()->itemText(1), QStringLiteral("Mail delivery"));
    expectTotals(online, base, pickup);
    choose(screen->shippingList(), TMSShippingMail);
    QCOMPARE(lab->shippingMethod(), int(TMSShippingMail));
    expectTotals(online, base, mail);
    choose(screen->shippingList(), TMSShippingStorePickup);
    expectTotals(online, base, pickup);
    // A disc order: the disc prices.
    choose(screen->transferField(), ShoppingCartDisplay::CDOrder);
    QVERIFY(lab->isCDOrder());
    const qint64 disc = 3 * 27 + 4 * 17;
    QCOMPARE(display()->amountText(TMSCartProducts), money(disc));
    QCoreApplication::processEvents();
    QVERIFY(m_controller->mainWindow()->grab().save(m_folder + QStringLiteral("/cart-korb-disc-order.png")));
    choose(screen->transferField(), ShoppingCartDisplay::Online);
    QVERIFY(!lab->isCDOrder());
    expectTotals(online, base, pickup);
    QVERIFY(alerts.alerts.isEmpty());

    saveFromTheMenuAndOpenAfterARestart(bundle);
    expectTotals(online, base, pickup);
}

void tst_CartScreenEndToEnd::quittingWithAnUnsavedCartAsks_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("quits");
    QTest::addColumn<bool>("saved");
    QTest::newRow("stay") << int(LMAlertButton::Other) << false << false;
    QTest::newRow("save the cart") << int(LMAlertButton::Default) << true << true;
    QTest::newRow("leave it") << int(LMAlertButton::Alternate) << true << false;
}

// The cart lives only in memory: quitting with items the customer has not
// saved asks first, as an unsaved book does; an empty cart goes without a
// question, and one answer holds for the rest of the quit.
void tst_CartScreenEndToEnd::quittingWithAnUnsavedCartAsks()
{
    QFETCH(int, answer);
    QFETCH(bool, quits);
    QFETCH(bool, saved);
    m_lab = FakeLab::uniqueName(QStringLiteral("cartquit"));
    QVERIFY(start(qEnvironmentVariable("LUMARO_BUNDLE")));
    GrabbingPresenter alerts(m_folder);
    QVERIFY(m_controller->applicationShouldTerminate());
    QVERIFY(alerts.alerts.isEmpty());

    BRShoppingCart *cart = BRShoppingCart::sharedShoppingCart();
    const BRProductPtr root = LMProductModel::sharedModel()->rootProduct();
    QVERIFY(cart->allowChangeToGroup(QStringLiteral("Calendars")));
    cart->addItem(carttest::designedItem(root->childForProductIDPath(QStringLiteral("Calendars.WallCalendar.A3January")), 1,
                                         {picture(QStringLiteral("quit.jpg"), QSize(300, 200))}));
    pressTheCartButton();
    const QString package = m_dir.path() + u'/' + m_lab + QStringLiteral(".vkt");
    m_services->savePath = package;
    const QString documents = documentsFolder();
    alerts.answer = [answer](const LMAlert &) { return LMAlertButton(answer); };
    if (!quits)
        alerts.name = QStringLiteral("quit-unsaved-cart");
    QCOMPARE(m_controller->applicationShouldTerminate(), quits);
    alerts.name.clear();
    QCOMPARE(alerts.alerts.size(), 1);
    QCOMPARE(alerts.alerts.first().title, QStringLiteral("Do you want to save your shopping cart before quitting?"));
    QCOMPARE(alerts.alerts.first().defaultButton, QStringLiteral("Save Cart…"));
    QCOMPARE(QFileInfo::exists(package + QStringLiteral("/Shopping Cart.vkt")), saved);
    // Its Save Cart starts where File > Save As does: in the documents folder.
    QCOMPARE(m_services->saveStarts,
             saved ? QStringList{documents + QStringLiteral("/Shopping Cart.vkt")} : QStringList());
    QVERIFY(!cart->isEmpty());
    // Closing the window as part of the same quit does not ask again; staying means asking next time.
    QCOMPARE(m_controller->windowShouldClose(), quits);
    QCOMPARE(alerts.alerts.size(), quits ? 1 : 2);
}

QString tst_CartScreenEndToEnd::documentsFolder() const
{
    const QString folder = m_home->path() + QStringLiteral("/Documents");
    QDir().mkpath(folder);
    return folder;
}

// Saved with File > Save As, the cart is safe: quitting asks nothing. Its
// Save As started in the documents folder, as the quit question's does, and
// the next starts at the cart's own file. Changed again, it is asked for.
void tst_CartScreenEndToEnd::aSavedCartQuitsWithoutAQuestion()
{
    m_lab = FakeLab::uniqueName(QStringLiteral("cartsaved"));
    QVERIFY(start(qEnvironmentVariable("LUMARO_BUNDLE")));
    GrabbingPresenter alerts(m_folder);
    const QString documents = documentsFolder();
    BRShoppingCart *cart = BRShoppingCart::sharedShoppingCart();
    const BRProductPtr root = LMProductModel::sharedModel()->rootProduct();
    QVERIFY(cart->allowChangeToGroup(QStringLiteral("Calendars")));
    cart->addItem(carttest::designedItem(root->childForProductIDPath(QStringLiteral("Calendars.WallCalendar.A3January")), 1,
                                         {picture(QStringLiteral("saved.jpg"), QSize(300, 200))}));
    pressTheCartButton();
    const QString package = documents + QStringLiteral("/Kept.vkt");
    m_services->savePath = package;
    QTest::keyClick(m_controller->mainWindow()->windowHandle(), Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    QVERIFY(QFileInfo::exists(package + QStringLiteral("/Shopping Cart.vkt")));
    QCOMPARE(m_services->saveStarts, QStringList{documents + QStringLiteral("/Shopping Cart.vkt")});
    QVERIFY(m_controller->applicationShouldTerminate());
    QVERIFY2(alerts.alerts.isEmpty(), qPrintable(alerts.alerts.isEmpty() ? QString() : alerts.alerts.first().title));

    // One more calendar: the question comes, its Save Cart at the cart's file.
    QVERIFY(m_controller->windowShouldClose());
    stop();
    QVERIFY(start(qEnvironmentVariable("LUMARO_BUNDLE")));
    m_services->openPath = package;
    QTest::keyClick(m_controller->mainWindow()->windowHandle(), Qt::Key_O, Qt::ControlModifier);
    QCOMPARE(BRShoppingCart::sharedShoppingCart()->filePath(), package);
    QVERIFY(m_controller->applicationShouldTerminate());
    QVERIFY(alerts.alerts.isEmpty());
    cart = BRShoppingCart::sharedShoppingCart();
    cart->addItem(carttest::designedItem(LMProductModel::sharedModel()->rootProduct()->childForProductIDPath(QStringLiteral("Calendars.WallCalendar.A3January")), 1,
                                         {picture(QStringLiteral("more.jpg"), QSize(300, 200))}));
    m_services->savePath = package;
    QVERIFY(m_controller->applicationShouldTerminate());
    QCOMPARE(alerts.alerts.size(), 1);
    QCOMPARE(m_services->saveStarts, QStringList{package});
}

QTEST_MAIN(tst_CartScreenEndToEnd)
#include "tst_CartScreenEndToEnd.moc"
