/*
 * Turns two lists of settings entries into the picture sources in use, in list order. Source
 * classes must be registered first, since an entry finds its class by name alone. An entry then
 * has to pass its enabled flag, the class lookup and its link to another class before the class's
 * function hands out the instance. The pointers returned are borrowed; nothing here deletes them.
 */
#include "images/LMImageProviderFactory.h"

#include "helpers/LMLog.h"
#include "helpers/LMExtensions.h"
#include "core/BRBundleKeys.h"
#include "core/BRPreferences.h"
#include "core/BRPrefsKeys.h"
#include "images/LMFilePathConverter.h"
#include "images/LMImageProvider.h"

#include <QSet>

namespace {
const QString kClassKey = QStringLiteral("class");
const QString kEnabledKey = QStringLiteral("enabled");
const QString kEnabledStateFollowsClassKey = QStringLiteral("enabledStateFollowsClass");
const QString kConfigurableKey = QStringLiteral("configurable");


// Settings may hold booleans as text, read the system's one way.
bool boolValue(const QVariant &value)
{
    return value.typeId() == QMetaType::QString ? extensions::boolValue(value.toString()) : value.toBool();
}

bool isNo(const QVariant &value)
{
    // A missing value is not a no: an edition entry without "configurable" is left out of the
    // fixed entries.
    return value.isValid() && !boolValue(value);
}
} // namespace

LMImageProviderFactory *LMImageProviderFactory::defaultFactory()
{
    static LMImageProviderFactory factory;
    return &factory;
}

void LMImageProviderFactory::registerProviderClass(const QString &className, const ProviderClass &providerClass)
{
    // Registering a name again replaces its earlier functions.
    m_classes.insert(className, providerClass);
}

void LMImageProviderFactory::unregisterProviderClass(const QString &className)
{
    m_classes.remove(className);
}

QList<LMImageProvider *> LMImageProviderFactory::availableProviders()
{
    BRPreferences *preferences = BRPreferences::preferences();
    return availableProviders(preferences->keyValue(BRPrefsAvailableProviders).toList(),
                              preferences->bundlekeyValue(BRBundleAvailableProviders).toList());
}

QList<LMImageProvider *> LMImageProviderFactory::availableProviders(const QVariantList &userEntries,
                                                                    const QVariantList &bundleEntries)
{
    // 1. Add the edition's fixed entries.
    QVariantList entries = userEntries;
    for (const QVariant &entry : bundleEntries) {
        // Fixed entries go behind the user's, so they can follow a class that the user enabled,
        // but not the reverse.
        if (isNo(entry.toMap().value(kConfigurableKey)))
            entries.append(entry);
    }
    // 2. Each class serves once.
    QSet<QString> usedClasses;
    QList<LMImageProvider *> result;
    // 3. Make the enabled providers.
    for (const QVariant &value : std::as_const(entries)) {
        const QVariantMap entry = value.toMap();
        const QString className = entry.value(kClassKey).toString();
        // A missing "enabled" reads as false and skips the entry.
        if (!boolValue(entry.value(kEnabledKey)))
            continue;
        const auto found = m_classes.constFind(className);
        if (found == m_classes.constEnd()) {
            LMLogError("provider %@ can not resolve its class", entry);
            continue;
        }
        // The followed class must already have given a provider in this run: an entry for B that
        // follows A is dropped when A is disabled, unregistered, without an instance or listed
        // after B.
        if (entry.contains(kEnabledStateFollowsClassKey)
            && !usedClasses.contains(entry.value(kEnabledStateFollowsClassKey).toString()))
            continue;
        LMImageProvider *provider = found->provider ? found->provider() : nullptr;
        if (!provider)
            continue;
        result.append(provider);
        usedClasses.insert(className);
        const QString libraryPath = found->libraryPath ? found->libraryPath() : QString();
        if (!libraryPath.isEmpty())
            LMFilePathConverter::relaxCanLoadImageForPath(libraryPath);
    }
    // 4. Say which providers serve.
    QVariantList described;
    for (LMImageProvider *provider : std::as_const(result))
        described.append(provider->attributes());
    LMLogDebug("using providers: %@", described);
    return result;
}
