#pragma once

#include <QByteArray>
#include <QHash>
#include <QMap>
#include <QSet>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <optional>

#include "designer/KeyedArchiveCoder.h"

class Error;

// Reads keyed archives: a property list with "$objects", "$top" and object
// references {"CF$UID": n}. Dictionaries, arrays, sets, texts, numbers and
// data are decoded here; objects of other classes by the factory registered
// for the first of their class names that has one (objects without any
// factory decode to an invalid QVariant). Each object is decoded once; a
// reference back to an object still being decoded gives an invalid QVariant,
// so cyclic archives end. References are followed no deeper than property
// lists nest (PropertyList::kMaximumDepth): an archive whose objects refer
// onwards in a longer chain is damaged, and decoding it stops there (see
// isDamaged); so does one whose classes report damage. One thread at a time.
class KeyedUnarchiver
{
public:
    using Factory = std::function<QVariant(const KeyedArchiveCoder &coder)>;

    // Nothing, with the error filled, when the data is no keyed archive.
    static std::optional<KeyedUnarchiver> fromData(const QByteArray &data, Error *error = nullptr);

    void registerClass(const QString &className, Factory factory);
    // The object of "$top" under key; "root" by default.
    QVariant decodeTopObject(const QString &key = QStringLiteral("root"));
    // Follows a reference ({"CF$UID": n}) or answers a plain value as it is.
    QVariant decodeValue(const QVariant &value);

    static std::optional<qint64> uidOf(const QVariant &value);

    // Whether a chain of references ran past the depth limit, or a class
    // found its object's values damaged: what was decoded is incomplete and
    // the archive must be refused.
    bool isDamaged() const { return m_damaged; }
    // A class factory's report that its object's values cannot be right; ends decoding.
    void reportDamage() { m_damaged = true; }

private:
    KeyedUnarchiver(QVariantList objects, QVariantMap top);
    QVariant decodeObjectAt(qint64 index);
    QVariant decodeInstance(const QVariantMap &instance);
    QStringList classNamesOf(const QVariantMap &instance);

    QVariantList m_objects;
    QVariantMap m_top;
    QMap<QString, Factory> m_factories;
    QHash<qint64, QVariant> m_decoded;
    QSet<qint64> m_inProgress; // the chain of objects being decoded, so also its depth
    bool m_damaged = false;
};
