// Launch completion, documents handed over by the desktop, the price update,
// closing the main window and quitting.
#include "app/AppController.h"
#include "app/AppPriceUpdate.h"

#include "browser/LMImageInfoWindowController.h"

#include <QApplication>
#include <QDir>

#include "helpers/LMLocalizedString.h"
#include "helpers/LMLog.h"
#include "helpers/LMRunAlertPanel.h"
#include "protocols/http/LMHTTPExchange.h"
#include "app/AppControllerSupport.h"
#include "app/LMMainWindow.h"
#include "chrome/LMBottomView.h"
#include "preferences/PreferenceController.h"
#include "core/BRBundleKeys.h"
#include "core/BRPreferences.h"
#include "model/cart/BRShoppingCart.h"
#include "model/cart/LMLaidPrints.h"
#include "platform/DistributedNotificationCenter.h"
#include "platform/Error.h"

using namespace appsupport;

namespace {
const QString BetaUnregisterNotification = QStringLiteral("BRBetaTestUnregisterClient");
const QString BetaClientObjectAppControllerLaunch = QStringLiteral("LMA Client");
// The pictures laid on print formats, not put into the cart, when the program last quit.
const QString LaidPrintsKey = QStringLiteral("LMLaidPrints");
} // namespace

void AppController::applicationDidFinishLaunching()
{
    // 1. Launched. What the customer had laid on the print formats when
    // the program last quit lies there again.
    m_isLoaded = true;
    const QVariantList laid = BRPreferences::preferences()->keyValue(LaidPrintsKey).toList();
    if (!laid.isEmpty()) {
        const int laidAgain = laidprints::restore(*BRShoppingCart::sharedShoppingCart(), laid);
        LMLogDebug("%d pictures laid on print formats before the last quit laid again", laidAgain);
    }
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
    // The cart can be saved before a restart only while it is shown.
    LMProtocolController::SaveAction saveAction;
    if (m_displayMode == ShoppingCart)
        saveAction = [this] { return saveShoppingCartAs(); };
    m_priceUpdate->start(byUser, saveAction, m_mainWindow, m_bottomView);
}

bool AppController::isPriceUpdateRunning() const
{
    return m_priceUpdate->isRunning();
}

void AppController::finishPriceUpdate(bool byUser, bool changed)
{
    // An update at launch says nothing more; one the user asked for says
    // when nothing changed.
    if (!byUser)
        return;
    if (!changed)
        runAlert(localized(QStringLiteral("Update result")), localized(QStringLiteral("Your products and prices are up-to-date!")),
                 QStringLiteral("OK"));
    // Only a price list there is to show; it never opens empty.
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
    // just opened or saved, or sent) goes without a question, unless an
    // order of it is being sent, which quitting stops.
    const bool sending = m_screens.cartDisplay->isSendingOrder();
    const bool modified = m_screens.cartDisplay->cartIsModified();
    if (m_cartMayBeLeft || (!modified && !sending))
        return true;
    const QString stops = localized(QStringLiteral("If you quit now, the order being sent stops and is not completed."));
    if (!modified) {
        if (runAlert(localized(QStringLiteral("Do you want to stop sending your order and quit?")), stops,
                     localized(QStringLiteral("Stop and Quit")), localized(QStringLiteral("Cancel")))
            != LMAlertDefaultReturn)
            return false;
        m_cartMayBeLeft = true;
        return true;
    }
    const QString lost = localized(QStringLiteral("If you don't save it, the items in your shopping cart are lost."));
    const int answer = runAlert(localized(QStringLiteral("Do you want to save your shopping cart before quitting?")),
                                sending ? stops + u' ' + lost : lost, localized(QStringLiteral("Save Cart...")),
                                localized(QStringLiteral("Don't Save")), localized(QStringLiteral("Cancel")));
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
    // Pictures laid on formats but not put into the cart are no less the
    // customer's work: kept for the next start.
    const QVariantList laid = laidprints::collect(*BRShoppingCart::sharedShoppingCart());
    BRPreferences *preferences = BRPreferences::preferences();
    if (!laid.isEmpty())
        preferences->setValue(laid, LaidPrintsKey);
    else if (preferences->keyValue(LaidPrintsKey).isValid())
        preferences->setValue(QVariant(), LaidPrintsKey);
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
