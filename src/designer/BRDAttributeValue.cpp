/*
 * Reads numbers from attribute values that may be typed numbers or text. Numeric types are
 * converted directly; everything else goes through its text, of which only the leading number
 * counts, so "12.5mm" gives 12.5 and text without one gives 0.
 */
#include "designer/BRDAttributeValue.h"

#include <QLocale>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <limits>

namespace attributevalue {

namespace {
bool isNumber(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Float:
    case QMetaType::Double:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Bool:
        return true;
    default:
        return false;
    }
}
} // namespace

double floatValue(const QVariant &value)
{
    if (isNumber(value))
        return value.toDouble();
    static const QRegularExpression leading(
        QStringLiteral("^\\s*([+-]?(?:\\d+\\.?\\d*|\\.\\d+)(?:[eE][+-]?\\d+)?)"));
    const QRegularExpressionMatch match = leading.match(value.toString());
    if (!match.hasMatch())
        return 0.0;
    const double number = QLocale::c().toDouble(match.captured(1));
    return std::isfinite(number) ? number : 0.0;
}

int intValue(const QVariant &value)
{
    if (isNumber(value)) {
        // The fraction is cut off, so 3.9 gives 3. NaN and infinity are sorted out first, and the
        // clamp keeps the cast within the range of int: 3e9 becomes 2147483647.
        const double number = value.toDouble();
        if (!std::isfinite(number))
            return 0;
        return int(std::clamp(number, double(std::numeric_limits<int>::min()), double(std::numeric_limits<int>::max())));
    }
    // Only digits are taken, no exponent: "1e3" is 1 here but 1000 in floatValue.
    static const QRegularExpression leading(QStringLiteral("^\\s*([+-]?\\d+)"));
    const QRegularExpressionMatch match = leading.match(value.toString());
    if (!match.hasMatch())
        return 0;
    bool ok = false;
    const qlonglong number = match.captured(1).toLongLong(&ok);
    // Too many digits even for 64 bits; the sign decides which limit is returned.
    if (!ok)
        return match.captured(1).startsWith(QLatin1Char('-')) ? std::numeric_limits<int>::min()
                                                             : std::numeric_limits<int>::max();
    return int(std::clamp<qlonglong>(number, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

} // namespace attributevalue
