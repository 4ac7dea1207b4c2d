/*
 * Starts the cart and then the product catalogue on a protocol whose update returns 3, and checks
 * what the two make of each other. The singletons are set up once for the whole class, so both
 * tests work on the same cart. Qt Test runs them in the order of the slots: the first needs the
 * cart still empty, the second lays a picture in it and orders it. The alerts shown and the calls
 * of the save action tell whether the update dialog saw something to save.
 */
#include <QtTest/QtTest>

#include "core/BRPreferences.h"
#include "core/LMLocale.h"
#include "helpers/ScriptedAlertPresenter.h"
#include "images/LMImageUseTracker.h"
#include "model/cart/BRPrintsCartItem.h"
#include "model/cart/BRShoppingCart.h"
#include "model/printing/LMPrintsCutter.h"
#include "model/product/BRProduct.h"
#include "model/product/BRProductCategory.h"
#include "model/protocol/LMClientRestarter.h"
#include "model/protocol/LMProductModel.h"
#include "model/protocol/LMProtocolController.h"
#include "model/protocol/TMSProtocol.h"
#include "support/TestSupport.h"

#include <QImage>

namespace {

// A lab whose products changed: the update dialog restarts the client and
// first offers to save a cart that holds something.
class ProductsChanged : public TMSProtocol
{
public:
    int performUpdate(Error *) override { return 3; }
};

// Stands in as the shared restarter for as long as it lives, so the restart after an update ends
// in an empty function and the test process keeps running.
class NoRestart : public LMClientRestarter
{
public:
    NoRestart() { LMClientRestarter::setShared(this); }
    // The object lives on a test's stack, so the shared pointer must be cleared before it goes.
    ~NoRestart() override { LMClientRestarter::setShared(nullptr); }
    void restartClient() override {}
};

} // namespace

// The cart as the application starts it on the demo edition.
class tst_CartDemoEdition : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void onePrintsItemPerFormat();
    void updateDialogSeesPrintsToOrder();

private:
    std::unique_ptr<TemporaryHome> m_home;
};

void tst_CartDemoEdition::initTestCase()
{
    m_home = std::make_unique<TemporaryHome>();
    BRPreferences::resetForTests();
    LMProductModel::resetForTests();
    LMLocale::resetForTests({QStringLiteral("English")});
    // The kind is ignored: whichever protocol is asked for, the controller gets the one that
    // reports changed products. The factory must be in place before loadProtocol() below.
    LMProtocolController::setProtocolFactory([](LMProtocolController::ProtocolKind) {
        return std::make_unique<ProductsChanged>();
    });
    // Start-up: the cart first, then the catalogue with its protocol.
    BRShoppingCart::sharedShoppingCart();
    LMProductModel::sharedModel()->loadProtocol();
}

void tst_CartDemoEdition::cleanupTestCase()
{
    BRShoppingCart::resetForTests();
    LMProtocolController::resetForTests();
    LMProtocolController::setProtocolFactory(nullptr);
    LMProductModel::resetForTests();
    LMPrintsCutter::resetForTests();
    LMImageUseTracker::resetForTests();
    m_home.reset();
}

void tst_CartDemoEdition::onePrintsItemPerFormat()
{
    QStringList formats;
    const std::optional<BRProductList> groups = LMProductModel::sharedModel()->productsOfCategory(BRCategoryPrints);
    QVERIFY(groups && !groups->isEmpty());
    for (const BRProductPtr &group : *groups)
        for (const BRProductPtr &format : group->children())
            formats << format->productIDPath();
    QStringList inCart;
    for (const BRPrintsCartItemPtr &item : BRShoppingCart::sharedShoppingCart()->prints())
        inCart << item->product()->productIDPath();
    // Comparing lists checks the order too: the cart's prints items follow the groups and, within
    // them, their formats.
    QCOMPARE(inCart, formats);
    QVERIFY(inCart.contains(QStringLiteral("Prints.9x13")));
    // Prints items without pictures to order do not make the cart count as filled.
    QVERIFY(BRShoppingCart::sharedShoppingCart()->isEmpty());
}

void tst_CartDemoEdition::updateDialogSeesPrintsToOrder()
{
    NoRestart restarter;
    ScriptedAlertPresenter alerts;
    // One answer for the first update and two for the second, which asks about saving before its
    // other alert.
    alerts.answers = {LMAlertButton::Default, LMAlertButton::Default, LMAlertButton::Default};
    int saved = 0;
    const LMProtocolController::SaveAction save = [&saved] {
        ++saved;
        return true;
    };
    LMProtocolController *controller = LMProtocolController::sharedController();
    // Prints only laid on the screen: nothing to save.
    const QString picture = m_home->path() + QStringLiteral("/a.jpg");
    QImage image(30, 20, QImage::Format_RGB32);
    image.fill(Qt::red);
    QVERIFY(image.save(picture));
    const BRPrintsCartItemPtr prints = BRShoppingCart::sharedShoppingCart()->prints().first();
    prints->addImage(picture, 2);
    controller->updateProtocolData(LMProtocolController::standardUpdateTexts(), save);
    QCOMPARE(alerts.alerts.size(), 1);
    QVERIFY(alerts.alerts.last().alternateButton.isEmpty());
    // Put into the cart: the dialog offers to save first.
    prints->setWillOrder(true);
    prints->willOrderImages(prints->notOrderedImages());
    QVERIFY(!LMShoppingCartAccess::shared()->isEmpty());
    controller->updateProtocolData(LMProtocolController::standardUpdateTexts(), save);
    // The presenter keeps counting across both updates: 1 from the first and 2 from the second.
    // Index 1 is therefore the first alert of the second update, the one with the additional
    // button.
    QCOMPARE(alerts.alerts.size(), 3);
    QVERIFY(!alerts.alerts.at(1).alternateButton.isEmpty());
    QCOMPARE(saved, 1);
}

QTEST_MAIN(tst_CartDemoEdition)
#include "tst_CartDemoEdition.moc"
