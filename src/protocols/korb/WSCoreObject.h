#pragma once

#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

// The values the SOAP serializer understands beyond plain strings and numbers.
//
// A record is a QVariantMap of its fields plus three serializer entries: its
// type ("m:TSession"), its namespace ("" writes an empty default namespace)
// and its field order (the fields are written in that order; others are not
// written).
//
// A special value is a QVariantMap with a value, an optional type and the
// element name: no type writes a plain element, the type "nil" writes
// xsi:nil="true", any other type is written as xsi:type.
//
// A named array is a QVariantList whose first entry is the element name and
// whose further entries are records: the element is written once per record
// with no wrapper, and not at all when there are none.
namespace WSCoreObject {

inline const QString RecordTypeKey = QStringLiteral("__WSRecordType");
inline const QString RecordNamespaceKey = QStringLiteral("__WSRecordNamespaceURI");
inline const QString RecordFieldOrderKey = QStringLiteral("__WSRecordParameterOrder");

inline const QString SpecialValueKey = QStringLiteral("SpecialTypeValueIdentifier");
inline const QString SpecialTypeKey = QStringLiteral("SpecialTypeTypeIdentifier");
inline const QString SpecialNameKey = QStringLiteral("SpecialTypeNameIdentifier");
inline const QString NilType = QStringLiteral("nil");

// Stores under name a special value; a null type leaves the type out.
void addSpecialValue(const QVariant &value, const QString &type, const QString &name, QVariantMap &node);
// Stores under name a named array of the records.
void addNamedArray(const QVariantList &records, const QString &name, QVariantMap &node);

// The null object of a decoded reply and of nil special values.
QVariant null();
bool isNull(const QVariant &value);
bool isSpecialValue(const QVariantMap &map);

} // namespace WSCoreObject
