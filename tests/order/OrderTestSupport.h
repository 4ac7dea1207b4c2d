#pragma once

// Fakes and a fixture for the cart screen: a lab protocol that works totals
// out by a simple rule and records what the panel asks of it, an order
// wizard and an application controller that record their calls, and the
// panel set up on the cart tests' catalogue.
#include <QtTest>

#include <QComboBox>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QToolTip>

#include <memory>

#include "helpers/ScriptedAlertPresenter.h"
#include "model/cart/CartTestSupport.h"

#include "chrome/LMButtonsController.h"
#include "chrome/LMMainButton.h"
#include "chrome/LMStepper.h"
#include "model/protocol/LMProtocolController.h"
#include "model/protocol/TMSProtocol.h"
#include "order/LMCartRow.h"
#include "order/LMCartView.h"
#include "order/LMOrderHost.h"
#include "order/LMOrderWizard.h"
#include "order/ShoppingCartDisplay.h"
#include "renderer/LMQualityIndicator.h"

namespace ordertest {

// Every call a fake of this file records, in order.
using CallLog = QStringList;

// Totals by a rule a test can follow in cents: each designed item costs its
// count times its product's default price, each print 29 cents, shipping
// 490 cents by mail (1) and 0 otherwise, and DHL Express 990.
class FakeCartProtocol : public TMSProtocol
{
public:
    explicit FakeCartProtocol(CallLog *log) : m_log(log) {}

    static constexpr int PrintCents = 29;

    bool supportsCDOrder() override { return supportsDisc; }
    bool isCDOrder() override { return disc; }
    void setCDOrder(bool cdOrder) override
    {
        m_log->append(QStringLiteral("setCDOrder:%1").arg(cdOrder));
        disc = cdOrder;
    }
    std::optional<QVariantList> availableShippingMethodsForCart(BRShoppingCart *cart) override
    {
        if (!cart || cart->isEmpty())
            return std::nullopt;
        return disc ? discMethods : methods;
    }
    void setShippingMethod(int method) override
    {
        m_log->append(QStringLiteral("setShippingMethod:%1").arg(method));
        shipping = method;
    }
    int shippingMethod() override { return shipping; }
    std::optional<QVariantMap> calculateCart(BRShoppingCart *cart) override
    {
        ++calculations;
        qint64 products = 0;
        for (const BRPrintsCartItemPtr &item : cart->prints()) {
            const int prints = printentries::countPrints(item->imagesToOrder());
            item->setPrice(float(prints * PrintCents));
            item->setOffset(prints > 0 ? printsOffset : 0);
            products += prints * PrintCents + (prints > 0 ? qint64(printsOffset) : 0);
        }
        for (const BRCartItemPtr &item : cart->items()) {
            const BRProtocolDataPtr data = item->product() ? item->product()->protocolData() : nullptr;
            const float unit = data ? data->defaultPriceForProduct(item->product().get()) : 0.0f;
            item->setPrice(float(item->count()) * unit);
            item->setOffset(itemOffset);
            products += std::llround(double(item->count()) * double(unit) * 100.0 + double(itemOffset) * 100.0);
        }
        const int fee = shipping == TMSShippingMail ? 490 : shipping == TMSShippingDHLExpress ? 990 : 0;
        const QVariantMap totals{{TMSCartProducts, products}, {TMSCartBase, base},      {TMSCartShipping, fee},
                                 {TMSCartPayment, 0},         {TMSCartCoupon, 0},       {TMSCartTotal, products + fee + base},
                                 {TMSCartTotalWithoutPaymentAndCoupon, products + fee + base}};
        return totals;
    }

    bool supportsDisc = true;
    bool disc = false;
    int shipping = 0;
    int base = 0;
    float printsOffset = 0;
    float itemOffset = 0;
    int calculations = 0;
    QVariantList methods{0, 1};
    QVariantList discMethods{1};

private:
    CallLog *m_log;
};

class RecordingWizard : public LMOrderWizard
{
public:
    explicit RecordingWizard(CallLog *log) : m_log(log) {}
    void setDelegate(LMOrderWizardDelegate *delegate) override
    {
        m_log->append(QStringLiteral("setDelegate"));
        this->delegate = delegate;
    }
    void configureOrder() override { m_log->append(QStringLiteral("configureOrder")); }
    void startOrderWithCoupon(const QString &coupon) override
    {
        m_log->append(QStringLiteral("startOrderWithCoupon:") + coupon);
    }
    LMOrderWizardDelegate *delegate = nullptr;

private:
    CallLog *m_log;
};

class RecordingHost : public LMOrderHost
{
public:
    void cartViewEditItem(const BRCartItemPtr &item) override { edited << item; }
    void cartViewDeleteItem(const BRCartItemPtr &item) override { deleted << item; }
    void showShoppingCart() override { ++shown; }
    QWidget *termsPanel() override { return nullptr; }
    void orderOutTermsPanel() override {}
    void openUrl(const QUrl &) override {}
    LMButtonsController *buttonsController() const override { return buttons; }

    QList<BRCartItemPtr> edited, deleted;
    int shown = 0;
    LMButtonsController *buttons = nullptr;
};

// A designed item that notes when it is prepared for the order.
class PreparedItem : public BRCartItem
{
public:
    explicit PreparedItem(CallLog *log) : m_log(log) {}
    void prepareForOrder() override { m_log->append(QStringLiteral("prepareForOrder")); }

private:
    CallLog *m_log;
};

// The cart tests' edition and catalogue with the fake lab as the edition's
// protocol, and the cart panel on them (set up by awake()).
class CartScreen
{
public:
    explicit CartScreen(const QVariantMap &infoKeys = {}) : edition(infoKeys)
    {
        LMProtocolController::resetForTests();
        LMProtocolController::setProtocolFactory([this](LMProtocolController::ProtocolKind) -> std::unique_ptr<TMSProtocol> {
            return std::make_unique<FakeCartProtocol>(&calls);
        });
        protocol = static_cast<FakeCartProtocol *>(LMProtocolController::sharedController()->networkProtocol());
        buttons.setContent({QVariantMap{{"name", "Prints"}, {"title", "Prints"}},
                            QVariantMap{{"name", "Calendars"}, {"title", "Calendars"}}});
    }
    ~CartScreen()
    {
        display.reset();
        LMProtocolController::resetForTests();
        LMProtocolController::setProtocolFactory(nullptr);
        LMQualityIndicator::setLevelsForTests(std::nullopt);
    }

    // The panel as the application sets it up, shown in a window of that size.
    void awake(QSize size = QSize(1000, 600))
    {
        display = std::make_unique<ShoppingCartDisplay>();
        display->setOrderController(&wizard);
        host.buttons = &buttons;
        display->setAppController(&host);
        display->awakeFromNib();
        display->cartView()->resize(size);
        display->cartView()->show();
        QCoreApplication::processEvents();
        calls.clear();
    }

    LMCartView *list() const { return display->listView(); }
    LMCartRow *row(int index) const { return list()->rowAtIndex(index); }
    // Paints the list once, as showing it does; its rows then have their controls.
    void paint()
    {
        display->cartView()->repaint();
        list()->repaint();
        QCoreApplication::processEvents();
    }

    BRCartItemPtr addDesigned(const BRProductPtr &product, int count, const QStringList &pictures = {})
    {
        const BRCartItemPtr item = carttest::designedItem(product, count, pictures);
        edition.cart->addItem(item);
        return item;
    }
    BRPrintsCartItemPtr addPrints(const BRProductPtr &format, const QStringList &pictures, int count)
    {
        const BRPrintsCartItemPtr item = edition.printsOf(format);
        carttest::orderPrints(item, pictures, count);
        return item;
    }
    // Name it .png: PNG is read and written without an image plugin, whose
    // libraries loaded late trip the leak checker's thread scan at exit.
    QString picture(const QString &name, QSize size = QSize(60, 40))
    {
        return carttest::writePicture(edition.folder() + u'/' + name, size);
    }

    carttest::CartEdition edition;
    CallLog calls;
    FakeCartProtocol *protocol = nullptr;
    RecordingWizard wizard{&calls};
    RecordingHost host;
    LMButtonsController buttons;
    ScriptedAlertPresenter alerts;
    std::unique_ptr<ShoppingCartDisplay> display;
};

} // namespace ordertest
