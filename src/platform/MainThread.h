#pragma once

#include <functional>

namespace platform {

// True on the thread that runs the application's event loop.
bool isMainThread();

// Runs fn on the main thread. With wait, blocks until it has run; from the main
// thread itself fn runs at once either way, so a caller never deadlocks.
void runOnMainThread(std::function<void()> fn, bool wait = false);

// Ends the program with status through its event loop, never from inside it:
// every running loop is left, and a main loop not yet started ends as soon as
// it starts. Whoever runs the main loop then stops the background work and
// returns the status. Any thread.
void quitApplication(int status);

} // namespace platform
