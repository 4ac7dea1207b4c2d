// A blocking call from a worker returns once the main thread has run it, and
// also when Qt drops it unrun because its context went first: a worker must
// never hang on a call that will not come.
#include "platform/MainThread.h"

#include <QThread>
#include <QtTest>

#include <atomic>
#include <memory>
#include <thread>

class tst_MainThread : public QObject
{
    Q_OBJECT

private slots:
    void blockingCallReturnsAfterItRanOnTheMainThread()
    {
        QObject context;
        QThread *ranOn = nullptr;
        int result = 0;
        std::atomic<bool> returned{false};
        std::thread worker([&] {
            platform::invokeQueued(
                &context,
                [&] {
                    ranOn = QThread::currentThread();
                    result = 42;
                },
                true);
            // Read here, after the call: what work wrote is handed back.
            returned = result == 42;
        });
        QVERIFY(QTest::qWaitFor([&] { return returned.load(); }, 10000));
        worker.join();
        QCOMPARE(ranOn, QThread::currentThread());
    }

    void blockingCallReturnsWhenItsContextGoesFirst()
    {
        auto context = std::make_unique<QObject>();
        std::atomic<bool> posted{false};
        std::atomic<bool> ran{false};
        std::atomic<bool> returned{false};
        std::thread worker([&] {
            posted = true;
            platform::invokeQueued(context.get(), [&] { ran = true; }, true);
            returned = true;
        });
        // Without running the event loop: the call stays queued until its
        // context is deleted.
        while (!posted)
            std::this_thread::yield();
        QTest::qSleep(50);
        context.reset();
        QVERIFY(QTest::qWaitFor([&] { return returned.load(); }, 10000));
        worker.join();
        QVERIFY(!ran);
    }
};

QTEST_GUILESS_MAIN(tst_MainThread)
#include "tst_MainThread.moc"
