// ThreadSanitizer cannot see Qt's own locks (Qt is not built with it), so
// every hand-off that goes through Qt looks unsynchronised. Defined here, in
// the ThreadSanitizer tree's tests, these Qt functions come before Qt's own
// for every caller, Qt's other libraries included, and call Qt's:
// - a pool task, ours or Qt Gui's (which converts, scales and draws large
//   images in segments on the pool), is announced as it is started and
//   received as it runs, and a semaphore (what Qt Gui waits for its segments
//   with) as it is released and acquired;
// - a pool thread is checked only while it runs a task: what it does between
//   tasks is Qt's own bookkeeping of its queue and its threads;
// - a thread's end is announced as it emits finished and received when wait
//   returns that it has finished (QtTest's watchdog thread is deleted so).
// Qt's D-Bus thread is not started in that run (scripts/tsan gives it no bus).
// Nothing of those is suppressed by name, so that our own races on Qt's
// containers and images stay reported (tests/tsan/tst_TSanCanary.cpp).
#include <QRunnable>
#include <QDeadlineTimer>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>
#include <QVariant>

#include <sanitizer/tsan_interface.h>

#include <dlfcn.h>

#include <cstdlib>
#include <functional>

// The runtime's, not declared in its header.
extern "C" void __tsan_ignore_thread_begin();
extern "C" void __tsan_ignore_thread_end();

namespace {

template <typename Function>
Function qtCore(const char *name)
{
    static void *core = dlopen("libQt6Core.so.6", RTLD_NOW | RTLD_NOLOAD);
    void *symbol = core ? dlsym(core, name) : nullptr;
    if (!symbol)
        std::abort();
    return reinterpret_cast<Function>(symbol);
}

// A pool thread between its tasks; the sanitizer wants what it ignores
// ended before the thread ends.
struct BetweenTasks
{
    bool on = false;
    ~BetweenTasks()
    {
        if (on)
            __tsan_ignore_thread_end();
    }
};
thread_local BetweenTasks betweenTasks;

void taskBegins(void *token)
{
    if (betweenTasks.on) {
        __tsan_ignore_thread_end();
        betweenTasks.on = false;
    }
    __tsan_acquire(token);
}

void taskEnded()
{
    __tsan_ignore_thread_begin();
    betweenTasks.on = true;
}

// A task handed over whole: made before it is announced.
class AnnouncedTask final : public QRunnable
{
public:
    explicit AnnouncedTask(QRunnable *task) : m_task(task) { setAutoDelete(true); }
    explicit AnnouncedTask(std::function<void()> work) : m_work(std::move(work)) { setAutoDelete(true); }
    void run() override
    {
        taskBegins(this);
        if (m_task) {
            const bool deletes = m_task->autoDelete();
            m_task->run();
            if (deletes)
                delete m_task;
        } else {
            m_work();
            m_work = nullptr;
        }
        taskEnded();
    }

private:
    QRunnable *m_task = nullptr;
    std::function<void()> m_work;
};

AnnouncedTask *announced(AnnouncedTask *task)
{
    __tsan_release(task);
    return task;
}

using StartRunnable = void (*)(QThreadPool *, QRunnable *, int);
using TryStartRunnable = bool (*)(QThreadPool *, QRunnable *);

StartRunnable qtStart()
{
    static const StartRunnable start = qtCore<StartRunnable>("_ZN11QThreadPool5startEP9QRunnablei");
    return start;
}

TryStartRunnable qtTryStart()
{
    static const TryStartRunnable tryStart = qtCore<TryStartRunnable>("_ZN11QThreadPool8tryStartEP9QRunnable");
    return tryStart;
}

} // namespace

void QThreadPool::start(QRunnable *runnable, int priority)
{
    if (!runnable)
        return;
    qtStart()(this, announced(new AnnouncedTask(runnable)), priority);
}

void QThreadPool::start(std::function<void()> functionToRun, int priority)
{
    if (!functionToRun)
        return;
    qtStart()(this, announced(new AnnouncedTask(std::move(functionToRun))), priority);
}

bool QThreadPool::tryStart(QRunnable *runnable)
{
    if (!runnable)
        return false;
    auto *task = announced(new AnnouncedTask(runnable));
    if (qtTryStart()(this, task))
        return true;
    task->setAutoDelete(false);
    delete task;
    return false;
}

void QSemaphore::release(int n)
{
    using Release = void (*)(QSemaphore *, int);
    static const Release release = qtCore<Release>("_ZN10QSemaphore7releaseEi");
    __tsan_release(this);
    release(this, n);
}

void QSemaphore::acquire(int n)
{
    using Acquire = void (*)(QSemaphore *, int);
    static const Acquire acquire = qtCore<Acquire>("_ZN10QSemaphore7acquireEi");
    acquire(this, n);
    __tsan_acquire(this);
}

bool QSemaphore::tryAcquire(int n)
{
    using TryAcquire = bool (*)(QSemaphore *, int);
    static const TryAcquire tryAcquire = qtCore<TryAcquire>("_ZN10QSemaphore10tryAcquireEi");
    const bool acquired = tryAcquire(this, n);
    if (acquired)
        __tsan_acquire(this);
    return acquired;
}

bool QSemaphore::tryAcquire(int n, int timeout)
{
    using TryAcquire = bool (*)(QSemaphore *, int, int);
    static const TryAcquire tryAcquire = qtCore<TryAcquire>("_ZN10QSemaphore10tryAcquireEii");
    const bool acquired = tryAcquire(this, n, timeout);
    if (acquired)
        __tsan_acquire(this);
    return acquired;
}

void QThread::start(Priority priority)
{
    using Start = void (*)(QThread *, Priority);
    static const Start start = qtCore<Start>("_ZN7QThread5startENS_8PriorityE");
    // Once per thread object, which may be started again.
    if (!property("lumaroEndAnnounced").toBool()) {
        setProperty("lumaroEndAnnounced", true);
        connect(this, &QThread::finished, this, [this] { __tsan_release(this); }, Qt::DirectConnection);
    }
    start(this, priority);
}

bool QThread::wait(QDeadlineTimer deadline)
{
    using Wait = bool (*)(QThread *, QDeadlineTimer);
    static const Wait wait = qtCore<Wait>("_ZN7QThread4waitE14QDeadlineTimer");
    const bool ended = wait(this, deadline);
    if (ended)
        __tsan_acquire(this);
    return ended;
}
