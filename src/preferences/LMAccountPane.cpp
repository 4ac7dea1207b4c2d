/*
 * Ties the log-in fields, and a check box for remembering them, to the shared preferences, which
 * hold the values between visits. An edit goes to the preferences when a field is left or Enter is
 * pressed, and refresh() brings the stored values back. The three account buttons do nothing here
 * but emit signals for the owner to act on.
 */
#include "preferences/LMAccountPane.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QLabel>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "helpers/LMLocalizedString.h"
#include "core/BRPreferences.h"
#include "core/BRPrefsKeys.h"

LMAccountPane::LMAccountPane(const QString &loginLabel, QWidget *parent)
    : LMPreferencePane(parent), m_login(new QLineEdit(this)), m_password(new QLineEdit(this))
{
    m_password->setEchoMode(QLineEdit::Password);
    // editingFinished comes on Enter or loss of focus, so half-typed text is not stored.
    connect(m_login, &QLineEdit::editingFinished, this,
            [this] { BRPreferences::preferences()->setValue(m_login->text(), BRPrefsEmail); });
    connect(m_password, &QLineEdit::editingFinished, this,
            [this] { BRPreferences::preferences()->setValue(m_password->text(), BRPrefsPassword); });
    auto *remember = new QCheckBox(LMLocalizedString(QStringLiteral("Remember my login")), this);
    bindCheckBox(remember, BRPrefsRememberUser);

    auto *create = new QPushButton(LMLocalizedString(QStringLiteral("Create Account…")), this);
    auto *edit = new QPushButton(LMLocalizedString(QStringLiteral("Edit Account…")), this);
    auto *lost = new QPushButton(LMLocalizedString(QStringLiteral("Lost Password…")), this);
    connect(create, &QPushButton::clicked, this, &LMAccountPane::createAccountRequested);
    connect(edit, &QPushButton::clicked, this, &LMAccountPane::editAccountRequested);
    connect(lost, &QPushButton::clicked, this, &LMAccountPane::lostPasswordRequested);

    auto *form = new QFormLayout;
    form->addRow(loginLabel, m_login);
    form->addRow(LMLocalizedString(QStringLiteral("Password:")), m_password);
    form->addRow(QString(), remember);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(create);
    buttons->addWidget(edit);
    buttons->addWidget(lost);
    buttons->addStretch();
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(note(LMLocalizedString(QStringLiteral("Your customer account at the lab. You need one to order."))));
    layout->addLayout(form);
    layout->addLayout(buttons);
    layout->addStretch();
}

void LMAccountPane::refresh()
{
    LMPreferencePane::refresh();
    BRPreferences *prefs = BRPreferences::preferences();
    // A field with the focus may hold text that editingFinished has not stored yet; refilling it
    // would wipe out what is being typed.
    if (!m_login->hasFocus())
        m_login->setText(prefs->keyValue(BRPrefsEmail).toString());
    if (!m_password->hasFocus())
        m_password->setText(prefs->keyValue(BRPrefsPassword).toString());
}

// The preferences are not changed here: clear() itself emits no editingFinished, and a later
// refresh() reads the stored values again.
void LMAccountPane::clearLogin()
{
    m_login->clear();
    m_password->clear();
}
