// The order road across a restart, on both demo editions and at labs of
// three shapes: today's fake lab, one whose price tiers start at one piece,
// and one that refuses in codes and words of its own. One run of the program
// (a process of its own) lays prints into the cart and saves it from the
// File menu; the next opens it from the menu, with its prices, and orders it
// through the window: a refused log-in and coupon in the lab's words, the
// store, the payment and the summary, whose total is what the lab bills for
// the order it got. Then a desk calendar and a photo book at a lab whose
// tiers start at one piece: the summary sums them as their lines and names
// the payment chosen; and the
// payment page of a pickup, which asks for no card the order cannot carry.
// And pictures laid on a print format but not put into the cart, which a
// quit the customer agreed to keeps for the next run.
#include <QtTest>

#include <QJsonDocument>
#include <QStackedWidget>

#include "OrderSendFixture.h"
#include "app/AppImageDisplay.h"
#include "app/PrintsDisplayAdapter.h"
#include "browser/BRImageView.h"
#include "browser/LMImageDisplay.h"
#include "helpers/LMExtensions.h"
#include "images/BRImage.h"
#include "images/LMImageProviderFactory.h"
#include "images/LMPictureSources.h"
#include "prints/BRListTableView.h"
#include "prints/PrintsDisplay.h"
#include "helpers/LMFileFormats.h"
#include "helpers/LMLocalizedString.h"
#include "order/LMCartRow.h"
#include "order/LMCartView.h"
#include "order/LMPaymentRules.h"

namespace {

const QString kFirstRunSwitch = QStringLiteral("--save-cart-in-a-first-run");
const QString kLayingRunSwitch = QStringLiteral("--lay-prints-in-a-first-run");
const QString kTenByFifteen = QStringLiteral("Prints.10x15");
const QString kDODI = QStringLiteral("DODI");
const QString kKORB = QStringLiteral("KORB");

enum class LabShape { Today, TiersFromOne, OwnWords };

// What the cart screen shows: its rows (title, count, total), then its totals.
QStringList shownCart(ShoppingCartDisplay *screen)
{
    QStringList shown;
    const LMCartView *list = screen->listView();
    for (int i = 0; i < list->numberOfRows(); ++i) {
        LMCartRow *row = list->rowAtIndex(i);
        shown << QStringLiteral("%1 | %2 | %3")
                     .arg(row->titleText(),
                          row->isPrintsCartItem() ? row->printsCountText() : QString::number(row->item()->count()),
                          extensions::currencyFormatter().stringFromNumber(double(row->rowTotal())));
    }
    for (const QString &key : {TMSCartProducts, TMSCartBase, TMSCartShipping, TMSCartTotal})
        shown << key + QStringLiteral(": ") + screen->amountText(key);
    return shown;
}

QString money(qint64 cents)
{
    return NewOrderController::LM_priceForCartInfo({{TMSCartTotal, cents}}, TMSCartTotal);
}

int failFirstRun(const char *why)
{
    qWarning("the first run: %s", why);
    return 1;
}

PrintsDisplay *printsScreenOf(AppController *controller)
{
    auto *adapter = dynamic_cast<PrintsDisplayAdapter *>(controller->screens().printsDisplay.get());
    return adapter ? &adapter->display() : nullptr;
}

// The category button of that name, clicked where it shows.
bool clickCategory(AppController *controller, const QString &name, QString *why)
{
    const int index = controller->buttonIndexForName(name);
    for (LMButton *button : controller->buttonsView()->findChildren<LMButton *>())
        if (button->tag() == index && button->isVisible())
            return testsupport::userClick(button, QPoint(-1, -1), why);
    *why = QStringLiteral("no button for ") + name;
    return false;
}

// The row of that format in the prints screen's list, clicked (twice: double-clicked).
bool clickFormatRow(PrintsDisplay *screen, const QString &format, bool twice, QString *why)
{
    const BRProductPtr product = LMProductModel::sharedModel()->rootProduct()->childForProductIDPath(format);
    const int row = int(screen->productList().indexOf(product));
    if (row < 0) {
        *why = QStringLiteral("no row for ") + format;
        return false;
    }
    BRListTableView *table = screen->tableView();
    const QPoint centre = table->visualRect(table->model()->index(row, 0)).center();
    const bool clicked = twice ? testsupport::userDoubleClick(table->viewport(), centre, why)
                               : testsupport::userClick(table->viewport(), centre, why);
    QCoreApplication::processEvents();
    return clicked;
}

// The not-ordered prints laid on a format, "picture file name x count", sorted.
QStringList laidOn(const QString &format)
{
    const BRPrintsCartItemPtr item = BRShoppingCart::sharedShoppingCart()->printsItemForFormat(
        LMProductModel::sharedModel()->rootProduct()->childForProductIDPath(format));
    QStringList laid;
    for (const LMPrintEntry &entry : item ? item->notOrderedImages() : LMPrintEntryList())
        laid << QFileInfo(entry.path).fileName() + QStringLiteral(" x ") + QString::number(entry.count);
    laid.sort();
    return laid;
}

// The first run of the laid prints, in a process of its own: the Prints
// button, the 10 x 15 row clicked, a folder of two pictures shown in the
// browser, both clicked and laid with Return; what lies on the format
// written to <pictures>/laid.txt; then Ctrl+Q, which asks nothing. Answers
// the exit code.
int layPrintsInAFirstRun(const QStringList &arguments)
{
    const QString bundle = arguments.value(2), controllerURL = arguments.value(3), pictures = arguments.value(4);
    CredentialStore::setShared(std::make_unique<MemoryCredentialStore>());
    GrabbingPresenter alerts(pictures);
    picturesources::registerPictureSources();
    LMImageProviderFactory::defaultFactory()->unregisterProviderClass(QStringLiteral("LMCameraDetection"));
    std::unique_ptr<AppController> controller =
        demoapplication::start(bundle, QStringLiteral("English"), std::make_unique<QuietServices>());
    if (!controller)
        return failFirstRun("the program did not start");
    if (auto *dodi = dynamic_cast<DODIProtocol *>(LMProtocolController::sharedController()->networkProtocol()))
        dodi->core().setControllerURL(controllerURL);
    QTest::qWaitForWindowExposed(controller->mainWindow());
    const QStringList paths{carttest::writePicture(pictures + QStringLiteral("/beach.jpg"), QSize(1800, 1200)),
                            carttest::writePicture(pictures + QStringLiteral("/field.jpg"), QSize(1500, 1000))};

    QString why;
    if (!clickCategory(controller.get(), QStringLiteral("Prints"), &why))
        return failFirstRun(qPrintable(why));
    PrintsDisplay *screen = printsScreenOf(controller.get());
    if (!screen || !clickFormatRow(screen, kTenByFifteen, false, &why))
        return failFirstRun(qPrintable(QStringLiteral("the 10 x 15 row: ") + why));
    auto *sources = dynamic_cast<AppImageDisplay *>(controller->screens().imageDisplay.get());
    if (!sources || !sources->display())
        return failFirstRun("no picture browser");
    sources->display()->openPanelDidEnd(true, {pictures});
    BRImageView *grid = controller->browserImageView();
    const auto shown = [grid] {
        if (!grid)
            return false;
        const auto images = grid->images();
        return images.size() == 2 && std::all_of(images.cbegin(), images.cend(), [](const auto &image) {
                   return image->hasImage(BRImage::Slot::Small) || image->hasImage(BRImage::Slot::Mid);
               });
    };
    if (!QTest::qWaitFor([&] { controller->mainWindow()->grab(); return shown(); }, 30000))
        return failFirstRun("the folder's pictures did not show");
    // The grid may still be laying its cells out anew when a click comes
    // (the format's panel has just opened beside it): a click aimed by a
    // layout that moved meanwhile finds no picture, as a customer's would,
    // who then clicks the two pictures again.
    const auto selectBoth = [&] {
        for (int index = 0; index < 2; ++index) {
            QCoreApplication::processEvents();
            grid->scrollCellAtIndexToVisible(index);
            const QPoint centre = (grid->cellRectForCellAtIndex(index).center() - grid->visibleRect().topLeft()).toPoint();
            if (!testsupport::userClick(grid->viewport(), centre, &why, Qt::LeftButton,
                                        index == 0 ? Qt::NoModifier : Qt::ControlModifier))
                return false;
        }
        QCoreApplication::processEvents();
        return grid->selectedIndexes().size() == 2;
    };
    bool selected = false;
    for (int attempt = 0; attempt < 3 && !selected; ++attempt)
        selected = selectBoth();
    if (!selected)
        return failFirstRun(qPrintable(QStringLiteral("the two pictures were not selected: %1 selected %2")
                                           .arg(grid->selectedIndexes().size())
                                           .arg(why)));
    QTest::keyClick(grid, Qt::Key_Return);
    if (!QTest::qWaitFor([] { return laidOn(kTenByFifteen).size() == 2; }, 10000))
        return failFirstRun("the pictures were not laid on 10 x 15");
    if (!BRShoppingCart::sharedShoppingCart()->isEmpty())
        return failFirstRun("the pictures went into the cart");
    if (!testsupport::writeFile(pictures + QStringLiteral("/laid.txt"), laidOn(kTenByFifteen).join(u'\n').toUtf8()))
        return failFirstRun("what was laid was not written");
    // Quit, by its keys to the window: the cart is empty, nothing is asked.
    QTest::keyClick(controller->mainWindow()->windowHandle(), Qt::Key_Q, Qt::ControlModifier);
    if (!alerts.alerts.isEmpty())
        return failFirstRun(qPrintable(QStringLiteral("quitting asked: ") + alerts.alerts.first().title));
    controller.reset();
    demoapplication::forgetSharedState();
    return 0;
}

// The first run of the road, in a process of its own, its DODI lab at the
// controller address given: prints of two pictures on 10 x 15 put into the
// cart (as the prints screen puts them), the Cart
// button clicked, what the screen shows written to <pictures>/shown.txt, the
// cart saved from the File menu's Save As into the package, the program
// quit. Answers the exit code.
int saveCartInAFirstRun(const QStringList &arguments)
{
    const QString bundle = arguments.value(2), controllerURL = arguments.value(3), package = arguments.value(4),
                  pictures = arguments.value(5);
    CredentialStore::setShared(std::make_unique<MemoryCredentialStore>());
    GrabbingPresenter alerts(pictures);
    auto services = std::make_unique<QuietServices>();
    services->saveAnswer = package;
    std::unique_ptr<AppController> controller = demoapplication::start(bundle, QStringLiteral("English"), std::move(services));
    if (!controller)
        return failFirstRun("the program did not start");
    if (auto *dodi = dynamic_cast<DODIProtocol *>(LMProtocolController::sharedController()->networkProtocol()))
        dodi->core().setControllerURL(controllerURL);
    QTest::qWaitForWindowExposed(controller->mainWindow());

    BRShoppingCart *cart = BRShoppingCart::sharedShoppingCart();
    if (!cart->allowChangeToGroup(QStringLiteral("Prints")))
        return failFirstRun("prints were refused");
    const BRPrintsCartItemPtr tens = cart->printsItemForFormat(
        LMProductModel::sharedModel()->rootProduct()->childForProductIDPath(QStringLiteral("Prints.10x15")));
    if (!tens)
        return failFirstRun("no 10 x 15");
    carttest::orderPrints(tens, {carttest::writePicture(pictures + QStringLiteral("/beach.jpg"), QSize(1800, 1200))}, 2);
    carttest::orderPrints(tens, {carttest::writePicture(pictures + QStringLiteral("/field.jpg"), QSize(1500, 1000))}, 3);

    QString why;
    LMButton *cartButton = cartButtonOf(controller.get());
    if (!cartButton || !testsupport::userClick(cartButton, QPoint(-1, -1), &why))
        return failFirstRun(qPrintable(QStringLiteral("the Cart button: ") + why));
    auto *screen = static_cast<CartDisplayAdapter *>(controller->screens().cartDisplay.get())->display();
    QCoreApplication::processEvents();
    screen->listView()->repaint();
    if (!testsupport::writeFile(pictures + QStringLiteral("/shown.txt"), shownCart(screen).join(u'\n').toUtf8()))
        return failFirstRun("what the screen shows was not written");

    // File > Save As, by its keys to the window.
    QTest::keyClick(controller->mainWindow()->windowHandle(), Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    if (!QFileInfo::exists(package + QStringLiteral("/Shopping Cart.vkt")))
        return failFirstRun("the cart was not saved");
    if (!controller->applicationShouldTerminate())
        return failFirstRun("quitting was refused");
    controller.reset();
    demoapplication::forgetSharedState();
    return 0;
}

} // namespace

Q_DECLARE_METATYPE(LabShape)

class tst_OrderRoadEndToEnd : public OrderSendFixture
{
    Q_OBJECT
private slots:
    void initTestCase() { initCase(); }
    void cleanup() { cleanupCase(); }
    void savedCartReopensWithItsPricesAndIsOrdered_data();
    void savedCartReopensWithItsPricesAndIsOrdered();
    void calendarAndBookSumAsTheirLines_data();
    void calendarAndBookSumAsTheirLines();
    void pickupPaymentPageAsksForNoCard_data();
    void pickupPaymentPageAsksForNoCard();
    void laidPrintsSurviveAQuit_data();
    void laidPrintsSurviveAQuit();

private:
    // The edition of that name at a lab of that shape, in m_home (made here);
    // mail delivery offered where asked for. Its bundle, or none.
    QString editionAtLab(const QString &edition, LabShape shape, bool mail);
    // Fills the page shown and leaves it with Next, as a customer does.
    void nextPage(const Customer &customer);
    // On the page shown, what the lab answers to a wrong entry: the alert's words.
    QString refusal(QLineEdit *field, const QString &wrong, QAbstractButton *button);
    // The lab's record of the one order it got, with what it bills for it in cents.
    QVariantMap labsOrder(const QString &edition) const;
};

QString tst_OrderRoadEndToEnd::editionAtLab(const QString &edition, LabShape shape, bool mail)
{
    m_home = std::make_unique<TemporaryHome>();
    QVariantMap switches;
    if (shape == LabShape::TiersFromOne)
        switches.insert(QStringLiteral("tiers_from_one"), true);
    if (shape == LabShape::OwnWords)
        switches.insert(QStringLiteral("lab_words"), true);
    if (mail)
        switches.insert(QStringLiteral("korb_mail"), true);
    if (!FakeLab::shared().setSwitches(m_lab, switches))
        return {};
    if (edition == kDODI) {
        const QString bundle = qEnvironmentVariable("LUMARO_BUNDLE");
        // The program's copies of the lab's lists, as the lab serves them, in
        // the edition's own cache folder.
        Bundle::setMainBundlePath(bundle);
        BRPreferences::resetForTests();
        if (shape == LabShape::TiersFromOne
            && !testsupport::cacheDODITiersFromOnePiece(bundle, LMFileFormats::cachesDirectory()))
            return {};
        return bundle;
    }
    const QString folder = m_dir.path() + u'/' + m_lab;
    QString why;
    const QString bundle = testsupport::copyKORBDemoEdition(folder, FakeLab::prefixed(FakeLab::shared().http(), m_lab), &why);
    if (bundle.isEmpty()) {
        qWarning("%s", qPrintable(why));
        return {};
    }
    if (shape == LabShape::TiersFromOne && !testsupport::startKORBTiersAtOnePiece(bundle))
        return {};
    if (mail && !testsupport::offerKORBMailDelivery(bundle))
        return {};
    return bundle;
}

void tst_OrderRoadEndToEnd::nextPage(const Customer &customer)
{
    QWidget *current = page();
    orderwizard::fillPage(wizard(), current, customer);
    auto *orderPage = qobject_cast<LMOrderPage *>(current);
    QVERIFY(orderPage);
    USER_CLICK(orderPage->nextButton());
    QVERIFY(idle());
    QVERIFY2(m_alerts->alerts.isEmpty(), qPrintable(m_alerts->alerts.isEmpty() ? QString() : m_alerts->alerts.first().message));
    QVERIFY(page() != current);
}

QString tst_OrderRoadEndToEnd::refusal(QLineEdit *field, const QString &wrong, QAbstractButton *button)
{
    m_alerts->alerts.clear();
    orderwizard::type(field, wrong);
    QString why;
    if (!testsupport::userClick(button, QPoint(-1, -1), &why))
        return QStringLiteral("not clicked: ") + why;
    if (!idle() || m_alerts->alerts.size() != 1)
        return QStringLiteral("no alert");
    const LMAlert alert = m_alerts->alerts.takeFirst();
    return alert.title + u'\n' + alert.message;
}

QVariantMap tst_OrderRoadEndToEnd::labsOrder(const QString &edition) const
{
    const QVariantMap orders = edition == kDODI ? FakeLab::shared().orders(m_lab)
                                                : FakeLab::shared().controlState(m_lab, QStringLiteral("korb_orders")).toMap();
    return orders.size() == 1 ? orders.first().toMap() : QVariantMap();
}

void tst_OrderRoadEndToEnd::savedCartReopensWithItsPricesAndIsOrdered_data()
{
    QTest::addColumn<QString>("edition");
    QTest::addColumn<LabShape>("shape");
    QTest::newRow("DODI, today's lab") << kDODI << LabShape::Today;
    QTest::newRow("DODI, tiers from one piece") << kDODI << LabShape::TiersFromOne;
    QTest::newRow("DODI, the lab's own words") << kDODI << LabShape::OwnWords;
    QTest::newRow("KORB, today's lab") << kKORB << LabShape::Today;
    QTest::newRow("KORB, tiers from one piece") << kKORB << LabShape::TiersFromOne;
}

void tst_OrderRoadEndToEnd::savedCartReopensWithItsPricesAndIsOrdered()
{
    QFETCH(QString, edition);
    QFETCH(LabShape, shape);
    m_lab = FakeLab::uniqueName(QStringLiteral("road") + edition);
    const QString bundle = editionAtLab(edition, shape, false);
    QVERIFY(!bundle.isEmpty());

    // The first run saves the cart and quits.
    const QString package = m_dir.path() + u'/' + m_lab + QStringLiteral(".vkt");
    const QString pictures = m_dir.path() + u'/' + m_lab + QStringLiteral("-pictures");
    QVERIFY(QDir().mkpath(pictures));
    QProcess first;
    first.setProcessChannelMode(QProcess::ForwardedChannels);
    first.start(QCoreApplication::applicationFilePath(),
                {kFirstRunSwitch, bundle, FakeLab::controllerURL(FakeLab::shared().http(), m_lab), package, pictures});
    QVERIFY(first.waitForFinished(300000));
    QCOMPARE(first.exitStatus(), QProcess::NormalExit);
    QCOMPARE(first.exitCode(), 0);
    const QStringList firstShown = QString::fromUtf8(testsupport::readFile(pictures + QStringLiteral("/shown.txt"))).split(u'\n');
    QVERIFY2(!firstShown.contains(TMSCartProducts + QStringLiteral(": ") + money(0)), qPrintable(firstShown.join(u'\n')));

    // The next run opens it from the File menu: the same rows, prices and totals.
    start(bundle);
    QVERIFY(BRShoppingCart::sharedShoppingCart()->isEmpty());
    m_services->openAnswer = package;
    QTest::keyClick(m_controller->mainWindow()->windowHandle(), Qt::Key_O, Qt::ControlModifier);
    QCOMPARE(m_controller->displayMode(), int(AppController::ShoppingCart));
    ShoppingCartDisplay *screen = adapter()->display();
    QCoreApplication::processEvents();
    screen->listView()->repaint();
    QCOMPARE(shownCart(screen), firstShown);
    QVERIFY(screen->orderButton()->isEnabled());

    // Ordered: picked up at a store, paid by card.
    fillCartAndOpenIt(TMSShippingStorePickup, ShoppingCartDisplay::Online);
    if (QTest::currentTestFailed())
        return;
    const Customer anna{QStringLiteral("anna@example.org"), edition == kDODI ? QStringLiteral("kiwi-7") : QStringLiteral("demo"),
                        edition == kDODI ? QStringLiteral("Hamburg") : QString(), QString(), TMSPaymentCreditCard};
    USER_CLICK(screen->orderButton());
    QVERIFY(QTest::qWaitFor([&] { return wizard()->window() && wizard()->window()->isVisible(); }, 30000));
    QVERIFY(idle());
    QCOMPARE(page(), wizard()->loginPage());
    // A wrong password and a wrong coupon: the lab's own words where it gives
    // them, the edition's for its own lab's.
    const bool ownWords = shape == LabShape::OwnWords;
    if (edition == kDODI) {
        orderwizard::type(wizard()->loginPage()->emailField(), anna.email);
        const QString said = refusal(wizard()->loginPage()->passwordField(), QStringLiteral("wrong"),
                                     wizard()->loginPage()->nextButton());
        QVERIFY2(said.contains(ownWords ? QStringLiteral("The lab answered: “Wrong password for this customer account.” (code 30).")
                                        : QStringLiteral("The e-mail address or the password is wrong.")),
                 qPrintable(said));
    }
    while (page() != wizard()->couponPage() && !QTest::currentTestFailed())
        nextPage(anna);
    LMCouponPage *coupon = wizard()->couponPage();
    const QString refused = refusal(coupon->couponCode(), QStringLiteral("NO-SUCH-COUPON"), coupon->validateButton());
    const QString couponWords = edition == kKORB ? QStringLiteral("This coupon is not valid or has expired.")
                                : ownWords       ? QStringLiteral("The lab answered: “This voucher has expired or was never issued.” (code 40).")
                                                 : QStringLiteral("The lab does not know this coupon.");
    QVERIFY2(refused.contains(couponWords), qPrintable(refused));
    coupon->couponCode()->clear();
    walkToTheSummary(anna);
    if (QTest::currentTestFailed())
        return;
    summaryShowsTheLabsTotals(anna);
    // What the lab receives: a card paid with at the store where the order carries none.
    const QString card = LMLocalizedString(QStringLiteral("Credit card"));
    QCOMPARE(wizard()->overviewPage()->payment()->text(),
             edition == kDODI ? LMLocalizedString(QStringLiteral("%@, paid at the store"), card) : card);
    const qint64 total = wizard()->cartTotals().value(TMSCartTotal).toLongLong();
    QVERIFY(total > 0);

    const QString failure = sendFromTheSummary(false);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    // The lab's bill of the order it got is what the summary showed; its
    // prints are the five laid in the first run.
    const QVariantMap order = labsOrder(edition);
    QVERIFY2(!order.isEmpty(), "the lab holds not one order");
    QCOMPARE(order.value(QStringLiteral("charged")).toLongLong(), total);
    int prints = 0;
    for (const QVariant &position : order.value(QStringLiteral("positions")).toList())
        prints += position.toMap().value(QStringLiteral("quantity")).toInt();
    QVERIFY2(prints == 5, qPrintable(QJsonDocument::fromVariant(order).toJson()));
    if (edition == kDODI) {
        QCOMPARE(order.value(QStringLiteral("finished")).toString(), QStringLiteral("normal"));
        QCOMPARE(order.value(QStringLiteral("payment_id")).toString(), QStringLiteral("1"));
        QCOMPARE(order.value(QStringLiteral("delivery_type")).toString(), QStringLiteral("0"));
        const QStringList declarations = labBodiesWith(QStringLiteral("<orderdeclaration_request"));
        QCOMPARE(declarations.size(), 1);
        QVERIFY(!declarations.first().contains(QStringLiteral("cc_")));
    } else {
        QVERIFY(order.value(QStringLiteral("finished")).toBool());
        QCOMPARE(order.value(QStringLiteral("paymentID")).toInt(), 3);
        QVERIFY(order.value(QStringLiteral("paymentInfo")).toBool());
    }
    closeWithTheCartSent();
    if (shape == LabShape::Today)
        QVERIFY(m_controller->mainWindow()->grab().save(m_folder + QStringLiteral("/road-") + edition
                                                        + QStringLiteral("-cart-after-the-order.png")));
}

void tst_OrderRoadEndToEnd::calendarAndBookSumAsTheirLines_data()
{
    QTest::addColumn<QString>("edition");
    QTest::addColumn<QString>("product");
    QTest::addColumn<int>("shipping");
    QTest::addColumn<int>("payment");
    QTest::newRow("DODI desk calendar") << kDODI << "Calendars.DeskCalendar.September" << int(TMSShippingMail)
                                        << int(TMSPaymentDebit);
    QTest::newRow("DODI photo book") << kDODI << "PhotoBooks.Softcover.A4Landscape24" << int(TMSShippingStorePickup)
                                     << int(TMSPaymentCreditCard);
    QTest::newRow("KORB desk calendar") << kKORB << "Calendars.DeskCalendar.September" << int(TMSShippingMail)
                                        << int(TMSPaymentDebit);
    QTest::newRow("KORB photo book") << kKORB << "PhotoBooks.Softcover.A4Landscape24" << int(TMSShippingMail)
                                     << int(TMSPaymentDebit);
    // The KORB demo's own shop: its stores only, where it takes no debit.
    QTest::newRow("KORB desk calendar, pickup") << kKORB << "Calendars.DeskCalendar.September" << int(TMSShippingStorePickup)
                                                << int(TMSPaymentInvoice);
    QTest::newRow("KORB photo book, pickup") << kKORB << "PhotoBooks.Softcover.A4Landscape24" << int(TMSShippingStorePickup)
                                             << int(TMSPaymentInvoice);
}

// At a lab whose tiers start at one piece, the line's price is the
// summary's: a variant (a start month) shares its lab data with its parent,
// and a lab has no price for none of them. The payment the customer chose
// is the summary's. (A desk calendar designed in the editor is sent to the
// lab by tst_CalendarCartEdit.)
void tst_OrderRoadEndToEnd::calendarAndBookSumAsTheirLines()
{
    QFETCH(QString, edition);
    QFETCH(QString, product);
    QFETCH(int, shipping);
    QFETCH(int, payment);
    m_lab = FakeLab::uniqueName(QStringLiteral("lines") + edition);
    const QString bundle = editionAtLab(edition, LabShape::TiersFromOne, edition == kKORB && shipping == TMSShippingMail);
    QVERIFY(!bundle.isEmpty());
    start(bundle);
    if (QTest::currentTestFailed())
        return;
    BRShoppingCart *cart = BRShoppingCart::sharedShoppingCart();
    const BRProductPtr item = LMProductModel::sharedModel()->rootProduct()->childForProductIDPath(product);
    QVERIFY(item);
    QVERIFY(cart->allowChangeToGroup(item->categoryName()));
    cart->addItem(carttest::designedItem(item, 1, {carttest::writePicture(m_dir.path() + u'/' + m_lab + QStringLiteral(".png"),
                                                                          QSize(300, 200))}));
    fillCartAndOpenIt(shipping, ShoppingCartDisplay::Online);
    if (QTest::currentTestFailed())
        return;
    ShoppingCartDisplay *screen = adapter()->display();
    QCoreApplication::processEvents();
    screen->listView()->repaint();
    QCOMPARE(screen->listView()->numberOfRows(), 1);
    const qint64 line = std::llround(double(screen->listView()->rowAtIndex(0)->rowTotal()) * 100.0);
    QVERIFY(line > 0);
    QCOMPARE(screen->amountText(TMSCartProducts), money(line));

    const Customer anna{QStringLiteral("anna@example.org"), edition == kDODI ? QStringLiteral("kiwi-7") : QStringLiteral("demo"),
                        edition == kDODI && shipping == TMSShippingStorePickup ? QStringLiteral("Hamburg") : QString(),
                        QString(), payment};
    USER_CLICK(screen->orderButton());
    QVERIFY(QTest::qWaitFor([&] { return wizard()->window() && wizard()->window()->isVisible(); }, 30000));
    QVERIFY(idle());
    walkToTheSummary(anna);
    if (QTest::currentTestFailed())
        return;
    const QVariantMap totals = wizard()->cartTotals();
    QCOMPARE(totals.value(TMSCartProducts).toLongLong(), line);
    qint64 parts = 0;
    for (const QString &key : {TMSCartProducts, TMSCartBase, TMSCartShipping, TMSCartPayment})
        parts += totals.value(key).toLongLong();
    QCOMPARE(totals.value(TMSCartTotal).toLongLong(), parts);
    summaryShowsTheLabsTotals(anna);
    const QString way = LMLocalizedString(LMPaymentRules::summaryKeyForTag(payment));
    QCOMPARE(wizard()->overviewPage()->payment()->text(),
             shipping == TMSShippingStorePickup && !wizard()->protocol()->carriesPaymentDataForShipping(TMSShippingStorePickup)
                 ? LMLocalizedString(QStringLiteral("%@, paid at the store"), way) : way);
    wizard()->window()->close();
    QVERIFY(idle());
}

void tst_OrderRoadEndToEnd::pickupPaymentPageAsksForNoCard_data()
{
    QTest::addColumn<QString>("language");
    QTest::newRow("English") << QStringLiteral("English");
    QTest::newRow("German") << QStringLiteral("de");
}

// A DODI order carries a card only when it is sent by mail: for a pickup the
// card is paid with at the store, and the page asks for none of it. Sent,
// the order leaves the cart screen empty.
void tst_OrderRoadEndToEnd::pickupPaymentPageAsksForNoCard()
{
    QFETCH(QString, language);
    m_lab = FakeLab::uniqueName(QStringLiteral("pickuppayment"));
    start(qEnvironmentVariable("LUMARO_BUNDLE"), language);
    if (QTest::currentTestFailed())
        return;
    fillCartAndOpenIt(TMSShippingStorePickup, ShoppingCartDisplay::Online);
    if (QTest::currentTestFailed())
        return;
    const Customer anna{QStringLiteral("anna@example.org"), QStringLiteral("kiwi-7"), QStringLiteral("Hamburg"), QString(),
                        TMSPaymentCreditCard};
    USER_CLICK(adapter()->display()->orderButton());
    QVERIFY(QTest::qWaitFor([&] { return wizard()->window() && wizard()->window()->isVisible(); }, 30000));
    QVERIFY(idle());
    orderwizard::walkTo(wizard()->paymentPage(), wizard(), *m_alerts, anna);
    if (QTest::currentTestFailed())
        return;
    LMPaymentPage *payment = wizard()->paymentPage();
    orderwizard::choose(payment->paymentSelector(), int(TMSPaymentCreditCard));
    QCoreApplication::processEvents();
    QVERIFY(wizard()->window()->grab().save(m_folder + QStringLiteral("/road-") + language + QStringLiteral("-pickup-payment.png")));
    for (QWidget *field : {static_cast<QWidget *>(payment->ccNumber()), static_cast<QWidget *>(payment->ccHolder()),
                           static_cast<QWidget *>(payment->ccCVVNumber())})
        QVERIFY(!field->isVisible());
    QVERIFY(payment->tabView()->currentWidget()->findChildren<QLabel *>().constFirst()->text()
                == LMLocalizedString(QStringLiteral("Paid At The Store Text")));
    USER_CLICK(payment->nextButton());
    QVERIFY(idle());
    walkToTheSummary(anna);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(wizard()->overviewPage()->payment()->text(),
             LMLocalizedString(QStringLiteral("%@, paid at the store"), LMLocalizedString(QStringLiteral("Credit card"))));
    QVERIFY(wizard()->window()->grab().save(m_folder + QStringLiteral("/road-") + language + QStringLiteral("-pickup-summary.png")));
    QCOMPARE(wizard()->protocol()->paymentType(), int(TMSPaymentCreditCard));
    // Sent: the cart screen shows the cart as the order left it.
    const QString failure = sendFromTheSummary(false);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    closeWithTheCartSent();
    QVERIFY(m_controller->mainWindow()->grab().save(m_folder + QStringLiteral("/road-") + language
                                                    + QStringLiteral("-cart-after-the-order.png")));
}

void tst_OrderRoadEndToEnd::laidPrintsSurviveAQuit_data()
{
    QTest::addColumn<QString>("edition");
    QTest::newRow("DODI") << kDODI;
    QTest::newRow("KORB") << kKORB;
}

// Pictures laid on a format and not put into the cart are the customer's
// work: a run that lays them and quits (a process of its own) leaves them
// to the next, which shows them on the format's panel.
void tst_OrderRoadEndToEnd::laidPrintsSurviveAQuit()
{
    QFETCH(QString, edition);
    m_lab = FakeLab::uniqueName(QStringLiteral("laid") + edition);
    const QString bundle = editionAtLab(edition, LabShape::Today, false);
    QVERIFY(!bundle.isEmpty());
    const QString pictures = m_dir.path() + u'/' + m_lab + QStringLiteral("-pictures");
    QVERIFY(QDir().mkpath(pictures));
    QProcess first;
    first.setProcessChannelMode(QProcess::ForwardedChannels);
    first.start(QCoreApplication::applicationFilePath(),
                {kLayingRunSwitch, bundle, FakeLab::controllerURL(FakeLab::shared().http(), m_lab), pictures});
    QVERIFY(first.waitForFinished(300000));
    QCOMPARE(first.exitStatus(), QProcess::NormalExit);
    QCOMPARE(first.exitCode(), 0);
    const QStringList laid = QString::fromUtf8(testsupport::readFile(pictures + QStringLiteral("/laid.txt"))).split(u'\n');
    QCOMPARE(laid, (QStringList{QStringLiteral("beach.jpg x 1"), QStringLiteral("field.jpg x 1")}));

    // The next run: the same prints on 10 x 15, not in the cart, shown on its panel.
    start(bundle);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(laidOn(kTenByFifteen), laid);
    QVERIFY(BRShoppingCart::sharedShoppingCart()->isEmpty());
    QString why;
    QVERIFY2(clickCategory(m_controller.get(), QStringLiteral("Prints"), &why), qPrintable(why));
    PrintsDisplay *screen = printsScreenOf(m_controller.get());
    QVERIFY(screen);
    QVERIFY2(clickFormatRow(screen, kTenByFifteen, true, &why), qPrintable(why));
    QCOMPARE(screen->displayMode(), int(ListDisplay::DetailMode));
    QTRY_COMPARE(screen->imageView()->numberOfImages(), 2);
    QVERIFY(m_controller->mainWindow()->grab().save(m_folder + QStringLiteral("/road-") + edition
                                                    + QStringLiteral("-laid-prints-after-a-restart.png")));
    // And they go into the cart from there, as prints just laid do.
    QAbstractButton *add = screen->orderButton();
    QVERIFY(add);
    QTRY_VERIFY_WITH_TIMEOUT(add->isEnabled(), 10000);
    USER_CLICK(add);
    QTRY_VERIFY_WITH_TIMEOUT(!BRShoppingCart::sharedShoppingCart()->isEmpty(), 10000);
}

int main(int argc, char **argv)
{
    testsupport::OffscreenScreen screen(QSize(1440, 900));
    QApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    const QStringList arguments = app.arguments();
    if (arguments.value(1) == kFirstRunSwitch)
        return saveCartInAFirstRun(arguments);
    if (arguments.value(1) == kLayingRunSwitch)
        return layPrintsInAFirstRun(arguments);
    tst_OrderRoadEndToEnd test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_OrderRoadEndToEnd.moc"
