#include "images/BRPreviewBudget.h"

#include "core/BRPreferences.h"

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {
const QString kBudgetSetting = QStringLiteral("BRPrefsImagePreviewBudget");
} // namespace

BRPreviewBudget *BRPreviewBudget::shared()
{
    // Never destroyed: images may outlive static destruction.
    static auto *budget = new BRPreviewBudget;
    return budget;
}

qint64 BRPreviewBudget::limit() const
{
    std::lock_guard lock(m_mutex);
    if (m_limit < 0) {
        bool ok = false;
        const qint64 setting = BRPreferences::preferences()->keyValue(kBudgetSetting).toLongLong(&ok);
        const_cast<BRPreviewBudget *>(this)->m_limit = ok && setting > 0 ? setting : DefaultLimit;
    }
    return m_limit;
}

void BRPreviewBudget::setLimit(qint64 bytes)
{
    decltype(takeOverflow()) victims;
    {
        std::lock_guard lock(m_mutex);
        m_limit = bytes;
        victims = takeOverflow();
    }
    giveBack(std::move(victims));
}

qint64 BRPreviewBudget::used() const
{
    std::lock_guard lock(m_mutex);
    return m_used;
}

void BRPreviewBudget::previewStored(const std::shared_ptr<BRImage> &image, BRImage::Slot slot, qint64 bytes)
{
    limit();
    decltype(takeOverflow()) victims;
    {
        std::lock_guard lock(m_mutex);
        const Key key{image.get(), int(slot)};
        if (auto it = m_entries.find(key); it != m_entries.end()) {
            m_used -= it->second->bytes;
            m_order.erase(it->second);
            m_entries.erase(it);
        }
        m_order.push_back({image, image.get(), slot, bytes});
        m_entries.emplace(key, std::prev(m_order.end()));
        m_used += bytes;
        victims = takeOverflow();
    }
    giveBack(std::move(victims));
}

void BRPreviewBudget::previewDrawn(const BRImage *image, BRImage::Slot slot)
{
    std::lock_guard lock(m_mutex);
    const auto it = m_entries.find({image, int(slot)});
    if (it != m_entries.end())
        m_order.splice(m_order.end(), m_order, it->second);
}

void BRPreviewBudget::forget(const BRImage *image)
{
    std::lock_guard lock(m_mutex);
    for (int slot = 0; slot < BRImage::SlotCount; ++slot) {
        const auto it = m_entries.find({image, slot});
        if (it == m_entries.end())
            continue;
        m_used -= it->second->bytes;
        m_order.erase(it->second);
        m_entries.erase(it);
    }
}

std::vector<std::pair<std::shared_ptr<BRImage>, BRImage::Slot>> BRPreviewBudget::takeOverflow()
{
    std::vector<std::pair<std::shared_ptr<BRImage>, BRImage::Slot>> victims;
    while (m_used > m_limit && m_order.size() > 1) {
        const Entry entry = m_order.front();
        m_order.pop_front();
        m_entries.erase({entry.key, int(entry.slot)});
        m_used -= entry.bytes;
        m_givenBackSinceTrim += entry.bytes;
        if (auto image = entry.image.lock())
            victims.emplace_back(std::move(image), entry.slot);
    }
    return victims;
}

void BRPreviewBudget::giveBack(std::vector<std::pair<std::shared_ptr<BRImage>, BRImage::Slot>> victims)
{
    // Outside the lock: giving back takes the slot's lock, and the last
    // reference to an image may go here, which forgets it.
    if (victims.empty())
        return;
    for (auto &[image, slot] : victims)
        image->givePreviewBack(slot);
    victims.clear();
#ifdef __GLIBC__
    // Previews come and go by the thousand, and the allocator keeps the pages
    // of those given back inside its heaps, so the process would grow with
    // the pictures scrolled past. Those pages go back to the system in
    // batches. (Putting every block over 64 kB in pages of its own did the
    // same, but then each large short-lived image, a decoded picture or a
    // canvas, paid a page fault per page.)
    {
        std::lock_guard lock(m_mutex);
        if (m_givenBackSinceTrim < TrimBatch)
            return;
        m_givenBackSinceTrim = 0;
    }
    malloc_trim(0);
#endif
}
