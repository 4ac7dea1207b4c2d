#include "platform/MainThread.h"

#include "platform/ThreadSanitizer.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include <memory>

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
// Marks every queued call as posted, for the sanitizer: Qt fills the functor
// below after our announcement, and a receiver that runs long after that
// would otherwise meet writes whose stacks the sanitizer has already dropped.
int postedCalls = 0;
} // namespace

void invokeQueued(QObject *context, std::function<void()> work, bool wait)
{
    // Everything work holds was written before this point; the functor Qt
    // stores it in is written after (suppressed as Qt's own hand-off). The
    // receiving side takes the hand-off also where Qt drops the call unrun
    // (its context gone), as it then frees what work holds.
    struct Received
    {
        void operator()(std::function<void()> *task) const
        {
            receiveHandOff(task);
            delete task;
        }
    };
    std::unique_ptr<std::function<void()>, Received> task(new std::function<void()>(std::move(work)));
    announceHandOff(task.get());
    // A blocking call hands back too: what work wrote is read here once Qt
    // lets this thread go on.
    int finished = 0;
    int *const done = wait ? &finished : nullptr;
    QMetaObject::invokeMethod(
        context,
        [task = std::move(task), done] {
            receiveHandOff(&postedCalls);
            receiveHandOff(task.get());
            (*task)();
            if (done)
                announceHandOff(done);
        },
        wait ? Qt::BlockingQueuedConnection : Qt::QueuedConnection);
    if (done)
        receiveHandOff(done);
    else
        announceHandOff(&postedCalls);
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
