/*
 * Shows the stored picture sources as check boxes and writes the list back when the user changes a
 * selection. The stored list goes into an array controller, the view is bound to that controller's
 * objects and selection, and a change signal from the controller leads back to the preferences.
 * bindProviders has to run once after construction; until then the pane is empty.
 */
#include "preferences/LMSourcesPane.h"

#include <QLabel>
#include <QVBoxLayout>

#include "helpers/LMLocalizedString.h"
#include "preferences/LMProvidersArrayController.h"
#include "chrome/LMButtonsView.h"
#include "core/BRPreferences.h"
#include "core/BRPrefsKeys.h"

LMSourcesPane::LMSourcesPane(QWidget *parent)
    : LMPreferencePane(parent), m_providersController(new LMProvidersArrayController(this)),
      m_providersView(new LMButtonsView(this))
{
    // The check boxes take their width from the view when they are made.
    m_providersView->setMinimumSize(330, 160);
    m_providersView->resize(330, 160);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(note(LMLocalizedString(QStringLiteral("Show pictures from these sources:"))));
    layout->addWidget(m_providersView, 1);
}

void LMSourcesPane::bindProviders()
{
    m_providersView->setDisplayMode(LMButtonsView::CheckBoxList);
    m_providersController->setContent(BRPreferences::preferences()->keyValue(BRPrefsAvailableProviders).toList());
    m_providersView->bind(QString::fromLatin1(LMButtonsView::ButtonsBinding), m_providersController, "arrangedObjects");
    m_providersView->bind(QString::fromLatin1(LMButtonsView::SelectionIndexesBinding), m_providersController,
                          "selectionIndexes");
    // Connected last, so that filling the controller and binding the view above cannot write the
    // preference.
    connect(m_providersController, &LMProvidersArrayController::selectionEnabledChanged, this,
            &LMSourcesPane::providersSelectionEnabledChanged);
}

void LMSourcesPane::providersSelectionEnabledChanged()
{
    // With no source selected nothing is stored, and the preference keeps its previous list.
    if (m_providersController->selectionIndexes().isEmpty())
        return;
    const QVariantList arranged = m_providersController->arrangedObjects();
    BRPreferences::preferences()->setValue(QVariantList(arranged), BRPrefsAvailableProviders);
}
