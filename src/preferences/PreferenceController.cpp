/*
 * Runs the Preferences window: it builds the panes and the toolbar, reloads controls when the
 * window becomes active, and forgets the login on leaving when the user is not to be remembered.
 * awakeFromNib must come before anything that uses the window. Account and password dialogs belong
 * to two helper controllers, to which the later methods forward; both share one work object with
 * this class, whose running state disables the account pane. The region pane can also be lent to a
 * separate language window and put back.
 */
#include "preferences/PreferenceController.h"

#include <algorithm>

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QDialog>
#include <QEvent>
#include <QLineEdit>
#include <QPointer>
#include <QStackedWidget>
#include <QToolBar>
#include <QVBoxLayout>

#include "helpers/LMLocalizedString.h"
#include "helpers/LMLog.h"
#include "model/protocol/LMProtocolController.h"
#include "model/protocol/TMSProtocol.h"
#include "preferences/LMAccountPane.h"
#include "preferences/LMAccountSheet.h"
#include "preferences/LMAccountSheetController.h"
#include "preferences/LMAppearancePane.h"
#include "preferences/LMDebugPane.h"
#include "preferences/LMEditorPane.h"
#include "preferences/LMLostPasswordController.h"
#include "preferences/LMLostPasswordSheet.h"
#include "preferences/LMProtocolWork.h"
#include "preferences/LMRegionPane.h"
#include "preferences/LMSelectLocaleWindow.h"
#include "preferences/LMSourcesPane.h"
#include "preferences/LMUpdatePane.h"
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
// The pane identifier fills the placeholder; toolbarItem compares the translated text with this
// key to notice a missing translation.
const QString kToolbarLabelFormat = QStringLiteral("PreferencesToolBar_%@");
const QString kToolbarImageFormat = QStringLiteral("ui_preferences_%@");
const QString kEnabledKeyPreferenceController = QStringLiteral("enabled");

QString localizedPreferenceController(const QString &key)
{
    return LMLocalizedString(key);
}

BRPreferences *prefsPreferenceController()
{
    return BRPreferences::preferences();
}

bool settingBoolPreferenceController(const QString &key)
{
    return LMPreferencePane::settingBool(key);
}

} // namespace

// Both sheet controllers get the same work object, so isBusy covers their exchanges as well as the
// session closing started here.
PreferenceController::PreferenceController(PreferenceControllerHost *host, QObject *parent)
    : QObject(parent), m_host(host), m_work(new LMProtocolWork(this)),
      m_accountSheets(new LMAccountSheetController(this, host, m_work)),
      m_passwordSheets(new LMLostPasswordController(this, m_work))
{
    m_urlOpener = [](const QUrl &url) { QDesktopServices::openUrl(url); };
    connect(m_accountSheets, &LMAccountSheetController::allowSavingUserAccountChanged, this,
            &PreferenceController::allowSavingUserAccountChanged);
    // Override cursors form a stack, so each start needs exactly one matching end; a signal sent
    // twice with the same value would leave the cursor wrong.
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
            // Changes of other keys are ignored; only a new password has to reach the controls
            // this way.
            if (note.userInfo.value(BRPreferences::ChangedKeyKey).toString() == BRPrefsPassword)
                refreshBoundControls();
        });
}

PreferenceController::~PreferenceController()
{
    // Finishing steps refer to this controller: they go with the work, and a
    // running exchange ends on its own (the program joins it before it ends).
    delete m_work;
    // isBusy tests this pointer, so it answers false for the rest of the teardown.
    m_work = nullptr;
    if (m_window) {
        // Detached before deletion, so that neither a window event nor finished calls into this
        // half-destroyed object. The window has no parent and is deleted here together with its
        // panes and toolbar.
        m_window->removeEventFilter(this);
        m_window->disconnect(this);
        delete m_window;
    }
}

bool PreferenceController::isBusy() const
{
    return m_work && m_work->isRunning();
}

// Keeps handling events while it waits, because the finishing steps need them. User input is not
// held back, so other slots of this class can run before it returns.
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
    // 1. Build the window.
    m_accountSheets->resetForWindow();
    // setupRegion works on the region pane that buildWindow creates, so the order of these two
    // calls is fixed.
    buildWindow();
    setupRegion();
    // 2. to 4. Build the toolbar.
    const QStringList items = toolbarDefaultItemIdentifiers();
    LMLogDebug("PreferencePanes: %@", items.join(QStringLiteral(", ")));
    m_toolbar = new QToolBar(m_window);
    m_toolbar->setObjectName(kToolbarIdentifier);
    m_toolbar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    m_toolbar->setIconSize(QSize(32, 32));
    m_toolbar->setMovable(false);
    m_toolbar->setFloatable(false);
    m_toolbar->setContextMenuPolicy(Qt::PreventContextMenu);
    // An action group is exclusive by default: checking one item unchecks the previous one, and
    // changeToolbarItem need not do it.
    auto *group = new QActionGroup(m_toolbar);
    for (const QString &identifier : items)
        group->addAction(toolbarItem(identifier));
    // The identifier is already left out of items in this case. take() removes the pane from the
    // table too, so refreshBoundControls cannot reach the deleted widget.
    if (prefsPreferenceController()->bundleBoolValue(BRBundleDisableShoppingCart)) {
        m_tabView->removeWidget(m_accountPane);
        delete m_panes.take(AccountPane);
    }
    // The start pane is the account pane where it has a toolbar item, else the appearance pane.
    // This has to follow the loop above, which fills the table of items that changeToolbarItem
    // checks.
    if (prefsPreferenceController()->bundleBoolValue(BRIsUnbrandedOrvikVersion) || !items.contains(AccountPane))
        changeToolbarItem(items.contains(AppearancePane) ? AppearancePane : items.value(0));
    else
        changeToolbarItem(AccountPane);
    // 5. Add the toolbar and find the protocol.
    qobject_cast<QVBoxLayout *>(m_window->layout())->insertWidget(0, m_toolbar);
    // A protocol handed in takes precedence over the shared controller's. It is kept for closing
    // the session when the window closes.
    m_protocol = protocol ? protocol : LMProtocolController::sharedController()->networkProtocol();
    // 6. The sheet's fields report their changes themselves (see the account sheet).
    // 7. Bind the picture sources.
    m_sourcesPane->bindProviders();
}

void PreferenceController::buildWindow()
{
    m_window = new QDialog;
    m_window->setWindowTitle(localizedPreferenceController(QStringLiteral("Preferences")));
    m_window->setModal(false);
    m_window->setMinimumSize(560, 420);
    m_window->installEventFilter(this);
    // finished arrives however the dialog ends, by the title bar, the Escape key or code, so the
    // closing work hangs on it and not on a button.
    connect(m_window, &QDialog::finished, this, &PreferenceController::windowWillClose);
    m_tabView = new QStackedWidget(m_window);
    m_accountPane = new LMAccountPane(m_accountSheets->loginLabel());
    connect(m_accountPane, &LMAccountPane::createAccountRequested, this, &PreferenceController::createAccount);
    connect(m_accountPane, &LMAccountPane::editAccountRequested, this, &PreferenceController::editAccount);
    connect(m_accountPane, &LMAccountPane::lostPasswordRequested, this, &PreferenceController::lostMyPassword);
    m_sourcesPane = new LMSourcesPane;
    m_updatePane = new LMUpdatePane;
    m_regionPane = new LMRegionPane;
    // Every pane is built, even one without a toolbar item. With a single locale, for example, the
    // region pane has no item but can still be shown by the language window.
    const QList<QPair<QString, LMPreferencePane *>> panes{
        {AccountPane, m_accountPane}, {AppearancePane, new LMAppearancePane}, {SourcesPane, m_sourcesPane},
        {UpdatePane, m_updatePane},   {EditorPane, new LMEditorPane},         {RegionPane, m_regionPane},
        {DebugPane, new LMDebugPane}};
    for (const auto &[identifier, widget] : panes) {
        // The object name carries the identifier, and selectedPane reads it back from the current
        // widget.
        widget->setObjectName(identifier);
        // Needs a layout that the pane has installed in its own constructor; a new pane without
        // one would crash here.
        widget->layout()->setContentsMargins(20, 16, 20, 16);
        m_panes.insert(identifier, widget);
        m_tabView->addWidget(widget);
    }
    auto *layout = new QVBoxLayout(m_window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_tabView);

    m_accountSheets->buildSheet(m_window);
    m_passwordSheets->buildSheet(m_window);
}

void PreferenceController::refreshBoundControls()
{
    for (LMPreferencePane *pane : std::as_const(m_panes))
        pane->refresh();
}

// Decides which panes can be reached and in which order. A branded edition with the shop enabled,
// no photobooks, two locales and debugging off gives account, appearance, sources, update and
// region.
QStringList PreferenceController::toolbarDefaultItemIdentifiers() const
{
    QStringList items;
    if (!prefsPreferenceController()->bundleBoolValue(BRIsUnbrandedOrvikVersion) && !prefsPreferenceController()->bundleBoolValue(BRBundleDisableShoppingCart))
        items << AccountPane;
    items << AppearancePane << SourcesPane << UpdatePane;
    if (m_host && m_host->hasPhotobooks())
        items << EditorPane;
    if (LMLocale::sharedLocale()->localeIdentifiers().size() > 1)
        items << RegionPane;
    if (settingBoolPreferenceController(BRPrefsDebugGUI))
        items << DebugPane;
    return items;
}

QAction *PreferenceController::toolbarItem(const QString &identifier)
{
    const QString key = platform::format(kToolbarLabelFormat, identifier);
    const QString label = localizedPreferenceController(key);
    // A text equal to its key means there is no translation; the bare identifier is then shown
    // instead of the long key.
    auto *item = new QAction(label == key ? identifier : label, m_toolbar);
    item->setData(identifier);
    item->setCheckable(true);
    const QImage image = LMChromeImages::image(platform::format(kToolbarImageFormat, identifier));
    if (!image.isNull())
        item->setIcon(QIcon(QPixmap::fromImage(image)));
    // triggered is not emitted by setChecked, so the check made in changeToolbarItem does not call
    // it again.
    connect(item, &QAction::triggered, this, [this, identifier] { changeToolbarItem(identifier); });
    m_toolbar->addAction(item);
    m_toolbarItems.insert(identifier, item);
    return item;
}

// The two lookups are independent: a pane without a toolbar item is still shown, and an unknown
// identifier changes nothing.
void PreferenceController::changeToolbarItem(const QString &identifier)
{
    if (QWidget *widget = m_panes.value(identifier))
        m_tabView->setCurrentWidget(widget);
    if (QAction *item = m_toolbarItems.value(identifier))
        item->setChecked(true);
}

QCheckBox *PreferenceController::checkForUpdatesBox() const
{
    // Null until the window has been built, as in the getters that follow.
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
    // Gives the identifier of the pane on top, or an empty string before the window exists or when
    // the stack is empty.
    return m_tabView && m_tabView->currentWidget() ? m_tabView->currentWidget()->objectName() : QString();
}

QWidget *PreferenceController::pane(const QString &identifier) const
{
    return m_panes.value(identifier);
}

void PreferenceController::showPreferences()
{
    // The window is used without a check, so awakeFromNib must have run.
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

bool PreferenceController::eventFilter(QObject *watched, QEvent *event)
{
    // This filter just observes: the events go on to the base class, and the window still handles
    // them itself.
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
    // Read again at each activation, so that values changed elsewhere while the window was in the
    // background are shown.
    m_updatePane->loadInterval();
    refreshBoundControls();
}

void PreferenceController::windowDidResignKey()
{
    // Our own sheets take the focus from the window without leaving it.
    if (accountSheet()->isVisible() || lostPasswordSheet()->isVisible())
        return;
    // Losing the focus to anything but the two sheets counts as leaving the window, so the login
    // may be cleared well before the window is closed.
    commitPreferenceChanges();
}

void PreferenceController::commitPreferenceChanges()
{
    // With the setting on, the stored login stays. Otherwise the stored address and password and
    // the fields of the pane are emptied together, so that none of them shows a login the others
    // no longer hold.
    if (settingBoolPreferenceController(BRPrefsRememberUser))
        return;
    prefsPreferenceController()->setValue(QString(), BRPrefsEmail);
    prefsPreferenceController()->setValue(QString(), BRPrefsPassword);
    if (m_accountPane)
        m_accountPane->clearLogin();
}

void PreferenceController::windowWillClose()
{
    // When an exchange is running, no closing request is started and the session is left as it is;
    // the region check below takes place either way.
    if (m_protocol && !isBusy()) {
        // The local copy lets the work capture the protocol pointer without this controller, which
        // may be gone before the work ends.
        TMSProtocol *protocol = m_protocol;
        m_work->run([protocol]() -> LMProtocolWork::Finish {
            Error ignored;
            protocol->closeSession(&ignored);
            // An empty finishing step: nothing is left to do afterwards, and a failed closing is
            // not reported.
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
    // 1. Find the region pane.
    QWidget *pane = regionPane();
    // -1 stands for no pane or one that is not in the stack; without a valid index the pane could
    // not be put back later.
    const int index = pane ? m_tabView->indexOf(pane) : -1;
    if (index < 0) {
        LMLogWarn("The language question needs the Preferences window");
        return;
    }
    // Page and geometry are noted before the pane is taken out, because removing it can make the
    // stack switch to another page.
    QWidget *shownPane = m_tabView->currentWidget();
    const QRect frame = pane->geometry();
    // 2. Make the language window.
    if (!m_localeWindow) {
        // Made at the first call and kept for later ones, so the signal is connected once and a
        // click does not arrive twice.
        m_localeWindow = std::make_unique<LMSelectLocaleWindow>();
        connect(m_localeWindow.get(), &LMSelectLocaleWindow::localeSelected, this,
                &PreferenceController::localeSelectedAction);
    }
    // The stack gives up the page without deleting it; insertView then makes it a child of the
    // language window.
    m_tabView->removeWidget(pane);
    m_localeWindow->insertView(pane);
    m_localeWindow->adjustSize();
    // 3. Ask.
    m_localeWindow->exec();
    // 4. Put the pane back.
    m_localeWindow->hide();
    // The pane must leave the language window before it returns to the stack. The old index
    // restores the page order, and the page shown before is selected again if there was one.
    m_localeWindow->takeView(pane);
    m_tabView->insertWidget(index, pane);
    pane->setGeometry(frame);
    if (shownPane)
        m_tabView->setCurrentWidget(shownPane);
    // 5. Check the region chosen.
    checkSelectedRegion();
}

void PreferenceController::localeSelectedAction()
{
    // Ends the exec() call in runSelectLocaleForWindow, which then puts the pane back.
    if (m_localeWindow)
        m_localeWindow->accept();
}

// ---------------------------------------------------------------------------
// The sheets, which their own controllers run

bool PreferenceController::allowSavingUserAccount() const
{
    // This method and those after it pass the call on to a sheet controller, which holds the
    // state; changes in behaviour belong there. Both controllers exist from construction, so the
    // pointers need no check.
    return m_accountSheets->allowSavingUserAccount();
}

void PreferenceController::updateAllowSavingUserAccount(bool showAlerts)
{
    m_accountSheets->updateAllowSavingUserAccount(showAlerts);
}

bool PreferenceController::canEditEmailAddress() const
{
    return m_accountSheets->canEditEmailAddress();
}

void PreferenceController::editAccount()
{
    m_accountSheets->editAccount();
}

void PreferenceController::selectUserFromAddressBook()
{
    m_accountSheets->selectUserFromAddressBook();
}

void PreferenceController::createAccount()
{
    m_accountSheets->createAccount();
}

void PreferenceController::runCreateAccountSheetForWindow(QWidget *parent, PreferenceControllerDelegate *delegate)
{
    m_accountSheets->runCreateAccountSheetForWindow(parent, delegate);
}

void PreferenceController::cancelAccount()
{
    m_accountSheets->cancelAccount();
}

void PreferenceController::saveAccount()
{
    m_accountSheets->saveAccount();
}

std::optional<QVariantMap> PreferenceController::runSelectUserFromAddressBookForWindow(QWidget *parent)
{
    return m_accountSheets->runSelectUserFromAddressBookForWindow(parent);
}

PreferenceControllerDelegate *PreferenceController::delegate() const
{
    return m_accountSheets->delegate();
}

void PreferenceController::setDelegate(PreferenceControllerDelegate *delegate)
{
    m_accountSheets->setDelegate(delegate);
}

LMAccountSheet *PreferenceController::accountSheet() const
{
    return m_accountSheets->sheet();
}

bool PreferenceController::isUpdateMode() const
{
    return m_accountSheets->isUpdateMode();
}

void PreferenceController::setCardFileChooser(std::function<QString(QWidget *)> chooser)
{
    // The function object is moved on, and no copy stays in this class.
    m_accountSheets->setCardFileChooser(std::move(chooser));
}

QVariantMap PreferenceController::regionValidationInformation() const
{
    return m_accountSheets->regionValidationInformation();
}

std::optional<QVariantMap> PreferenceController::extendedCountryList() const
{
    return m_accountSheets->extendedCountryList();
}

void PreferenceController::setRegionValidationInformation(const QVariantMap &rules)
{
    m_accountSheets->setRegionValidationInformation(rules);
}

QVariantMap PreferenceController::validationInfoForSelectedCountry() const
{
    return m_accountSheets->validationInfoForSelectedCountry();
}

void PreferenceController::loadRegionValidationInformation()
{
    m_accountSheets->loadRegionValidationInformation();
}

bool PreferenceController::checkValidation(const QVariantMap &rule, QLineEdit *field, bool setErrorInUI)
{
    return m_accountSheets->checkValidation(rule, field, setErrorInUI);
}

void PreferenceController::fillInCountries(const QVariantMap &countryList)
{
    m_accountSheets->fillInCountries(countryList);
}

void PreferenceController::addressStateChanged()
{
    m_accountSheets->addressStateChanged();
}

void PreferenceController::addressCountryChanged()
{
    m_accountSheets->addressCountryChanged();
}

void PreferenceController::lostMyPassword()
{
    // Uses the Preferences window as parent, while runLostMyPasswordSheetForWindow below takes any
    // window; both lead to the same sheet.
    m_passwordSheets->runLostMyPasswordSheetForWindow(m_window);
}

void PreferenceController::runLostMyPasswordSheetForWindow(QWidget *parent)
{
    m_passwordSheets->runLostMyPasswordSheetForWindow(parent);
}

void PreferenceController::requestNewPassword()
{
    m_passwordSheets->requestNewPassword();
}

void PreferenceController::requestNewPasswordWithoutGUI()
{
    m_passwordSheets->requestNewPasswordWithoutGUI();
}

void PreferenceController::cancelSecurityQuestion()
{
    m_passwordSheets->cancelSecurityQuestion();
}

LMLostPasswordSheet *PreferenceController::lostPasswordSheet() const
{
    return m_passwordSheets->sheet();
}

void PreferenceController::preferencesControllerDidEndCreateAccountSheet(PreferenceController *, bool success,
                                                                          const QString &login,
                                                                          const QString &password)
{
    // On failure or cancelling, the login stored before stays untouched.
    if (!success)
        return;
    prefsPreferenceController()->setValue(login, BRPrefsEmail);
    prefsPreferenceController()->setValue(password, BRPrefsPassword);
    // Refreshed after both values are stored, so that the panes show the new address together with
    // its password.
    refreshBoundControls();
}
