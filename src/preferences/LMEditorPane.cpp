/*
 * Lets the user switch automatic saving on and set its interval in minutes, each stored as soon as
 * it changes.
 */
#include "preferences/LMEditorPane.h"

#include <QCheckBox>
#include <QSpinBox>

#include "helpers/LMLocalizedString.h"
#include "core/BRPreferences.h"
#include "core/BRPrefsKeys.h"

LMEditorPane::LMEditorPane(QWidget *parent) : LMPreferencePane(parent)
{
    auto *autosave = new QCheckBox(LMLocalizedString(QStringLiteral("Save photo books automatically")), this);
    bindCheckBox(autosave, BRPrefsAutoSaveEnabled);
    auto *interval = new QSpinBox(this);
    // Set before the value, since a spin box stops at 99 by default and would cut a stored 120.
    interval->setRange(1, 120);
    interval->setSuffix(QLatin1Char(' ') + LMLocalizedString(QStringLiteral("minutes")));
    interval->setValue(BRPreferences::preferences()->keyValue(BRPrefsAutoSaveInterval).toInt());
    // Connected after setValue(), so a stored 0, shown as 1, is not written back by opening the
    // pane.
    connect(interval, &QSpinBox::valueChanged, this,
            [](int value) { BRPreferences::preferences()->setValue(value, BRPrefsAutoSaveInterval); });
    layOutRow({autosave, interval});
}
