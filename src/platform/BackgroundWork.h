#pragma once

#include <chrono>
#include <functional>

// Workers that live for the run (the preview loader, the effect-image cache,
// the global thread pool) read shared objects such as the settings store.
// Before such an object is destroyed, in a test's reset or at the end of the
// program, every worker must have ended, or it reads freed memory. A pool of
// workers registers how to stop it here; the floor cannot call the layers
// that own the pools.
namespace backgroundwork {

// Stops a pool's workers, waiting up to timeout; true once none runs. The
// pool takes work again afterwards. Called on the main thread.
using Stopper = std::function<bool(std::chrono::milliseconds timeout)>;

// Any thread. The handle unregisters it (a pool that goes before the run ends).
int addStopper(Stopper stop);
void removeStopper(int handle);

// Main thread. Stops every registered pool and waits for the global thread
// pool, each up to timeout. True once no worker runs.
bool stopAll(std::chrono::milliseconds timeout);

// Main thread, for the test resets of shared objects: stops every worker and
// refuses to go on (aborts, naming what was to be reset) while one still runs.
void stopAllBeforeReset(const char *what);

} // namespace backgroundwork
