#pragma once

#include <QByteArray>
#include <QVariant>

#include <optional>

class Error;

// Property lists (XML or binary) to and from QVariant. Dictionaries become
// QVariantMap, arrays QVariantList, data QByteArray, dates QDateTime, integers
// qlonglong (or qulonglong), reals double, booleans bool.
namespace PropertyList {

// Deeper nesting of arrays and dictionaries than any file of ours holds is
// taken for damage; it would otherwise exhaust the stack.
constexpr int kMaximumDepth = 256;

std::optional<QVariant> fromData(const QByteArray &data, Error *error = nullptr);
std::optional<QVariant> fromFile(const QString &path, Error *error = nullptr);
QByteArray toXml(const QVariant &value);
QByteArray toBinary(const QVariant &value);

// Writes the XML form atomically: the old file stays intact until the new one is complete.
bool writeXmlFile(const QVariant &value, const QString &path, Error *error = nullptr);

} // namespace PropertyList
