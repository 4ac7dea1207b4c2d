#pragma once

#include <QByteArray>
#include <QColor>
#include <QDateTime>
#include <QList>
#include <QLocale>
#include <QPointF>
#include <QString>
#include <QVariant>

#include <cstdint>
#include <optional>

// Small helpers shared by every subsystem: number, date, byte and time texts,
// edition colours, Base64, the one boolean reading of a text, and list
// additions. Any thread may call them unless a comment says otherwise.
namespace extensions {

// A number format with a positive and a negative form ("###0.00 EUR; -###0.00 EUR"),
// localized to the user's decimal separator (the default QLocale at the time of use).
class NumberFormatter
{
public:
    QString stringFromNumber(double value) const;
    // The number a text shows, checked against the limits; empty when the text is no such number.
    std::optional<double> numberFromString(const QString &text) const;

    int minimumFractionDigits = 0;
    int maximumFractionDigits = 0;
    bool usesDecimalSeparator = true;
    QString positivePrefix, positiveSuffix;
    QString negativePrefix = QStringLiteral("-"), negativeSuffix;
    std::optional<double> minimum, maximum;
};

// "###0.00 %@; -###0.00 %@" with the localized "Currency Symbol": every shown price.
NumberFormatter currencyFormatter();
// Whole numbers from min to max, no separators (the count field of a cart row).
NumberFormatter formatterWithMin(int min, int maxLimit);
// "#####0.#; -#####0.#": at most one decimal.
NumberFormatter shortFloatFormatter();

// Medium date with short time, and medium date alone, in the user's locale.
QString mediumDateString(const QDateTime &dateTime);
QString onlyDateString(const QDate &date);

// A byte count as "1023 Byte", "1 KB" or "1.5 MB"; negative counts count as 0.
QString byteDescription(double bytes);
// A number of seconds as "59 seconds", "1 minute" or "3 days" with the unit localized.
QString timeDescription(double seconds);

// The colour the edition gives under a bundle key as "RRGGBB" or "RRGGBBAA"
// (the latter's alpha replaces the given one), else the default background tint.
QColor customerColorTintForKey(const QString &key, double alpha = 1.0);
QColor customerColorFromText(const QString &text, double alpha);
QColor defaultTint(double alpha = 1.0);
// A design XML colour "$BBGGRR" or "$BBGGRRAA" (first character skipped); empty for other lengths.
std::optional<QColor> colorFromHexString(const QString &text);

// The platform's point text "{0.5, -0.25}" (shortest exact numbers), and back;
// missing numbers read as 0.
QString stringFromPoint(const QPointF &point);
QPointF pointFromString(const QString &text);

// The string a value holds, or the empty string for a missing value.
QString nil2String(const QVariant &value);
// The system's only reading of a text as a boolean: exactly "yes", "true" or "1".
bool boolValue(const QString &text);
// The target of a symbolic link (chains followed), else the path unchanged.
QString stringByResolvingAliasInPath(const QString &path);
// Standard-alphabet Base64: other characters are skipped, the first "=" ends
// the input, and an unpadded final group shorter than four is dropped.
QByteArray dataWithBase64EncodedString(const QString &text);

// Appends value unless an equal one is already in the list.
template <typename T>
void addObjectExclusivly(QList<T> &list, const T &value)
{
    if (!list.contains(value))
        list.append(value);
}

template <typename T>
void addObjectsFromArrayExclusivly(QList<T> &list, const QList<T> &values)
{
    for (const T &value : values)
        addObjectExclusivly(list, value);
}

} // namespace extensions
