#pragma once

#include <QObject>
#include <QPointer>

#include <functional>

// The time the full-screen preview's fades and timers run by. The program
// uses the real one; tests put in a clock they advance by hand, so a fade of
// a second takes no second. Main thread.
class BRPreviewClock
{
public:
    virtual ~BRPreviewClock() = default;

    // The one in use; tests set their own (null goes back to the real one). Not owned.
    static BRPreviewClock &shared();
    static void setSharedForTests(BRPreviewClock *clock);

    virtual qint64 msecsSinceStart() const = 0;
    // Calls action once after ms unless cancelled or context is gone first;
    // the answer names the call for cancel (never 0).
    virtual int callAfter(int ms, QObject *context, std::function<void()> action) = 0;
    virtual void cancel(int call) = 0;
};

// A fade of one value from 0 to 1 (in) or 1 to 0 (out) over a duration, in
// frames a second, by the shared clock. Main thread.
class BRPreviewFade : public QObject
{
    Q_OBJECT
public:
    // step receives each frame's value.
    BRPreviewFade(int durationMs, int framesPerSecond, std::function<void(qreal)> step, QObject *parent = nullptr);
    ~BRPreviewFade() override;

    void start(bool in);
    // Leaves the value where it is; no finished.
    void stop();
    bool isRunning() const { return m_call != 0; }
    bool fadesIn() const { return m_in; }

signals:
    void finished(bool in);

private:
    void frame();

    int m_duration;
    int m_interval;
    std::function<void(qreal)> m_step;
    qint64 m_start = 0;
    int m_call = 0;
    bool m_in = true;
};
