/*
 * Reads picture sizes on a single worker thread and announces those it finds. Single requests and
 * batches both pass through start, which gives them to the pool or holds them back, and end in
 * read, where BRImage::imageData stores the size in the image. The mutex guards the pending set
 * and the held tasks, and is never kept while a file is read.
 */
#include "images/BRImageDataReader.h"

#include "platform/BackgroundWork.h"
#include "platform/MainThread.h"
#include "platform/NotificationCenter.h"
#include "platform/ParallelMap.h"

#include <QPointer>

#ifdef __linux__
#include <sys/resource.h>
#include <unistd.h>
#endif

BRImageDataReader *BRImageDataReader::sharedReader()
{
    static BRImageDataReader *shared = [] {
        auto *reader = new BRImageDataReader; // lives for the run, its worker uses it
        backgroundwork::addStopper([reader](std::chrono::milliseconds timeout) {
            // False when the time runs out with a read still going.
            const bool stopped = reader->m_pool.waitForDone(int(timeout.count()));
            if (stopped)
                platform::waitForPool(reader->m_pool);
            return stopped;
        });
        return reader;
    }();
    return shared;
}

BRImageDataReader::BRImageDataReader()
{
    // A single thread is what keeps the reads one at a time.
    m_pool.setMaxThreadCount(1);
}

void BRImageDataReader::requestImageData(const std::shared_ptr<BRImage> &image)
{
    if (!image || image->knownImageData())
        return;
    {
        const std::lock_guard lock(m_mutex);
        // The bare address is enough as a key: the queued task owns the image, so no new image can
        // take that address while the entry stands.
        if (!m_pending.insert(image.get()).second)
            return;
    }
    start([this, image] { read(image); });
}

void BRImageDataReader::readImageData(std::vector<std::shared_ptr<BRImage>> images, QObject *context,
                                      std::function<void()> done)
{
    start([this, images = std::move(images), receiver = QPointer<QObject>(context), done = std::move(done)] {
        // Asked again when the task runs, since an earlier read may have found the size meanwhile.
        for (const std::shared_ptr<BRImage> &image : images)
            if (image && !image->knownImageData())
                read(image);
        platform::runOnMainThread([receiver, done] {
            // Checked on the main thread right before the call, as the context may go while the
            // batch is being read.
            if (receiver)
                done();
        });
    });
}

void BRImageDataReader::start(std::function<void()> work)
{
    {
        const std::lock_guard lock(m_mutex);
        if (m_holding) {
            m_held.push_back(std::move(work));
            return;
        }
    }
    platform::startOnPool(m_pool, std::move(work));
}

void BRImageDataReader::read(const std::shared_ptr<BRImage> &image)
{
#ifdef __linux__
    // Below the main thread, like the preview loader's workers.
    setpriority(PRIO_PROCESS, id_t(gettid()), 10);
#endif
    // isEmpty is true when either side is zero or less, so both must be positive to count as
    // found.
    const bool found = !image->imageData().pixelSize.isEmpty();
    {
        // Erased only after the read, so a request made meanwhile is turned away; if no size was
        // found, a later one may try again.
        const std::lock_guard lock(m_mutex);
        m_pending.erase(image.get()); // none for a batch's read
    }
    if (found)
        NotificationCenter::defaultCenter()->postOnMainThread(BRImageDataLoadedNotification, image.get(), {}, false);
}

void BRImageDataReader::setHeldForTests(bool held)
{
    std::vector<std::function<void()>> release;
    {
        const std::lock_guard lock(m_mutex);
        m_holding = held;
        if (!held)
            release.swap(m_held);
    }
    // Started after the lock is released, because start takes it too. Holding is already off by
    // then, or the tasks would land in m_held again.
    for (std::function<void()> &work : release)
        start(std::move(work));
}

void BRImageDataReader::waitUntilIdleForTests()
{
    // Held tasks have not reached the pool and are not waited for.
    platform::waitForPool(m_pool);
}
