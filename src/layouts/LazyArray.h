#pragma once

#include "designer/BRDElement.h"

#include <QByteArray>
#include <QList>

#include <mutex>
#include <variant>

// A list of design elements whose items may still be in their archived form
// (the sequential archive of one element): reading an item decodes it once
// and keeps the element in its place. A freshly read layout cache thus
// decodes only the automatic layouts the chooser picks. Any thread: one lock
// guards the items, so the loading thread and the main thread may read alike.
class LazyArray
{
public:
    int count() const;
    // The element at index, decoded on first read; nullptr outside the list
    // or for an archived item that does not decode.
    BRDElementPtr at(int index);
    // Every item decoded; logs that this defeats the list's purpose.
    QList<BRDElementPtr> items();

    void append(const BRDElementPtr &element);
    void appendArchived(const QByteArray &archive);
    void insert(int index, const BRDElementPtr &element);
    void replace(int index, const BRDElementPtr &element);
    void removeAt(int index);

    // Whether the item is still archived (not yet read).
    bool isArchived(int index) const;
    // The archived form of the item, made from the element when it is live.
    QByteArray archivedItem(int index) const;

private:
    using Item = std::variant<BRDElementPtr, QByteArray>;
    mutable std::mutex m_mutex;
    QList<Item> m_store;
};
