#include "platform/MainThread.h"

#include "platform/ThreadSanitizer.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include <condition_variable>
#include <memory>
#include <mutex>

namespace platform {

bool isMainThread()
{
    auto *app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}

void runOnMainThread(std::function<void()> fn, bool wait)
{
    auto *app = QCoreApplication::instance();
    if (!app || isMainThread()) {
        fn();
        return;
    }
    invokeQueued(app, std::move(fn), wait);
}

namespace {
#ifdef LUMARO_THREAD_SANITIZER
// Held while Qt stores a queued call, and taken by the call before it runs or
// is dropped: Qt fills the functor it stores after our announcement, and the
// receiver can run before the poster gets past invokeMethod, so only a lock
// the sanitizer sees orders Qt's writes before the receiver's reads. Taken
// again by the same thread where Qt drops a call while storing it.
std::recursive_mutex postingCalls;
#endif

// Waits until the poster has finished storing the call (race checker builds).
void waitUntilPosted()
{
#ifdef LUMARO_THREAD_SANITIZER
    const std::lock_guard<std::recursive_mutex> posted(postingCalls);
#endif
}
} // namespace

void invokeQueued(QObject *context, std::function<void()> work, bool wait)
{
    // A blocking call waits on our own condition rather than Qt's blocking
    // connection: Qt's inline slot-call code reads the blocked caller's stack
    // after our functor has handed back, which the sanitizer cannot order
    // before the caller's return. The call is over when Qt destroys it (run
    // or dropped unrun, its context gone), after all of Qt's reads.
    struct Waiter
    {
        std::mutex mutex;
        std::condition_variable finished;
        bool done = false;
    };
    auto waiter = wait ? std::make_shared<Waiter>() : nullptr;
    // Everything work holds was written before this point; the functor Qt
    // stores it in is written after (suppressed as Qt's own hand-off). The
    // receiving side takes the hand-off also where Qt drops the call unrun,
    // as it then frees what work holds.
    struct Received
    {
        std::shared_ptr<Waiter> waiter;
        void operator()(std::function<void()> *task) const
        {
            waitUntilPosted();
            receiveHandOff(task);
            delete task;
            if (waiter) {
                const std::lock_guard<std::mutex> lock(waiter->mutex);
                waiter->done = true;
                waiter->finished.notify_all();
            }
        }
    };
    std::unique_ptr<std::function<void()>, Received> task(new std::function<void()>(std::move(work)), Received{waiter});
    announceHandOff(task.get());
    {
#ifdef LUMARO_THREAD_SANITIZER
        const std::lock_guard<std::recursive_mutex> posting(postingCalls);
#endif
        // Qt queues the call in the receiving thread's event list under
        // that list's lock, which the sanitizer cannot see.
        const UncheckedByTheSanitizer queueing;
        QMetaObject::invokeMethod(
            context,
            [task = std::move(task)] {
                waitUntilPosted();
                receiveHandOff(task.get());
                (*task)();
            },
            Qt::QueuedConnection);
    }
    if (waiter) {
        std::unique_lock<std::mutex> lock(waiter->mutex);
        waiter->finished.wait(lock, [&] { return waiter->done; });
    }
}

void quitApplication(int status)
{
    auto *app = QCoreApplication::instance();
    if (!app)
        return;
    // Queued: exit() does nothing to a main loop that has not started yet, and
    // from the loop's next turn it leaves every loop that runs.
    QMetaObject::invokeMethod(app, [status] { QCoreApplication::exit(status); }, Qt::QueuedConnection);
}

} // namespace platform
