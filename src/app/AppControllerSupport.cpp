#include "app/AppControllerSupport.h"

#include "HelperClasses/LMExtensions.h"
#include "HelperClasses/LMLocalizedString.h"
#include "app/core/BRBundleKeys.h"
#include "app/core/BRPreferences.h"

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
