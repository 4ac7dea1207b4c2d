/*
 * Builds and recognises the map and list shapes that carry typed elements, repeated records and
 * nil inside a QVariant tree.
 */
#include "protocols/korb/WSCoreObject.h"

namespace WSCoreObject {

void addSpecialValue(const QVariant &value, const QString &type, const QString &name, QVariantMap &node)
{
    QVariantMap special{{SpecialValueKey, value}, {SpecialNameKey, name}};
    // Tests for null, not empty: an empty but non-null type is stored as an entry.
    if (!type.isNull())
        special.insert(SpecialTypeKey, type);
    node.insert(name, special);
}

void addNamedArray(const QVariantList &records, const QString &name, QVariantMap &node)
{
    QVariantList array{name};
    array += records;
    node.insert(name, array);
}

QVariant null()
{
    return QVariant::fromValue(nullptr);
}

bool isNull(const QVariant &value)
{
    return value.typeId() == QMetaType::Nullptr;
}

bool isSpecialValue(const QVariantMap &map)
{
    return map.contains(SpecialValueKey) && map.contains(SpecialNameKey);
}

} // namespace WSCoreObject
