#pragma once

#include <QDialog>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The customer account sheet: the form that creates or edits the lab
// account. It only lays out its controls; PreferenceController fills, checks
// and sends them. Shown window-modal on its parent window. Main thread only.
class LMAccountSheet : public QDialog
{
    Q_OBJECT
public:
    explicit LMAccountSheet(QWidget *parent = nullptr);

    // Texts of the login and e-mail rows by login method.
    void setLoginLabels(const QString &loginLabel, bool separateEmail);
    // While the lab is being asked, the form cannot be changed.
    void setBusy(bool busy, const QString &status = {});
    // Every text field of the form (the required ones and the rest).
    QList<QLineEdit *> textFields() const;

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
    QLabel *m_loginLabel;
    QLabel *m_emailLabel;
    QLabel *m_stateLabel;
    QLabel *m_status;
    QWidget *m_content;
};
