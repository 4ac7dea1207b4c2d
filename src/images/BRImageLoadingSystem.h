#pragma once

#include "images/BRImage.h"

#include <QList>
#include <QSize>
#include <QVariantMap>

#include <chrono>
#include <condition_variable>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

// Keys of a load request as it is logged and described.
inline const QString WorkThreadBRImageAttributeName = QStringLiteral("BRImageAttributeName");
inline const QString WorkThreadSizeAttributeName = QStringLiteral("SizeAttributeName");
inline const QString WorkThreadInfoAttributeName = QStringLiteral("InfoAttributeName");
inline const QString WorkThreadSelectorAttributeName = QStringLiteral("SelectorAttributeName");

// The shared background loader: a queue of preview requests served by at
// most two worker threads, which ask the picture's converter for a bitmap and
// hand it to the image's setter. A picture asked for again moves to the head.
// Every operation is safe from any thread.
class BRImageLoadingSystem
{
public:
    struct Request
    {
        std::shared_ptr<BRImage> image; // compared by identity
        QSize size;                     // the width is the longer side handed to the converter
        BRImage::Slot slot = BRImage::Slot::Small;
        QVariantMap info;

        bool isTwin(const Request &other) const { return image == other.image && slot == other.slot; }
        bool operator==(const Request &other) const;
        QVariantMap description() const;
    };

    static BRImageLoadingSystem *sharedLoadingSystem();

    // Every caller in the system passes immediately = true.
    void loadImage(const std::shared_ptr<BRImage> &image, const QSize &size, BRImage::Slot slot,
                   bool immediately = true, const std::optional<QVariantMap> &userInfo = std::nullopt);
    bool canLoadImage(const BRImage &image, const QSize &size) const;

    void setSuspendLoading(bool suspend);
    bool suspendLoading() const;
    int queueCount() const;
    // Cancels every queued request: each setter gets the cancel notice on the calling thread.
    void clearQueue();
    int numberOfThreadsRunning() const;
    // Benchmarks compare one worker with two; the loader never runs more than two.
    void setMaximumWorkersForBenchmarks(int workers);
    // For the end of the program: cancels the queue, refuses new requests and
    // waits up to timeout for every worker to end. True once none runs (the
    // loader then takes requests again); false leaves it stopping, to be
    // asked again after the caller has handled its events.
    bool stopWorkers(std::chrono::milliseconds timeout);

    // Waits until the queue is empty and no worker is busy; false after timeoutMs.
    bool waitUntilIdle(int timeoutMs);

    // Test hooks: the queue as it stands, and workers held back from taking requests.
    QList<Request> queuedRequestsForTests() const;
    void setWorkersHeldForTests(bool held);

private:
    // The requests in queue order, found by picture and slot as well: a grid
    // scrolled through a large library queues tens of thousands, each new
    // request looks for its twin, and both happen under the lock the workers
    // take their requests with.
    class Queue
    {
    public:
        bool empty() const { return m_requests.empty(); }
        std::size_t size() const { return m_requests.size(); }
        const std::list<Request> &requests() const { return m_requests; }
        void pushBack(Request request);
        void pushFront(Request request);
        // Removes the twin of request queued first; false when none is queued.
        bool eraseFirstTwin(const Request &request);
        bool hasTwin(const Request &request) const;
        // The head, and every request equal to it taken out with it.
        Request takeHead();
        std::list<Request> takeAll();

    private:
        struct Entry
        {
            std::list<Request>::iterator request;
            long long order; // ascends from head to tail
        };
        struct KeyHash
        {
            std::size_t operator()(const std::pair<const BRImage *, int> &key) const
            {
                return std::hash<const BRImage *>()(key.first) ^ std::size_t(key.second);
            }
        };
        using Key = std::pair<const BRImage *, int>;
        static Key keyOf(const Request &request) { return {request.image.get(), int(request.slot)}; }
        void insert(std::list<Request>::iterator at, long long order);
        void erase(const Key &key, std::size_t entry);

        std::list<Request> m_requests;
        std::unordered_map<Key, std::vector<Entry>, KeyHash> m_twins;
        long long m_headOrder = 0;
        long long m_tailOrder = 0;
    };

    BRImageLoadingSystem() = default;
    void startThreads();
    void workingThread();
    std::optional<Request> takeHeadRequest();
    bool BR_loadImage(Request &request);
    void waitWhileClearPending() const;

    mutable std::mutex m_mutex; // guards the queue, the worker count and the test hold
    std::condition_variable m_condition;
    Queue m_threadWorkingList;
    std::atomic<bool> m_clearPending{false};
    std::atomic<bool> m_suspendLoading{false};
    int m_threadsRunning = 0;
    int m_maximumWorkers = 2;
    int m_workersWaiting = 0; // workers waiting for work on an empty queue
    bool m_workersHeld = false;
    bool m_stopping = false; // workers end, requests are refused
};
