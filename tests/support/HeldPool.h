#pragma once

#include <QCoreApplication>
#include <QSemaphore>
#include <QThreadPool>

#include <utility>

// Every worker of the shared pool held until released; released at the
// latest when it goes, and waited for, so that none is left holding the gate.
class HeldPool
{
public:
    HeldPool() : m_workers(QThreadPool::globalInstance()->maxThreadCount())
    {
        for (int i = 0; i < m_workers; ++i)
            QThreadPool::globalInstance()->start([this] { m_gate.acquire(); });
    }
    ~HeldPool() { release(); }
    void release()
    {
        m_gate.release(std::exchange(m_workers, 0));
        QThreadPool::globalInstance()->waitForDone();
    }

private:
    QSemaphore m_gate;
    int m_workers;
};

// A paste's pictures are checked on a worker of the shared pool and come in
// through the event loop once it is done.
inline void waitForPastedPictures()
{
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
}
