#pragma once

#include <QByteArray>
#include <QString>
#include <QVariantMap>

#include <optional>

class Error;

// Old-style ".strings" files: `"key" = "value";` pairs with /* */ and //
// comments, escapes \n \t \r \" \\ \' \UXXXX (and octal \NNN), and unquoted
// keys or values made of letters, digits, '_', '.', '-', '/', ':' and '$'.
// The text is UTF-8, or UTF-16 (either byte order) when it starts with a BOM;
// a UTF-8 BOM is skipped. A later pair replaces an earlier one with the same key.
// Any thread may call these.
namespace StringsFile {

// Values are QStrings. Fails (empty optional, *error filled with the line
// number) on a syntax error or text that is not valid in its encoding.
std::optional<QVariantMap> fromData(const QByteArray &data, Error *error = nullptr);
std::optional<QVariantMap> fromFile(const QString &path, Error *error = nullptr);

// The error domain of parse and read failures.
inline const QString ErrorDomain = QStringLiteral("StringsFileErrorDomain");

} // namespace StringsFile
