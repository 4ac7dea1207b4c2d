#pragma once

#include <QString>
#include <QVariant>

// What the helper classes need of the settings store and the localisation
// layer, which sit above them. The settings store registers itself at
// start-up; until then (and in tests that register nothing) the defaults
// below answer: no bundle keys, the built-in keys, the bundle's first
// preferred localisation.
class LMConfiguration
{
public:
    virtual ~LMConfiguration() = default;

    static LMConfiguration *shared();
    // Registers the live configuration; null restores the defaults. Not owned.
    static void setShared(LMConfiguration *configuration);

    virtual QVariant bundleKeyValue(const QString &key) const;
    virtual QString generalKey() const;
    virtual QString privateKey() const;
    // The interface localisation in use, e.g. "English" or "de".
    virtual QString currentLocalization() const;
    // The edition's localized text for key; the key itself when untranslated.
    virtual QString localizedString(const QString &key) const;
};
