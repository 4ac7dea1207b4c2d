/*
 * Supplies delayed calls and elapsed time, and runs a fade on top of them. A fade keeps one
 * pending call at a time: each frame computes the value from the time passed, hands it to the step
 * function and books the next frame, until the end value is reached and finished is emitted.
 */
#include "editors/BRPreviewClock.h"

#include <QElapsedTimer>
#include <QHash>
#include <QTimer>

namespace {

class RealClock : public BRPreviewClock
{
public:
    RealClock() { m_elapsed.start(); }

    qint64 msecsSinceStart() const override { return m_elapsed.elapsed(); }

    int callAfter(int ms, QObject *context, std::function<void()> action) override
    {
        // Counting starts at 1, which leaves 0 free to mean no call.
        const int call = ++m_lastCall;
        // The context owns the timer, so the call dies with it.
        auto *timer = new QTimer(context);
        timer->setSingleShot(true);
        QObject::connect(timer, &QTimer::timeout, context, [this, call, timer, action = std::move(action)] {
            // The bookkeeping comes first because the action may book new calls or delete the
            // context.
            m_timers.remove(call);
            timer->deleteLater();
            action();
        });
        m_timers.insert(call, timer);
        timer->start(ms);
        return call;
    }

    void cancel(int call) override
    {
        if (QPointer<QTimer> timer = m_timers.take(call)) {
            timer->stop();
            timer->deleteLater();
        }
    }

private:
    QElapsedTimer m_elapsed;
    QHash<int, QPointer<QTimer>> m_timers;
    int m_lastCall = 0;
};

BRPreviewClock *g_testClock = nullptr;

} // namespace

BRPreviewClock &BRPreviewClock::shared()
{
    static RealClock real;
    return g_testClock ? *g_testClock : real;
}

void BRPreviewClock::setSharedForTests(BRPreviewClock *clock)
{
    g_testClock = clock;
}

// 30 frames a second give 1000 / 30 = 33 ms; above 1000 the division gives 0 and is raised to 1.
// framesPerSecond must not be 0.
BRPreviewFade::BRPreviewFade(int durationMs, int framesPerSecond, std::function<void(qreal)> step, QObject *parent)
    : QObject(parent), m_duration(durationMs), m_interval(std::max(1, 1000 / framesPerSecond)), m_step(std::move(step))
{
}

BRPreviewFade::~BRPreviewFade()
{
    stop();
}

void BRPreviewFade::start(bool in)
{
    stop();
    m_in = in;
    m_start = BRPreviewClock::shared().msecsSinceStart();
    m_step(in ? 0.0 : 1.0);
    m_call = BRPreviewClock::shared().callAfter(m_interval, this, [this] { frame(); });
}

void BRPreviewFade::stop()
{
    if (m_call != 0)
        BRPreviewClock::shared().cancel(std::exchange(m_call, 0));
}

void BRPreviewFade::frame()
{
    m_call = 0;
    // Late frames skip ahead instead of stretching the fade: 250 ms into 1000 gives 0.25, or 0.75
    // when fading out, and 1023 ms is capped at 1.
    const qreal t = std::min<qreal>(1.0, qreal(BRPreviewClock::shared().msecsSinceStart() - m_start) / m_duration);
    m_step(m_in ? t : 1.0 - t);
    if (t < 1.0) {
        m_call = BRPreviewClock::shared().callAfter(m_interval, this, [this] { frame(); });
        return;
    }
    emit finished(m_in);
}
