#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <optional>

class LMAccountSheet;
class LMProtocolWork;
class PreferenceController;
class PreferenceControllerDelegate;
class PreferenceControllerHost;
class QLineEdit;
class QWidget;
class TMSProtocol;

// The customer account sheet's exchanges with the lab: the country lists and
// address rules it offers, creating and editing the account, and the card it
// can be filled from. Each exchange runs on the Preferences controller's
// protocol work; the delegate hears how a sheet ended in that controller's
// name. Main thread only.
class LMAccountSheetController : public QObject
{
    Q_OBJECT
public:
    enum class LoginMethod { EMail, Username, Unknown };

    // controller owns this controller, work and the window; host may be null.
    LMAccountSheetController(PreferenceController *controller, PreferenceControllerHost *host, LMProtocolWork *work);

    // The sheet belongs on the Preferences window; it is made when first asked for.
    void buildSheet(QWidget *window);
    // A new window: the extended country list is fetched again, the region
    // rules are read again, and nothing may be saved yet.
    void resetForWindow();
    LMAccountSheet *sheet() const;
    LoginMethod loginMethod() const;
    // The login field's label: the host's, else after the login method.
    QString loginLabel() const;

    PreferenceControllerDelegate *delegate() const { return m_delegate; }
    void setDelegate(PreferenceControllerDelegate *delegate) { m_delegate = delegate; }
    bool allowSavingUserAccount() const { return m_allowSavingUserAccount; }
    void updateAllowSavingUserAccount(bool showAlerts);
    bool canEditEmailAddress() const;
    void editAccount();
    void selectUserFromAddressBook();
    void createAccount();
    void runCreateAccountSheetForWindow(QWidget *parent, PreferenceControllerDelegate *delegate);
    void cancelAccount();
    void saveAccount();
    std::optional<QVariantMap> runSelectUserFromAddressBookForWindow(QWidget *parent);
    bool isUpdateMode() const { return m_updateMode; }
    void setCardFileChooser(std::function<QString(QWidget *)> chooser) { m_cardFileChooser = std::move(chooser); }

    QVariantMap regionValidationInformation() const { return m_regionValidationInformation; }
    std::optional<QVariantMap> extendedCountryList() const { return m_extendedCountryList; }
    void setRegionValidationInformation(const QVariantMap &rules) { m_regionValidationInformation = rules; }
    QVariantMap validationInfoForSelectedCountry() const;
    void loadRegionValidationInformation();
    bool checkValidation(const QVariantMap &rule, QLineEdit *field, bool setErrorInUI);
    void fillInCountries(const QVariantMap &countryList);
    void addressStateChanged();
    void addressCountryChanged();

signals:
    void allowSavingUserAccountChanged();

private:
    struct CountryLists;

    TMSProtocol *protocol() const;
    bool isBusy() const;
    QVariantMap loginDictionary(LoginMethod method) const;
    bool showWebPageInsteadOfSheet(const QString &bundleKey);
    void makeSheet();
    void prepareAccountSheet();
    void beginAccountSheet(QWidget *parent);
    void endAccountSheet(bool success, const QString &login, const QString &password);
    void fillSheetFromUserData(const QVariantMap &userData);
    void applyCountryLists(const CountryLists &lists);
    void applySubdivisions(const QVariantMap &subdivisions);
    void selectCountryByTitle(const QString &title);
    QString chosenCountryCode() const;
    QVariantMap userDataFromSheet(LoginMethod method) const;
    bool passesCoarseCheck(const QVariantMap &userData) const;
    bool checkRequiredFields(LoginMethod method) const;
    bool checkAddressRules();
    std::optional<QString> failedLengthLimit() const;
    void failCheck(const QString &title, const QString &message, const QString &button, bool showAlerts);
    void reportToDelegate(bool success, const QString &login, const QString &password);
    void setAccountSheetBusy(bool busy);

    PreferenceController *m_controller;
    PreferenceControllerHost *m_host;
    LMProtocolWork *m_work;

    QWidget *m_window = nullptr;
    LMAccountSheet *m_accountSheet = nullptr;
    PreferenceControllerDelegate *m_delegate = nullptr;
    bool m_updateMode = false;
    bool m_allowSavingUserAccount = false;
    QVariantMap m_countryList;
    bool m_countryListLoaded = false;
    std::optional<QVariantMap> m_extendedCountryList;
    QHash<QString, QVariantMap> m_subdivisions;
    QVariantMap m_regionValidationInformation;

    std::function<QString(QWidget *)> m_cardFileChooser;
};
