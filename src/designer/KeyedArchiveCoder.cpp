/*
 * Gives a class factory typed access to the values of one archived object. KeyedUnarchiver builds
 * the coder and passes it to the factory; object, point and size reads go back through the
 * unarchiver to follow references, while booleans and numbers are read straight from the stored
 * values.
 */
#include "designer/KeyedArchiveCoder.h"

#include <QRegularExpression>

#include "designer/KeyedUnarchiver.h"

namespace {
QPointF pairFromText(const QString &text)
{
    static const QRegularExpression pair(
        QStringLiteral("^\\s*\\{\\s*([-+0-9.eE]+)\\s*,\\s*([-+0-9.eE]+)\\s*\\}\\s*$"));
    const QRegularExpressionMatch match = pair.match(text);
    // Text of another shape gives (0, 0), the same result as "{0, 0}"; "{3, -4.5}" gives (3,
    // -4.5).
    if (!match.hasMatch())
        return {};
    return QPointF(match.captured(1).toDouble(), match.captured(2).toDouble());
}
} // namespace

// The unarchiver is not owned and must outlive the coder.
KeyedArchiveCoder::KeyedArchiveCoder(KeyedUnarchiver *unarchiver, QVariantMap values)
    : m_unarchiver(unarchiver)
    , m_values(std::move(values))
{
}

QString KeyedArchiveCoder::className() const
{
    return m_values.value(QStringLiteral("$classname")).toString();
}

QVariant KeyedArchiveCoder::decodeObjectForKey(const QString &key) const
{
    const auto found = m_values.constFind(key);
    if (found == m_values.constEnd())
        return {};
    return m_unarchiver->decodeValue(*found);
}

bool KeyedArchiveCoder::decodeBoolForKey(const QString &key) const
{
    // No reference is followed here, and a missing key reads as false.
    return m_values.value(key).toBool();
}

int KeyedArchiveCoder::decodeIntForKey(const QString &key) const
{
    return m_values.value(key).toInt();
}

float KeyedArchiveCoder::decodeFloatForKey(const QString &key) const
{
    return m_values.value(key).toFloat();
}

QPointF KeyedArchiveCoder::decodePointForKey(const QString &key) const
{
    return pairFromText(decodeObjectForKey(key).toString());
}

void KeyedArchiveCoder::reportDamage() const
{
    m_unarchiver->reportDamage();
}

QSizeF KeyedArchiveCoder::decodeSizeForKey(const QString &key) const
{
    const QPointF pair = pairFromText(decodeObjectForKey(key).toString());
    return QSizeF(pair.x(), pair.y());
}
