#pragma once

#include <QDialog>
#include <QHash>
#include <QSet>
#include <QVariantMap>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The customer account sheet: the form that creates or edits the lab
// account. It lays out and reads its own controls; PreferenceController
// fetches what they offer, checks them against the rules and sends them. Shown window-modal on its parent window. Main thread only.
class LMAccountSheet : public QDialog
{
    Q_OBJECT
public:
    // Keys of the user data the lab sends and takes.
    static inline const QString SalutationKey = QStringLiteral("salutation");
    static inline const QString FirstnameKey = QStringLiteral("firstname");
    static inline const QString LastnameKey = QStringLiteral("lastname");
    static inline const QString StreetKey = QStringLiteral("street");
    static inline const QString PhoneNumberKey = QStringLiteral("phoneNumber");
    static inline const QString ZipKey = QStringLiteral("zip");
    static inline const QString CityKey = QStringLiteral("city");
    static inline const QString StateProvinceKey = QStringLiteral("state_province");
    static inline const QString CompanyNameKey = QStringLiteral("company_name");
    static inline const QString SecQuestionKey = QStringLiteral("sec_question");
    static inline const QString SecAnswerKey = QStringLiteral("sec_answer");
    static inline const QString AcceptsNewsletterKey = QStringLiteral("accepts_newsletter");
    static inline const QString IsoCountryKey = QStringLiteral("iso_country");
    static inline const QString CountryKey = QStringLiteral("country");

    explicit LMAccountSheet(QWidget *parent = nullptr);

    // Texts of the login and e-mail rows by login method.
    void setLoginLabels(const QString &loginLabel, bool separateEmail);
    // While the lab is being asked, the form cannot be changed.
    void setBusy(bool busy, const QString &status = {});
    // Every text field of the form (the required ones and the rest).
    QList<QLineEdit *> textFields() const;
    // Empties the form for a new account.
    void clearForm();
    // Whether every required field is filled; withEmail: the e-mail address too.
    bool hasRequiredFields(bool withEmail) const;

    // The country pop-up offers these countries (code -> the lab's name) by
    // code, each named in the interface language; localeIDs (code -> locale
    // identifier such as "de_CH") name a country more exactly than its code.
    void showCountries(const QVariantMap &countries, const QHash<QString, QString> &localeIDs = {});
    // The code of the chosen country; empty for none.
    QString chosenCountryCode() const;
    // Selects the country shown with this title, or the one the lab names so
    // (the lab's user data and address cards may carry either).
    void selectCountryByTitle(const QString &title);
    // A country with subdivisions offers them in a pop-up, else a text field.
    void showSubdivisions(const QVariantMap &subdivisions);
    // The state field takes the code of the subdivision chosen in the pop-up.
    void takeChosenState();

    // Shows the lab's user data (not the log-in); countryTitle names its country.
    void fillFromUserData(const QVariantMap &userData, const QString &countryTitle);
    // The user data the form holds; the login is the e-mail address, or is
    // sent as the user name. countries (code -> name) gives the country's code.
    // A field the lab filled and the customer did not touch goes back as the
    // lab sent it, never empty (a value the form could not show included).
    QVariantMap userData(const QVariantMap &countries, bool loginIsEmail, bool loginIsUsername) const;
    // Selects the salutation with this text; one the list lacks (the lab's
    // "Frau" on English screens) is added as it stands, so that it is shown
    // and sent back unchanged. An empty text selects none.
    void selectSalutation(const QString &text);

    // The codes of a code -> name map, case-insensitively by code.
    static QStringList sortedCodes(const QVariantMap &map);

    QComboBox *salutation;
    QLineEdit *login;
    QLineEdit *email;
    QLineEdit *password;
    QLineEdit *passwordConfirm;
    QLineEdit *company;
    QLineEdit *firstname;
    QLineEdit *lastname;
    QLineEdit *street;
    QLineEdit *zip;
    QLineEdit *city;
    QLineEdit *state;
    QComboBox *stateButton;
    QLineEdit *phonenumber;
    QLineEdit *secQuestion;
    QLineEdit *secAnswer;
    QGroupBox *secBox;
    QLabel *secImage;
    QComboBox *countries;
    QCheckBox *acceptsNewsletter;
    QPushButton *openAddressBook;
    QPushButton *saveButton;
    QPushButton *cancelButton;

signals:
    void saveRequested();
    void cancelRequested();
    void addressBookRequested();
    void countryChosen();
    void stateChosen();

protected:
    // Escape and the close box cancel through the controller, which reports the end.
    void reject() override;

private:
    // The customer changed the field of this user data key.
    void touch(const QString &key) { m_touchedKeys.insert(key); }

    int m_ownSalutations = 0;
    QVariantMap m_labUserData;
    QVariantMap m_labCountryNames; // code -> the lab's name
    QSet<QString> m_touchedKeys;
    QLabel *m_loginLabel;
    QLabel *m_emailLabel;
    QLabel *m_stateLabel;
    QLabel *m_status;
    QWidget *m_content;
};
