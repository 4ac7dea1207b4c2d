#pragma once

#include "order/LMOrderPage.h"

class QCheckBox;
class QLineEdit;

// The wizard's log-in page: e-mail address and password, remembering the
// log-in, and the links to a new account, a lost password and the terms.
class LMLoginPage : public LMOrderPage
{
    Q_OBJECT
public:
    explicit LMLoginPage(QWidget *parent = nullptr);

    QLineEdit *emailField() const { return m_email; }
    QLineEdit *passwordField() const { return m_password; }
    QCheckBox *rememberUser() const { return m_remember; }
    QLabel *statusField() const { return m_status; }
    QLabel *errorField() const { return m_error; }
    QPushButton *createAccountButton() const { return m_createAccount; }
    QPushButton *forgotPasswordButton() const { return m_forgotPassword; }
    QPushButton *termsButton() const { return m_terms; }

    // "Contacting Server..." with the spinner, the next button disabled; or idle.
    void setWorking(bool working);

private:
    QLineEdit *m_email;
    QLineEdit *m_password;
    QCheckBox *m_remember;
    QLabel *m_status;
    QLabel *m_error;
    QPushButton *m_createAccount;
    QPushButton *m_forgotPassword;
    QPushButton *m_terms;
};
