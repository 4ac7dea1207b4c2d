/*
 * Holds each item either as an archive or as a live element, and turns the first into the second
 * when at() reads it. Every access to the store takes the one mutex, which is not recursive, so a
 * method holding it must not call another that locks. Indexes outside the list are tolerated
 * throughout.
 */
#include "layouts/LazyArray.h"

#include "designer/BRDArchiver.h"
#include "helpers/LMLog.h"

int LazyArray::count() const
{
    std::lock_guard lock(m_mutex);
    return int(m_store.size());
}

BRDElementPtr LazyArray::at(int index)
{
    std::lock_guard lock(m_mutex);
    if (index < 0 || index >= m_store.size())
        return nullptr;
    Item &item = m_store[index];
    if (const auto *archive = std::get_if<QByteArray>(&item)) {
        // Decoding happens under the lock, so two threads reading the same item cannot both decode
        // it; others wait meanwhile.
        BRDElementPtr element = BRDArchiver::elementWithSequentialData(*archive);
        if (!element) {
            LMLogError("could not decode layout %d of a layout list", index);
            // The archive stays in place, so the next read tries and logs again.
            return nullptr;
        }
        item = element;
    }
    return std::get<BRDElementPtr>(item);
}

QList<BRDElementPtr> LazyArray::items()
{
    qWarning("WARNING - iterating over LazyArray defeats its optimizations");
    QList<BRDElementPtr> elements;
    const int n = count();
    elements.reserve(n);
    // No lock is held across the loop, as count() and at() take it themselves. If another thread
    // shortens the list meanwhile, the missing places come back as nullptr.
    for (int i = 0; i < n; ++i)
        elements.append(at(i));
    return elements;
}

void LazyArray::append(const BRDElementPtr &element)
{
    std::lock_guard lock(m_mutex);
    m_store.append(element);
}

void LazyArray::appendArchived(const QByteArray &archive)
{
    std::lock_guard lock(m_mutex);
    m_store.append(archive);
}

void LazyArray::insert(int index, const BRDElementPtr &element)
{
    std::lock_guard lock(m_mutex);
    // With three items, index 7 appends and index -2 inserts at the front.
    m_store.insert(qBound(0, index, int(m_store.size())), element);
}

void LazyArray::replace(int index, const BRDElementPtr &element)
{
    std::lock_guard lock(m_mutex);
    if (index >= 0 && index < m_store.size())
        m_store[index] = element;
}

void LazyArray::removeAt(int index)
{
    std::lock_guard lock(m_mutex);
    if (index >= 0 && index < m_store.size())
        m_store.removeAt(index);
}

bool LazyArray::isArchived(int index) const
{
    std::lock_guard lock(m_mutex);
    return index >= 0 && index < m_store.size() && std::holds_alternative<QByteArray>(m_store.at(index));
}

QByteArray LazyArray::archivedItem(int index) const
{
    std::lock_guard lock(m_mutex);
    if (index < 0 || index >= m_store.size())
        return {};
    const Item &item = m_store.at(index);
    if (const auto *archive = std::get_if<QByteArray>(&item))
        return *archive;
    // The new archive is not stored: the item stays live and is encoded again on each call.
    return BRDArchiver::sequentialDataWithRootElement(std::get<BRDElementPtr>(item));
}
