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
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QToolBar>
#include <QVBoxLayout>

#include "helpers/LMExtensions.h"
#include "helpers/LMLocalizedString.h"
#include "helpers/LMLog.h"
#include "helpers/LMRunAlertPanel.h"
#include "model/protocol/LMProtocolController.h"
#include "model/protocol/TMSProtocol.h"
#include "model/protocol/TMSProtocolError.h"
#include "preferences/LMAccountSheet.h"
#include "preferences/LMLostPasswordSheet.h"
#include "preferences/LMProtocolWork.h"
#include "preferences/LMProvidersArrayController.h"
#include "preferences/LMRegionRules.h"
#include "preferences/LMSelectLocaleWindow.h"
#include "preferences/LMVCardReader.h"
#include "preferences/PreferenceControllerDelegate.h"
#include "preferences/PreferenceControllerHost.h"
#include "chrome/LMButtonsView.h"
#include "chrome/LMChromeImages.h"
#include "core/BRBundleKeys.h"
#include "core/BRPreferences.h"
#include "core/BRPrefsKeys.h"
#include "core/LMLocale.h"
#include "core/LMRestart.h"
#include "platform/Error.h"
#include "platform/NotificationCenter.h"

namespace {
// Window and panes.
const QString kToolbarIdentifier = QStringLiteral("preferencesToolbar");
const QString kToolbarLabelFormat = QStringLiteral("PreferencesToolBar_%@");
const QString kToolbarImageFormat = QStringLiteral("ui_preferences_%@");
const QString kEnabledKey = QStringLiteral("enabled");

// User data keys of the account sheet.
const QString kSalutation = QStringLiteral("salutation");
const QString kFirstname = QStringLiteral("firstname");
const QString kLastname = QStringLiteral("lastname");
const QString kStreet = QStringLiteral("street");
const QString kPhoneNumber = QStringLiteral("phoneNumber");
const QString kZip = QStringLiteral("zip");
const QString kCity = QStringLiteral("city");
const QString kStateProvince = QStringLiteral("state_province");
const QString kCompanyName = QStringLiteral("company_name");
const QString kSecQuestion = QStringLiteral("sec_question");
const QString kSecAnswer = QStringLiteral("sec_answer");
const QString kAcceptsNewsletter = QStringLiteral("accepts_newsletter");
const QString kIsoCountry = QStringLiteral("iso_country");
const QString kCountry = QStringLiteral("country");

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
    const QVariant value = prefs()->keyValue(key);
    return value.typeId() == QMetaType::QString ? extensions::boolValue(value.toString()) : value.toBool();
}

// The lab answers its lists as entries with TMSCountryISOCode and
// TMSCountryName, or as maps from code to name; either becomes code -> value.
QVariantMap codeMap(const std::optional<QVariantList> &list, bool wholeEntries)
{
    QVariantMap map;
    if (!list)
        return map;
    for (const QVariant &item : *list) {
        const QVariantMap entry = item.toMap();
        if (entry.contains(TMSCountryISOCode)) {
            map.insert(entry.value(TMSCountryISOCode).toString(),
                       wholeEntries ? QVariant(entry) : entry.value(TMSCountryName));
            continue;
        }
        for (auto it = entry.cbegin(); it != entry.cend(); ++it)
            map.insert(it.key(), it.value());
    }
    return map;
}

// The codes of a code -> name map, case-insensitively in order.
QStringList sortedCodes(const QVariantMap &map)
{
    QStringList codes = map.keys();
    std::stable_sort(codes.begin(), codes.end(), [](const QString &a, const QString &b) {
        return QString::compare(a, b, Qt::CaseInsensitive) < 0;
    });
    return codes;
}

void setFieldColour(QLineEdit *field, const QColor &colour)
{
    QPalette palette = field->palette();
    palette.setColor(QPalette::Text, colour);
    field->setPalette(palette);
}

QLabel *paneNote(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

// A pane whose one setting is a row of controls at its top.
QWidget *paneWithRow(QWidget *pane, std::initializer_list<QWidget *> controls)
{
    auto *row = new QHBoxLayout;
    for (QWidget *control : controls)
        row->addWidget(control);
    row->addStretch();
    auto *layout = new QVBoxLayout(pane);
    layout->addLayout(row);
    layout->addStretch();
    return pane;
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
        lists.countries = codeMap(protocol->countryList(), false);
        if (needExtended)
            lists.extended = codeMap(protocol->extendedCountryList(), true);
        QString code = preferredCode;
        if (code.isEmpty() && lists.countries.size() == 1)
            code = lists.countries.firstKey();
        if (!code.isEmpty() && lists.countries.contains(code)) {
            lists.preselectedCode = code;
            lists.subdivisions = codeMap(protocol->subdivisionsForCountry(code), false);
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
        for (const QString &identifier : {AccountPane})
            if (QWidget *accountPane = pane(identifier))
                accountPane->setEnabled(!running);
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
        m_tabView->removeWidget(m_panes.value(AccountPane));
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
    m_providersView->setDisplayMode(LMButtonsView::CheckBoxList);
    m_providersController->setContent(prefs()->keyValue(BRPrefsAvailableProviders).toList());
    m_providersView->bind(QString::fromLatin1(LMButtonsView::ButtonsBinding), m_providersController, "arrangedObjects");
    m_providersView->bind(QString::fromLatin1(LMButtonsView::SelectionIndexesBinding), m_providersController,
                          "selectionIndexes");
    connect(m_providersController, &LMProvidersArrayController::selectionEnabledChanged, this,
            &PreferenceController::providersSelectionEnabledChanged);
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
    const QList<QPair<QString, QWidget *>> panes{
        {AccountPane, makeAccountPane()}, {AppearancePane, makeAppearancePane()}, {SourcesPane, makeSourcesPane()},
        {UpdatePane, makeUpdatePane()},   {EditorPane, makeEditorPane()},         {RegionPane, makeRegionPane()},
        {DebugPane, makeDebugPane()}};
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

QWidget *PreferenceController::makeAccountPane()
{
    auto *widget = new QWidget;
    const QVariantMap method = m_host ? m_host->loginMethodInfo() : PreferenceControllerHost().loginMethodInfo();
    QString loginLabel = method.value(PreferenceControllerHost::LocalizedLoginIdentifierKey).toString();
    if (loginLabel.isEmpty())
        loginLabel = loginMethod() == LoginMethod::Username ? localized(QStringLiteral("User name:"))
                                                            : localized(QStringLiteral("E-mail address:"));
    m_paneLogin = new QLineEdit(widget);
    m_panePassword = new QLineEdit(widget);
    m_panePassword->setEchoMode(QLineEdit::Password);
    connect(m_paneLogin, &QLineEdit::editingFinished, this,
            [this] { prefs()->setValue(m_paneLogin->text(), BRPrefsEmail); });
    connect(m_panePassword, &QLineEdit::editingFinished, this,
            [this] { prefs()->setValue(m_panePassword->text(), BRPrefsPassword); });
    auto *remember = new QCheckBox(localized(QStringLiteral("Remember my login")), widget);
    bindCheckBox(remember, BRPrefsRememberUser);

    auto *create = new QPushButton(localized(QStringLiteral("Create Account…")), widget);
    auto *edit = new QPushButton(localized(QStringLiteral("Edit Account…")), widget);
    auto *lost = new QPushButton(localized(QStringLiteral("Lost Password…")), widget);
    connect(create, &QPushButton::clicked, this, &PreferenceController::createAccount);
    connect(edit, &QPushButton::clicked, this, &PreferenceController::editAccount);
    connect(lost, &QPushButton::clicked, this, &PreferenceController::lostMyPassword);

    auto *form = new QFormLayout;
    form->addRow(loginLabel, m_paneLogin);
    form->addRow(localized(QStringLiteral("Password:")), m_panePassword);
    form->addRow(QString(), remember);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(create);
    buttons->addWidget(edit);
    buttons->addWidget(lost);
    buttons->addStretch();
    auto *layout = new QVBoxLayout(widget);
    layout->addWidget(paneNote(localized(QStringLiteral("Your customer account at the lab. You need one to order.")), widget));
    layout->addLayout(form);
    layout->addLayout(buttons);
    layout->addStretch();
    return widget;
}

QWidget *PreferenceController::makeAppearancePane()
{
    auto *widget = new QWidget;
    auto *layout = new QVBoxLayout(widget);
    auto *browser = new QGroupBox(localized(QStringLiteral("Picture browser")), widget);
    auto *browserLayout = new QVBoxLayout(browser);
    const QList<QPair<const char *, QString>> boxes{
        {"Show captions", BRPrefsImageViewDisplaysCaptions},  {"Show dates", BRPrefsImageViewDisplaysDates},
        {"Show ratings", BRPrefsImageViewDisplaysRatings},    {"Show keywords", BRPrefsImageViewDisplaysKeywords},
        {"Draw shadows", BRPrefsImageViewDrawsShadows},       {"Draw borders", BRPrefsImageViewDrawsBorders},
        {"Group pictures", BRPrefsImageViewDrawsGroups},      {"White background", BRPrefsImageViewBackgroundColorWhite}};
    for (const auto &[title, key] : boxes) {
        auto *box = new QCheckBox(localized(QString::fromUtf8(title)), browser);
        bindCheckBox(box, key);
        browserLayout->addWidget(box);
    }
    layout->addWidget(browser);
    for (const auto &[title, key] : QList<QPair<const char *, QString>>{
             {"Show the information window at start", BRPrefsShowInfoWindowAtStart},
             {"Warn when a photo library is missing", BRPrefsWarnMissingLibrary}}) {
        auto *box = new QCheckBox(localized(QString::fromUtf8(title)), widget);
        bindCheckBox(box, key);
        layout->addWidget(box);
    }
    layout->addStretch();
    return widget;
}

QWidget *PreferenceController::makeSourcesPane()
{
    auto *widget = new QWidget;
    m_providersController = new LMProvidersArrayController(this);
    m_providersView = new LMButtonsView(widget);
    // The check boxes take their width from the view when they are made.
    m_providersView->setMinimumSize(330, 160);
    m_providersView->resize(330, 160);
    auto *layout = new QVBoxLayout(widget);
    layout->addWidget(paneNote(localized(QStringLiteral("Show pictures from these sources:")), widget));
    layout->addWidget(m_providersView, 1);
    return widget;
}

QWidget *PreferenceController::makeUpdatePane()
{
    auto *widget = new QWidget;
    m_checkForUpdates = new QCheckBox(localized(QStringLiteral("Check for updates automatically")), widget);
    m_updateInterval = new QComboBox(widget);
    // Tags as the update check reads them; 3 (never) is the check box.
    m_updateInterval->addItem(localized(QStringLiteral("Daily")), 0);
    m_updateInterval->addItem(localized(QStringLiteral("Weekly")), 1);
    m_updateInterval->addItem(localized(QStringLiteral("Monthly")), 2);
    connect(m_checkForUpdates, &QCheckBox::clicked, this, &PreferenceController::updateIntervalChanged);
    connect(m_updateInterval, &QComboBox::activated, this, &PreferenceController::updateIntervalChanged);
    return paneWithRow(widget, {m_checkForUpdates, m_updateInterval});
}

QWidget *PreferenceController::makeEditorPane()
{
    auto *widget = new QWidget;
    auto *autosave = new QCheckBox(localized(QStringLiteral("Save photo books automatically")), widget);
    bindCheckBox(autosave, BRPrefsAutoSaveEnabled);
    auto *interval = new QSpinBox(widget);
    interval->setRange(1, 120);
    interval->setSuffix(QLatin1Char(' ') + localized(QStringLiteral("minutes")));
    interval->setValue(prefs()->keyValue(BRPrefsAutoSaveInterval).toInt());
    connect(interval, &QSpinBox::valueChanged, this, [](int value) { prefs()->setValue(value, BRPrefsAutoSaveInterval); });
    return paneWithRow(widget, {autosave, interval});
}

QWidget *PreferenceController::makeRegionPane()
{
    // setupRegion() fills the pop-ups from the edition's languages.
    auto *widget = new QWidget;
    m_localeCountry = new QComboBox(widget);
    m_localeCountry->setObjectName(QStringLiteral("localeCountry"));
    m_localeLanguage = new QComboBox(widget);
    m_localeLanguage->setObjectName(QStringLiteral("localeLanguage"));
    for (QComboBox *popUp : {m_localeCountry, m_localeLanguage}) {
        popUp->setMinimumWidth(240);
        popUp->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    }
    // A pop-up item runs the action of the menu item it shows.
    const auto runItem = [](const QPointer<QMenu> &menu, int index) {
        if (QAction *item = menu ? menu->actions().value(index) : nullptr)
            item->trigger();
    };
    connect(m_localeCountry, &QComboBox::activated, this,
            [this, runItem](int index) { runItem(m_countriesMenu, index); });
    connect(m_localeLanguage, &QComboBox::activated, this,
            [this, runItem](int index) { runItem(m_languagesMenu, index); });
    auto *form = new QFormLayout;
    form->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
    form->addRow(localized(QStringLiteral("Country:")), m_localeCountry);
    form->addRow(localized(QStringLiteral("Language:")), m_localeLanguage);
    auto *layout = new QVBoxLayout(widget);
    const QString note =
        QStringLiteral("The country and language of the program. A change takes effect when the program starts again.");
    layout->addWidget(paneNote(localized(note), widget));
    layout->addSpacing(4);
    layout->addLayout(form);
    layout->addStretch();
    return widget;
}

QWidget *PreferenceController::makeDebugPane()
{
    auto *widget = new QWidget;
    auto *level = new QComboBox(widget);
    for (int value = LMLog::Error; value <= LMLog::Trace; ++value)
        level->addItem(LMLog::stringForLogLevel(value), value);
    level->setCurrentIndex(level->findData(prefs()->keyValue(BRPrefsLogLevel).toInt()));
    connect(level, &QComboBox::activated, this,
            [level] { prefs()->setValue(level->currentData().toInt(), BRPrefsLogLevel); });
    auto *toFile = new QCheckBox(localized(QStringLiteral("Write the log to a file")), widget);
    bindCheckBox(toFile, BRPrefsLogToFile);
    auto *form = new QFormLayout;
    form->addRow(localized(QStringLiteral("Log level:")), level);
    form->addRow(QString(), toFile);
    auto *layout = new QVBoxLayout(widget);
    layout->addLayout(form);
    layout->addStretch();
    return widget;
}

void PreferenceController::bindCheckBox(QCheckBox *box, const QString &key)
{
    box->setChecked(settingBool(key));
    connect(box, &QCheckBox::clicked, this, [key](bool on) { prefs()->setValue(on, key); });
    m_boundBoxes.append({box, key});
}

void PreferenceController::refreshBoundControls()
{
    for (const auto &[box, key] : std::as_const(m_boundBoxes))
        if (box)
            box->setChecked(settingBool(key));
    if (m_paneLogin && !m_paneLogin->hasFocus())
        m_paneLogin->setText(prefs()->keyValue(BRPrefsEmail).toString());
    if (m_panePassword && !m_panePassword->hasFocus())
        m_panePassword->setText(prefs()->keyValue(BRPrefsPassword).toString());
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
    const int interval = prefs()->keyValue(BRPrefsUpdateCheckInterval).toInt();
    const bool never = interval == UpdateIntervalNever;
    m_checkForUpdates->setChecked(!never);
    m_updateInterval->setEnabled(!never);
    if (!never) {
        const int index = m_updateInterval->findData(interval);
        if (index >= 0)
            m_updateInterval->setCurrentIndex(index);
    }
    refreshBoundControls();
}

void PreferenceController::windowDidResignKey()
{
    // Our own sheets take the focus from the window without leaving it.
    if (m_accountSheet->isVisible() || m_passwordSheet->isVisible())
        return;
    commitPreferenceChanges();
}

void PreferenceController::updateIntervalChanged()
{
    if (!m_checkForUpdates->isChecked()) {
        m_updateInterval->setEnabled(false);
        prefs()->setValue(UpdateIntervalNever, BRPrefsUpdateCheckInterval);
        return;
    }
    m_updateInterval->setEnabled(true);
    prefs()->setValue(m_updateInterval->currentData().toInt(), BRPrefsUpdateCheckInterval);
}

void PreferenceController::commitPreferenceChanges()
{
    if (settingBool(BRPrefsRememberUser))
        return;
    prefs()->setValue(QString(), BRPrefsEmail);
    prefs()->setValue(QString(), BRPrefsPassword);
    if (m_paneLogin)
        m_paneLogin->clear();
    if (m_panePassword)
        m_panePassword->clear();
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

void PreferenceController::providersSelectionEnabledChanged()
{
    if (m_providersController->selectionIndexes().isEmpty())
        return;
    const QVariantList arranged = m_providersController->arrangedObjects();
    prefs()->setValue(QVariantList(arranged), BRPrefsAvailableProviders);
}

// ---------------------------------------------------------------------------
// Interface language

namespace {
const AlertTexts kRegionChanged{QStringLiteral("Selected country and language changed."),
                                QStringLiteral("In order to take effect the program has to be restarted."),
                                QStringLiteral("Restart")};

QMenu *languagesMenu(PreferenceController *controller, const QVariantMap &country, QComboBox *popUp)
{
    return LMLocale::sharedLocale()->languageMenuForCountry(
        country, controller, [controller](const QVariantMap &language) { controller->selectLanguageAction(language); },
        popUp);
}

// The first item whose entry matches; -1 for none.
int indexOfItem(const QComboBox *popUp, const std::function<bool(const QVariantMap &)> &matches)
{
    for (int index = 0; index < popUp->count(); ++index)
        if (matches(popUp->itemData(index).toMap()))
            return index;
    return -1;
}
} // namespace

void PreferenceController::setupRegion()
{
    // 1.
    showMenuInPopUp(m_localeCountry, m_countriesMenu,
                    LMLocale::sharedLocale()->countriesMenu(
                        this, [this](const QVariantMap &country) { selectCountryAction(country); }, m_localeCountry));
    // 2.
    const QLocale current = LMLocale::sharedLocale()->currentLocale();
    LMLogDebug("current country: %@ language: %@", current.nativeTerritoryName(), current.nativeLanguageName());
    // 3. Matched by code: a country has a name in each of its languages, its item shows one of them.
    const QString countryCode = QLocale::territoryToCode(current.territory());
    const int country = indexOfItem(m_localeCountry, [&](const QVariantMap &entry) {
        return entry.value(LMLocale::CountryCodeKey).toString() == countryCode;
    });
    m_localeCountry->setCurrentIndex(std::max(country, 0));
    // 4. The chosen entry itself, else the locale's language.
    const QVariantMap selectedCountry = m_localeCountry->currentData().toMap();
    showMenuInPopUp(m_localeLanguage, m_languagesMenu, languagesMenu(this, selectedCountry, m_localeLanguage));
    int language = indexOfItem(m_localeLanguage, [&](const QVariantMap &item) {
        return item.value(LMLocale::UserInfoKey).toMap().value(LMLocale::LocaleIDKey).toString() == current.name();
    });
    if (language < 0) {
        const QString languageCode = QLocale::languageToCode(current.language());
        language = indexOfItem(m_localeLanguage, [&](const QVariantMap &item) {
            return item.value(LMLocale::LanguageCodeKey).toString() == languageCode;
        });
    }
    m_localeLanguage->setCurrentIndex(std::max(language, 0));
}

void PreferenceController::showMenuInPopUp(QComboBox *popUp, QPointer<QMenu> &current, QMenu *menu)
{
    // The old menu may be the one whose item is being handled.
    if (current)
        current->deleteLater();
    current = menu;
    popUp->clear();
    for (QAction *item : menu->actions())
        popUp->addItem(item->text(), item->data());
    popUp->setCurrentIndex(popUp->count() > 0 ? 0 : -1);
}

void PreferenceController::selectCountryAction(const QVariantMap &country)
{
    LMLogDebug("selectCountryAction: %@", QVariant(country));
    showMenuInPopUp(m_localeLanguage, m_languagesMenu, languagesMenu(this, country, m_localeLanguage));
}

void PreferenceController::selectLanguageAction(const QVariantMap &language)
{
    LMLogDebug("selectLanguageAction: %@", QVariant(language));
}

void PreferenceController::checkSelectedRegion()
{
    // 1.
    if (LMLocale::sharedLocale()->bundleLocaleInfo().size() < 2 || !m_localeLanguage)
        return;
    // 2.
    const QVariantMap language = m_localeLanguage->currentData().toMap();
    if (language.isEmpty() || !LMLocale::sharedLocale()->configureLanguage(language))
        return;
    runAlert(kRegionChanged);
    // The program ends through its event loop, and joins the exchange that
    // closes the lab session before it does.
    LMRestart::restartClient();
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
    const QComboBox *countries = m_accountSheet->countries;
    return countries->currentIndex() < 0 ? QString() : countries->currentData().toString();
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
    QComboBox *countries = m_accountSheet->countries;
    countries->clear();
    for (const QString &code : sortedCodes(countryList))
        countries->addItem(countryList.value(code).toString(), code);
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
    LMAccountSheet *sheet = m_accountSheet;
    sheet->stateButton->clear();
    const bool hasSubdivisions = !subdivisions.isEmpty();
    sheet->state->setHidden(hasSubdivisions);
    sheet->stateButton->setHidden(!hasSubdivisions);
    for (const QString &code : sortedCodes(subdivisions))
        sheet->stateButton->addItem(subdivisions.value(code).toString(), code);
    sheet->stateButton->setCurrentIndex(sheet->stateButton->findData(sheet->state->text()));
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
        const QVariantMap subdivisions = codeMap(protocol->subdivisionsForCountry(code), false);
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
    const QComboBox *button = m_accountSheet->stateButton;
    m_accountSheet->state->setText(button->currentIndex() < 0 ? QString() : button->currentData().toString());
}

void PreferenceController::selectCountryByTitle(const QString &title)
{
    m_accountSheet->countries->setCurrentIndex(m_accountSheet->countries->findText(title, Qt::MatchExactly));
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
            LMAccountSheet *sheet = m_accountSheet;
            for (QLineEdit *field : sheet->textFields())
                field->clear();
            sheet->salutation->setCurrentIndex(-1);
            sheet->acceptsNewsletter->setChecked(false);
            sheet->countries->setCurrentIndex(sheet->countries->count() == 1 ? 0 : -1);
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
    const auto text = [&userData](const QString &key) { return userData.value(key).toString(); };
    sheet->salutation->setCurrentIndex(sheet->salutation->findText(text(kSalutation), Qt::MatchExactly));
    selectCountryByTitle(m_countryList.value(text(kIsoCountry)).toString());
    sheet->firstname->setText(text(kFirstname));
    sheet->lastname->setText(text(kLastname));
    sheet->company->setText(text(kCompanyName));
    sheet->street->setText(text(kStreet));
    sheet->phonenumber->setText(text(kPhoneNumber));
    sheet->zip->setText(text(kZip));
    sheet->city->setText(text(kCity));
    sheet->state->setText(text(kStateProvince));
    applySubdivisions(m_subdivisions.value(chosenCountryCode()));
    sheet->secQuestion->setText(text(kSecQuestion));
    sheet->secAnswer->setText(text(kSecAnswer));
    const QVariant newsletter = userData.value(kAcceptsNewsletter);
    sheet->acceptsNewsletter->setChecked(newsletter.typeId() == QMetaType::QString
                                             ? extensions::boolValue(newsletter.toString())
                                             : newsletter.toBool());
    sheet->login->setText(prefs()->keyValue(BRPrefsEmail).toString());
    const QString password = prefs()->keyValue(BRPrefsPassword).toString();
    sheet->password->setText(password);
    sheet->passwordConfirm->setText(password);
    sheet->email->setText(loginMethod() == LoginMethod::Username ? text(TMSUserEmail) : QString());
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
    const LMAccountSheet *sheet = m_accountSheet;
    QList<const QLineEdit *> required{sheet->login,     sheet->password, sheet->passwordConfirm, sheet->firstname,
                                      sheet->lastname,  sheet->street,   sheet->zip,             sheet->city};
    if (method != LoginMethod::EMail)
        required << sheet->email;
    return std::none_of(required.cbegin(), required.cend(), [](const QLineEdit *field) { return field->text().isEmpty(); });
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
    const LMAccountSheet *sheet = m_accountSheet;
    const QString countryTitle = sheet->countries->currentIndex() < 0 ? QString() : sheet->countries->currentText();
    QString isoCountry;
    for (auto it = m_countryList.cbegin(); it != m_countryList.cend(); ++it)
        if (!countryTitle.isEmpty() && it.value().toString() == countryTitle) {
            isoCountry = it.key();
            break;
        }
    QVariantMap data{
        {kSalutation, sheet->salutation->currentIndex() < 0 ? QString() : sheet->salutation->currentText()},
        {TMSUserEmail, method == LoginMethod::EMail ? sheet->login->text() : sheet->email->text()},
        {TMSUserPassword, sheet->password->text()},
        {kFirstname, sheet->firstname->text()},
        {kLastname, sheet->lastname->text()},
        {kStreet, sheet->street->text()},
        {kPhoneNumber, sheet->phonenumber->text()},
        {kZip, sheet->zip->text()},
        {kCity, sheet->city->text()},
        {kStateProvince, sheet->state->text()},
        {kCompanyName, sheet->company->text()},
        {kSecQuestion, sheet->secQuestion->text()},
        {kSecAnswer, sheet->secAnswer->text()},
        {kAcceptsNewsletter, sheet->acceptsNewsletter->isChecked()},
        {kIsoCountry, isoCountry},
        {kCountry, countryTitle},
    };
    if (method == LoginMethod::Username)
        data.insert(TMSUsername, sheet->login->text());
    return data;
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
        const QString question = protocol->securityQuestionForUser(login, &error);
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
            protocol->requestNewPasswordForUser(login, answer, &error);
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
