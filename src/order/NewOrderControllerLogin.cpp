// The log-in and address pages of the order wizard.
#include "order/NewOrderController.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QUrl>

#include <algorithm>

#include "core/BRPreferences.h"
#include "helpers/LMAlertPresenter.h"
#include "helpers/LMConfiguration.h"
#include "helpers/LMLocalizedString.h"
#include "helpers/LMLog.h"
#include "model/cart/BRShoppingCart.h"
#include "model/protocol/LMProtocolController.h"
#include "model/protocol/TMSProtocol.h"
#include "model/protocol/TMSProtocolError.h"
#include "order/LMAddressPage.h"
#include "core/LMCountryNames.h"
#include "order/LMLoginPage.h"
#include "order/LMOrderHost.h"
#include "order/LMOrderWindow.h"
#include "platform/Bundle.h"
#include "platform/Error.h"
#include "platform/MainThread.h"
#include "preferences/PreferenceController.h"

namespace {

BRPreferences *orderLoginPrefs()
{
    return BRPreferences::preferences();
}

bool orderLoginRemembersAddress()
{
    return orderLoginPrefs()->bundleBoolValue(QStringLiteral("AllowRememberAddress")) &&
           orderLoginPrefs()->keyValue(QStringLiteral("BRPrefsRememberAddress")).toBool();
}

} // namespace

// What the log-in's work brings back to the main thread.
struct NewOrderController::LoginResult
{
    bool updated = false;
    Error error;
    QVariantMap userData;
    QVariantMap countries;
    QVariantMap extended;
    QHash<QString, QVariantMap> subdivisions;
    // The lab's payment types in this order's session.
    std::optional<QVariantList> paymentTypes;
    QString email, password;
};

void NewOrderController::loginNext()
{
    loginUser();
}

void NewOrderController::loginUser()
{
    // 1. Log in only with both fields filled, and once at a time. A field
    // left empty is named, by the field, instead of a Next that does nothing.
    const QString email = m_loginPage->emailField()->text();
    const QString password = m_loginPage->passwordField()->text();
    if (isBusy())
        return;
    if (email.isEmpty() || password.isEmpty()) {
        QLineEdit *missing = email.isEmpty() ? m_loginPage->emailField() : m_loginPage->passwordField();
        m_loginPage->errorField()->setText(LMLocalizedString(
            email.isEmpty() ? QStringLiteral("Please enter your e-mail address.") : QStringLiteral("Please enter your password.")));
        missing->setFocus(Qt::OtherFocusReason);
        return;
    }
    m_loginPage->errorField()->clear();
    // 2. Show that the log-in runs.
    m_loginPage->setWorking(true);
    // 3. The request is never logged: it holds the password.
    const QVariantMap request{{TMSUserEmail, email}, {TMSUserPassword, password}};
    const QString group = cart()->group();
    TMSProtocol *lab = m_protocol;
    runWork([this, lab, request, group]() -> std::function<void()> {
        // BR_threadLogin:
        LoginResult r;
        r.email = request.value(TMSUserEmail).toString();
        r.password = request.value(TMSUserPassword).toString();
        // 1. (the lists are replaced when the result arrives)
        // 2. Bring the lab's data up to date first.
        r.updated = LMProtocolController::sharedController()->updateProtocolData();
        // 3. Open a session for the cart's group.
        lab->createSessionForProductsGroup(group, &r.error);
        // 4. with what the address and payment pages need of the lists.
        if (r.error.isNull()) {
            r.countries = lab->countryList().value_or(QVariantMap());
            r.extended = lab->extendedCountryList().value_or(QVariantMap());
            for (auto it = r.countries.cbegin(); it != r.countries.cend(); ++it)
                r.subdivisions.insert(it.key(), lab->subdivisionsForCountry(it.key()).value_or(QVariantMap()));
        }
        // 5. Log the customer in.
        if (r.error.isNull())
            lab->loginUser(request, &r.error);
        // 6. Fetch the customer's data and payment types.
        if (r.error.isNull())
            r.userData = lab->userData().value_or(QVariantMap());
        if (r.error.isNull())
            r.paymentTypes = lab->paymentInfoList();
        // 7. Show the shop's message, if it has one.
        if (r.error.isNull() && !r.updated) {
            const QVariant message = lab->sessionResult().value_or(QVariantMap()).value(QStringLiteral("errorMessage"));
            // An empty message says nothing: no alert without words.
            if (!message.toString().isEmpty() && message.toString() != QStringLiteral("OK")) {
                LMAlert alert;
                alert.title = LMLocalizedString(QStringLiteral("Message from shop"));
                alert.message = message.toString();
                alert.defaultButton = LMLocalizedString(QStringLiteral("OK"));
                platform::runOnMainThread([alert] { LMAlertPresenter::shared()->run(alert); }, true);
            }
        }
        // 8. Back on the main thread: new lab data closes the wizard.
        return [this, r] {
            if (r.updated) {
                closeWindow();
                if (m_delegate)
                    m_delegate->reloadData();
                return;
            }
            loginDone(r);
        };
    });
}

void NewOrderController::loginDone(const LoginResult &r)
{
    // 1. A failed log-in says why.
    if (!r.error.isNull()) {
        m_loginPage->setWorking(false);
        TMSProtocolErrors::displayErrorPanel(r.error);
        return;
    }
    m_userData = r.userData;
    if (r.paymentTypes)
        m_paymentTypes = *r.paymentTypes;
    m_countryList = r.countries;
    m_extendedCountryList = r.extended;
    m_subdivisions = r.subdivisions;
    m_listsLoaded = true;
    // 2. Remember the customer only when asked to.
    BRPreferences *prefs = orderLoginPrefs();
    const bool remember = prefs->keyValue(QStringLiteral("BRPrefsRememberUser")).toBool();
    prefs->setValue(remember ? r.email : QString(), QStringLiteral("BRPrefsEmail"));
    prefs->setValue(remember ? r.password : QString(), QStringLiteral("BRPrefsPassword"));
    // 3. The log-in is over.
    m_loginPage->setWorking(false);
    // 4. Fill the address with the customer's data.
    if (!m_userData.isEmpty()) {
        LMAddressRules::Address address = LMAddressRules::fromUserData(m_userData);
        m_addressPage->setAddressFields(address);
    }
    // 5. The shop's own settings.
    const QString path = Bundle::main().pathForResource(QStringLiteral("ShopIni"), QStringLiteral("xml"));
    if (!path.isEmpty() && m_protocol) {
        Error error;
        const std::optional<QVariantMap> ini = m_protocol->readShopIniFileAtPath(path, &error);
        if (!ini) {
            TMSProtocolErrors::displayErrorPanel(error);
        } else {
            const QString branch = ini->value(QStringLiteral("externalBranchID")).toString();
            if (!branch.isEmpty()) {
                startPresetStoreLookup(branch);
                return;
            }
            LMLogError("No external branch ID in ShopIni");
        }
    }
    // 6. On to the next step.
    performNext();
}

// ---- Country and state lists

void NewOrderController::configureAddress()
{
    // 1. Start from an empty country list.
    if (m_protocol && !m_listsLoaded)
        LMLogWarn("the country list comes with the log-in; none yet");
    QComboBox *countries = m_addressPage->country();
    countries->clear();
    // 2. Every country, sorted by code, named in the interface language.
    QStringList codes = m_countryList.keys();
    std::sort(codes.begin(), codes.end(),
              [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    const QString language =
        LMCountryNames::languageOfLocalization(LMConfiguration::shared()->currentLocalization());
    for (const QString &code : codes) {
        const QString localeID =
            m_extendedCountryList.value(code).toMap().value(TMSCountryLocaleID).toString();
        countries->addItem(LMCountryNames::titleForCountry(code, localeID, m_countryList.value(code).toString(), language),
                           code);
    }
    // 3. to 6. Select the first country, and its states.
    if (codes.isEmpty()) {
        m_addressPage->showStates({});
        return;
    }
    countries->setCurrentIndex(0);
    addressCountryChanged();
}

void NewOrderController::addressCountryChanged()
{
    // The states of the chosen country, so that its code is what the lab gets.
    const QString code = m_addressPage->country()->currentData().toString();
    const QVariantMap subdivisions = m_subdivisions.value(code);
    const QString state = m_addressPage->state()->text();
    // A code from the previous country's list means nothing in this one.
    const bool stateFromList = m_addressPage->showsStateList();
    m_addressPage->showStates(subdivisions);
    if (subdivisions.isEmpty()) {
        if (stateFromList)
            m_addressPage->state()->clear();
        return;
    }
    // The state typed or chosen before, else the customer's own; when the
    // list has neither, none is chosen: a guessed state would go to the lab.
    const QString userState = m_userData.value(QStringLiteral("state_province")).toString();
    if (!m_addressPage->selectStateCode(state) && !m_addressPage->selectStateCode(userState))
        m_addressPage->clearStateChoice();
    addressStateChanged();
}

void NewOrderController::addressStateChanged()
{
    m_addressPage->state()->setText(m_addressPage->statePopUp()->currentData().toString());
}

// ---- Remembered address

void NewOrderController::LM_loadAddress()
{
    if (!orderLoginRemembersAddress())
        return;
    QVariantMap settings;
    for (const QString &key : LMAddressRules::rememberedKeys())
        settings.insert(key, orderLoginPrefs()->keyValue(key));
    const LMAddressRules::Address address = LMAddressRules::fromRemembered(settings);
    m_addressPage->setAddressFields(address);
    if (!address.countryTitle.isEmpty())
        m_addressPage->selectCountryTitled(address.countryTitle);
    // Also when the remembered country is gone: the state list and the
    // state that goes to the lab must not part.
    addressCountryChanged();
}

void NewOrderController::LM_saveAddress()
{
    const QVariantMap values = LMAddressRules::rememberedValues(m_addressPage->address(), orderLoginRemembersAddress());
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        orderLoginPrefs()->setValue(it.value(), it.key());
}

bool NewOrderController::validateAddress()
{
    // The customer learns which field is wrong, by the rules of the chosen
    // country's region where the edition has them.
    const LMAddressRules::Address address = m_addressPage->address();
    const QString localeID =
        m_extendedCountryList.value(address.countryCode).toMap().value(TMSCountryLocaleID).toString();
    const LMAddressRules::Field wrong = LMAddressRules::wrongField(
        address, LMAddressRules::regionRulesFor(address.countryCode, localeID, m_regionRules));
    m_addressPage->showWrongField(wrong);
    if (wrong != LMAddressRules::Field::None) {
        LMLogWarn("validate address failed");
        return false;
    }
    LM_saveAddress();
    LM_updateSummary();
    return true;
}

void NewOrderController::setAddressData()
{
    const QVariantMap record = LMAddressRules::record(m_addressPage->address(), m_countryList);
    if (m_protocol && (m_protocol->shippingMethod() != TMSShippingStorePickup || m_protocol->isCDOrder())) {
        LMLogWarn("setting address");
        m_protocol->setShippingAddress(record);
    }
}

void NewOrderController::selectUserFromAddressBook()
{
    if (!m_preferenceController)
        return;
    const std::optional<QVariantMap> card = m_preferenceController->runSelectUserFromAddressBookForWindow(m_window);
    if (!card)
        return;
    m_addressPage->setAddressFields(LMAddressRules::fromUserData(*card));
    QComboBox *countries = m_addressPage->country();
    if (countries->count() == 1)
        countries->setCurrentIndex(0);
    else
        m_addressPage->selectCountryTitled(card->value(QStringLiteral("country")).toString());
    addressCountryChanged();
    const QString state = card->value(QStringLiteral("state_province")).toString();
    if (m_addressPage->statePopUp()->count() > 0 && !state.isEmpty() && m_addressPage->selectStateCode(state))
        addressStateChanged();
}

// ---- Account, password, terms

void NewOrderController::createAccount()
{
    if (m_preferenceController)
        m_preferenceController->runCreateAccountSheetForWindow(m_window, this);
}

void NewOrderController::preferencesControllerDidEndCreateAccountSheet(PreferenceController *, bool success,
                                                                       const QString &name, const QString &password)
{
    if (!success || !m_loginPage)
        return;
    m_loginPage->emailField()->setText(name);
    m_loginPage->passwordField()->setText(password);
}

void NewOrderController::forgotPassword()
{
    if (m_preferenceController)
        m_preferenceController->runLostMyPasswordSheetForWindow(m_window);
}

void NewOrderController::showTermsAndConditions()
{
    BRPreferences *prefs = orderLoginPrefs();
    if (!prefs->bundlekeyValue(QStringLiteral("LMBundleEnableTermsAndConditionsURL")).isValid()) {
        if (!m_host)
            return;
        m_host->orderOutTermsPanel();
        if (QWidget *panel = m_host->termsPanel()) {
            // Above the wizard, which blocks every other window.
            panel->setWindowModality(Qt::ApplicationModal);
            panel->show();
            panel->raise();
        }
        return;
    }
    const QUrl url(prefs->bundlekeyValue(QStringLiteral("LMBundleASPTermsAndConditionsURL")).toString());
    if (m_host)
        m_host->openUrl(url);
}
