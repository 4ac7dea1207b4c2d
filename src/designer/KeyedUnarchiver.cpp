/*
 * Turns the flat object table of a keyed archive into nested values. fromData checks the outer
 * shape, then decodeTopObject starts a recursion in which decodeValue follows references,
 * decodeObjectAt guards and caches table entries, and decodeInstance builds the value, calling
 * back through a KeyedArchiveCoder for registered classes. Factories must therefore be registered
 * before decoding starts. Once the damage flag is set, further references give invalid values, so
 * callers check isDamaged after decoding.
 */
#include "designer/KeyedUnarchiver.h"

#include "platform/Error.h"
#include "platform/PropertyList.h"

namespace {
const QString kObjectsKey = QStringLiteral("$objects");
const QString kTopKey = QStringLiteral("$top");
const QString kClassKey = QStringLiteral("$class");
const QString kClassNameKey = QStringLiteral("$classname");
const QString kClassesKey = QStringLiteral("$classes");
const QString kUidKey = QStringLiteral("CF$UID");
const QString kNullObject = QStringLiteral("$null");
const QString kErrorDomainKeyedUnarchiver = QStringLiteral("Lumaro");

bool isOneOf(const QStringList &names, std::initializer_list<const char *> wanted)
{
    for (const char *name : wanted) {
        if (names.contains(QLatin1String(name)))
            return true;
    }
    return false;
}
} // namespace

KeyedUnarchiver::KeyedUnarchiver(QVariantList objects, QVariantMap top)
    : m_objects(std::move(objects))
    , m_top(std::move(top))
{
}

std::optional<KeyedUnarchiver> KeyedUnarchiver::fromData(const QByteArray &data, Error *error)
{
    const std::optional<QVariant> plist = PropertyList::fromData(data, error);
    if (!plist)
        return std::nullopt;
    const QVariantMap archive = plist->toMap();
    // A property list that is not a dictionary becomes an empty map and fails here too. Only the
    // two outer types are checked; indexes are checked when a reference is followed.
    if (archive.value(kObjectsKey).typeId() != QMetaType::QVariantList
        || archive.value(kTopKey).typeId() != QMetaType::QVariantMap) {
        setError(error, Error::withTexts(kErrorDomainKeyedUnarchiver, 0, QStringLiteral("The data is no keyed archive.")));
        return std::nullopt;
    }
    return KeyedUnarchiver(archive.value(kObjectsKey).toList(), archive.value(kTopKey).toMap());
}

void KeyedUnarchiver::registerClass(const QString &className, Factory factory)
{
    m_factories.insert(className, std::move(factory));
}

QVariant KeyedUnarchiver::decodeTopObject(const QString &key)
{
    if (m_top.contains(key))
        return decodeValue(m_top.value(key));
    // Without the key, the entry that sorts first in "$top" is taken, since QVariantMap is ordered
    // by key.
    return m_top.isEmpty() ? QVariant() : decodeValue(m_top.first());
}

std::optional<qint64> KeyedUnarchiver::uidOf(const QVariant &value)
{
    if (value.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    const QVariantMap map = value.toMap();
    // Exactly one key is required, so a plain dictionary that merely contains "CF$UID" among other
    // keys stays a value. {"CF$UID": 7} gives 7.
    if (map.size() != 1 || !map.contains(kUidKey))
        return std::nullopt;
    bool ok = false;
    const qint64 uid = map.value(kUidKey).toLongLong(&ok);
    return ok ? std::optional<qint64>(uid) : std::nullopt;
}

QVariant KeyedUnarchiver::decodeValue(const QVariant &value)
{
    if (const std::optional<qint64> uid = uidOf(value))
        return decodeObjectAt(*uid);
    return value;
}

QVariant KeyedUnarchiver::decodeObjectAt(qint64 index)
{
    // The index comes from the archive, so it is checked before the table is read. An index still
    // in progress means a cycle, which ends here without marking the archive damaged.
    if (index < 0 || index >= m_objects.size() || m_inProgress.contains(index) || m_damaged)
        return {};
    const auto done = m_decoded.constFind(index);
    if (done != m_decoded.constEnd())
        return *done;
    const QVariant raw = m_objects.at(index);
    // The null check must come before the plain value return below, or the text "$null" would
    // reach callers as a string.
    if (raw.typeId() == QMetaType::QString && raw.toString() == kNullObject)
        return {};
    if (raw.typeId() != QMetaType::QVariantMap || !raw.toMap().contains(kClassKey))
        return raw; // texts, numbers and data stand in "$objects" as they are
    // The property list itself stays flat, so its own depth limit never sees a chain.
    if (m_inProgress.size() >= PropertyList::kMaximumDepth) {
        m_damaged = true;
        return {};
    }
    // The index is marked before decoding, because decodeInstance can come back here through
    // nested references. It is removed afterwards, so that a later reference reaches the cache and
    // the set's size stays the current depth.
    m_inProgress.insert(index);
    const QVariant result = decodeInstance(raw.toMap());
    m_inProgress.remove(index);
    // Invalid results are cached as well, so a factory does not run again for the same object.
    m_decoded.insert(index, result);
    return result;
}

QStringList KeyedUnarchiver::classNamesOf(const QVariantMap &instance)
{
    const std::optional<qint64> classUid = uidOf(instance.value(kClassKey));
    if (!classUid || *classUid < 0 || *classUid >= m_objects.size())
        return {};
    // The class entry is read raw from the table, so it neither counts towards the depth nor
    // enters the cache.
    const QVariantMap classInfo = m_objects.at(*classUid).toMap();
    QStringList names;
    for (const QVariant &name : classInfo.value(kClassesKey).toList())
        names.append(name.toString());
    // Without a "$classes" list, the single "$classname" stands in for it.
    if (names.isEmpty())
        names.append(classInfo.value(kClassNameKey).toString());
    return names;
}

QVariant KeyedUnarchiver::decodeInstance(const QVariantMap &instance)
{
    const QStringList classNames = classNamesOf(instance);
    // Factories come before the built-in types, so one registered for "NSArray" replaces the array
    // decoding below.
    for (const QString &name : classNames) {
        const auto factory = m_factories.constFind(name);
        if (factory == m_factories.constEnd())
            continue;
        QVariantMap values = instance;
        // The coder reports the object's own class, not the one whose factory matched: for the
        // names B, A with a factory only for A, className() gives B.
        values.insert(kClassNameKey, classNames.first());
        return (*factory)(KeyedArchiveCoder(this, values));
    }
    if (isOneOf(classNames, {"NSDictionary", "NSMutableDictionary"})) {
        const QVariantList keys = instance.value(QStringLiteral("NS.keys")).toList();
        const QVariantList objects = instance.value(QStringLiteral("NS.objects")).toList();
        QVariantMap map;
        // Keys and objects pair up by position, and surplus entries are ignored: three keys with
        // two objects give two entries. A repeated key keeps its last object.
        for (qsizetype i = 0; i < std::min(keys.size(), objects.size()); ++i)
            map.insert(decodeValue(keys.at(i)).toString(), decodeValue(objects.at(i)));
        return map;
    }
    if (isOneOf(classNames, {"NSArray", "NSMutableArray", "NSSet", "NSMutableSet", "NSOrderedSet"})) {
        QVariantList list;
        for (const QVariant &item : instance.value(QStringLiteral("NS.objects")).toList())
            list.append(decodeValue(item));
        return list;
    }
    if (isOneOf(classNames, {"NSString", "NSMutableString"}))
        return instance.value(QStringLiteral("NS.string")).toString();
    if (isOneOf(classNames, {"NSData", "NSMutableData"}))
        return instance.value(QStringLiteral("NS.data")).toByteArray();
    return {};
}
