#pragma once

#include <QString>
#include <QVariant>
#include <QVariantList>

#include <string>
#include <type_traits>

namespace platform {

// Fills a printf-style format of the system's own texts: the C conversions
// (%d %i %u %x %X %o %c %s %f %e %g %p with flags, width, precision and length
// modifiers) plus "%@", which prints any value's description. Arguments are
// taken in order; "%%" prints "%". A missing argument prints nothing.
QString formatv(const QString &format, const QVariantList &args);

// The description "%@" prints for a value (lists and dictionaries in the
// property-list text form).
QString describe(const QVariant &value);

namespace detail {
inline QVariant formatArg(const char *text) { return text ? QVariant(QString::fromUtf8(text)) : QVariant(); }
inline QVariant formatArg(char *text) { return formatArg(static_cast<const char *>(text)); }
inline QVariant formatArg(const std::string &text) { return QString::fromStdString(text); }
inline QVariant formatArg(const QString &text) { return text; }
inline QVariant formatArg(const QVariant &value) { return value; }
inline QVariant formatArg(bool value) { return int(value); }
template <typename T>
QVariant formatArg(T *pointer) { return QVariant::fromValue(reinterpret_cast<quintptr>(pointer)); }
template <typename T>
QVariant formatArg(const T &value)
{
    if constexpr (std::is_enum_v<T>)
        return QVariant::fromValue(static_cast<qlonglong>(value));
    else
        return QVariant::fromValue(value);
}
} // namespace detail

template <typename... Args>
QString format(const QString &fmt, const Args &...args)
{
    return formatv(fmt, QVariantList{detail::formatArg(args)...});
}

} // namespace platform
