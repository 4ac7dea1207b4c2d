#include "images/BRImageDataReader.h"

#include "platform/BackgroundWork.h"
#include "platform/NotificationCenter.h"
#include "platform/ParallelMap.h"

#ifdef __linux__
#include <sys/resource.h>
#include <unistd.h>
#endif

BRImageDataReader *BRImageDataReader::sharedReader()
{
    static BRImageDataReader *shared = [] {
        auto *reader = new BRImageDataReader; // lives for the run, its worker uses it
        backgroundwork::addStopper([reader](std::chrono::milliseconds timeout) {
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
    m_pool.setMaxThreadCount(1);
}

void BRImageDataReader::requestImageData(const std::shared_ptr<BRImage> &image)
{
    if (!image || image->knownImageData())
        return;
    {
        const std::lock_guard lock(m_mutex);
        if (!m_pending.insert(image.get()).second)
            return;
        if (m_holding) {
            m_held.push_back(image);
            return;
        }
    }
    start(image);
}

void BRImageDataReader::start(const std::shared_ptr<BRImage> &image)
{
    platform::startOnPool(m_pool, [this, image] { read(image); });
}

void BRImageDataReader::read(const std::shared_ptr<BRImage> &image)
{
#ifdef __linux__
    // Below the main thread, like the preview loader's workers.
    setpriority(PRIO_PROCESS, id_t(gettid()), 10);
#endif
    const bool found = !image->imageData().pixelSize.isEmpty();
    {
        const std::lock_guard lock(m_mutex);
        m_pending.erase(image.get());
    }
    if (found)
        NotificationCenter::defaultCenter()->postOnMainThread(BRImageDataLoadedNotification, image.get(), {}, false);
}

void BRImageDataReader::setHeldForTests(bool held)
{
    std::vector<std::shared_ptr<BRImage>> release;
    {
        const std::lock_guard lock(m_mutex);
        m_holding = held;
        if (!held)
            release.swap(m_held);
    }
    for (const std::shared_ptr<BRImage> &image : release)
        start(image);
}

void BRImageDataReader::waitUntilIdleForTests()
{
    platform::waitForPool(m_pool);
}
