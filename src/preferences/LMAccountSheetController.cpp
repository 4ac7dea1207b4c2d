/*
 * Runs the customer account sheet for a new or an existing account, from the lab's data to the
 * saved result. Opening it fetches a session, the countries and, for an edit, the account on a
 * worker; the function handed back then fills the sheet and shows it. Typing re-checks the form
 * silently, and saving checks it again with alerts, sends it and ends the sheet. m_updateMode
 * tells the two uses apart and has to be set before the sheet is prepared. Country subdivisions
 * are cached by code until the next opening.
 */
#include "preferences/LMAccountSheetController.h"

#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QUrl>

#include "helpers/LMLocalizedString.h"
#include "helpers/LMLog.h"
#include "helpers/LMRunAlertPanel.h"
#include "model/protocol/TMSProtocol.h"
#include "model/protocol/TMSProtocolError.h"
#include "preferences/LMAccountSheet.h"
#include "preferences/LMPreferencePane.h"
#include "preferences/LMProtocolWork.h"
#include "preferences/LMRegionRules.h"
#include "preferences/LMVCardReader.h"
#include "preferences/PreferenceController.h"
#include "preferences/PreferenceControllerDelegate.h"
#include "preferences/PreferenceControllerHost.h"
#include "core/BRBundleKeys.h"
#include "core/BRPreferences.h"
#include "core/BRPrefsKeys.h"
#include "platform/Error.h"

namespace {
// User data keys of the account sheet.
const QString &kSalutation = LMAccountSheet::SalutationKey;
const QString &kFirstname = LMAccountSheet::FirstnameKey;
const QString &kLastname = LMAccountSheet::LastnameKey;
const QString &kStreet = LMAccountSheet::StreetKey;
const QString &kPhoneNumber = LMAccountSheet::PhoneNumberKey;
const QString &kZip = LMAccountSheet::ZipKey;
const QString &kCity = LMAccountSheet::CityKey;
const QString &kStateProvince = LMAccountSheet::StateProvinceKey;
const QString &kCompanyName = LMAccountSheet::CompanyNameKey;
const QString &kIsoCountry = LMAccountSheet::IsoCountryKey;
const QString &kCountry = LMAccountSheet::CountryKey;

// The coarse check's error.
constexpr int kCheckFailedCode = 2000;
const QString kOperationFailed = QStringLiteral("Operation failed");
const QString kCheckEnteredData = QStringLiteral("Check entered data");

// One alert: title, message, button (each looked up in the localized strings).
struct AlertTexts
{
    // The title also identifies an alert: failedLengthLimit() returns one and
    // updateAllowSavingUserAccount() looks it up again, so the titles of the length alerts have to
    // differ.
    QString title, message, button;
};
const AlertTexts kFillOutAllFields{QStringLiteral("Fill out all fields"),
                                   QStringLiteral("Please fill out all necessary fields."), QStringLiteral("OK")};
const AlertTexts kPasswordMismatch{QStringLiteral("msgCheckPasswordTitle"), QStringLiteral("msgCheckPasswordMessage"),
                                   QStringLiteral("msgCheckPasswordOkButton")};
const AlertTexts kChooseCountry{QStringLiteral("Choose a country"),
                                QStringLiteral("Please choose a country in the country list."), QStringLiteral("OK")};
const AlertTexts kCorrectRedValues{
    QStringLiteral("Correct red values"),
    QStringLiteral("Please correct the red values. Information you entered are not valid."), QStringLiteral("OK")};
const AlertTexts kLoginTooLong{
    QStringLiteral("Login name too long"),
    QStringLiteral("The login name you entered is too long. Please choose another login name."), QStringLiteral("OK")};
const AlertTexts kLoginTooShort{
    QStringLiteral("Login name too short"),
    QStringLiteral("The login name you entered is too short. Please choose another login name."), QStringLiteral("OK")};
const AlertTexts kPasswordTooLong{
    QStringLiteral("Password too long"),
    QStringLiteral("The password you entered is too long. Please choose another password."), QStringLiteral("OK")};
const AlertTexts kPasswordTooShort{
    QStringLiteral("Password too short"),
    QStringLiteral("The password you entered is too short. Please choose another password."), QStringLiteral("OK")};
const AlertTexts kOpenUpdatePage{
    QStringLiteral("Open update page"),
    QStringLiteral("You're redirect to the company's webpage to update your user data. Continue with your order afterwards."),
    QStringLiteral("Ok")};

QString localized(const QString &key)
{
    return LMLocalizedString(key);
}

int runAlert(const AlertTexts &texts, const QString &alternate = {})
{
    return LMRunAlertPanel(localized(texts.title), texts.message, localized(texts.button),
                           alternate.isEmpty() ? QString() : localized(alternate));
}

BRPreferences *prefs()
{
    return BRPreferences::preferences();
}

bool settingBool(const QString &key)
{
    return LMPreferencePane::settingBool(key);
}

// A list the lab did not answer is an empty one.
QVariantMap codeMap(const std::optional<QVariantMap> &map)
{
    return map.value_or(QVariantMap());
}

void setFieldColour(QLineEdit *field, const QColor &colour)
{
    QPalette palette = field->palette();
    palette.setColor(QPalette::Text, colour);
    field->setPalette(palette);
}

} // namespace

// What the worker fetched for the account sheet's country controls.
struct LMAccountSheetController::CountryLists
{
    QVariantMap countries;                // code -> name
    std::optional<QVariantMap> extended;  // fetched only when not kept yet
    QString preselectedCode;              // the code whose subdivisions were fetched
    QVariantMap subdivisions;

    // Runs on the worker, so it takes all it needs as arguments and touches neither the controller
    // nor a widget.
    static CountryLists fetch(TMSProtocol *protocol, bool needExtended, const QString &preferredCode)
    {
        CountryLists lists;
        lists.countries = codeMap(protocol->countryList());
        if (needExtended)
            lists.extended = codeMap(protocol->extendedCountryList());
        QString code = preferredCode;
        // A sole country gets selected without a click, so its subdivisions are fetched now. With
        // two or more and no preferred code, nothing is preselected and addressCountryChanged()
        // fetches them later.
        if (code.isEmpty() && lists.countries.size() == 1)
            code = lists.countries.firstKey();
        // A code the lab does not list could not be selected in the pop-up, so no request is spent
        // on it.
        if (!code.isEmpty() && lists.countries.contains(code)) {
            lists.preselectedCode = code;
            lists.subdivisions = codeMap(protocol->subdivisionsForCountry(code));
        }
        return lists;
    }
};

LMAccountSheetController::LMAccountSheetController(PreferenceController *controller, PreferenceControllerHost *host,
                                                   LMProtocolWork *work)
    : QObject(controller), m_controller(controller), m_host(host), m_work(work)
{
    // A function object rather than a direct call; runSelectUserFromAddressBookForWindow() treats
    // an unset one like a cancelled dialog, with no file chosen.
    m_cardFileChooser = [](QWidget *parent) {
        return QFileDialog::getOpenFileName(parent, localized(QStringLiteral("Choose Your Address Card")), QDir::homePath(),
                                            localized(QStringLiteral("Address cards")) + QStringLiteral(" (*.vcf *.vcard)"));
    };
}

void LMAccountSheetController::buildSheet(QWidget *window)
{
    m_window = window;
}

// Const so that the const checks can use it, hence the cast. A mere query such as
// chosenCountryCode() can therefore build the sheet.
LMAccountSheet *LMAccountSheetController::sheet() const
{
    // Made when first needed: most runs never show it, and the main window
    // need not wait for its fields at start-up.
    if (!m_accountSheet)
        const_cast<LMAccountSheetController *>(this)->makeSheet();
    return m_accountSheet;
}

void LMAccountSheetController::makeSheet()
{
    // Has to be set before the loop below: sheet() would otherwise find no sheet and call
    // makeSheet() again without end.
    m_accountSheet = new LMAccountSheet(m_window);
    connect(m_accountSheet, &LMAccountSheet::saveRequested, this, &LMAccountSheetController::saveAccount);
    connect(m_accountSheet, &LMAccountSheet::cancelRequested, this, &LMAccountSheetController::cancelAccount);
    connect(m_accountSheet, &LMAccountSheet::addressBookRequested, this, &LMAccountSheetController::selectUserFromAddressBook);
    connect(m_accountSheet, &LMAccountSheet::countryChosen, this, &LMAccountSheetController::addressCountryChanged);
    connect(m_accountSheet, &LMAccountSheet::stateChosen, this, &LMAccountSheetController::addressStateChanged);
    // The saving flag follows the typing; alerts come only when saving.
    for (QLineEdit *field : this->sheet()->textFields())
        connect(field, &QLineEdit::textEdited, this, [this] { updateAllowSavingUserAccount(false); });
}

// Forgetting the extended list makes the next opening fetch it again; until the next reset it is
// fetched once and reused.
void LMAccountSheetController::resetForWindow()
{
    m_extendedCountryList.reset();
    loadRegionValidationInformation();
    m_updateMode = false;
    m_allowSavingUserAccount = false;
}

TMSProtocol *LMAccountSheetController::protocol() const
{
    return m_controller->protocol();
}

bool LMAccountSheetController::isBusy() const
{
    return m_controller->isBusy();
}

// The host's own label wins. Without a host, a default PreferenceControllerHost supplies the
// method; an unknown method gets the e-mail label.
QString LMAccountSheetController::loginLabel() const
{
    const QVariantMap method = m_host ? m_host->loginMethodInfo() : PreferenceControllerHost().loginMethodInfo();
    const QString label = method.value(PreferenceControllerHost::LocalizedLoginIdentifierKey).toString();
    if (!label.isEmpty())
        return label;
    return loginMethod() == LoginMethod::Username ? localized(QStringLiteral("User name:"))
                                                  : localized(QStringLiteral("E-mail address:"));
}

// ---------------------------------------------------------------------------
// Region address rules and country lists

void LMAccountSheetController::loadRegionValidationInformation()
{
    m_regionValidationInformation.clear();
    m_regionValidationInformation = LMRegionRules::loadFromBundle();
}

QString LMAccountSheetController::chosenCountryCode() const
{
    return this->sheet()->chosenCountryCode();
}

// Goes from the chosen code over the extended list to a locale identifier and from there to the
// rules: "CH" with "de_CH" yields the rules stored under "de_CH". A gap on the way yields an empty
// map, and checkAddressRules() then has nothing to refuse.
QVariantMap LMAccountSheetController::validationInfoForSelectedCountry() const
{
    const QString code = chosenCountryCode();
    if (code.isEmpty() || !m_extendedCountryList)
        return {};
    const QString localeID = m_extendedCountryList->value(code).toMap().value(TMSCountryLocaleID).toString();
    if (localeID.isEmpty())
        return {};
    return m_regionValidationInformation.value(localeID).toMap();
}

bool LMAccountSheetController::checkValidation(const QVariantMap &rule, QLineEdit *field, bool setErrorInUI)
{
    const bool valid = LMRegionRules::textSatisfiesRule(field->text(), rule);
    if (setErrorInUI)
        setFieldColour(field, valid ? QColor(Qt::black) : QColor(Qt::red));
    return valid;
}

void LMAccountSheetController::fillInCountries(const QVariantMap &countryList)
{
    // 1. Keep the country list.
    m_countryList = countryList;
    m_countryListLoaded = true;
    LMLogDebug("extended country list is %@", m_extendedCountryList.value_or(QVariantMap()));
    // 2. Show it on the sheet.
    QHash<QString, QString> localeIDs;
    // The copy gives the loop one container: calling value_or() for each iterator would make two
    // temporaries, and comparing their iterators is undefined.
    const QVariantMap extended = m_extendedCountryList.value_or(QVariantMap());
    for (auto it = extended.cbegin(); it != extended.cend(); ++it)
        localeIDs.insert(it.key(), it.value().toMap().value(TMSCountryLocaleID).toString());
    this->sheet()->showCountries(countryList, localeIDs);
    QComboBox *countries = this->sheet()->countries;
    // 3. Clear the subdivisions.
    applySubdivisions({});
    // 4. The first country and its subdivisions (when fetched).
    if (countries->count() > 0) {
        // Setting the index in code emits no activated signal, so the subdivisions are applied by
        // hand. This choice is provisional: clearForm() or fillFromUserData() selects anew before
        // the sheet is shown.
        countries->setCurrentIndex(0);
        if (m_subdivisions.contains(chosenCountryCode()))
            applySubdivisions(m_subdivisions.value(chosenCountryCode()));
    }
}

// The extended list has to be in place before fillInCountries(), which takes the locale
// identifiers from it. If it was not fetched this time, the kept one stays, while the subdivision
// cache starts over with at most one entry.
void LMAccountSheetController::applyCountryLists(const CountryLists &lists)
{
    if (lists.extended)
        m_extendedCountryList = lists.extended;
    m_subdivisions.clear();
    if (!lists.preselectedCode.isEmpty())
        m_subdivisions.insert(lists.preselectedCode, lists.subdivisions);
    fillInCountries(lists.countries);
}

void LMAccountSheetController::applySubdivisions(const QVariantMap &subdivisions)
{
    this->sheet()->showSubdivisions(subdivisions);
}

// Shows the new country's subdivisions from the cache, or fetches them first. isHidden() is asked
// rather than isVisible(), since the latter is also false whenever the sheet itself is not on
// screen.
void LMAccountSheetController::addressCountryChanged()
{
    LMAccountSheet *sheet = this->sheet();
    // A code picked from the former country's subdivisions means nothing in the new one.
    if (!sheet->stateButton->isHidden())
        sheet->state->clear();
    const QString code = chosenCountryCode();
    // Without a country, value() gives an empty map and the plain text field appears. A country
    // with no subdivisions is cached as an empty entry, so it is not asked for twice.
    if (code.isEmpty() || m_subdivisions.contains(code)) {
        applySubdivisions(m_subdivisions.value(code));
        return;
    }
    // Until the answer comes, the former country's entries must not be on offer.
    applySubdivisions({});
    TMSProtocol *protocol = this->protocol();
    setAccountSheetBusy(true);
    m_work->run([this, protocol, code]() -> LMProtocolWork::Finish {
        const QVariantMap subdivisions = codeMap(protocol->subdivisionsForCountry(code));
        return [this, code, subdivisions] {
            // The answer is cached under its own code in any case, but shown only if that country
            // is still the chosen one.
            setAccountSheetBusy(false);
            m_subdivisions.insert(code, subdivisions);
            if (chosenCountryCode() == code)
                applySubdivisions(subdivisions);
        };
    });
}

void LMAccountSheetController::addressStateChanged()
{
    this->sheet()->takeChosenState();
}

void LMAccountSheetController::selectCountryByTitle(const QString &title)
{
    this->sheet()->selectCountryByTitle(title);
}

// ---------------------------------------------------------------------------
// Customer account sheets

LMAccountSheetController::LoginMethod LMAccountSheetController::loginMethod() const
{
    const QVariantMap info = m_host ? m_host->loginMethodInfo() : PreferenceControllerHost().loginMethodInfo();
    const QString identifier = info.value(PreferenceControllerHost::LoginMethodIdentifierKey).toString();
    if (identifier == PreferenceControllerHost::LoginMethodPerEMailAddress)
        return LoginMethod::EMail;
    if (identifier == PreferenceControllerHost::LoginMethodPerUsername)
        return LoginMethod::Username;
    return LoginMethod::Unknown;
}

// BRPrefsEmail holds the login of either kind, so the method decides under which key it is sent.
// Whatever is not EMail goes out as a user name, which is why editAccount() rejects Unknown first.
QVariantMap LMAccountSheetController::loginDictionary(LoginMethod method) const
{
    const QString login = prefs()->keyValue(BRPrefsEmail).toString();
    const QString password = prefs()->keyValue(BRPrefsPassword).toString();
    if (method == LoginMethod::EMail)
        return {{TMSUserEmail, login}, {TMSUserPassword, password}};
    return {{TMSUsername, login}, {TMSUserPassword, password}};
}

// Governs the login field as well as the e-mail field. For a new account both stay open; the
// bundle key matters only for an existing one.
bool LMAccountSheetController::canEditEmailAddress() const
{
    if (!m_updateMode)
        return true;
    return !prefs()->bundleBoolValue(BRBundleDisableEmailAfterRegistration);
}

// Returns true when the bundle has the key and its page was handed to openUrl(), so the caller
// knows that no sheet is needed.
bool LMAccountSheetController::showWebPageInsteadOfSheet(const QString &bundleKey)
{
    if (!prefs()->hasBundleKey(bundleKey))
        return false;
    m_controller->openUrl(QUrl(prefs()->bundlekeyValue(bundleKey).toString(), QUrl::TolerantMode));
    return true;
}

void LMAccountSheetController::createAccount()
{
    runCreateAccountSheetForWindow(m_controller->window(), m_controller);
}

void LMAccountSheetController::runCreateAccountSheetForWindow(QWidget *parent, PreferenceControllerDelegate *delegate)
{
    // 1. Keep the delegate.
    m_delegate = delegate;
    // 2. An edition may register on its web page instead.
    if (showWebPageInsteadOfSheet(BRBundleURLregister))
        return;
    // 3. Fetch the countries off the main thread.
    TMSProtocol *protocol = this->protocol();
    // Decided before the worker starts, so the worker does not read a member that belongs to the
    // main thread.
    const bool needExtended = !m_extendedCountryList;
    // The parent may be deleted while the lab is being asked; the pointer then becomes null and
    // the controller's window takes its place.
    QPointer<QWidget> parentWindow = parent;
    m_work->run([this, protocol, needExtended, parentWindow]() -> LMProtocolWork::Finish {
        Error error;
        protocol->createSession(&error);
        if (!error.isNull())
            return [this, error] {
                // With the sheet not yet on screen, endAccountSheet() has nothing to close and
                // just reports the failure.
                TMSProtocolErrors::displayErrorPanel(error);
                endAccountSheet(false, {}, {});
            };
        const CountryLists lists = CountryLists::fetch(protocol, needExtended, {});
        return [this, lists, parentWindow] {
            applyCountryLists(lists);
            // 4. Prepare an empty sheet.
            m_updateMode = false;
            // Reads m_updateMode through canEditEmailAddress(), so the mode has to be set first.
            prepareAccountSheet();
            // Also drops the country that fillInCountries() selected, unless it is the only one;
            // the subdivisions are therefore applied again afterwards.
            this->sheet()->clearForm();
            applySubdivisions(m_subdivisions.value(chosenCountryCode()));
            // 5. Show the sheet.
            beginAccountSheet(parentWindow ? parentWindow.data() : m_controller->window());
        };
    });
}

void LMAccountSheetController::editAccount()
{
    if (isBusy())
        return;
    // 1. An edition may update accounts on its web page instead.
    if (prefs()->hasBundleKey(BRBundleURLupdate)) {
        if (runAlert(kOpenUpdatePage, QStringLiteral("Cancel")) == LMAlertDefaultReturn)
            showWebPageInsteadOfSheet(BRBundleURLupdate);
        return;
    }
    // 2. Refuse an unknown login method.
    const LoginMethod method = loginMethod();
    if (method == LoginMethod::Unknown) {
        const QVariantMap info = m_host ? m_host->loginMethodInfo() : QVariantMap();
        LMLogError("OrderController does not support login method : %@",
                   info.value(PreferenceControllerHost::LoginMethodIdentifierKey));
        return;
    }
    const QVariantMap login = loginDictionary(method);
    // 3. Fetch the account off the main thread.
    TMSProtocol *protocol = this->protocol();
    const bool needExtended = !m_extendedCountryList;
    m_work->run([this, protocol, login, needExtended]() -> LMProtocolWork::Finish {
        Error error;
        protocol->createSession(&error);
        // Logging in needs the session. An error in either step ends the edit with an error panel,
        // and the sheet is neither filled nor opened.
        if (error.isNull())
            protocol->loginUser(login, &error);
        if (!error.isNull())
            return [error] { TMSProtocolErrors::displayErrorPanel(error); };
        const QVariantMap userData = protocol->userData().value_or(QVariantMap());
        // The account's own country is the one to be preselected, so its subdivisions are fetched
        // in the same go.
        const CountryLists lists = CountryLists::fetch(protocol, needExtended, userData.value(kIsoCountry).toString());
        return [this, lists, userData] {
            applyCountryLists(lists);
            // 4. to 6. Show the sheet filled with the account.
            m_updateMode = true;
            fillSheetFromUserData(userData);
            prepareAccountSheet();
            beginAccountSheet(m_controller->window());
        };
    });
}

void LMAccountSheetController::fillSheetFromUserData(const QVariantMap &userData)
{
    LMAccountSheet *sheet = this->sheet();
    sheet->fillFromUserData(userData, m_countryList.value(userData.value(kIsoCountry).toString()).toString());
    // Comes after the state text is filled in, because showSubdivisions() preselects the entry
    // that matches that text.
    applySubdivisions(m_subdivisions.value(chosenCountryCode()));
    sheet->login->setText(prefs()->keyValue(BRPrefsEmail).toString());
    // The stored password goes into both fields, so an account edited without touching it passes
    // the comparison.
    const QString password = prefs()->keyValue(BRPrefsPassword).toString();
    sheet->password->setText(password);
    sheet->passwordConfirm->setText(password);
    sheet->email->setText(loginMethod() == LoginMethod::Username ? userData.value(TMSUserEmail).toString() : QString());
}

// Brings the sheet, which is kept between openings, into the state for this use: labels by login
// method, fields locked or not, security question if the protocol has one.
void LMAccountSheetController::prepareAccountSheet()
{
    LMAccountSheet *sheet = this->sheet();
    sheet->setLoginLabels(loginLabel(), loginMethod() == LoginMethod::Username);
    sheet->login->setEnabled(canEditEmailAddress());
    sheet->email->setEnabled(canEditEmailAddress());
    const bool security = protocol()->supportsSecurityQuestion();
    sheet->secBox->setVisible(security);
    sheet->secImage->setVisible(security);
    sheet->openAddressBook->setVisible(true);
    // A default palette returns the fields to their inherited colours and so removes red left from
    // an earlier check.
    for (QLineEdit *field : sheet->textFields())
        field->setPalette(QPalette());
    sheet->setBusy(false);
}

void LMAccountSheetController::beginAccountSheet(QWidget *parent)
{
    LMAccountSheet *sheet = this->sheet();
    // The flags are passed along because setParent() without them would turn the dialog into a
    // child widget inside its parent.
    if (sheet->parentWidget() != parent)
        sheet->setParent(parent, sheet->windowFlags());
    sheet->adjustSize();
    // open() returns at once; the outcome arrives through the sheet's signals.
    sheet->open();
}

void LMAccountSheetController::endAccountSheet(bool success, const QString &login, const QString &password)
{
    // done() is used since the sheet's reject() only emits cancelRequested and would lead back
    // here. If a request fails before the sheet is shown, there is nothing to close.
    if (this->sheet()->isVisible())
        this->sheet()->done(success ? QDialog::Accepted : QDialog::Rejected);
    reportToDelegate(success, login, password);
}

void LMAccountSheetController::reportToDelegate(bool success, const QString &login, const QString &password)
{
    // The pointer is cleared before the call, so a delegate set once is told once, and one set
    // anew during the call is not wiped out.
    PreferenceControllerDelegate *delegate = m_delegate;
    m_delegate = nullptr;
    if (delegate)
        delegate->preferencesControllerDidEndCreateAccountSheet(m_controller, success, success ? login : QString(),
                                                                success ? password : QString());
}

// Escape reaches this even while the cancel button is disabled, so a running request has to be
// checked for here.
void LMAccountSheetController::cancelAccount()
{
    if (isBusy())
        return;
    endAccountSheet(false, {}, {});
}

void LMAccountSheetController::failCheck(const QString &title, const QString &message, const QString &button,
                                     bool showAlerts)
{
    m_allowSavingUserAccount = false;
    if (showAlerts)
        runAlert({title, message, button});
}

bool LMAccountSheetController::checkRequiredFields(LoginMethod method) const
{
    return this->sheet()->hasRequiredFields(method != LoginMethod::EMail);
}

bool LMAccountSheetController::checkAddressRules()
{
    LMAccountSheet *sheet = this->sheet();
    const QList<QPair<QString, QLineEdit *>> fields{
        {LMRegionRules::StreetKind, sheet->street}, {LMRegionRules::ZipKind, sheet->zip},
        {LMRegionRules::PhoneKind, sheet->phonenumber}};
    const QVariantMap rules = validationInfoForSelectedCountry();
    // The loop goes on after a failure so that each wrong field is coloured, not just the first.
    bool valid = true;
    for (const auto &[kind, field] : fields) {
        // A kind without a rule also loses the red that a former country's rule may have left.
        if (!rules.contains(kind)) {
            field->setPalette(QPalette());
            continue;
        }
        if (!checkValidation(rules.value(kind).toMap(), field, true))
            valid = false;
    }
    return valid;
}

// Returns the title of the first limit broken, or nothing. A key missing from the bundle, or a
// value of 0, means no limit: with a maximum of 20, a login of 21 characters gives the title of
// kLoginTooLong; with no maximum it passes. Lengths count UTF-16 units, so a character outside the
// basic plane counts as 2.
std::optional<QString> LMAccountSheetController::failedLengthLimit() const
{
    const auto limit = [](const QString &key) {
        return prefs()->hasBundleKey(key) ? prefs()->bundlekeyValue(key).toInt() : 0;
    };
    const qsizetype loginLength = this->sheet()->login->text().size();
    const qsizetype passwordLength = this->sheet()->password->text().size();
    if (const int max = limit(BRBundleLoginNameMaxLength); max > 0 && loginLength > max)
        return kLoginTooLong.title;
    if (const int min = limit(BRBundleLoginNameMinLength); min > 0 && loginLength < min)
        return kLoginTooShort.title;
    if (const int max = limit(BRBundleLoginPasswordMaxLength); max > 0 && passwordLength > max)
        return kPasswordTooLong.title;
    if (const int min = limit(BRBundleLoginPasswordMinLength); min > 0 && passwordLength < min)
        return kPasswordTooShort.title;
    return std::nullopt;
}

// The checks form a chain in which the first failure ends the rest, so at most one alert appears.
// Address rules, and with them the red colouring, are reached only once the fields are filled, the
// passwords agree and a country is chosen.
void LMAccountSheetController::updateAllowSavingUserAccount(bool showAlerts)
{
    // 2. Allow saving until a check fails.
    m_allowSavingUserAccount = true;
    const LMAccountSheet *sheet = this->sheet();
    // 3. to 6. Check the fields, the password and the country.
    if (!checkRequiredFields(loginMethod()))
        failCheck(kFillOutAllFields.title, kFillOutAllFields.message, kFillOutAllFields.button, showAlerts);
    else if (sheet->password->text() != sheet->passwordConfirm->text())
        failCheck(kPasswordMismatch.title, kPasswordMismatch.message, kPasswordMismatch.button, showAlerts);
    else if (sheet->countries->currentIndex() < 0)
        failCheck(kChooseCountry.title, kChooseCountry.message, kChooseCountry.button, showAlerts);
    else if (!checkAddressRules())
        failCheck(kCorrectRedValues.title, kCorrectRedValues.message, kCorrectRedValues.button, showAlerts);
    // 7. Refuse a login or password of the wrong length.
    if (m_allowSavingUserAccount) {
        if (const std::optional<QString> failed = failedLengthLimit()) {
            for (const AlertTexts &texts : {kLoginTooLong, kLoginTooShort, kPasswordTooLong, kPasswordTooShort})
                if (texts.title == *failed)
                    failCheck(texts.title, texts.message, texts.button, showAlerts);
        }
    }
    // 8. Tell the screen.
    emit allowSavingUserAccountChanged();
}

QVariantMap LMAccountSheetController::userDataFromSheet(LoginMethod method) const
{
    return this->sheet()->userData(m_countryList, method == LoginMethod::EMail, method == LoginMethod::Username);
}

// Judges the data about to be sent, so lab values that userData() put back count too. It asks for
// more than the earlier checks: a last name of "X" is filled in and passes there, but its length
// of 1 is below 2 and fails here.
bool LMAccountSheetController::passesCoarseCheck(const QVariantMap &userData) const
{
    const LMAccountSheet *sheet = this->sheet();
    const QString password = sheet->password->text();
    return sheet->login->text().size() >= 3 && password.size() >= 3
        && sheet->passwordConfirm->text().size() == password.size()
        && userData.value(kFirstname).toString().size() >= 2 && userData.value(kLastname).toString().size() >= 2
        && !userData.value(kStreet).toString().isEmpty() && !userData.value(kZip).toString().isEmpty()
        && !userData.value(kCity).toString().isEmpty() && !userData.value(kCountry).toString().isEmpty();
}

void LMAccountSheetController::saveAccount()
{
    if (isBusy())
        return;
    // 1. Save only a sheet that passes its checks.
    updateAllowSavingUserAccount(true);
    if (!m_allowSavingUserAccount)
        return;
    // 2. Take the data from the sheet.
    const QVariantMap userData = userDataFromSheet(loginMethod());
    // Taken now, so that what is stored on success is what was sent, whatever the fields hold by
    // then.
    const QString login = this->sheet()->login->text();
    const QString password = this->sheet()->password->text();
    // 3. Refuse data that fails the coarse check.
    if (!passesCoarseCheck(userData)) {
        const Error error = Error::withTexts(TMSErrorDomain, kCheckFailedCode, localized(kOperationFailed),
                                             localized(kCheckEnteredData));
        // 5. The sheet stays for corrections.
        TMSProtocolErrors::displayErrorPanel(error);
        reportToDelegate(false, {}, {});
        return;
    }
    // 4. Send the account off the main thread.
    TMSProtocol *protocol = this->protocol();
    const bool update = m_updateMode;
    setAccountSheetBusy(true);
    m_work->run([this, protocol, update, userData, login, password]() -> LMProtocolWork::Finish {
        Error error;
        if (update)
            protocol->updateUserData(userData, &error);
        else
            protocol->registerUser(userData, &error);
        return [this, error, login, password] {
            // Unlocks the form first, so that after a failure the customer can correct it and save
            // again.
            setAccountSheetBusy(false);
            if (!error.isNull()) {
                // 5. Show what failed.
                TMSProtocolErrors::displayErrorPanel(error);
                reportToDelegate(false, {}, {});
                return;
            }
            // 6. Remember the user if asked.
            if (settingBool(BRPrefsRememberUser)) {
                // Reached only after the request went through without an error, so a refused login
                // does not replace the stored one.
                prefs()->setValue(login, BRPrefsEmail);
                prefs()->setValue(password, BRPrefsPassword);
            }
            endAccountSheet(true, login, password);
        };
    });
}

void LMAccountSheetController::setAccountSheetBusy(bool busy)
{
    this->sheet()->setBusy(busy, busy ? localized(QStringLiteral("Contacting the lab…")) : QString());
}

// Gives nothing both when no file is chosen and when no card can be read from it; an alert appears
// only in the second case.
std::optional<QVariantMap> LMAccountSheetController::runSelectUserFromAddressBookForWindow(QWidget *parent)
{
    const QString path = m_cardFileChooser ? m_cardFileChooser(parent) : QString();
    if (path.isEmpty())
        return std::nullopt;
    Error error;
    const std::optional<LMVCardReader::Card> card = LMVCardReader::cardFromFile(path, &error);
    if (!card) {
        LMRunAlertPanel(error.localizedDescription(), error.localizedRecoverySuggestion(), localized(QStringLiteral("OK")));
        return std::nullopt;
    }
    // The keys are those of the lab's user data, so both sources share one set of names. The
    // country is a title without a code, to be matched by selectCountryByTitle().
    return QVariantMap{{TMSUserEmail, card->email},   {kSalutation, card->salutation},
                       {kFirstname, card->firstname}, {kLastname, card->lastname},
                       {kStreet, card->street},       {kPhoneNumber, card->phoneNumber},
                       {kZip, card->zip},             {kCity, card->city},
                       {kCompanyName, card->organisation}, {kCountry, card->country},
                       {kStateProvince, card->state}};
}

void LMAccountSheetController::selectUserFromAddressBook()
{
    if (!m_countryListLoaded || isBusy())
        return;
    const std::optional<QVariantMap> card = runSelectUserFromAddressBookForWindow(sheet());
    if (!card)
        return;
    LMAccountSheet *sheet = this->sheet();
    const auto text = [&card](const QString &key) { return card->value(key).toString(); };
    sheet->login->setText(text(TMSUserEmail));
    if (canEditEmailAddress())
        sheet->email->setText(text(TMSUserEmail));
    sheet->login->setEnabled(canEditEmailAddress());
    sheet->email->setEnabled(canEditEmailAddress());
    sheet->selectSalutation(text(kSalutation));
    sheet->firstname->setText(text(kFirstname));
    sheet->lastname->setText(text(kLastname));
    sheet->company->setText(text(kCompanyName));
    sheet->street->setText(text(kStreet));
    sheet->phonenumber->setText(text(kPhoneNumber));
    sheet->zip->setText(text(kZip));
    sheet->city->setText(text(kCity));
    // Setting the pop-up in code emits no activated signal, so the change is detected by comparing
    // codes. An unchanged country keeps its subdivisions and needs no request.
    const QString previousCode = chosenCountryCode();
    if (sheet->countries->count() == 1)
        sheet->countries->setCurrentIndex(0);
    else
        selectCountryByTitle(text(kCountry));
    if (chosenCountryCode() != previousCode)
        addressCountryChanged();
    // Has to follow addressCountryChanged(), which may clear the state. If the subdivisions are
    // still being fetched, showSubdivisions() selects the matching entry from this text when they
    // arrive.
    sheet->state->setText(text(kStateProvince));
    sheet->stateButton->setCurrentIndex(sheet->stateButton->findData(sheet->state->text()));
    // setText() emits no textEdited, so the typing check does not run by itself.
    updateAllowSavingUserAccount(false);
}
