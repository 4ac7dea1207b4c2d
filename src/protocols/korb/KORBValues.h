#pragma once

#include <QString>
#include <QUrl>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <algorithm>
#include <cmath>

// Reading the values of KORB replies and shop models, which arrive typed or
// as text, and whose repeated fields arrive as a lone record when they occur
// once. Any thread.
namespace korbvalues {

inline bool isMap(const QVariant &value)
{
    return value.typeId() == QMetaType::QVariantMap;
}

inline bool isList(const QVariant &value)
{
    return value.typeId() == QMetaType::QVariantList;
}

// A list-valued field: a list as it is, a lone record as a list of one, anything else as empty.
inline QVariantList listOf(const QVariant &value)
{
    if (isList(value))
        return value.toList();
    if (isMap(value))
        return QVariantList{value};
    return {};
}

// A number cut to a whole one; beyond the range the nearest end, not a number 0.
inline qlonglong wholeNumberOf(double number)
{
    if (std::isnan(number))
        return 0;
    return qlonglong(std::clamp(number, -9.2e18, 9.2e18));
}

// A value read as a whole number: numbers and their texts alike; anything else is 0.
inline qlonglong wholeNumber(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::LongLong:
    case QMetaType::Int:
    case QMetaType::ULongLong:
    case QMetaType::UInt:
    case QMetaType::Bool:
        return value.toLongLong();
    case QMetaType::Double:
    case QMetaType::Float:
        return wholeNumberOf(value.toDouble());
    case QMetaType::QString:
        return wholeNumberOf(value.toString().trimmed().toDouble());
    default:
        return 0;
    }
}

// Only an http or https address with a host is handed to the exchange or the browser.
inline bool isWebAddress(const QUrl &url)
{
    return url.isValid() && !url.host().isEmpty()
           && (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"));
}

// A value as XML text (records as elements, lists as items, nulls as
// "(null)"), so that the log masking finds the secrets in it.
// The lab's name of a paper type as the catalogue names it. The catalogue's
// names are localization keys in braces, which no lab knows: glossy is
// "glossy", matte (spelt "matt" or "matte") is "matt", any other key goes
// without its braces.
inline QString paperTypeText(const QString &paperType)
{
    QString name = paperType;
    if (name.size() > 2 && name.startsWith(u'{') && name.endsWith(u'}'))
        name = name.mid(1, name.size() - 2);
    if (name == QLatin1String("matte"))
        return QStringLiteral("matt");
    return name;
}

inline QString text(const QVariant &value)
{
    if (isMap(value)) {
        const QVariantMap record = value.toMap();
        QString xml;
        for (auto it = record.constBegin(); it != record.constEnd(); ++it)
            xml += QStringLiteral("<%1>%2</%1>").arg(it.key(), text(*it));
        return xml;
    }
    if (isList(value)) {
        QString xml;
        for (const QVariant &entry : value.toList())
            xml += QStringLiteral("<item>%1</item>").arg(text(entry));
        return xml;
    }
    return value.typeId() == QMetaType::Nullptr ? QStringLiteral("(null)") : value.toString();
}

} // namespace korbvalues
