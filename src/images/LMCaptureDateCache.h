#pragma once

#include <QDateTime>
#include <QFileInfo>
#include <QHash>
#include <QList>
#include <QString>

#include <mutex>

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
    // The dates of every file, in order, read on the calling thread and on
    // the free threads of the global pool.
    QList<QDateTime> datesForFiles(const QList<QFileInfo> &files);

private:
    struct Entry
    {
        qint64 size = 0;
        QDateTime modified;
        QDateTime date;
    };
    std::mutex m_mutex;
    QHash<QString, Entry> m_entries;
};
