/*
 * Escapes text for HTML: a quick scan returns text that needs nothing as it is, and otherwise one
 * pass builds the escaped copy.
 */
#include "order/LMHTMLText.h"

#include <algorithm>

namespace htmltext {

namespace {
// Has to list the same characters as the switch in escaped(): one missing here passes unescaped
// when the text holds no other listed character.
bool needsEscape(QChar c)
{
    switch (c.unicode()) {
    case u'&': case u'<': case u'>': case u'"': case u'\'': case u'{': return true;
    default: return false;
    }
}
} // namespace

QString escaped(const QString &text)
{
    // Most names and amounts hold nothing to escape: they are shared, not copied.
    if (std::none_of(text.cbegin(), text.cend(), needsEscape))
        return text;
    QString result;
    result.reserve(text.size() + text.size() / 8);
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'&': result += QLatin1String("&amp;"); break;
        case u'<': result += QLatin1String("&lt;"); break;
        case u'>': result += QLatin1String("&gt;"); break;
        case u'"': result += QLatin1String("&quot;"); break;
        case u'\'': result += QLatin1String("&apos;"); break;
        case u'{': result += QLatin1String("&#123;"); break;
        default: result += c;
        }
    }
    return result;
}

QString escapedLines(const QString &text)
{
    // Escaping comes first; the other way round the inserted break tags would be escaped too and
    // show as text.
    QString result = escaped(text);
    result.replace(u'\n', QLatin1String("<br/>"));
    return result;
}

} // namespace htmltext
