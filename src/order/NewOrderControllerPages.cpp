// The pickup store, coupon and payment pages of the order wizard.
#include "order/NewOrderController.h"

#include <QComboBox>
#include <QDate>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QUrl>

#include "core/BRPreferences.h"
#include "helpers/LMAlertPresenter.h"
#include "helpers/LMConfiguration.h"
#include "helpers/LMLocalizedString.h"
#include "helpers/LMLog.h"
#include "model/cart/BRShoppingCart.h"
#include "model/protocol/TMSProtocol.h"
#include "model/protocol/TMSProtocolError.h"
#include "order/LMAddressPage.h"
#include "order/LMAddressRules.h"
#include "order/LMCVVHelpSheet.h"
#include "core/LMCountryNames.h"
#include "order/LMCouponPage.h"
#include "order/LMLoginPage.h"
#include "order/LMOrderHost.h"
#include "order/LMOrderWindow.h"
#include "order/LMPaymentPage.h"
#include "order/LMPaymentRules.h"
#include "order/LMPickupStorePage.h"
#include "platform/Error.h"

namespace {

// The title is passed as a key and localised here, while the message is shown as it comes, so
// callers must localise the message themselves.
void orderPagesAlert(const QString &titleKey, const QString &message)
{
    LMAlert alert;
    alert.title = LMLocalizedString(titleKey);
    alert.message = message;
    alert.defaultButton = LMLocalizedString(QStringLiteral("OK"));
    LMAlertPresenter::shared()->run(alert);
}

} // namespace

// ---- Pickup store

QString NewOrderController::storeTitle(const QVariantMap &store) const
{
    // A missing field becomes an empty string but keeps its separator: a store with name "A", no
    // street and city "B" is titled "A, , B".
    return QStringList{store.value(QStringLiteral("name")).toString(), store.value(QStringLiteral("street")).toString(),
                       store.value(QStringLiteral("city")).toString()}
        .join(QStringLiteral(", "));
}

void NewOrderController::showStoreAddress(const QVariantMap &store)
{
    m_storePage->addressField()->setText(LMAddressRules::storeText(store, LMLocalizedString(QStringLiteral("Phone"))));
}

void NewOrderController::pickupLocationFind()
{
    // 1. Search only for words, and one search at a time.
    const QString text = m_storePage->searchField()->text();
    // The trimmed text serves just for this test; the search itself gets the text as typed, outer
    // spaces included.
    if (text.trimmed().isEmpty() || isBusy())
        return;
    // 2. Show that the search runs.
    m_storePage->setSearching(true);
    // 3. Search by the kind the customer chose.
    const int tag = m_storePage->searchTypeTag();
    // The page's tags and the lab's search methods are numbered differently: tag 0 becomes method
    // 1, tag 1 becomes method 0, and any other tag becomes -1. Method 2 is the search by branch ID
    // in startPresetStoreLookup and cannot come from this page.
    const int method = tag == 0 ? 1 : tag == 1 ? 0 : -1;
    TMSProtocol *lab = m_protocol;
    // 4. BR_threadFindStore
    runWork([this, lab, text, method]() -> std::function<void()> {
        Error error;
        const std::optional<QVariantList> stores = lab->pickupStoreListForFindMask(text, method, &error);
        // Stores and error are captured by value, because the work's local variables are gone by
        // the time this function runs.
        return [this, stores, error] { BR_threadFindStoreDone(stores, error); };
    });
}

// Takes over when the search work is done. Both outcomes replace m_pickupLocationResults as a
// whole, so the list never mixes stores of two searches.
void NewOrderController::BR_threadFindStoreDone(const std::optional<QVariantList> &stores, const Error &error)
{
    // 5. List the stores found, or say that none was.
    m_storePage->setSearching(false);
    // An answer without error but with an empty list also counts as no match; it then shows the
    // text on the page without an error panel.
    if (error.isNull() && stores && !stores->isEmpty()) {
        m_pickupLocationResults = *stores;
        QComboBox *list = m_storePage->resultList();
        list->clear();
        // Items are added in the order of m_pickupLocationResults. pickupLocationChangedResult
        // uses the item's index to find the store, so sorting or filtering one without the other
        // would send the wrong store to the lab.
        for (const QVariant &store : m_pickupLocationResults)
            list->addItem(storeTitle(store.toMap()));
        list->setEnabled(true);
        m_storePage->nextButton()->setEnabled(true);
        list->setCurrentIndex(0);
        // Called directly because a combo box can select its first item by itself when items are
        // added; setCurrentIndex(0) then changes nothing and signals nothing, and neither the
        // address nor the location ID would be set.
        pickupLocationChangedResult();
        m_storePage->errorField()->clear();
        return;
    }
    // With the results empty, the range check in pickupLocationChangedResult turns away whatever
    // index the list still reports.
    m_pickupLocationResults.clear();
    m_storePage->showNoResult();
    m_storePage->errorField()->setText(LMLocalizedString(QStringLiteral("No matches found")));
    m_storePage->addressField()->clear();
    // A lab that failed is not a search without matches: the customer learns why.
    if (!error.isNull())
        TMSProtocolErrors::displayErrorPanel(error);
}

void NewOrderController::pickupLocationChangedResult()
{
    const int index = m_storePage->resultList()->currentIndex();
    // A combo box without a selection reports -1. With three results the indexes 0 to 2 pass; -1
    // and 3 leave the address and the location ID as they were.
    if (index < 0 || index >= m_pickupLocationResults.size())
        return;
    const QVariantMap store = m_pickupLocationResults.at(index).toMap();
    showStoreAddress(store);
    const QVariant locationID = store.value(QStringLiteral("loc_id"));
    // A store without a loc_id still shows its address, but the location ID already set in the
    // protocol stays.
    if (locationID.isValid() && m_protocol)
        m_protocol->setPickupLocationID(locationID.toString());
}

// Fills the store page with the one store described in the shop's settings file instead of a
// search result. The page is touched only after the file has been read, so a false return leaves
// it unchanged. Without a protocol it returns false and leaves the error as it was.
bool NewOrderController::LM_fillPickupLocationViewsWithShopIniAtPath(const QString &path, Error *error)
{
    if (!m_protocol)
        return false;
    const std::optional<QVariantMap> ini = m_protocol->readShopIniFileAtPath(path, error);
    if (!ini)
        return false;
    // A key the file lacks gives an empty string, not a failure, so the store can be shown with
    // gaps.
    const auto value = [&](const char *key) { return ini->value(QLatin1String(key)).toString(); };
    // The keys are those of a store from the lab, so storeTitle and showStoreAddress work for
    // both. There is no loc_id among them: choosing this store in pickupLocationChangedResult does
    // not change the protocol's location ID.
    const QVariantMap store{{QStringLiteral("name"), value("locationName")},
                            {QStringLiteral("zip"), value("zipCode")},
                            {QStringLiteral("city"), value("city")},
                            {QStringLiteral("street"), value("street")},
                            {QStringLiteral("phone"), value("phone")}};
    m_pickupLocationResults = {store};
    QComboBox *list = m_storePage->resultList();
    list->clear();
    list->addItem(storeTitle(store));
    list->setEnabled(true);
    showStoreAddress(store);
    m_storePage->nextButton()->setEnabled(true);
    return true;
}

// loginDone calls this in place of performNext when the settings name a branch. The wizard moves
// on only from the function that receives the result, so every way out of there must either call
// performNext or tell the customer why not.
void NewOrderController::startPresetStoreLookup(const QString &branchID)
{
    // loginDone has just switched the working display off; it goes on again for this second
    // request.
    m_loginPage->setWorking(true);
    TMSProtocol *lab = m_protocol;
    // BR_threadFindStoreLocationForExternalBranchID:
    runWork([this, lab, branchID]() -> std::function<void()> {
        Error error;
        const std::optional<QVariantList> stores = lab->pickupStoreListForFindMask(branchID, 2, &error);
        return [this, stores, error] { BR_threadFindStoreLocationForExternalBranchIDDone(stores, error); };
    });
}

void NewOrderController::BR_threadFindStoreLocationForExternalBranchIDDone(const std::optional<QVariantList> &stores,
                                                                           const Error &error)
{
    m_loginPage->setWorking(false);
    // Just one match is accepted. With none or with two the wizard stays on the log-in page, since
    // picking one of several would send the order to a store nobody chose.
    if (error.isNull() && stores && stores->size() == 1) {
        if (m_protocol)
            m_protocol->setPickupLocationID(stores->first().toMap().value(QStringLiteral("loc_id")).toString());
        performNext();
        return;
    }
    LMLogError("Could not retreive shop location from external branch id");
    // One message per failure: a lab error has its own panel, and the alert below is for an answer
    // that came through without a single clear store.
    if (!error.isNull()) {
        TMSProtocolErrors::displayErrorPanel(error);
        return;
    }
    orderPagesAlert(QStringLiteral("Your store could not be found"),
                    LMLocalizedString(stores && !stores->isEmpty()
                                          ? QStringLiteral("The lab knows several stores under this edition's store number.")
                                          : QStringLiteral("The lab knows no store under this edition's store number.")));
}

// ---- Coupon

void NewOrderController::couponValidate()
{
    // 1. An empty code drops the coupon.
    const QString code = m_couponPage->couponCode()->text();
    // An empty field needs no request to the lab, so it is handled ahead of the busy check.
    if (code.isEmpty()) {
        if (m_protocol)
            m_protocol->setUsesCoupon(false);
        LM_updateSummary();
        return;
    }
    if (isBusy())
        return;
    // 2. Show that the code is being checked.
    m_couponPage->setChecking(true);
    // 3. LM_threadCoupon:
    TMSProtocol *lab = m_protocol;
    // Decided before the work starts, so the work uses the order type and shipping method as they
    // were when the customer asked. A disc order for store pickup has its code marked but not
    // checked; in other cases the lab checks it.
    const bool discPickup = lab->isCDOrder() && lab->shippingMethod() == TMSShippingStorePickup;
    runWork([this, lab, code, discPickup]() -> std::function<void()> {
        Error error;
        if (discPickup) {
            LMLogDebug("mark coupon, don't check...");
            lab->markCouponButDontCheck(code, &error);
        } else {
            LMLogDebug("check coupon...");
            lab->checkCoupon(code, &error);
        }
        return [this, error] { LM_threadCouponDone(error); };
    });
}

void NewOrderController::LM_threadCouponDone(const Error &error)
{
    // 4. A refused code drops the coupon and says why.
    if (!error.isNull()) {
        // Must come before LM_updateSummary. The refused code is still in the field, and
        // LM_writeSummary writes "No coupon used." only because usesCoupon() is now false.
        m_protocol->setUsesCoupon(false);
        m_couponPage->setChecking(false);
        TMSProtocolErrors::displayErrorPanel(error);
        LM_updateSummary();
        return;
    }
    // Set before the recalculation, because LM_writeSummary asks usesCoupon() when the totals
    // arrive.
    m_protocol->setUsesCoupon(true);
    m_couponPage->setChecking(false);
    recalculateCart([this](const QVariantMap &totals) {
        // A missing total also converts to 0, so the key must be present: empty totals do not make
        // the order free, while a total of 0 does.
        if (totals.value(TMSCartTotal).toLongLong() == 0 && totals.contains(TMSCartTotal)) {
            qInfo("forcing zeroPayment");
            m_protocol->setUsesZeroPayment();
        }
        LM_writeSummary(totals);
    });
}

// Recalculates and rewrites the text only. Unlike the path after an accepted coupon, it does not
// switch to zero payment when the total is 0.
void NewOrderController::LM_updateSummary()
{
    recalculateCart([this](const QVariantMap &totals) { LM_writeSummary(totals); });
}

void NewOrderController::LM_writeSummary(const QVariantMap &totals)
{
    if (!m_couponPage)
        return;
    // A code in the field is not enough to be listed as used; the protocol must have the coupon
    // switched on too. The sum is added in either case.
    const QString code = m_couponPage->couponCode()->text();
    QString text;
    if (!code.isEmpty() && m_protocol && m_protocol->usesCoupon())
        text = LMLocalizedString(QStringLiteral("Coupon used: %@"), code) + u'\n' +
               LMLocalizedString(QStringLiteral("Coupon: ")) + u'\t' + LM_couponPriceForCartInfo(totals);
    else
        text = LMLocalizedString(QStringLiteral("No coupon used."));
    text += u'\n' + LMLocalizedString(QStringLiteral("Sum: ")) + u'\t' + LM_priceForCartInfo(totals, TMSCartTotal);
    m_couponPage->sumString()->setText(text);
}

// ---- Payment

bool NewOrderController::configurePaymentView()
{
    // 1. Start from an empty selector.
    QComboBox *selector = m_paymentPage->paymentSelector();
    selector->clear();
    m_paymentPage->paymentError()->clear();
    // 2. Offer the lab's payment types, and its cards where it takes them.
    const QList<LMPaymentRules::Offer> offers = LMPaymentRules::offers(m_paymentTypes);
    bool cards = false;
    // One pass fills the selector and notes whether a credit card is among the offers; without one
    // the card list is left alone.
    for (const LMPaymentRules::Offer &offer : offers) {
        selector->addItem(LMLocalizedString(offer.title), offer.code);
        cards = cards || offer.code == TMSPaymentCreditCard;
    }
    if (cards) {
        // The cards keep the order of m_creditCards, because chosenCardBrand looks up the brand by
        // the selected index.
        m_paymentPage->ccSelector()->clear();
        for (const QVariant &card : m_creditCards)
            m_paymentPage->ccSelector()->addItem(card.toMap().value(QStringLiteral("display_string")).toString());
    }
    // 3. Show the fields of the chosen payment.
    paymentMethodChanged();
    // 4. Without a payment type there is no order.
    return !offers.isEmpty();
}

void NewOrderController::paymentMethodChanged()
{
    const int tag = m_paymentPage->selectedTag();
    if (tag < 0)
        return;
    // Payment at the store takes precedence over the page of the payment type. A card chosen for a
    // pickup whose payment data the protocol does not carry shows the at-store page, not card
    // fields that would go nowhere.
    const int page = paidAtTheStore(tag) ? int(LMPaymentRules::AtStorePage) : LMPaymentRules::subPageForCode(tag);
    m_paymentPage->tabView()->setVisible(page != LMPaymentRules::NoSubPage);
    if (page != LMPaymentRules::NoSubPage)
        m_paymentPage->tabView()->setCurrentIndex(page);
}

// Expects a code that is empty or not in the lab's country list, as validatePayment ensures.
void NewOrderController::refuseCountry(const QString &iso)
{
    LMAlert alert;
    alert.defaultButton = LMLocalizedString(QStringLiteral("Cancel"));
    if (iso == QStringLiteral("DE")) {
        alert.title = LMLocalizedString(QStringLiteral("{DE_in_AT}"));
        alert.message = LMLocalizedString(QStringLiteral("{DE_in_AT description}"));
    } else if (iso == QStringLiteral("AT")) {
        alert.title = LMLocalizedString(QStringLiteral("{AT_in_DE}"));
        alert.message = LMLocalizedString(QStringLiteral("{AT_in_DE description}"));
    } else {
        // Any other country would end the order without a word.
        alert.title = LMLocalizedString(QStringLiteral("The lab does not deliver to your country"));
        const QString language =
            LMCountryNames::languageOfLocalization(LMConfiguration::shared()->currentLocalization());
        // The lab's list has no name for this country, so the code itself is passed where
        // configureAddress passes the listed name.
        alert.message = iso.isEmpty() ? LMLocalizedString(QStringLiteral("Your customer account names no country."))
                                      : LMLocalizedString(QStringLiteral("The lab does not serve customers in %@."),
                                                          LMCountryNames::titleForCountry(iso, {}, iso, language));
    }
    LMAlertPresenter::shared()->run(alert);
}

// Returns whether the wizard may go on from the payment page. The order of steps matters: the
// country lists must be filled before a country can be selected, and the remembered address comes
// last so that it overrides the account's country.
bool NewOrderController::validatePayment()
{
    // 1. Fill the address page's lists.
    configureAddress();
    // 2. The customer's country.
    const QString iso = m_userData.value(QStringLiteral("iso_country")).toString();
    const QString country = m_countryList.value(iso).toString();
    LMLogDebug("countryISO: %@, country %@ and list %@", iso, country, m_countryList);
    // 3. Refuse a country the lab does not deliver to.
    if (iso.isEmpty() || !m_countryList.contains(iso)) {
        // The customer reads the reason first, then the wizard closes.
        refuseCountry(iso);
        closeWindow();
        return false;
    }
    // 4. The list's titles are in the interface language: the code finds the item.
    if (m_addressPage->selectCountryCode(iso))
        addressCountryChanged();
    // 5. Check the payment fields; a pickup without payment data needs no address.
    if (!checkPaymentFields())
        return false;
    const int tag = chosenPaymentTag();
    // Holds for a pickup paid without card or account data, or paid at the store. A pickup whose
    // card data goes to the lab carries on and gets the remembered address, like a delivery.
    if ((!LMPaymentRules::carriesData(tag) || paidAtTheStore(tag)) && m_protocol &&
        m_protocol->shippingMethod() == TMSShippingStorePickup)
        return true;
    // 6. Fill in the stored address.
    LM_loadAddress();
    return true;
}

QString NewOrderController::chosenCardBrand() const
{
    const int card = m_paymentPage->ccSelector()->currentIndex();
    // No selection gives an empty brand instead of reading outside the list.
    return card >= 0 && card < m_creditCards.size()
               ? m_creditCards.at(card).toMap().value(QStringLiteral("brand")).toString()
               : QString();
}

// Returns the selected tag only if the lab offers that type. With types 2 and 5 on offer, tag 5
// gives 5, while tag 3 or no selection gives -1.
int NewOrderController::chosenPaymentTag() const
{
    const int tag = m_paymentPage->selectedTag();
    for (const QVariant &type : m_paymentTypes)
        if (tag >= 0 && type.toInt() == tag)
            return tag;
    return -1;
}

// True when a type that normally carries data is chosen for a pickup and the protocol does not
// carry such data for pickups. The page shown, the field check, the address step and the record
// sent all ask here, so they agree with each other.
bool NewOrderController::paidAtTheStore(int tag) const
{
    return m_protocol && m_protocol->shippingMethod() == TMSShippingStorePickup && LMPaymentRules::carriesData(tag)
           && !m_protocol->carriesPaymentDataForShipping(TMSShippingStorePickup);
}

bool NewOrderController::checkPaymentFields()
{
    // The customer learns which field the lab would refuse, rather than
    // finding Next doing nothing.
    using F = LMPaymentRules::Field;
    const int tag = chosenPaymentTag();
    F wrong = F::None;
    // Tested first, because the card and bank fields are not shown in this case and the customer
    // could not correct them. Types other than card and debit pass without a check.
    if (paidAtTheStore(tag))
        wrong = F::None;
    else if (tag == TMSPaymentCreditCard)
        wrong = LMPaymentRules::wrongCardField(m_paymentPage->card(chosenCardBrand()), QDate::currentDate());
    else if (tag == TMSPaymentDebit)
        wrong = LMPaymentRules::wrongBankField(m_paymentPage->bank(),
                                               m_userData.value(QStringLiteral("iso_country")).toString());
    m_paymentPage->showWrongField(wrong);
    return wrong == F::None;
}

void NewOrderController::refuseUnpaidDelivery()
{
    LMLogError("the lab offers no payment for this delivery");
    orderPagesAlert(QStringLiteral("The lab offers no way to pay for this delivery"),
                    LMLocalizedString(QStringLiteral("Choose another shipping method in the cart, or try again later.")));
    // Goes back a step after the alert, since the payment page has nothing to offer for this
    // delivery.
    performPrevious();
}

// The total must be present as well as 0, because a missing one would also read as 0.
void NewOrderController::applyZeroPaymentWhenFree(const QVariantMap &totals)
{
    if (totals.contains(TMSCartTotal) && totals.value(TMSCartTotal).toLongLong() == 0 && m_protocol)
        m_protocol->setUsesZeroPayment();
}

void NewOrderController::setPaymentData()
{
    if (!m_protocol)
        return;
    // 1. A card or account the customer typed for a pickup is how the order
    // is paid: it goes to the lab like a delivery's. Where the order carries
    // none, the lab learns the way to pay, paid at the store.
    const int tag = chosenPaymentTag();
    // This way out sends neither a record nor a request for new totals; the type is picked from
    // the lab's list, not from the selector.
    if (m_protocol->shippingMethod() == TMSShippingStorePickup && !LMPaymentRules::carriesData(tag)) {
        m_protocol->setPaymentType(LMPaymentRules::pickupPaymentType(m_paymentTypes));
        return;
    }
    // 2. The record holds card or account data: it is never logged.
    QVariantMap record;
    // Stays the type when no offered payment is chosen, as chosenPaymentTag then gives -1.
    int type = TMSPaymentInvoice;
    if (tag > 0) {
        type = tag;
        // A card to be paid at the store keeps its type, but the record stays empty, so nothing
        // typed into the card fields leaves the wizard. The same goes for debit below.
        if (tag == TMSPaymentCreditCard && !paidAtTheStore(tag))
            record = LMPaymentRules::cardRecord(m_paymentPage->card(chosenCardBrand()));
        else if (tag == TMSPaymentDebit && !paidAtTheStore(tag))
            record = LMPaymentRules::bankRecord(m_paymentPage->bank());
    }
    m_protocol->setPaymentType(type);
    // 4. before 3: the fees follow the type, not the record.
    m_protocol->setPaymentData(record);
    // 3. Recalculate, and need no payment when the order is free.
    recalculateCart([this](const QVariantMap &totals) { applyZeroPaymentWhenFree(totals); });
}

void NewOrderController::paymentCCCVVInfo()
{
    // A sheet that is already showing is hidden first, so that it opens afresh.
    if (m_cvvSheet->isVisible())
        m_cvvSheet->hide();
    m_cvvSheet->open();
}

void NewOrderController::dismissCCCVVInfo()
{
    m_cvvSheet->accept();
}

void NewOrderController::openBrowser()
{
    if (!m_protocol || isBusy())
        return;
    TMSProtocol *lab = m_protocol;
    runWork([this, lab]() -> std::function<void()> {
        const int type = lab->paymentType();
        // An empty function means there is nothing to do afterwards: this payment type has no form
        // to open.
        if (!lab->formBasedPayment(type))
            return {};
        const QUrl url = lab->formURLForPayment(type);
        return [this, url] {
            if (url.isEmpty()) {
                LMLogException("No URL for form based payment");
                return;
            }
            const QString scheme = url.scheme().toLower();
            // The address comes from the protocol, so it must be a web address with a host before
            // it goes to the system; a file address or an http one without a host is turned down.
            if ((scheme != QStringLiteral("http") && scheme != QStringLiteral("https")) || url.host().isEmpty()) {
                // Query, fragment and user info are cut from the logged address, as they can hold
                // details of the order or a log-in.
                LMLogError("not opening the payment form at %@: only web addresses are opened",
                           url.toString(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo));
                return;
            }
            LMLogDebug("open URL %@", url.toString());
            if (m_host)
                m_host->openUrl(url);
        };
    });
}
