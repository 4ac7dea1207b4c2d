#pragma once

#include <functional>

namespace platform {

// True on the thread that runs the application's event loop.
bool isMainThread();

// Runs fn on the main thread. With wait, blocks until it has run; from the main
// thread itself fn runs at once either way, so a caller never deadlocks.
void runOnMainThread(std::function<void()> fn, bool wait = false);

} // namespace platform
