/*
 * Builds a modal dialog with a heading, an empty slot for a borrowed widget and one confirm
 * button. A caller lends its widget with insertView, runs the dialog and fetches the widget back
 * with takeView; in between, the widget is a child of the dialog and would be destroyed with it. A
 * click on the button just emits localeSelected, so whoever receives the signal has to end the
 * run.
 */
#include "preferences/LMSelectLocaleWindow.h"

#include <QDialogButtonBox>
#include <QFont>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "helpers/LMLocalizedString.h"

namespace {
const QString kWindowTitle = QStringLiteral("Select Language");
const QString kHeading = QStringLiteral("Welcome");
const QString kSelectButton = QStringLiteral("OK");
} // namespace

LMSelectLocaleWindow::LMSelectLocaleWindow(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("selectLocaleWindow"));
    setWindowTitle(LMLocalizedString(kWindowTitle));
    setModal(true);
    // The question has one way out: the button.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);

    // The borrowed pane brings its own margins; heading and button line up with them.
    auto *heading = new QLabel(LMLocalizedString(kHeading), this);
    QFont headingFont = heading->font();
    headingFont.setBold(true);
    headingFont.setPointSizeF(headingFont.pointSizeF() * 1.3);
    heading->setFont(headingFont);
    heading->setContentsMargins(20, 18, 20, 0);

    auto *buttons = new QDialogButtonBox(this);
    buttons->setContentsMargins(20, 0, 20, 16);
    m_selectButton = buttons->addButton(LMLocalizedString(kSelectButton), QDialogButtonBox::AcceptRole);
    m_selectButton->setDefault(true);
    // The button box's accepted() is not wired to accept(), so a click alone leaves the dialog
    // open.
    connect(m_selectButton, &QPushButton::clicked, this, &LMSelectLocaleWindow::localeSelected);

    // Made without a parent; addLayout below hands it to the outer layout.
    m_content = new QVBoxLayout;
    m_content->setContentsMargins(0, 0, 0, 0);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(heading);
    layout->addLayout(m_content);
    layout->addWidget(buttons);
    setMinimumWidth(440);
}

void LMSelectLocaleWindow::insertView(QWidget *view)
{
    m_content->insertWidget(0, view);
    view->show();
}

void LMSelectLocaleWindow::takeView(QWidget *view)
{
    m_content->removeWidget(view);
    // removeWidget drops the layout entry but leaves the view a child of the dialog, so the parent
    // has to be cleared as well.
    view->setParent(nullptr);
}
