// Launch completion, documents handed over by the desktop, the price update,
// closing the main window and quitting.
#include "app/AppController.h"

#include "browser/LMImageInfoWindowController.h"

#include <QApplication>
#include <QDir>
#include <QProgressBar>
#include <QProgressDialog>

#include "helpers/LMLocalizedString.h"
#include "helpers/LMLog.h"
#include "helpers/LMRunAlertPanel.h"
#include "helpers/LMStatusViewController.h"
#include "model/protocol/LMProtocolController.h"
#include "protocols/http/LMHTTPExchange.h"
#include "app/AppControllerSupport.h"
#include "app/LMMainWindow.h"
#include "chrome/LMBottomView.h"
#include "preferences/LMProtocolWork.h"
#include "preferences/PreferenceController.h"
#include "core/BRBundleKeys.h"
#include "platform/DistributedNotificationCenter.h"

using namespace appsupport;

namespace {
const QString BetaUnregisterNotification = QStringLiteral("BRBetaTestUnregisterClient");
const QString BetaClientObjectAppControllerLaunch = QStringLiteral("LMA Client");
const QString kUpdatingPrices = QStringLiteral("Updating prices and products...");
} // namespace

void AppController::applicationDidFinishLaunching()
{
    // 1. Launched.
    m_isLoaded = true;
    // 2. Open the file the program was started with.
    if (!m_file.isEmpty())
        applicationOpenFile(m_file);
    reportFilesNotOpened();
    // 3. Look for a new version.
    m_screens.services->performAutoCheck();
    // 4. Update the prices, where the edition asks for it at start.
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
    if (paths.isEmpty())
        return;
    applicationOpenFile(paths.first());
    // One document is open at a time: the others are named, not dropped.
    m_filesNotOpened += paths.mid(1);
    if (m_isLoaded)
        reportFilesNotOpened();
}

void AppController::reportFilesNotOpened()
{
    if (m_filesNotOpened.isEmpty())
        return;
    QStringList names;
    for (const QString &path : std::as_const(m_filesNotOpened))
        names << QDir::toNativeSeparators(path);
    m_filesNotOpened.clear();
    runAlert(localized(QStringLiteral("Only one document was opened")),
             LMLocalizedString(QStringLiteral("Lumaro opens one document at a time. Not opened: %@"),
                               names.join(QStringLiteral(", "))),
             localized(QStringLiteral("OK")));
}

void AppController::doPriceUpdate(bool byUser)
{
    // One update at a time: the window-modal progress keeps the user from a
    // second, but the update at launch shows none.
    if (isPriceUpdateRunning())
        return;
    // 1. At launch the window stays in use with the prices it had: its
    // status line shows that the lab is being asked.
    if (byUser) {
        m_priceProgress = new QProgressDialog(localized(kUpdatingPrices), QString(), 0, 0, m_mainWindow);
        m_priceProgress->setWindowModality(Qt::WindowModal);
        m_priceProgress->setMinimumDuration(0);
        m_priceProgress->show();
    } else {
        LMStatusViewController::sharedController()->startLongRunAction(kUpdatingPrices, m_bottomView);
    }
    // 2. What to tell the user about each kind of change.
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
    // 3. Stop the progress; an update at launch says nothing more.
    delete m_priceProgress;
    if (!byUser) {
        LMStatusViewController::sharedController()->stopLongRunAction();
        return;
    }
    // 4. An update the user asked for says when nothing changed.
    if (!changed)
        runAlert(localized(QStringLiteral("Update result")), localized(QStringLiteral("Your products and prices are up-to-date!")),
                 QStringLiteral("OK"));
    // 5. Only a price list there is to show; it never opens empty.
    if (hasPriceList())
        showPrices();
    m_screens.cartDisplay->reloadData();
}

bool AppController::windowShouldClose()
{
    if (!cartMayBeLeft())
        return false;
    // 1. The window is closing.
    m_mainWindowShouldClose = true;
    // 2. Close the other windows and the preview.
    m_screens.services->closePhotoInfoPanel();
    LMImageInfoWindowController::sharedInfo()->close();
    m_screens.services->exitBookPreview();
    m_screens.services->releaseSharedBookPreview();
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (window != m_mainWindow && window->isVisible())
            window->close();
    }
    // 3. Outside the book editor nothing needs asking.
    if (m_displayMode != BookEditor)
        return true;
    // 4. Leaving the editor may be refused, and the window stays.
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
    if (!cartMayBeLeft())
        return false;
    m_mainWindowShouldClose = true;
    if (m_displayMode != BookEditor)
        return true;
    if (revertPhotoBookDesignerViews())
        return true;
    m_mainWindowShouldClose = false;
    return false;
}

bool AppController::cartMayBeLeft()
{
    // The cart lives only in memory: quitting loses what the customer put
    // there unless it is saved. Asked once a run; an unchanged cart (empty,
    // just opened or saved, or sent) goes without a question.
    if (m_cartMayBeLeft || !m_screens.cartDisplay->cartIsModified())
        return true;
    const int answer = runAlert(localized(QStringLiteral("Do you want to save your shopping cart before quitting?")),
                                localized(QStringLiteral("If you don't save it, the items in your shopping cart are lost.")),
                                localized(QStringLiteral("Save Cart...")), localized(QStringLiteral("Don't Save")),
                                localized(QStringLiteral("Cancel")));
    if (answer == LMAlertOtherReturn)
        return false;
    if (answer == LMAlertDefaultReturn) {
        Error error;
        if (!saveShoppingCartAsWithError(&error)) {
            if (!error.isNull())
                presentError(error);
            return false;
        }
    }
    m_cartMayBeLeft = true;
    return true;
}

void AppController::applicationWillTerminate()
{
    // No window waits for a lab any more: a stalled exchange must not keep
    // the process alive after its windows are gone.
    LMHTTPExchange::cancelAll();
    if (m_preferenceController)
        m_preferenceController->commitPreferenceChanges();
    LMLogDebug("Closing Log");
    LMLog::releaseSharedLogger();
    DistributedNotificationCenter::defaultCenter()->post(BetaUnregisterNotification, BetaClientObjectAppControllerLaunch,
                                                         betaTestClientInfo());
    m_screens.services->flushBindingImageCache();
    m_screens.services->releaseSharedBookPreview();
}

void AppController::terminate()
{
    if (!applicationShouldTerminate())
        return;
    applicationWillTerminate();
    QCoreApplication::exit(0);
}
