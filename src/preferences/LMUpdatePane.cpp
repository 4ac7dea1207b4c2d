/*
 * Maps one stored integer, the update interval, onto two controls: a check box for whether to
 * check and a menu for how often. loadInterval goes from the preference to the controls,
 * updateIntervalChanged from the controls to the preference.
 */
#include "preferences/LMUpdatePane.h"

#include <QCheckBox>
#include <QComboBox>

#include "helpers/LMLocalizedString.h"
#include "core/BRPreferences.h"
#include "core/BRPrefsKeys.h"

LMUpdatePane::LMUpdatePane(QWidget *parent)
    : LMPreferencePane(parent),
      m_checkForUpdates(new QCheckBox(LMLocalizedString(QStringLiteral("Check for updates automatically")), this)),
      m_updateInterval(new QComboBox(this))
{
    // Tags as the update check reads them; 3 (never) is the check box.
    m_updateInterval->addItem(LMLocalizedString(QStringLiteral("Daily")), 0);
    m_updateInterval->addItem(LMLocalizedString(QStringLiteral("Weekly")), 1);
    m_updateInterval->addItem(LMLocalizedString(QStringLiteral("Monthly")), 2);
    // clicked and activated report user actions, not changes made by code, so loadInterval can set
    // both controls without storing anything.
    connect(m_checkForUpdates, &QCheckBox::clicked, this, &LMUpdatePane::updateIntervalChanged);
    connect(m_updateInterval, &QComboBox::activated, this, &LMUpdatePane::updateIntervalChanged);
    layOutRow({m_checkForUpdates, m_updateInterval});
}

void LMUpdatePane::loadInterval()
{
    const int interval = BRPreferences::preferences()->keyValue(BRPrefsUpdateCheckInterval).toInt();
    const bool never = interval == UpdateIntervalNever;
    m_checkForUpdates->setChecked(!never);
    m_updateInterval->setEnabled(!never);
    if (!never) {
        // A tag without a menu entry gives -1; the menu then keeps its current entry while the box
        // is checked.
        const int index = m_updateInterval->findData(interval);
        if (index >= 0)
            m_updateInterval->setCurrentIndex(index);
    }
}

void LMUpdatePane::updateIntervalChanged()
{
    BRPreferences *prefs = BRPreferences::preferences();
    if (!m_checkForUpdates->isChecked()) {
        m_updateInterval->setEnabled(false);
        prefs->setValue(UpdateIntervalNever, BRPrefsUpdateCheckInterval);
        return;
    }
    m_updateInterval->setEnabled(true);
    // The menu keeps its entry while disabled: with Weekly chosen, unchecking stores 3 and
    // checking again stores 1.
    prefs->setValue(m_updateInterval->currentData().toInt(), BRPrefsUpdateCheckInterval);
}
