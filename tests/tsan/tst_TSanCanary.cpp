// Races planted on purpose, one of each kind our hand-offs or a suppression
// could hide:
// scripts/tsan runs each function alone and fails unless ThreadSanitizer
// reports it. A suppression broad enough to hide one of them (every queued
// call's inline code, every memory call Qt makes) hides our own races too.
// Built only in the ThreadSanitizer tree; never part of the test run.
// The sanitizer keeps the last four accesses to each eight bytes, and one
// more evicts an earlier at random: a flag polled beside the racy value
// would push the racing write out before the read is checked, so values and
// flags are kept a cache line apart.
#include <QByteArray>
#include <QImage>
#include <QObject>
#include <QtTest/QtTest>

#include <atomic>
#include <thread>

namespace {
// Writes for a worker. Its name holds Qt's "invokeMethod", as a function of
// ours may: a line naming that word alone, rather than Qt's template that
// stores a queued call's functor, would hide its races.
Q_NEVER_INLINE void invokeMethodStoring(int &value)
{
    value = 2;
}
} // namespace

class tst_TSanCanary : public QObject
{
    Q_OBJECT

private slots:
    void containerGrownByAWorkerWhileCopied();
    void bufferReallocatedByAWorkerAfterACopy();
    void imageWrittenByAWorkerWhileCopied();
    void valueWrittenByAWorkerReadInAQueuedCall();
    void valueWrittenInAFunctionNamedLikeQts();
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

// The main thread copies a QByteArray's bytes in Qt's own memory call, and
// a worker then grows it, which moves the bytes in Qt's own allocation call:
// the relaxed flag orders nothing. A line naming Qt's allocation functions
// would hide this.
void tst_TSanCanary::bufferReallocatedByAWorkerAfterACopy()
{
    QByteArray shared(64, 'x');
    const char *bytes = shared.constData();
    const qsizetype size = shared.size();
    std::atomic<bool> copied{false};
    std::thread worker([&] {
        while (!copied.load(std::memory_order_relaxed))
            std::this_thread::yield();
        shared.resize(1 << 20);
    });
    const QByteArray copy(bytes, size);
    copied.store(true, std::memory_order_relaxed);
    worker.join();
    QCOMPARE(copy.size(), size);
}

// A worker writes a picture's pixels while the main thread copies them in
// Qt Gui's own memory call. A line naming the Qt Gui library would hide this.
void tst_TSanCanary::imageWrittenByAWorkerWhileCopied()
{
    QImage image(512, 384, QImage::Format_RGB32);
    image.fill(Qt::white);
    uchar *pixels = image.bits();
    const qsizetype length = image.sizeInBytes();
    std::atomic<bool> started{false};
    std::thread worker([&] {
        started.store(true, std::memory_order_relaxed);
        for (qsizetype i = 0; i < length; ++i)
            pixels[i] = uchar(i);
    });
    while (!started.load(std::memory_order_relaxed))
        std::this_thread::yield();
    const QImage copied = image.copy(0, 0, 256, 192);
    worker.join();
    QCOMPARE(copied.size(), QSize(256, 192));
}

// A worker posts a call that reads a value straight through Qt's event
// queue, without the hand-off platform::invokeQueued announces, and writes
// the value again once the call has run. The worker's write before posting
// would not do: the event loop's wake-up goes through a file descriptor,
// which the sanitizer takes for synchronisation.
void tst_TSanCanary::valueWrittenByAWorkerReadInAQueuedCall()
{
    QObject context;
    alignas(64) int value = 1;
    alignas(64) int seen = 0;
    alignas(64) std::atomic<bool> ran{false};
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

// A worker writes a value in a function of ours named like Qt's, and the
// main thread reads it; the flag is relaxed, so nothing orders the two.
void tst_TSanCanary::valueWrittenInAFunctionNamedLikeQts()
{
    alignas(64) int value = 1;
    alignas(64) std::atomic<bool> stored{false};
    std::thread worker([&] {
        invokeMethodStoring(value);
        stored.store(true, std::memory_order_relaxed);
    });
    while (!stored.load(std::memory_order_relaxed))
        std::this_thread::yield();
    const int seen = value;
    worker.join();
    QCOMPARE(seen, 2);
}

QTEST_GUILESS_MAIN(tst_TSanCanary)
#include "tst_TSanCanary.moc"
