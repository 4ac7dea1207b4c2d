/*
 * Fetches new lab data through one shared protocol object and leads the user through the result.
 * The constructor derives the protocol kind from the preferences and has the registered factory
 * build the object, once for the life of the controller. updateProtocolData() runs the update on
 * the calling thread, turns an error into a result of its own and hands over to the main thread,
 * where runUpdateDialog() picks texts and buttons, repeats the alert around saving and may restart
 * the client. A reset drops the instance but keeps the factory and the save action.
 */
#include "model/protocol/LMProtocolController.h"
#include "platform/BackgroundWork.h"

#include <mutex>

#include "helpers/LMConfiguration.h"
#include "helpers/LMLog.h"
#include "helpers/LMRunAlertPanel.h"
#include "model/protocol/LMClientRestarter.h"
#include "model/protocol/LMShoppingCartAccess.h"
#include "model/protocol/TMSProtocol.h"
#include "core/BRBundleKeys.h"
#include "core/BRPreferences.h"
#include "platform/Error.h"
#include "platform/MainThread.h"

namespace {
// performUpdate: answers.
constexpr int NothingChanged = 0;
constexpr int ExtraChanged = 1;
constexpr int PricesChanged = 2;
constexpr int ProductsChanged = 3;
// Not an answer of performUpdate: updateProtocolData() puts it in place of the answer when an
// error was set. Being different from NothingChanged, it makes a failed check return true.
constexpr int CheckFailed = 666;

const QString CouldNotConnectTitle = QStringLiteral("priceUpdateCouldNotConnectToServerTitle");
const QString CouldNotConnectText = QStringLiteral("priceUpdateCouldNotConnectToServerMsg");
const QString SaveCartButton = QStringLiteral("updateSaveCart");
const QString RestartButton = QStringLiteral("updateRestart");
const QString OKButton = QStringLiteral("updateOK");

// Guards the creation and reset of the shared instance, not the factory and the save action; those
// have to be set before other threads use them.
std::mutex g_mutexProtocolController;
std::unique_ptr<LMProtocolController> g_sharedProtocolController;
LMProtocolController::ProtocolFactory g_factory;
LMProtocolController::SaveAction g_defaultSaveAction;

QString localizedProtocolController(const QString &key)
{
    return LMConfiguration::shared()->localizedString(key);
}

// Falls back to the neutral protocol both when no factory is set and when the factory returns
// null, so m_protocol is never null after construction and its users need no check.
std::unique_ptr<TMSProtocol> makeProtocol(LMProtocolController::ProtocolKind kind)
{
    std::unique_ptr<TMSProtocol> protocol = g_factory ? g_factory(kind) : nullptr;
    return protocol ? std::move(protocol) : std::make_unique<TMSProtocol>();
}

enum class Role { Save, Restart, OK };

// An empty title or text means that there is nothing to tell; restart also decides which buttons
// the alert gets.
struct DialogTexts
{
    QString title, text;
    bool restart = false;
};

// 3./4. What the update's answer tells the user.
DialogTexts textsForResult(int result, bool failed, const LMProtocolController::UpdateTexts &texts)
{
    // Tested before the switch because the answer of a failed update says nothing about the data.
    if (failed)
        return {CouldNotConnectTitle, CouldNotConnectText, false};
    switch (result) {
    case PricesChanged:
        return {texts.priceUpdateTitle, texts.priceUpdateText, false};
    case ProductsChanged:
        return {texts.productUpdateTitle, texts.productUpdateText, true};
    case ExtraChanged:
        return {texts.extraUpdateTitle, texts.extraUpdateText, true};
    default:
        return {};
    }
}

// The alert's buttons, the first one the default. Once the cart was saved
// its button can no longer be pressed, so it is left out.
QList<Role> buttonsFor(bool restart, bool hasTarget, bool saved)
{
    if (!restart)
        return {Role::OK};
    if (hasTarget && !saved)
        return {Role::Save, Role::Restart};
    return {Role::Restart};
}

QString titleOf(Role role)
{
    switch (role) {
    case Role::Save:
        return localizedProtocolController(SaveCartButton);
    case Role::Restart:
        return localizedProtocolController(RestartButton);
    case Role::OK:
        return localizedProtocolController(OKButton);
    }
    return {};
}

// Translates the panel's answer back into a role by button position. Any answer other than the
// alternate one counts as the first button, and the size check keeps at(1) from reading past a
// list of one.
Role runAlert(const DialogTexts &dialog, const QList<Role> &buttons)
{
    const QString alternate = buttons.size() > 1 ? titleOf(buttons.at(1)) : QString();
    const int answer = LMRunAlertPanel(localizedProtocolController(dialog.title), dialog.text, titleOf(buttons.at(0)), alternate);
    return answer == LMAlertAlternateReturn && buttons.size() > 1 ? buttons.at(1) : buttons.at(0);
}
} // namespace

LMProtocolController *LMProtocolController::sharedController()
{
    // The constructor, and with it the factory, runs while this lock is held. The mutex is not
    // recursive, so a factory must not call sharedController().
    std::lock_guard lock(g_mutexProtocolController);
    if (!g_sharedProtocolController)
        g_sharedProtocolController = std::make_unique<LMProtocolController>();
    return g_sharedProtocolController.get();
}

void LMProtocolController::resetForTests()
{
    // Background work is stopped before the instance goes, since pointers handed out by
    // sharedController() dangle after the reset.
    backgroundwork::stopAllBeforeReset("LMProtocolController");
    std::lock_guard lock(g_mutexProtocolController);
    g_sharedProtocolController.reset();
}

// Read only when a controller is constructed; a factory set later leaves an existing controller's
// protocol as it is.
void LMProtocolController::setProtocolFactory(ProtocolFactory factory)
{
    g_factory = std::move(factory);
}

// Read at each updateProtocolData() without arguments, so a new action counts from the next such
// call.
void LMProtocolController::setDefaultSaveAction(SaveAction action)
{
    g_defaultSaveAction = std::move(action);
}

LMProtocolController::ProtocolKind LMProtocolController::protocolKindForBundleValue(const QVariant &value)
{
    const QString name = value.toString();
    // Only an invalid variant counts as no value. "Korb" gives KORB too, while a valid variant
    // with unknown text goes on to DODI.
    if (!value.isValid() || name.compare(QLatin1String("korb"), Qt::CaseInsensitive) == 0)
        return ProtocolKind::KORB;
    if (name.compare(QLatin1String("divurodu"), Qt::CaseInsensitive) == 0)
        return ProtocolKind::ZuvantKORB;
    return ProtocolKind::DODI;
}

LMProtocolController::LMProtocolController()
{
    m_kind = protocolKindForBundleValue(BRPreferences::preferences()->bundlekeyValue(BRBundleProtocol));
    switch (m_kind) {
    case ProtocolKind::KORB:
        LMLogDebug("Using KORB");
        break;
    case ProtocolKind::ZuvantKORB:
        LMLogDebug("Using KORB (Zuvant)");
        break;
    case ProtocolKind::DODI:
        LMLogDebug("Using DODI");
        break;
    }
    m_protocol = makeProtocol(m_kind);
}

// Defined here because the header only forward-declares TMSProtocol, and deleting through the
// unique_ptr needs the complete type.
LMProtocolController::~LMProtocolController() = default;

LMProtocolController::UpdateTexts LMProtocolController::standardUpdateTexts()
{
    // Filled by position in the order price, extra, product. All members are strings, so a swapped
    // pair would compile and show the wrong message.
    return {QStringLiteral("priceUpdateTitle"),          QStringLiteral("priceUpdateDescription"),
            QStringLiteral("transferOptionsUpdateTitle"), QStringLiteral("transferOptionsUpdateDescription"),
            QStringLiteral("productUpdateTitle"),        QStringLiteral("productUpdateDescription")};
}

bool LMProtocolController::updateProtocolData()
{
    return updateProtocolData(standardUpdateTexts(), g_defaultSaveAction);
}

// The dialog lambda captures locals by reference, so a worker has to wait until it has run. The
// main thread must therefore not be blocked on that worker, or neither could go on.
bool LMProtocolController::updateProtocolData(const UpdateTexts &texts, const SaveAction &saveAction)
{
    // 2. The update itself runs on the calling thread.
    Error error;
    int result = m_protocol->performUpdate(&error);
    // The error alone decides about failure: an answer of 0 with an error set still becomes
    // CheckFailed, shows the connection alert and returns true.
    const bool failed = !error.isNull();
    if (failed) {
        LMLogWarn("Lab data update failed: %@", error.localizedDescription());
        result = CheckFailed;
    }
    // 1. and 3.-6. on the main thread, where the cart and the alerts live.
    if (platform::isMainThread())
        runUpdateDialog(result, failed, texts, saveAction);
    else
        platform::runOnMainThread([&] { runUpdateDialog(result, failed, texts, saveAction); }, true);
    // 7. Tell whether anything changed.
    return result != NothingChanged;
}

void LMProtocolController::runUpdateDialog(int result, bool failed, const UpdateTexts &texts,
                                           const SaveAction &saveAction)
{
    // 1. Saving is offered only for a cart that holds something.
    const LMShoppingCartAccess *cart = LMShoppingCartAccess::shared();
    // Worked out once before the loop. It includes the test for an empty saveAction, so Save is
    // never offered, and the action never called, without one.
    const bool hasTarget = saveAction && cart && !cart->isEmpty();
    // 3./4.
    const DialogTexts dialog = textsForResult(result, failed, texts);
    // Ends the NothingChanged case, and any answer without texts, before an alert or a restart.
    if (dialog.title.isEmpty() || dialog.text.isEmpty())
        return;
    // 5. Until the user restarts, or ends the dialog without saving. A save
    //    the customer cancelled, or that failed, leaves Save offered: the
    //    restart would otherwise take a cart that was never written.
    bool saved = false;
    Role pressed;
    do {
        // With changed products and a filled cart the buttons are Save and Restart. A cancelled
        // save shows the same two again; a successful one leaves Restart alone, and pressing it
        // ends the loop.
        pressed = runAlert(dialog, buttonsFor(dialog.restart, hasTarget, saved));
        if (pressed == Role::Save)
            saved = saveAction();
    } while (pressed == Role::Save);
    // 6. Restart when asked.
    if (dialog.restart)
        LMClientRestarter::shared()->restartClient();
}
