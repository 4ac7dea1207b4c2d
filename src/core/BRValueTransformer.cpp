/*
 * Answers whether a setting is a non-empty text or list, with the mode chosen at construction
 * deciding which of the two checks transformedValue runs. A separate registry, shared by all
 * threads behind one mutex, hands out instances by name.
 */
#include "core/BRValueTransformer.h"

#include <mutex>

#include <QHash>
#include <QStringList>

namespace {
std::mutex g_registryMutex;
QHash<QString, std::shared_ptr<BRValueTransformer>> g_registry;
} // namespace

QVariant BRValueTransformer::transformedValue(const QVariant &value) const
{
    // An unset setting stays distinct from an empty one: invalid in, invalid out, never false.
    if (!value.isValid())
        return {};
    switch (m_mode) {
    case StringNotEmpty:
        return transformedValueForStringNotEmpty(value);
    case ArrayNotEmpty:
        return transformedValueForArrayNotEmpty(value);
    default:
        return {};
    }
}

QVariant BRValueTransformer::transformedValueForStringNotEmpty(const QVariant &value) const
{
    // The type must match exactly; the number 5 gives an invalid result although QVariant could
    // turn it into text.
    if (value.typeId() != QMetaType::QString)
        return {};
    return !value.toString().isEmpty();
}

QVariant BRValueTransformer::transformedValueForArrayNotEmpty(const QVariant &value) const
{
    if (value.typeId() == QMetaType::QVariantList)
        return !value.toList().isEmpty();
    if (value.typeId() == QMetaType::QStringList)
        return !value.toStringList().isEmpty();
    return {};
}

void BRValueTransformer::setValueTransformer(std::shared_ptr<BRValueTransformer> transformer, const QString &name)
{
    std::lock_guard lock(g_registryMutex);
    if (transformer)
        g_registry.insert(name, std::move(transformer));
    else
        g_registry.remove(name);
}

std::shared_ptr<BRValueTransformer> BRValueTransformer::valueTransformerForName(const QString &name)
{
    std::lock_guard lock(g_registryMutex);
    // The caller shares ownership, so its transformer survives a later removal of the name. An
    // unknown name gives null.
    return g_registry.value(name);
}
