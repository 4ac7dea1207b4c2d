/*
 * Reads bundle and user settings through the shared BRPreferences object, asking it afresh on each
 * call and keeping nothing here.
 */
#include "app/AppControllerSupport.h"

#include "helpers/LMExtensions.h"
#include "helpers/LMLocalizedString.h"
#include "core/BRBundleKeys.h"
#include "core/BRPreferences.h"

namespace appsupport {

QVariant bundleValue(const QString &key)
{
    return BRPreferences::preferences()->bundlekeyValue(key);
}

bool hasBundleKey(const QString &key)
{
    return BRPreferences::preferences()->hasBundleKey(key);
}

bool bundleBool(const QString &key)
{
    return BRPreferences::preferences()->bundleBoolValue(key);
}

QString bundleString(const QString &key)
{
    const QVariant value = bundleValue(key);
    return value.isValid() ? value.toString() : QString();
}

QVariant userValue(const QString &key)
{
    return BRPreferences::preferences()->keyValue(key);
}

bool userBool(const QString &key)
{
    const QVariant value = userValue(key);
    // QVariant::toBool counts any text as true unless it is empty, "0" or "false", so a stored
    // "no" would read as on; texts therefore go through extensions::boolValue.
    if (value.typeId() == QMetaType::QString)
        return extensions::boolValue(value.toString());
    return value.toBool();
}

QString localized(const QString &key)
{
    return LMLocalizedString(key);
}

bool cartEnabled()
{
    return !bundleBool(BRBundleDisableShoppingCart);
}

} // namespace appsupport
