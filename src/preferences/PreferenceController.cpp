#include "preferences/PreferenceController.h"

#include <algorithm>

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QDialog>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolBar>
#include <QVBoxLayout>

#include "helpers/LMLocalizedString.h"
#include "helpers/LMLog.h"
#include "helpers/LMRunAlertPanel.h"
#include "model/protocol/LMProtocolController.h"
#include "model/protocol/TMSProtocol.h"
#include "model/protocol/TMSProtocolError.h"
#include "preferences/LMAccountPane.h"
#include "preferences/LMAccountSheet.h"
#include "preferences/LMAppearancePane.h"
#include "preferences/LMDebugPane.h"
#include "preferences/LMEditorPane.h"
#include "preferences/LMLostPasswordSheet.h"
#include "preferences/LMProtocolWork.h"
#include "preferences/LMRegionPane.h"
#include "preferences/LMRegionRules.h"
#include "preferences/LMSelectLocaleWindow.h"
#include "preferences/LMSourcesPane.h"
#include "preferences/LMUpdatePane.h"
#include "preferences/LMVCardReader.h"
#include "preferences/PreferenceControllerDelegate.h"
#include "preferences/PreferenceControllerHost.h"
#include "chrome/LMChromeImages.h"
#include "core/BRBundleKeys.h"
#include "core/BRPreferences.h"
#include "core/BRPrefsKeys.h"
#include "core/LMLocale.h"
#include "platform/Error.h"
#include "platform/NotificationCenter.h"

namespace {
// Window and panes.
const QString kToolbarIdentifier = QStringLiteral("preferencesToolbar");
const QString kToolbarLabelFormat = QStringLiteral("PreferencesToolBar_%@");
const QString kToolbarImageFormat = QStringLiteral("ui_preferences_%@");
const QString kEnabledKey = QStringLiteral("enabled");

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
const AlertTexts kIncorrectAnswer{
    QStringLiteral("Incorrect answer"),
    QStringLiteral("Your answer to the security question was not correct. A new password was not generated."),
    QStringLiteral("OK")};
const AlertTexts kNewPassword{QStringLiteral("msgNewPasswordTitle"), QStringLiteral("msgNewPasswordMessage"),
                              QStringLiteral("msgNewPasswordOkButton")};
const QString kEMailPlaceholder = QStringLiteral("[EM]");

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
struct PreferenceController::CountryLists
{
    QVariantMap countries;                // code -> name
    std::optional<QVariantMap> extended;  // fetched only when not kept yet
    QString preselectedCode;              // the code whose subdivisions were fetched
    QVariantMap subdivisions;

    static CountryLists fetch(TMSProtocol *protocol, bool needExtended, const QString &preferredCode)
    {
        CountryLists lists;
        lists.countries = codeMap(protocol->countryList());
        if (needExtended)
            lists.extended = codeMap(protocol->extendedCountryList());
        QString code = preferredCode;
        if (code.isEmpty() && lists.countries.size() == 1)
            code = lists.countries.firstKey();
        if (!code.isEmpty() && lists.countries.contains(code)) {
            lists.preselectedCode = code;
            lists.subdivisions = codeMap(protocol->subdivisionsForCountry(code));
        }
        return lists;
    }
};

PreferenceController::PreferenceController(PreferenceControllerHost *host, QObject *parent)
    : QObject(parent), m_host(host), m_work(new LMProtocolWork(this))
{
    m_urlOpener = [](const QUrl &url) { QDesktopServices::openUrl(url); };
    m_cardFileChooser = [](QWidget *parent) {
        return QFileDialog::getOpenFileName(parent, localized(QStringLiteral("Choose Your Address Card")), QDir::homePath(),
                                            localized(QStringLiteral("Address cards")) + QStringLiteral(" (*.vcf *.vcard)"));
    };
    connect(m_work, &LMProtocolWork::runningChanged, this, [this](bool running) {
        if (m_accountPane)
            m_accountPane->setEnabled(!running);
        if (running)
            QApplication::setOverrideCursor(Qt::BusyCursor);
        else
            QApplication::restoreOverrideCursor();
    });
    // The keyring answers after the pane is shown; the password field follows.
    NotificationCenter::defaultCenter()->addObserver(
        this, BRPreferences::ChangedNotification, [this](const Notification &note) {
            if (note.userInfo.value(BRPreferences::ChangedKeyKey).toString() == BRPrefsPassword)
                refreshBoundControls();
        });
}

PreferenceController::~PreferenceController()
{
    // Finishing steps refer to this controller: they go with the work, and a
    // running exchange ends on its own (the program joins it before it ends).
    delete m_work;
    m_work = nullptr;
    if (m_window) {
        m_window->removeEventFilter(this);
        m_window->disconnect(this);
        delete m_window;
    }
}

bool PreferenceController::isBusy() const
{
    return m_work && m_work->isRunning();
}

void PreferenceController::waitForProtocolWork()
{
    // One exchange may start the next from its finishing step.
    while (isBusy())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
}

void PreferenceController::openUrl(const QUrl &url) const
{
    if (m_urlOpener)
        m_urlOpener(url);
}

// ---------------------------------------------------------------------------
// Window and panes

void PreferenceController::awakeFromNib(TMSProtocol *protocol)
{
    // 1.
    m_extendedCountryList.reset();
    loadRegionValidationInformation();
    m_updateMode = false;
    buildWindow();
    setupRegion();
    // 2. to 4.
    const QStringList items = toolbarDefaultItemIdentifiers();
    LMLogDebug("PreferencePanes: %@", items.join(QStringLiteral(", ")));
    m_toolbar = new QToolBar(m_window);
    m_toolbar->setObjectName(kToolbarIdentifier);
    m_toolbar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    m_toolbar->setIconSize(QSize(32, 32));
    m_toolbar->setMovable(false);
    m_toolbar->setFloatable(false);
    m_toolbar->setContextMenuPolicy(Qt::PreventContextMenu);
    auto *group = new QActionGroup(m_toolbar);
    for (const QString &identifier : items)
        group->addAction(toolbarItem(identifier));
    if (prefs()->bundleBoolValue(BRBundleDisableShoppingCart)) {
        m_tabView->removeWidget(m_accountPane);
        delete m_panes.take(AccountPane);
    }
    if (prefs()->bundleBoolValue(BRIsUnbrandedOrvikVersion) || !items.contains(AccountPane))
        changeToolbarItem(items.contains(AppearancePane) ? AppearancePane : items.value(0));
    else
        changeToolbarItem(AccountPane);
    // 5.
    qobject_cast<QVBoxLayout *>(m_window->layout())->insertWidget(0, m_toolbar);
    m_protocol = protocol ? protocol : LMProtocolController::sharedController()->networkProtocol();
    m_allowSavingUserAccount = false;
    // 6. The sheet's fields report their changes themselves (see the account sheet).
    // 7.
    m_sourcesPane->bindProviders();
}

void PreferenceController::buildWindow()
{
    m_window = new QDialog;
    m_window->setWindowTitle(localized(QStringLiteral("Preferences")));
    m_window->setModal(false);
    m_window->setMinimumSize(560, 420);
    m_window->installEventFilter(this);
    connect(m_window, &QDialog::finished, this, &PreferenceController::windowWillClose);
    m_tabView = new QStackedWidget(m_window);
    m_accountPane = new LMAccountPane(loginLabel());
    connect(m_accountPane, &LMAccountPane::createAccountRequested, this, &PreferenceController::createAccount);
    connect(m_accountPane, &LMAccountPane::editAccountRequested, this, &PreferenceController::editAccount);
    connect(m_accountPane, &LMAccountPane::lostPasswordRequested, this, &PreferenceController::lostMyPassword);
    m_sourcesPane = new LMSourcesPane;
    m_updatePane = new LMUpdatePane;
    m_regionPane = new LMRegionPane;
    const QList<QPair<QString, LMPreferencePane *>> panes{
        {AccountPane, m_accountPane}, {AppearancePane, new LMAppearancePane}, {SourcesPane, m_sourcesPane},
        {UpdatePane, m_updatePane},   {EditorPane, new LMEditorPane},         {RegionPane, m_regionPane},
        {DebugPane, new LMDebugPane}};
    for (const auto &[identifier, widget] : panes) {
        widget->setObjectName(identifier);
        widget->layout()->setContentsMargins(20, 16, 20, 16);
        m_panes.insert(identifier, widget);
        m_tabView->addWidget(widget);
    }
    auto *layout = new QVBoxLayout(m_window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_tabView);

    m_accountSheet = new LMAccountSheet(m_window);
    connect(m_accountSheet, &LMAccountSheet::saveRequested, this, &PreferenceController::saveAccount);
    connect(m_accountSheet, &LMAccountSheet::cancelRequested, this, &PreferenceController::cancelAccount);
    connect(m_accountSheet, &LMAccountSheet::addressBookRequested, this, &PreferenceController::selectUserFromAddressBook);
    connect(m_accountSheet, &LMAccountSheet::countryChosen, this, &PreferenceController::addressCountryChanged);
    connect(m_accountSheet, &LMAccountSheet::stateChosen, this, &PreferenceController::addressStateChanged);
    // The saving flag follows the typing; alerts come only when saving.
    for (QLineEdit *field : m_accountSheet->textFields())
        connect(field, &QLineEdit::textEdited, this, [this] { updateAllowSavingUserAccount(false); });

    m_passwordSheet = new LMLostPasswordSheet(m_window);
    connect(m_passwordSheet, &LMLostPasswordSheet::requestRequested, this, &PreferenceController::requestNewPassword);
    connect(m_passwordSheet, &LMLostPasswordSheet::cancelRequested, this, &PreferenceController::cancelSecurityQuestion);
}

QString PreferenceController::loginLabel() const
{
    const QVariantMap method = m_host ? m_host->loginMethodInfo() : PreferenceControllerHost().loginMethodInfo();
    const QString label = method.value(PreferenceControllerHost::LocalizedLoginIdentifierKey).toString();
    if (!label.isEmpty())
        return label;
    return loginMethod() == LoginMethod::Username ? localized(QStringLiteral("User name:"))
                                                  : localized(QStringLiteral("E-mail address:"));
}

void PreferenceController::refreshBoundControls()
{
    for (LMPreferencePane *pane : std::as_const(m_panes))
        pane->refresh();
}

QStringList PreferenceController::toolbarDefaultItemIdentifiers() const
{
    QStringList items;
    if (!prefs()->bundleBoolValue(BRIsUnbrandedOrvikVersion) && !prefs()->bundleBoolValue(BRBundleDisableShoppingCart))
        items << AccountPane;
    items << AppearancePane << SourcesPane << UpdatePane;
    if (m_host && m_host->hasPhotobooks())
        items << EditorPane;
    if (LMLocale::sharedLocale()->localeIdentifiers().size() > 1)
        items << RegionPane;
    if (settingBool(BRPrefsDebugGUI))
        items << DebugPane;
    return items;
}

QAction *PreferenceController::toolbarItem(const QString &identifier)
{
    const QString key = platform::format(kToolbarLabelFormat, identifier);
    const QString label = localized(key);
    auto *item = new QAction(label == key ? identifier : label, m_toolbar);
    item->setData(identifier);
    item->setCheckable(true);
    const QImage image = LMChromeImages::image(platform::format(kToolbarImageFormat, identifier));
    if (!image.isNull())
        item->setIcon(QIcon(QPixmap::fromImage(image)));
    connect(item, &QAction::triggered, this, [this, identifier] { changeToolbarItem(identifier); });
    m_toolbar->addAction(item);
    m_toolbarItems.insert(identifier, item);
    return item;
}

void PreferenceController::changeToolbarItem(const QString &identifier)
{
    if (QWidget *widget = m_panes.value(identifier))
        m_tabView->setCurrentWidget(widget);
    if (QAction *item = m_toolbarItems.value(identifier))
        item->setChecked(true);
}

QCheckBox *PreferenceController::checkForUpdatesBox() const
{
    return m_updatePane ? m_updatePane->checkForUpdatesBox() : nullptr;
}

QComboBox *PreferenceController::updateIntervalMenu() const
{
    return m_updatePane ? m_updatePane->updateIntervalMenu() : nullptr;
}

LMProvidersArrayController *PreferenceController::providersController() const
{
    return m_sourcesPane ? m_sourcesPane->providersController() : nullptr;
}

LMButtonsView *PreferenceController::providersView() const
{
    return m_sourcesPane ? m_sourcesPane->providersView() : nullptr;
}

QString PreferenceController::selectedPane() const
{
    return m_tabView && m_tabView->currentWidget() ? m_tabView->currentWidget()->objectName() : QString();
}

QWidget *PreferenceController::pane(const QString &identifier) const
{
    return m_panes.value(identifier);
}

void PreferenceController::showPreferences()
{
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

bool PreferenceController::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window) {
        if (event->type() == QEvent::WindowActivate)
            windowDidBecomeKey();
        else if (event->type() == QEvent::WindowDeactivate)
            windowDidResignKey();
    }
    return QObject::eventFilter(watched, event);
}

void PreferenceController::windowDidBecomeKey()
{
    m_updatePane->loadInterval();
    refreshBoundControls();
}

void PreferenceController::windowDidResignKey()
{
    // Our own sheets take the focus from the window without leaving it.
    if (m_accountSheet->isVisible() || m_passwordSheet->isVisible())
        return;
    commitPreferenceChanges();
}

void PreferenceController::commitPreferenceChanges()
{
    if (settingBool(BRPrefsRememberUser))
        return;
    prefs()->setValue(QString(), BRPrefsEmail);
    prefs()->setValue(QString(), BRPrefsPassword);
    if (m_accountPane)
        m_accountPane->clearLogin();
}

void PreferenceController::windowWillClose()
{
    if (m_protocol && !isBusy()) {
        TMSProtocol *protocol = m_protocol;
        m_work->run([protocol]() -> LMProtocolWork::Finish {
            Error ignored;
            protocol->closeSession(&ignored);
            return {};
        });
    }
    checkSelectedRegion();
}

// ---------------------------------------------------------------------------
// Interface language

void PreferenceController::setupRegion()
{
    m_regionPane->setupRegion();
}

void PreferenceController::checkSelectedRegion()
{
    if (m_regionPane)
        m_regionPane->checkSelectedRegion();
}

QComboBox *PreferenceController::localeCountryMenu() const
{
    return m_regionPane ? m_regionPane->localeCountryMenu() : nullptr;
}

QComboBox *PreferenceController::localeLanguageMenu() const
{
    return m_regionPane ? m_regionPane->localeLanguageMenu() : nullptr;
}

void PreferenceController::runSelectLocaleForWindow(QWidget *)
{
    // 1.
    QWidget *pane = regionPane();
    const int index = pane ? m_tabView->indexOf(pane) : -1;
    if (index < 0) {
        LMLogWarn("The language question needs the Preferences window");
        return;
    }
    QWidget *shownPane = m_tabView->currentWidget();
    const QRect frame = pane->geometry();
    // 2.
    if (!m_localeWindow) {
        m_localeWindow = std::make_unique<LMSelectLocaleWindow>();
        connect(m_localeWindow.get(), &LMSelectLocaleWindow::localeSelected, this,
                &PreferenceController::localeSelectedAction);
    }
    m_tabView->removeWidget(pane);
    m_localeWindow->insertView(pane);
    m_localeWindow->adjustSize();
    // 3.
    m_localeWindow->exec();
    // 4.
    m_localeWindow->hide();
    m_localeWindow->takeView(pane);
    m_tabView->insertWidget(index, pane);
    pane->setGeometry(frame);
    if (shownPane)
        m_tabView->setCurrentWidget(shownPane);
    // 5.
    checkSelectedRegion();
}

void PreferenceController::localeSelectedAction()
{
    if (m_localeWindow)
        m_localeWindow->accept();
}

// ---------------------------------------------------------------------------
// Region address rules and country lists

void PreferenceController::loadRegionValidationInformation()
{
    m_regionValidationInformation.clear();
    m_regionValidationInformation = LMRegionRules::loadFromBundle();
}

QString PreferenceController::chosenCountryCode() const
{
    return m_accountSheet->chosenCountryCode();
}

QVariantMap PreferenceController::validationInfoForSelectedCountry() const
{
    const QString code = chosenCountryCode();
    if (code.isEmpty() || !m_extendedCountryList)
        return {};
    const QString localeID = m_extendedCountryList->value(code).toMap().value(TMSCountryLocaleID).toString();
    if (localeID.isEmpty())
        return {};
    return m_regionValidationInformation.value(localeID).toMap();
}

bool PreferenceController::checkValidation(const QVariantMap &rule, QLineEdit *field, bool setErrorInUI)
{
    const bool valid = LMRegionRules::textSatisfiesRule(field->text(), rule);
    if (setErrorInUI)
        setFieldColour(field, valid ? QColor(Qt::black) : QColor(Qt::red));
    return valid;
}

void PreferenceController::fillInCountries(const QVariantMap &countryList)
{
    // 1.
    m_countryList = countryList;
    m_countryListLoaded = true;
    LMLogDebug("extended country list is %@", m_extendedCountryList.value_or(QVariantMap()));
    // 2.
    m_accountSheet->showCountries(countryList);
    QComboBox *countries = m_accountSheet->countries;
    // 3.
    applySubdivisions({});
    // 4. The first country and its subdivisions (when fetched).
    if (countries->count() > 0) {
        countries->setCurrentIndex(0);
        if (m_subdivisions.contains(chosenCountryCode()))
            applySubdivisions(m_subdivisions.value(chosenCountryCode()));
    }
}

void PreferenceController::applyCountryLists(const CountryLists &lists)
{
    if (lists.extended)
        m_extendedCountryList = lists.extended;
    m_subdivisions.clear();
    if (!lists.preselectedCode.isEmpty())
        m_subdivisions.insert(lists.preselectedCode, lists.subdivisions);
    fillInCountries(lists.countries);
}

void PreferenceController::applySubdivisions(const QVariantMap &subdivisions)
{
    m_accountSheet->showSubdivisions(subdivisions);
}

void PreferenceController::addressCountryChanged()
{
    LMAccountSheet *sheet = m_accountSheet;
    // A code picked from the former country's subdivisions means nothing in the new one.
    if (!sheet->stateButton->isHidden())
        sheet->state->clear();
    const QString code = chosenCountryCode();
    if (code.isEmpty() || m_subdivisions.contains(code)) {
        applySubdivisions(m_subdivisions.value(code));
        return;
    }
    applySubdivisions({});
    TMSProtocol *protocol = m_protocol;
    setAccountSheetBusy(true);
    m_work->run([this, protocol, code]() -> LMProtocolWork::Finish {
        const QVariantMap subdivisions = codeMap(protocol->subdivisionsForCountry(code));
        return [this, code, subdivisions] {
            setAccountSheetBusy(false);
            m_subdivisions.insert(code, subdivisions);
            if (chosenCountryCode() == code)
                applySubdivisions(subdivisions);
        };
    });
}

void PreferenceController::addressStateChanged()
{
    m_accountSheet->takeChosenState();
}

void PreferenceController::selectCountryByTitle(const QString &title)
{
    m_accountSheet->selectCountryByTitle(title);
}

// ---------------------------------------------------------------------------
// Customer account sheets

PreferenceController::LoginMethod PreferenceController::loginMethod() const
{
    const QVariantMap info = m_host ? m_host->loginMethodInfo() : PreferenceControllerHost().loginMethodInfo();
    const QString identifier = info.value(PreferenceControllerHost::LoginMethodIdentifierKey).toString();
    if (identifier == PreferenceControllerHost::LoginMethodPerEMailAddress)
        return LoginMethod::EMail;
    if (identifier == PreferenceControllerHost::LoginMethodPerUsername)
        return LoginMethod::Username;
    return LoginMethod::Unknown;
}

QVariantMap PreferenceController::loginDictionary(LoginMethod method) const
{
    const QString login = prefs()->keyValue(BRPrefsEmail).toString();
    const QString password = prefs()->keyValue(BRPrefsPassword).toString();
    if (method == LoginMethod::EMail)
        return {{TMSUserEmail, login}, {TMSUserPassword, password}};
    return {{TMSUsername, login}, {TMSUserPassword, password}};
}

bool PreferenceController::canEditEmailAddress() const
{
    if (!m_updateMode)
        return true;
    return !prefs()->bundleBoolValue(BRBundleDisableEmailAfterRegistration);
}

bool PreferenceController::showWebPageInsteadOfSheet(const QString &bundleKey)
{
    if (!prefs()->hasBundleKey(bundleKey))
        return false;
    openUrl(QUrl(prefs()->bundlekeyValue(bundleKey).toString(), QUrl::TolerantMode));
    return true;
}

void PreferenceController::createAccount()
{
    runCreateAccountSheetForWindow(m_window, this);
}

void PreferenceController::runCreateAccountSheetForWindow(QWidget *parent, PreferenceControllerDelegate *delegate)
{
    // 1.
    m_delegate = delegate;
    // 2.
    if (showWebPageInsteadOfSheet(BRBundleURLregister))
        return;
    // 3.
    TMSProtocol *protocol = m_protocol;
    const bool needExtended = !m_extendedCountryList;
    QPointer<QWidget> parentWindow = parent;
    m_work->run([this, protocol, needExtended, parentWindow]() -> LMProtocolWork::Finish {
        Error error;
        protocol->createSession(&error);
        if (!error.isNull())
            return [this, error] {
                TMSProtocolErrors::displayErrorPanel(error);
                endAccountSheet(false, {}, {});
            };
        const CountryLists lists = CountryLists::fetch(protocol, needExtended, {});
        return [this, lists, parentWindow] {
            applyCountryLists(lists);
            // 4.
            m_updateMode = false;
            prepareAccountSheet();
            m_accountSheet->clearForm();
            applySubdivisions(m_subdivisions.value(chosenCountryCode()));
            // 5.
            beginAccountSheet(parentWindow ? parentWindow.data() : m_window);
        };
    });
}

void PreferenceController::editAccount()
{
    if (isBusy())
        return;
    // 1.
    if (prefs()->hasBundleKey(BRBundleURLupdate)) {
        if (runAlert(kOpenUpdatePage, QStringLiteral("Cancel")) == LMAlertDefaultReturn)
            showWebPageInsteadOfSheet(BRBundleURLupdate);
        return;
    }
    // 2.
    const LoginMethod method = loginMethod();
    if (method == LoginMethod::Unknown) {
        const QVariantMap info = m_host ? m_host->loginMethodInfo() : QVariantMap();
        LMLogError("OrderController does not support login method : %@",
                   info.value(PreferenceControllerHost::LoginMethodIdentifierKey));
        return;
    }
    const QVariantMap login = loginDictionary(method);
    // 3.
    TMSProtocol *protocol = m_protocol;
    const bool needExtended = !m_extendedCountryList;
    m_work->run([this, protocol, login, needExtended]() -> LMProtocolWork::Finish {
        Error error;
        protocol->createSession(&error);
        if (error.isNull())
            protocol->loginUser(login, &error);
        if (!error.isNull())
            return [error] { TMSProtocolErrors::displayErrorPanel(error); };
        const QVariantMap userData = protocol->userData().value_or(QVariantMap());
        const CountryLists lists = CountryLists::fetch(protocol, needExtended, userData.value(kIsoCountry).toString());
        return [this, lists, userData] {
            applyCountryLists(lists);
            // 4. to 6.
            m_updateMode = true;
            fillSheetFromUserData(userData);
            prepareAccountSheet();
            beginAccountSheet(m_window);
        };
    });
}

void PreferenceController::fillSheetFromUserData(const QVariantMap &userData)
{
    LMAccountSheet *sheet = m_accountSheet;
    sheet->fillFromUserData(userData, m_countryList.value(userData.value(kIsoCountry).toString()).toString());
    applySubdivisions(m_subdivisions.value(chosenCountryCode()));
    sheet->login->setText(prefs()->keyValue(BRPrefsEmail).toString());
    const QString password = prefs()->keyValue(BRPrefsPassword).toString();
    sheet->password->setText(password);
    sheet->passwordConfirm->setText(password);
    sheet->email->setText(loginMethod() == LoginMethod::Username ? userData.value(TMSUserEmail).toString() : QString());
}

void PreferenceController::prepareAccountSheet()
{
    LMAccountSheet *sheet = m_accountSheet;
    const LoginMethod method = loginMethod();
    const QVariantMap info = m_host ? m_host->loginMethodInfo() : QVariantMap();
    QString loginLabel = info.value(PreferenceControllerHost::LocalizedLoginIdentifierKey).toString();
    if (loginLabel.isEmpty())
        loginLabel = method == LoginMethod::Username ? localized(QStringLiteral("User name:"))
                                                     : localized(QStringLiteral("E-mail address:"));
    sheet->setLoginLabels(loginLabel, method == LoginMethod::Username);
    sheet->login->setEnabled(canEditEmailAddress());
    sheet->email->setEnabled(canEditEmailAddress());
    const bool security = m_protocol->supportsSecurityQuestion();
    sheet->secBox->setVisible(security);
    sheet->secImage->setVisible(security);
    sheet->openAddressBook->setVisible(true);
    for (QLineEdit *field : sheet->textFields())
        field->setPalette(QPalette());
    sheet->setBusy(false);
}

void PreferenceController::beginAccountSheet(QWidget *parent)
{
    LMAccountSheet *sheet = m_accountSheet;
    if (sheet->parentWidget() != parent)
        sheet->setParent(parent, sheet->windowFlags());
    sheet->adjustSize();
    sheet->open();
}

void PreferenceController::endAccountSheet(bool success, const QString &login, const QString &password)
{
    if (m_accountSheet->isVisible())
        m_accountSheet->done(success ? QDialog::Accepted : QDialog::Rejected);
    reportToDelegate(success, login, password);
}

void PreferenceController::reportToDelegate(bool success, const QString &login, const QString &password)
{
    PreferenceControllerDelegate *delegate = m_delegate;
    m_delegate = nullptr;
    if (delegate)
        delegate->preferencesControllerDidEndCreateAccountSheet(this, success, success ? login : QString(),
                                                                success ? password : QString());
}

void PreferenceController::preferencesControllerDidEndCreateAccountSheet(PreferenceController *, bool success,
                                                                          const QString &login,
                                                                          const QString &password)
{
    if (!success)
        return;
    prefs()->setValue(login, BRPrefsEmail);
    prefs()->setValue(password, BRPrefsPassword);
    refreshBoundControls();
}

void PreferenceController::cancelAccount()
{
    if (isBusy())
        return;
    endAccountSheet(false, {}, {});
}

void PreferenceController::failCheck(const QString &title, const QString &message, const QString &button,
                                     bool showAlerts)
{
    m_allowSavingUserAccount = false;
    if (showAlerts)
        runAlert({title, message, button});
}

bool PreferenceController::checkRequiredFields(LoginMethod method) const
{
    return m_accountSheet->hasRequiredFields(method != LoginMethod::EMail);
}

bool PreferenceController::checkAddressRules()
{
    LMAccountSheet *sheet = m_accountSheet;
    const QList<QPair<QString, QLineEdit *>> fields{
        {LMRegionRules::StreetKind, sheet->street}, {LMRegionRules::ZipKind, sheet->zip},
        {LMRegionRules::PhoneKind, sheet->phonenumber}};
    const QVariantMap rules = validationInfoForSelectedCountry();
    bool valid = true;
    for (const auto &[kind, field] : fields) {
        if (!rules.contains(kind)) {
            field->setPalette(QPalette());
            continue;
        }
        if (!checkValidation(rules.value(kind).toMap(), field, true))
            valid = false;
    }
    return valid;
}

std::optional<QString> PreferenceController::failedLengthLimit() const
{
    const auto limit = [](const QString &key) {
        return prefs()->hasBundleKey(key) ? prefs()->bundlekeyValue(key).toInt() : 0;
    };
    const qsizetype loginLength = m_accountSheet->login->text().size();
    const qsizetype passwordLength = m_accountSheet->password->text().size();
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

void PreferenceController::updateAllowSavingUserAccount(bool showAlerts)
{
    // 2.
    m_allowSavingUserAccount = true;
    const LMAccountSheet *sheet = m_accountSheet;
    // 3. to 6.
    if (!checkRequiredFields(loginMethod()))
        failCheck(kFillOutAllFields.title, kFillOutAllFields.message, kFillOutAllFields.button, showAlerts);
    else if (sheet->password->text() != sheet->passwordConfirm->text())
        failCheck(kPasswordMismatch.title, kPasswordMismatch.message, kPasswordMismatch.button, showAlerts);
    else if (sheet->countries->currentIndex() < 0)
        failCheck(kChooseCountry.title, kChooseCountry.message, kChooseCountry.button, showAlerts);
    else if (!checkAddressRules())
        failCheck(kCorrectRedValues.title, kCorrectRedValues.message, kCorrectRedValues.button, showAlerts);
    // 7.
    if (m_allowSavingUserAccount) {
        if (const std::optional<QString> failed = failedLengthLimit()) {
            for (const AlertTexts &texts : {kLoginTooLong, kLoginTooShort, kPasswordTooLong, kPasswordTooShort})
                if (texts.title == *failed)
                    failCheck(texts.title, texts.message, texts.button, showAlerts);
        }
    }
    // 8.
    emit allowSavingUserAccountChanged();
}

QVariantMap PreferenceController::userDataFromSheet(LoginMethod method) const
{
    return m_accountSheet->userData(m_countryList, method == LoginMethod::EMail, method == LoginMethod::Username);
}

bool PreferenceController::passesCoarseCheck(const QVariantMap &userData) const
{
    const LMAccountSheet *sheet = m_accountSheet;
    const QString password = sheet->password->text();
    return sheet->login->text().size() >= 3 && password.size() >= 3
        && sheet->passwordConfirm->text().size() == password.size()
        && userData.value(kFirstname).toString().size() >= 2 && userData.value(kLastname).toString().size() >= 2
        && !userData.value(kStreet).toString().isEmpty() && !userData.value(kZip).toString().isEmpty()
        && !userData.value(kCity).toString().isEmpty() && !userData.value(kCountry).toString().isEmpty();
}

void PreferenceController::saveAccount()
{
    if (isBusy())
        return;
    // 1.
    updateAllowSavingUserAccount(true);
    if (!m_allowSavingUserAccount)
        return;
    // 2.
    const QVariantMap userData = userDataFromSheet(loginMethod());
    const QString login = m_accountSheet->login->text();
    const QString password = m_accountSheet->password->text();
    // 3.
    if (!passesCoarseCheck(userData)) {
        const Error error = Error::withTexts(TMSErrorDomain, kCheckFailedCode, localized(kOperationFailed),
                                             localized(kCheckEnteredData));
        // 5. The sheet stays for corrections.
        TMSProtocolErrors::displayErrorPanel(error);
        reportToDelegate(false, {}, {});
        return;
    }
    // 4.
    TMSProtocol *protocol = m_protocol;
    const bool update = m_updateMode;
    setAccountSheetBusy(true);
    m_work->run([this, protocol, update, userData, login, password]() -> LMProtocolWork::Finish {
        Error error;
        if (update)
            protocol->updateUserData(userData, &error);
        else
            protocol->registerUser(userData, &error);
        return [this, error, login, password] {
            setAccountSheetBusy(false);
            if (!error.isNull()) {
                // 5.
                TMSProtocolErrors::displayErrorPanel(error);
                reportToDelegate(false, {}, {});
                return;
            }
            // 6.
            if (settingBool(BRPrefsRememberUser)) {
                prefs()->setValue(login, BRPrefsEmail);
                prefs()->setValue(password, BRPrefsPassword);
            }
            endAccountSheet(true, login, password);
        };
    });
}

void PreferenceController::setAccountSheetBusy(bool busy)
{
    m_accountSheet->setBusy(busy, busy ? localized(QStringLiteral("Contacting the lab…")) : QString());
}

std::optional<QVariantMap> PreferenceController::runSelectUserFromAddressBookForWindow(QWidget *parent)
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
    return QVariantMap{{TMSUserEmail, card->email},   {kSalutation, card->salutation},
                       {kFirstname, card->firstname}, {kLastname, card->lastname},
                       {kStreet, card->street},       {kPhoneNumber, card->phoneNumber},
                       {kZip, card->zip},             {kCity, card->city},
                       {kCompanyName, card->organisation}, {kCountry, card->country},
                       {kStateProvince, card->state}};
}

void PreferenceController::selectUserFromAddressBook()
{
    if (!m_countryListLoaded || isBusy())
        return;
    const std::optional<QVariantMap> card = runSelectUserFromAddressBookForWindow(m_accountSheet);
    if (!card)
        return;
    LMAccountSheet *sheet = m_accountSheet;
    const auto text = [&card](const QString &key) { return card->value(key).toString(); };
    sheet->login->setText(text(TMSUserEmail));
    if (canEditEmailAddress())
        sheet->email->setText(text(TMSUserEmail));
    sheet->login->setEnabled(canEditEmailAddress());
    sheet->email->setEnabled(canEditEmailAddress());
    sheet->salutation->setCurrentIndex(sheet->salutation->findText(text(kSalutation), Qt::MatchExactly));
    sheet->firstname->setText(text(kFirstname));
    sheet->lastname->setText(text(kLastname));
    sheet->company->setText(text(kCompanyName));
    sheet->street->setText(text(kStreet));
    sheet->phonenumber->setText(text(kPhoneNumber));
    sheet->zip->setText(text(kZip));
    sheet->city->setText(text(kCity));
    const QString previousCode = chosenCountryCode();
    if (sheet->countries->count() == 1)
        sheet->countries->setCurrentIndex(0);
    else
        selectCountryByTitle(text(kCountry));
    if (chosenCountryCode() != previousCode)
        addressCountryChanged();
    sheet->state->setText(text(kStateProvince));
    sheet->stateButton->setCurrentIndex(sheet->stateButton->findData(sheet->state->text()));
    updateAllowSavingUserAccount(false);
}

// ---------------------------------------------------------------------------
// Lost password

void PreferenceController::lostMyPassword()
{
    runLostMyPasswordSheetForWindow(m_window);
}

void PreferenceController::runLostMyPasswordSheetForWindow(QWidget *parent)
{
    const QString login = prefs()->keyValue(BRPrefsEmail).toString();
    // 1. The login goes into the address encoded, so it cannot change what the address says.
    if (prefs()->hasBundleKey(BRBundleURLforgot)) {
        QString address = prefs()->bundlekeyValue(BRBundleURLforgot).toString();
        const qsizetype at = address.indexOf(kEMailPlaceholder);
        if (at >= 0)
            address.replace(at, kEMailPlaceholder.size(), QString::fromLatin1(QUrl::toPercentEncoding(login)));
        openUrl(QUrl(address, QUrl::TolerantMode));
        return;
    }
    // 2. The request names the account by the login captured now, whatever
    // happens to the stored one while the sheet is open.
    m_passwordLogin = login;
    TMSProtocol *protocol = m_protocol;
    const bool withQuestion = protocol->supportsSecurityQuestion();
    QPointer<QWidget> parentWindow = parent;
    m_work->run([this, protocol, login, withQuestion, parentWindow]() -> LMProtocolWork::Finish {
        Error error;
        protocol->createSession(&error);
        if (!error.isNull())
            return [error] { TMSProtocolErrors::displayErrorPanel(error); };
        // 4.
        if (!withQuestion)
            return [this] {
                m_passwordSessionOpen = true;
                requestNewPasswordWithoutGUI();
            };
        // 3.
        const QString question = protocol->securityQuestionForUser({{TMSUserEmail, login}}, &error);
        if (!error.isNull()) {
            Error ignored;
            protocol->closeSession(&ignored);
            return [error] { TMSProtocolErrors::displayErrorPanel(error); };
        }
        return [this, question, parentWindow] {
            m_passwordSessionOpen = true;
            LMLostPasswordSheet *sheet = m_passwordSheet;
            sheet->resetForm();
            sheet->setQuestion(question);
            QWidget *parent = parentWindow ? parentWindow.data() : m_window;
            if (sheet->parentWidget() != parent)
                sheet->setParent(parent, sheet->windowFlags());
            sheet->open();
        };
    });
}

void PreferenceController::requestNewPassword()
{
    if (isBusy())
        return;
    startPasswordRequest(true);
}

void PreferenceController::requestNewPasswordWithoutGUI()
{
    startPasswordRequest(false);
}

void PreferenceController::startPasswordRequest(bool withSheet)
{
    TMSProtocol *protocol = m_protocol;
    const QString login = m_passwordLogin;
    const QString answer = m_passwordSheet->answer();
    const bool needSession = !m_passwordSessionOpen;
    m_passwordSheet->setBusy(true, localized(QStringLiteral("Contacting the lab…")));
    m_work->run([this, protocol, login, answer, needSession, withSheet]() -> LMProtocolWork::Finish {
        // 1. A try after a failed one needs a session again.
        Error error;
        if (needSession)
            protocol->createSession(&error);
        if (error.isNull())
            protocol->requestNewPasswordForUser({{TMSUserEmail, login}}, answer, &error);
        // 5.
        Error ignored;
        protocol->closeSession(&ignored);
        return [this, error, withSheet] {
            m_passwordSessionOpen = false;
            m_passwordSheet->setBusy(false);
            finishPasswordRequest(error, withSheet);
        };
    });
}

void PreferenceController::finishPasswordRequest(const Error &error, bool withSheet)
{
    // 2.
    if (error.code() == WrongSecurityAnswerCode) {
        runAlert(kIncorrectAnswer);
        if (withSheet)
            cancelSecurityQuestion();
        return;
    }
    // 3.
    if (!error.isNull()) {
        TMSProtocolErrors::displayErrorPanel(error);
        return;
    }
    // 4.
    if (withSheet)
        m_passwordSheet->showSuccess();
    else
        runAlert(kNewPassword);
}

void PreferenceController::cancelSecurityQuestion()
{
    if (isBusy())
        return;
    m_passwordSheet->done(QDialog::Rejected);
    if (m_passwordSessionOpen) {
        m_passwordSessionOpen = false;
        TMSProtocol *protocol = m_protocol;
        m_work->run([protocol]() -> LMProtocolWork::Finish {
            Error ignored;
            protocol->closeSession(&ignored);
            return {};
        });
    }
}
