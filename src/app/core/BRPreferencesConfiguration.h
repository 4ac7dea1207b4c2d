#pragma once

#include "HelperClasses/LMConfiguration.h"

class BRPreferences;

// Answers the helper classes' configuration questions from the settings
// store: bundle keys and the two scrambling keys. The localisation answers
// stay those of LMConfiguration until the localisation layer supplies its own.
// Any thread may call it.
class BRPreferencesConfiguration : public LMConfiguration
{
public:
    explicit BRPreferencesConfiguration(const BRPreferences *preferences) : m_preferences(preferences) {}

    QVariant bundleKeyValue(const QString &key) const override;
    QString generalKey() const override;
    QString privateKey() const override;

private:
    const BRPreferences *m_preferences;
};
