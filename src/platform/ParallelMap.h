#pragma once

#include <QtConcurrent/QtConcurrentMap>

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

// Runs work on every element of sequence on the global thread pool, the
// calling thread taking part, and returns when all is done. Qt's pool hands
// the work over and back through primitives that ThreadSanitizer cannot see;
// both hand-offs are announced to it here, so that it checks what the work
// itself touches instead of reporting the hand-offs.
template <typename Sequence, typename Work>
void blockingMap(Sequence &sequence, Work work)
{
#ifdef LUMARO_THREAD_SANITIZER
    char handedOver = 0;
    char handedBack = 0;
    __tsan_release(&handedOver);
    QtConcurrent::blockingMap(sequence, [&](auto &element) {
        __tsan_acquire(&handedOver);
        work(element);
        __tsan_release(&handedBack);
    });
    __tsan_acquire(&handedBack);
#else
    QtConcurrent::blockingMap(sequence, work);
#endif
}

} // namespace platform
