/*
 * Converts between user-visible or stored text and values: numbers, dates, sizes, durations,
 * colours, points, Base64 data and link paths. Number texts follow the user's locale, while unit
 * names and the currency symbol come from the shared configuration. The parsers report unusable
 * input in different ways: an empty optional, a default tint, zero coordinates or the unchanged
 * path. Callers must know which one applies.
 */
#include "helpers/LMExtensions.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <cctype>
#include <cerrno>
#include <cmath>
#include <iterator>

#include "helpers/LMConfiguration.h"
#include "helpers/LMLog.h"

namespace extensions {

namespace {
const QString kCurrencySymbolKey = QStringLiteral("Currency Symbol");
const char *const kByteUnits[] = {"Byte", "KB", "MB", "GB", "TB"};
// Ends the walk through links that point at each other in a circle.
constexpr int kMaxAliasHops = 32;

QString localized(const QString &key)
{
    return LMConfiguration::shared()->localizedString(key);
}

QLocale userLocale()
{
    // Grouping is off in both directions: 1234 is written without a separator, and a typed text
    // that contains one is refused.
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator | QLocale::RejectGroupSeparator);
    return locale;
}

// Reads the leading hexadecimal digits of text; empty when there are none.
std::optional<uint> leadingHex(const QString &text)
{
    // Characters outside Latin-1 become 0 here and so end the run of digits. The cast matters
    // because isxdigit() is undefined for negative values.
    int digits = 0;
    while (digits < text.size() && std::isxdigit(static_cast<unsigned char>(text.at(digits).toLatin1())))
        ++digits;
    if (digits == 0)
        return std::nullopt;
    bool ok = false;
    const uint value = text.left(digits).toUInt(&ok, 16);
    return ok ? std::optional<uint>(value) : std::nullopt;
}

// Reads two digits as a fraction of 255, so "80" gives 128/255, about 0.502. An unreadable or
// missing pair counts as 0.
double hexPair(const QString &text, int at)
{
    bool ok = false;
    const uint value = text.mid(at, 2).toUInt(&ok, 16);
    return ok ? value / 255.0 : 0.0;
}

int base64Value(char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}
} // namespace

// Formats the absolute value with the maximum number of decimals, cuts surplus zeros, then adds
// the prefix and suffix for the sign. With 0 to 1 decimals, 3.0 becomes "3.0", then "3." and
// finally "3", as the bare decimal point goes too.
QString NumberFormatter::stringFromNumber(double value) const
{
    const QLocale locale = userLocale();
    const int decimals = usesDecimalSeparator ? maximumFractionDigits : 0;
    QString digits = locale.toString(std::fabs(value), 'f', decimals);
    if (decimals > minimumFractionDigits) {
        const QString point = locale.decimalPoint();
        int keep = digits.size();
        const int pointAt = digits.lastIndexOf(point);
        const int minimumEnd = pointAt + point.size() + minimumFractionDigits;
        while (keep > minimumEnd && digits.at(keep - 1) == u'0')
            --keep;
        if (minimumFractionDigits == 0 && keep == pointAt + point.size())
            keep = pointAt;
        digits.truncate(keep);
    }
    // The sign is judged on the rounded digits: -0.04 with one decimal shows as zero and gets the
    // positive affixes.
    const bool negative = value < 0 && locale.toDouble(digits) != 0.0;
    return negative ? negativePrefix + digits + negativeSuffix : positivePrefix + digits + positiveSuffix;
}

std::optional<double> NumberFormatter::numberFromString(const QString &text) const
{
    const QString trimmed = text.trimmed();
    // Affixes are compared without their outer spaces, so the suffix " EUR" accepts both "5 EUR"
    // and "5EUR". The size check keeps prefix and suffix from claiming the same characters.
    const auto between = [&trimmed](const QString &prefix, const QString &suffix) -> std::optional<QString> {
        const QString p = prefix.trimmed(), s = suffix.trimmed();
        if (trimmed.size() < p.size() + s.size() || !trimmed.startsWith(p) || !trimmed.endsWith(s))
            return std::nullopt;
        return trimmed.mid(p.size(), trimmed.size() - p.size() - s.size()).trimmed();
    };
    const QLocale locale = userLocale();
    double sign = -1.0;
    // The negative form is tried first, because an empty positive prefix would match negative
    // texts as well. An empty negativePrefix turns this attempt off, and the text is then read as
    // positive.
    std::optional<QString> digits = negativePrefix.isEmpty() ? std::nullopt : between(negativePrefix, negativeSuffix);
    if (!digits) {
        sign = 1.0;
        digits = between(positivePrefix, positiveSuffix);
    }
    // A sign left after the affixes are removed is refused: with the prefix "-", "--5" leaves "-5"
    // and does not turn into 5.
    if (!digits || digits->isEmpty() || digits->startsWith(locale.negativeSign())
        || digits->startsWith(locale.positiveSign())
        || (!usesDecimalSeparator && digits->contains(locale.decimalPoint())))
        return std::nullopt;
    bool ok = false;
    const double value = sign * locale.toDouble(*digits, &ok);
    // Both limits are inclusive and apply to the signed value.
    if (!ok || (minimum && value < *minimum) || (maximum && value > *maximum))
        return std::nullopt;
    return value;
}

NumberFormatter currencyFormatter()
{
    const QString symbol = localized(kCurrencySymbolKey);
    NumberFormatter f;
    // Equal limits keep both decimals, so 5 is shown with two zeros.
    f.minimumFractionDigits = f.maximumFractionDigits = 2;
    f.positiveSuffix = f.negativeSuffix = u' ' + symbol;
    return f;
}

NumberFormatter formatterWithMin(int min, int maxLimit)
{
    NumberFormatter f;
    // Makes the formatter write whole numbers and refuse typed text with a decimal point.
    f.usesDecimalSeparator = false;
    f.minimum = min;
    f.maximum = maxLimit;
    return f;
}

NumberFormatter shortFloatFormatter()
{
    NumberFormatter f;
    f.maximumFractionDigits = 1;
    return f;
}

QString mediumDateString(const QDateTime &dateTime)
{
    return onlyDateString(dateTime.date()) + u' ' + QLocale().toString(dateTime.time(), QLocale::ShortFormat);
}

QString onlyDateString(const QDate &date)
{
    // Qt has no medium style: the long form without the weekday and with short month names.
    QString format = QLocale().dateFormat(QLocale::LongFormat);
    // Takes the punctuation and spaces after the weekday along: "dddd, MMMM d, yyyy" becomes "MMMM
    // d, yyyy", and the next step shortens the month.
    static const QRegularExpression weekday(QStringLiteral("d{4}[,.]?\\s*"));
    format.remove(weekday);
    format.replace(QStringLiteral("MMMM"), QStringLiteral("MMM"));
    return QLocale().toString(date, format.trimmed());
}

QString byteDescription(double bytes)
{
    // Negative values and NaN fail the comparison and count as 0.
    quint64 count = bytes > 0 ? static_cast<quint64>(bytes) : 0;
    double fraction = static_cast<double>(count);
    int unit = 0;
    constexpr int lastUnit = int(std::size(kByteUnits)) - 1;
    // Exactly 1024 stays in the smaller unit. The fraction keeps what the last shift cuts off:
    // 1572864 goes to 1536 KB, then to count 1 with fraction 1.5, shown as 1.5 MB. Bytes and KB
    // show the whole count, so 1536 bytes read "1 KB".
    while (count > 1024 && unit < lastUnit) {
        fraction = count / 1024.0;
        count >>= 10;
        ++unit;
    }
    const QString unitName = QString::fromLatin1(kByteUnits[unit]);
    if (unit <= 1)
        return QString::number(count) + u' ' + unitName;
    return shortFloatFormatter().stringFromNumber(fraction) + u' ' + unitName;
}

QString timeDescription(double seconds)
{
    double value = seconds;
    const char *singular = "second";
    const char *plural = "seconds";
    if (value >= 60) {
        value /= 60;
        singular = "minute";
        plural = "minutes";
        if (value >= 60) {
            value /= 60;
            singular = "hour";
            plural = "hours";
            if (value >= 24) {
                value /= 24;
                singular = "day";
                plural = "days";
            }
        }
    }
    // The number is cut, not rounded, so the singular holds for everything below 2: 90 seconds are
    // 1.5 minutes and read "1 minute". Zero takes the singular as well.
    const QString unit = localized(QString::fromLatin1(value < 2 ? singular : plural));
    return QString::number(static_cast<qint64>(value)) + u' ' + unit;
}

QColor defaultTint(double alpha)
{
    return QColor::fromRgbF(0.8941f, 0.9254f, 0.953f, float(alpha));
}

QColor customerColorFromText(const QString &text, double alpha)
{
    if (text.size() != 6 && text.size() != 8)
        return defaultTint(alpha);
    const std::optional<uint> rgb = leadingHex(text.left(6));
    if (!rgb)
        return defaultTint(alpha);
    // The last two digits replace the caller's alpha: "FF000080" is red at 128/255. If they are
    // unreadable, the default tint keeps the caller's alpha.
    if (text.size() == 8) {
        const std::optional<uint> a = leadingHex(text.mid(6));
        if (!a)
            return defaultTint(alpha);
        alpha = *a / 255.0;
    }
    // Only the leading digits count: "12zzzz" reads as 0x12.
    return QColor::fromRgbF(((*rgb >> 16) & 0xff) / 255.0f, ((*rgb >> 8) & 0xff) / 255.0f, (*rgb & 0xff) / 255.0f,
                            float(alpha));
}

QColor customerColorTintForKey(const QString &key, double alpha)
{
    const QVariant value = LMConfiguration::shared()->bundleKeyValue(key);
    // A value that is missing or not a string becomes an empty text, whose length leads to the
    // default tint.
    return customerColorFromText(value.typeId() == QMetaType::QString ? value.toString() : QString(), alpha);
}

std::optional<QColor> colorFromHexString(const QString &text)
{
    // One leading character, which is not checked, and three digit pairs make 7; a fourth pair for
    // alpha makes 9.
    if (text.size() != 7 && text.size() != 9)
        return std::nullopt;
    const double alpha = text.size() == 9 ? hexPair(text, 7) : 1.0;
    return QColor::fromRgbF(float(hexPair(text, 5)), float(hexPair(text, 3)), float(hexPair(text, 1)), float(alpha));
}

QString stringFromPoint(const QPointF &point)
{
    // The shortest digits that still identify the exact double are written, so pointFromString()
    // gets the same coordinates back.
    return QStringLiteral("{%1, %2}")
        .arg(QString::number(point.x(), 'g', QLocale::FloatingPointShortest),
             QString::number(point.y(), 'g', QLocale::FloatingPointShortest));
}

QPointF pointFromString(const QString &text)
{
    // Picks out the first two numbers and ignores braces, commas and anything after them. A
    // missing number counts as 0, so "{3}" gives (3, 0).
    static const QRegularExpression numbers(QStringLiteral("[-+]?(\\d+\\.?\\d*|\\.\\d+)([eE][-+]?\\d+)?"));
    QList<double> values;
    for (auto match = numbers.globalMatch(text); match.hasNext() && values.size() < 2;)
        values.append(match.next().captured().toDouble());
    return QPointF(values.value(0), values.value(1));
}

QString nil2String(const QVariant &value)
{
    return value.isValid() ? value.toString() : QStringLiteral("");
}

bool boolValue(const QString &text)
{
    // The comparison is case-sensitive: "YES" is false, as is any other text.
    return text == QLatin1String("yes") || text == QLatin1String("true") || text == QLatin1String("1");
}

QString stringByResolvingAliasInPath(const QString &path)
{
    QFileInfo info(path);
    // A path that is no link comes back untouched, whether or not it exists.
    if (!info.isSymLink())
        return path;
    for (int hop = 0; hop < kMaxAliasHops && info.isSymLink(); ++hop)
        info.setFile(info.symLinkTarget());
    // Still a link after the last hop means a circle or too long a chain; otherwise the target is
    // missing. Either way the caller gets the original path.
    if (info.isSymLink() || !info.exists()) {
        LMLogError("FSResolveAliasFile returned error %d for %@", info.isSymLink() ? ELOOP : ENOENT, path);
        return path;
    }
    return info.absoluteFilePath();
}

// Collects 6-bit values in groups of four and writes three bytes for each. "TWE=" holds 19, 22 and
// 4, which give the bytes 77 and 97, "Ma".
QByteArray dataWithBase64EncodedString(const QString &text)
{
    QByteArray result;
    const QByteArray ascii = text.toLatin1();
    int group[4];
    int held = 0;
    for (const char c : ascii) {
        // The first "=" writes out the unfinished group and ends decoding, whatever follows. Only
        // this branch does so; without "=" the result holds whole groups only.
        if (c == '=') {
            if (held >= 2)
                result.append(char((group[0] << 2) | (group[1] >> 4)));
            if (held == 3)
                result.append(char(((group[1] & 0xf) << 4) | (group[2] >> 2)));
            // One value alone before "=" still carries the high bits of one byte.
            if (held == 1)
                result.append(char(group[0] << 2));
            return result;
        }
        const int value = base64Value(c);
        // Characters outside the alphabet, such as line breaks, are skipped and do not disturb the
        // grouping.
        if (value < 0)
            continue;
        group[held++] = value;
        if (held == 4) {
            result.append(char((group[0] << 2) | (group[1] >> 4)));
            result.append(char(((group[1] & 0xf) << 4) | (group[2] >> 2)));
            result.append(char(((group[2] & 0x3) << 6) | group[3]));
            held = 0;
        }
    }
    return result;
}

} // namespace extensions
