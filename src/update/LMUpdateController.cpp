/*
 * Runs the update window and steers one LMUpdate at a time through search, download and
 * installation. A check, started by the user or by the elapsed interval, creates the run; its
 * reports come back here as delegate calls, which choose the page to show and start the next
 * stage. When updates are found the run waits for the user to install or cancel. Reports that end
 * a run hand it to releaseRun, and until then no second check starts. Automatic checks stay hidden
 * until there is something to show.
 */
#include "update/LMUpdateController.h"

#include <QDateTime>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QTextBrowser>
#include <QVBoxLayout>

#include "chrome/BRBackgroundView.h"
#include "core/BRBundleKeys.h"
#include "core/BRPreferences.h"
#include "core/BRPrefsKeys.h"
#include "core/LMRestart.h"
#include "helpers/LMExtensions.h"
#include "helpers/LMLocalizedString.h"
#include "helpers/LMLog.h"
#include "helpers/LMRunAlertPanel.h"
#include "model/protocol/LMProtocolController.h"
#include "model/protocol/TMSProtocol.h"
#include "platform/Bundle.h"
#include "platform/Error.h"
#include "platform/NotificationCenter.h"
#include "protocols/http/LMHTTPExchange.h"
#include "update/LMUpdate.h"
#include "update/LMUpdateKeys.h"

#include <optional>

#include <unistd.h>

namespace {
// The heights of the small and large window (the views the sizes come from).
constexpr int kSmallViewHeight = 150;
constexpr int kLargeViewHeight = 420;
// Added to a view height to get the window height: 150 becomes 165 and 420 becomes 435.
constexpr int kWindowMargin = 15;
constexpr int kWindowWidth = 520;
constexpr int kAnimationMilliseconds = 200;
// The tag for no automatic checks. It equals the number of entries in kIntervalDays, so the test
// against it also keeps the index in range.
constexpr int kNeverInterval = 3;
// Days between automatic checks for the Preferences pane's tags 0, 1 and 2.
constexpr int kIntervalDays[] = {1, 7, 30};
// Tests stand in for a read-only installation (the tests may run as root).
std::optional<bool> t_installationWritableForTests;

QString localized(const char *key)
{
    return LMLocalizedString(QString::fromUtf8(key));
}

BRPreferences *prefs()
{
    return BRPreferences::preferences();
}

// The operator id and locale the lab protocol names, or the maintainer's id.
std::pair<QString, QString> operatorAndLocale()
{
    // Both stay empty when there is no controller, protocol or attribute table.
    QString id, locale;
    if (LMProtocolController *controller = LMProtocolController::sharedController()) {
        if (TMSProtocol *protocol = controller->networkProtocol()) {
            if (const QVariantMap *attributes = protocol->attributes()) {
                const QVariantMap op = attributes->value(QStringLiteral("Operator")).toMap();
                id = op.value(QStringLiteral("id")).toString();
                locale = op.value(QStringLiteral("locale")).toString();
            }
        }
    }
    // Replaces the id only; the locale still comes from the protocol.
    if (prefs()->bundleBoolValue(LMBundleASPClientFlag))
        id = prefs()->bundlekeyValue(LMBundleASPMaintainerOpID).toString();
    return {id, locale};
}
} // namespace

LMUpdateController::LMUpdateController(QWidget *parent) : QObject(parent)
{
    // The window is built without a parent and attached afterwards. Its flags are passed again
    // because setParent with a widget alone would clear the window flags and embed the dialog in
    // the parent.
    buildWindow();
    m_window->setParent(parent, m_window->windowFlags());
}

LMUpdateController::~LMUpdateController()
{
    // The run goes before the window because its reports reach this object and touch the window's
    // widgets.
    m_currentUpdate.reset();
    delete m_window;
}

QString LMUpdateController::versionText(const QString &bundleVersion)
{
    QStringList parts = bundleVersion.split(u'.');
    while (parts.size() < 3)
        parts << QStringLiteral("0");
    return platform::format("%@.%@.%@", parts.at(0), parts.at(1), parts.at(2));
}

QString LMUpdateController::operatorText(const QString &operatorID, const QString &locale, const QString *updateContext)
{
    // A null context leaves the third part out, an empty one does not: "12" and "de" give "12_de"
    // with null but "12_de_" with an empty text.
    return updateContext ? platform::format("%@_%@_%@", operatorID, locale, *updateContext)
                         : platform::format("%@_%@", operatorID, locale);
}

// --- the window

QWidget *LMUpdateController::page(const QString &text, QWidget *middle, const QList<QPushButton *> &buttons)
{
    // The middle widget and the buttons may come without a parent; adding them to the layouts
    // makes them children of this page, which then deletes them.
    auto *widget = new QWidget;
    auto *layout = new QVBoxLayout(widget);
    auto *label = new QLabel(text, widget);
    label->setWordWrap(true);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    layout->addWidget(label);
    if (middle)
        layout->addWidget(middle, 1);
    else
        layout->addStretch(1);
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    for (QPushButton *button : buttons)
        row->addWidget(button);
    layout->addLayout(row);
    return widget;
}

void LMUpdateController::buildWindow()
{
    // The pages have to be added in the order of the Page values, since showPage and currentPage
    // convert between the value and the stack's index.
    m_window = new QDialog(nullptr, Qt::Dialog);
    m_window->setObjectName(QStringLiteral("updateInfoWindow"));
    m_window->setWindowTitle(localized("updWindowTitle"));
    m_window->resize(kWindowWidth, kSmallViewHeight + kWindowMargin);
    m_updateTabView = new QStackedWidget(m_window);
    auto *layout = new QVBoxLayout(m_window);
    layout->addWidget(m_updateTabView);

    const auto button = [this](const char *title, void (LMUpdateController::*action)()) {
        auto *b = new QPushButton(localized(title));
        connect(b, &QPushButton::clicked, this, action);
        return b;
    };

    // Looking for updates.
    m_lookingForUpdatesIndicator = new QProgressBar;
    // An empty range makes the bar show endless activity; setting the range to 0 to 1 later stops
    // it.
    m_lookingForUpdatesIndicator->setRange(0, 0);
    m_lookingForUpdatesIndicator->setTextVisible(false);
    m_updateTabView->addWidget(page(localized("updLookingForUpdates"), m_lookingForUpdatesIndicator,
                                    {button("updCancel", &LMUpdateController::cancelUpdate)}));

    // Updates available: the information text on the edition's sheet colour.
    m_infoBackground = new BRBackgroundView;
    m_infoBackground->setBackgroundColor(extensions::customerColorTintForKey(BRBundleSheetBGColor));
    m_infoBackground->setDrawsBorder(false);
    auto *infoLayout = new QVBoxLayout(m_infoBackground);
    m_updateInfoView = new QTextBrowser(m_infoBackground);
    // Our own text, never fetching anything; its links go to the desktop browser.
    m_updateInfoView->setOpenLinks(false);
    m_updateInfoView->setOpenExternalLinks(false);
    m_updateInfoView->setHtml(localized("msgDefaultUpdateInfo"));
    // Links of other schemes, and all links while no handler is set, do nothing.
    connect(m_updateInfoView, &QTextBrowser::anchorClicked, this, [this](const QUrl &url) {
        if ((url.scheme() == QStringLiteral("http") || url.scheme() == QStringLiteral("https")) && m_linkHandler)
            m_linkHandler(url);
    });
    infoLayout->addWidget(m_updateInfoView, 1);
    m_indirectUpdateText = new QLabel(localized("updIndirectUpdateText"), m_infoBackground);
    m_indirectUpdateText->setWordWrap(true);
    infoLayout->addWidget(m_indirectUpdateText);
    // Kept as a member because a critical update hides it.
    m_updateCancelButton = button("updCancel", &LMUpdateController::cancelUpdate);
    m_updateTabView->addWidget(page(localized("updUpdatesAvailable"), m_infoBackground,
                                    {m_updateCancelButton, button("updInstall", &LMUpdateController::doUpdate)}));

    m_updateTabView->addWidget(page(localized("updNoUpdates"), nullptr,
                                    {button("updClose", &LMUpdateController::closeUpdateSheet)}));

    // Downloading and installing.
    auto *loading = new QWidget;
    auto *loadingLayout = new QVBoxLayout(loading);
    m_downloadStatus = new QLabel(loading);
    m_updateProgressIndicator = new QProgressBar(loading);
    m_updateProgressIndicator->setRange(0, 100);
    loadingLayout->addWidget(m_downloadStatus);
    loadingLayout->addWidget(m_updateProgressIndicator);
    loadingLayout->addStretch(1);
    // Kept as a member because it is disabled once installation begins.
    m_updateDownloadCancelButton = button("updCancel", &LMUpdateController::cancelUpdate);
    m_updateTabView->addWidget(page(localized("updLoadingUpdate"), loading, {m_updateDownloadCancelButton}));

    m_updateTabView->addWidget(page(localized("updDoneRestart"), nullptr,
                                    {button("updRestart", &LMUpdateController::restartApp)}));
    // What was wrong with the service's reply, when one came.
    m_connectionFault = new QLabel;
    m_connectionFault->setWordWrap(true);
    m_connectionFault->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_updateTabView->addWidget(page(localized("updConnectionError"), m_connectionFault,
                                    {button("updClose", &LMUpdateController::closeUpdateSheet)}));
    m_connectionFault->setObjectName(QStringLiteral("connectionErrorText"));
    // Which file could not be installed and why, or why an offer was refused
    // before anything was fetched.
    m_installFault = new QLabel;
    m_installFault->setWordWrap(true);
    // The text can contain a file path, whose characters must not be read as markup.
    m_installFault->setTextFormat(Qt::PlainText);
    m_installFault->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_installFault->setObjectName(QStringLiteral("installErrorText"));
    m_updateTabView->addWidget(page(localized("updInstallError"), m_installFault,
                                    {button("updClose", &LMUpdateController::closeUpdateSheet)}));
}

LMUpdateController::Page LMUpdateController::currentPage() const
{
    return Page(m_updateTabView->currentIndex());
}

void LMUpdateController::showPage(Page page)
{
    m_updateTabView->setCurrentIndex(int(page));
}

void LMUpdateController::animateToHeight(int height)
{
    // The top edge stays where it is; width and horizontal position too.
    const QRect from = m_window->geometry();
    const QRect to(from.x(), from.y(), from.width(), height + kWindowMargin);
    // A hidden window takes its size at once. Callers that resize first and then call bringToFront
    // therefore have it centred at its final size.
    if (!m_window->isVisible()) {
        m_window->setGeometry(to);
        return;
    }
    auto *animation = new QPropertyAnimation(m_window, "geometry", m_window);
    animation->setDuration(kAnimationMilliseconds);
    animation->setStartValue(from);
    animation->setEndValue(to);
    // The animation deletes itself when it ends; the window as its parent covers the case that the
    // window goes first.
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void LMUpdateController::animateToLarge()
{
    animateToHeight(kLargeViewHeight);
}

void LMUpdateController::animateToSmall()
{
    animateToHeight(kSmallViewHeight);
}

void LMUpdateController::bringToFront()
{
    // Centres the window with its frame in the part of the screen that panels leave free.
    if (const QScreen *screen = m_window->screen() ? m_window->screen() : QGuiApplication::primaryScreen()) {
        QRect frame = m_window->frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        m_window->move(frame.topLeft());
    }
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

// --- checks

void LMUpdateController::performAutoCheck()
{
    // 1. Read the check interval; never means no check.
    const QVariant setting = prefs()->keyValue(BRPrefsUpdateCheckInterval);
    // A setting that was never stored counts as tag 0, a daily check.
    const int interval = setting.isValid() ? setting.toInt() : 0;
    if (interval < 0 || interval >= kNeverInterval)
        return;
    // 2. A missing or unreadable date counts as due.
    const QDateTime last = QDateTime::fromString(prefs()->keyValue(BRPrefsLastDateChecked).toString(), Qt::ISODate);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // The -1 only serves the log, as an invalid date skips the comparison below. With tag 1 a
    // check is due from 7 × 24 × 60 × 60 = 604800 seconds on.
    const double seconds = last.isValid() ? double(last.secsTo(now)) : -1;
    LMLogWarn("last date checked: %@, now: %@, time interval: %f", last.toString(Qt::ISODate),
              now.toString(Qt::ISODate), seconds);
    // 3. Check once the interval has passed.
    if (last.isValid() && seconds < double(kIntervalDays[interval]) * 24 * 60 * 60)
        return;
    LMLogDebug("performing auto update check");
    // The null sender is what marks the check as automatic.
    checkForUpdates(nullptr);
}

void LMUpdateController::checkForUpdates(QObject *sender)
{
    // 1. Note whether the user asked.
    m_isAutoUpdate = sender == nullptr;
    // 2. An edition without an update server says so when asked.
    const QString server = prefs()->bundlekeyValue(LMBundleUpdateServer).toString();
    // An automatic check ends without a word here, and likewise at the next test.
    if (server.isEmpty()) {
        if (!m_isAutoUpdate)
            LMRunAlertPanel(localized("Updates disabled."), QStringLiteral("msgUpdatesDisabled"), localized("OK"));
        return;
    }
    // A program the system installed is updated by the system's package
    // manager: nothing is offered that could not be installed.
    if (!installationIsWritable()) {
        LMLogWarn("the application folder %@ is not writable: no update check", bundlePath());
        if (!m_isAutoUpdate)
            LMRunAlertPanel(localized("Updates come from your system"), QStringLiteral("msgUpdatesFromPackageManager"),
                            localized("OK"));
        return;
    }
    // A run stays current while found updates wait for the user's choice, so a check in that time
    // starts nothing new.
    if (m_currentUpdate)
        return; // one run at a time
    // 3. Show that the search runs.
    showPage(LookForUpdatesPage);
    // An automatic check leaves the window hidden and only prepares its page; the reports bring it
    // up when needed.
    if (!m_isAutoUpdate) {
        LMLogDebug("this is no auto update");
        animateToSmall();
        bringToFront();
    }
    // 4. Find this program's version.
    LMLogDebug("creating update");
    // The same text serves as product version and program version of the run.
    const QString version = versionText(prefs()->bundlekeyValue(BRBundleAppVersion).toString());
    // 5. Find the operator's name.
    const auto [operatorID, locale] = operatorAndLocale();
    const QString context = prefs()->bundlekeyValue(LMBundleASPUpdateContext).toString();
    // Asked separately because the value alone cannot tell a missing key from an empty context,
    // and operatorText treats the two differently.
    const bool hasContext = prefs()->hasBundleKey(LMBundleASPUpdateContext);
    const QString operatorName = operatorText(operatorID, locale, hasContext ? &context : nullptr);
    LMLogDebug("Update operator ID for this client: %@", operatorName);
    // 6. Start the update run.
    LMLogDebug("instantiating update to server %@", server);
    m_currentUpdate = std::make_unique<LMUpdate>(server, operatorName, version, version, QString(),
                                                 prefs()->bundlekeyValue(LMBundleAffiliateID).toString(), this);
    // The settings must be in place before startUpdate, which hands the work to another thread.
    m_currentUpdate->setDoctypeSystemID(prefs()->bundlekeyValue(LMBundleUpdateDTD).toString());
    m_currentUpdate->setPublicKey(prefs()->bundlekeyValue(LMBundleUpdatePublicKey).toString().toUtf8());
    if (!m_bundlePath.isEmpty())
        m_currentUpdate->setBundlePath(m_bundlePath);
    LMLogDebug("starting update");
    m_currentUpdate->startUpdate();
}

void LMUpdateController::doUpdate()
{
    // Nothing to install once the run has been released.
    if (!m_currentUpdate)
        return;
    showPage(LoadingUpdatePage);
    // An earlier run may have left the button disabled and the bar in its endless state, so both
    // are reset here.
    m_updateDownloadCancelButton->setEnabled(true);
    m_downloadStatus->setText(localized("Downloading updated files..."));
    m_updateProgressIndicator->setRange(0, 100);
    m_updateProgressIndicator->setValue(0);
    animateToSmall();
    m_currentUpdate->processDownloadQueue();
}

void LMUpdateController::cancelUpdate()
{
    m_lookingForUpdatesIndicator->setRange(0, 1);
    m_updateProgressIndicator->setRange(0, 100);
    // Only asks the run to stop. The run is not released here but in updateCanceled, when it
    // reports back.
    NotificationCenter::defaultCenter()->post(LMUpdate::CancelNotification);
    // A request under way answers only once it returns: the window goes at once.
    closeUpdateSheet();
}

void LMUpdateController::closeUpdateSheet()
{
    animateToSmall();
    m_window->hide();
}

void LMUpdateController::restartApp()
{
    m_hasCriticalUpdateRunning = false;
    closeUpdateSheet();
    restartClient();
}

bool LMUpdateController::restartClient()
{
    return LMRestart::restartClient();
}

// The pointer is empty at once, so a new check can start, while the object itself is deleted later
// by the event loop. A second call does nothing.
void LMUpdateController::releaseRun()
{
    // The reports arrive from the run itself: let it finish its call first.
    if (m_currentUpdate)
        m_currentUpdate.release()->deleteLater();
}

// --- reports

void LMUpdateController::updateNoConnection(LMUpdate *run)
{
    // A service that could not prove itself is named, not taken for a lost connection.
    const QUrl notSecure = run ? run->notSecureURL() : QUrl();
    // Without a run, or without a fault in its reply, the page shows just its title.
    if (notSecure.isEmpty()) {
        m_connectionFault->setText(run ? run->faultDescription() : QString());
    } else {
        // The address becomes a message that says what is wrong, followed on a new line by what
        // the user can do.
        const Error error = LMHTTPExchange::notSecureError(notSecure);
        m_connectionFault->setText(error.localizedDescription() + u'\n' + error.localizedRecoverySuggestion());
    }
    m_lookingForUpdatesIndicator->setRange(0, 1);
    animateToSmall();
    showPage(ConnectionErrorPage);
    // A failed automatic check is shown too; one the user asked for brought the window up when it
    // began.
    if (m_isAutoUpdate)
        bringToFront();
    // Comes last because the texts above are read from the run.
    releaseRun();
}

void LMUpdateController::finishedGettingUpdateInformation(LMUpdate *run)
{
    // 1. Stop the indicator and note when we checked.
    m_lookingForUpdatesIndicator->setRange(0, 1);
    // Stored only after a usable reply. A failed connection keeps the old date, so the next
    // automatic check is still due.
    prefs()->setValue(QDateTime::currentDateTimeUtc().toString(Qt::ISODate), BRPrefsLastDateChecked);
    // 2. Show what updates there are.
    if (run->hasDirectUpdates() || run->hasIndirectUpdates()) {
        LMLogWarn("finished getting update information... has direct updates: %d, has indirect updates: %d",
                  int(run->hasDirectUpdates()), int(run->hasIndirectUpdates()));
        m_indirectUpdateText->setVisible(run->hasIndirectUpdates());
        showPage(UpdatesAvailablePage);
        // The size is set before the window is raised, so that it is centred at its large height.
        animateToLarge();
        if (m_isAutoUpdate)
            bringToFront();
        const bool critical = run->isCriticalUpdate();
        // A critical update can be installed but not cancelled from this page.
        m_updateCancelButton->setVisible(!critical);
        m_updateCancelButton->setEnabled(!critical);
        // Once set, the flag survives a later run that is not critical; restartApp clears it.
        m_hasCriticalUpdateRunning = m_hasCriticalUpdateRunning || critical;
        // The run is kept here, since doUpdate continues with it when the user chooses to install.
        return;
    }
    // 3. An automatic check with nothing new stays silent.
    showPage(NoUpdatesAvailablePage);
    // The window is not raised for this page, so it is seen only if the user's own check already
    // opened it.
    releaseRun();
}

void LMUpdateController::setUpdateInfoText(const QString &html)
{
    m_updateInfoView->setHtml(html);
}

void LMUpdateController::updateCompletePercentage(double percent)
{
    // The fraction is dropped before the limits apply: 99.9 shows as 99, and 104.2 as 100.
    m_updateProgressIndicator->setValue(qBound(0, int(percent), 100));
}

void LMUpdateController::finishedDownloadingUpdates(LMUpdate *run)
{
    // Cancelling is offered for the download but not for the installation.
    m_updateDownloadCancelButton->setEnabled(false);
    m_downloadStatus->setText(localized("Installing updated files..."));
    // Installation reports no percentage here, so the bar shows activity only; doUpdate restores
    // its range for the next run.
    m_updateProgressIndicator->setRange(0, 0);
    run->installUpdatedFiles();
}

QString LMUpdateController::bundlePath() const
{
    // The folder set for this controller comes first; checkForUpdates hands the same one to the
    // run, so the write test and the installation look at the same place.
    return m_bundlePath.isEmpty() ? Bundle::main().bundlePath() : m_bundlePath;
}

bool LMUpdateController::installationIsWritable() const
{
    if (t_installationWritableForTests)
        return *t_installationWritableForTests;
    const QString contents = bundlePath() + QStringLiteral("/Contents");
    // Creating and replacing entries in a folder needs both write and search permission on it. The
    // folders below are not tested, and a missing folder counts as not writable.
    return ::access(QFile::encodeName(contents).constData(), W_OK | X_OK) == 0;
}

void LMUpdateController::setInstallationWritableForTests(std::optional<bool> writable)
{
    t_installationWritableForTests = writable;
}

void LMUpdateController::errorInstallingFiles()
{
    // Read before releaseRun gives the run up. A recorded install failure takes precedence over
    // the text explaining a refused offer.
    const LMUpdateInstaller::Failure failure =
        m_currentUpdate ? m_currentUpdate->installFailure() : LMUpdateInstaller::Failure();
    if (!failure.isNull())
        m_installFault->setText(LMLocalizedString(failure.reasonFormat, QDir::toNativeSeparators(failure.path)));
    else
        m_installFault->setText(m_currentUpdate ? m_currentUpdate->faultDescription() : QString());
    animateToSmall();
    showPage(InstallErrorPage);
    // The failure is shown even if the check was automatic or the window has been closed
    // meanwhile.
    if (!m_window->isVisible())
        bringToFront();
    LMLogError("!!!!!!! could not install updates");
    releaseRun();
}

void LMUpdateController::updateCompleted()
{
    LMLogDebug("---update completed");
    showPage(UpdateDoneRestartPage);
    // The files are in place, so the restart button needs no run any more.
    releaseRun();
}

void LMUpdateController::updateCanceled()
{
    // Usually the window is already hidden by cancelUpdate; this also covers a cancellation posted
    // from elsewhere.
    closeUpdateSheet();
    releaseRun();
}
