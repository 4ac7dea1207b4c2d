/*
 * Builds a small window with two text fields and two buttons. Each field shows the value of one
 * key in a shared defaults domain and stores what the tester types under that key, while the
 * buttons only write a line to the console. The constructor opens the defaults first, then builds
 * the window and last sets its title, since each step uses what the one before it made.
 */
#include "core/LMTestWindowController.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>
#include <QtDebug>

#include "BuildSettings.h"
#include "platform/UserDefaults.h"

namespace {
const QString kWindowTitle = QStringLiteral("Houston...");
}

LMTestWindowController::LMTestWindowController()
    : m_defaults(std::make_unique<UserDefaults>(QString::fromLatin1(buildsettings::companyDomain)))
{
    m_defaults->registerDefaults({{TestScenarioNameKey, QStringLiteral("empty")},
                                  {TestKey, QStringLiteral("no test")}});
    loadWindow();
    windowDidLoad();
}

// Defaulted here, where QWidget and UserDefaults are complete types: the header only declares
// them, and unique_ptr can't delete an incomplete type.
LMTestWindowController::~LMTestWindowController() = default;

QWidget *LMTestWindowController::window() const
{
    return m_window.get();
}

void LMTestWindowController::showWindow()
{
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

void LMTestWindowController::beginInstrumentation()
{
    qInfo("instrumentation disabled");
}

void LMTestWindowController::endInstrumentation()
{
    qInfo("instrumentation disabled");
}

void LMTestWindowController::windowDidLoad()
{
    m_window->setWindowTitle(kWindowTitle);
}

void LMTestWindowController::loadWindow()
{
    m_window = std::make_unique<QWidget>();
    auto *scenario = new QLineEdit;
    auto *test = new QLineEdit;
    bindField(scenario, TestScenarioNameKey);
    bindField(test, TestKey);

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Test scenario:"), scenario);
    form->addRow(QStringLiteral("Test:"), test);

    auto *begin = new QPushButton(QStringLiteral("Begin Instrumentation"));
    auto *end = new QPushButton(QStringLiteral("End Instrumentation"));
    QObject::connect(begin, &QPushButton::clicked, m_window.get(), [this] { beginInstrumentation(); });
    QObject::connect(end, &QPushButton::clicked, m_window.get(), [this] { endInstrumentation(); });
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(begin);
    buttons->addWidget(end);

    auto *layout = new QVBoxLayout(m_window.get());
    layout->addLayout(form);
    layout->addLayout(buttons);
}

// Shows the domain's value and writes every edit at once.
void LMTestWindowController::bindField(QLineEdit *field, const QString &key)
{
    field->setObjectName(key);
    field->setText(m_defaults->value(key).toString());
    // textEdited reports typing but not setText(), so filling the field writes nothing back. The
    // lambda uses m_defaults, which outlives the window's fields because it is declared before
    // m_window and so destroyed after it.
    QObject::connect(field, &QLineEdit::textEdited, field,
                     [this, key](const QString &text) { m_defaults->setValue(key, text); });
}
