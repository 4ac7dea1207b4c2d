#pragma once

// The application started as the program starts it, on an edition's bundle
// in one language with its lab protocols, for tests that use it end to end.
#include <memory>

#include "app/AppController.h"
#include "app/AppStartup.h"
#include "core/BRPreferences.h"
#include "core/LMLocale.h"
#include "images/BRImagePool.h"
#include "model/cart/BRShoppingCart.h"
#include "model/protocol/LMProductModel.h"
#include "model/protocol/LMProtocolController.h"
#include "platform/Bundle.h"

namespace demoapplication {

// Forgets the shared catalogue, lab protocol, cart and settings of a run.
inline void forgetSharedState()
{
    LMProductModel::resetForTests();
    LMProtocolController::resetForTests();
    BRShoppingCart::resetForTests();
    BRPreferences::resetForTests();
}

// The controller awake and done launching, its main window shown at 1280 x
// 800; none when it would not start.
inline std::unique_ptr<AppController> start(const QString &bundle, const QString &language,
                                            std::unique_ptr<AppServices> services)
{
    Bundle::setMainBundlePath(bundle);
    forgetSharedState();
    LMLocale::resetForTests({language});
    BRImagePool::pool()->removeAllImagesForTests();
    AppStartup::registerLabProtocols();
    AppScreens screens;
    screens.services = std::move(services);
    auto controller = std::make_unique<AppController>(std::move(screens));
    controller->mainWindow()->resize(1280, 800);
    if (!controller->awakeFromNib())
        return nullptr;
    controller->mainWindow()->show();
    controller->applicationDidFinishLaunching();
    return controller;
}

} // namespace demoapplication
