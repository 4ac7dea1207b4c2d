#include "ImageTestSupport.h"
#include "core/BRPreferences.h"
#include "images/BRImage.h"
#include "images/BRImageLoadingSystem.h"
#include "images/LMImageConverterFactory.h"
#include "platform/MainThread.h"
#include "platform/NotificationCenter.h"
#include "support/TestSupport.h"

#include <QtTest>

#include <thread>

using namespace imagetests;
using Slot = BRImage::Slot;

class tst_BRImageLoadingSystem : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    // First: it counts workers from none.
    void atMostTwoWorkers();
    void burstIsServedByTwoWorkers();
    void queueOrder();
    void sameImageWithTwoSettersQueuesTwoRequests();
    void picturesAskedAgainKeepOneRequestEach();
    void requestThatMayWaitIsDroppedWhileSuspendedOrQueued();
    void clearQueueCancelsWithoutLoadedNotification();
    void retryLaterIsServedAfterTheOthers();
    void workerWaitingAfterClearPicksUpTheNextRequest();
    void loadedNotificationReachesTheMainThread();
    void concurrentRequestsFromManyThreads();
    void stoppingEndsEveryWorker();
    void settingsResetWaitsForTheWorkers();

private:
    QStringList queuedPaths() const;
    // Four big pictures asked for while the converter holds every load.
    QList<std::shared_ptr<BRImage>> loadFourHeld();
    std::shared_ptr<BRImage> image(int number) { return BRImage::create(cameraPath(number)); }

    TemporaryHome m_home;
    std::unique_ptr<FakeConverter> m_converter;
    BRImageLoadingSystem *m_loader = BRImageLoadingSystem::sharedLoadingSystem();
};

void tst_BRImageLoadingSystem::init()
{
    m_converter = std::make_unique<FakeConverter>();
    LMImageConverterFactory::setCameraConverter(m_converter.get());
}

void tst_BRImageLoadingSystem::cleanup()
{
    m_loader->clearQueue();
    m_loader->setWorkersHeldForTests(false);
    m_converter->release();
    QVERIFY(m_loader->waitUntilIdle(10000));
    // Deliver what the workers posted before the next test observes.
    QCoreApplication::processEvents();
    m_loader->setSuspendLoading(false);
    LMImageConverterFactory::setCameraConverter(nullptr);
    m_converter.reset();
}

QList<std::shared_ptr<BRImage>> tst_BRImageLoadingSystem::loadFourHeld()
{
    m_converter->hold();
    QList<std::shared_ptr<BRImage>> images;
    for (int i = 1; i <= 4; ++i) {
        images.append(image(i));
        images.last()->bigImage();
    }
    return images;
}

QStringList tst_BRImageLoadingSystem::queuedPaths() const
{
    QStringList paths;
    for (const BRImageLoadingSystem::Request &request : m_loader->queuedRequestsForTests())
        paths.append(request.image->path() + QLatin1Char('@') + QString::number(request.size.width()));
    return paths;
}

void tst_BRImageLoadingSystem::queueOrder()
{
    m_loader->setWorkersHeldForTests(true);
    auto first = image(1), second = image(2), third = image(3);
    for (const auto &each : {first, second, third})
        each->midImage();
    QCOMPARE(queuedPaths(), (QStringList{cameraPath(1) + "@180", cameraPath(2) + "@180", cameraPath(3) + "@180"}));

    // Asked again: the picture jumps to the head and its twin is removed.
    m_loader->loadImage(second, QSize(180, 180), Slot::Mid);
    QCOMPARE(queuedPaths(), (QStringList{cameraPath(2) + "@180", cameraPath(1) + "@180", cameraPath(3) + "@180"}));
    QCOMPARE(m_loader->queueCount(), 3);

    // The workers take the queue from its head. One or two may serve it (a
    // worker of an earlier test may still wait for work), and two reach the
    // converter in either order: with the converter held, what reached it is
    // the front of the queue, and the rest waits in order.
    const QStringList expected{cameraPath(2) + "@180", cameraPath(1) + "@180", cameraPath(3) + "@180"};
    m_converter->hold();
    m_loader->setWorkersHeldForTests(false);
    // Every worker is in the held converter once it has served one each.
    QTRY_VERIFY_WITH_TIMEOUT(!m_converter->served().isEmpty()
                                 && m_converter->served().size() == std::min(m_loader->numberOfThreadsRunning(), 3),
                             10000);
    const QStringList taken = m_converter->served();
    QCOMPARE(QSet<QString>(taken.cbegin(), taken.cend()),
             QSet<QString>(expected.cbegin(), expected.cbegin() + taken.size()));
    QCOMPARE(queuedPaths(), expected.mid(taken.size()));
    m_converter->release();
    QVERIFY(m_loader->waitUntilIdle(10000));
    QCOMPARE(m_converter->takeOrder().size(), 3);
}

void tst_BRImageLoadingSystem::picturesAskedAgainKeepOneRequestEach()
{
    m_loader->setWorkersHeldForTests(true);
    QList<std::shared_ptr<BRImage>> pictures;
    for (int i = 1; i <= 6; ++i) {
        pictures.append(image(i));
        pictures.last()->midImage();
    }
    auto askAgain = [&](int number) { m_loader->loadImage(pictures[number - 1], QSize(180, 180), Slot::Mid); };
    auto order = [&](std::initializer_list<int> numbers) {
        QStringList paths;
        for (int number : numbers)
            paths.append(cameraPath(number) + "@180");
        return paths;
    };
    // The last one asked leads; a picture asked twice moves again, never doubles.
    askAgain(4);
    askAgain(6);
    askAgain(4);
    askAgain(1);
    QCOMPARE(queuedPaths(), order({1, 4, 6, 2, 3, 5}));
    QCOMPARE(m_loader->queueCount(), 6);

    // A cleared queue forgets its pictures: asked again, they queue anew.
    m_loader->clearQueue();
    QCOMPARE(m_loader->queueCount(), 0);
    askAgain(5);
    askAgain(2);
    askAgain(5);
    QCOMPARE(queuedPaths(), order({5, 2}));
}

void tst_BRImageLoadingSystem::sameImageWithTwoSettersQueuesTwoRequests()
{
    m_loader->setWorkersHeldForTests(true);
    auto picture = image(1);
    picture->midImage();
    picture->bigImage();
    // A second getter call sees the loading flag and queues nothing more.
    picture->midImage();
    QCOMPARE(queuedPaths(), (QStringList{cameraPath(1) + "@180", cameraPath(1) + "@400"}));
    QVERIFY(picture->isLoading(Slot::Mid));
    QVERIFY(picture->isLoading(Slot::Big));
}

void tst_BRImageLoadingSystem::requestThatMayWaitIsDroppedWhileSuspendedOrQueued()
{
    m_loader->setWorkersHeldForTests(true);
    auto first = image(1), second = image(2);
    m_loader->loadImage(first, QSize(180, 180), Slot::Mid);
    m_loader->loadImage(second, QSize(180, 180), Slot::Mid);
    // Not urgent and already queued: stays where it is.
    m_loader->loadImage(second, QSize(180, 180), Slot::Mid, false);
    QCOMPARE(queuedPaths(), (QStringList{cameraPath(1) + "@180", cameraPath(2) + "@180"}));

    m_loader->setSuspendLoading(true);
    m_loader->loadImage(image(3), QSize(180, 180), Slot::Mid, false);
    QCOMPARE(m_loader->queueCount(), 2);
    // While suspended, only the smallest getter queues.
    auto third = image(4);
    QVERIFY(third->midImage().isNull());
    QVERIFY(third->bigImage().isNull());
    QVERIFY(third->veryBigImage().isNull());
    QCOMPARE(m_loader->queueCount(), 2);
    third->smallImage();
    QCOMPARE(m_loader->queueCount(), 3);
}

void tst_BRImageLoadingSystem::atMostTwoWorkers()
{
    QCOMPARE(m_loader->numberOfThreadsRunning(), 0);
    m_converter->hold();
    auto a = image(1), b = image(2), c = image(3), d = image(4);
    a->midImage();
    QCOMPARE(m_loader->numberOfThreadsRunning(), 1);
    // The worker took the request and is busy; the empty queue lets a second start.
    QTRY_COMPARE(m_converter->running.load(), 1);
    b->midImage();
    QCOMPARE(m_loader->numberOfThreadsRunning(), 2);
    QTRY_COMPARE(m_converter->running.load(), 2);
    c->midImage();
    d->midImage();
    QCOMPARE(m_loader->numberOfThreadsRunning(), 2);
    QCOMPARE(m_loader->queueCount(), 2);
    m_converter->release();
    QVERIFY(m_loader->waitUntilIdle(10000));
    QCOMPARE(m_converter->maxRunning.load(), 2);
    QCOMPARE(m_converter->calls.load(), 4);
    // A worker that ran out of work either ended or waits for the next request.
    QVERIFY(m_loader->numberOfThreadsRunning() <= 2);
    for (const auto &each : {a, b, c, d})
        QCOMPARE(each->hasImage(Slot::Mid), true);
}

void tst_BRImageLoadingSystem::burstIsServedByTwoWorkers()
{
    // Requests queued faster than a worker takes them start the second worker.
    m_loader->setWorkersHeldForTests(true);
    std::vector<std::shared_ptr<BRImage>> burst;
    for (int i = 1; i <= 6; ++i) {
        burst.push_back(image(i));
        burst.back()->midImage();
    }
    QCOMPARE(m_loader->numberOfThreadsRunning(), 2);
    m_converter->hold();
    m_loader->setWorkersHeldForTests(false);
    QTRY_COMPARE(m_converter->running.load(), 2);
    m_converter->release();
    QVERIFY(m_loader->waitUntilIdle(10000));
    QCOMPARE(m_converter->maxRunning.load(), 2);
    // The worker that took the last request ends on the empty queue; the
    // other may have gone back for more just before it was taken and then
    // waits for the next request, so no more than one is left.
    QVERIFY(m_loader->numberOfThreadsRunning() <= 1);
    // Held to one worker, the same burst never runs two at once.
    m_loader->setMaximumWorkersForBenchmarks(1);
    m_converter = std::make_unique<FakeConverter>();
    LMImageConverterFactory::setCameraConverter(m_converter.get());
    for (int i = 11; i <= 16; ++i) {
        burst.push_back(image(i));
        burst.back()->midImage();
    }
    QVERIFY(m_loader->waitUntilIdle(10000));
    m_loader->setMaximumWorkersForBenchmarks(2);
    QCOMPARE(m_converter->maxRunning.load(), 1);
    QCOMPARE(m_converter->calls.load(), 6);
}

void tst_BRImageLoadingSystem::clearQueueCancelsWithoutLoadedNotification()
{
    int loaded = 0;
    QObject context;
    NotificationCenter::defaultCenter()->addObserver(&context, BRImageLoadedNotification,
                                                     [&](const Notification &) { ++loaded; });
    m_loader->setWorkersHeldForTests(true);
    QList<std::shared_ptr<BRImage>> images;
    for (int i = 1; i <= 5; ++i) {
        images.append(image(i));
        images.last()->bigImage();
    }
    QCOMPARE(m_loader->queueCount(), 5);
    m_loader->clearQueue();
    QCOMPARE(m_loader->queueCount(), 0);
    for (const auto &each : images) {
        QVERIFY(!each->isLoading(Slot::Big));
        QVERIFY(!each->hasImage(Slot::Big));
        QVERIFY(!each->failedToLoad());
    }
    m_loader->setWorkersHeldForTests(false);
    QTest::qWait(200);
    QCOMPARE(loaded, 0);
    QCOMPARE(m_converter->calls.load(), 0);
    // A cancelled slot is asked for again by its next getter.
    images.first()->bigImage();
    QTRY_VERIFY(images.first()->hasImage(Slot::Big));
    QTRY_COMPARE(loaded, 1);
}

void tst_BRImageLoadingSystem::retryLaterIsServedAfterTheOthers()
{
    m_converter->retryCounts.insert(cameraPath(1), 1);
    int servedWaiting = 0;
    QStringList queuedAtSecondTry;
    m_converter->onServe = [&](BRImage &served) {
        if (served.path() == cameraPath(1) && ++servedWaiting == 2) {
            for (const auto &request : m_loader->queuedRequestsForTests())
                queuedAtSecondTry.append(request.image->path());
        }
    };
    m_loader->setWorkersHeldForTests(true);
    auto waiting = image(1), other = image(2), third = image(3);
    waiting->midImage();
    other->midImage();
    third->midImage();
    m_loader->setWorkersHeldForTests(false);
    QVERIFY(m_loader->waitUntilIdle(10000));
    // Its second try came once the requests queued behind it had been taken.
    QCOMPARE(servedWaiting, 2);
    QCOMPARE(queuedAtSecondTry, QStringList());
    QCOMPARE(m_converter->takeOrder().size(), 4);
    QVERIFY(waiting->hasImage(Slot::Mid));
    QVERIFY(other->hasImage(Slot::Mid));
    QVERIFY(third->hasImage(Slot::Mid));
}

void tst_BRImageLoadingSystem::workerWaitingAfterClearPicksUpTheNextRequest()
{
    // A worker busy while the queue still holds work keeps running; the clear
    // then leaves it waiting on an empty queue.
    m_converter->hold();
    auto busy = image(1), queued = image(2);
    busy->midImage();
    QTRY_COMPARE(m_converter->running.load(), 1);
    queued->midImage();
    QTRY_COMPARE(m_loader->numberOfThreadsRunning(), 2);
    QTRY_COMPARE(m_converter->running.load(), 2);
    auto extra = image(3);
    extra->midImage();
    m_loader->clearQueue();
    m_converter->release();
    QVERIFY(m_loader->waitUntilIdle(10000));
    QVERIFY(!extra->hasImage(Slot::Mid));
    auto next = image(4);
    next->midImage();
    QTRY_VERIFY(next->hasImage(Slot::Mid));
    QVERIFY(m_loader->numberOfThreadsRunning() <= 2);
}

void tst_BRImageLoadingSystem::loadedNotificationReachesTheMainThread()
{
    m_converter->failing.insert(cameraPath(2));
    QList<QVariantMap> notes;
    QList<const void *> senders;
    bool allOnMainThread = true;
    QObject context;
    NotificationCenter::defaultCenter()->addObserver(&context, BRImageLoadedNotification, [&](const Notification &note) {
        allOnMainThread = allOnMainThread && platform::isMainThread();
        notes.append(note.userInfo);
        senders.append(note.object);
    });
    auto good = image(1), bad = image(2), small = image(3);
    good->veryBigImage({{QStringLiteral("page"), 3}});
    QTRY_COMPARE(notes.size(), 1);
    QCOMPARE(senders.last(), good.get());
    QCOMPARE(notes.last(), (QVariantMap{{QStringLiteral("succeeded"), true},
                                        {QStringLiteral("userInfo"), QVariantMap{{QStringLiteral("page"), 3}}}}));
    QCOMPARE(good->veryBigImage().width(), 1200);

    bad->bigImage();
    QTRY_COMPARE(notes.size(), 2);
    QCOMPARE(notes.last(), (QVariantMap{{QStringLiteral("succeeded"), false}}));
    QVERIFY(bad->failedToLoad());
    // A failed load blocks later requests of every size.
    bad->midImage();
    bad->smallImage();
    QCOMPARE(m_loader->queueCount(), 0);
    QVERIFY(!bad->isLoading(Slot::Mid));
    // A synchronous load of a failed picture returns instead of waiting.
    bad->synchron_loadMidImage();

    small->smallImage();
    QTRY_COMPARE(notes.size(), 3);
    QCOMPARE(notes.last(), (QVariantMap{{QStringLiteral("succeeded"), true}}));
    QVERIFY(allOnMainThread);
}

void tst_BRImageLoadingSystem::concurrentRequestsFromManyThreads()
{
    // Getters on several threads while the main thread clears: no request is
    // left without a worker and the worker limit holds.
    QList<std::shared_ptr<BRImage>> images;
    for (int i = 1; i <= 40; ++i)
        images.append(image(i));
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&images, t] {
            for (int round = 0; round < 3; ++round) {
                for (int i = t; i < images.size(); i += 2)
                    images[i]->previewForSlot(Slot(round % BRImage::SlotCount), QVariantMap());
            }
        });
    }
    for (int i = 0; i < 5; ++i) {
        m_loader->clearQueue();
        QVERIFY(m_loader->numberOfThreadsRunning() <= 2);
    }
    for (std::thread &thread : threads)
        thread.join();
    QVERIFY(m_loader->waitUntilIdle(10000));
    QVERIFY(m_converter->maxRunning.load() <= 2);
    for (const auto &each : images) {
        for (int s = 0; s < 3; ++s)
            QVERIFY(!each->isLoading(Slot(s)));
    }
    // Every image can still be loaded afterwards.
    for (const auto &each : images)
        each->synchron_loadMidImage();
    for (const auto &each : images)
        QVERIFY(each->hasImage(Slot::Mid));
}

// Before the program ends: the queue is cancelled, the worker in the middle
// of a picture finishes it, and no worker is left; afterwards it loads again.
void tst_BRImageLoadingSystem::stoppingEndsEveryWorker()
{
    const QList<std::shared_ptr<BRImage>> images = loadFourHeld();
    QTRY_VERIFY(m_converter->running.load() > 0);
    QVERIFY(m_loader->numberOfThreadsRunning() > 0);
    // A worker in the middle of a picture keeps the loader stopping.
    QVERIFY(!m_loader->stopWorkers(std::chrono::milliseconds(0)));
    m_converter->release();
    QVERIFY(m_loader->stopWorkers(std::chrono::seconds(30)));
    QCOMPARE(m_loader->numberOfThreadsRunning(), 0);
    QCOMPARE(m_loader->queueCount(), 0);
    for (const auto &each : images)
        QVERIFY(!each->isLoading(Slot::Big));
    images.last()->bigImage();
    QTRY_VERIFY(images.last()->hasImage(Slot::Big));
}

// Workers read the settings: a reset of them, as between tests, returns only
// once no worker runs any more.
void tst_BRImageLoadingSystem::settingsResetWaitsForTheWorkers()
{
    const QList<std::shared_ptr<BRImage>> images = loadFourHeld();
    QTRY_VERIFY(m_converter->running.load() > 0);
    std::thread releaser([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        m_converter->release();
    });
    BRPreferences::resetForTests();
    const int runningAfterReset = m_loader->numberOfThreadsRunning();
    releaser.join();
    QCOMPARE(runningAfterReset, 0);
    // The loader takes work again afterwards.
    images.last()->bigImage();
    QTRY_VERIFY(images.last()->hasImage(Slot::Big));
}

QTEST_MAIN(tst_BRImageLoadingSystem)
#include "tst_BRImageLoadingSystem.moc"
