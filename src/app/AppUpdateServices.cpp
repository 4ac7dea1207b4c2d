/*
 * Passes the application's update requests to an update controller that is built on demand and
 * owned here, and routes the links it opens back through openUrl().
 */
#include "app/AppUpdateServices.h"

#include "layouts/BookBindingImagesController.h"

#include "update/LMUpdateController.h"

AppUpdateServices::AppUpdateServices() = default;
AppUpdateServices::~AppUpdateServices() = default;

LMUpdateController *AppUpdateServices::controller()
{
    if (!m_controller) {
        m_controller = std::make_unique<LMUpdateController>();
        // Capturing this is sound because the controller is a member and goes with this object.
        m_controller->setLinkHandler([this](const QUrl &url) { openUrl(url); });
    }
    return m_controller.get();
}

void AppUpdateServices::performAutoCheck()
{
    controller()->performAutoCheck();
}

bool AppUpdateServices::hasCriticalUpdateRunning() const
{
    // Asks without building: no controller means no update is running.
    return m_controller && m_controller->hasCriticalUpdateRunning();
}

void AppUpdateServices::checkForUpdates(QObject *sender)
{
    controller()->checkForUpdates(sender);
}

void AppUpdateServices::flushBindingImageCache()
{
    BookBindingImagesController::sharedController()->flushImageCache();
}
