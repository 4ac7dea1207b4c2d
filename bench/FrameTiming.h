#pragma once

// Frame budgets, timed the same way in every benchmark that draws a list, a
// grid or a page: the frames the benchmark renders itself (timeFrame), and
// the paints the event loop does on its own meanwhile (LoopPaints: previews
// arriving, timers). Each benchmark prints one row per case with printRow.
// FRAME_TRACE=<ms> (or the benchmark's own variable) prints every frame and
// paint slower than that, with what the benchmark's probe reports.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QObject>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

namespace frametiming {

// Frames of 60 per second.
constexpr double kBudgetMs = 16.0;

inline double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(std::ceil(p * double(values.size()))) - 1)];
}

inline double worst(const std::vector<double> &values)
{
    return values.empty() ? 0 : *std::max_element(values.begin(), values.end());
}

// The trace threshold from variable (FRAME_TRACE when none), or -1 for none.
inline double traceThresholdMs(const char *variable = nullptr)
{
    for (const char *name : {variable, "FRAME_TRACE"})
        if (name && qEnvironmentVariableIsSet(name))
            return qEnvironmentVariable(name).toDouble();
    return -1;
}

// Runs draw and adds its milliseconds to frames.
template <typename Draw>
double timeFrame(std::vector<double> &frames, Draw draw)
{
    QElapsedTimer timer;
    timer.start();
    draw();
    frames.push_back(timer.nsecsElapsed() / 1e6);
    return frames.back();
}

// Times target's paints while active and the event loop runs. The probe, if
// any, is called before each paint and answers what to call after it with
// the paint's milliseconds (for a trace).
class LoopPaints : public QObject
{
public:
    using Probe = std::function<std::function<void(double ms)>()>;

    LoopPaints(QWidget *target, std::vector<double> &paints, Probe probe = {})
        : m_target(target), m_paints(paints), m_probe(std::move(probe))
    {
        target->installEventFilter(this);
    }
    ~LoopPaints() override { m_target->removeEventFilter(this); }

    bool eventFilter(QObject *object, QEvent *event) override
    {
        if (!active || m_inside || event->type() != QEvent::Paint)
            return false;
        m_inside = true;
        const std::function<void(double)> after = m_probe ? m_probe() : nullptr;
        timeFrame(m_paints, [&] { QCoreApplication::sendEvent(object, event); });
        if (after)
            after(m_paints.back());
        m_inside = false;
        return true;
    }

    bool active = false;

private:
    QWidget *m_target;
    std::vector<double> &m_paints;
    Probe m_probe;
    bool m_inside = false;
};

// One row: the count, the worst and the 99th percentile, against the budget.
inline void printRow(const char *what, const std::vector<double> &times, double budgetMs = kBudgetMs)
{
    const double highest = worst(times);
    std::printf("  %-28s %6zu  worst %7.2f ms  p99 %7.2f ms  budget %4.0f ms: %s\n", what, times.size(), highest,
                percentile(times, 0.99), budgetMs, times.empty() ? "none" : highest <= budgetMs ? "met" : "OVER");
}

} // namespace frametiming
