/*
 * Checks which observers a posted notification reaches, on which thread and when. An observer with
 * a context object is called on that object's thread: at once if the post comes from there,
 * otherwise through its event loop. The center is shared by the whole process, so observers must
 * not outlive the locals their handlers refer to. Those with a context end when it is destroyed,
 * and those without one have to be removed by the token that addObserver returned.
 */
#include "platform/MainThread.h"
#include "platform/NotificationCenter.h"

#include <QThread>
#include <QtTest>

#include <atomic>
#include <thread>

namespace {
const QString kName = QStringLiteral("BRTestNotification");
}

class tst_NotificationCenter : public QObject
{
    Q_OBJECT
private slots:
    void filtering_data();
    void filtering();
    void postOnOwnThreadIsDelivered();
    void workerPostReachesMainObserverQueued();
    void mainPostReachesWorkerObserverOnItsThread();
    void destroyedContextEndsObservation();
    void contextDestroyedWhilePostIsQueued();
    void contextlessObserversSurviveOtherContexts();
    void observerRemovedByEarlierHandlerIsSkipped();
    void postOnMainThreadWaitsForObservers();
    void postOnMainThreadFromMainRunsAtOnce();

private:
    NotificationCenter *center() { return NotificationCenter::defaultCenter(); }
};

void tst_NotificationCenter::filtering_data()
{
    // Only the two addresses matter. The variables are static so that the addresses stay distinct
    // and valid after this function returns, when filtering() uses them.
    static const int senderA = 0, senderB = 0;
    QTest::addColumn<QString>("observedName");
    QTest::addColumn<quintptr>("observedObject");
    QTest::addColumn<QString>("postedName");
    QTest::addColumn<quintptr>("postedObject");
    QTest::addColumn<bool>("delivered");
    const auto a = quintptr(&senderA), b = quintptr(&senderB);
    QTest::newRow("name, any sender") << kName << quintptr(0) << kName << a << true;
    QTest::newRow("other name") << kName << quintptr(0) << "Other" << a << false;
    // An empty name observes every name, as a null object accepts every sender.
    QTest::newRow("every name") << "" << quintptr(0) << "Other" << b << true;
    QTest::newRow("matching sender") << kName << a << kName << a << true;
    QTest::newRow("other sender") << kName << a << kName << b << false;
    // An observer that asks for one sender is not called when the post names none.
    QTest::newRow("post without sender") << kName << a << kName << quintptr(0) << false;
    QTest::newRow("every name from one sender") << "" << b << "Other" << b << true;
}

void tst_NotificationCenter::filtering()
{
    QFETCH(QString, observedName);
    QFETCH(quintptr, observedObject);
    QFETCH(QString, postedName);
    QFETCH(quintptr, postedObject);
    QFETCH(bool, delivered);
    QObject context;
    QList<Notification> received;
    center()->addObserver(&context, observedName, [&](const Notification &n) { received << n; },
                          reinterpret_cast<const void *>(observedObject));
    const QVariantMap info{{"Edited", true}};
    center()->post(postedName, reinterpret_cast<const void *>(postedObject), info);
    // No event loop runs between post and this check, so a delivery that was merely queued would
    // fail it.
    QCOMPARE(received.size(), delivered ? 1 : 0);
    if (delivered) {
        QCOMPARE(received.at(0).name, postedName);
        QCOMPARE(received.at(0).object, reinterpret_cast<const void *>(postedObject));
        QCOMPARE(received.at(0).userInfo, info);
    }
}

void tst_NotificationCenter::postOnOwnThreadIsDelivered()
{
    // Observers in registration order, at once, on the posting thread.
    QObject context;
    QStringList order;
    center()->addObserver(&context, kName, [&](const Notification &) { order << "first"; });
    const int contextless = center()->addObserver(nullptr, kName, [&](const Notification &) { order << "no context"; });
    const int last = center()->addObserver(&context, kName, [&](const Notification &) { order << "last"; });
    center()->post(kName);
    QCOMPARE(order, (QStringList{"first", "no context", "last"}));
    // The token takes away "last" alone; removing by context then takes "first", and the observer
    // without a context stays.
    center()->removeObserver(last);
    center()->removeObserver(&context);
    order.clear();
    center()->post(kName);
    QCOMPARE(order, QStringList{"no context"});
    center()->removeObserver(nullptr); // a null context is no wildcard
    order.clear();
    center()->post(kName);
    QCOMPARE(order, QStringList{"no context"});
    // No context ends this observer, and its handler refers to order. Left registered, it would be
    // called by later posts of kName after order is gone.
    center()->removeObserver(contextless);
}

void tst_NotificationCenter::workerPostReachesMainObserverQueued()
{
    QObject context;
    std::atomic<int> calls = 0;
    QThread *deliveredOn = nullptr;
    QVariantMap info;
    center()->addObserver(&context, kName, [&](const Notification &n) {
        deliveredOn = QThread::currentThread();
        info = n.userInfo;
        ++calls;
    });
    std::thread worker([this] { center()->post(kName, nullptr, {{"n", 7}}); });
    // After the join the post has returned, and this thread has run no events yet, so the count of
    // 0 below does not depend on timing.
    worker.join();
    QCOMPARE(calls.load(), 0); // queued, not run on the worker
    QTRY_COMPARE(calls.load(), 1);
    QCOMPARE(deliveredOn, QThread::currentThread());
    QCOMPARE(info.value("n").toInt(), 7);
}

void tst_NotificationCenter::mainPostReachesWorkerObserverOnItsThread()
{
    QThread thread;
    thread.start();
    auto *context = new QObject;
    context->moveToThread(&thread);
    // Atomic because the worker thread writes it while this thread polls it.
    std::atomic<QThread *> deliveredOn = nullptr;
    center()->addObserver(context, kName, [&](const Notification &) { deliveredOn = QThread::currentThread(); });
    center()->post(kName);
    QTRY_COMPARE(deliveredOn.load(), &thread);
    // The context is deleted on its own thread, and the call blocks until that is done, so no
    // handler can touch deliveredOn afterwards. It has to come before quit(): without a running
    // event loop there, the blocking call would never return.
    QMetaObject::invokeMethod(context, [context] { delete context; }, Qt::BlockingQueuedConnection);
    thread.quit();
    thread.wait();
}

void tst_NotificationCenter::destroyedContextEndsObservation()
{
    int calls = 0;
    auto *context = new QObject;
    center()->addObserver(context, kName, [&](const Notification &) { ++calls; });
    // The observer for every name would match the post as well, so both must end with the context.
    center()->addObserver(context, QString(), [&](const Notification &) { ++calls; });
    delete context;
    center()->post(kName);
    QCOMPARE(calls, 0);
}

void tst_NotificationCenter::contextDestroyedWhilePostIsQueued()
{
    int calls = 0;
    auto *context = new QObject;
    center()->addObserver(context, kName, [&](const Notification &) { ++calls; });
    std::thread worker([this] { center()->post(kName); });
    worker.join();
    // The call is already queued for this thread, but no event has been handled since; deleting
    // the context now must discard it.
    delete context;
    // Both calls run the event loop, so a call that was still queued would show up in the count.
    QCoreApplication::processEvents();
    QTest::qWait(20);
    QCOMPARE(calls, 0);
}

void tst_NotificationCenter::contextlessObserversSurviveOtherContexts()
{
    int calls = 0;
    const int token = center()->addObserver(nullptr, kName, [&](const Notification &) { ++calls; });
    // One object without observers and one with its own are destroyed; neither may take along the
    // observer whose context is null.
    delete new QObject; // no context of its own
    auto *other = new QObject;
    center()->addObserver(other, "Other", [](const Notification &) {});
    delete other;
    center()->post(kName);
    QCOMPARE(calls, 1);
    center()->removeObserver(token);
}

void tst_NotificationCenter::observerRemovedByEarlierHandlerIsSkipped()
{
    QObject context;
    int secondCalls = 0;
    // Filled in after the first handler is registered. The handler captures it by reference and
    // reads the token only when the post runs.
    int second = 0;
    center()->addObserver(&context, kName, [&](const Notification &) {
        center()->removeObserver(second);
        // Adding from inside a handler must not deadlock.
        center()->addObserver(&context, "Other", [](const Notification &) {});
    });
    // Both observers are registered when the post starts, so the center has to notice the removal
    // while it is delivering.
    second = center()->addObserver(&context, kName, [&](const Notification &) { ++secondCalls; });
    center()->post(kName);
    QCOMPARE(secondCalls, 0);
}

void tst_NotificationCenter::postOnMainThreadWaitsForObservers()
{
    QObject context;
    std::atomic<int> seen = 0;
    std::atomic<bool> ranOnMain = false;
    center()->addObserver(&context, kName, [&](const Notification &) {
        // The delay exposes a post that does not wait: the worker would then read seen as 0
        // instead of 1.
        QThread::msleep(30);
        ranOnMain = platform::isMainThread();
        ++seen;
    });
    std::atomic<int> seenWhenReturned = -1;
    std::atomic<bool> done = false;
    std::thread worker([&] {
        center()->postOnMainThread(kName, nullptr, {}, true);
        seenWhenReturned = seen.load();
        done = true;
    });
    // The event loop must run here, before the join. The worker is waiting for this thread, so
    // joining first would block both for good.
    QTRY_VERIFY(done.load());
    worker.join();
    QCOMPARE(seenWhenReturned.load(), 1);
    QVERIFY(ranOnMain.load());

    // Without waiting the worker returns before the main thread has run anything.
    std::thread noWait([&] {
        center()->postOnMainThread(kName, nullptr, {}, false);
        seenWhenReturned = seen.load();
    });
    // This thread sits in join and handles no events, so the second delivery cannot have run and
    // the worker still reads 1. The QTRY_COMPARE below lets it through and seen becomes 2.
    noWait.join();
    QCOMPARE(seenWhenReturned.load(), 1);
    QTRY_COMPARE(seen.load(), 2);
}

void tst_NotificationCenter::postOnMainThreadFromMainRunsAtOnce()
{
    QObject context;
    int calls = 0;
    center()->addObserver(&context, kName, [&](const Notification &) { ++calls; });
    // Called on the main thread, the post runs directly whether or not waiting is asked for;
    // queueing it and then waiting would make the thread wait for itself.
    center()->postOnMainThread(kName, nullptr, {}, true);
    QCOMPARE(calls, 1);
    center()->postOnMainThread(kName, nullptr, {}, false);
    QCOMPARE(calls, 2);
}

QTEST_GUILESS_MAIN(tst_NotificationCenter)
#include "tst_NotificationCenter.moc"
