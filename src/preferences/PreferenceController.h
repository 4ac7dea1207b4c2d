#pragma once

#include <QCheckBox>
#include <QLineEdit>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

#include "preferences/PreferenceControllerDelegate.h"

class Error;
class LMAccountPane;
class LMAccountSheet;
class LMAccountSheetController;
class LMButtonsView;
class LMLostPasswordController;
class LMLostPasswordSheet;
class LMPreferencePane;
class LMProtocolWork;
class LMProvidersArrayController;
class LMRegionPane;
class LMSelectLocaleWindow;
class LMSourcesPane;
class LMUpdatePane;
class PreferenceControllerHost;
class QAction;
class QComboBox;
class QDialog;
class QStackedWidget;
class QToolBar;
class QWidget;
class TMSProtocol;

// The Preferences window, which shows one pane at a time (each pane is its
// own class), and the customer account and lost-password sheets that the
// account pane and the order wizard open (each run by its own controller).
// Every exchange with the lab runs through the lab protocol on a worker
// thread; the sheets show that they wait and are finished on the main
// thread. Main thread only.
class PreferenceController : public QObject, public PreferenceControllerDelegate
{
    Q_OBJECT
    Q_PROPERTY(bool allowSavingUserAccount READ allowSavingUserAccount NOTIFY allowSavingUserAccountChanged)
public:
    // Pane identifiers, in toolbar order.
    static inline const QString AccountPane = QStringLiteral("account");
    static inline const QString AppearancePane = QStringLiteral("appearance");
    static inline const QString SourcesPane = QStringLiteral("sources");
    static inline const QString UpdatePane = QStringLiteral("update");
    static inline const QString EditorPane = QStringLiteral("editor");
    static inline const QString RegionPane = QStringLiteral("region");
    static inline const QString DebugPane = QStringLiteral("debug");
    // The lab's error code for a wrong security answer.
    static constexpr int WrongSecurityAnswerCode = 80;

    // host may be null (no photo books, log-in by e-mail address); not owned.
    explicit PreferenceController(PreferenceControllerHost *host = nullptr, QObject *parent = nullptr);
    ~PreferenceController() override;

    // --- Window and panes ---
    // Builds the window; protocol null: the shared protocol controller's. Not owned.
    void awakeFromNib(TMSProtocol *protocol = nullptr);
    QDialog *window() const { return m_window; }
    void showPreferences();
    void changeToolbarItem(const QString &identifier);
    QString selectedPane() const;
    QStringList toolbarDefaultItemIdentifiers() const;
    QStringList toolbarSelectableItemIdentifiers() const { return toolbarDefaultItemIdentifiers(); }
    QToolBar *toolbar() const { return m_toolbar; }
    // The pane of an identifier; null when the window has none.
    QWidget *pane(const QString &identifier) const;
    void commitPreferenceChanges();
    void windowDidBecomeKey();
    void windowDidResignKey();
    void windowWillClose();
    QCheckBox *checkForUpdatesBox() const;
    QComboBox *updateIntervalMenu() const;
    LMProvidersArrayController *providersController() const;
    LMButtonsView *providersView() const;

    // --- Customer account sheets ---
    PreferenceControllerDelegate *delegate() const;
    // Not owned: the delegate must outlive the sheet it opened.
    void setDelegate(PreferenceControllerDelegate *delegate);
    bool allowSavingUserAccount() const;
    // Runs the sheet's checks; with showAlerts the first failure is explained.
    void updateAllowSavingUserAccount(bool showAlerts);
    bool canEditEmailAddress() const;
    void editAccount();
    void selectUserFromAddressBook();
    void createAccount();
    // Opens the sheet in create mode, window-modal on parent, and returns at
    // once; the delegate learns how it ended (also when it could not open).
    void runCreateAccountSheetForWindow(QWidget *parent, PreferenceControllerDelegate *delegate);
    void cancelAccount();
    void saveAccount();
    // The controller's own report: a new account's login is stored.
    void preferencesControllerDidEndCreateAccountSheet(PreferenceController *controller, bool success,
                                                       const QString &login, const QString &password) override;
    // The customer's own card, read from a vCard file the customer chooses.
    std::optional<QVariantMap> runSelectUserFromAddressBookForWindow(QWidget *parent);
    LMAccountSheet *accountSheet() const;
    bool isUpdateMode() const;

    // --- Region address rules and country lists ---
    QVariantMap regionValidationInformation() const;
    // The lab's extended country list, fetched with the first country list and kept.
    std::optional<QVariantMap> extendedCountryList() const;
    void setRegionValidationInformation(const QVariantMap &rules);
    // The rules of the chosen country; empty when none is chosen or none match.
    QVariantMap validationInfoForSelectedCountry() const;
    void loadRegionValidationInformation();
    bool checkValidation(const QVariantMap &rule, QLineEdit *field, bool setErrorInUI);
    // Fills the country pop-up from the lab's list (code -> name).
    void fillInCountries(const QVariantMap &countryList);
    void addressStateChanged();
    // The chosen country changed: its subdivisions replace the old ones.
    void addressCountryChanged();

    // --- Lost password ---
    void runLostMyPasswordSheetForWindow(QWidget *parent);
    void requestNewPassword();
    void requestNewPasswordWithoutGUI();
    void cancelSecurityQuestion();
    void lostMyPassword();
    LMLostPasswordSheet *lostPasswordSheet() const;

    // --- Interface language ---
    // Fills the country and language pop-ups and selects the current choice.
    void setupRegion();
    // Applies a changed choice; a change offers the restart.
    void checkSelectedRegion();
    // The first-start language window, run modally; window is ignored.
    void runSelectLocaleForWindow(QWidget *window);
    void localeSelectedAction();
    QComboBox *localeCountryMenu() const;
    QComboBox *localeLanguageMenu() const;
    LMSelectLocaleWindow *localeWindow() const { return m_localeWindow.get(); }

    // --- Tests and the demo ---
    // Whether an exchange with the lab is running.
    bool isBusy() const;
    void waitForProtocolWork();
    void setUrlOpener(std::function<void(const QUrl &)> opener) { m_urlOpener = std::move(opener); }
    // Answers the chosen vCard file, or the empty text for none.
    void setCardFileChooser(std::function<QString(QWidget *)> chooser);
    // The pane of the interface language (filled by the localisation).
    QWidget *regionPane() const { return pane(RegionPane); }

    // --- For the sheets' controllers ---
    // The lab protocol, once the window is built. Not owned.
    TMSProtocol *protocol() const { return m_protocol; }
    // Opens an address through the opener (the browser, or a test's).
    void openUrl(const QUrl &url) const;

signals:
    void allowSavingUserAccountChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildWindow();
    QAction *toolbarItem(const QString &identifier);
    void refreshBoundControls();

    PreferenceControllerHost *m_host = nullptr;
    TMSProtocol *m_protocol = nullptr;
    LMProtocolWork *m_work = nullptr;
    // Children; their finishing steps go with the work before them.
    LMAccountSheetController *m_accountSheets = nullptr;
    LMLostPasswordController *m_passwordSheets = nullptr;

    QDialog *m_window = nullptr;
    QToolBar *m_toolbar = nullptr;
    QStackedWidget *m_tabView = nullptr;
    QHash<QString, LMPreferencePane *> m_panes;
    QHash<QString, QAction *> m_toolbarItems;
    // Without a cart the account pane is gone.
    QPointer<LMAccountPane> m_accountPane;
    LMSourcesPane *m_sourcesPane = nullptr;
    LMUpdatePane *m_updatePane = nullptr;
    LMRegionPane *m_regionPane = nullptr;

    std::unique_ptr<LMSelectLocaleWindow> m_localeWindow;

    std::function<void(const QUrl &)> m_urlOpener;
};
