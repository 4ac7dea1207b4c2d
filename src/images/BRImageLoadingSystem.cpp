#include "images/BRImageLoadingSystem.h"

#include "platform/BackgroundWork.h"

#include "helpers/LMLog.h"
#include "images/LMImageConverter.h"
#include "images/LMImageConverterFactory.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <utility>

#ifdef __linux__
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace {
constexpr auto kPollInterval = std::chrono::milliseconds(100);
const QString kImageKeyImageLoadingSystem = QStringLiteral("image");
const QString kUserInfoKeyImageLoadingSystem = QStringLiteral("userInfo");
const QString kCanceledKeyImageLoadingSystem = QStringLiteral("canceled");
} // namespace

bool BRImageLoadingSystem::Request::operator==(const Request &other) const
{
    return isTwin(other) && size == other.size && info == other.info;
}

QVariantMap BRImageLoadingSystem::Request::description() const
{
    return {{WorkThreadBRImageAttributeName, image ? image->path() : QString()},
            {WorkThreadSizeAttributeName, size},
            {WorkThreadInfoAttributeName, info},
            {WorkThreadSelectorAttributeName, BRImage::setterNameForSlot(slot)}};
}

BRImageLoadingSystem *BRImageLoadingSystem::sharedLoadingSystem()
{
    static BRImageLoadingSystem *shared = [] {
        auto *system = new BRImageLoadingSystem; // lives for the run, workers use it
        backgroundwork::addStopper([system](std::chrono::milliseconds timeout) { return system->stopWorkers(timeout); });
        return system;
    }();
    return shared;
}

void BRImageLoadingSystem::loadImage(const std::shared_ptr<BRImage> &image, const QSize &size,
                                     BRImage::Slot slot, bool immediately,
                                     const std::optional<QVariantMap> &userInfo)
{
    // 1. Requests that may wait are dropped while loading is suspended.
    if (!immediately && suspendLoading())
        return;
    // 2. Give a waiting clear the queue first.
    waitWhileClearPending();

    // 4. The queue, and the worker count with it, change under one lock, so a
    // worker deciding to end and a request arriving cannot miss each other.
    std::unique_lock lock(m_mutex);
    if (m_stopping) {
        lock.unlock();
        if (image)
            image->setImage(slot, QVariantMap{{kCanceledKeyImageLoadingSystem, true}});
        return;
    }
    Request request{image, size, slot, userInfo.value_or(QVariantMap())};
    // 5. The first twin found goes; with immediately it is asked for again.
    const bool twinFound = immediately ? m_threadWorkingList.eraseFirstTwin(request) : m_threadWorkingList.hasTwin(request);
    // 6. Already queued and not urgent.
    if (twinFound && !immediately)
        return;
    // 7. A picture asked for again jumps ahead.
    LMLogDebug("enqueue load request for %@", request.description());
    if (twinFound)
        m_threadWorkingList.pushFront(std::move(request));
    else
        m_threadWorkingList.pushBack(std::move(request));
    // 3. A second worker starts as soon as requests wait that no idle worker
    // will take, not only when the queue was empty: a burst is served by both.
    if (int(m_threadWorkingList.size()) > m_workersWaiting)
        startThreads();
    // 8. Wake the loading threads.
    lock.unlock();
    m_condition.notify_all();
}

bool BRImageLoadingSystem::canLoadImage(const BRImage &image, const QSize &size) const
{
    LMImageConverter *converter = LMImageConverterFactory::converterForImage(&image);
    return converter && converter->canLoadImage(image, size.width());
}

void BRImageLoadingSystem::setSuspendLoading(bool suspend)
{
    m_suspendLoading.store(suspend);
}

bool BRImageLoadingSystem::suspendLoading() const
{
    return m_suspendLoading.load();
}

int BRImageLoadingSystem::queueCount() const
{
    std::lock_guard lock(m_mutex);
    return int(m_threadWorkingList.size());
}

void BRImageLoadingSystem::clearQueue()
{
    // 1. Take every waiting request off the queue.
    m_clearPending.store(true);
    std::list<Request> cancelled;
    {
        std::lock_guard lock(m_mutex);
        LMLogDebug("Clear image loading queue");
        m_clearPending.store(false);
        // 3. (before 2, so that no setter runs under the queue lock: a setter
        // takes its image's slot lock, which a getter holds while it queues)
        cancelled = m_threadWorkingList.takeAll();
    }
    m_condition.notify_all();
    // 2. Tell their pictures they were cancelled.
    const QVariantMap cancelNotice{{kCanceledKeyImageLoadingSystem, true}};
    for (const Request &request : cancelled)
        request.image->setImage(request.slot, cancelNotice);
}

bool BRImageLoadingSystem::stopWorkers(std::chrono::milliseconds timeout)
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    clearQueue();
    std::unique_lock lock(m_mutex);
    if (!m_condition.wait_for(lock, timeout, [this] { return m_threadsRunning == 0; }))
        return false;
    m_stopping = false;
    return true;
}

int BRImageLoadingSystem::numberOfThreadsRunning() const
{
    std::lock_guard lock(m_mutex);
    return m_threadsRunning;
}

// Called with m_mutex held.
void BRImageLoadingSystem::startThreads()
{
    if (m_threadsRunning >= m_maximumWorkers)
        return;
    ++m_threadsRunning;
    LMLogDebug("BRImageLoadingSystem: -incrementThreadsRunning _threadsRunning: %d", m_threadsRunning);
    std::thread([this] { workingThread(); }).detach();
}

void BRImageLoadingSystem::setMaximumWorkersForBenchmarks(int workers)
{
    std::lock_guard lock(m_mutex);
    m_maximumWorkers = std::clamp(workers, 1, 2);
}

void BRImageLoadingSystem::workingThread()
{
#ifdef __linux__
    // Below the main thread: on a machine with few cores a burst of loads
    // would otherwise take the cores from the grid's drawing.
    setpriority(PRIO_PROCESS, id_t(gettid()), 10);
#endif
    // 2. Load request after request.
    for (;;) {
        // a. and b. Take the next request; none ends the thread.
        std::optional<Request> request = takeHeadRequest();
        if (!request) {
            // The loader stops: the worker ends, whatever is left.
            std::lock_guard lock(m_mutex);
            --m_threadsRunning;
            m_condition.notify_all();
            return;
        }
        const QString path = request->image ? request->image->path() : QString();
        // c. Load the picture.
        bool done = true;
        if (request->image && request->size.isValid()) {
            LMLogDebug("Start Loading %@", path);
            done = BR_loadImage(*request);
        }
        std::unique_lock lock(m_mutex);
        if (!done) {
            LMLogWarn("gotta do delayed loading for image %@ %@", path, request->size);
            m_threadWorkingList.pushBack(*request);
            if (m_threadWorkingList.size() == 1) {
                LMLogWarn("sleep cause delayed loading image");
                lock.unlock();
                std::this_thread::sleep_for(kPollInterval);
                lock.lock();
            }
            continue;
        }
        // d. The decision to end and the count change happen under the queue
        // lock, so a request queued now finds the count lowered and starts a worker.
        LMLogDebug("Loaded image: %@", path);
        if (m_threadWorkingList.empty()) {
            // 3. The thread ends.
            --m_threadsRunning;
            LMLogDebug("BRImageLoadingSystem: -decrementThreadsRunning _threadsRunning: %d", m_threadsRunning);
            m_condition.notify_all();
            return;
        }
    }
}

std::optional<BRImageLoadingSystem::Request> BRImageLoadingSystem::takeHeadRequest()
{
    waitWhileClearPending();
    std::unique_lock lock(m_mutex);
    ++m_workersWaiting;
    m_condition.notify_all();
    m_condition.wait(lock, [this] { return m_stopping || (!m_workersHeld && !m_threadWorkingList.empty()); });
    --m_workersWaiting;
    if (m_stopping)
        return std::nullopt;
    return m_threadWorkingList.takeHead();
}

bool BRImageLoadingSystem::BR_loadImage(Request &request)
{
    // 1. BR_imageRepForImage:loadedWithSize:
    LMImageRepResult result;
    LMImageConverter *converter = LMImageConverterFactory::converterForImage(request.image.get());
    const int side = request.size.width();
    if (converter && converter->canLoadImage(*request.image, side))
        result = converter->imageRepForImage(*request.image, side);
    // 2. Hand over a loaded picture. The request and this frame let go of
    //    the caller's user info before the hand-over: dropped after it, the
    //    worker's reference and the main thread's last one would meet in a
    //    count that Qt keeps where the race checker cannot see it, and the
    //    free would be reported as a race.
    if (!result.rep.isNull()) {
        QVariantMap loaded{{kImageKeyImageLoadingSystem, result.rep}, {kUserInfoKeyImageLoadingSystem, request.info}};
        request.info = QVariantMap();
        request.image->setImage(request.slot, std::move(loaded));
        return true;
    }
    // 3. Leave a busy source for later.
    if (result.retryLater)
        return false;
    // 4. Report a failure.
    request.image->setImage(request.slot, std::nullopt);
    return true;
}

void BRImageLoadingSystem::waitWhileClearPending() const
{
    while (m_clearPending.load())
        std::this_thread::sleep_for(kPollInterval);
}

QList<BRImageLoadingSystem::Request> BRImageLoadingSystem::queuedRequestsForTests() const
{
    std::lock_guard lock(m_mutex);
    return QList<Request>(m_threadWorkingList.requests().begin(), m_threadWorkingList.requests().end());
}

void BRImageLoadingSystem::setWorkersHeldForTests(bool held)
{
    {
        std::lock_guard lock(m_mutex);
        m_workersHeld = held;
    }
    m_condition.notify_all();
}

bool BRImageLoadingSystem::waitUntilIdle(int timeoutMs)
{
    std::unique_lock lock(m_mutex);
    return m_condition.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                [this] { return m_threadsRunning == m_workersWaiting && m_threadWorkingList.empty(); });
}

// ---- The queue

void BRImageLoadingSystem::Queue::insert(std::list<Request>::iterator at, long long order)
{
    m_twins[keyOf(*at)].push_back({at, order});
}

void BRImageLoadingSystem::Queue::erase(const Key &key, std::size_t entry)
{
    auto twins = m_twins.find(key);
    m_requests.erase(twins->second[entry].request);
    twins->second.erase(twins->second.begin() + std::ptrdiff_t(entry));
    if (twins->second.empty())
        m_twins.erase(twins);
}

void BRImageLoadingSystem::Queue::pushBack(Request request)
{
    if (m_requests.empty())
        m_headOrder = m_tailOrder = 0;
    insert(m_requests.insert(m_requests.end(), std::move(request)), ++m_tailOrder);
}

void BRImageLoadingSystem::Queue::pushFront(Request request)
{
    if (m_requests.empty())
        m_headOrder = m_tailOrder = 0;
    insert(m_requests.insert(m_requests.begin(), std::move(request)), --m_headOrder);
}

bool BRImageLoadingSystem::Queue::hasTwin(const Request &request) const
{
    return m_twins.contains(keyOf(request));
}

bool BRImageLoadingSystem::Queue::eraseFirstTwin(const Request &request)
{
    const auto twins = m_twins.find(keyOf(request));
    if (twins == m_twins.end())
        return false;
    const std::vector<Entry> &entries = twins->second;
    const auto first = std::min_element(entries.begin(), entries.end(),
                                        [](const Entry &a, const Entry &b) { return a.order < b.order; });
    erase(twins->first, std::size_t(first - entries.begin()));
    return true;
}

BRImageLoadingSystem::Request BRImageLoadingSystem::Queue::takeHead()
{
    Request head = m_requests.front();
    const Key key = keyOf(head);
    const std::vector<Entry> &entries = m_twins.find(key)->second;
    for (std::size_t i = entries.size(); i-- > 0;) {
        if (*entries[i].request == head) {
            erase(key, i);
            if (!m_twins.contains(key))
                break;
        }
    }
    return head;
}

std::list<BRImageLoadingSystem::Request> BRImageLoadingSystem::Queue::takeAll()
{
    m_twins.clear();
    return std::exchange(m_requests, {});
}
