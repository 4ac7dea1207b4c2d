/*
 * Turns XML attribute text into plain text and back. unescaped() scans the text once and hands
 * what stands between "&" and ";" to decodeReference(), whose empty answer means that the text
 * stays as written.
 */
#include "model/product/ProductXMLText.h"

namespace productxmltext {
namespace {
QString decodeReference(const QString &name)
{
    if (name == QLatin1String("amp"))
        return QStringLiteral("&");
    if (name == QLatin1String("lt"))
        return QStringLiteral("<");
    if (name == QLatin1String("gt"))
        return QStringLiteral(">");
    if (name == QLatin1String("quot"))
        return QStringLiteral("\"");
    if (name == QLatin1String("apos"))
        return QStringLiteral("'");
    if (name.startsWith(u'#')) {
        bool ok = false;
        // "#x41" and "#65" both give 65, the letter A.
        const uint code = name.startsWith(QLatin1String("#x")) || name.startsWith(QLatin1String("#X"))
                              ? name.mid(2).toUInt(&ok, 16)
                              : name.mid(1).toUInt(&ok, 10);
        if (ok && code > 0 && code <= 0x10FFFF)
            return QString::fromUcs4(reinterpret_cast<const char32_t *>(&code), 1);
    }
    return {};
}
} // namespace

QString unescaped(const QString &raw)
{
    if (!raw.contains(u'&'))
        return raw;
    QString text;
    text.reserve(raw.size());
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const qsizetype end = raw.at(i) == u'&' ? raw.indexOf(u';', i) : -1;
        const QString decoded = end > i ? decodeReference(raw.mid(i + 1, end - i - 1)) : QString();
        // Only the "&" is copied and the scan resumes right behind it: in "a&b&amp;c" the name
        // "b&amp" is unknown, yet the later "&amp;" is still decoded.
        if (decoded.isEmpty()) {
            text += raw.at(i);
            continue;
        }
        text += decoded;
        // Decoded text is not scanned again: "&amp;lt;" becomes "&lt;", not "<".
        i = end;
    }
    return text;
}

QString escaped(const QString &text)
{
    QString raw = text.toHtmlEscaped(); // &, <, >, "
    // Must follow toHtmlEscaped(), which would escape the "&" of "&apos;" again.
    raw.replace(u'\'', QLatin1String("&apos;"));
    return raw;
}

} // namespace productxmltext
