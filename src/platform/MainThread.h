#pragma once

#include <functional>

class QObject;

namespace platform {

// True on the thread that runs the application's event loop.
bool isMainThread();

// Runs fn on the main thread. With wait, blocks until it has run; from the main
// thread itself fn runs at once either way, so a caller never deadlocks.
void runOnMainThread(std::function<void()> fn, bool wait = false);

// Runs work in context's thread through its event queue (with wait, blocks
// until it has run; never wait on the context's own thread). Dropped when
// context goes first. Rather than a bare queued invokeMethod: this hand-off
// is announced to ThreadSanitizer.
void invokeQueued(QObject *context, std::function<void()> work, bool wait = false);

// Ends the program with status through its event loop, never from inside it:
// every running loop is left, and a main loop not yet started ends as soon as
// it starts. Whoever runs the main loop then stops the background work and
// returns the status. Any thread.
void quitApplication(int status);

} // namespace platform
