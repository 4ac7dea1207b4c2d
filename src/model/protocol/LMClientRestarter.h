#pragma once

// Restarts the client after an update that changed products or transfer
// options. The application registers the real one at start-up; until then
// (and in tests that register nothing) a restart is only logged. Main thread.
class LMClientRestarter
{
public:
    virtual ~LMClientRestarter() = default;

    static LMClientRestarter *shared();
    // Not owned; null restores the default.
    static void setShared(LMClientRestarter *restarter);

    virtual void restartClient();
};
