// Launch completion, documents handed over by the desktop, the price update,
// closing the main window and quitting.
#include "app/AppController.h"

#include "browser/LMImageInfoWindowController.h"

#include <QApplication>
#include <QProgressBar>
#include <QProgressDialog>

#include "helpers/LMLog.h"
#include "helpers/LMRunAlertPanel.h"
#include "model/protocol/LMProtocolController.h"
#include "app/AppControllerSupport.h"
#include "app/LMMainWindow.h"
#include "preferences/LMProtocolWork.h"
#include "preferences/PreferenceController.h"
#include "core/BRBundleKeys.h"
#include "platform/DistributedNotificationCenter.h"

using namespace appsupport;

namespace {
const QString BetaUnregisterNotification = QStringLiteral("BRBetaTestUnregisterClient");
const QString BetaClientObjectAppControllerLaunch = QStringLiteral("LMA Client");
} // namespace

void AppController::applicationDidFinishLaunching()
{
    // 1.
    m_isLoaded = true;
    // 2.
    if (!m_file.isEmpty())
        applicationOpenFile(m_file);
    // 3.
    m_screens.services->performAutoCheck();
    // 4.
    if (hasBundleKey(LMBundleKORBUpdateOnStartup) && bundleBool(LMBundleKORBUpdateOnStartup))
        doPriceUpdate(false);
}

bool AppController::applicationOpenFile(const QString &path)
{
    if (!m_isLoaded) {
        // Only the last document handed over before launch is opened.
        m_file = path;
        return true;
    }
    const QString chosen = path.isEmpty() ? m_file : path;
    m_file.clear();
    if (chosen.isEmpty() || !canOpenDocumentAtPath(chosen))
        return false;
    openFileAtPath(chosen);
    return true;
}

void AppController::applicationOpenFiles(const QStringList &paths)
{
    if (!paths.isEmpty())
        applicationOpenFile(paths.first());
}

void AppController::doPriceUpdate(bool byUser)
{
    // One update at a time: the window-modal progress keeps the user from a
    // second, but the update at launch shows none.
    if (isPriceUpdateRunning())
        return;
    // 1.
    if (byUser) {
        m_priceProgress = new QProgressDialog(localized(QStringLiteral("Updating prices and products...")), QString(), 0, 0,
                                              m_mainWindow);
        m_priceProgress->setWindowModality(Qt::WindowModal);
        m_priceProgress->setMinimumDuration(0);
        m_priceProgress->show();
    }
    // 2.
    LMProtocolController::UpdateTexts texts;
    texts.priceUpdateTitle = QStringLiteral("New prices apply to some of the products");
    texts.priceUpdateText = QStringLiteral("The new prices can be looked up in the pricelist or in your shopping cart. Afterwards, the ordering process will continue as usual.");
    texts.extraUpdateTitle = QStringLiteral("The available transfer options have changed.");
    texts.extraUpdateText = QStringLiteral("In order to refresh the content the program has to be restarted. Afterwards, please proceed with your order as usual.");
    texts.productUpdateTitle = QStringLiteral("The available products have changed");
    texts.productUpdateText = texts.extraUpdateText;
    // The cart can be saved before a restart only while it is shown. The
    // save runs in the update's dialog, which the worker hands to the main
    // thread and waits for; the program joins that worker before this
    // controller goes.
    std::function<void()> saveAction;
    if (m_displayMode == ShoppingCart)
        saveAction = [this] { saveShoppingCartAs(); };
    // A lab that does not answer holds the exchange for its time-outs, so it
    // runs on a worker; steps 3.-5. follow on the main thread.
    LMProtocolController *protocols = LMProtocolController::sharedController();
    m_priceWork->run([this, protocols, texts, saveAction, byUser]() -> LMProtocolWork::Finish {
        const bool changed = protocols->updateProtocolData(texts, saveAction);
        return [this, changed, byUser] { finishPriceUpdate(byUser, changed); };
    });
}

bool AppController::isPriceUpdateRunning() const
{
    return m_priceWork->isRunning();
}

void AppController::finishPriceUpdate(bool byUser, bool changed)
{
    // 3.
    delete m_priceProgress;
    if (!byUser)
        return;
    // 4.
    if (!changed)
        runAlert(localized(QStringLiteral("Update result")), localized(QStringLiteral("Your products and prices are up-to-date!")),
                 QStringLiteral("OK"));
    // 5.
    showPrices();
    m_screens.cartDisplay->reloadData();
}

bool AppController::windowShouldClose()
{
    // 1.
    m_mainWindowShouldClose = true;
    // 2.
    m_screens.services->closePhotoInfoPanel();
    LMImageInfoWindowController::sharedInfo()->close();
    m_screens.services->exitBookPreview();
    m_screens.services->releaseSharedBookPreview();
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (window != m_mainWindow && window->isVisible())
            window->close();
    }
    // 3.
    if (m_displayMode != BookEditor)
        return true;
    // 4.
    if (revertPhotoBookDesignerViews())
        return true;
    m_mainWindowShouldClose = false;
    return false;
}

bool AppController::applicationShouldTerminateAfterLastWindowClosed() const
{
    return !m_screens.services->hasCriticalUpdateRunning();
}

bool AppController::applicationShouldTerminate()
{
    if (m_screens.services->hasCriticalUpdateRunning())
        return false;
    m_mainWindowShouldClose = true;
    if (m_displayMode != BookEditor)
        return true;
    if (revertPhotoBookDesignerViews())
        return true;
    m_mainWindowShouldClose = false;
    return false;
}

void AppController::applicationWillTerminate()
{
    if (m_preferenceController)
        m_preferenceController->commitPreferenceChanges();
    LMLogDebug("Closing Log");
    LMLog::releaseSharedLogger();
    DistributedNotificationCenter::defaultCenter()->post(BetaUnregisterNotification, BetaClientObjectAppControllerLaunch,
                                                         betaTestClientInfo());
    m_screens.services->flushBindingImageCache();
}

void AppController::terminate()
{
    if (!applicationShouldTerminate())
        return;
    applicationWillTerminate();
    QCoreApplication::exit(0);
}
