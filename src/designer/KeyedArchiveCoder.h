#pragma once

#include <QPointF>
#include <QSizeF>
#include <QString>
#include <QVariant>
#include <QVariantMap>

class KeyedUnarchiver;

// The values of one object of a keyed archive, as its class reads them.
// Object values come out decoded: texts, numbers, QVariantMap, QVariantList,
// or whatever the unarchiver's class factories make; a missing key or the
// archive's null gives an invalid QVariant.
class KeyedArchiveCoder
{
public:
    KeyedArchiveCoder(KeyedUnarchiver *unarchiver, QVariantMap values);

    QString className() const;
    bool containsValueForKey(const QString &key) const { return m_values.contains(key); }
    QVariant decodeObjectForKey(const QString &key) const;
    bool decodeBoolForKey(const QString &key) const;
    int decodeIntForKey(const QString &key) const;
    float decodeFloatForKey(const QString &key) const;
    // Points and sizes are archived as the texts "{x, y}" and "{width, height}".
    QPointF decodePointForKey(const QString &key) const;
    QSizeF decodeSizeForKey(const QString &key) const;
    // The object's values cannot be right: the whole archive is refused.
    void reportDamage() const;

private:
    KeyedUnarchiver *m_unarchiver;
    QVariantMap m_values;
};
