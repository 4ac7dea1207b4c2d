#pragma once

#include "app/AppServices.h"

#include <memory>

class LMUpdateController;

// The application's services with the software update behind them. Main thread only.
class AppUpdateServices : public AppServices
{
public:
    AppUpdateServices();
    ~AppUpdateServices() override;

    void performAutoCheck() override;
    bool hasCriticalUpdateRunning() const override;
    void checkForUpdates(QObject *sender) override;
    void flushBindingImageCache() override;

private:
    // Made on first use, so that a run without an update check builds no window.
    LMUpdateController *controller();
    std::unique_ptr<LMUpdateController> m_controller;
};
