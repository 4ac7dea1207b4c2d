/*
 * Builds the log-in form, a row of link buttons, a status line and an error label on top of
 * LMOrderPage, and switches the page between idle and working. No button is connected and no input
 * is checked here; other code reaches the widgets through the accessors and brackets a server
 * request with setWorking(true) and setWorking(false).
 */
#include "order/LMLoginPage.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

LMLoginPage::LMLoginPage(QWidget *parent)
    : LMOrderPage(QStringLiteral("Log In"), QStringLiteral("Log in with your customer account to order."), parent)
{
    QFormLayout *form = addForm();
    m_email = new QLineEdit(this);
    m_password = new QLineEdit(this);
    m_password->setEchoMode(QLineEdit::Password);
    form->addRow(localized(QStringLiteral("E-mail address:")), m_email);
    form->addRow(localized(QStringLiteral("Password:")), m_password);
    m_remember = new QCheckBox(localized(QStringLiteral("Remember my log-in")), this);
    form->addRow(QString(), m_remember);

    auto *links = new QHBoxLayout;
    m_createAccount = new QPushButton(localized(QStringLiteral("Create Account...")), this);
    m_forgotPassword = new QPushButton(localized(QStringLiteral("Forgot Password...")), this);
    m_terms = new QPushButton(localized(QStringLiteral("Terms and Conditions")), this);
    links->addWidget(m_createAccount);
    links->addWidget(m_forgotPassword);
    links->addWidget(m_terms);
    links->addStretch(1);
    content()->addLayout(links);

    m_status = plainLabel(this, localized(QStringLiteral("Contacting Server...")));
    // Hidden until setWorking(true) shows it.
    m_status->hide();
    content()->addWidget(m_status);
    m_error = addFieldMessage();
    content()->addStretch(1);
}

void LMLoginPage::setWorking(bool working)
{
    setSpinning(working);
    nextButton()->setEnabled(!working);
    // The text is set again on each call, so any other message put into the status field is
    // replaced, even when the page goes idle.
    m_status->setText(localized(QStringLiteral("Contacting Server...")));
    m_status->setVisible(working);
}
