#pragma once

#include <QtGlobal>

#include <list>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "images/BRImage.h"

// Keeps the previews held by the image objects within a byte budget: when a
// new preview would pass it, the least recently drawn ones are given back
// (the image's getters load them again when asked). The budget is the user
// setting "BRPrefsImagePreviewBudget" in bytes. Any thread.
class BRPreviewBudget
{
public:
    static BRPreviewBudget *shared();
    static constexpr qint64 DefaultLimit = qint64(256) << 20;
    // Previews given back between two returns of their pages to the system.
    static constexpr qint64 TrimBatch = qint64(32) << 20;

    qint64 limit() const;
    // Tests and benchmarks; gives back what no longer fits.
    void setLimit(qint64 bytes);
    qint64 used() const;

    // The image's slot holds a new preview of that many bytes.
    void previewStored(const std::shared_ptr<BRImage> &image, BRImage::Slot slot, qint64 bytes);
    // The slot's preview was read for drawing: it is given back last.
    void previewDrawn(const BRImage *image, BRImage::Slot slot);
    // The image goes away.
    void forget(const BRImage *image);

private:
    struct Entry
    {
        std::weak_ptr<BRImage> image;
        const BRImage *key;
        BRImage::Slot slot;
        qint64 bytes;
    };
    using Key = std::pair<const BRImage *, int>;
    struct KeyHash
    {
        std::size_t operator()(const Key &key) const
        {
            return std::hash<const void *>()(key.first) ^ std::size_t(key.second);
        }
    };

    // Takes entries off until the budget holds, keeping the newest; the
    // caller gives their previews back after letting go of the lock.
    std::vector<std::pair<std::shared_ptr<BRImage>, BRImage::Slot>> takeOverflow();
    void giveBack(std::vector<std::pair<std::shared_ptr<BRImage>, BRImage::Slot>> victims);

    mutable std::mutex m_mutex;
    qint64 m_limit = -1; // read from the settings on first use
    qint64 m_used = 0;
    qint64 m_givenBackSinceTrim = 0;
    std::list<Entry> m_order; // least recently drawn first
    std::unordered_map<Key, std::list<Entry>::iterator, KeyHash> m_entries;
};
