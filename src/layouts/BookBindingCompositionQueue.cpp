#include "layouts/BookBindingCompositionQueue.h"

#include "platform/BackgroundWork.h"
#include "platform/ParallelMap.h"

namespace {
// Two compositions at once: a spread's sides and its cover parts miss together,
// and Qt's smooth scaling already shares each one over its own threads.
constexpr int kBookBindingComposers = 2;
} // namespace

BookBindingCompositionQueue::BookBindingCompositionQueue(Finished finished) : m_finished(std::move(finished))
{
    m_pool.setMaxThreadCount(kBookBindingComposers);
    m_stopperHandle = backgroundwork::addStopper([this](std::chrono::milliseconds timeout) {
        {
            const std::lock_guard lock(m_mutex);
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
    backgroundwork::removeStopper(m_stopperHandle);
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
        for (KeyState &state : m_keys)
            state.waiting.reset();
    }
    platform::waitForPool(m_pool);
}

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
            state.waiting = composition;
            return true;
        }
        m_keys.insert(composition.key, KeyState{composition.size, std::nullopt});
    }
    start(composition);
    return true;
}

bool BookBindingCompositionQueue::isPending(const QString &key, QSize size) const
{
    const std::lock_guard lock(m_mutex);
    const auto found = m_keys.constFind(key);
    return found != m_keys.cend() && (found->running == size || (found->waiting && found->waiting->size == size));
}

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
    // A finishing composition may start the one waiting for its key, so
    // the pool can run dry more than once.
    while (pendingCount() > 0)
        platform::waitForPool(m_pool);
    platform::waitForPool(m_pool);
}

void BookBindingCompositionQueue::setBeforeComposingForTests(std::function<void(const QString &)> hook)
{
    const std::lock_guard lock(m_mutex);
    m_beforeComposing = std::move(hook);
}

void BookBindingCompositionQueue::start(const BookBindingComposition &composition)
{
    platform::startOnPool(m_pool, [this, composition] { run(composition); });
}

void BookBindingCompositionQueue::run(const BookBindingComposition &composition)
{
    std::function<void(const QString &)> before;
    {
        const std::lock_guard lock(m_mutex);
        before = m_beforeComposing;
    }
    if (before)
        before(composition.key);
    const QImage image = bookbinding::composeBindingImage(composition);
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
            found->running = next->size;
        } else {
            m_keys.erase(found);
        }
    }
    if (next)
        start(*next);
}
