#pragma once

#include <QVariant>

// Numbers read from attribute values as the design files write them: the
// leading number of a text ("12.5mm" reads 12.5), 0 when there is none.
namespace attributevalue {
double floatValue(const QVariant &value);
int intValue(const QVariant &value);
} // namespace attributevalue
