#pragma once

#include "preferences/LMPreferencePane.h"

class QLineEdit;

// The customer's log-in at the lab, and the buttons that open the account
// and lost-password sheets.
class LMAccountPane : public LMPreferencePane
{
    Q_OBJECT
public:
    // loginLabel names the log-in (e-mail address or user name).
    explicit LMAccountPane(const QString &loginLabel, QWidget *parent = nullptr);

    void refresh() override;
    // Empties the log-in fields (the log-in is not to be remembered).
    void clearLogin();

signals:
    void createAccountRequested();
    void editAccountRequested();
    void lostPasswordRequested();

private:
    QLineEdit *m_login = nullptr;
    QLineEdit *m_password = nullptr;
};
