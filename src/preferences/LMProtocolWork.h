#pragma once

#include <QObject>

#include <functional>
#include <memory>

// Runs the exchanges with the lab one after another on a worker thread, so
// that the windows stay responsive, and finishes each on the main thread.
// The work touches only what it captured (the protocol and copied values);
// it answers the step to run on the main thread afterwards. Main thread only.
class LMProtocolWork : public QObject
{
    Q_OBJECT
public:
    using Finish = std::function<void()>;

    explicit LMProtocolWork(QObject *parent = nullptr);
    // Drops the queued exchanges and the finishing step of the running one,
    // which ends on the thread pool without anyone waiting for it.
    ~LMProtocolWork() override;

    // Whether an exchange runs or waits.
    bool isRunning() const;
    // Queues work behind the exchanges already asked for.
    void run(std::function<Finish()> work);

signals:
    void runningChanged(bool running);

private:
    void startNext();

    struct Private;
    std::unique_ptr<Private> d;
};
