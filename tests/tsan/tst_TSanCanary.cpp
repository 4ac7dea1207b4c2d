// Races planted on purpose, one of each kind our hand-offs could hide:
// scripts/tsan runs each function alone and fails unless ThreadSanitizer
// reports it. A suppression broad enough to hide one of them (every queued
// call's inline code, every memory call Qt makes) hides our own races too.
// Built only in the ThreadSanitizer tree; never part of the test run.
#include <QByteArray>
#include <QObject>
#include <QtTest/QtTest>

#include <atomic>
#include <thread>

class tst_TSanCanary : public QObject
{
    Q_OBJECT

private slots:
    void containerGrownByAWorkerWhileCopied();
    void valueWrittenByAWorkerReadInAQueuedCall();
};

// A worker appends to a QByteArray and the main thread copies it, both in
// Qt's own memory calls; the flag is relaxed, so nothing orders the two for
// the sanitizer. The room is reserved first: the allocation is not the race.
void tst_TSanCanary::containerGrownByAWorkerWhileCopied()
{
    const QByteArray bytes(4096, 'x');
    QByteArray shared;
    shared.reserve(2 * bytes.size());
    shared.append('-');
    std::atomic<bool> grown{false};
    std::thread worker([&] {
        shared.append(bytes);
        grown.store(true, std::memory_order_relaxed);
    });
    while (!grown.load(std::memory_order_relaxed))
        std::this_thread::yield();
    const QByteArray copy(shared.constData(), bytes.size() + 1);
    worker.join();
    QCOMPARE(copy.size(), bytes.size() + 1);
}

// A worker posts a call that reads a value straight through Qt's event
// queue, without the hand-off platform::invokeQueued announces, and writes
// the value again once the call has run. The worker's write before posting
// would not do: the event loop's wake-up goes through a file descriptor,
// which the sanitizer takes for synchronisation.
void tst_TSanCanary::valueWrittenByAWorkerReadInAQueuedCall()
{
    QObject context;
    int value = 1;
    int seen = 0;
    std::atomic<bool> ran{false};
    std::thread worker([&] {
        QMetaObject::invokeMethod(
            &context,
            [&] {
                seen = value;
                ran.store(true, std::memory_order_relaxed);
            },
            Qt::QueuedConnection);
        while (!ran.load(std::memory_order_relaxed))
            std::this_thread::yield();
        value = 2;
    });
    QVERIFY(QTest::qWaitFor([&] { return ran.load(std::memory_order_relaxed); }, 10000));
    worker.join();
    QCOMPARE(seen, 1);
}

QTEST_GUILESS_MAIN(tst_TSanCanary)
#include "tst_TSanCanary.moc"
