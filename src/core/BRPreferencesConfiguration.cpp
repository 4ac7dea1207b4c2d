/*
 * Forwards each configuration question to one call and keeps no state: bundle keys and the two
 * encryption keys come from the BRPreferences given at construction, which has to outlive this
 * object, localisation and texts from the shared LMLocale.
 */
#include "core/BRPreferencesConfiguration.h"

#include "core/BRPreferences.h"
#include "core/LMLocale.h"

QVariant BRPreferencesConfiguration::bundleKeyValue(const QString &key) const
{
    return m_preferences->bundlekeyValue(key);
}

QString BRPreferencesConfiguration::generalKey() const
{
    return m_preferences->BR_encryptionKey();
}

QString BRPreferencesConfiguration::privateKey() const
{
    return m_preferences->BR_privateEncryptionKey();
}

QString BRPreferencesConfiguration::currentLocalization() const
{
    return LMLocale::sharedLocale()->currentLocalization();
}

QString BRPreferencesConfiguration::localizedString(const QString &key) const
{
    return LMLocale::sharedLocale()->localizedString(key);
}
