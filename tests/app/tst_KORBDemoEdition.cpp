#include <QtTest>

#include <QDir>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>

#include <memory>

#include "app/AppController.h"
#include "app/AppStartup.h"
#include "app/LMInstanceChannel.h"
#include "chrome/LMHTMLPanel.h"
#include "core/BRPrefsKeys.h"
#include "preferences/LMAccountSheet.h"
#include "preferences/PreferenceController.h"
#include "core/BRPreferences.h"
#include "core/LMLocale.h"
#include "helpers/LMFileFormats.h"
#include "model/cart/BRPrintsCartItem.h"
#include "model/cart/BRShoppingCart.h"
#include "model/product/BRProduct.h"
#include "model/product/BRProtocolData.h"
#include "model/protocol/LMProductModel.h"
#include "model/protocol/LMProtocolController.h"
#include "platform/Bundle.h"
#include "platform/CredentialStore.h"
#include "platform/Error.h"
#include "platform/UserDefaults.h"
#include "protocols/korb/KORBProtocol.h"
#include "support/FakeLab.h"
#include "support/TestSupport.h"

#include "GrabbingPresenter.h"
#include "QuietServices.h"

// The KORB demo edition as built, against the fake lab: its catalogue gets
// the lab's prices, and the price update tells what changed.
class tst_KORBDemoEdition : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void settingsAndLockAreTheEditionsOwn();
    void catalogueHasTheLabsPrices();
    void priceUpdateDialog();
    void accountSheetAtTheLab();
    void discOrderStatesOfTheEdition();
    void presetStoreFoundAtTheLab();
    void paymentAndTotalsOfTheEdition();

private:
    float price(const QString &path) const;
    void save(QWidget *widget, const QString &name);

    std::unique_ptr<TemporaryHome> m_home;
    std::unique_ptr<AppController> m_controller;
    QTemporaryDir m_dir;
    QString m_lab;
    QString m_folder;
};

void tst_KORBDemoEdition::initTestCase()
{
    QVERIFY2(FakeLab::shared().isRunning(), "the fake lab did not start");
    m_home = std::make_unique<TemporaryHome>();
    CredentialStore::setShared(std::make_unique<MemoryCredentialStore>());
    // The assembled edition, its lab moved to this test's own part of the fake lab.
    m_lab = FakeLab::uniqueName(QStringLiteral("korbdemo"));
    QString why;
    const QString bundle = testsupport::copyKORBDemoEdition(m_dir.path(), FakeLab::prefixed(FakeLab::shared().http(), m_lab), &why);
    QVERIFY2(!bundle.isEmpty(), qPrintable(why));

    Bundle::setMainBundlePath(bundle);
    BRPreferences::resetForTests();
    LMLocale::resetForTests({QStringLiteral("English")});
    LMProtocolController::resetForTests();
    LMProductModel::resetForTests();
    AppStartup::registerLabProtocols();
    m_folder = QFileInfo(qEnvironmentVariable("LUMARO_BUNDLE")).absolutePath() + QStringLiteral("/screenshots");
    QDir().mkpath(m_folder);
    AppScreens screens;
    screens.services = std::make_unique<QuietServices>();
    m_controller = std::make_unique<AppController>(std::move(screens));
    m_controller->mainWindow()->resize(1280, 800);
    QVERIFY(m_controller->awakeFromNib());
}

void tst_KORBDemoEdition::cleanupTestCase()
{
    m_controller.reset();
    LMProductModel::resetForTests();
    LMProtocolController::resetForTests();
    LMProtocolController::setProtocolFactory(nullptr);
    BRShoppingCart::resetForTests();
    BRPreferences::resetForTests();
}

float tst_KORBDemoEdition::price(const QString &path) const
{
    const BRProductPtr product = LMProductModel::sharedModel()->rootProduct()->childForProductIDPath(path);
    return product && product->protocolData() ? product->protocolData()->defaultPriceForExclusivlyOrderedProductOfQuantity(1)
                                              : -1.0f;
}

void tst_KORBDemoEdition::save(QWidget *widget, const QString &name)
{
    QCoreApplication::processEvents();
    QTest::qWait(400); // the split view's and the bar's animations
    QVERIFY(widget->grab().save(m_folder + QStringLiteral("/korb-demo-") + name + QStringLiteral(".png")));
}

// Beside the DODI demo edition: its own settings file, log-in and lock, so
// that starting one never brings up the other.
void tst_KORBDemoEdition::settingsAndLockAreTheEditionsOwn()
{
    QCOMPARE(UserDefaults::applicationDomain(), QStringLiteral("org.lumaro.LumaroKORB"));
    const QString korbSettings = UserDefaults::pathForDomain(UserDefaults::applicationDomain());
    QCOMPARE(UserDefaults::standard()->filePath(), korbSettings);
    QVERIFY(LMFileFormats::cachesDirectory().contains(QStringLiteral("org.lumaro.LumaroKORB")));
    const QString dodiSettings = UserDefaults::pathForDomain(QStringLiteral("org.lumaro.Lumaro"));
    QVERIFY(korbSettings != dodiSettings);
    LMInstanceChannel korb(korbSettings);
    LMInstanceChannel dodi(dodiSettings);
    QVERIFY(korb.serverPath() != dodi.serverPath());
    QCOMPARE(korb.start({}), LMInstanceChannel::Role::First);
    QCOMPARE(dodi.start({}), LMInstanceChannel::Role::First);
}

void tst_KORBDemoEdition::catalogueHasTheLabsPrices()
{
    auto *protocol = dynamic_cast<KORBProtocol *>(LMProtocolController::sharedController()->networkProtocol());
    QVERIFY(protocol);
    QCOMPARE(protocol->currentPriceModel(), QStringLiteral("default"));
    // The shipped shop model, with no lab asked at start-up.
    QVERIFY(QFileInfo::exists(protocol->cacheFilePath()));
    QCOMPARE(FakeLab::shared().records(m_lab).size(), 0);
    QCOMPARE(price(QStringLiteral("Prints.9x13")), 0.19f);
    QCOMPARE(price(QStringLiteral("Poster.A3")), 9.9f);
    QCOMPARE(price(QStringLiteral("Calendars.DeskCalendar")), 14.95f);
    QCOMPARE(price(QStringLiteral("PhotoBooks.Softcover.A4Landscape24")), 29.9f);
    // Only what the lab sells stays in the catalogue: its calendars, books and cards too.
    QStringList groups;
    for (const BRProductPtr &group : LMProductModel::sharedModel()->categories())
        groups << group->productID();
    QCOMPARE(groups, (QStringList{"Prints", "Poster", "Calendars", "PhotoBooks", "PhotoCards"}));
    save(m_controller->mainWindow(), QStringLiteral("prints"));
}

void tst_KORBDemoEdition::priceUpdateDialog()
{
    GrabbingPresenter presenter(m_folder);
    QVERIFY(FakeLab::shared().setSwitches(m_lab, {{QStringLiteral("korb_price"), 25}}));
    presenter.name = QStringLiteral("korb-demo-alert-1");
    m_controller->doPriceUpdate(true);
    // The lab is asked on a worker, under the progress.
    QVERIFY(m_controller->isPriceUpdateRunning());
    QTRY_VERIFY_WITH_TIMEOUT(!m_controller->isPriceUpdateRunning(), 60000);
    QCOMPARE(presenter.alerts.size(), 1);
    QCOMPARE(presenter.alerts.first().title, QStringLiteral("New prices apply to some of the products"));
    QCOMPARE(price(QStringLiteral("Prints.9x13")), 0.25f);
    // The new prices open in the price list.
    QVERIFY(m_controller->pricesPanel());
    QVERIFY(m_controller->pricesPanel()->isVisible());
    // Nothing new: the user who asked hears so.
    presenter.name = QStringLiteral("korb-demo-alert-2");
    m_controller->doPriceUpdate(true);
    QTRY_VERIFY_WITH_TIMEOUT(!m_controller->isPriceUpdateRunning(), 60000);
    QCOMPARE(presenter.alerts.size(), 2);
    QCOMPARE(presenter.alerts.last().title, QStringLiteral("Update Result"));
}

// A new customer registers in the Preferences' account sheet with the lab's
// countries and states, then opens the account again and moves house.
void tst_KORBDemoEdition::accountSheetAtTheLab()
{
    GrabbingPresenter presenter(m_folder);
    auto *protocol = dynamic_cast<KORBProtocol *>(LMProtocolController::sharedController()->networkProtocol());
    QVERIFY(protocol);
    PreferenceController *preferences = m_controller->preferenceController();
    QVERIFY(preferences);
    BRPreferences::preferences()->setValue(true, BRPrefsRememberUser);
    preferences->showPreferences();
    preferences->runCreateAccountSheetForWindow(preferences->window(), nullptr);
    preferences->waitForProtocolWork();
    LMAccountSheet *sheet = preferences->accountSheet();
    QVERIFY(sheet && sheet->isVisible());
    QComboBox *countries = sheet->countries;
    QVERIFY2(countries->findData(QStringLiteral("AT")) >= 0, "the lab's countries are offered");
    // A country the lab names not: its translated code.
    QCOMPARE(countries->itemText(countries->findData(QStringLiteral("CH"))), QStringLiteral("Switzerland"));
    const QList<QPair<QLineEdit *, QString>> values{
        {sheet->login, "clara@example.org"}, {sheet->password, "secret1"}, {sheet->passwordConfirm, "secret1"},
        {sheet->firstname, "Clara"},         {sheet->lastname, "Wolf"},   {sheet->street, "Ringstraße 5"},
        {sheet->zip, "1010"},                {sheet->city, "Wien"},       {sheet->phonenumber, "01 5550123"}};
    for (const auto &[edit, text] : values)
        edit->setText(text);
    countries->setCurrentIndex(countries->findData(QStringLiteral("AT")));
    emit countries->activated(countries->currentIndex());
    preferences->waitForProtocolWork();
    QCOMPARE(sheet->stateButton->findData(QStringLiteral("9")) >= 0, true);
    sheet->stateButton->setCurrentIndex(sheet->stateButton->findData(QStringLiteral("9")));
    emit sheet->stateButton->activated(sheet->stateButton->currentIndex());
    save(sheet, QStringLiteral("account-register"));
    preferences->saveAccount();
    preferences->waitForProtocolWork();
    QVERIFY2(presenter.alerts.isEmpty(), qPrintable(presenter.alerts.value(0).message));
    QVERIFY(!sheet->isVisible());
    QCOMPARE(protocol->userData()->value(QStringLiteral("city")), QVariant(QStringLiteral("Wien")));
    QCOMPARE(protocol->userData()->value(QStringLiteral("state_province")), QVariant(QStringLiteral("9")));

    // The account again, from the lab: the customer moves.
    preferences->editAccount();
    preferences->waitForProtocolWork();
    QVERIFY2(presenter.alerts.isEmpty(), qPrintable(presenter.alerts.value(0).message));
    QVERIFY(sheet->isVisible());
    QCOMPARE(sheet->street->text(), QStringLiteral("Ringstraße 5"));
    QCOMPARE(sheet->countries->currentData().toString(), QStringLiteral("AT"));
    sheet->street->setText(QStringLiteral("Hauptplatz 2"));
    sheet->city->setText(QStringLiteral("Graz"));
    sheet->zip->setText(QStringLiteral("8010"));
    save(sheet, QStringLiteral("account-change"));
    preferences->saveAccount();
    preferences->waitForProtocolWork();
    QVERIFY2(presenter.alerts.isEmpty(), qPrintable(presenter.alerts.value(0).message));
    QVERIFY(!sheet->isVisible());
    const QString body = FakeLab::shared().lastRecord(m_lab).value(QStringLiteral("body")).toString();
    QVERIFY(body.contains(QLatin1String("updateUser")));
    QCOMPARE(body.count(QStringLiteral("Hauptplatz 2")), 3);
    QCOMPARE(protocol->userData()->value(QStringLiteral("city")), QVariant(QStringLiteral("Graz")));
}

void tst_KORBDemoEdition::discOrderStatesOfTheEdition()
{
    auto *protocol = dynamic_cast<KORBProtocol *>(LMProtocolController::sharedController()->networkProtocol());
    QVERIFY(protocol);
    protocol->setCDOrder(true);
    const QVariantMap states = protocol->subdivisionsForCountry(QStringLiteral("DE")).value_or(QVariantMap());
    protocol->setCDOrder(false);
    QCOMPARE(states.value(QStringLiteral("SH")), QVariant(QStringLiteral("Schleswig-Holstein")));
    QCOMPARE(states.size(), 16);
}

void tst_KORBDemoEdition::presetStoreFoundAtTheLab()
{
    auto *protocol = dynamic_cast<KORBProtocol *>(LMProtocolController::sharedController()->networkProtocol());
    QVERIFY(protocol);
    Error error;
    const QVariantMap store =
        protocol->readShopIniFileAtPath(protocol->pathForResourceOfName(QStringLiteral("ShopIni.xml")), &error).value_or(QVariantMap());
    QCOMPARE(store.value(ShopIniLocationNameKey), QVariant(QStringLiteral("Foto Kiel Mitte")));
    protocol->createSession(&error);
    QVERIFY(error.isNull());
    const QVariantList stores =
        protocol->pickupStoreListForFindMask(store.value(ShopIniExternalBranchIDKey).toString(), KORBProtocol::SearchByExternalID, &error)
            .value_or(QVariantList());
    QCOMPARE(stores.size(), 1);
    QCOMPARE(stores.first().toMap().value(QStringLiteral("loc_id")), QVariant(QStringLiteral("L-11")));
}

// The edition's shop model offers its payment methods, and the cart's totals
// take the fees of the shop model.
void tst_KORBDemoEdition::paymentAndTotalsOfTheEdition()
{
    auto *protocol = dynamic_cast<KORBProtocol *>(LMProtocolController::sharedController()->networkProtocol());
    QVERIFY(protocol);
    QCOMPARE(protocol->paymentInfoList().value_or(QVariantList()),
             (QVariantList{int(TMSPaymentInvoice), int(TMSPaymentAtPickup), int(TMSPaymentCreditCard), int(TMSPaymentPayPal)}));
    QCOMPARE(protocol->creditCardList().value_or(QVariantList()).size(), 2);
    protocol->setPaymentType(TMSPaymentInvoice);
    BRShoppingCart *cart = BRShoppingCart::sharedShoppingCart();
    const BRProductPtr format = LMProductModel::sharedModel()->rootProduct()->childForProductIDPath(QStringLiteral("Prints.10x15"));
    const BRPrintsCartItemPtr item = cart->printsItemForFormat(format);
    QVERIFY(item);
    const QString picture = m_dir.path() + QStringLiteral("/picture.jpg");
    QImage image(8, 6, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    QVERIFY(image.save(picture));
    item->addImage(picture, 3);
    item->setWillOrder(true);
    item->willOrderImages(item->notOrderedImages());
    const QVariantMap totals = protocol->calculateCart(cart).value_or(QVariantMap());
    item->removeAllImages();
    // 3 prints at 29 cents, the base fee and the invoice fee; picking the
    // prints up at the store costs no shipping.
    QCOMPARE(totals.value(TMSCartProducts).toInt(), 87);
    QCOMPARE(totals.value(TMSCartShipping).toInt(), 0);
    QCOMPARE(totals.value(TMSCartBase).toInt(), 95);
    QCOMPARE(totals.value(TMSCartPayment).toInt(), 150);
    QCOMPARE(totals.value(TMSCartTotal).toInt(), 87 + 95 + 150);
}

QTEST_MAIN(tst_KORBDemoEdition)
#include "tst_KORBDemoEdition.moc"
