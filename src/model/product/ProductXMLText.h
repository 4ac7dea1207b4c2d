#pragma once

#include <QString>

// The catalogue keeps attribute values as the XML wrote them; these turn them
// into plain text and back.
namespace productxmltext {
// Decodes the predefined and numeric character references.
QString unescaped(const QString &raw);
// Encodes "&", "<", ">", '"' and "'" for use inside an attribute value.
QString escaped(const QString &text);
} // namespace productxmltext
