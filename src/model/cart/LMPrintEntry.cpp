/*
 * Converts, sums and searches lists of print entries. A variant list may mix entries with plain
 * maps, and the two are told apart by their exact type. The searches by path or by entry all end
 * in indexOfCartItemWithPath and so share its rule for empty and repeated paths.
 */
#include "model/cart/LMPrintEntry.h"

#include <algorithm>
#include <limits>

namespace printentries {

namespace {
const QString kCountKeyPrintEntry = QStringLiteral("count");
const QString kPriceKeyPrintEntry = QStringLiteral("price");
const QString kOffsetKey = QStringLiteral("offset");
} // namespace

QVariantList toVariantList(const LMPrintEntryList &entries)
{
    QVariantList list;
    list.reserve(entries.size());
    for (const LMPrintEntry &entry : entries)
        list.append(entry.toVariant());
    return list;
}

LMPrintEntryList fromVariantList(const QVariantList &list)
{
    LMPrintEntryList entries;
    for (const QVariant &value : list)
        if (value.canConvert<LMPrintEntry>() && value.metaType() == QMetaType::fromType<LMPrintEntry>())
            entries.append(value.value<LMPrintEntry>());
    return entries;
}

qint64 countPrints(const LMPrintEntryList &entries)
{
    qint64 sum = 0;
    for (const LMPrintEntry &entry : entries)
        sum += entry.count;
    return sum;
}

qint64 countPrints(const QVariantList &entries)
{
    // An entry is never a map, so no value is counted twice: an entry of 3 and a map with a count
    // of 2 give 5.
    qint64 sum = countPrints(fromVariantList(entries));
    for (const QVariant &value : entries)
        if (value.metaType() == QMetaType::fromType<QVariantMap>())
            sum += value.toMap().value(kCountKeyPrintEntry).toInt();
    return sum;
}

int clampedCount(qint64 count)
{
    // Clamping before the cast keeps the value from wrapping: 3000000000 becomes 2147483647, and a
    // sum below the smallest int stays at the smallest.
    return int(std::clamp<qint64>(count, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

double printsPrice(const QVariantList &entries)
{
    double price = 0;
    for (const QVariant &value : entries) {
        if (value.metaType() != QMetaType::fromType<QVariantMap>())
            continue;
        const QVariantMap entry = value.toMap();
        // The price is added once, not multiplied by the count. A price of 250 with an offset of
        // 99 gives 3.49 for a count of 3, and 2.50 for a count of 0.
        price += entry.value(kPriceKeyPrintEntry).toDouble() / 100.0;
        if (entry.contains(kOffsetKey) && entry.value(kCountKeyPrintEntry).toInt() != 0)
            price += entry.value(kOffsetKey).toDouble() / 100.0;
    }
    return price;
}

int indexOfCartItemWithPath(const LMPrintEntryList &entries, const QString &path)
{
    if (path.isEmpty())
        return -1;
    for (int index = 0; index < entries.size(); ++index)
        if (entries.at(index).path == path)
            return index;
    return -1;
}

bool containsCartItemWithPath(const LMPrintEntryList &entries, const QString &path)
{
    return indexOfCartItemWithPath(entries, path) >= 0;
}

LMPrintEntry cartItemWithPath(const LMPrintEntryList &entries, const QString &path)
{
    const int index = indexOfCartItemWithPath(entries, path);
    // The caller gets a copy, though its print info is still the object the list's entry points
    // to.
    return index < 0 ? LMPrintEntry() : entries.at(index);
}

LMPrintEntry *mutableCartItemWithPath(LMPrintEntryList &entries, const QString &path)
{
    const int index = indexOfCartItemWithPath(entries, path);
    // The pointer leads into the list's own storage and holds only until the list is changed or
    // copied and written again. Indexing the non-const list detaches it first, so copies taken
    // earlier do not see the write.
    return index < 0 ? nullptr : &entries[index];
}

bool containsCartItem(const LMPrintEntryList &entries, const LMPrintEntry &entry)
{
    return containsCartItemWithPath(entries, entry.path);
}

LMPrintEntry cartItem(const LMPrintEntryList &entries, const LMPrintEntry &entry)
{
    return cartItemWithPath(entries, entry.path);
}

LMPrintEntry *mutableCartItem(LMPrintEntryList &entries, const LMPrintEntry &entry)
{
    return mutableCartItemWithPath(entries, entry.path);
}

} // namespace printentries
