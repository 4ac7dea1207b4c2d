#include "app/AppPriceUpdate.h"

#include <QProgressDialog>

#include "app/AppControllerSupport.h"
#include "helpers/LMStatusViewController.h"
#include "model/protocol/LMProtocolController.h"
#include "preferences/LMProtocolWork.h"

using namespace appsupport;

namespace {
const QString kUpdatingPrices = QStringLiteral("Updating prices and products...");

LMProtocolController::UpdateTexts updateTexts()
{
    LMProtocolController::UpdateTexts texts;
    texts.priceUpdateTitle = QStringLiteral("New prices apply to some of the products");
    texts.priceUpdateText = QStringLiteral("The new prices can be looked up in the pricelist or in your shopping cart. Afterwards, the ordering process will continue as usual.");
    texts.extraUpdateTitle = QStringLiteral("The available transfer options have changed.");
    texts.extraUpdateText = QStringLiteral("In order to refresh the content the program has to be restarted. Afterwards, please proceed with your order as usual.");
    texts.productUpdateTitle = QStringLiteral("The available products have changed");
    texts.productUpdateText = texts.extraUpdateText;
    return texts;
}
} // namespace

AppPriceUpdate::AppPriceUpdate(Finished finished)
    : m_finished(std::move(finished)), m_work(std::make_unique<LMProtocolWork>())
{
}

AppPriceUpdate::~AppPriceUpdate() = default;

bool AppPriceUpdate::isRunning() const
{
    return m_work->isRunning();
}

void AppPriceUpdate::start(bool byUser, LMProtocolController::SaveAction saveAction, QWidget *window, QWidget *statusView)
{
    // The window-modal progress keeps the user from a second update, but
    // the update at launch shows none.
    if (isRunning())
        return;
    // At launch the window stays in use with the prices it had: its status
    // line shows that the lab is being asked.
    if (byUser) {
        m_progress = new QProgressDialog(localized(kUpdatingPrices), QString(), 0, 0, window);
        m_progress->setWindowModality(Qt::WindowModal);
        m_progress->setMinimumDuration(0);
        m_progress->show();
    } else {
        LMStatusViewController::sharedController()->startLongRunAction(kUpdatingPrices, statusView);
    }
    // The save runs in the update's dialog, which the worker hands to the
    // main thread and waits for; the program joins that worker before the
    // owner of the save goes.
    LMProtocolController *protocols = LMProtocolController::sharedController();
    m_work->run([this, protocols, texts = updateTexts(), saveAction, byUser]() -> LMProtocolWork::Finish {
        const bool changed = protocols->updateProtocolData(texts, saveAction);
        return [this, changed, byUser] { finish(byUser, changed); };
    });
}

void AppPriceUpdate::finish(bool byUser, bool changed)
{
    delete m_progress;
    if (!byUser)
        LMStatusViewController::sharedController()->stopLongRunAction();
    m_finished(byUser, changed);
}
