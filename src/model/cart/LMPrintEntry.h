#pragma once

#include "model/printing/LMPrintInfo.h"

#include <QList>
#include <QMetaType>
#include <QString>
#include <QVariantList>

// One picture of a prints cart item: how many prints of it, whether they are
// in the cart, the cut it was laid with and its own print settings. A value:
// the prints screen, the cart and the lab protocols each see a copy, and only
// the item changes the one it holds (so that it can recount and announce).
struct LMPrintEntry
{
    QString path;
    int count = 0;
    bool willOrder = false;
    int cut = 0;
    // Upload size estimate in bytes.
    qint64 estimatedSize = 0;
    // Optional; shared with the item, copied before the order thread uses it.
    LMPrintInfoPtr printInfo;
    // A contact sheet the program made of other pictures, and its title.
    bool indexPrint = false;
    QString indexTitle;

    bool isNull() const { return path.isEmpty(); }
    QVariant toVariant() const { return QVariant::fromValue(*this); }
};
Q_DECLARE_METATYPE(LMPrintEntry)

using LMPrintEntryList = QList<LMPrintEntry>;

// Questions about lists of print entries. A list may hold other values,
// which count for nothing.
namespace printentries {

QVariantList toVariantList(const LMPrintEntryList &entries);
// Entries of the list; other members are skipped.
LMPrintEntryList fromVariantList(const QVariantList &list);

// The sum of the counts, in 64 bits: many entries of a large count pass
// int. A list counts its entries and the "count" of its dictionaries.
qint64 countPrints(const LMPrintEntryList &entries);
qint64 countPrints(const QVariantList &entries);
// A count for the places that keep an int: past its range it stays at the
// largest int rather than turning negative.
int clampedCount(qint64 count);
// In currency units: over the dictionaries of the list, their "price" (cents)
// and the "offset" (cents) of those with a count; entries carry no price.
double printsPrice(const QVariantList &entries);

// False for an empty path, even when an entry has an empty path.
bool containsCartItemWithPath(const LMPrintEntryList &entries, const QString &path);
// The index of the first entry of that path; -1 when there is none.
int indexOfCartItemWithPath(const LMPrintEntryList &entries, const QString &path);
// The entry of that path; a null entry when there is none.
LMPrintEntry cartItemWithPath(const LMPrintEntryList &entries, const QString &path);
// The entry of that path in the list itself; null when there is none.
LMPrintEntry *mutableCartItemWithPath(LMPrintEntryList &entries, const QString &path);
// The same three, by the path of the given entry.
bool containsCartItem(const LMPrintEntryList &entries, const LMPrintEntry &entry);
LMPrintEntry cartItem(const LMPrintEntryList &entries, const LMPrintEntry &entry);
LMPrintEntry *mutableCartItem(LMPrintEntryList &entries, const LMPrintEntry &entry);

} // namespace printentries
