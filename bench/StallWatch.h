#pragma once

// The main thread's longest stall while a watch lives: the longest gap
// between a 5 ms timer's ticks, counting the time since the last tick, so a
// block that ends the watched work is not missed. onTick, if given, runs at
// every tick, for figures taken to a tick.

#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <functional>

class StallWatch
{
public:
    explicit StallWatch(std::function<void()> onTick = {})
    {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this, onTick = std::move(onTick)] {
            m_longest = std::max(m_longest, sinceLastTick());
            m_clock.restart();
            if (onTick)
                onTick();
        });
        m_clock.start();
        m_timer.start();
    }
    double longestMs() const { return std::max(m_longest, sinceLastTick()); }

private:
    double sinceLastTick() const { return double(m_clock.nsecsElapsed()) / 1e6; }

    QTimer m_timer;
    QElapsedTimer m_clock;
    double m_longest = 0;
};
