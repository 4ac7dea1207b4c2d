#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

#include "model/protocol/TMSProtocolDelegate.h"
#include "order/LMAbortedPage.h"
#include "order/LMBurnSetupDialog.h"
#include "order/LMFinishedPage.h"
#include "order/LMOrderFinishing.h"
#include "order/LMUploadPage.h"

class Error;
class LMDiscBurner;
class LMDockProgress;
class NewOrderController;
class QPagedPaintDevice;
class QPrinter;
class QTimer;

// The end of the order: writes the order's files into the order folder and
// creates the order at the lab on a worker, then uploads it with progress
// on the window and the launcher icon, or burns a disc order, and says what
// happened: the finished page with the order number, or the aborted page
// with the reason. Abort stops what runs at once; a cut or aborted transfer
// can be tried again, sending only what the lab lacks. Once the order is
// sent, its items leave the cart. The summary
// step in front of it comes from elsewhere (setOverview). Main thread only.
class LMOrderUpload : public QObject, public LMOrderFinishing, public TMSProtocolDelegate
{
    Q_OBJECT
public:
    explicit LMOrderUpload(NewOrderController *wizard, QObject *parent = nullptr);
    ~LMOrderUpload() override;

    // What the summary shows, for the finished page and the confirmation.
    struct Summary
    {
        QString address;
        QString billingAddress;
        bool billingLabelHidden = true;
        QString paymentType;
        // Money texts and anything else for the confirmation page.
        QVariantMap infoParams;
    };
    void setSummaryProvider(std::function<Summary()> provider) { m_summaryProvider = std::move(provider); }
    // The summary step; not owned.
    void setOverview(LMOrderFinishing *overview) { m_overview = overview; }

    // --- LMOrderFinishing ---
    QWidget *configureOverview() override;
    void uploadAndOrder() override;

    // --- The wizard's upload reports (TMSProtocolDelegate) ---
    void protocolUploadStartedForImage(const QVariantMap &image) override;
    void protocolUploadReachedKiloBytes(qint64 bytes, double percent) override;
    void protocolNeedsFormPayment() override;
    void protocolUploadFinishedSuccessfully(bool success, const Error *error, const QVariant &info) override;

    void updateUploadStatus(const QString &text);
    void uploadAbort();
    void showConfirmation();
    // Prints the confirmation page onto printer (the print panel's choice).
    bool printConfirmation(QPrinter *printer);
    void uploadClose();
    void tryAgain();
    void burnCDOrder();

    // --- State, for tests ---
    enum class State { Idle, Preparing, Transferring, Aborting, Finished, Aborted };
    State state() const { return m_state; }
    LMUploadPage *uploadPage() const { return m_uploadPage; }
    LMFinishedPage *finishedPage() const { return m_finishedPage; }
    LMAbortedPage *abortedPage() const { return m_abortedPage; }
    LMBurnSetupDialog *burnSetup() const { return m_burnSetup; }
    LMDockProgress *dockProgress() const { return m_dock; }
    LMDiscBurner *currentBurn() const { return m_currentBurn; }
    QString htmlFile() const { return m_htmlFile; }
    // A clock for the rate figures; seconds.
    void setClockForTests(std::function<double()> clock) { m_clock = std::move(clock); }

signals:
    void stateChanged();

private:
    void makePages();
    void setState(State state);
    void uploadAndOrderThread();
    void uploadAndOrderFinishedWithError(const Error &error);
    void startTransfer();
    void showAborted(const Error *error, const QVariant &info);
    void showFinished(const QVariant &info);
    void writeDiscDescriptionThenBurn(const QString &orderID);
    void setupPanelDidEnd(bool accepted);
    void burnNotification(double fraction);
    void burnEnded(bool success, const QString &errorKey);
    void windowClosing();
    void emptyOrderFolder();
    void loadPreview(const QString &path);
    void checkForStall();

    void barsIndeterminate(bool on);
    void barsRange(double maximum);
    void barsValue(double value);
    // The transfer's value, at most one a bars interval; the newest one follows.
    void barsProgress(double value, double now);
    void barsVisible(bool visible);

    QPointer<NewOrderController> m_wizard;
    LMOrderFinishing *m_overview = nullptr;
    std::function<Summary()> m_summaryProvider;
    std::function<double()> m_clock;

    QPointer<LMUploadPage> m_uploadPage;
    QPointer<LMFinishedPage> m_finishedPage;
    QPointer<LMAbortedPage> m_abortedPage;
    QPointer<QWidget> m_summaryPage;
    QPointer<LMBurnSetupDialog> m_burnSetup;
    LMDockProgress *m_dock;
    LMDiscBurner *m_currentBurn = nullptr;

    State m_state = State::Idle;
    QString m_uploadThread;
    QString m_htmlFile;
    double m_startTimeInterval = 0;
    double m_barScale = 1;
    double m_barMaximum = 100;
    bool m_storePickupOffered = false;
    bool m_active = false;
    bool m_formPaymentAborted = false;
    // The order's creation went unanswered: trying again makes the order's files and asks the lab again.
    bool m_tryAgainPrepares = false;
    int m_previewRequest = 0;
    bool m_previewLoading = false;
    // The newest picture named while another was read.
    QString m_pendingPreview;
    double m_figuresShownAt = 0;
    double m_barsShownAt = 0;
    double m_barsPending = 0;
    // When the transfer last moved, for the waiting text.
    double m_lastProgressAt = 0;
    QTimer *m_stallCheck;
    // Shows the newest bars value once the interval is over.
    QTimer *m_barsCatchUp;
    // What ran when the customer aborted.
    State m_abortedWhile = State::Idle;
    // The lab holds the order (its creation answered): trying again after an abort sends it on.
    bool m_orderMade = false;
    // The transfer was started again from the aborted page.
    bool m_resumed = false;
    // The lab's answer to the order's completion never came: it may hold the
    // order completed, under this number, whatever it says after.
    std::optional<QString> m_unconfirmedOrder;
    // Set by Abort or the closing window while the order is prepared.
    std::shared_ptr<std::atomic<bool>> m_cancel;
};
