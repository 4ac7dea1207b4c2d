// The order wizard's summary step: payment, addresses and the order overview
// page with the lab's totals.
#include "order/NewOrderController.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QUrl>

#include "chrome/LMHTMLBrowser.h"
#include "core/BRBundleKeys.h"
#include "core/BRPreferences.h"
#include "helpers/LMAlertPresenter.h"
#include "helpers/LMExtensions.h"
#include "helpers/LMLocalizedString.h"
#include "helpers/LMLog.h"
#include "model/protocol/TMSProtocol.h"
#include "order/LMAddressPage.h"
#include "order/LMAddressRules.h"
#include "order/LMInfoWriter.h"
#include "order/LMOrderHost.h"
#include "order/LMOrderPage.h"
#include "order/LMOrderWindow.h"
#include "order/LMOverviewPage.h"
#include "order/LMPaymentPage.h"
#include "order/LMPaymentRules.h"
#include "order/LMPickupStorePage.h"
#include "order/ShoppingCartDisplay.h"
#include "platform/Error.h"

QString NewOrderController::LM_priceForCartInfo(const QVariantMap &totals, const QString &key)
{
    return extensions::currencyFormatter().stringFromNumber(double(float(totals.value(key).toLongLong()) / 100.0f));
}

QString NewOrderController::LM_couponPriceForCartInfo(const QVariantMap &totals)
{
    // What the coupon took off, as a deduction: a coupon worth more than the
    // order takes off no more than the sum shows, and the lines add up.
    return LM_priceForCartInfo({{TMSCartCoupon, -TMSCartCouponDeducted(totals)}}, TMSCartCoupon);
}

void NewOrderController::LM_addShoppingCartPricesToInfoParams(QVariantMap &info) const
{
    const QVariantMap &totals = m_cartTotals;
    const auto unlessZero = [&](const QString &infoKey, const QString &totalKey) {
        if (totals.value(totalKey).toLongLong() != 0)
            info.insert(infoKey, LM_priceForCartInfo(totals, totalKey));
    };
    info.insert(LMInfoArticlePriceString, LM_priceForCartInfo(totals, TMSCartProducts));
    if (TMSCartCouponDeducted(totals) != 0)
        info.insert(LMInfoCouponPriceString, LM_couponPriceForCartInfo(totals));
    unlessZero(LMInfoTransferFeeString, TMSCartBase);
    unlessZero(LMInfoShippingFeeString, TMSCartShipping);
    unlessZero(LMInfoPaymentFeeString, TMSCartPayment);
    if (BRPreferences::preferences()->bundleBoolValue(LMBundleShowVATSumInOrder))
        unlessZero(LMInfoVATSumString, TMSCartVATTotal);
    info.insert(LMInfoSumPriceString, LM_priceForCartInfo(totals, TMSCartTotal));
}

QString NewOrderController::summaryPaymentText() const
{
    // What the lab receives: the way the customer chose, also for a pickup
    // (never merely "Store pickup" for an invoice or a card); a card or
    // account paid with at the store is not sent, and the summary says so.
    const int tag = chosenPaymentTag();
    if ((m_flags.onlineOrder || m_flags.onlineCDOrder)
        && (!m_flags.pickup || !LMPaymentRules::summaryKeyForTag(tag).isEmpty())) {
        const QString way = LMLocalizedString(LMPaymentRules::summaryKeyForTag(m_paymentPage->selectedTag()));
        return paidAtTheStore(tag) ? LMLocalizedString(QStringLiteral("%@, paid at the store"), way) : way;
    }
    if (BRPreferences::preferences()->bundleBoolValue(BRBundleUploadDirectlyAfterOrderLogin))
        return LMLocalizedString(QStringLiteral("Invoice"));
    return LMLocalizedString(QStringLiteral("Store pickup"));
}

QString NewOrderController::summaryBillingAddress() const
{
    LMAddressRules::Address address = LMAddressRules::fromUserData(m_userData);
    // Titled as the address page titles the country, so that the customer's
    // own address on that page reads the same and is shown once.
    const QString iso = m_userData.value(QStringLiteral("iso_country")).toString();
    const int item = iso.isEmpty() ? -1 : m_addressPage->country()->findData(iso);
    if (item >= 0)
        address.countryTitle = m_addressPage->country()->itemText(item);
    else if (m_countryList.contains(iso))
        address.countryTitle = m_countryList.value(iso).toString();
    address.stateTitle = m_subdivisions.value(iso).value(address.state).toString();
    return LMAddressRules::text(address);
}

void NewOrderController::configureOverview()
{
    // 1. Hand the lab the payment data.
    setPaymentData();
    // 2. The payment in words.
    const QString payment = summaryPaymentText();
    // 3. The shipping and billing addresses, or the store's.
    QString shipping, billing;
    if (m_flags.onlineOrder && !m_flags.pickup) {
        shipping = LMAddressRules::text(m_addressPage->address());
        billing = summaryBillingAddress();
    } else if (m_flags.cdOrder) {
        shipping = LMAddressRules::text(m_addressPage->address());
    } else {
        const int store = m_storePage->resultList()->currentIndex();
        if (store >= 0 && store < m_pickupLocationResults.size())
            shipping = LMAddressRules::storeText(m_pickupLocationResults.at(store).toMap(),
                                                 LMLocalizedString(QStringLiteral("Phone")));
    }
    // 4. Show them.
    m_overviewPage->payment()->setText(payment);
    m_overviewPage->address()->setText(shipping);
    m_overviewPage->setBillingAddress(billing == shipping ? QString() : billing);
    // 5. The money texts follow with the totals.
    QVariantMap info = m_userData;
    info.insert(LMInfoAddressB, m_overviewPage->addressB()->text());
    info.insert(LMInfoAddress, m_overviewPage->address()->text());
    info.insert(LMInfoPaymentType, payment);
    if (m_protocol) {
        info.insert(LMInfoShippingType, ShoppingCartDisplay::LM_shippingMethodTitleForTag(m_protocol->shippingMethod()));
        info.insert(LMInfoIsCDOrder, m_protocol->isCDOrder());
        info.insert(LMInfoIsPickupOrder, m_protocol->shippingMethod() == TMSShippingStorePickup);
    }
    info.insert(LMInfoShowIntegratedPaymentType, true);
    info.insert(LMInfoShowIntegratedShippingType, true);

    // The page shown waits, disabled, until the totals are in and the
    // overview is written; the summary shows only then, or not at all.
    auto *waiting = m_window ? qobject_cast<LMOrderPage *>(m_window->currentPage()) : nullptr;
    const auto setWaiting = [](LMOrderPage *page, bool on) {
        if (!page)
            return;
        page->setSpinning(on);
        page->setEnabled(!on);
    };
    setWaiting(waiting, true);
    const int generation = m_generation;
    QPointer<LMOrderPage> waitingPage = waiting;
    recalculateCart([this, info, generation, waitingPage, setWaiting](const QVariantMap &) mutable {
        setWaiting(waitingPage, false);
        if (generation != m_generation)
            return;
        // 5. and 6. The cart's prices, and the overview page written for them.
        LM_addShoppingCartPricesToInfoParams(info);
        m_overviewInfo = info;
        Error error;
        const QString path = LMInfoWriter::sharedWriter()->writeHTMLForOrderOverview(info, &error);
        if (path.isEmpty()) {
            LMLogError("the order overview was not written");
            LMAlert alert;
            alert.title = LMLocalizedString(QStringLiteral("The order overview could not be shown."));
            alert.message = error.localizedRecoverySuggestion().isEmpty()
                                ? error.localizedDescription()
                                : error.localizedDescription() + u'\n' + error.localizedRecoverySuggestion();
            alert.defaultButton = LMLocalizedString(QStringLiteral("OK"));
            LMAlertPresenter::shared()->run(alert);
            refuseStep();
            return;
        }
        m_overviewPage->webView()->loadFile(path);
        displayView(m_overviewPage);
    });
}

void NewOrderController::overviewLinkActivated(const QUrl &url)
{
    // The page holds names from the catalogue: only web addresses go to the browser.
    if ((url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https")) && !url.host().isEmpty() &&
        m_host)
        m_host->openUrl(url);
    else
        LMLogWarn("Not opened from the order overview: %@", url.scheme());
}
