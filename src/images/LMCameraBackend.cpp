/*
 * Hands out the one camera backend of the process, creating the libgphoto2 one on first use when
 * no other was set.
 */
#include "images/LMCameraBackend.h"

#include "images/LMGPhoto2CameraBackend.h"

#include <atomic>

namespace {
std::atomic<LMCameraBackend *> g_backend{nullptr};
} // namespace

LMCameraBackend *LMCameraBackend::shared()
{
    if (LMCameraBackend *backend = g_backend.load())
        return backend;
    static LMGPhoto2CameraBackend *gphoto = new LMGPhoto2CameraBackend; // lives for the run
    LMCameraBackend *expected = nullptr;
    // Stores only over null, so a backend set by another thread since the load above is kept and
    // returned.
    g_backend.compare_exchange_strong(expected, gphoto);
    return g_backend.load();
}

void LMCameraBackend::setShared(LMCameraBackend *backend)
{
    g_backend.store(backend);
}
