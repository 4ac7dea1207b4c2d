#include "images/LMSourcesController.h"

#include "helpers/LMConfiguration.h"
#include "helpers/LMExtensions.h"

namespace {
const QString kConfigurableKeySourcesController = QStringLiteral("configurable");
const QString kNameKey = QStringLiteral("name");
const QString kTitleKey = QStringLiteral("title");
const QString kTypeKey = QStringLiteral("type");
const QString kLibraryTypeSourcesController = QStringLiteral("library");
const QString kOtherType = QStringLiteral("other");

// Settings may hold booleans as text, read the system's one way.
bool boolValueSourcesController(const QVariant &value)
{
    return value.typeId() == QMetaType::QString ? extensions::boolValue(value.toString()) : value.toBool();
}
} // namespace

QVariantList LMSourcesController::arrangeObjects(const QVariantList &entries) const
{
    // 1. Two lists, shown one after the other.
    QVariantList first, second;
    // 2. Leave out disabled entries; libraries and other sources go first.
    for (const QVariant &value : entries) {
        QVariantMap entry = value.toMap();
        if (entry.contains(kConfigurableKeySourcesController) && !boolValueSourcesController(entry.value(kConfigurableKeySourcesController)))
            continue;
        entry.insert(kTitleKey, LMConfiguration::shared()->localizedString(entry.value(kNameKey).toString()));
        const QString type = entry.value(kTypeKey).toString();
        if (type == kLibraryTypeSourcesController)
            first.prepend(entry);
        else if (type == kOtherType || !entry.contains(kTypeKey))
            first.append(entry);
        else
            second.append(entry);
    }
    // 3. Hand back both lists, the first before the second.
    return first + second;
}
