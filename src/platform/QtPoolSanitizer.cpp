// ThreadSanitizer builds only. Qt scales a large image in segments on its
// global pool from its own private code: the drawing thread makes and queues
// each segment's runnable, a pool thread deletes it, and Qt's futex-based
// locks that order the two are invisible to the sanitizer, which then takes
// the deletion for a race with the making. While a task is made and queued
// here, the calling thread's writes are not recorded (its allocations start
// with a clean record); the task itself, and everything before and after, is
// checked as always. The definition stands in front of Qt's for the whole
// process, and goes on to Qt's own.
#include "platform/ThreadSanitizer.h"

#ifdef LUMARO_THREAD_SANITIZER

#include <QThreadPool>

#include <dlfcn.h>

#include <functional>

extern "C" void AnnotateIgnoreWritesBegin(const char *file, int line);
extern "C" void AnnotateIgnoreWritesEnd(const char *file, int line);

void QThreadPool::start(std::function<void()> functionToRun, int priority)
{
    using QtStart = void (*)(QThreadPool *, std::function<void()>, int);
    static const auto qtStart =
        reinterpret_cast<QtStart>(dlsym(RTLD_NEXT, "_ZN11QThreadPool5startESt8functionIFvvEEi"));
    AnnotateIgnoreWritesBegin(__FILE__, __LINE__);
    qtStart(this, std::move(functionToRun), priority);
    AnnotateIgnoreWritesEnd(__FILE__, __LINE__);
}

#endif
