#pragma once

#include <QRunnable>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>

#include "platform/ThreadSanitizer.h"

namespace platform {

// A task for the pool, made whole before it is announced and handed over.
// Were Qt to wrap the work itself, it would write the wrapper after the
// announcement, and ThreadSanitizer, blind to the pool's own lock, would
// report the pool thread's reading of it as a race.
// It deletes itself, so that its end, announced on the pool for
// waitForPool, comes after everything it did, its own freeing included.
class PoolTask final : public QRunnable
{
public:
    PoolTask(std::function<void()> work, const QThreadPool *pool) : m_work(std::move(work)), m_pool(pool)
    {
        setAutoDelete(false);
    }
    void run() override
    {
        receiveHandOff(this);
        m_work();
        const QThreadPool *pool = m_pool;
        delete this;
        announceHandOff(pool);
    }

private:
    std::function<void()> m_work;
    const QThreadPool *m_pool;
};

// pool->start(work), the hand-off announced to ThreadSanitizer.
inline void startOnPool(QThreadPool &pool, std::function<void()> work)
{
    auto *task = new PoolTask(std::move(work), &pool);
    announceHandOff(task);
    pool.start(task);
}

// pool->waitForDone(), with what the finished tasks did announced as seen.
inline void waitForPool(QThreadPool &pool)
{
    pool.waitForDone();
    receiveHandOff(&pool);
}

// Runs work on every element of sequence, on the calling thread and on as
// many threads of the global pool as are free to help, and returns when all
// is done. The calling thread takes elements as the helpers do, so the work
// ends even when the pool is busy (or when called from the pool): a helper
// that starts after the last element was taken does nothing. Handing a
// helper over costs a few microseconds, far less than a QtConcurrent map, so
// that even a few hundred small items are worth sharing.
template <typename Sequence, typename Work>
void blockingMap(Sequence &sequence, Work work)
{
    const size_t count = size_t(std::size(sequence));
    if (count == 0)
        return;
    const auto begin = std::begin(sequence);
    struct Job
    {
        std::atomic<size_t> next{0};
        std::mutex mutex;
        std::condition_variable idle;
        int helping = 0;
        bool closed = false;
    };
    const auto job = std::make_shared<Job>();
    const auto drain = [&job, &begin, &work, count] {
        for (size_t i = job->next.fetch_add(1, std::memory_order_relaxed); i < count;
             i = job->next.fetch_add(1, std::memory_order_relaxed))
            work(*std::next(begin, std::ptrdiff_t(i)));
    };
    const size_t helpers
        = std::min(count - 1, size_t(std::max(0, QThreadPool::globalInstance()->maxThreadCount())));
    for (size_t h = 0; h < helpers; ++h) {
        // The job is kept by each helper: one that starts late finds it closed.
        startOnPool(*QThreadPool::globalInstance(), [job, &drain] {
            {
                const std::lock_guard<std::mutex> lock(job->mutex);
                if (job->closed)
                    return;
                ++job->helping;
            }
            drain();
            const std::lock_guard<std::mutex> lock(job->mutex);
            if (--job->helping == 0)
                job->idle.notify_all();
        });
    }
    drain();
    std::unique_lock<std::mutex> lock(job->mutex);
    job->closed = true;
    job->idle.wait(lock, [&job] { return job->helping == 0; });
}

} // namespace platform
