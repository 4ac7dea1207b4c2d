#pragma once

#include <QObject>

#include <functional>

class QSocketNotifier;

// Turns SIGTERM (and SIGINT, SIGHUP) into a call on the main thread, so the
// program ends through its own quit steps rather than mid-write. The signal
// handler only writes to a pipe; the call happens in the event loop.
class LMTerminationSignals : public QObject
{
    Q_OBJECT
public:
    // One instance at a time; handler runs on the main thread for each signal.
    explicit LMTerminationSignals(std::function<void()> handler, QObject *parent = nullptr);
    ~LMTerminationSignals() override;

private:
    std::function<void()> m_handler;
    QSocketNotifier *m_notifier = nullptr;
};
