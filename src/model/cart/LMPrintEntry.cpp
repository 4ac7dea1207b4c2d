#include "model/cart/LMPrintEntry.h"

namespace printentries {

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

int countPrints(const LMPrintEntryList &entries)
{
    int sum = 0;
    for (const LMPrintEntry &entry : entries)
        sum += entry.count;
    return sum;
}

int countPrints(const QVariantList &entries)
{
    return countPrints(fromVariantList(entries));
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
    return index < 0 ? LMPrintEntry() : entries.at(index);
}

} // namespace printentries
