#pragma once

// Hand-offs through Qt (a queued call, a pool task) synchronise on Qt's own
// futex-based locks, which ThreadSanitizer cannot see: Qt is not built with
// it. Code that hands work over announces it (release before, acquire in the
// receiving thread); outside ThreadSanitizer builds these are nothing.

#if defined(__SANITIZE_THREAD__)
#define LUMARO_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define LUMARO_THREAD_SANITIZER 1
#endif
#endif

#ifdef LUMARO_THREAD_SANITIZER
#include <sanitizer/tsan_interface.h>
// The runtime's, not declared in its header.
extern "C" void __tsan_ignore_thread_begin();
extern "C" void __tsan_ignore_thread_end();
#endif

namespace platform {

inline void announceHandOff([[maybe_unused]] const void *token)
{
#ifdef LUMARO_THREAD_SANITIZER
    __tsan_release(const_cast<void *>(token));
#endif
}

inline void receiveHandOff([[maybe_unused]] const void *token)
{
#ifdef LUMARO_THREAD_SANITIZER
    __tsan_acquire(const_cast<void *>(token));
#endif
}

// For its life, this thread's reads and writes go unchecked (its
// synchronisation does not): for what Qt does under its own lock, such as
// queueing a call in a thread's event list.
class UncheckedByTheSanitizer
{
public:
    UncheckedByTheSanitizer()
    {
#ifdef LUMARO_THREAD_SANITIZER
        __tsan_ignore_thread_begin();
#endif
    }
    ~UncheckedByTheSanitizer()
    {
#ifdef LUMARO_THREAD_SANITIZER
        __tsan_ignore_thread_end();
#endif
    }
    UncheckedByTheSanitizer(const UncheckedByTheSanitizer &) = delete;
    UncheckedByTheSanitizer &operator=(const UncheckedByTheSanitizer &) = delete;
};

} // namespace platform
