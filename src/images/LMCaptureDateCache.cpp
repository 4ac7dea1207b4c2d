#include "images/LMCaptureDateCache.h"

#include "images/ImageEXIFExtensions.h"
#include "platform/BackgroundWork.h"
#include "platform/MainThread.h"
#include "platform/ParallelMap.h"

#include <vector>

LMCaptureDateCache &LMCaptureDateCache::shared()
{
    static LMCaptureDateCache cache; // lives for the run
    return cache;
}

LMCaptureDateCache::LMCaptureDateCache()
{
    // A reading runs on the global pool, which the stop waits for: it only
    // has to be told to end.
    backgroundwork::addStopper([this](std::chrono::milliseconds) {
        m_stops.fetch_add(1, std::memory_order_relaxed);
        return true;
    });
}

std::optional<QDateTime> LMCaptureDateCache::knownDateForFile(const QFileInfo &file)
{
    const QString path = file.absoluteFilePath();
    const qint64 size = file.size();
    const QDateTime modified = file.lastModified();
    std::lock_guard lock(m_mutex);
    const auto found = m_entries.constFind(path);
    if (found != m_entries.cend() && found->size == size && found->modified == modified)
        return found->date;
    return std::nullopt;
}

QDateTime LMCaptureDateCache::dateForFile(const QFileInfo &file)
{
    if (std::optional<QDateTime> known = knownDateForFile(file))
        return *known;
    const QString path = file.absoluteFilePath();
    const qint64 size = file.size();
    const QDateTime modified = file.lastModified();
    QDateTime date = exifextensions::captureDateForImageAtPath(path);
    if (!date.isValid())
        date = modified;
    std::lock_guard lock(m_mutex);
    m_entries.insert(path, {size, modified, date});
    return date;
}

void LMCaptureDateCache::readDatesInBackground(QList<PendingDate> files, std::function<void(bool changed)> done)
{
    const quint64 stops = m_stops.load(std::memory_order_relaxed);
    platform::startOnPool(*QThreadPool::globalInstance(), [this, files = std::move(files), done = std::move(done), stops] {
        std::atomic<bool> changed{false};
        std::vector<const PendingDate *> jobs;
        jobs.reserve(size_t(files.size()));
        for (const PendingDate &file : files)
            jobs.push_back(&file);
        platform::blockingMap(jobs, [this, &changed, stops](const PendingDate *file) {
            if (m_stops.load(std::memory_order_relaxed) != stops)
                return;
            // A file info of this thread's own: copies share their cache.
            if (dateForFile(QFileInfo(file->path)) != file->shown)
                changed.store(true, std::memory_order_relaxed);
        });
        platform::runOnMainThread([done, changed = changed.load()] { done(changed); });
    });
}
