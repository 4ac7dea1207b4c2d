// The fixture of the order tests that run from the cart screen: the program
// started on a demo edition against the fake lab, the wizard walked by
// clicks and keys as a customer walks it, the order sent or burned, and what
// the lab stored or the disc image holds compared with the order folder
// (kept by the debugging setting).
#pragma once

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
#include "model/printing/LMPrintInfo.h"
#include "model/cart/BRShoppingCart.h"
#include "model/product/BRProduct.h"
#include "model/protocol/LMProductModel.h"
#include "model/protocol/LMProtocolController.h"
#include "model/protocol/TMSProtocol.h"
#include "order/LMAbortedPage.h"
#include "order/LMAddressPage.h"
#include "order/LMBurnSetupDialog.h"
#include "order/LMCartView.h"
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
#include "platform/PropertyList.h"
#include "protocols/dodi/DODICore.h"
#include "protocols/dodi/DODIProtocol.h"
#include "support/FakeLab.h"
#include "support/TestSupport.h"
#include "support/UserInput.h"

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

[[maybe_unused]] QString sha256(const QByteArray &bytes)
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

// The main window's "Cart" button.
inline LMButton *cartButtonOf(AppController *controller)
{
    const QVariantList arranged = controller->buttonsController()->arrangedObjects();
    for (LMButton *button : controller->buttonsView()->buttonsViews())
        if (arranged.value(button->tag()).toMap().value(QStringLiteral("name")).toString() == QLatin1String("Cart"))
            return button;
    return nullptr;
}

class OrderSendFixture : public QObject
{
protected:
    // The test case's start (skipped without xorriso) and each test's end.
    void initCase();
    void cleanupCase();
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
    void start(const QString &bundle, const QString &language = QStringLiteral("English"));
    // Prints of two pictures in an empty cart; the cart screen shown with this shipping and transfer.
    void fillCartAndOpenIt(int shipping, int transfer);
    // From the order button through every page to the summary.
    void orderToTheSummary(const Customer &customer);
    // From the page shown to the summary.
    void walkToTheSummary(const Customer &customer);
    // The DODI demo on a lab prefix of its own with the cart filled, at the summary.
    void dodiAtTheSummary(const QString &stem, const QString &language = QStringLiteral("English"));
    // The KORB demo on a lab prefix of its own, its cart sent this way, at the summary.
    void korbAtTheSummary(const QString &stem, int shipping, const Customer &customer,
                          const QString &language = QStringLiteral("English"));
    // Waits until the order finished or was aborted; whether it finished.
    bool ends();
    // "Try again" on the aborted page: the order finishes, its progress never past 100 %.
    void tryAgainFinishes();
    // The DODI lab's one order finished with the number the page shows, each declared file stored once.
    void labHoldsOneOrderEachFileOnce();
    // The KORB lab's one order: started once, each file it stored uploaded once.
    void korbLabHoldsOneOrderEachFileOnce();
    // How many of the lab's records carry name in their body.
    qsizetype callsTo(const QString &name) const;
    // The lab told to hold the upload (a switch and its value), then Next on
    // the summary: returns once the upload runs and the page says it waits.
    void sendWhileTheLabHolds(const QString &hold, const QVariant &value);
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
    // Close on the finished page: what was ordered has left the cart.
    void closeWithTheCartSent();
    // An online order of the cart's prints picked up at a store, from the cart screen to the finished page.
    void sendPickupOrder(const Customer &customer);
    // The bodies of the requests the lab got that contain what.
    QStringList labBodiesWith(const QString &what) const;

    std::unique_ptr<TemporaryHome> m_home;
    std::unique_ptr<AppController> m_controller;
    std::unique_ptr<GrabbingPresenter> m_alerts;
    QuietServices *m_services = nullptr;
    QTemporaryDir m_dir;
    QString m_folder, m_lab, m_image;
    QList<int> m_progress;
};

inline void OrderSendFixture::initCase()
{
    QVERIFY2(FakeLab::shared().isRunning(), "the fake lab did not start");
    if (QStandardPaths::findExecutable(QStringLiteral("xorriso")).isEmpty())
        QSKIP("xorriso is not installed");
    m_folder = QFileInfo(qEnvironmentVariable("LUMARO_BUNDLE")).absolutePath() + QStringLiteral("/screenshots");
    QDir().mkpath(m_folder);
}

inline void OrderSendFixture::cleanupCase()
{
    m_alerts.reset();
    m_controller.reset();
    demoapplication::forgetSharedState();
    m_home.reset();
}

inline void OrderSendFixture::start(const QString &bundle, const QString &language)
{
    // A home a test made first (for files a run before this one left there) stays.
    if (!m_home)
        m_home = std::make_unique<TemporaryHome>();
    CredentialStore::setShared(std::make_unique<MemoryCredentialStore>());
    auto services = std::make_unique<QuietServices>();
    m_services = services.get();
    m_controller = demoapplication::start(bundle, language, std::move(services));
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

inline void OrderSendFixture::fillCartAndOpenIt(int shipping, int transfer)
{
    BRShoppingCart *cart = BRShoppingCart::sharedShoppingCart();
    if (cart->isEmpty()) {
        const BRProductPtr root = LMProductModel::sharedModel()->rootProduct();
        QVERIFY(cart->allowChangeToGroup(QStringLiteral("Prints")));
        const BRPrintsCartItemPtr tens = cart->printsItemForFormat(root->childForProductIDPath(QStringLiteral("Prints.10x15")));
        QVERIFY(tens);
        const QString field = carttest::writePicture(m_dir.path() + u'/' + m_lab + QStringLiteral("-field.jpg"), QSize(1500, 1000));
        carttest::orderPrints(tens,
                              {carttest::writePicture(m_dir.path() + u'/' + m_lab + QStringLiteral("-beach.jpg"), QSize(1800, 1200)),
                               field},
                              2);
        // One picture on matte paper, which the lab must learn.
        tens->setPrintInfo(LMPrintInfo::printInfoWithName(QStringLiteral("matte"), tens->format(), LMPrintOperationCrop,
                                                          {{LMPrintInfoPaperTypeKey, QStringLiteral("{matte}")}}),
                           field);
    }
    LMButton *cartButton = cartButtonOf(m_controller.get());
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

inline void OrderSendFixture::orderToTheSummary(const Customer &customer)
{
    click(adapter()->display()->orderButton());
    QVERIFY(QTest::qWaitFor([&] { return wizard()->window() && wizard()->window()->isVisible(); }, 30000));
    QVERIFY(idle());
    // An online order starts with the log-in; a disc the customer sends or
    // brings needs no account.
    QCOMPARE(page() == wizard()->loginPage(), !wizard()->flags().offlineCDOrder);
    walkToTheSummary(customer);
}

inline void OrderSendFixture::walkToTheSummary(const Customer &customer)
{
    orderwizard::walkToTheSummary(wizard(), *m_alerts, customer);
}

inline void OrderSendFixture::summaryShowsTheLabsTotals(const Customer &customer)
{
    const QVariantMap totals = wizard()->cartTotals();
    QVERIFY(totals.value(TMSCartProducts).toLongLong() > 0);
    if (!customer.coupon.isEmpty() && !wizard()->flags().cdOrder && wizard()->couponPage()->validateButton()->isVisible())
        QVERIFY2(totals.value(TMSCartCoupon).toLongLong() != 0, "the lab's totals hold no coupon");
    const QString shown = wizard()->overviewPage()->webView()->toPlainText();
    QVERIFY2(shown.contains(NewOrderController::LM_priceForCartInfo(totals, TMSCartTotal)), qPrintable(shown));
}

inline QString OrderSendFixture::sendFromTheSummary(bool burns)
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

inline void OrderSendFixture::confirmationReads(const QString &orderID)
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

inline void OrderSendFixture::imageHoldsTheOrderFolder()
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

inline void OrderSendFixture::closeWithTheCartSent()
{
    // The cart screen behind the window shows the cart as the order left it
    // from the moment the order is done, and still after Close: no sent row,
    // nothing to pay, nothing to order.
    ShoppingCartDisplay *screen = adapter()->display();
    const QString nothing = NewOrderController::LM_priceForCartInfo({{TMSCartTotal, 0}}, TMSCartTotal);
    const auto showsTheCartSent = [&] {
        QCOMPARE(screen->listView()->numberOfRows(), 0);
        QCOMPARE(screen->amountText(TMSCartProducts), nothing);
        QVERIFY(!screen->orderButton()->isEnabled());
    };
    showsTheCartSent();
    if (QTest::currentTestFailed())
        return;
    USER_CLICK(upload()->finishedPage()->closeButton());
    QVERIFY(idle());
    QVERIFY(QTest::qWaitFor([&] { return !wizard()->window()->isVisible(); }, 10000));
    QVERIFY(BRShoppingCart::sharedShoppingCart()->isEmpty());
    QVERIFY(!BRShoppingCart::sharedShoppingCart()->isModified());
    showsTheCartSent();
}

inline void OrderSendFixture::sendPickupOrder(const Customer &customer)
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

inline QStringList OrderSendFixture::labBodiesWith(const QString &what) const
{
    QStringList bodies;
    for (const QVariant &record : FakeLab::shared().records(m_lab)) {
        const QString body = record.toMap().value(QStringLiteral("body")).toString();
        if (body.contains(what))
            bodies << body;
    }
    return bodies;
}

inline void OrderSendFixture::dodiAtTheSummary(const QString &stem, const QString &language)
{
    m_lab = FakeLab::uniqueName(stem);
    start(qEnvironmentVariable("LUMARO_BUNDLE"), language);
    if (QTest::currentTestFailed())
        return;
    fillCartAndOpenIt(TMSShippingMail, ShoppingCartDisplay::Online);
    if (QTest::currentTestFailed())
        return;
    orderToTheSummary({QStringLiteral("anna@example.org"), QStringLiteral("kiwi-7"), QString(), QString(), TMSPaymentCreditCard});
}

inline void OrderSendFixture::korbAtTheSummary(const QString &stem, int shipping, const Customer &customer,
                                               const QString &language)
{
    m_lab = FakeLab::uniqueName(stem);
    QString why;
    // A copy of its own: a test case may send several KORB orders.
    const QString folder = m_dir.path() + u'/' + m_lab;
    QVERIFY(QDir().mkpath(folder));
    const QString bundle = testsupport::copyKORBDemoEdition(folder, FakeLab::prefixed(FakeLab::shared().http(), m_lab), &why);
    QVERIFY2(!bundle.isEmpty(), qPrintable(why));
    // The demo's shop, the edition's copy and the lab's, offers mail delivery only when asked to.
    if (shipping == TMSShippingMail) {
        QVERIFY(testsupport::offerKORBMailDelivery(bundle));
        QVERIFY(FakeLab::shared().setSwitches(m_lab, {{QStringLiteral("korb_mail"), true}}));
    }
    start(bundle, language);
    if (QTest::currentTestFailed())
        return;
    fillCartAndOpenIt(shipping, ShoppingCartDisplay::Online);
    if (QTest::currentTestFailed())
        return;
    orderToTheSummary(customer);
}

inline bool OrderSendFixture::ends()
{
    return QTest::qWaitFor([&] {
        return upload()->state() == LMOrderUpload::State::Finished || upload()->state() == LMOrderUpload::State::Aborted;
    }, 240000) && upload()->state() == LMOrderUpload::State::Finished;
}

inline void OrderSendFixture::tryAgainFinishes()
{
    LMAbortedPage *aborted = upload()->abortedPage();
    QCOMPARE(page(), aborted);
    QVERIFY2(aborted->tryAgainButton()->isVisible(), qPrintable(aborted->message()->text()));
    m_progress.clear();
    click(aborted->tryAgainButton());
    QVERIFY2(ends(), qPrintable(aborted->message()->text()));
    QVERIFY(std::all_of(m_progress.cbegin(), m_progress.cend(), [](int value) { return value <= 100; }));
}

inline void OrderSendFixture::labHoldsOneOrderEachFileOnce()
{
    const QVariantMap orders = FakeLab::shared().orders(m_lab);
    QCOMPARE(orders.size(), 1);
    QCOMPARE(orders.first().toMap().value(QStringLiteral("finished")).toString(), QStringLiteral("normal"));
    QCOMPARE(upload()->finishedPage()->orderID()->text(), orders.firstKey());
    const QMap<QString, int> stored = storedCounts();
    QCOMPARE(stored.size(), orders.first().toMap().value(QStringLiteral("files")).toList().size());
    for (auto it = stored.cbegin(); it != stored.cend(); ++it)
        QVERIFY2(it.value() == 1, qPrintable(it.key()));
}

inline void OrderSendFixture::korbLabHoldsOneOrderEachFileOnce()
{
    QCOMPARE(callsTo(QStringLiteral("startOrder")), 1);
    const QVariantMap sessions = FakeLab::shared().controlState(m_lab, QStringLiteral("korb_uploads")).toMap();
    QCOMPARE(sessions.size(), 1);
    const QVariantList records = FakeLab::shared().records(m_lab);
    const auto uploads = std::count_if(records.cbegin(), records.cend(), [](const QVariant &record) {
        return record.toMap().value(QStringLiteral("path")).toString().endsWith(QStringLiteral("/korb/upload"));
    });
    QCOMPARE(uploads, sessions.first().toMap().size());
}

inline qsizetype OrderSendFixture::callsTo(const QString &name) const
{
    const QVariantList records = FakeLab::shared().records(m_lab);
    return std::count_if(records.cbegin(), records.cend(), [&name](const QVariant &record) {
        return record.toMap().value(QStringLiteral("body")).toString().contains(name);
    });
}

inline void OrderSendFixture::sendWhileTheLabHolds(const QString &hold, const QVariant &value)
{
    QVERIFY(FakeLab::shared().setSwitches(m_lab, {{hold, value}}));
    USER_CLICK(wizard()->overviewPage()->nextButton());
    QVERIFY(QTest::qWaitFor([&] { return upload()->state() == LMOrderUpload::State::Transferring; }, 60000));
    // A held upload is recorded by the lab only once it ends; the page tells
    // that nothing moves.
    QVERIFY2(QTest::qWaitFor([&] {
        return upload()->uploadPage()->figures()->text() == QStringLiteral("Waiting for the lab to respond…");
    }, 30000), qPrintable(upload()->uploadPage()->figures()->text()));
}

inline QMap<QString, int> OrderSendFixture::storedCounts() const
{
    QMap<QString, int> counts;
    const QVariantMap receipts = FakeLab::shared().controlState(m_lab, QStringLiteral("upload_receipts")).toMap();
    for (const QVariant &receipt : receipts.value(QStringLiteral("receipts")).toList())
        if (receipt.toMap().value(QStringLiteral("stored")).toBool())
            ++counts[receipt.toMap().value(QStringLiteral("name")).toString()];
    return counts;
}
