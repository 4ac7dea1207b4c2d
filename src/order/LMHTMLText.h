#pragma once

#include <QString>

// Text put into our own HTML pages. Every outside value (names, addresses,
// IDs, e-mail, money texts) goes through here, so that it shows literally:
// no markup of its own, and no "{...}" that a later placeholder replacement
// could mistake for one of the template's. Any thread.
namespace htmltext {

// The five XML entities (& < > " ') and every "{" as "&#123;".
QString escaped(const QString &text);
// escaped(), then every line feed as "<br/>".
QString escapedLines(const QString &text);

} // namespace htmltext
