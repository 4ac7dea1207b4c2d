#include "platform/Format.h"

#include <QStringList>

#include <cstdio>

namespace platform {

namespace {

struct Spec
{
    QString flags;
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

QString pad(const QString &text, const Spec &spec)
{
    if (spec.width <= text.size())
        return text;
    const bool left = spec.flags.contains(u'-');
    return left ? text.leftJustified(spec.width) : text.rightJustified(spec.width);
}

QByteArray cFormat(const Spec &spec, const char *length, char conversion)
{
    QByteArray f = "%" + spec.flags.toLatin1();
    if (spec.width >= 0)
        f += QByteArray::number(spec.width);
    if (spec.precision >= 0)
        f += '.' + QByteArray::number(spec.precision);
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
    QByteArray big(n + 1, '\0');
    std::snprintf(big.data(), size_t(big.size()), format.constData(), value);
    return QString::fromLatin1(big.constData(), n);
}

QString formatOne(const Spec &spec, const QVariant &arg)
{
    const char c = spec.conversion.toLatin1();
    switch (c) {
    case '@':
        return pad(describe(arg), spec);
    case 's': {
        QString text = arg.toString();
        if (spec.precision >= 0)
            text.truncate(spec.precision);
        return pad(text, spec);
    }
    case 'c': {
        const QString text = arg.typeId() == QMetaType::QString ? arg.toString().left(1)
                                                                 : QString(QChar(arg.toInt()));
        return pad(text, spec);
    }
    case 'd':
    case 'i':
        return cPrint(cFormat(spec, "ll", 'd'), arg.toLongLong());
    case 'u':
    case 'x':
    case 'X':
    case 'o':
        return cPrint(cFormat(spec, "ll", c), unsignedValue(arg, spec.length));
    case 'p':
        return pad(QStringLiteral("0x") + QString::number(arg.toULongLong(), 16), spec);
    case 'f':
    case 'F':
    case 'e':
    case 'E':
    case 'g':
    case 'G':
    case 'a':
    case 'A':
        return cPrint(cFormat(spec, "", c), arg.toDouble());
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
        return describe(QVariant(QVariantList(value.toList())));
    case QMetaType::QVariantMap: {
        const QVariantMap map = value.toMap();
        QStringList items;
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            items << QStringLiteral("    %1 = %2;").arg(it.key(), describe(it.value()));
        return QStringLiteral("{\n") + items.join(u'\n') + QStringLiteral("\n}");
    }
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
        Spec spec;
        while (i < n && QStringLiteral("-+ #0'").contains(format.at(i)))
            spec.flags += format.at(i++);
        spec.flags.remove(u'\'');
        if (i < n && format.at(i) == u'*') {
            spec.width = takeArg().toInt();
            if (spec.width < 0) {
                spec.flags += u'-';
                spec.width = -spec.width;
            }
            ++i;
        } else {
            qsizetype w = i;
            while (i < n && format.at(i).isDigit())
                ++i;
            if (i > w)
                spec.width = format.mid(w, i - w).toInt();
        }
        if (i < n && format.at(i) == u'.') {
            ++i;
            if (i < n && format.at(i) == u'*') {
                spec.precision = takeArg().toInt();
                ++i;
            } else {
                qsizetype p = i;
                while (i < n && format.at(i).isDigit())
                    ++i;
                spec.precision = format.mid(p, i - p).toInt();
            }
        }
        while (i < n && isLengthModifier(format.at(i)))
            spec.length += format.at(i++);
        if (i >= n) {
            out += format.mid(start);
            break;
        }
        spec.conversion = format.at(i);
        if (!QStringLiteral("@sdiuxXocpfFeEgGaAC").contains(spec.conversion)) {
            out += format.mid(start, i - start + 1);
            continue;
        }
        if (spec.conversion == u'C')
            spec.conversion = u'c';
        missing = false;
        const QVariant arg = takeArg();
        if (!missing)
            out += formatOne(spec, arg);
    }
    return out;
}

} // namespace platform
