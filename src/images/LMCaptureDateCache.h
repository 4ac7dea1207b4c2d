#pragma once

#include <QDateTime>
#include <QFileInfo>
#include <QHash>
#include <QList>
#include <QString>

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>

// When the pictures of a folder were taken, read once for each version of a
// file: a folder listed again (after a change on disk, for another
// selection) reads only the files that changed. On Linux a file's creation
// date is that of the copy, so a copied collection would fall on the copy
// day: the date is the picture's EXIF capture date, else the file's
// modification time. Any thread.
class LMCaptureDateCache
{
public:
    static LMCaptureDateCache &shared();

    QDateTime dateForFile(const QFileInfo &file);
    // The date already read for the file as it is now; none when it must be read.
    std::optional<QDateTime> knownDateForFile(const QFileInfo &file);
    // A file whose date is to be read, and the date shown for it meanwhile.
    struct PendingDate
    {
        QString path;
        QDateTime shown;
    };
    // Reads the dates of files on the global pool (several at once: reading
    // a header is mostly waiting for the disk), then calls done on the
    // main thread, with whether any date differs from the one shown. A stop
    // of the background work (backgroundwork::stopAll) ends the reading
    // early; done is called all the same, with what was read.
    void readDatesInBackground(QList<PendingDate> files, std::function<void(bool changed)> done);

private:
    LMCaptureDateCache();

    struct Entry
    {
        qint64 size = 0;
        QDateTime modified;
        QDateTime date;
    };
    std::mutex m_mutex;
    QHash<QString, Entry> m_entries;
    // Raised by every stop of the background work: a reading started under
    // an older value ends.
    std::atomic<quint64> m_stops{0};
};
