// Burning a disc order: the burner is chosen in a sheet, then the order
// folder is measured against the medium and burned with progress.
#include "order/LMOrderUpload.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include "core/BRBundleKeys.h"
#include "core/BRPreferences.h"
#include "helpers/LMLocalizedString.h"
#include "helpers/LMLog.h"
#include "order/LMAbortedPage.h"
#include "order/LMBurnSetupDialog.h"
#include "order/LMDiscBurner.h"
#include "order/LMFinishedPage.h"
#include "order/LMOrderFolder.h"
#include "order/LMOrderWindow.h"
#include "order/LMUploadPage.h"
#include "order/NewOrderController.h"

namespace {

const QString kBurnCD = QStringLiteral("CD");

QVariantMap burnResult(const QString &errorKey = {}, const QString &target = {})
{
    QVariantMap result{{QStringLiteral("orderID"), kBurnCD}};
    if (!errorKey.isEmpty())
        result.insert(QStringLiteral("errorMessage"), errorKey);
    // The drive or image file the message names.
    if (!target.isEmpty())
        result.insert(QStringLiteral("errorTarget"), target);
    return result;
}

} // namespace

void LMOrderUpload::burnCDOrder()
{
    // 1. Ask for a drive.
    updateUploadStatus(LMLocalizedString(QStringLiteral("Burning CD...")));
    if (m_burnSetup)
        m_burnSetup->deleteLater();
    m_burnSetup = new LMBurnSetupDialog(m_wizard->window());
    connect(m_burnSetup, &QDialog::finished, this, [this](int code) { setupPanelDidEnd(code == QDialog::Accepted); });
    m_burnSetup->open();
    m_burnSetup->lookForDrives();
}

void LMOrderUpload::setupPanelDidEnd(bool accepted)
{
    // 2. No drive chosen, no disc.
    LMBurnSetupDialog *setup = m_burnSetup;
    const bool noDrive = setup && setup->foundNoDrive();
    const QString device = setup ? setup->selectedDevice() : QString();
    if (setup)
        setup->deleteLater();
    if (!m_active)
        return;
    if (!accepted || device.isEmpty()) {
        // Cancel is the customer's own choice, burner or none; Burn without
        // a burner to write to aborted nothing: say what is missing.
        const QVariantMap result =
            accepted && noDrive ? burnResult(QStringLiteral("No disc burner was found.")) : burnResult();
        protocolUploadFinishedSuccessfully(false, nullptr, result);
        return;
    }
    // 3. Show progress.
    barsRange(1);
    barsValue(0);
    barsIndeterminate(true);
    barsVisible(true);
    // 4. Lay out the disc.
    BRPreferences *prefs = BRPreferences::preferences();
    const QString isoName = prefs->bundlekeyValue(BRBundleCDISOName).toString();
    const QString title = prefs->productTitleLong();
    LMDiscBurner::Layout layout;
    layout.folder = LMOrderFolder::path();
    layout.volumeID = LMDiscBurner::volumeIDForName(isoName.isEmpty() ? title : isoName);
    layout.volumeSet = layout.volumeID;
    layout.applicationID = title;
    // 5. to 7. Burn, following the progress.
    m_currentBurn = new LMDiscBurner(this);
    connect(m_currentBurn, &LMDiscBurner::statusChanged, this, &LMOrderUpload::burnNotification);
    connect(m_currentBurn, &LMDiscBurner::finished, this, &LMOrderUpload::burnEnded);
    setState(State::Transferring);
    m_currentBurn->burn(device, layout);
}

void LMOrderUpload::burnNotification(double fraction)
{
    // 10. Progress without a fraction is shown as busy.
    if (fraction < 0) {
        if (m_uploadPage->progress()->maximum() != 0)
            barsIndeterminate(true);
        return;
    }
    if (m_uploadPage->progress()->maximum() == 0)
        barsIndeterminate(false);
    barsValue(fraction);
}

void LMOrderUpload::burnEnded(bool success, const QString &errorKey)
{
    // 8., 9. Report how the burn went.
    LMDiscBurner *burn = m_currentBurn;
    m_currentBurn = nullptr;
    const QString target = burn ? LMDiscBurner::targetName(burn->device()) : QString();
    if (burn)
        burn->deleteLater();
    if (!m_active)
        return;
    protocolUploadFinishedSuccessfully(success, nullptr, burnResult(errorKey, target));
}
