#include "platform/BackgroundWork.h"

#include <QThreadPool>
#include <QtGlobal>

#include <map>
#include <mutex>

namespace backgroundwork {

namespace {

struct StopperRegistry
{
    std::mutex mutex;
    std::map<int, Stopper> stoppers;
    int nextHandle = 1;
};

// Never destroyed: singletons torn down at exit after it (a controller whose
// worker queue was made after the registry) still unregister their stoppers.
StopperRegistry &stopperRegistry()
{
    static auto *registry = new StopperRegistry;
    return *registry;
}

} // namespace

int addStopper(Stopper stop)
{
    StopperRegistry &registry = stopperRegistry();
    std::lock_guard lock(registry.mutex);
    const int handle = registry.nextHandle++;
    registry.stoppers.emplace(handle, std::move(stop));
    return handle;
}

void removeStopper(int handle)
{
    StopperRegistry &registry = stopperRegistry();
    std::lock_guard lock(registry.mutex);
    registry.stoppers.erase(handle);
}

bool stopAll(std::chrono::milliseconds timeout)
{
    // A copy, so that a stopper may itself register or unregister.
    std::map<int, Stopper> stoppers;
    {
        StopperRegistry &registry = stopperRegistry();
        std::lock_guard lock(registry.mutex);
        stoppers = registry.stoppers;
    }
    bool stopped = true;
    for (const auto &[handle, stop] : stoppers)
        stopped = stop(timeout) && stopped;
    return QThreadPool::globalInstance()->waitForDone(int(timeout.count())) && stopped;
}

void stopAllBeforeReset(const char *what)
{
    if (!stopAll(std::chrono::seconds(60)))
        qFatal("%s is reset while a background worker still runs", what);
}

} // namespace backgroundwork
