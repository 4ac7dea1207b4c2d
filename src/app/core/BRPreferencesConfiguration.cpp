/*
 * Forwards three lookups to the BRPreferences given at construction, which is not owned and must
 * outlive this object.
 */
#include "app/core/BRPreferencesConfiguration.h"

#include "app/core/BRPreferences.h"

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
