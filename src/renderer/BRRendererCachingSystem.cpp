/*
 * Turns effect chains into finished bitmaps on a background thread and hands them back to the
 * drawing code. A request is queued with a hash of its element and starts a worker unless one is
 * counted as running; the worker sleeps, takes the items that are old enough, renders them and
 * files them under the renderer's key. A lookup compares the stored hash with a fresh one and
 * drops the entry when they differ. Three mutexes guard the queue with its hooks, the records, and
 * the thread handle with its counter. No path here holds two of them at once, which rules out a
 * lock order deadlock.
 */
#include "renderer/BRRendererCachingSystem.h"

#include "platform/BackgroundWork.h"

#include "designer/BRDElement.h"
#include "designer/BRDPhotoElement.h"
#include "designer/BRDPictureElement.h"
#include "helpers/LMLog.h"
#include "renderer/BRRenderer.h"

#include <QtDebug>

#include <climits>
#include <cmath>

namespace {
constexpr auto kPassDelay = std::chrono::milliseconds(200);
// An item queued at 0 ms is only 200 ms old when the pass it started wakes, so it stays queued. A
// pass that a later request starts at 800 ms or after finds it at least 1000 ms old and takes it.
constexpr auto kMinimumAge = std::chrono::milliseconds(1000);

// The nearest integer, halves away from zero; what does not fit counts as 0.
qint32 roundedValue(double value)
{
    // Rounding is half away from zero: 2.5 gives 3 and -2.5 gives -3. Anything strictly below
    // INT_MAX in size rounds to INT_MAX at most, so the cast below cannot overflow.
    if (!std::isfinite(value) || std::fabs(value) >= double(INT_MAX))
        return 0;
    return qint32(std::lround(value));
}

quint32 stringHash(const QString &text)
{
    // The fixed seed keeps the hash of one text the same between calls, whatever the process-wide
    // hash seed is.
    return quint32(qHash(text, 0));
}

QImage renderChainToBitmap(const ExtentImage &chain)
{
    return CoreImageHelper::bitmapImageRepFromCIImage(chain, QSizeF(0.0, 0.0));
}
} // namespace

BRRendererCachingSystem *BRRendererCachingSystem::sharedCachingSystem()
{
    // Created on the first call, with initialisation the language makes thread-safe, and destroyed
    // at program exit, when the destructor joins the worker.
    static BRRendererCachingSystem system;
    return &system;
}

BRRendererCachingSystem::BRRendererCachingSystem()
{
    // Installs the default clock, sleep and renderer. Until then the hooks are empty functions,
    // and calling one would throw.
    resetForTests();
    // A pass sleeps a moment and renders what it took; the queue left is dropped.
    m_stopperHandle = backgroundwork::addStopper([this](std::chrono::milliseconds) {
        {
            // The queue is emptied before the join, so a pass that is still asleep wakes to
            // nothing. The lock must be released first, because the worker needs it to finish.
            std::lock_guard lock(m_queueMutex);
            m_queue.clear();
        }
        joinWorker();
        return true;
    });
}

BRRendererCachingSystem::~BRRendererCachingSystem()
{
    // The stopper captured this object, so it goes first. The join has to follow, since destroying
    // a joinable std::thread ends the program.
    backgroundwork::removeStopper(m_stopperHandle);
    joinWorker();
}

BRRendererCachingSystem::Clock::time_point BRRendererCachingSystem::now() const
{
    std::lock_guard lock(m_queueMutex);
    return m_now();
}

qint32 BRRendererCachingSystem::hashCodeForElement(const BRDElement &element)
{
    // Unsigned arithmetic wraps around as the sum is meant to.
    quint32 sum = quint32(roundedValue(element.size().width())) + quint32(roundedValue(element.size().height()))
        + quint32(roundedValue(element.center().x())) + quint32(roundedValue(element.center().y()));
    if (auto *photo = dynamic_cast<BRDPhotoElement *>(const_cast<BRDElement *>(&element))) {
        sum += stringHash(photo->imagePath());
        // A 400 x 300 picture adds 2400 + 2100 = 4500, so an entry made while the photo had a
        // picture of another size normally no longer matches.
        const QImage picture = photo->image();
        if (!picture.isNull())
            sum += quint32(roundedValue(picture.width() * 6.0)) + quint32(roundedValue(picture.height() * 7.0));
    }
    if (const auto *frame = dynamic_cast<const BRDPictureElement *>(element.parent())) {
        const QList<BREffectPtr> effects = frame->effects();
        sum += quint32(effects.size());
        if (!effects.isEmpty() && effects.first())
            sum += stringHash(effects.first()->name());
        sum += quint32(roundedValue(frame->size().width() * frame->size().height()));
        // A zoom of 1.0 adds 500, so a zoom step of 0.002 changes the sum by 1; much smaller steps
        // can round away.
        sum += quint32(roundedValue(frame->photoZoom() * 500.0));
    }
    return qint32(sum);
}

// ---- 1. Queueing

void BRRendererCachingSystem::cacheForRenderer(const BRRenderer &renderer, const ExtentImage &chain,
                                               const std::shared_ptr<BRDElement> &element)
{
    const std::weak_ptr<const void> token = renderer.cacheToken();
    // Holding the token keeps its address from being reused while the item is queued. The address
    // serves as the renderer's key.
    const std::shared_ptr<const void> key = token.lock();
    if (!element || !key)
        return;
    // b. and c. The item is queued before a worker starts, so that the
    // pass the request starts never looks at the queue before it.
    const qint32 hash = hashCodeForElement(*element);
    {
        std::lock_guard lock(m_queueMutex);
        // Replacing an item also restarts its age: requests at 0, 400 and 800 ms leave one item
        // dated 800 ms, which is ripe from 1800 ms.
        m_queue.removeIf([&](const QueueItem &item) {
            return item.rendererKey == key.get() && item.elementKey == element.get();
        });
        m_queue.append(QueueItem{chain, element, element.get(), token, key.get(), m_now(), hash});
    }
    // a. Start the caching threads.
    startThreads();
}

void BRRendererCachingSystem::startThreads()
{
    std::lock_guard lock(m_threadMutex);
    if (m_threadsRunning > 0)
        return;
    ++m_threadsRunning;
    LMLogDebug("RendererCachingSystem: -incrementThreadsRunning _threadsRunning: %d", m_threadsRunning);
    // The last worker has lowered the count already and takes no lock any more.
    if (m_worker.joinable())
        m_worker.join();
    m_worker = std::thread([this] { workingThread(); });
}

// ---- 2. Worker pass

void BRRendererCachingSystem::workingThread()
{
    // a. Read when to wake and how to render.
    SleepUntil sleepUntil;
    RenderChain render;
    Clock::time_point wake;
    {
        // The hooks are copied so that sleeping and rendering run without the lock, and requests
        // can be queued meanwhile.
        std::lock_guard lock(m_queueMutex);
        sleepUntil = m_sleepUntil;
        render = m_render;
        wake = m_now() + kPassDelay;
    }
    sleepUntil(wake);
    // b. Take the items that waited long enough.
    QList<QueueItem> taken;
    {
        std::lock_guard lock(m_queueMutex);
        // The clock is read again after the sleep. At 5000 ms the limit is 4000 ms: an item dated
        // 4000 is taken, one dated 4001 stays.
        const Clock::time_point oldest = m_now() - kMinimumAge;
        for (auto it = m_queue.begin(); it != m_queue.end();) {
            if (it->cachingTime <= oldest) {
                taken.append(std::move(*it));
                it = m_queue.erase(it);
            } else {
                ++it;
            }
        }
    }
    // c. Render those still alive.
    for (const QueueItem &item : std::as_const(taken)) {
        if (!item.element.expired() && !item.renderer.expired() && !item.chain.isNull())
            renderItem(item, render);
    }
    // d. The thread ends.
    decrementThreadsRunning();
}

void BRRendererCachingSystem::decrementThreadsRunning()
{
    std::lock_guard lock(m_threadMutex);
    // This is the worker's last use of a lock; from here on startThreads may count a new worker
    // and join this one.
    m_threadsRunning = std::max(0, m_threadsRunning - 1);
    LMLogDebug("RendererCachingSystem: -threadFinished _threadsRunning: %d", m_threadsRunning);
}

int BRRendererCachingSystem::numberOfThreadsRunning() const
{
    std::lock_guard lock(m_threadMutex);
    return m_threadsRunning;
}

// ---- 3. Rendering one item

void BRRendererCachingSystem::renderItem(const QueueItem &item, const RenderChain &render)
{
    // a. and b. Render the item.
    QImage image = render(item.chain);
    // The old entry is dropped below even when the render gave nothing. Removal and insertion lock
    // separately, so a lookup in between finds no entry and the caller works the chain out itself.
    if (!image.isNull() && image.format() != QImage::Format_ARGB32_Premultiplied)
        image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // c. Drop its old entry.
    removeCacheEntry(item.rendererKey, item.elementKey);
    // d. Cache the new picture.
    if (!image.isNull())
        addCacheEntry(Entry{image, item.element, item.elementKey, item.hashCode}, item.rendererKey, item.renderer);
}

void BRRendererCachingSystem::addCacheEntry(const Entry &entry, const void *rendererKey,
                                            const std::weak_ptr<const void> &token)
{
    std::lock_guard lock(m_cacheMutex);
    // A renderer that went meanwhile has had its entries removed; it gets no new ones.
    if (token.expired() || entry.element.expired())
        return;
    auto record = std::find_if(m_records.begin(), m_records.end(),
                               [&](const Record &r) { return r.rendererKey == rendererKey; });
    if (record == m_records.end()) {
        // Appending may move the list's storage, so the iterator is taken anew afterwards.
        m_records.append(Record{rendererKey, {}});
        record = m_records.end() - 1;
    }
    record->entries.append(entry);
    LMLogDebug("addCacheEntry: %d objects internalCache: %d objects", int(record->entries.size()),
               int(m_records.size()));
}

// ---- 4. Lookup

QImage BRRendererCachingSystem::cachedEffectImageForRenderer(const BRRenderer &renderer,
                                                            const std::shared_ptr<BRDElement> &element)
{
    const std::shared_ptr<const void> key = renderer.cacheToken().lock();
    if (!element || !key)
        return {};
    // The entry is copied out so that the lock is free again before the hash is computed and
    // before removeCacheEntry, which takes the same non-recursive mutex.
    std::optional<Entry> found;
    {
        std::lock_guard lock(m_cacheMutex);
        for (const Record &record : std::as_const(m_records)) {
            if (record.rendererKey != key.get())
                continue;
            for (const Entry &entry : record.entries) {
                // The address alone is not enough, since a new element can sit where a destroyed
                // one was; the weak reference tells them apart.
                if (entry.elementKey == element.get() && entry.element.lock() == element) {
                    found = entry;
                    break;
                }
            }
        }
    }
    if (!found)
        return {};
    if (found->hashCode == hashCodeForElement(*element))
        return found->image;
    LMLogDebug("Must update element, hashcodes not equal");
    removeCacheEntry(key.get(), element.get());
    return {};
}

// ---- 5. Removal

bool BRRendererCachingSystem::removeCacheEntry(const void *rendererKey, const BRDElement *element)
{
    std::lock_guard lock(m_cacheMutex);
    bool hadRecord = false;
    bool removed = false;
    for (Record &record : m_records) {
        if (record.rendererKey != rendererKey)
            continue;
        hadRecord = true;
        // Entries of elements that are gone are dropped on the way.
        removed = record.entries.removeIf([&](const Entry &entry) {
            return entry.elementKey == element || entry.element.expired();
        }) > 0 || removed;
    }
    if (!hadRecord)
        qDebug().noquote() << "COuld not remove caches2";
    return removed;
}

bool BRRendererCachingSystem::removeCachedEffectImageForRenderer(const BRRenderer &renderer, const BRDElement &element)
{
    const std::shared_ptr<const void> key = renderer.cacheToken().lock();
    return key && removeCacheEntry(key.get(), &element);
}

void BRRendererCachingSystem::removeCachedEffectsForRenderer(const BRRenderer &renderer)
{
    const std::shared_ptr<const void> key = renderer.cacheToken().lock();
    if (!key)
        return;
    // Only finished pictures go here. Queued items stay and may still be rendered and cached
    // later.
    std::lock_guard lock(m_cacheMutex);
    m_records.removeIf([&](const Record &record) { return record.rendererKey == key.get(); });
}

void BRRendererCachingSystem::removeCachedEffectsForRendererKey(const void *rendererKey)
{
    {
        // The key is only compared, not followed. An item a pass has already taken is beyond this
        // removal and is caught by the token check in addCacheEntry, once the token has expired.
        std::lock_guard lock(m_queueMutex);
        m_queue.removeIf([&](const QueueItem &item) { return item.rendererKey == rendererKey; });
    }
    std::lock_guard lock(m_cacheMutex);
    m_records.removeIf([&](const Record &record) { return record.rendererKey == rendererKey; });
}

int BRRendererCachingSystem::numberOfQueuedItems() const
{
    // Items that a pass has taken for rendering no longer count.
    std::lock_guard lock(m_queueMutex);
    return int(m_queue.size());
}

int BRRendererCachingSystem::numberOfEntries() const
{
    std::lock_guard lock(m_cacheMutex);
    int count = 0;
    for (const Record &record : m_records)
        count += int(record.entries.size());
    return count;
}

// ---- Tests

void BRRendererCachingSystem::setClockForTests(Now now, SleepUntil sleepUntil)
{
    std::lock_guard lock(m_queueMutex);
    m_now = std::move(now);
    m_sleepUntil = std::move(sleepUntil);
}

void BRRendererCachingSystem::setRenderChainForTests(RenderChain render)
{
    std::lock_guard lock(m_queueMutex);
    m_render = std::move(render);
}

void BRRendererCachingSystem::joinWorker()
{
    // The handle is moved out under the lock but joined without it, because the worker takes the
    // same lock to lower the counter. A second call finds an empty handle and returns at once.
    std::thread worker;
    {
        std::lock_guard lock(m_threadMutex);
        worker = std::move(m_worker);
    }
    if (worker.joinable())
        worker.join();
}

void BRRendererCachingSystem::resetForTests()
{
    // Joined first, so that no running pass can add an entry after the records are cleared.
    joinWorker();
    {
        std::lock_guard lock(m_queueMutex);
        m_queue.clear();
        m_now = [] { return Clock::now(); };
        m_sleepUntil = [](Clock::time_point until) { std::this_thread::sleep_until(until); };
        m_render = renderChainToBitmap;
    }
    std::lock_guard lock(m_cacheMutex);
    m_records.clear();
}
