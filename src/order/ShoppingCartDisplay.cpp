#include "order/ShoppingCartDisplay.h"

#include <QComboBox>
#include <QDebug>
#include <QLabel>
#include <QProcess>

#include "chrome/BRBackgroundView.h"
#include "chrome/LMButton.h"
#include "chrome/LMButtonsController.h"
#include "chrome/LMButtonsView.h"
#include "chrome/LMMainButton.h"
#include "chrome/LMTitleView.h"
#include "core/BRBundleKeys.h"
#include "core/BRPreferences.h"
#include "helpers/LMExtensions.h"
#include "helpers/LMLocalizedString.h"
#include "helpers/LMLog.h"
#include "helpers/LMSpinner.h"
#include "model/cart/BRPrintsCartItem.h"
#include "model/cart/BRShoppingCart.h"
#include "model/cart/LMCartFullAlert.h"
#include "model/protocol/LMProtocolController.h"
#include "model/protocol/TMSProtocol.h"
#include "order/LMCartView.h"
#include "order/LMOrderHost.h"

namespace {

const QString kCartNoticeKey = QStringLiteral("{cartText}");
constexpr int kSpinnerSide = 16;
constexpr int kSpinnerRightInset = 20;
constexpr int kSpinnerTop = 4;

// A line for the console, outside the levelled log.
void cartDisplayConsole(const QString &line)
{
    qWarning().noquote() << line;
}

BRShoppingCart *sharedCart()
{
    return BRShoppingCart::sharedShoppingCart();
}

} // namespace

ShoppingCartDisplay::ShoppingCartDisplay(QObject *parent)
    : QObject(parent)
{
    buildWindow();
}

ShoppingCartDisplay::~ShoppingCartDisplay()
{
    // An icon still being set is not waited for at the end.
    for (QProcess *process : findChildren<QProcess *>()) {
        process->disconnect();
        process->kill();
        process->waitForFinished(1000);
    }
    // The screen belongs to the window it was put into; alone, to the panel.
    if (m_cartView && !m_cartView->parentWidget())
        delete m_cartView.data();
}

void ShoppingCartDisplay::setAppController(LMOrderHost *host)
{
    m_appController = host;
    m_listView->setAppController(host);
    if (LMButtonsController *buttons = host ? host->buttonsController() : nullptr) {
        m_buttonsView->bind(QString::fromLatin1(LMButtonsView::ButtonsBinding), buttons,
                            "arrangedObjects");
        m_buttonsView->bind(QString::fromLatin1(LMButtonsView::SelectionIndexesBinding),
                            buttons, "selectionIndexes");
    }
}

QWidget *ShoppingCartDisplay::cartView() const
{
    return m_cartView;
}

TMSProtocol *ShoppingCartDisplay::protocol() const
{
    return LMProtocolController::sharedController()->networkProtocol();
}

// ---- Set-up

void ShoppingCartDisplay::awakeFromNib()
{
    if (m_awake)
        return;
    m_awake = true;
    BRPreferences *preferences = BRPreferences::preferences();
    // 1. The buttons of the cart panel.
    m_buttonsView->setMain(false);
    // 2. The titles.
    m_cartTitle->setTitle(LMLocalizedString(QStringLiteral("Shopping Cart")));
    m_orderTitle->setTitle(LMLocalizedString(QStringLiteral("Order Options")));
    // 3. The edition's cart colour.
    m_cartBG->setBackgroundColor(extensions::customerColorTintForKey(BRBundleCartBGColor));
    m_cartBG->setDrawsBorder(false);
    m_cartBG->update();
    // 4. An edition without a notice shows none rather than its key.
    const QString notice = LMLocalizedString(kCartNoticeKey);
    m_cartText->setText(notice == kCartNoticeKey ? QString() : notice);
    m_cartText->setVisible(!m_cartText->text().isEmpty());
    // 6. The shipping and transfer menus.
    reloadShipping();
    reloadTransfer();
    // 7. Totals are still worked out; only the amounts are not shown.
    if (preferences->bundleBoolValue(BRBundleHidePricesInShoppingCart))
        for (QLabel *label : amountWidgets())
            label->hide();
    // 8. Show the cart.
    reloadData();
}

// ---- Flags

bool ShoppingCartDisplay::cartIsEmpty() const
{
    return sharedCart()->isEmpty();
}

bool ShoppingCartDisplay::cartHasPrints() const
{
    const QList<BRPrintsCartItemPtr> &prints = sharedCart()->prints();
    return std::any_of(prints.cbegin(), prints.cend(), [](const BRPrintsCartItemPtr &item) { return item->numberOfImages() > 0; });
}

bool ShoppingCartDisplay::canApplyOptimization() const
{
    BRPreferences *preferences = BRPreferences::preferences();
    if (!preferences->hasBundleKey(BRBundleCanApplyOptimization))
        return true;
    return preferences->bundlekeyValue(BRBundleCanApplyOptimization).toInt() != 0;
}

bool ShoppingCartDisplay::CDOrderNotSupported() const
{
    TMSProtocol *lab = protocol();
    return !lab || !lab->supportsCDOrder();
}

void ShoppingCartDisplay::announceFlags()
{
    const auto announce = [this](int flag, bool now, void (ShoppingCartDisplay::*changed)()) {
        if (m_announcedOnce && m_announced[flag] == now)
            return;
        m_announced[flag] = now;
        (this->*changed)();
    };
    announce(0, cartIsEmpty(), &ShoppingCartDisplay::cartIsEmptyChanged);
    announce(1, cartHasPrints(), &ShoppingCartDisplay::cartHasPrintsChanged);
    announce(2, canApplyOptimization(), &ShoppingCartDisplay::canApplyOptimizationChanged);
    announce(3, CDOrderNotSupported(), &ShoppingCartDisplay::CDOrderNotSupportedChanged);
    m_announcedOnce = true;
}

// ---- Menus

int ShoppingCartDisplay::selectedTag(QComboBox *menu) const
{
    return menu && menu->currentIndex() >= 0 ? menu->currentData().toInt() : -1;
}

void ShoppingCartDisplay::reloadTransfer()
{
    BRPreferences *preferences = BRPreferences::preferences();
    TMSProtocol *lab = protocol();
    // 1. Start from an empty menu.
    m_transferField->blockSignals(true);
    m_transferField->clear();
    // 2. Online, unless the edition forbids it.
    if (!preferences->hasBundleKey(BRBundleAllowsOnlineOrder) || preferences->bundleBoolValue(BRBundleAllowsOnlineOrder))
        m_transferField->addItem(LMLocalizedString(QStringLiteral("Online")), int(Online));
    // 3. A disc, where the edition allows it and the lab takes it.
    if ((!preferences->hasBundleKey(BRBundleAllowsCDOrder) || preferences->bundleBoolValue(BRBundleAllowsCDOrder)) && lab
        && lab->supportsCDOrder())
        m_transferField->addItem(LMLocalizedString(QStringLiteral("CD Order")), int(CDOrder));
    m_transferField->blockSignals(false);
    m_transferField->setEnabled(m_transferField->count() > 1);
    // 4. Follow the chosen transfer.
    transferChanged(m_transferField);
}

void ShoppingCartDisplay::transferChanged(QComboBox *sender)
{
    TMSProtocol *lab = protocol();
    const int tag = selectedTag(sender);
    // 5. An empty menu leaves the protocol's choice as it is.
    if (!lab || tag < 0 || lab->isCDOrder() == (tag == CDOrder))
        return;
    lab->setCDOrder(tag == CDOrder);
    reloadShipping();
    shippingChanged(m_shippingList);
}

QString ShoppingCartDisplay::LM_shippingMethodTitleForTag(int tag)
{
    switch (tag) {
    case TMSShippingStorePickup:
        return LMLocalizedString(QStringLiteral("Store pickup"));
    case TMSShippingMail:
        return LMLocalizedString(QStringLiteral("Mail delivery"));
    case TMSShippingMailDHL:
        return LMLocalizedString(QStringLiteral("Mail delivery via DHL"));
    case TMSShippingDHLExpress:
        return LMLocalizedString(QStringLiteral("DHL Express"));
    default:
        return {};
    }
}

void ShoppingCartDisplay::reloadShipping()
{
    BRPreferences *preferences = BRPreferences::preferences();
    TMSProtocol *lab = protocol();
    // 1. Start from an empty menu.
    m_shippingList->blockSignals(true);
    m_shippingList->clear();
    // 2. The shipping methods the lab offers for this cart.
    const QVariantList codes = lab ? lab->availableShippingMethodsForCart(sharedCart()).value_or(QVariantList()) : QVariantList();
    // 3. List them, leaving out express where the edition refuses it.
    const bool dhlExpressRefused =
        preferences->hasBundleKey(BRBundleAllowDHLExpress) && !preferences->bundleBoolValue(BRBundleAllowDHLExpress);
    for (const QVariant &code : codes) {
        const int tag = code.toInt();
        if (dhlExpressRefused && tag == TMSShippingDHLExpress) {
            cartDisplayConsole(QStringLiteral("disallowing DHL express"));
            continue;
        }
        const QString title = LM_shippingMethodTitleForTag(tag);
        if (title.isEmpty()) {
            // A method the client has no name for cannot be offered.
            LMLogWarn("No menu item for the shipping method %d", tag);
            continue;
        }
        m_shippingList->addItem(title, tag);
    }
    m_shippingList->blockSignals(false);
    // 4. Tell the lab the chosen method.
    if (lab)
        lab->setShippingMethod(selectedTag(m_shippingList));
}

void ShoppingCartDisplay::shippingChanged(QComboBox *sender)
{
    if (TMSProtocol *lab = protocol())
        lab->setShippingMethod(selectedTag(sender));
    LM_reloadData(true);
    m_cartView->update();
}

// ---- Refresh

void ShoppingCartDisplay::reloadData()
{
    // The keyboard runs from the list through the bar to the menus; the
    // rows link themselves to what follows the list as they are made.
    const QList<LMButton *> bar = m_buttonsView->buttonsViews();
    m_listView->setNextKeyView(bar.isEmpty() ? static_cast<QWidget *>(m_transferField) : bar.first());
    LM_reloadData(false);
    linkKeyLoop();
    announceFlags();
}

void ShoppingCartDisplay::LM_reloadData(bool keepShipping)
{
    BRShoppingCart *cart = sharedCart();
    // 1. Reload the shipping methods unless they are kept.
    if (!keepShipping)
        reloadShipping();
    // 2. A menu without methods offers nothing either.
    const bool empty = cart->isEmpty();
    m_shippingList->setEnabled(!empty && m_shippingList->count() > 0);
    // 3. Work out the totals.
    const QVariantMap totals = recalculateTotals();
    // 4. Reload the rows.
    m_listView->LM_reloadData(keepShipping);
    // 5. Show the totals.
    showTotals(totals);
    // 6. An empty cart cannot be ordered.
    m_orderButton->setEnabled(!empty);
}

QVariantMap ShoppingCartDisplay::recalculateTotals()
{
    // The cart keeps the totals whichever lab computed them.
    TMSProtocol *lab = protocol();
    const QVariantMap totals = lab ? lab->calculateCart(sharedCart()).value_or(QVariantMap()) : QVariantMap();
    if (!totals.isEmpty())
        sharedCart()->setPriceInfo(totals);
    return totals;
}

void ShoppingCartDisplay::showTotals(const QVariantMap &totals)
{
    const extensions::NumberFormatter currency = extensions::currencyFormatter();
    const auto show = [&](QLabel *field, const QString &key) {
        field->setText(currency.stringFromNumber(double(float(totals.value(key).toLongLong()) / 100.0f)));
    };
    show(m_totalField, TMSCartProducts);
    show(m_baseField, TMSCartBase);
    show(m_shippingField, TMSCartShipping);
    show(m_sumField, TMSCartTotal);
}

QString ShoppingCartDisplay::amountText(const QString &totalsKey) const
{
    if (totalsKey == TMSCartProducts)
        return m_totalField->text();
    if (totalsKey == TMSCartBase)
        return m_baseField->text();
    if (totalsKey == TMSCartShipping)
        return m_shippingField->text();
    if (totalsKey == TMSCartTotal)
        return m_sumField->text();
    return {};
}

// ---- Ordering

void ShoppingCartDisplay::startOrder()
{
    // 1. Ready the cart.
    sharedCart()->prepareForOrder();
    // 2. Tell the lab the chosen shipping method.
    if (TMSProtocol *lab = protocol())
        lab->setShippingMethod(selectedTag(m_shippingList));
    // 3. Start the order wizard.
    if (!m_newOrderController) {
        LMLogError("No order wizard to start");
        return;
    }
    m_newOrderController->setDelegate(this);
    m_newOrderController->configureOrder();
    m_newOrderController->startOrderWithCoupon(QString());
}

void ShoppingCartDisplay::orderFinished()
{
    // The shipping chosen stays; the rows are made anew, as a sent order
    // took some of them out of the cart.
    LM_reloadData(true);
    m_listView->LM_reloadData(false);
    m_cartView->update();
}

void ShoppingCartDisplay::orderSent()
{
    orderFinished();
}

int ShoppingCartDisplay::productAtIndexChangedCountTo(int index, int count)
{
    BRShoppingCart *cart = sharedCart();
    // 1. The row's item.
    const BRCartItemPtr item = m_listView->itemAtIndex(index);
    if (!item)
        return count;
    const auto changed = [&] {
        cart->setIsModified(true);
        LM_reloadData(true);
        m_cartView->update();
    };
    // 2. Lowering needs no check.
    if (count <= item->count()) {
        item->setCount(count);
        changed();
        return item->count();
    }
    // 3. Refuse more than the cart has room for.
    int allowance = cart->maxMoreToAddToProduct(item->product());
    if (std::min(count, allowance) <= 0) {
        cartfullalert::run(allowance);
        return item->count();
    }
    // 4. One unit at a time, stopping at the first after which the order-value
    // limit is reached: what was added stays and the alert says why no more.
    // Each unit needs the lab's totals; the screen shows the count reached once.
    // The count limit was checked above for the whole raise (the field takes no
    // more than the limit), so each unit asks the order value alone, without
    // going through every entry of the cart again.
    cart->setIsModified(true);
    QVariantMap totals;
    bool full = false;
    const BRProductPtr product = item->product();
    while (item->count() < count && !full) {
        item->setCount(item->count() + 1);
        totals = recalculateTotals();
        allowance = cart->maxMoreToAddToProduct(product, nullptr, true);
        full = allowance == -1;
    }
    m_listView->LM_reloadData(true);
    showTotals(totals);
    m_cartView->update();
    if (full)
        cartfullalert::run(allowance);
    // 5. The count reached.
    return item->count();
}

// ---- Spinner and keyboard

void ShoppingCartDisplay::startSpinner()
{
    if (!m_progressIndicator) {
        m_progressIndicator = new LMSpinner(m_listView);
        m_progressIndicator->setFixedSize(kSpinnerSide, kSpinnerSide);
    }
    m_progressIndicator->move(m_listView->width() - kSpinnerRightInset, kSpinnerTop);
    m_progressIndicator->show();
    m_progressIndicator->raise();
    m_progressIndicator->startAnimation();
}

LMSpinner *ShoppingCartDisplay::spinner() const
{
    return m_progressIndicator;
}

void ShoppingCartDisplay::stopSpinner()
{
    if (!m_progressIndicator)
        return;
    m_progressIndicator->stopAnimation();
    m_progressIndicator->hide();
}

void ShoppingCartDisplay::setKeyViewForAfterLast(QWidget *view)
{
    m_keyViewForAfterLast = view;
    if (view && view->window() == m_orderButton->window())
        QWidget::setTabOrder(m_orderButton, view);
}
