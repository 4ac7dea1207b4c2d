/*
 * Runs an order from configuration to the closed window. configureOrder asks the lab for its
 * payment types, derives the order type and its list of steps and builds the pages;
 * startOrderWithCoupon then opens the window at step 0. m_currentStepPosition is the index into
 * that list, -1 while no order runs, and performNext and performPrevious move it and run the step.
 * Requests to the lab go through m_work, and m_generation tells whether an answer still belongs to
 * the current order. Closing the window resets this state, so each order has to be configured
 * anew.
 */
#include "order/NewOrderController.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>

#include "chrome/LMHTMLBrowser.h"
#include "core/BRPreferences.h"
#include "helpers/LMAlertPresenter.h"
#include "helpers/LMLocalizedString.h"
#include "helpers/LMFileFormats.h"
#include "helpers/LMLog.h"
#include "helpers/LMRunAlertPanel.h"
#include "model/cart/BRPrintsCartItem.h"
#include "model/cart/BRShoppingCart.h"
#include "model/protocol/LMProtocolController.h"
#include "model/protocol/TMSProtocol.h"
#include "model/protocol/TMSProtocolError.h"
#include "order/LMAddressPage.h"
#include "order/LMCVVHelpSheet.h"
#include "order/LMCouponPage.h"
#include "order/LMLoginPage.h"
#include "order/LMOrderFinishing.h"
#include "order/LMOrderPage.h"
#include "order/LMOrderWindow.h"
#include "order/LMOverviewPage.h"
#include "order/LMPaymentPage.h"
#include "order/LMPickupStorePage.h"
#include "platform/Bundle.h"
#include "platform/Error.h"
#include "preferences/LMProtocolWork.h"
#include "preferences/LMRegionRules.h"
#include "preferences/PreferenceController.h"

namespace {

BRPreferences *newOrderPrefs()
{
    return BRPreferences::preferences();
}

QString newOrderStepNames(const QList<LMOrderControl::Step> &steps)
{
    QStringList names;
    for (LMOrderControl::Step step : steps)
        names << LMOrderControl::nameOfStep(step);
    return QStringLiteral("(") + names.join(QStringLiteral(", ")) + QStringLiteral(")");
}

} // namespace

NewOrderController::NewOrderController(QObject *parent) : QObject(parent), m_work(new LMProtocolWork(this))
{
    awakeFromNib();
}

// The window is created without a parent, so nothing else would delete it.
NewOrderController::~NewOrderController()
{
    delete m_window;
}

// A control file that cannot be loaded is only logged here and leaves m_orderControl empty. The
// customer hears of it when finishConfiguration finds no steps for the order.
void NewOrderController::awakeFromNib()
{
    LMLogWarn("initializing new order controller");
    QString why;
    if (const std::optional<QVariantMap> control = LMOrderControl::load(&why))
        m_orderControl = *control;
    else
        LMLogError("could not load order control: %@", why);
    m_allOrderMethods = LMOrderTypes::allOrderMethods();
    qInfo("Warning: NOCLEANUP is defined. Client will not delete temporary order data");
}

BRShoppingCart *NewOrderController::cart() const
{
    return BRShoppingCart::sharedShoppingCart();
}

QStringList NewOrderController::orderSteps() const
{
    QStringList names;
    for (Step step : m_orderSteps)
        names << LMOrderControl::nameOfStep(step);
    return names;
}

LMOrderWindow *NewOrderController::window() const
{
    return m_window.data();
}

bool NewOrderController::isBusy() const
{
    return m_work->isRunning();
}

// An object of another class becomes null through the cast.
void NewOrderController::setPreferenceController(QObject *controller)
{
    m_preferenceController = qobject_cast<PreferenceController *>(controller);
}

// The work part asks the lab and returns a second function, which may touch the pages. That one
// runs only if the generation is still the one noted at the start: work begun at 3 is dropped if
// the window was closed meanwhile and made it 4. Anything the finish would have undone, such as a
// spinner, then stays as it is. An empty finish is allowed.
void NewOrderController::runWork(std::function<std::function<void()>()> work)
{
    const int generation = m_generation;
    m_work->run([this, work = std::move(work), generation]() -> LMProtocolWork::Finish {
        std::function<void()> finish = work();
        return [this, finish = std::move(finish), generation] {
            if (generation == m_generation && finish)
                finish();
        };
    });
}

// Calls then in every case, with an empty map when there is no lab or no totals came back. It uses
// m_work directly and not runWork, so the result is applied even if the order has ended meanwhile;
// windowWillClose depends on being called back. The callback may run before this method returns,
// when no request to the lab is needed.
void NewOrderController::recalculateCart(std::function<void(const QVariantMap &)> then)
{
    TMSProtocol *lab = m_protocol;
    if (!lab) {
        then({});
        return;
    }
    const auto apply = [this, then](const QVariantMap &totals) {
        // Failed totals leave the cart's last prices alone, while m_cartTotals is emptied to show
        // that there are none.
        if (!totals.isEmpty())
            cart()->setPriceInfo(totals);
        m_cartTotals = totals;
        then(totals);
    };
    const std::optional<QVariant> request = lab->labCartCalculationRequest(cart());
    // No request means that the protocol works out the totals itself, without asking the lab.
    if (!request) {
        apply(lab->calculateCart(cart()).value_or(QVariantMap()));
        return;
    }
    // The cart is read for the request before the work starts and written after it ends; the work
    // itself handles only the request and the reply.
    m_work->run([this, lab, request = *request, apply]() -> LMProtocolWork::Finish {
        const QVariant reply = lab->askLabForCartCalculation(request);
        return [this, lab, reply, apply] { apply(lab->applyLabCartCalculation(cart(), reply).value_or(QVariantMap())); };
    });
}

// Needs the pages and a lab. The address page is blocked until the lists are in, and then runs
// once they are stored, so it can count on them. Lists the lab fails to give are kept as empty
// maps and still count as loaded; they are asked again only for the next configured order.
void NewOrderController::fetchCountryLists(std::function<void()> then)
{
    m_addressPage->setSpinning(true);
    m_addressPage->setEnabled(false);
    TMSProtocol *lab = m_protocol;
    runWork([this, lab, then]() -> std::function<void()> {
        const QVariantMap countries = lab->countryList().value_or(QVariantMap());
        const QVariantMap extended = lab->extendedCountryList().value_or(QVariantMap());
        QHash<QString, QVariantMap> subdivisions;
        // Asks for the subdivisions country by country now, so they are at hand when the address
        // page is filled.
        for (auto it = countries.cbegin(); it != countries.cend(); ++it)
            subdivisions.insert(it.key(), lab->subdivisionsForCountry(it.key()).value_or(QVariantMap()));
        return [this, countries, extended, subdivisions, then] {
            m_countryList = countries;
            m_extendedCountryList = extended;
            m_subdivisions = subdivisions;
            m_listsLoaded = true;
            m_addressPage->setSpinning(false);
            m_addressPage->setEnabled(true);
            then();
        };
    });
}

// ---- Order type and configuration

int NewOrderController::determineOrderTypeForCurrentProtocol(const QVariantList &paymentTypes)
{
    LMOrderTypes::Inputs in;
    BRPreferences *prefs = newOrderPrefs();
    in.cdOrder = m_protocol && m_protocol->isCDOrder();
    in.shippingMethod = m_protocol ? m_protocol->shippingMethod() : 0;
    in.uploadDirectlyAfterOrderLogin = prefs->bundleBoolValue(QStringLiteral("uploadDirectlyAfterOrderLogin"));
    in.cdOrderWithPickupShippingIsOnline = prefs->bundleBoolValue(QStringLiteral("CDOrderWithPickupShippingIsOnline"));
    in.cdOrderWithMailDeliveryShippingIsOnline =
        prefs->bundleBoolValue(QStringLiteral("CDOrderWithMailDeliveryShippingIsOnline"));
    in.webBanking = prefs->bundleBoolValue(QStringLiteral("WebBanking"));
    // A disc order's type is decided without payment types, so the list stays empty for it.
    if (!in.cdOrder) {
        in.paymentTypes = paymentTypes;
        LMLogDebug("paymentInfoList: %@", paymentTypes);
    }
    const int type = LMOrderTypes::orderType(in);
    // Besides returning the type this sets m_flags, which the size warning, the address loading
    // and the step checks read later. It has to run before configureInterfaceInformation.
    m_flags = LMOrderTypes::flagsForType(type, in.shippingMethod);
    return type;
}

void NewOrderController::configureOrder()
{
    if (m_windowOpen) {
        LMLogError("Order already started; can't start a second order");
        return;
    }
    LMLogWarn("configuring order");
    // Makes the answers of an earlier configuration stale, so they cannot overwrite this one. The
    // fields below are reset before any request goes out.
    ++m_generation;
    m_configured = false;
    m_abandoned = false;
    m_startWhenConfigured = false;
    m_currentStepPosition = -1;
    m_listsLoaded = false;
    m_protocol = LMProtocolController::sharedController()->networkProtocol();
    m_paymentTypes.clear();
    m_creditCards.clear();
    m_regionRules = LMRegionRules::loadFromBundle();
    if (!m_protocol) {
        refuseStart(QStringLiteral("no lab protocol"));
        return;
    }
    // The lab's payment types decide a pickup order's type and its payment.
    // A lab knows them per session: one is opened for the question alone,
    // since the customer's own opens with the log-in.
    m_configuring = true;
    // The lab and the cart's group are taken before the work starts, so the work part reads
    // neither from this object.
    TMSProtocol *lab = m_protocol;
    const QString group = cart()->group();
    runWork([this, lab, group]() -> std::function<void()> {
        Error error;
        lab->createSessionForProductsGroup(group, &error);
        QVariantList types;
        // Without a session the types stay empty and the configuration goes on with that. A
        // session that was opened is closed again at once, and an error from closing changes
        // nothing about the types already read.
        if (error.isNull()) {
            types = lab->paymentInfoList().value_or(QVariantList());
            Error ignored;
            lab->closeSession(&ignored);
        } else {
            LMLogWarn("no session for the payment types: %@", error.localizedDescription());
        }
        return [this, types] {
            m_paymentTypes = types;
            finishConfiguration(types);
        };
    });
}

// The second half of configureOrder, once the payment types are known. Type and flags come first,
// then the steps that belong to the type's name, then the pages, which depend on all of these.
void NewOrderController::finishConfiguration(const QVariantList &paymentTypes)
{
    m_configuring = false;
    m_orderType = determineOrderTypeForCurrentProtocol(paymentTypes);
    m_orderTypeKey = LMOrderTypes::nameForType(m_orderType);
    LMLogWarn("selected order type is %@", m_orderTypeKey);
    QString why;
    const std::optional<QList<Step>> steps = LMOrderControl::stepsForType(m_orderControl, m_orderTypeKey, &why);
    if (!steps) {
        m_orderSteps.clear();
        refuseStart(why);
    } else {
        m_orderSteps = *steps;
        LMLogWarn("order steps for this order are: %@", newOrderStepNames(m_orderSteps));
        m_currentStepPosition = -1;
        configureInterfaceInformation();
        // configureInterfaceInformation can set m_abandoned when the customer cancels at the size
        // warning, so this has to be read after it.
        m_configured = !m_abandoned;
    }
    // A start asked for during the configuration is made up for here. The mark is taken away
    // first, so it counts once, and if the configuration was refused or cancelled the call returns
    // without opening the window.
    if (m_startWhenConfigured) {
        m_startWhenConfigured = false;
        startOrderWithCoupon(QString());
    }
}

void NewOrderController::refuseStart(const QString &why)
{
    // An edition without a usable step list would open an empty wizard.
    LMLogError("the order cannot start: %@", why);
    // Set before the alert, which may let other events run while it is open.
    m_abandoned = true;
    LMAlert alert;
    alert.title = LMLocalizedString(QStringLiteral("The order cannot be started"));
    alert.message = LMLocalizedString(QStringLiteral("This edition has no order steps for this kind of order."));
    alert.defaultButton = LMLocalizedString(QStringLiteral("OK"));
    LMAlertPresenter::shared()->run(alert);
}

// Every configuration gets a new window with new pages, so nothing typed for an earlier order is
// carried over. The old window is disconnected first, or its closing could reach windowWillClose
// and end the new order. deleteLater lets a handler that is still running on the old window
// return.
void NewOrderController::buildWindow()
{
    if (m_window) {
        m_window->disconnect(this);
        m_window->hide();
        m_window->deleteLater();
    }
    m_window = new LMOrderWindow;
    m_loginPage = new LMLoginPage(m_window);
    m_addressPage = new LMAddressPage(m_window);
    m_storePage = new LMPickupStorePage(m_window);
    m_couponPage = new LMCouponPage(m_window);
    m_paymentPage = new LMPaymentPage(m_window);
    m_overviewPage = new LMOverviewPage(m_window);
    m_overviewPage->webView()->setAllowedFolders({Bundle::main().resourcePath(), LMFileFormats::cachesDirectory()});
    m_cvvSheet = new LMCVVHelpSheet(m_window);
    for (QWidget *page : {static_cast<QWidget *>(m_loginPage), static_cast<QWidget *>(m_addressPage),
                          static_cast<QWidget *>(m_storePage), static_cast<QWidget *>(m_couponPage),
                          static_cast<QWidget *>(m_paymentPage), static_cast<QWidget *>(m_overviewPage)})
        m_window->stack()->addWidget(page);
    // The payment page comes without years; they are counted from the current one as the edition's
    // setting says.
    m_paymentPage->setExpiryYears(LMOrderTypes::expiryYears(
        QDate::currentDate().year(), newOrderPrefs()->bundlekeyValue(QStringLiteral("creditcardValidYears"))));
    connectPages();
}

// Called once for each window built; a second call on the same pages would run every handler
// twice. The lists are connected through activated, which comes only from a choice by the
// customer, so filling or selecting in code does not start a handler. Return in the password and
// search fields does the same as the button beside them.
void NewOrderController::connectPages()
{
    connect(m_window, &LMOrderWindow::windowWillClose, this, &NewOrderController::windowWillClose);
    connect(m_loginPage->nextButton(), &QPushButton::clicked, this, &NewOrderController::loginNext);
    connect(m_loginPage->backButton(), &QPushButton::clicked, this, &NewOrderController::performPrevious);
    connect(m_loginPage->passwordField(), &QLineEdit::returnPressed, this, &NewOrderController::loginNext);
    connect(m_loginPage->createAccountButton(), &QPushButton::clicked, this, &NewOrderController::createAccount);
    connect(m_loginPage->forgotPasswordButton(), &QPushButton::clicked, this, &NewOrderController::forgotPassword);
    connect(m_loginPage->termsButton(), &QPushButton::clicked, this, &NewOrderController::showTermsAndConditions);
    connect(m_loginPage->rememberUser(), &QCheckBox::toggled, this,
            [](bool on) { newOrderPrefs()->setValue(on, QStringLiteral("BRPrefsRememberUser")); });

    connect(m_addressPage->nextButton(), &QPushButton::clicked, this, &NewOrderController::addressNext);
    connect(m_addressPage->backButton(), &QPushButton::clicked, this, &NewOrderController::addressBack);
    connect(m_addressPage->statePopUp(), &QComboBox::activated, this, &NewOrderController::addressStateChanged);
    connect(m_addressPage->country(), &QComboBox::activated, this, &NewOrderController::addressCountryChanged);
    connect(m_addressPage->addressBookButton(), &QPushButton::clicked, this,
            &NewOrderController::selectUserFromAddressBook);

    connect(m_storePage->nextButton(), &QPushButton::clicked, this, &NewOrderController::pickupLocationNext);
    connect(m_storePage->backButton(), &QPushButton::clicked, this, &NewOrderController::pickupLocationBack);
    connect(m_storePage->findButton(), &QPushButton::clicked, this, &NewOrderController::pickupLocationFind);
    connect(m_storePage->searchField(), &QLineEdit::returnPressed, this, &NewOrderController::pickupLocationFind);
    connect(m_storePage->resultList(), &QComboBox::activated, this, &NewOrderController::pickupLocationChangedResult);

    connect(m_couponPage->nextButton(), &QPushButton::clicked, this, &NewOrderController::couponNext);
    connect(m_couponPage->backButton(), &QPushButton::clicked, this, &NewOrderController::couponBack);
    connect(m_couponPage->validateButton(), &QPushButton::clicked, this, &NewOrderController::couponValidate);

    connect(m_paymentPage->nextButton(), &QPushButton::clicked, this, &NewOrderController::paymentNext);
    connect(m_paymentPage->backButton(), &QPushButton::clicked, this, &NewOrderController::paymentBack);
    connect(m_paymentPage->paymentSelector(), &QComboBox::activated, this, &NewOrderController::paymentMethodChanged);
    connect(m_paymentPage->cvvInfoButton(), &QPushButton::clicked, this, &NewOrderController::paymentCCCVVInfo);
    connect(m_paymentPage->openBrowserButton(), &QPushButton::clicked, this, &NewOrderController::openBrowser);
    connect(m_cvvSheet->okButton(), &QPushButton::clicked, this, &NewOrderController::dismissCCCVVInfo);

    connect(m_overviewPage->nextButton(), &QPushButton::clicked, this, &NewOrderController::overviewNext);
    connect(m_overviewPage->backButton(), &QPushButton::clicked, this, &NewOrderController::overviewBack);
    connect(m_overviewPage, &LMOverviewPage::linkActivated, this, &NewOrderController::overviewLinkActivated);
}

// Expects the order type, the flags and the steps to be set already. The window is built first
// because the later steps write into its pages.
void NewOrderController::configureInterfaceInformation()
{
    // 1. Build the wizard's window.
    buildWindow();
    // 2. Clear the store search.
    m_storePage->showNoResult();
    m_storePage->errorField()->clear();
    m_storePage->addressField()->clear();
    m_pickupLocationResults.clear();
    // 3. The lab to order from.
    m_protocol = LMProtocolController::sharedController()->networkProtocol();
    // 4. The stored log-in.
    BRPreferences *prefs = newOrderPrefs();
    m_loginPage->emailField()->setText(prefs->keyValue(QStringLiteral("BRPrefsEmail")).toString());
    m_loginPage->passwordField()->setText(prefs->keyValue(QStringLiteral("BRPrefsPassword")).toString());
    m_loginPage->errorField()->clear();
    {
        // Without the blocker, showing the stored choice would trigger toggled and write it
        // straight back to the preferences.
        const QSignalBlocker blocker(m_loginPage->rememberUser());
        m_loginPage->rememberUser()->setChecked(prefs->keyValue(QStringLiteral("BRPrefsRememberUser")).toBool());
    }
    // 5. Whether the invoice total is hidden.
    m_interfaceInformation.insert(QStringLiteral("invoiceTotalHidden"),
                                  prefs->bundleBoolValue(QStringLiteral("BRIsUnbrandedOrvikVersion")));
    // 6. Warn when the order is too large for a disc.
    if (m_flags.cdOrder) {
        const qint64 size = cart()->estimatedSizeInBytes();
        if (const auto warning = LMOrderTypes::sizeWarning(size, prefs->bundleBoolValue(QStringLiteral("SupportsDVD")))) {
            LMAlert alert;
            alert.title = LMLocalizedString(warning->message);
            alert.message = LMLocalizedString(warning->informative);
            alert.defaultButton = LMLocalizedString(QStringLiteral("Cancel"));
            alert.alternateButton = LMLocalizedString(QStringLiteral("Continue"));
            // The default button is Cancel. Returning here leaves the captions unset, which does
            // not matter because an abandoned order is not opened.
            if (LMAlertPresenter::shared()->run(alert) == LMAlertButton::Default) {
                m_abandoned = true;
                return;
            }
        }
    }
    // 7. The steps and pages this order needs.
    LMOrderTypes::InterfaceInputs in;
    in.type = m_orderType;
    in.shippingMethod = m_protocol ? m_protocol->shippingMethod() : 0;
    in.invoiceTotalHidden = prefs->bundleBoolValue(QStringLiteral("BRIsUnbrandedOrvikVersion"));
    in.allowRememberAddress = prefs->bundlekeyValue(QStringLiteral("AllowRememberAddress"));
    in.uploadImagePath = Bundle::main().pathForResource(QStringLiteral("ico_upload"), QStringLiteral("png"));
    in.discImagePath = Bundle::main().pathForResource(QStringLiteral("ico_disc"), QStringLiteral("png"));
    const QVariantMap info = LMOrderTypes::interfaceInformation(in);
    for (auto it = info.cbegin(); it != info.cend(); ++it)
        m_interfaceInformation.insert(it.key(), it.value());
    const auto caption = [this](const QString &key) {
        return LMLocalizedString(m_interfaceInformation.value(key).toString());
    };
    // Back on the first page ends the order: it says so ("Cancel" for a disc order).
    LMOrderPage *firstPage = !m_orderSteps.isEmpty() && m_orderSteps.first() == Step::SetAddress
                                 ? static_cast<LMOrderPage *>(m_addressPage)
                                 : static_cast<LMOrderPage *>(m_loginPage);
    // The order can begin with the address or the log-in page. Only the first page gets this
    // caption, as performPrevious closes the window from there and goes one step back elsewhere.
    firstPage->backButton()->setText(caption(QStringLiteral("BackButtonCaption")));
    if (m_interfaceInformation.contains(QStringLiteral("AddressTextCaption"))) {
        m_addressPage->titleLabel()->setText(caption(QStringLiteral("AddressButtonCaption")));
        m_addressPage->textLabel()->setText(caption(QStringLiteral("AddressTextCaption")));
    }
    // The summary's Next is what sends the order: it says so.
    m_overviewPage->nextButton()->setText(caption(QStringLiteral("UploadAndOrderCaption")));
    // 8. An online disc order needs the address.
    if (m_flags.onlineCDOrder)
        LM_loadAddress();
    // 9. A cart priced by the lab needs no coupon check.
    m_couponPage->validateButton()->setHidden(prefs->bundleBoolValue(QStringLiteral("LMBundleCalculateCartOnServer")));
}

// Returns true when all prints and items passed their check, false when at least one file is
// missing; startOrderWithCoupon refuses on false. The missing files of all entries are gathered
// into one list, and missing may be null if only the answer is wanted.
bool NewOrderController::LM_hasInvalidFilesForOrder(QStringList *missing) const
{
    QStringList files;
    for (const BRPrintsCartItemPtr &item : cart()->prints()) {
        QStringList itemMissing;
        if (!item->checkForInvalidFiles(&itemMissing))
            files << itemMissing;
    }
    for (const BRCartItemPtr &item : cart()->items()) {
        QStringList itemMissing;
        if (!item->checkForInvalidFiles(&itemMissing))
            files << itemMissing;
    }
    if (missing)
        *missing = files;
    return files.isEmpty();
}

// Opens the window only after a finished configuration with all files present. Each way out before
// that leaves the step position at -1, so the start can be tried again.
void NewOrderController::startOrderWithCoupon(const QString &coupon)
{
    Q_UNUSED(coupon);
    // 1. One order at a time; wait for the configuration.
    if (m_currentStepPosition >= 0 || m_windowOpen) {
        LMLogError("Order already started; can't start a second order");
        return;
    }
    // The payment types are still being asked, so the start is noted and finishConfiguration calls
    // this method again.
    if (m_configuring) {
        m_startWhenConfigured = true;
        return;
    }
    // Reached after a refused or cancelled configuration, of which the customer has already been
    // told, and after a closed order, which needs configureOrder first.
    if (!m_configured)
        return;
    // 2. Refuse an order whose files are missing.
    QStringList missing;
    if (!LM_hasInvalidFilesForOrder(&missing)) {
        QString list;
        for (const QString &path : missing)
            list += QStringLiteral("\n- ") + path;
        LMAlert alert;
        alert.title = LMLocalizedString(QStringLiteral("pbFileNotFound"));
        alert.message = LMLocalizedString(QStringLiteral("orderMissingFilesMsg"), list);
        alert.defaultButton = LMLocalizedString(QStringLiteral("Cancel"));
        LMAlertPresenter::shared()->run(alert);
        return;
    }
    // 3. Open the wizard.
    openWindow();
}

// The open mark is set before the first step runs, because closing and refusing steps depend on
// it. performNext moves the position from -1 to 0 without checking anything.
void NewOrderController::openWindow()
{
    m_windowOpen = true;
    m_window->open();
    m_window->raise();
    m_window->activateWindow();
    performNext();
}

// ---- Step machine

void NewOrderController::displayView(QWidget *view)
{
    if (m_window && view)
        m_window->displayView(view);
}

// The position moves only when the current step passes validateStep, which also stores what was
// typed. With four steps it ends at 3, where further calls do nothing. An empty list ends at once
// too, since -1 is already its last position.
void NewOrderController::performNext()
{
    // 1. Nothing after the last step.
    if (m_currentStepPosition >= int(m_orderSteps.size()) - 1)
        return;
    // 2. The current step must be valid.
    if (m_currentStepPosition >= 0 && !validateStep(m_orderSteps.at(m_currentStepPosition)))
        return;
    // 3. Run the next step.
    ++m_currentStepPosition;
    // The position has already moved when the step runs, so a step that cannot be shown has to
    // take it back through refuseStep.
    const Step step = m_orderSteps.at(m_currentStepPosition);
    LMLogWarn("performing selector %@", LMOrderControl::nameOfStep(step));
    runStep(step);
}

// Going back checks and stores nothing. At position 0 there is no earlier step, so the window
// closes and the order ends.
void NewOrderController::performPrevious()
{
    if (m_currentStepPosition < 1) {
        closeWindow();
        return;
    }
    --m_currentStepPosition;
    const Step step = m_orderSteps.at(m_currentStepPosition);
    LMLogWarn("performing selector %@", LMOrderControl::nameOfStep(step));
    runStep(step);
}

// Only sets the position; the caller still has to run or show the step. A step this order does not
// have leaves the position alone and gives false.
bool NewOrderController::returnToStep(Step step)
{
    const qsizetype position = m_orderSteps.indexOf(step);
    if (position < 0)
        return false;
    m_currentStepPosition = int(position);
    return true;
}

// Takes back the advance made by performNext, so the position again matches the page still
// showing.
void NewOrderController::refuseStep()
{
    --m_currentStepPosition;
}

// Runs a step by its name without checking the current one and without moving the position.
bool NewOrderController::performStepNamed(const QString &name)
{
    const std::optional<Step> step = LMOrderControl::stepNamed(name);
    if (!step) {
        LMLogError("no order step %@", name);
        return false;
    }
    runStep(*step);
    return true;
}

// An unknown name gives no value, which is different from false for a step that failed its check.
std::optional<bool> NewOrderController::validateStepNamed(const QString &name)
{
    const std::optional<Step> step = LMOrderControl::stepValidatedBy(name);
    if (!step) {
        LMLogError("no order step check %@", name);
        return std::nullopt;
    }
    return validateStep(*step);
}

// Carries out one step, which for most of them means filling and showing a page. Some finish
// later: the address and payment steps show their page at once and complete it when the lab has
// answered.
void NewOrderController::runStep(Step step)
{
    switch (step) {
    case Step::Login:
        displayView(m_loginPage);
        return;
    case Step::SetAddress:
        displayView(m_addressPage);
        // Both ways fill the page in the same order, configureAddress and then LM_loadAddress;
        // only the wait for the lists differs.
        if (!m_listsLoaded) {
            // An order without log-in asks for the country lists here.
            fetchCountryLists([this] {
                configureAddress();
                LM_loadAddress();
            });
            return;
        }
        configureAddress();
        LM_loadAddress();
        return;
    case Step::SelectStore: {
        const QString path = Bundle::main().pathForResource(QStringLiteral("ShopIni"), QStringLiteral("xml"));
        // Stores come from the edition's own file when it has one, and the mark tells later code
        // which source applies. An error in reading it is shown, and the page is still displayed.
        m_interfaceInformation.insert(QStringLiteral("useShopIni"), !path.isEmpty());
        if (!path.isEmpty()) {
            Error error;
            if (!LM_fillPickupLocationViewsWithShopIniAtPath(path, &error))
                TMSProtocolErrors::displayErrorPanel(error);
        }
        displayView(m_storePage);
        return;
    }
    case Step::SelectCoupon:
        LM_updateSummary();
        displayView(m_couponPage);
        return;
    case Step::SelectPaymentMethod: {
        // The lab's payment types and cards may need the lab: asked behind the page's spinner.
        displayView(m_paymentPage);
        m_paymentPage->setSpinning(true);
        m_paymentPage->setEnabled(false);
        TMSProtocol *lab = m_protocol;
        runWork([this, lab]() -> std::function<void()> {
            const QVariantList types = lab->paymentInfoList().value_or(QVariantList());
            QVariantList cards;
            // The card list is asked only when the lab takes credit cards; otherwise it stays
            // empty.
            for (const QVariant &type : types)
                if (type.toInt() == TMSPaymentCreditCard)
                    cards = lab->creditCardList().value_or(QVariantList());
            return [this, types, cards] {
                m_paymentPage->setSpinning(false);
                m_paymentPage->setEnabled(true);
                m_paymentTypes = types;
                m_creditCards = cards;
                if (configurePaymentView())
                    return;
                // Nothing to choose: a pickup is paid in the store, but a
                // delivery the lab cannot be paid for is no order.
                if (m_protocol->shippingMethod() != TMSShippingStorePickup) {
                    refuseUnpaidDelivery();
                    return;
                }
                // Only a store pickup gets here. Going on passes through validateStep for the
                // payment step like a click on next, so the payment data is stored for a skipped
                // page too.
                performNext();
            };
        });
        return;
    }
    case Step::SetShippingAddress:
        if (!validatePayment()) {
            // If the window was closed during the check, windowWillClose has already set the
            // position to -1, and taking one off again would make it -2.
            if (m_windowOpen)
                refuseStep();
            return;
        }
        displayView(m_addressPage);
        return;
    case Step::ShowSummary: {
        // Only an offline disc order has its address checked here, and a failure keeps the
        // customer on the page showing.
        if (m_flags.offlineCDOrder && !validateAddress()) {
            refuseStep();
            return;
        }
        configureOverview();
        return;
    }
    case Step::UploadOrder:
    case Step::UploadAndBurnCDOrder:
    case Step::ContinueExternally:
    case Step::BurnOfflineCDOrder:
        // All four closing steps start the same way; which kind of order it is gets no distinction
        // here.
        if (m_finishing)
            m_finishing->uploadAndOrder();
        else
            LMLogError("no upload to start");
        return;
    case Step::ShowConfirmation:
        LM_updateSummary();
        return;
    }
}

// Does more than check: on the way forward it hands the coupon, the payment or the address on, so
// it belongs before the position moves. False keeps the customer on the page. Steps without a case
// of their own pass.
bool NewOrderController::validateStep(Step step)
{
    switch (step) {
    case Step::SetAddress:
        return validateAddress();
    case Step::SelectCoupon:
        // The code is passed on only when the lab prices the cart. An emptied field switches the
        // coupon off again, so going back and deleting a code takes effect.
        if (newOrderPrefs()->bundleBoolValue(QStringLiteral("LMBundleCalculateCartOnServer")) && m_protocol) {
            const QString code = m_couponPage->couponCode()->text();
            m_protocol->setCouponCode(code);
            m_protocol->setUsesCoupon(!code.isEmpty());
        }
        return true;
    case Step::SelectPaymentMethod:
        // The fields are checked first, so wrong payment data is not stored.
        if (!checkPaymentFields())
            return false;
        setPaymentData();
        return true;
    // The check is left out only for a store pickup that is no disc order; a disc order is checked
    // even when it is picked up. The address data is set in both cases.
    case Step::SetShippingAddress:
        // An address that goes to the lab is checked like the customer's own.
        if ((m_flags.offlineCDOrder || (m_protocol && (m_protocol->shippingMethod() != TMSShippingStorePickup ||
                                                       m_protocol->isCDOrder()))) &&
            !validateAddress())
            return false;
        setAddressData();
        return true;
    default:
        return true;
    }
}

// ---- Closing

void NewOrderController::closeWindow()
{
    // Closing an open window comes back to windowWillClose through its signal. Without an open
    // window no signal would come, so it is called directly.
    if (m_window && m_windowOpen)
        m_window->close();
    else
        windowWillClose();
}

void NewOrderController::windowWillClose()
{
    // A second call finds the window marked closed and the position at -1 and returns, so the
    // order is ended only once.
    if (!m_windowOpen && m_currentStepPosition < 0)
        return;
    // The state is reset before anything else happens, so that a repeated call meets the condition
    // above.
    m_windowOpen = false;
    m_currentStepPosition = -1;
    m_configured = false;
    // Work of this order still to finish is dropped.
    ++m_generation;
    // The window lives on until the next one is built, so card and account data must be emptied
    // now and not left to its deletion.
    if (m_paymentPage)
        m_paymentPage->clearSecrets();
    if (m_cvvSheet)
        m_cvvSheet->hide();
    TMSProtocol *lab = m_protocol;
    if (!lab) {
        emit orderEnded();
        return;
    }
    // A running upload is stopped before the work below closes the session it uses.
    if (!m_uploadThread.isEmpty())
        lab->stopUpload(QVariant(), nullptr);
    // Has to come before the recalculation below, so that the cart is priced without this order's
    // coupon.
    lab->setUsesCoupon(false);
    // Errors the lab reports while the order ends are of no use to anyone.
    m_work->run([this, lab]() -> LMProtocolWork::Finish {
        // Runs through m_work directly, so a new order raising the generation cannot drop the
        // finish. The order of events is fixed: the session is closed, the cart priced again, the
        // delegate told and then orderEnded emitted.
        lab->closeSession(nullptr);
        return [this] {
            // The callback comes even when no totals could be had, so a failed calculation does
            // not keep the cart panel waiting.
            recalculateCart([this](const QVariantMap &) {
                if (m_delegate)
                    m_delegate->orderFinished();
                else
                    LMLogError("Delegate of NewOrderController does not respond to orderFinished");
                emit orderEnded();
            });
        };
    });
}
