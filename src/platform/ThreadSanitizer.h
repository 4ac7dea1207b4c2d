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

} // namespace platform
