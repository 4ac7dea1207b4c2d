#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

#include "update/LMUpdateDelegate.h"

class BRBackgroundView;
class QDialog;
class QLabel;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QTextBrowser;
class QUrl;
class QWidget;

// The software update window: checks at launch when the user's setting says
// so, or when asked; shows what the update service offers, downloads and
// installs it through one LMUpdate run, and restarts the client. While a
// critical update is offered and not yet installed and restarted, the
// application may not quit. Main thread only.
class LMUpdateController : public QObject, public LMUpdateDelegate
{
    Q_OBJECT
public:
    // The window's pages, in the order of a run.
    enum Page {
        LookForUpdatesPage,
        UpdatesAvailablePage,
        NoUpdatesAvailablePage,
        LoadingUpdatePage,
        UpdateDoneRestartPage,
        ConnectionErrorPage,
        InstallErrorPage
    };

    explicit LMUpdateController(QWidget *parent = nullptr);
    ~LMUpdateController() override;

    bool hasCriticalUpdateRunning() const { return m_hasCriticalUpdateRunning; }
    // Whether a run is under way (asking, offering, downloading or installing).
    bool isChecking() const { return m_currentUpdate != nullptr; }
    // At launch: checks when BRPrefsUpdateCheckInterval (0 daily, 1 weekly,
    // 2 monthly; 3 never) says the last check is old enough.
    void performAutoCheck();
    // sender: the menu item; nullptr for the automatic check.
    void checkForUpdates(QObject *sender);
    void doUpdate();
    void cancelUpdate();
    void closeUpdateSheet();
    void restartApp();
    // Asks once whether the application may quit, then restarts it through
    // "restartApp"; false when it may not quit (an installed update then
    // takes effect at the next start).
    static bool restartClient();

    // "CFBundleVersion" as its first three parts, missing ones "0".
    static QString versionText(const QString &bundleVersion);
    // operator id, locale and (when the edition has one) the update context, joined by "_".
    static QString operatorText(const QString &operatorID, const QString &locale, const QString *updateContext);

    // The window and its parts, for the application and tests.
    QDialog *window() const { return m_window; }
    Page currentPage() const;
    QPushButton *updateCancelButton() const { return m_updateCancelButton; }
    QTextBrowser *updateInfoView() const { return m_updateInfoView; }
    // The update's link clicked in the information text (http and https only).
    void setLinkHandler(std::function<void(const QUrl &)> handler) { m_linkHandler = std::move(handler); }

    // LMUpdateDelegate.
    void updateNoConnection(LMUpdate *run) override;
    void finishedGettingUpdateInformation(LMUpdate *run) override;
    void setUpdateInfoText(const QString &html) override;
    void updateCompletePercentage(double percent) override;
    void finishedDownloadingUpdates(LMUpdate *run) override;
    void errorInstallingFiles() override;
    void updateCompleted() override;
    void updateCanceled() override;

    // Tests: the application folder a run updates (the main bundle's unless set).
    void setBundlePath(const QString &path) { m_bundlePath = path; }
    // Whether this user may replace the application's files (else the
    // system's package manager installed it and updates it).
    bool installationIsWritable() const;
    // Tests answer for installationIsWritable(); nothing restores the real check.
    static void setInstallationWritableForTests(std::optional<bool> writable);

private:
    void buildWindow();
    QWidget *page(const QString &text, QWidget *middle, const QList<QPushButton *> &buttons);
    void showPage(Page page);
    void animateToLarge();
    void animateToSmall();
    void animateToHeight(int height);
    void bringToFront();
    void releaseRun();

    QDialog *m_window = nullptr;
    QStackedWidget *m_updateTabView = nullptr;
    QProgressBar *m_updateProgressIndicator = nullptr;
    QProgressBar *m_lookingForUpdatesIndicator = nullptr;
    QLabel *m_downloadStatus = nullptr;
    QLabel *m_connectionFault = nullptr;
    QLabel *m_installFault = nullptr;
    QLabel *m_indirectUpdateText = nullptr;
    QPushButton *m_updateDownloadCancelButton = nullptr;
    QPushButton *m_updateCancelButton = nullptr;
    QTextBrowser *m_updateInfoView = nullptr;
    BRBackgroundView *m_infoBackground = nullptr;
    std::function<void(const QUrl &)> m_linkHandler;

    bool m_isAutoUpdate = false;
    bool m_hasCriticalUpdateRunning = false;
    std::unique_ptr<LMUpdate> m_currentUpdate;
    QString bundlePath() const;

    QString m_bundlePath;
};
