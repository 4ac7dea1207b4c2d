#pragma once

#include <cstdint>
#include <memory>
#include <vector>

// A fixed number of slots, each holding a shared object or nothing; all empty
// at creation. The image grid keeps its cell and group-view caches in these.
// Not thread-safe: one owner thread.
template <typename T>
class LMRawArray
{
public:
    explicit LMRawArray(std::uint32_t size) : m_elements(size) {}

    std::uint32_t size() const { return std::uint32_t(m_elements.size()); }

    // Null for an empty slot or an index at or beyond the size.
    std::shared_ptr<T> objectAtIndex(std::uint32_t index) const
    {
        return index < m_elements.size() ? m_elements[index] : nullptr;
    }

    // Refused (false, nothing changes) for an index at or beyond the size.
    bool setObject(std::shared_ptr<T> object, std::uint32_t index)
    {
        if (index >= m_elements.size())
            return false;
        m_elements[index] = std::move(object);
        return true;
    }

    // The first slot holding this very object, -1 when none (empty slots skipped).
    // The cells and views kept here are equal only to themselves.
    long indexOfObject(const T *object) const { return indexOfObjectIdenticalTo(object); }
    long indexOfObjectIdenticalTo(const T *object) const
    {
        if (!object)
            return -1;
        for (std::size_t i = 0; i < m_elements.size(); ++i)
            if (m_elements[i].get() == object)
                return long(i);
        return -1;
    }
    bool containsObject(const T *object) const { return indexOfObject(object) >= 0; }

private:
    std::vector<std::shared_ptr<T>> m_elements;
};
