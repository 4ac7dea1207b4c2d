/*
 * Remembers a date per absolute path and reuses it while the file's size and modification time
 * still match. The list form runs the single-file form in parallel, so the mutex covers only
 * lookup and insertion, not the reading between them.
 */
#include "images/LMCaptureDateCache.h"

#include "images/ImageEXIFExtensions.h"
#include "platform/ParallelMap.h"

#include <vector>

LMCaptureDateCache &LMCaptureDateCache::shared()
{
    static LMCaptureDateCache cache; // lives for the run
    return cache;
}

QDateTime LMCaptureDateCache::dateForFile(const QFileInfo &file)
{
    const QString path = file.absoluteFilePath();
    const qint64 size = file.size();
    const QDateTime modified = file.lastModified();
    {
        std::lock_guard lock(m_mutex);
        const auto found = m_entries.constFind(path);
        if (found != m_entries.cend() && found->size == size && found->modified == modified)
            return found->date;
    }
    QDateTime date = exifextensions::captureDateForImageAtPath(path);
    // The fallback is stored as well, so a picture without a capture date is not read again until
    // it changes.
    if (!date.isValid())
        date = modified;
    std::lock_guard lock(m_mutex);
    m_entries.insert(path, {size, modified, date});
    return date;
}

QList<QDateTime> LMCaptureDateCache::datesForFiles(const QList<QFileInfo> &files)
{
    struct Job
    {
        // Points into the caller's list; each job writes its own date, which needs no lock and
        // keeps the order.
        const QFileInfo *file;
        QDateTime date;
    };
    std::vector<Job> jobs;
    jobs.reserve(size_t(files.size()));
    for (const QFileInfo &file : files)
        jobs.push_back({&file, {}});
    // Reading a header is mostly waiting for the disk: several at once.
    platform::blockingMap(jobs, [this](Job &job) { job.date = dateForFile(*job.file); });
    QList<QDateTime> dates;
    dates.reserve(files.size());
    for (const Job &job : jobs)
        dates << job.date;
    return dates;
}
