#pragma once

#include "model/protocol/LMProtocolController.h"

#include <QPointer>

#include <functional>
#include <memory>

class LMProtocolWork;
class QProgressDialog;
class QWidget;

// The update of prices and products from the lab, one at a time. A lab that
// does not answer holds the exchange for its time-outs, so it runs on a
// worker and the window stays in use: with a progress the user waits on
// when the user asked for the update, else with a note in the status line.
// Main thread only.
class AppPriceUpdate
{
public:
    // Runs on the main thread once the lab answered; changed: whether the
    // lab's data differed from what the program had.
    using Finished = std::function<void(bool byUser, bool changed)>;

    explicit AppPriceUpdate(Finished finished);
    // An update still waiting on the lab ends on the thread pool; its
    // finishing step is dropped.
    ~AppPriceUpdate();

    bool isRunning() const;
    // Does nothing while an update runs. saveAction saves the cart before a
    // restart the update needs; empty where the cart cannot be saved now.
    // The progress is a sheet of window; the status note stands in statusView.
    void start(bool byUser, LMProtocolController::SaveAction saveAction, QWidget *window, QWidget *statusView);

private:
    void finish(bool byUser, bool changed);

    Finished m_finished;
    std::unique_ptr<LMProtocolWork> m_work;
    QPointer<QProgressDialog> m_progress;
};
