/*
 * Runs compositions on a small thread pool, with at most one running and one waiting for each key.
 * A request made on the main thread is held back until the current event is over, then goes to the
 * pool, is composed and handed to the finished callback, after which the one waiting for its key
 * starts. The key table, the deferred list and the stop flag share one mutex, which is not held
 * while composing or during the callback. Shutting down drops what has not started and waits for
 * the rest.
 */
#include "layouts/BookBindingCompositionQueue.h"

#include "platform/BackgroundWork.h"
#include "platform/MainThread.h"
#include "platform/ParallelMap.h"

#include <QCoreApplication>

namespace {
// Two compositions at once: a spread's sides and its cover parts miss together,
// and Qt's smooth scaling already shares each one over its own threads.
constexpr int kBookBindingComposers = 2;
} // namespace

BookBindingCompositionQueue::BookBindingCompositionQueue(Finished finished) : m_finished(std::move(finished))
{
    m_pool.setMaxThreadCount(kBookBindingComposers);
    m_anchor->queue = this;
    m_stopperHandle = backgroundwork::addStopper([this](std::chrono::milliseconds timeout) {
        {
            // Released before the wait below, because a running composition needs this mutex to
            // finish.
            const std::lock_guard lock(m_mutex);
            dropDeferred();
            for (KeyState &state : m_keys)
                state.waiting.reset();
        }
        const bool stopped = m_pool.waitForDone(int(timeout.count()));
        if (stopped)
            platform::waitForPool(m_pool);
        return stopped;
    });
}

BookBindingCompositionQueue::~BookBindingCompositionQueue()
{
    // The stopper captures this object, so it goes first.
    backgroundwork::removeStopper(m_stopperHandle);
    {
        const std::lock_guard anchorLock(m_anchor->mutex);
        // Taking the anchor's mutex waits for a queued event that is just starting compositions;
        // one that comes later finds nullptr and does nothing.
        m_anchor->queue = nullptr;
    }
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
        dropDeferred();
        for (KeyState &state : m_keys)
            state.waiting.reset();
    }
    // Work on the pool uses this object's members, so they must stay until it has ended.
    platform::waitForPool(m_pool);
}

// Returns false when nothing was taken on: the queue is stopping, or the same size is already
// running or waiting for that key.
bool BookBindingCompositionQueue::request(const BookBindingComposition &composition)
{
    {
        const std::lock_guard lock(m_mutex);
        if (m_stopping)
            return false;
        const auto found = m_keys.find(composition.key);
        if (found != m_keys.end()) {
            KeyState &state = *found;
            if (state.running == composition.size
                || (state.waiting && state.waiting->size == composition.size))
                return false;
            // The newest size wins. With 400 x 300 running, a request for 500 x 300 waits, and one
            // for 600 x 300 then takes its place.
            state.waiting = composition;
            return true;
        }
        // Entered as running even though it may still be deferred, so a repeat within the same
        // event is recognised.
        m_keys.insert(composition.key, KeyState{composition.size, std::nullopt});
    }
    // Without an application there is no event to wait for.
    if (QCoreApplication::instance() && platform::isMainThread())
        startAfterThisEvent(composition);
    else
        start(composition);
    return true;
}

bool BookBindingCompositionQueue::isPending(const QString &key, QSize size) const
{
    const std::lock_guard lock(m_mutex);
    const auto found = m_keys.constFind(key);
    return found != m_keys.cend() && (found->running == size || (found->waiting && found->waiting->size == size));
}

// Counts compositions, not keys: a key with one waiting behind the running one counts as two.
int BookBindingCompositionQueue::pendingCount() const
{
    const std::lock_guard lock(m_mutex);
    int count = 0;
    for (const KeyState &state : m_keys)
        count += state.waiting ? 2 : 1;
    return count;
}

void BookBindingCompositionQueue::waitUntilIdle()
{
    // The queued event can't run while the main thread waits here, so the deferred ones are
    // started directly.
    startDeferred();
    // A finishing composition may start the one waiting for its key, so
    // the pool can run dry more than once.
    while (pendingCount() > 0)
        platform::waitForPool(m_pool);
    // The count reaches zero when the last key is removed, slightly before its worker leaves run,
    // so the pool is waited for once more.
    platform::waitForPool(m_pool);
}

void BookBindingCompositionQueue::setBeforeComposingForTests(std::function<void(const QString &)> hook)
{
    const std::lock_guard lock(m_mutex);
    m_beforeComposing = std::move(hook);
}

void BookBindingCompositionQueue::start(const BookBindingComposition &composition)
{
    // The task holds its own copy of the composition, because the caller's may be gone by the time
    // it runs.
    platform::startOnPool(m_pool, [this, composition] { run(composition); });
}

void BookBindingCompositionQueue::startAfterThisEvent(const BookBindingComposition &composition)
{
    {
        const std::lock_guard lock(m_mutex);
        m_deferred.push_back(composition);
        // The first deferred composition has already queued an event, and that event starts the
        // whole list.
        if (m_deferred.size() > 1)
            return;
    }
    // The event holds only a weak pointer to the anchor, so it may arrive after the queue is gone.
    platform::invokeQueued(QCoreApplication::instance(), [anchor = std::weak_ptr<Anchor>(m_anchor)] {
        const std::shared_ptr<Anchor> held = anchor.lock();
        if (!held)
            return;
        const std::lock_guard lock(held->mutex);
        if (held->queue)
            held->queue->startDeferred();
    });
}

void BookBindingCompositionQueue::startDeferred()
{
    // Started under the lock: the destructor, once it holds the lock, finds
    // every composition either dropped or on the pool it waits for.
    const std::lock_guard lock(m_mutex);
    if (m_stopping)
        return;
    for (const BookBindingComposition &composition : m_deferred)
        start(composition);
    m_deferred.clear();
}

// The caller must hold m_mutex. The keys go along with the compositions; if they stayed, they
// would count as pending for good and waitUntilIdle would not return.
void BookBindingCompositionQueue::dropDeferred()
{
    for (const BookBindingComposition &composition : m_deferred) {
        const auto found = m_keys.find(composition.key);
        if (found == m_keys.end())
            continue;
        // What waited behind it goes as well: nothing runs to start it.
        m_keys.erase(found);
    }
    m_deferred.clear();
}

void BookBindingCompositionQueue::run(const BookBindingComposition &composition)
{
    std::function<void(const QString &)> before;
    {
        const std::lock_guard lock(m_mutex);
        // Copied under the lock and called without it, so the hook may block or ask the queue.
        before = m_beforeComposing;
    }
    if (before)
        before(composition.key);
    const QImage image = bookbinding::composeBindingImage(composition);
    // Called with no lock held and before the key is removed, so the composition still counts as
    // pending during the callback.
    m_finished(composition, image);
    std::optional<BookBindingComposition> next;
    {
        const std::lock_guard lock(m_mutex);
        const auto found = m_keys.find(composition.key);
        if (found == m_keys.end())
            return;
        if (found->waiting && !m_stopping) {
            next = std::move(found->waiting);
            found->waiting.reset();
            // Changed under the same lock that takes the waiting one out, so isPending sees no gap
            // between the two compositions.
            found->running = next->size;
        } else {
            m_keys.erase(found);
        }
    }
    if (next)
        start(*next);
}
