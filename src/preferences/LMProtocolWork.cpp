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
        d->running = false;
        if (finish)
            finish();
        if (!d->running)
            startNext();
    });
}

LMProtocolWork::~LMProtocolWork()
{
    d->watcher.disconnect(this);
    d->waiting.clear();
    waitForFinished();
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
    d->watcher.setFuture(QtConcurrent::run([work = d->waiting.dequeue()] { return work(); }));
}

void LMProtocolWork::waitForFinished()
{
    // QFuture's own wait would run a task not yet started on this thread,
    // and the lab must never be asked from the main thread.
    const QFuture<Finish> future = d->watcher.future();
    while (d->running && !future.isFinished())
        QThread::msleep(1);
}
