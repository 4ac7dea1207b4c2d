/*
 * Runs queued functions one at a time: run() enqueues, startNext() hands the front one to the
 * thread pool, and the watcher brings its result back to the main thread, where the returned step
 * runs. The queue and the running flag are touched only there, so they need no lock.
 */
#include "preferences/LMProtocolWork.h"

#include <QFutureWatcher>
#include <QQueue>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>

struct LMProtocolWork::Private
{
    QFutureWatcher<LMProtocolWork::Finish> watcher;
    QQueue<std::function<LMProtocolWork::Finish()>> waiting;
    bool running = false;
};

LMProtocolWork::LMProtocolWork(QObject *parent) : QObject(parent), d(std::make_unique<Private>())
{
    connect(&d->watcher, &QFutureWatcher<Finish>::finished, this, [this] {
        const Finish finish = d->watcher.future().result();
        // Cleared before finish(), because that step may call run(), which then starts the next
        // work itself; the check afterwards prevents a second start.
        d->running = false;
        if (finish)
            finish();
        if (!d->running)
            startNext();
    });
}

LMProtocolWork::~LMProtocolWork()
{
    // Never waits: a running exchange ends on the thread pool, which the
    // program joins before it ends; its finishing step is dropped here.
    d->watcher.disconnect(this);
    d->waiting.clear();
}

bool LMProtocolWork::isRunning() const
{
    return d->running || !d->waiting.isEmpty();
}

void LMProtocolWork::run(std::function<Finish()> work)
{
    const bool wasRunning = isRunning();
    d->waiting.enqueue(std::move(work));
    if (!wasRunning)
        emit runningChanged(true);
    if (!d->running)
        startNext();
}

void LMProtocolWork::startNext()
{
    if (d->waiting.isEmpty()) {
        emit runningChanged(false);
        return;
    }
    d->running = true;
    // The capture dequeues on the calling thread, before the pool takes over.
    d->watcher.setFuture(QtConcurrent::run([work = d->waiting.dequeue()] { return work(); }));
}
