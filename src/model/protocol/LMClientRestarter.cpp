/*
 * Hands out the registered restarter, or else a built-in one that only logs, so shared() never
 * gives null; a registered object must be unregistered before it is destroyed.
 */
#include "model/protocol/LMClientRestarter.h"

#include <atomic>

#include "helpers/LMLog.h"

namespace {
LMClientRestarter g_default;
std::atomic<LMClientRestarter *> g_shared{nullptr};
} // namespace

LMClientRestarter *LMClientRestarter::shared()
{
    LMClientRestarter *restarter = g_shared.load();
    return restarter ? restarter : &g_default;
}

void LMClientRestarter::setShared(LMClientRestarter *restarter)
{
    g_shared.store(restarter);
}

void LMClientRestarter::restartClient()
{
    LMLogError("No restart available: the client keeps running with its old data");
}
