/*
 * Holds a photo library's property list and keeps it in step with the file on disk. start()
 * watches the folder and reads the list on a worker; a later change in the folder starts a timer,
 * whose end starts a re-read and a comparison with the list held. Workers do the reading and
 * comparing, then hand each change of state to the main thread through runStep() and wait for it.
 * Those steps check m_started, because stop() may have run in between. A data mutex guards the
 * list, a comparison mutex keeps comparisons apart, and a step mutex guards the closing flag.
 */
#include "images/LMLibraryModel.h"

#include <cmath>

#include "helpers/LMLog.h"
#include "images/LMPathWatcher.h"
#include "images/LMPropertyListReader.h"
#include "platform/Error.h"
#include "platform/MainThread.h"
#include "platform/NotificationCenter.h"
#include "platform/ParallelMap.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSet>
#include <QThread>

namespace {
const QString kOldName = QStringLiteral("oldName");
const QString kNewName = QStringLiteral("newName");
const QString kAlbum = QStringLiteral("album");
const QString kOldCount = QStringLiteral("oldCount");
const QString kNewCount = QStringLiteral("newCount");
const QString kAdded = QStringLiteral("added");
const QString kDeleted = QStringLiteral("deleted");
const QString kYes = QStringLiteral("yes");
// Caption, Comment and Rating are looked up in the picture records; the keys above belong to the
// change report.
const QString kCaption = QStringLiteral("Caption");
const QString kComment = QStringLiteral("Comment");
const QString kRating = QStringLiteral("Rating");

// A value both versions lack is no difference.
bool textDiffers(const QVariantMap &previous, const QVariantMap &next, const QString &key)
{
    if (!previous.contains(key) && !next.contains(key))
        return false;
    // A key on one side only counts as a difference, even when its value is an empty text.
    if (!previous.contains(key) || !next.contains(key))
        return true;
    return previous.value(key).toString() != next.value(key).toString();
}

QStringList keyList(const QVariantMap &summary)
{
    QStringList keys;
    const QVariantList list = summary.value(LMLibraryModel::KeyListKey).toList();
    keys.reserve(list.size());
    for (const QVariant &key : list)
        keys.append(key.toString());
    return keys;
}

// Step 3, one album whose picture count changed.
QVariantMap photoCountChange(const QVariantMap &previous, const QVariantMap &next, const QVariantMap &oldAlbum,
                             const QVariantMap &newAlbum)
{
    const qlonglong oldCount = LMLibraryModel::wholeNumber(oldAlbum.value(LMLibraryModel::PhotoCountKey));
    const qlonglong newCount = LMLibraryModel::wholeNumber(newAlbum.value(LMLibraryModel::PhotoCountKey));
    const bool added = newCount > oldCount;
    // The side with the higher PhotoCount supplies the candidates and the other side's keys are
    // taken out. Going from 2 pictures (a, b) to 3 (a, b, c) leaves one entry, for c, under
    // "added".
    const QStringList larger = keyList(added ? newAlbum : oldAlbum);
    const QStringList smallerList = keyList(added ? oldAlbum : newAlbum);
    const QSet<QString> smaller(smallerList.cbegin(), smallerList.cend());
    const QVariantMap lookup = (added ? previous : next).value(LMLibraryModel::MasterImageListKey).toMap();
    QVariantList pictures;
    for (const QString &key : larger) {
        if (smaller.contains(key))
            continue;
        const auto record = lookup.constFind(key);
        if (record != lookup.constEnd())
            pictures.append(QVariantMap{{key, record.value()}});
        else
            pictures.append(key);
    }
    return {{kOldCount, oldAlbum.value(LMLibraryModel::PhotoCountKey)},
            {kNewCount, newAlbum.value(LMLibraryModel::PhotoCountKey)},
            {kAlbum, newAlbum},
            {added ? kAdded : kDeleted, pictures}};
}

// Albums are paired by position, not looked up by id, so a changed order counts as a change of the
// album list itself.
void compareAlbums(const QVariantMap &previous, const QVariantMap &next, QVariantMap &report)
{
    const QVariantList oldAlbums = LMLibraryModel::albumsFromDictionary(previous).value_or(QVariantList());
    const QVariantList newAlbums = LMLibraryModel::albumsFromDictionary(next).value_or(QVariantList());
    if (oldAlbums.size() != newAlbums.size()) {
        report.insert(LMPhotoModelAlbumChanged, kYes);
        return;
    }
    for (qsizetype i = 0; i < newAlbums.size(); ++i) {
        const QVariantMap oldAlbum = oldAlbums.at(i).toMap();
        const QVariantMap newAlbum = newAlbums.at(i).toMap();
        // Ids 1, 2, 3 becoming 1, 3, 2 stop the loop at the second album. Going on would compare
        // names and counts of unrelated albums. Entries already made for earlier positions stay in
        // the report.
        if (LMLibraryModel::wholeNumber(oldAlbum.value(LMLibraryModel::AlbumIdKey))
            != LMLibraryModel::wholeNumber(newAlbum.value(LMLibraryModel::AlbumIdKey))) {
            report.insert(LMPhotoModelAlbumChanged, kYes);
            return;
        }
        if (textDiffers(oldAlbum, newAlbum, LMLibraryModel::AlbumNameKey)) {
            report.insert(LMPhotoModelAlbumNameChanged,
                          QVariantMap{{kOldName, oldAlbum.value(LMLibraryModel::AlbumNameKey)},
                                      {kNewName, newAlbum.value(LMLibraryModel::AlbumNameKey)},
                                      {kAlbum, newAlbum}});
        }
        if (LMLibraryModel::wholeNumber(oldAlbum.value(LMLibraryModel::PhotoCountKey))
            != LMLibraryModel::wholeNumber(newAlbum.value(LMLibraryModel::PhotoCountKey)))
            report.insert(LMPhotoModelPhotoCountChanged, photoCountChange(previous, next, oldAlbum, newAlbum));
    }
}

// Only a later modification date counts, not an earlier one, and a missing date reads as 0.
// Caption, comment and rating are compared as well, so a change there shows even when the date
// stands still.
bool pictureModified(const QVariantMap &oldRecord, const QVariantMap &newRecord)
{
    const float oldDate = oldRecord.value(LMLibraryModel::ModDateAsTimerIntervalKey).toFloat();
    const float newDate = newRecord.value(LMLibraryModel::ModDateAsTimerIntervalKey).toFloat();
    return newDate > oldDate || textDiffers(oldRecord, newRecord, kCaption)
        || textDiffers(oldRecord, newRecord, kComment)
        || LMLibraryModel::wholeNumber(oldRecord.value(kRating)) != LMLibraryModel::wholeNumber(newRecord.value(kRating));
}

// Walks the new pictures only: one that has gone is not noticed here, but through the count of its
// album.
void comparePictures(const QVariantMap &previous, const QVariantMap &next, QVariantMap &report)
{
    const QVariantMap oldPictures = previous.value(LMLibraryModel::MasterImageListKey).toMap();
    const QVariantMap newPictures = next.value(LMLibraryModel::MasterImageListKey).toMap();
    QVariantList modified;
    QStringList notFound;
    for (auto it = newPictures.cbegin(); it != newPictures.cend(); ++it) {
        const auto old = oldPictures.constFind(it.key());
        if (old == oldPictures.constEnd()) {
            // A picture without an earlier record is logged and does not enter the report as
            // modified.
            notFound.append(it.key());
            continue;
        }
        // Unchanged records share their data with the previous version.
        if (old.value().constData() == it.value().constData())
            continue;
        if (pictureModified(old.value().toMap(), it.value().toMap()))
            modified.append(QVariantMap{{it.key(), it.value()}});
    }
    if (!modified.isEmpty())
        report.insert(LMPhotoModelPhotosChanged, modified);
    if (!notFound.isEmpty())
        LMLogDebug("photos not found in previous version: %@", notFound);
}
} // namespace

LMLibraryModel::~LMLibraryModel()
{
    waitForComparisons();
}

// May run twice, from a source's destructor and again from the base destructor; the second call
// finds the flag already set.
void LMLibraryModel::waitForComparisons()
{
    {
        // Setting the flag under the mutex that runStep() waits with means a worker cannot miss it
        // between its check and its sleep. Without the flag, a worker waiting for a step and a
        // main thread waiting for that worker would block each other.
        std::lock_guard lock(m_stepMutex);
        m_closing = true;
    }
    m_stepDone.notify_all();
    platform::waitForPool(m_comparisonThreads);
}

bool LMLibraryModel::runStep(std::function<void()> step)
{
    // On the main thread the step runs at once, since queueing it and waiting here would block the
    // thread that has to run it.
    if (platform::isMainThread()) {
        step();
        return true;
    }
    // Queued to this object: a step still waiting when the source goes is
    // dropped with it, and the wait below ends with the closing.
    auto done = std::make_shared<bool>(false);
    platform::invokeQueued(this, [this, done, step = std::move(step)] {
        step();
        // The lock is taken only after the step has run, so the step itself may take its time
        // without holding up others that need the mutex.
        std::lock_guard lock(m_stepMutex);
        *done = true;
        m_stepDone.notify_all();
    });
    std::unique_lock lock(m_stepMutex);
    m_stepDone.wait(lock, [this, &done] { return *done || m_closing; });
    // True when the step has finished, even if closing began at the same time; callers stop their
    // work on false.
    return *done;
}

void LMLibraryModel::startComparison(std::function<void()> work)
{
    m_comparisons.fetch_add(1, std::memory_order_relaxed);
    platform::startOnPool(m_comparisonThreads, [this, work = std::move(work)] {
        bool closing = false;
        {
            // The lock is released before the work starts, because the work takes the same mutex
            // in runStep(). Work already running learns of the closing at its next step.
            std::lock_guard lock(m_stepMutex);
            closing = m_closing;
        }
        if (!closing)
            work();
        m_comparisons.fetch_sub(1, std::memory_order_release);
    });
}

std::optional<QVariantMap> LMLibraryModel::dictionary() const
{
    std::lock_guard lock(m_dataMutex);
    // The map is implicitly shared, so this copy costs little under the lock and stays unchanged
    // when the list is replaced later.
    return m_dictionary;
}

std::optional<QVariantMap> LMLibraryModel::dictionary(quint64 *generation) const
{
    // One lock covers both reads, so the number belongs to the list returned with it.
    std::lock_guard lock(m_dataMutex);
    *generation = m_dictionaryGeneration;
    return m_dictionary;
}

void LMLibraryModel::setDictionary(const std::optional<QVariantMap> &plist)
{
    std::lock_guard lock(m_dataMutex);
    m_dictionary = plist;
    // Clearing the list counts as a replacement too, so data cached under the old number can be
    // recognised as stale.
    ++m_dictionaryGeneration;
}

std::optional<QVariantList> LMLibraryModel::albumsFromDictionary(const QVariantMap &plist)
{
    const QVariantList albums = plist.value(ListOfAlbumsKey).toList();
    if (albums.isEmpty())
        return std::nullopt;
    QVariantList summaries;
    summaries.reserve(albums.size());
    for (const QVariant &value : albums) {
        const QVariantMap album = value.toMap();
        QVariantMap summary;
        // Only keys the album has are copied, so that textDiffers() can tell a missing value from
        // an empty one.
        for (const QString &key : {AlbumIdKey, PhotoCountKey, KeyListKey}) {
            if (album.contains(key))
                summary.insert(key, album.value(key));
        }
        // An empty name is left out like a missing one, so going from one to the other is no name
        // change.
        if (!album.value(AlbumNameKey).toString().isEmpty())
            summary.insert(AlbumNameKey, album.value(AlbumNameKey));
        summaries.append(summary);
    }
    return summaries;
}

QVariantMap LMLibraryModel::changeReport(const QVariantMap &previous, const QVariantMap &next)
{
    QVariantMap report;
    compareAlbums(previous, next, report);
    comparePictures(previous, next, report);
    // Callers find at least one entry. The test works because the comparison time is added later,
    // by changeDetectionThread().
    if (report.isEmpty())
        report.insert(LMPhotoModelUnkownChanges, kYes);
    return report;
}

QDateTime LMLibraryModel::dateFromTimerInterval(const QVariant &seconds)
{
    // Milliseconds from 1970 to 2001.
    constexpr qint64 kReferenceMSecs = 978307200000LL;
    // Beyond this a library's date is damage, and no whole number of milliseconds holds it.
    constexpr double kMaximumMSecs = 1e15;
    // The float has 24 significant bits, so near 700,000,000 seconds it moves in steps of 64:
    // 700,000,010 becomes 700,000,000, which gives 1,678,307,200,000 milliseconds below. A missing
    // value gives the reference date itself.
    const float value = seconds.isValid() ? seconds.toFloat() : 0.0f;
    const double msecs = double(value) * 1000.0;
    // Checked before the cast below, since converting a NaN or an out-of-range double to an
    // integer is undefined.
    if (!std::isfinite(msecs) || std::abs(msecs) > kMaximumMSecs)
        return {};
    // Qt::UTC rather than a time zone object: such a date is held in place,
    // where one with a zone is allocated and shared by a count that every
    // copy of every picture's record would touch.
    return QDateTime::fromMSecsSinceEpoch(kReferenceMSecs + qint64(msecs), Qt::UTC);
}

// "-12 px" gives -12. A text such as "abc" or a lone sign gives 0, and so does a run of digits too
// long for 64 bits.
qlonglong LMLibraryModel::wholeNumber(const QVariant &value)
{
    if (value.typeId() != QMetaType::QString)
        return value.toLongLong();
    const QString text = value.toString().trimmed();
    qsizetype end = 0;
    if (end < text.size() && (text.at(end) == u'-' || text.at(end) == u'+'))
        ++end;
    while (end < text.size() && text.at(end).isDigit())
        ++end;
    return text.left(end).toLongLong();
}

void LMLibraryModel::postNote(const QString &name, const QVariantMap &userInfo)
{
    // The class has several bases, whose addresses can differ within one object. The cast fixes
    // which of them goes out as the note's object, so observers have to register with the
    // LMImageProvider pointer.
    NotificationCenter::defaultCenter()->post(name, static_cast<const LMImageProvider *>(this), userInfo);
}

// postWhenMissing silences only the case of a missing file; a file that cannot be opened or parsed
// is reported regardless. After a failure the list held so far stays in place.
void LMLibraryModel::readLibraryFile(bool postWhenMissing)
{
    const QString path = albumPath();
    if (path.isEmpty() || !QFileInfo(path).isFile()) {
        if (postWhenMissing)
            postNote(LMProviderReadFailed,
                     {{LMProviderErrorKey, platform::format("album doesn't exist: %@", path)}});
        return;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        postNote(LMProviderReadFailed, {{LMProviderErrorKey, platform::format("can't read data from: %@", path)}});
        return;
    }
    Error error;
    const std::optional<QVariant> plist = LMPropertyListReader::fromData(file.readAll(), &error);
    if (!plist || plist->typeId() != QMetaType::QVariantMap) {
        const QString message = plist ? QStringLiteral("the property list is no dictionary") : error.localizedDescription();
        postNote(LMProviderReadFailed, {{LMProviderErrorKey, message}});
        return;
    }
    // Set before the note goes out, so that its receivers already find the new list.
    setDictionary(plist->toMap());
    postNote(LMProviderDidRead);
}

void LMLibraryModel::start()
{
    // Without a folder the source stays unstarted: nothing is watched, and isStarted() remains
    // false.
    const QString folder = libraryFolder();
    if (folder.isEmpty() || !QFileInfo::exists(folder))
        return;
    // Set before the read is queued, because the step that brings the data in gives up when it is
    // false.
    m_started = true;
    m_watchedFolder = folder;
    LMPathWatcher::defaultWatcher()->addPath(m_watchedFolder, this);
    // A library of 100,000 pictures takes seconds to read: the window shows
    // first, and the library fills in once read on the comparison thread.
    m_firstReads.fetch_add(1);
    // albumPath() is called here, on the main thread, and only its result goes to the worker.
    startComparison([this, path = albumPath()] {
        std::optional<QVariantMap> plist;
        {
            // Keeps this read from overlapping a comparison. The lock covers the read alone and is
            // free again before the step below waits for the main thread.
            std::lock_guard lock(m_comparisonMutex);
            Error error;
            const std::optional<QVariant> read = path.isEmpty() || !QFileInfo(path).isFile()
                ? std::nullopt
                : LMPropertyListReader::fromFile(path, &error);
            if (read && read->typeId() == QMetaType::QVariantMap)
                plist = read->toMap();
        }
        // The flag is checked inside the step, on the main thread, where stop() may have run since
        // the read began.
        runStep([this, plist] {
            if (!m_started)
                return;
            // A library that is missing or cannot be read is looked at again
            // here, for the notes that say why.
            initData(plist);
            postNote(LMProviderNotesChanged);
        });
        // Lowered after the step has returned, so isReading() stays true until the data and the
        // note are out. A dropped step lowers it too.
        m_firstReads.fetch_sub(1);
    });
}

void LMLibraryModel::stop()
{
    // The folder name is null unless start() got as far as watching, so stopping an unstarted
    // source removes no path.
    if (!m_watchedFolder.isNull())
        LMPathWatcher::defaultWatcher()->removePath(m_watchedFolder, this);
    m_watchedFolder.clear();
    m_checkTimer.reset();
    // A worker still running is not waited for; its remaining steps see this flag and leave the
    // data alone. It is cleared before the list is dropped.
    m_started = false;
    setDictionary(std::nullopt);
    postNote(LMProviderNotesChanged);
}

void LMLibraryModel::watcher(LMFileSystemWatcher *, const QString &, const QString &)
{
    // Each change replaces the timer and so starts the delay again: changes at 0, 300 and 600 ms
    // lead to one re-read, at 1100 ms.
    m_checkTimer = std::make_unique<QTimer>();
    m_checkTimer->setSingleShot(true);
    m_checkTimer->setInterval(RereadDelayMs);
    connect(m_checkTimer.get(), &QTimer::timeout, this, &LMLibraryModel::delayedWatchNotification);
    m_checkTimer->start();
}

void LMLibraryModel::delayedWatchNotification()
{
    // The timer is not deleted from inside its own signal.
    if (m_checkTimer)
        m_checkTimer.release()->deleteLater();
    // A library file of tens of megabytes is read on the comparison thread,
    // so the main thread never waits for it.
    startComparison([this, path = albumPath(), logsFailure = logsRereadFailure()] {
        Error error;
        // On this thread alone: the pool's threads would take the processors
        // and the memory map lock from the main thread for a read nobody waits for.
        const std::optional<QVariant> plist
            = LMPropertyListReader::fromFile(path, &error, LMPropertyListReader::Threads::Caller);
        if (plist && plist->typeId() == QMetaType::QVariantMap) {
            // Called directly rather than through checkDictionary(), as this already runs on the
            // comparison thread.
            changeDetectionThread(plist->toMap());
            return;
        }
        if (logsFailure)
            LMLogException("Error parsing dictionary: %@", error.localizedDescription());
        // After a failed re-read the old list stays current, and the failure is posted from the
        // main thread.
        runStep([this] { checkDictionary(std::nullopt); });
    });
}

void LMLibraryModel::checkDictionary(const std::optional<QVariantMap> &plist)
{
    if (!plist) {
        if (m_started)
            postNote(LMProviderReadFailed);
        return;
    }
    // The list is captured by value, so it outlives the caller's reference while the work waits in
    // the queue.
    startComparison([this, next = *plist] { changeDetectionThread(next); });
}

void LMLibraryModel::changeDetectionThread(const QVariantMap &plist)
{
    // Held to the end, also while the steps below wait for the main thread. A step that took this
    // lock itself would therefore block for good.
    std::lock_guard lock(m_comparisonMutex);
    // 1. Time the comparison.
    QElapsedTimer clock;
    clock.start();
    // 2. to 5. The previous list is held here until the new one is current,
    // so that its memory is given back on this thread, not the main thread.
    const QVariantMap previous = dictionary().value_or(QVariantMap());
    // Has to come before initData() replaces the list. When none was held, the comparison runs
    // against an empty map, so a library with albums reports an album change.
    QVariantMap report = changeReport(previous, plist);
    // 6. Note how long it took.
    report.insert(LMPhotoModelCompareTime, clock.elapsed() / 1000.0);
    // 7. Bring the data in.
    // A source stopped meanwhile keeps no data.
    if (!runStep([this, plist] { if (m_started) initData(plist); }))
        return;
    // The caches go only after the new data is in, so that nodes asked again collect from the new
    // list. As a step of its own, it lets the main thread handle other events in between.
    if (!runStep([this] { if (m_started) resetCachedNodes(); }))
        return;
    // Last, so that receivers of the report find the new list and reset caches. Its result is
    // ignored because no work follows.
    runStep(
        [this, report] {
            if (!m_started)
                return;
            reportWillBePosted(report);
            postNote(LMProviderNotesChanged, report);
            if (m_comparisonObserver)
                m_comparisonObserver();
        });
}
