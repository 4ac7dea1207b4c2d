/*
 * Offers the log level as a list and the log file as a check box, both kept in BRPreferences. The
 * level is read once, while the pane is built, and written whenever the user picks a row.
 */
#include "preferences/LMDebugPane.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QVBoxLayout>

#include "helpers/LMLocalizedString.h"
#include "helpers/LMLog.h"
#include "core/BRPreferences.h"
#include "core/BRPrefsKeys.h"

LMDebugPane::LMDebugPane(QWidget *parent) : LMPreferencePane(parent)
{
    BRPreferences *prefs = BRPreferences::preferences();
    auto *level = new QComboBox(this);
    // Relies on the levels being consecutive integers from Error up to Trace.
    for (int value = LMLog::Error; value <= LMLog::Trace; ++value)
        level->addItem(LMLog::stringForLogLevel(value), value);
    // Looked up by value, not by row; a stored level outside the list gives -1 and leaves nothing
    // selected.
    level->setCurrentIndex(level->findData(prefs->keyValue(BRPrefsLogLevel).toInt()));
    connect(level, &QComboBox::activated, this,
            [level] { BRPreferences::preferences()->setValue(level->currentData().toInt(), BRPrefsLogLevel); });
    auto *toFile = new QCheckBox(LMLocalizedString(QStringLiteral("Write the log to a file")), this);
    bindCheckBox(toFile, BRPrefsLogToFile);
    auto *form = new QFormLayout;
    form->addRow(LMLocalizedString(QStringLiteral("Log level:")), level);
    form->addRow(QString(), toFile);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addStretch();
}
