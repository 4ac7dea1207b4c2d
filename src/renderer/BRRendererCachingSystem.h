#pragma once

#include "images/CoreImageHelper.h"

#include <QImage>
#include <QList>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class BRDElement;
class BRRenderer;

// Keeps the finished pictures of effect chains per renderer and element, and
// renders chains that stayed unchanged for a second on a worker thread.
// Finished pictures stay QImages: a PNG round trip would change no pixel.
// The worker holds renderers and elements by weak reference only; a
// renderer's destruction removes its entries and queued items. Any thread.
class BRRendererCachingSystem
{
public:
    using Clock = std::chrono::steady_clock;
    using Now = std::function<Clock::time_point()>;
    using SleepUntil = std::function<void(Clock::time_point)>;
    // Turns a chain into its finished bitmap on the worker.
    using RenderChain = std::function<QImage(const ExtentImage &chain)>;

    static BRRendererCachingSystem *sharedCachingSystem();
    ~BRRendererCachingSystem();

    // Queues a rendering; an older request for the same renderer and element is replaced.
    void cacheForRenderer(const BRRenderer &renderer, const ExtentImage &chain, const std::shared_ptr<BRDElement> &element);
    // The finished picture while the element's hash is unchanged; a stale entry is dropped.
    QImage cachedEffectImageForRenderer(const BRRenderer &renderer, const std::shared_ptr<BRDElement> &element);
    bool removeCachedEffectImageForRenderer(const BRRenderer &renderer, const BRDElement &element);
    void removeCachedEffectsForRenderer(const BRRenderer &renderer);
    // Entries and queued items of a renderer that is going away.
    void removeCachedEffectsForRendererKey(const void *rendererKey);

    int numberOfThreadsRunning() const;
    int numberOfQueuedItems() const;
    int numberOfEntries() const;
    // The sum of the element's geometry, picture and frame that tells a stale entry.
    static qint32 hashCodeForElement(const BRDElement &element);

    // Waits for the running pass, if any, to end.
    void joinWorker();

    // Tests: a clock and a sleep of their own and a fake chain renderer.
    // Reset restores the defaults and empties everything.
    void setClockForTests(Now now, SleepUntil sleepUntil);
    void setRenderChainForTests(RenderChain render);
    void resetForTests();

private:
    struct QueueItem
    {
        ExtentImage chain;
        std::weak_ptr<BRDElement> element;
        const BRDElement *elementKey = nullptr; // identity only, never followed
        std::weak_ptr<const void> renderer;
        const void *rendererKey = nullptr;
        Clock::time_point cachingTime;
        qint32 hashCode = 0;
    };
    struct Entry
    {
        QImage image;
        std::weak_ptr<BRDElement> element;
        const BRDElement *elementKey = nullptr;
        qint32 hashCode = 0;
    };
    struct Record
    {
        const void *rendererKey = nullptr;
        QList<Entry> entries;
    };

    BRRendererCachingSystem();
    void startThreads();
    void workingThread();
    void decrementThreadsRunning();
    void renderItem(const QueueItem &item, const RenderChain &render);
    void addCacheEntry(const Entry &entry, const void *rendererKey, const std::weak_ptr<const void> &token);
    bool removeCacheEntry(const void *rendererKey, const BRDElement *element);
    Clock::time_point now() const;

    // The queue's lock: the queue and the test hooks.
    mutable std::mutex m_queueMutex;
    QList<QueueItem> m_queue;
    Now m_now;
    SleepUntil m_sleepUntil;
    RenderChain m_render;
    // The cache list's lock.
    mutable std::mutex m_cacheMutex;
    QList<Record> m_records;
    // The thread counter's lock; the worker handle is changed under it too.
    mutable std::mutex m_threadMutex;
    int m_threadsRunning = 0;
    std::thread m_worker;
    int m_stopperHandle = 0;
};
