#pragma once

#include "helpers/LMConfiguration.h"

class BRPreferences;

// Answers the helper classes' configuration questions from the settings
// store (bundle keys, the two scrambling keys) and the localisation layer
// (current localisation, localized texts). Any thread may call it.
class BRPreferencesConfiguration : public LMConfiguration
{
public:
    explicit BRPreferencesConfiguration(const BRPreferences *preferences) : m_preferences(preferences) {}

    QVariant bundleKeyValue(const QString &key) const override;
    QString generalKey() const override;
    QString privateKey() const override;
    QString currentLocalization() const override;
    QString localizedString(const QString &key) const override;

private:
    const BRPreferences *m_preferences;
};
