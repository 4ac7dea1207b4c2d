// An order sent from the cart screen on both demo editions through their lab
// protocols against the fake lab, by clicks and keys as a customer sends it:
// the cart opened, the wizard walked from the log-in through the store or
// the address, the coupon and the payment to the summary with the lab's
// totals, the upload with its progress, the finished page with the lab's
// number and the confirmation. The lab's copy of every file is compared with
// the order folder (kept by the debugging setting). Then the same cart as a
// disc order, burned by the real disc recording program into an image file
// that is read back.
#include <QtTest>

#include <QApplication>
#include <QComboBox>
#include <QCryptographicHash>
#include <QDirIterator>
#include <QLabel>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>

#include "app/AppController.h"
#include "app/CartDisplayAdapter.h"
#include "chrome/LMButton.h"
#include "chrome/LMButtonsController.h"
#include "chrome/LMButtonsView.h"
#include "chrome/LMMainButton.h"
#include "core/BRBundleKeys.h"
#include "core/BRPreferences.h"
#include "model/cart/BRPrintsCartItem.h"
#include "model/cart/BRShoppingCart.h"
#include "model/product/BRProduct.h"
#include "model/protocol/LMProductModel.h"
#include "model/protocol/LMProtocolController.h"
#include "model/protocol/TMSProtocol.h"
#include "order/LMAbortedPage.h"
#include "order/LMAddressPage.h"
#include "order/LMBurnSetupDialog.h"
#include "order/LMCouponPage.h"
#include "order/LMDiscBurner.h"
#include "order/LMFinishedPage.h"
#include "order/LMLoginPage.h"
#include "order/LMOrderFolder.h"
#include "order/LMOrderUpload.h"
#include "order/LMOrderWindow.h"
#include "order/LMOverviewPage.h"
#include "order/LMPaymentPage.h"
#include "order/LMPickupStorePage.h"
#include "order/LMUploadPage.h"
#include "order/NewOrderController.h"
#include "order/ShoppingCartDisplay.h"
#include "chrome/LMHTMLBrowser.h"
#include "platform/CredentialStore.h"
#include "protocols/dodi/DODICore.h"
#include "protocols/dodi/DODIProtocol.h"
#include "support/FakeLab.h"
#include "support/TestSupport.h"

#include "DemoApplication.h"
#include "GrabbingPresenter.h"
#include "QuietServices.h"
#include "model/cart/CartTestSupport.h"
#include "OrderWizardWalk.h"

using orderwizard::Customer;
using orderwizard::choose;
using orderwizard::click;
using orderwizard::type;

namespace {

QString sha256(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// Every file below folder by its path relative to it.
QMap<QString, QString> filesBelow(const QString &folder)
{
    QMap<QString, QString> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files.insert(QDir(folder).relativeFilePath(path), path);
    }
    return files;
}

bool readBack(const QStringList &arguments, QString *output)
{
    QProcess xorriso;
    xorriso.setProcessChannelMode(QProcess::MergedChannels);
    xorriso.start(QStringLiteral("xorriso"), arguments);
    if (!xorriso.waitForFinished(60000))
        return false;
    *output = QString::fromLocal8Bit(xorriso.readAll());
    return xorriso.exitCode() == 0;
}

} // namespace

class tst_OrderSendEndToEnd : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void dodiDemoEdition();
    void korbDemoEdition();
    void refusedCardThenSent();
    void cutUploadTriedAgain();
    void silentLabDuringTheUpload();
    void abortAndCloseMidUpload();

private:
    CartDisplayAdapter *adapter() const
    {
        return static_cast<CartDisplayAdapter *>(m_controller->screens().cartDisplay.get());
    }
    NewOrderController *wizard() const { return static_cast<NewOrderController *>(adapter()->wizard()); }
    LMOrderUpload *upload() const { return dynamic_cast<LMOrderUpload *>(adapter()->finishing()); }
    QWidget *page() const { return orderwizard::currentPage(wizard()); }
    bool idle() { return orderwizard::idle(wizard()); }

    // The program on the bundle in a home of its own, the order folder kept
    // for the comparison and an image file as the only burner.
    void start(const QString &bundle);
    // Prints of two pictures in the cart; the cart screen shown with this shipping and transfer.
    void fillCartAndOpenIt(int shipping, int transfer);
    // From the order button through every page to the summary.
    void orderToTheSummary(const Customer &customer);
    // From the page shown to the summary.
    void walkToTheSummary(const Customer &customer);
    // The DODI demo on a lab prefix of its own with the cart filled, at the summary.
    void dodiAtTheSummary(const QString &stem);
    // Per file name, how often the lab stored it.
    QMap<QString, int> storedCounts() const;
    // The summary shows the lab's totals, with the coupon when one was used.
    void summaryShowsTheLabsTotals(const Customer &customer);
    // Next on the summary; the upload runs with progress, a disc is burned
    // into the image, and the finished page comes. The number it shows.
    QString sendFromTheSummary(bool burns);
    // The confirmation: its print panel opens; printed to a PDF it reads the number.
    void confirmationReads(const QString &orderID);
    // The image holds the order folder's files under their names, byte for byte.
    void imageHoldsTheOrderFolder();
    void closeAndKeepTheCart(int rows);
    // An online order of the cart's prints picked up at a store, from the cart screen to the finished page.
    void sendPickupOrder(const Customer &customer);

    std::unique_ptr<TemporaryHome> m_home;
    std::unique_ptr<AppController> m_controller;
    std::unique_ptr<GrabbingPresenter> m_alerts;
    QTemporaryDir m_dir;
    QString m_folder, m_lab, m_image;
    QList<int> m_progress;
};

void tst_OrderSendEndToEnd::initTestCase()
{
    QVERIFY2(FakeLab::shared().isRunning(), "the fake lab did not start");
    if (QStandardPaths::findExecutable(QStringLiteral("xorriso")).isEmpty())
        QSKIP("xorriso is not installed");
    m_folder = QFileInfo(qEnvironmentVariable("LUMARO_BUNDLE")).absolutePath() + QStringLiteral("/screenshots");
    QDir().mkpath(m_folder);
}

void tst_OrderSendEndToEnd::cleanup()
{
    m_alerts.reset();
    m_controller.reset();
    demoapplication::forgetSharedState();
    m_home.reset();
}

void tst_OrderSendEndToEnd::start(const QString &bundle)
{
    m_home = std::make_unique<TemporaryHome>();
    CredentialStore::setShared(std::make_unique<MemoryCredentialStore>());
    m_controller = demoapplication::start(bundle, QStringLiteral("English"), std::make_unique<QuietServices>());
    QVERIFY(m_controller);
    if (auto *dodi = dynamic_cast<DODIProtocol *>(LMProtocolController::sharedController()->networkProtocol()))
        dodi->core().setControllerURL(FakeLab::controllerURL(FakeLab::shared().http(), m_lab));
    m_alerts = std::make_unique<GrabbingPresenter>(m_folder);
    BRPreferences::preferences()->setValue(true, LMOrderFolder::KeepFilesKey);
    m_image = m_dir.path() + u'/' + m_lab + QStringLiteral(".iso");
    BRPreferences::preferences()->setValue(QVariantList{QStringLiteral("stdio:") + m_image},
                                           QStringLiteral("LMBurnExtraDrives"));
    QVERIFY(upload());
}

void tst_OrderSendEndToEnd::fillCartAndOpenIt(int shipping, int transfer)
{
    BRShoppingCart *cart = BRShoppingCart::sharedShoppingCart();
    if (cart->items().isEmpty()) {
        const BRProductPtr root = LMProductModel::sharedModel()->rootProduct();
        QVERIFY(cart->allowChangeToGroup(QStringLiteral("Prints")));
        const BRPrintsCartItemPtr tens = cart->printsItemForFormat(root->childForProductIDPath(QStringLiteral("Prints.10x15")));
        QVERIFY(tens);
        carttest::orderPrints(tens,
                              {carttest::writePicture(m_dir.path() + u'/' + m_lab + QStringLiteral("-beach.jpg"), QSize(1800, 1200)),
                               carttest::writePicture(m_dir.path() + u'/' + m_lab + QStringLiteral("-field.jpg"), QSize(1500, 1000))},
                              2);
    }
    // The main window's "Cart" button.
    const QVariantList arranged = m_controller->buttonsController()->arrangedObjects();
    LMButton *cartButton = nullptr;
    for (LMButton *button : m_controller->buttonsView()->buttonsViews())
        if (arranged.value(button->tag()).toMap().value(QStringLiteral("name")).toString() == QLatin1String("Cart"))
            cartButton = button;
    QVERIFY(cartButton);
    click(cartButton);
    QCOMPARE(m_controller->displayMode(), int(AppController::ShoppingCart));
    ShoppingCartDisplay *screen = adapter()->display();
    QVERIFY(screen->transferField()->findData(transfer) >= 0);
    choose(screen->transferField(), transfer);
    // A disc of the KORB demo lists no methods: it goes by the lab's one.
    if (screen->shippingList()->count() > 0) {
        QVERIFY2(screen->shippingList()->findData(shipping) >= 0, "the edition does not offer this shipping");
        choose(screen->shippingList(), shipping);
    }
    QCOMPARE(LMProtocolController::sharedController()->networkProtocol()->shippingMethod(), shipping);
    QCOMPARE(LMProtocolController::sharedController()->networkProtocol()->isCDOrder(),
             transfer == int(ShoppingCartDisplay::CDOrder));
}

void tst_OrderSendEndToEnd::orderToTheSummary(const Customer &customer)
{
    click(adapter()->display()->orderButton());
    QVERIFY(QTest::qWaitFor([&] { return wizard()->window() && wizard()->window()->isVisible(); }, 30000));
    QVERIFY(idle());
    // An online order starts with the log-in; a disc the customer sends or
    // brings needs no account.
    QCOMPARE(page() == wizard()->loginPage(), !wizard()->flags().offlineCDOrder);
    walkToTheSummary(customer);
}

void tst_OrderSendEndToEnd::walkToTheSummary(const Customer &customer)
{
    orderwizard::walkToTheSummary(wizard(), *m_alerts, customer);
}

void tst_OrderSendEndToEnd::summaryShowsTheLabsTotals(const Customer &customer)
{
    const QVariantMap totals = wizard()->cartTotals();
    QVERIFY(totals.value(TMSCartProducts).toLongLong() > 0);
    if (!customer.coupon.isEmpty() && !wizard()->flags().cdOrder && wizard()->couponPage()->validateButton()->isVisible())
        QVERIFY2(totals.value(TMSCartCoupon).toLongLong() != 0, "the lab's totals hold no coupon");
    const QString shown = wizard()->overviewPage()->webView()->toPlainText();
    QVERIFY2(shown.contains(NewOrderController::LM_priceForCartInfo(totals, TMSCartTotal)), qPrintable(shown));
}

QString tst_OrderSendEndToEnd::sendFromTheSummary(bool burns)
{
    m_progress.clear();
    click(wizard()->overviewPage()->nextButton());
    LMOrderUpload *sending = upload();
    if (!sending->uploadPage())
        return QStringLiteral("no upload page");
    connect(sending->uploadPage()->progress(), &QProgressBar::valueChanged, this, [this](int value) { m_progress << value; });
    if (burns) {
        if (!QTest::qWaitFor([&] { return sending->burnSetup() && sending->burnSetup()->burnButton()->isEnabled(); }, 120000))
            return QStringLiteral("no burner to choose; the upload page says: ") + sending->uploadPage()->info()->text();
        LMBurnSetupDialog *setup = sending->burnSetup();
        const int drive = setup->driveList()->findData(QStringLiteral("stdio:") + m_image);
        if (drive >= 0)
            setup->driveList()->setCurrentIndex(drive);
        if (setup->selectedDevice() != QStringLiteral("stdio:") + m_image)
            return QStringLiteral("the image is not the burner chosen: ") + setup->selectedDevice();
        click(setup->burnButton());
    }
    const bool ended = QTest::qWaitFor([&] {
        return sending->state() == LMOrderUpload::State::Finished || sending->state() == LMOrderUpload::State::Aborted;
    }, 240000);
    if (!ended)
        return QStringLiteral("the order never ended");
    if (sending->state() != LMOrderUpload::State::Finished)
        return sending->abortedPage()->heading()->text() + u' ' + sending->abortedPage()->message()->text();
    if (page() != sending->finishedPage())
        return QStringLiteral("the finished page is not shown");
    return {};
}

void tst_OrderSendEndToEnd::confirmationReads(const QString &orderID)
{
    LMFinishedPage *finished = upload()->finishedPage();
    QVERIFY(finished->confirmationButton()->isVisible());
    // The print panel opens on the click; the test closes it.
    bool panelShown = false;
    QTimer closer;
    connect(&closer, &QTimer::timeout, this, [&panelShown] {
        if (auto *panel = qobject_cast<QPrintDialog *>(QApplication::activeModalWidget())) {
            panelShown = true;
            panel->reject();
        }
    });
    closer.start(50);
    click(finished->confirmationButton());
    closer.stop();
    QVERIFY(panelShown);
    const QString pdf = m_dir.path() + u'/' + m_lab + QStringLiteral("-confirmation.pdf");
    QPrinter printer;
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    QVERIFY(upload()->printConfirmation(&printer));
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        return;
    QProcess text;
    text.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    QVERIFY(text.waitForFinished(30000));
    const QString printed = QString::fromUtf8(text.readAllStandardOutput());
    QVERIFY2(printed.contains(orderID), qPrintable(printed));
}

void tst_OrderSendEndToEnd::imageHoldsTheOrderFolder()
{
    QVERIFY(QFile::exists(m_image));
    QString pvd;
    QVERIFY2(readBack({"-indev", "stdio:" + m_image, "-rockridge", "off", "-joliet", "on", "-pvd_info"}, &pvd), qPrintable(pvd));
    const QString volume =
        LMDiscBurner::volumeIDForName(BRPreferences::preferences()->bundlekeyValue(BRBundleCDISOName).toString());
    QVERIFY(!volume.isEmpty());
    QVERIFY2(pvd.contains(QRegularExpression(QStringLiteral("Volume Id\\s*:\\s*") + volume + QStringLiteral("\\s*$"), QRegularExpression::MultilineOption)), qPrintable(pvd));
    QVERIFY2(pvd.contains(QRegularExpression(QStringLiteral("Volume Set Id\\s*:\\s*") + volume + QStringLiteral("\\s*$"), QRegularExpression::MultilineOption)), qPrintable(pvd));
    const QString out = m_dir.path() + u'/' + m_lab + QStringLiteral("-disc");
    QString extracted;
    QVERIFY2(readBack({"-osirrox", "on", "-indev", "stdio:" + m_image, "-rockridge", "off", "-joliet", "on", "-extract", "/", out},
                      &extracted),
             qPrintable(extracted));
    const QMap<QString, QString> folder = filesBelow(LMOrderFolder::path());
    QVERIFY(!folder.isEmpty());
    const QMap<QString, QString> disc = filesBelow(out);
    QCOMPARE(disc.keys(), folder.keys());
    for (auto it = folder.cbegin(); it != folder.cend(); ++it)
        QVERIFY2(testsupport::readFile(disc.value(it.key())) == testsupport::readFile(it.value()), qPrintable(it.key()));
}

void tst_OrderSendEndToEnd::closeAndKeepTheCart(int rows)
{
    click(upload()->finishedPage()->closeButton());
    QVERIFY(idle());
    QVERIFY(QTest::qWaitFor([&] { return !wizard()->window()->isVisible(); }, 10000));
    QCOMPARE(BRShoppingCart::sharedShoppingCart()->items().size(), rows);
}

void tst_OrderSendEndToEnd::sendPickupOrder(const Customer &customer)
{
    fillCartAndOpenIt(TMSShippingStorePickup, ShoppingCartDisplay::Online);
    if (QTest::currentTestFailed())
        return;
    orderToTheSummary(customer);
    if (QTest::currentTestFailed())
        return;
    summaryShowsTheLabsTotals(customer);
    const QString failure = sendFromTheSummary(false);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    QVERIFY(!m_progress.isEmpty());
    QVERIFY(*std::max_element(m_progress.cbegin(), m_progress.cend()) <= 100);
}

void tst_OrderSendEndToEnd::dodiDemoEdition()
{
    m_lab = FakeLab::uniqueName(QStringLiteral("senddodi"));
    start(qEnvironmentVariable("LUMARO_BUNDLE"));
    if (QTest::currentTestFailed())
        return;
    QVERIFY(dynamic_cast<DODIProtocol *>(LMProtocolController::sharedController()->networkProtocol()));

    // Picked up at a store found by its city, paid by card with a coupon.
    const Customer anna{QStringLiteral("anna@example.org"), QStringLiteral("kiwi-7"), QStringLiteral("Hamburg"),
                        QStringLiteral("MINUS500"), TMSPaymentCreditCard};
    sendPickupOrder(anna);
    if (QTest::currentTestFailed())
        return;
    const int rows = int(BRShoppingCart::sharedShoppingCart()->items().size());
    QCOMPARE(*std::max_element(m_progress.cbegin(), m_progress.cend()), 100);

    // The lab's one order: finished, its number on the page, every declared file as the order folder has it.
    const QVariantMap orders = FakeLab::shared().orders(m_lab);
    QCOMPARE(orders.size(), 1);
    const QString orderID = orders.firstKey();
    const QVariantMap order = orders.first().toMap();
    QCOMPARE(order.value("finished").toString(), QStringLiteral("normal"));
    QCOMPARE(upload()->finishedPage()->orderID()->text(), orderID);
    const QVariantMap received = order.value("received").toMap();
    QVERIFY(!order.value("files").toList().isEmpty());
    for (const QVariant &name : order.value("files").toList()) {
        const QString file = LMOrderFolder::path() + u'/' + name.toString();
        QVERIFY2(QFile::exists(file), qPrintable(file));
        QCOMPARE(received.value(name.toString()).toMap().value("sha256").toString(), sha256(testsupport::readFile(file)));
    }
    QVERIFY(QDir().mkpath(m_folder));
    QVERIFY(wizard()->window()->grab().save(m_folder + QStringLiteral("/send-dodi-finished.png")));
    confirmationReads(orderID);
    closeAndKeepTheCart(rows);

    // The same cart as a disc sent by mail: burned with its description,
    // declared to no lab. No coupon: a disc sent by mail has its code checked
    // in a session with the lab, which a disc order does not open.
    Customer withoutCoupon = anna;
    withoutCoupon.coupon.clear();
    fillCartAndOpenIt(TMSShippingMail, ShoppingCartDisplay::CDOrder);
    orderToTheSummary(withoutCoupon);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(wizard()->flags().offlineCDOrder);
    const QString discFailure = sendFromTheSummary(true);
    QVERIFY2(discFailure.isEmpty(), qPrintable(discFailure));
    QCOMPARE(FakeLab::shared().orders(m_lab).size(), 1);
    QCOMPARE(BRPreferences::preferences()->bundlekeyValue(BRBundleCDISOName).toString(), QStringLiteral("LUMARO_ORDER"));
    imageHoldsTheOrderFolder();
    closeAndKeepTheCart(rows);
}

void tst_OrderSendEndToEnd::korbDemoEdition()
{
    m_lab = FakeLab::uniqueName(QStringLiteral("sendkorb"));
    QString why;
    const QString bundle = testsupport::copyKORBDemoEdition(m_dir.path(), FakeLab::prefixed(FakeLab::shared().http(), m_lab), &why);
    QVERIFY2(!bundle.isEmpty(), qPrintable(why));
    start(bundle);
    if (QTest::currentTestFailed())
        return;

    // Picked up at the edition's own store, paid by invoice with a coupon.
    const Customer anna{QStringLiteral("anna@example.org"), QStringLiteral("demo"), QString(), QStringLiteral("SPRING5"),
                        TMSPaymentInvoice};
    sendPickupOrder(anna);
    if (QTest::currentTestFailed())
        return;
    const int rows = int(BRShoppingCart::sharedShoppingCart()->items().size());

    // The lab's number on the page; each file it stored as the order folder has it.
    const QString orderID = upload()->finishedPage()->orderID()->text();
    QVERIFY2(orderID.toInt() >= 8000, qPrintable(orderID));
    bool finished = false;
    for (const QVariant &record : FakeLab::shared().records(m_lab))
        finished = finished || record.toMap().value("body").toString().contains("finishOrder");
    QVERIFY(finished);
    const QVariantMap sessions = FakeLab::shared().controlState(m_lab, QStringLiteral("korb_uploads")).toMap();
    QCOMPARE(sessions.size(), 1);
    const QVariantMap stored = sessions.first().toMap();
    QVERIFY(!stored.isEmpty());
    const QMap<QString, QString> folder = filesBelow(LMOrderFolder::path());
    for (auto it = stored.cbegin(); it != stored.cend(); ++it) {
        QString local = folder.value(it.key());
        for (auto file = folder.cbegin(); local.isEmpty() && file != folder.cend(); ++file)
            if (QFileInfo(file.key()).fileName() == it.key())
                local = file.value();
        QVERIFY2(!local.isEmpty(), qPrintable(it.key()));
        QCOMPARE(sha256(testsupport::readFile(it.value().toMap().value("path").toString())), sha256(testsupport::readFile(local)));
    }
    QVERIFY(wizard()->window()->grab().save(m_folder + QStringLiteral("/send-korb-finished.png")));
    confirmationReads(orderID);
    closeAndKeepTheCart(rows);

    // The same cart as a disc brought to the store: burned, never uploaded.
    fillCartAndOpenIt(TMSShippingStorePickup, ShoppingCartDisplay::CDOrder);
    orderToTheSummary(anna);
    if (QTest::currentTestFailed())
        return;
    const QString discFailure = sendFromTheSummary(true);
    QVERIFY2(discFailure.isEmpty(), qPrintable(discFailure));
    imageHoldsTheOrderFolder();
    closeAndKeepTheCart(rows);
}

void tst_OrderSendEndToEnd::dodiAtTheSummary(const QString &stem)
{
    m_lab = FakeLab::uniqueName(stem);
    start(qEnvironmentVariable("LUMARO_BUNDLE"));
    if (QTest::currentTestFailed())
        return;
    fillCartAndOpenIt(TMSShippingMail, ShoppingCartDisplay::Online);
    if (QTest::currentTestFailed())
        return;
    orderToTheSummary({QStringLiteral("anna@example.org"), QStringLiteral("kiwi-7"), QString(), QString(), TMSPaymentCreditCard});
}

QMap<QString, int> tst_OrderSendEndToEnd::storedCounts() const
{
    QMap<QString, int> counts;
    const QVariantMap receipts = FakeLab::shared().controlState(m_lab, QStringLiteral("upload_receipts")).toMap();
    for (const QVariant &receipt : receipts.value(QStringLiteral("receipts")).toList())
        if (receipt.toMap().value(QStringLiteral("stored")).toBool())
            ++counts[receipt.toMap().value(QStringLiteral("name")).toString()];
    return counts;
}

// The lab refuses the card with the declaration: the payment page again
// with the lab's reason; corrected, the order goes out and each file once.
void tst_OrderSendEndToEnd::refusedCardThenSent()
{
    dodiAtTheSummary(QStringLiteral("sendrefused"));
    if (QTest::currentTestFailed())
        return;
    QVERIFY(FakeLab::shared().setSwitches(m_lab, {{QStringLiteral("declaration_refused"), true}}));
    click(wizard()->overviewPage()->nextButton());
    QVERIFY(QTest::qWaitFor([&] { return page() == wizard()->paymentPage(); }, 60000));
    QCOMPARE(wizard()->paymentPage()->paymentError()->text(), QStringLiteral("Invalid Credit Card Data"));
    QVERIFY(upload()->state() != LMOrderUpload::State::Aborted);
    QVERIFY(FakeLab::shared().orders(m_lab).isEmpty());

    QVERIFY(FakeLab::shared().setSwitches(m_lab, {{QStringLiteral("declaration_refused"), QVariant()}}));
    const Customer corrected{QString(), QString(), QString(), QString(), TMSPaymentCreditCard};
    walkToTheSummary(corrected);
    if (QTest::currentTestFailed())
        return;
    const QString failure = sendFromTheSummary(false);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    const QVariantMap orders = FakeLab::shared().orders(m_lab);
    QCOMPARE(orders.size(), 1);
    QCOMPARE(upload()->finishedPage()->orderID()->text(), orders.firstKey());
    const QMap<QString, int> stored = storedCounts();
    QCOMPARE(stored.size(), orders.first().toMap().value(QStringLiteral("files")).toList().size());
    for (auto it = stored.cbegin(); it != stored.cend(); ++it)
        QVERIFY2(it.value() == 1, qPrintable(it.key()));
}

// A connection cut in the middle of a file ends on the aborted page;
// "Try again" sends the same order on, each file stored once.
void tst_OrderSendEndToEnd::cutUploadTriedAgain()
{
    dodiAtTheSummary(QStringLiteral("sendcut"));
    if (QTest::currentTestFailed())
        return;
    const QVariantMap cut{{QStringLiteral("point"), QStringLiteral("send")}, {QStringLiteral("after"), 2000},
                          {QStringLiteral("cap"), 1}, {QStringLiteral("limit"), 1}};
    QVERIFY(FakeLab::shared().setSwitches(
        m_lab, {{QStringLiteral("upload_cut"),
                 QVariantMap{{QStringLiteral("target"), QVariantMap{{QStringLiteral("kind"), QStringLiteral("dodi_upload")}}},
                             {QStringLiteral("value"), cut}}}}));
    const QString failure = sendFromTheSummary(false);
    QVERIFY2(!failure.isEmpty(), "the cut upload was reported finished");
    LMAbortedPage *aborted = upload()->abortedPage();
    QCOMPARE(page(), aborted);
    QCOMPARE(aborted->heading()->text(), QStringLiteral("Upload Failed"));
    QVERIFY2(aborted->tryAgainButton()->isVisible(), qPrintable(aborted->message()->text()));
    m_progress.clear();
    click(aborted->tryAgainButton());
    QVERIFY(QTest::qWaitFor([&] {
        return upload()->state() == LMOrderUpload::State::Finished || upload()->state() == LMOrderUpload::State::Aborted;
    }, 120000));
    QVERIFY2(upload()->state() == LMOrderUpload::State::Finished, qPrintable(aborted->message()->text()));
    QVERIFY(std::all_of(m_progress.cbegin(), m_progress.cend(), [](int value) { return value <= 100; }));
    const QVariantMap orders = FakeLab::shared().orders(m_lab);
    QCOMPARE(orders.size(), 1);
    QCOMPARE(orders.first().toMap().value(QStringLiteral("finished")).toString(), QStringLiteral("normal"));
    QCOMPARE(upload()->finishedPage()->orderID()->text(), orders.firstKey());
    const QMap<QString, int> stored = storedCounts();
    QCOMPARE(stored.size(), orders.first().toMap().value(QStringLiteral("files")).toList().size());
    for (auto it = stored.cbegin(); it != stored.cend(); ++it)
        QVERIFY2(it.value() == 1, qPrintable(it.key()));
}

// The lab stops answering the upload: the aborted page says so and offers
// to try again, since nobody gave up.
void tst_OrderSendEndToEnd::silentLabDuringTheUpload()
{
    dodiAtTheSummary(QStringLiteral("sendsilent"));
    if (QTest::currentTestFailed())
        return;
    BRPreferences::preferences()->setValue(1, QStringLiteral("BRPrefsConnectTimeout"));
    BRPreferences::preferences()->setValue(1, QStringLiteral("BRPrefsLowSpeedTimeout"));
    QVERIFY(FakeLab::shared().setSwitches(
        m_lab, {{QStringLiteral("silent"),
                 QVariantMap{{QStringLiteral("target"), QVariantMap{{QStringLiteral("kind"), QStringLiteral("dodi_upload")}}},
                             {QStringLiteral("value"), true}}}}));
    const QString failure = sendFromTheSummary(false);
    QVERIFY(FakeLab::shared().setSwitches(m_lab, {{QStringLiteral("silent"), QVariant()}}));
    QVERIFY2(!failure.isEmpty(), "an unanswered upload was reported finished");
    LMAbortedPage *aborted = upload()->abortedPage();
    QCOMPARE(page(), aborted);
    QCOMPARE(aborted->heading()->text(), QStringLiteral("Upload Failed"));
    QVERIFY2(aborted->message()->text().contains(QStringLiteral("could not be reached")), qPrintable(aborted->message()->text()));
    QVERIFY(aborted->tryAgainButton()->isVisible());
    QVERIFY(FakeLab::shared().orders(m_lab).first().toMap().value(QStringLiteral("finished")).isNull());
}

// Abort while the lab holds the upload, then an order closed mid-upload:
// neither is finished at the lab, the cart stays, and ordering again works.
void tst_OrderSendEndToEnd::abortAndCloseMidUpload()
{
    dodiAtTheSummary(QStringLiteral("sendabort"));
    if (QTest::currentTestFailed())
        return;
    const int rows = int(BRShoppingCart::sharedShoppingCart()->items().size());
    const auto holdAndSend = [&] {
        QVERIFY(FakeLab::shared().setSwitches(m_lab, {{QStringLiteral("upload_pause_after"), 1000}}));
        click(wizard()->overviewPage()->nextButton());
        QVERIFY(QTest::qWaitFor([&] { return upload()->state() == LMOrderUpload::State::Transferring; }, 60000));
        // The lab holds the file's upload.
        QVERIFY(QTest::qWaitFor([&] {
            const QVariantMap receipts = FakeLab::shared().controlState(m_lab, QStringLiteral("upload_receipts")).toMap();
            const QVariantList records = FakeLab::shared().records(m_lab);
            return std::any_of(records.cbegin(), records.cend(), [](const QVariant &record) {
                return record.toMap().value(QStringLiteral("path")).toString().contains(QStringLiteral("/upload/"));
            }) || !receipts.value(QStringLiteral("receipts")).toList().isEmpty();
        }, 30000) || upload()->uploadPage()->progress()->value() > 0);
    };
    holdAndSend();
    click(upload()->uploadPage()->abortButton());
    QCOMPARE(upload()->uploadPage()->info()->text(), QStringLiteral("Aborting upload..."));
    // The transfer ends once the lab reads on (or its time-out passes).
    QVERIFY(FakeLab::shared().setSwitches(m_lab, {{QStringLiteral("upload_pause_after"), QVariant()}}));
    QVERIFY(QTest::qWaitFor([&] { return upload()->state() == LMOrderUpload::State::Aborted; }, 60000));
    QCOMPARE(upload()->abortedPage()->message()->text(), QStringLiteral("User aborted upload"));
    QVERIFY(upload()->abortedPage()->tryAgainButton()->isHidden());
    click(upload()->abortedPage()->closeButton());
    QVERIFY(idle());
    QCOMPARE(int(BRShoppingCart::sharedShoppingCart()->items().size()), rows);

    // Again, and the window closed while the lab holds the upload.
    orderToTheSummary({QStringLiteral("anna@example.org"), QStringLiteral("kiwi-7"), QString(), QString(), TMSPaymentCreditCard});
    if (QTest::currentTestFailed())
        return;
    holdAndSend();
    wizard()->window()->close();
    QVERIFY(idle());
    QVERIFY(QTest::qWaitFor([&] { return upload()->state() == LMOrderUpload::State::Idle; }, 30000));
    QVERIFY(FakeLab::shared().setSwitches(m_lab, {{QStringLiteral("upload_pause_after"), QVariant()}}));
    QTest::qWait(500);
    for (const QVariant &order : FakeLab::shared().orders(m_lab))
        QVERIFY(order.toMap().value(QStringLiteral("finished")).toString() != QStringLiteral("normal"));
    QCOMPARE(int(BRShoppingCart::sharedShoppingCart()->items().size()), rows);

    // Ordering again works.
    orderToTheSummary({QStringLiteral("anna@example.org"), QStringLiteral("kiwi-7"), QString(), QString(), TMSPaymentCreditCard});
    if (QTest::currentTestFailed())
        return;
    const QString failure = sendFromTheSummary(false);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
}

QTEST_MAIN(tst_OrderSendEndToEnd)
#include "tst_OrderSendEndToEnd.moc"
