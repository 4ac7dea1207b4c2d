/*
 * Expands printf-style templates against a list of variant values. formatv scans the template from
 * left to right, copies plain text, collects each directive's parts and hands them with the next
 * value to formatOne. There numbers go through snprintf by way of cFormat and cPrint, while text,
 * characters and pointers become a QString that pad widens. describe supplies the text for "%@"
 * and calls itself for the contents of lists and maps.
 */
#include "platform/Format.h"

#include <QStringList>

#include <cstdio>

namespace platform {

namespace {

struct Directive
{
    QString flags;
    // -1 means not given: cFormat then leaves the number out, and pad returns the text as it is.
    int width = -1;
    int precision = -1;
    QString length;
    QChar conversion;
};

// A negative value under an unsigned conversion prints as the C library
// would print it for the argument width the length modifier names (int
// without one); callers passing wider values keep them whole otherwise.
quint64 unsignedValue(const QVariant &arg, const QString &length)
{
    const qlonglong value = arg.toLongLong();
    // A ULongLong above the signed maximum turns negative in value, so the type test is what keeps
    // it whole. An int of -1 gives 255 with "hh", 65535 with "h" and 4294967295 without a
    // modifier.
    if (value >= 0 || arg.typeId() == QMetaType::ULongLong || arg.typeId() == QMetaType::ULong)
        return arg.toULongLong();
    if (length == QLatin1String("hh"))
        return quint8(value);
    if (length == QLatin1String("h"))
        return quint16(value);
    if (length.isEmpty())
        return quint32(value);
    return quint64(value);
}

bool isLengthModifier(QChar c)
{
    return c == u'h' || c == u'l' || c == u'q' || c == u'L' || c == u'z' || c == u't' || c == u'j';
}

QString pad(const QString &text, const Directive &directive)
{
    if (directive.width <= text.size())
        return text;
    const bool left = directive.flags.contains(u'-');
    return left ? text.leftJustified(directive.width) : text.rightJustified(directive.width);
}

// The length passed in must match the C type given to cPrint, "ll" for 64-bit integers and empty
// for double, whatever modifier the template had. Flag "-", width 8, precision 3 and 'd' give
// "%-8.3lld".
QByteArray cFormat(const Directive &directive, const char *length, char conversion)
{
    QByteArray f = "%" + directive.flags.toLatin1();
    if (directive.width >= 0)
        f += QByteArray::number(directive.width);
    if (directive.precision >= 0)
        f += '.' + QByteArray::number(directive.precision);
    return f + length + conversion;
}

// The C library's own formatting, so rounding matches printf exactly.
template <typename T>
QString cPrint(const QByteArray &format, T value)
{
    char buffer[512];
    const int n = std::snprintf(buffer, sizeof buffer, format.constData(), value);
    if (n < int(sizeof buffer))
        return QString::fromLatin1(buffer, n < 0 ? 0 : n);
    // snprintf returns the full length even when it cuts the output, so a second pass with one
    // more byte for the terminator fits everything.
    QByteArray big(n + 1, '\0');
    std::snprintf(big.data(), size_t(big.size()), format.constData(), value);
    return QString::fromLatin1(big.constData(), n);
}

QString formatOne(const Directive &directive, const QVariant &arg)
{
    const char c = directive.conversion.toLatin1();
    switch (c) {
    case '@':
        return pad(describe(arg), directive);
    case 's': {
        QString text = arg.toString();
        // Precision counts QString's UTF-16 units, not bytes: "%.3s" turns "abcdef" into "abc".
        if (directive.precision >= 0)
            text.truncate(directive.precision);
        return pad(text, directive);
    }
    case 'c': {
        // A string gives its first character; any other value is read as a character code, so 65
        // prints "A".
        const QString text = arg.typeId() == QMetaType::QString ? arg.toString().left(1)
                                                                 : QString(QChar(arg.toInt()));
        return pad(text, directive);
    }
    case 'd':
    case 'i':
        return cPrint(cFormat(directive, "ll", 'd'), arg.toLongLong());
    case 'u':
    case 'x':
    case 'X':
    case 'o':
        return cPrint(cFormat(directive, "ll", c), unsignedValue(arg, directive.length));
    case 'p':
        return pad(QStringLiteral("0x") + QString::number(arg.toULongLong(), 16), directive);
    case 'f':
    case 'F':
    case 'e':
    case 'E':
    case 'g':
    case 'G':
    case 'a':
    case 'A':
        return cPrint(cFormat(directive, "", c), arg.toDouble());
    default:
        return {};
    }
}

} // namespace

QString describe(const QVariant &value)
{
    if (!value.isValid())
        return QStringLiteral("(null)");
    switch (value.typeId()) {
    case QMetaType::QVariantList: {
        QStringList items;
        for (const QVariant &item : value.toList())
            items << QStringLiteral("    ") + describe(item);
        return QStringLiteral("(\n") + items.join(QStringLiteral(",\n")) + QStringLiteral("\n)");
    }
    case QMetaType::QStringList:
        // Converted so that string lists share the list layout above.
        return describe(QVariant(QVariantList(value.toList())));
    case QMetaType::QVariantMap: {
        const QVariantMap map = value.toMap();
        QStringList items;
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            items << QStringLiteral("    %1 = %2;").arg(it.key(), describe(it.value()));
        return QStringLiteral("{\n") + items.join(u'\n') + QStringLiteral("\n}");
    }
    // Handled here because QVariant's own text for a bool would be "true" or "false".
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case QMetaType::QByteArray:
        return QStringLiteral("<") + QString::fromLatin1(value.toByteArray().toHex()) + QStringLiteral(">");
    case QMetaType::QDateTime:
        return value.toDateTime().toString(Qt::ISODate);
    default:
        return value.toString();
    }
}

QString formatv(const QString &format, const QVariantList &args)
{
    QString out;
    out.reserve(format.size() + 16 * args.size());
    qsizetype next = 0;
    const qsizetype n = format.size();
    bool missing = false;
    // Star widths, star precisions and values draw on the same list in template order, so "%*.*f"
    // takes width, precision, then the number.
    auto takeArg = [&]() -> QVariant {
        if (next < args.size())
            return args.at(next++);
        missing = true;
        return {};
    };

    for (qsizetype i = 0; i < n; ++i) {
        const QChar ch = format.at(i);
        if (ch != u'%') {
            out += ch;
            continue;
        }
        const qsizetype start = i++;
        if (i < n && format.at(i) == u'%') {
            out += u'%';
            continue;
        }
        Directive directive;
        // Flags are read before the width, so in "%08d" the 0 is a flag and the 8 the width.
        while (i < n && QStringLiteral("-+ #0'").contains(format.at(i)))
            directive.flags += format.at(i++);
        directive.flags.remove(u'\'');
        if (i < n && format.at(i) == u'*') {
            directive.width = takeArg().toInt();
            // As in C, a negative star width means left-justify: -6 becomes flag "-" and width 6.
            if (directive.width < 0) {
                directive.flags += u'-';
                directive.width = -directive.width;
            }
            ++i;
        } else {
            qsizetype w = i;
            while (i < n && format.at(i).isDigit())
                ++i;
            if (i > w)
                directive.width = format.mid(w, i - w).toInt();
        }
        if (i < n && format.at(i) == u'.') {
            ++i;
            if (i < n && format.at(i) == u'*') {
                directive.precision = takeArg().toInt();
                ++i;
            } else {
                qsizetype p = i;
                while (i < n && format.at(i).isDigit())
                    ++i;
                // A dot without digits yields an empty string, which toInt reads as precision 0,
                // as in C.
                directive.precision = format.mid(p, i - p).toInt();
            }
        }
        while (i < n && isLengthModifier(format.at(i)))
            directive.length += format.at(i++);
        // The template ended inside a directive, so its text is kept from the percent sign on:
        // "50%" stays "50%".
        if (i >= n) {
            out += format.mid(start);
            break;
        }
        directive.conversion = format.at(i);
        // An unknown conversion is copied as written and takes no value, so later directives keep
        // theirs.
        if (!QStringLiteral("@sdiuxXocpfFeEgGaAC").contains(directive.conversion)) {
            out += format.mid(start, i - start + 1);
            continue;
        }
        if (directive.conversion == u'C')
            directive.conversion = u'c';
        // Cleared so the test below concerns this value alone. It also tells an absent argument
        // from an invalid QVariant that was passed, which "%@" prints as "(null)".
        missing = false;
        const QVariant arg = takeArg();
        if (!missing)
            out += formatOne(directive, arg);
    }
    return out;
}

} // namespace platform
