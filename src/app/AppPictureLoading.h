#pragma once

#include <QList>
#include <QPointer>
#include <QTimer>

#include <functional>

#include "images/LMImageNode.h"

class QLabel;

// The rhythm of the browser's picture loading: a burst of reload requests
// runs only the last one, after a short pause, and the spinner stays up
// until no picture has arrived for a moment. Main thread only.
class AppPictureLoading
{
public:
    static constexpr int ReloadDelayMs = 250;
    static constexpr int SpinnerStopDelayMs = 200;
    using Reload = std::function<void(const QList<LMImageNode::Ptr> &nodes)>;

    explicit AppPictureLoading(Reload reload);
    // The label that spins; not owned.
    void setSpinner(QLabel *spinner) { m_spinner = spinner; }

    // Reloads now, or after the pause in place of a reload still waiting.
    void reload(const QList<LMImageNode::Ptr> &nodes, bool withDelay);
    // A reload still waiting runs now.
    void runPendingReload();
    // Shows the spinner, or keeps it up a moment longer.
    void keepSpinning();
    void stopSpinner();
    bool isSpinnerShown() const;

private:
    Reload m_reload;
    QTimer m_loadTimer;
    QList<LMImageNode::Ptr> m_pendingNodes;
    QTimer m_spinnerTimer;
    QPointer<QLabel> m_spinner;
};
