#pragma once

#include "images/LMFileSystemWatcher.h"
#include "images/LMImageProvider.h"

#include <QObject>
#include <QString>
#include <QThreadPool>
#include <QTimer>
#include <QVariantMap>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

// What the photo-library sources share: the property list they hold, the
// half-second re-read after changes in the library folder, and the comparison
// of the old and new property lists on a worker thread, whose change report
// is posted with "LMProviderNotesChanged". Main thread, except where said.
class LMLibraryModel : public QObject, public LMImageProvider, public LMWatcherDelegate
{
    Q_OBJECT
public:
    static inline const QString ApplicationVersionKey = QStringLiteral("Application Version");
    static inline const QString ListOfAlbumsKey = QStringLiteral("List of Albums");
    static inline const QString MasterImageListKey = QStringLiteral("Master Image List");
    static inline const QString AlbumIdKey = QStringLiteral("AlbumId");
    static inline const QString AlbumNameKey = QStringLiteral("AlbumName");
    static inline const QString AlbumTypeKey = QStringLiteral("Album Type");
    static inline const QString PhotoCountKey = QStringLiteral("PhotoCount");
    static inline const QString KeyListKey = QStringLiteral("KeyList");
    static inline const QString ParentKey = QStringLiteral("Parent");
    static inline const QString MasterKey = QStringLiteral("Master");
    static inline const QString KeyPhotoKeyKey = QStringLiteral("KeyPhotoKey");
    static inline const QString MediaTypeKey = QStringLiteral("MediaType");
    static inline const QString MediaTypeImage = QStringLiteral("Image");
    static inline const QString DateAsTimerIntervalKey = QStringLiteral("DateAsTimerInterval");
    static inline const QString MetaModDateAsTimerIntervalKey = QStringLiteral("MetaModDateAsTimerInterval");
    static inline const QString ModDateAsTimerIntervalKey = QStringLiteral("ModDateAsTimerInterval");
    static constexpr int RereadDelayMs = 500;

    ~LMLibraryModel() override;

    // The current property list (empty when none is held). Any thread.
    std::optional<QVariantMap> dictionary() const;
    // The same with a number that changes whenever the property list is replaced. Any thread.
    std::optional<QVariantMap> dictionary(quint64 *generation) const;
    // The album summaries of a property list ("AlbumId", non-empty
    // "AlbumName", "PhotoCount", "KeyList"), in order; none without albums. Any thread.
    static std::optional<QVariantList> albumsFromDictionary(const QVariantMap &plist);
    // The change report of going from previous to next, without "compare time". Any thread.
    static QVariantMap changeReport(const QVariantMap &previous, const QVariantMap &next);
    // Seconds since 1 January 2001 GMT, taken through a 32-bit float as the libraries' readers did.
    static QDateTime dateFromTimerInterval(const QVariant &seconds);
    // A value read as a whole number the way the libraries' texts are: the
    // leading digits of a text ("6.0.5" is 6), 0 when there are none. Any thread.
    static qlonglong wholeNumber(const QVariant &value);

    // The library's property-list file.
    virtual QString albumPath() const = 0;
    // The library folder, or empty when none was found.
    virtual QString libraryFolder() const = 0;
    // Replaces the current property list; none: read it from albumPath().
    virtual void initData(const std::optional<QVariantMap> &plist) = 0;
    // Drops the cached image records of every node made so far.
    virtual void resetCachedNodes() = 0;

    void start() override;
    void stop() override;
    void watcher(LMFileSystemWatcher *watcher, const QString &notification, const QString &path) override;
    // The re-read the timer runs.
    void delayedWatchNotification();
    // With a property list: compares it on the comparison thread; none: reports a failed re-read.
    void checkDictionary(const std::optional<QVariantMap> &plist);
    // The comparison; runs on the comparison thread under the source's lock.
    void changeDetectionThread(const QVariantMap &plist);

    // Tests: called on the main thread after each comparison's report was posted.
    void setComparisonObserverForTests(std::function<void()> observer) { m_comparisonObserver = std::move(observer); }
    bool isStarted() const { return m_started; }
    // Whether the read that start() began is still to report. Any thread.
    bool isReading() const { return m_firstReads.load() > 0; }

protected:
    LMLibraryModel() = default;
    // Ends the comparisons: a queued one does not start, a running one stops
    // at its next step for the main thread, which is dropped; then waits for
    // the thread, without handling events. Sources call it from their
    // destructors while their nodes still exist.
    void waitForComparisons();
    void setDictionary(const std::optional<QVariantMap> &plist);
    // Reads the property list at albumPath() for initData: posts the read or failure notes.
    void readLibraryFile(bool postWhenMissing);
    // Aperture logs the report once the caches are reset.
    virtual void reportWillBePosted(const QVariantMap &) {}
    // iPhoto logs an exception while re-reading; Aperture does not.
    virtual bool logsRereadFailure() const { return true; }
    // Posts with this source as the object (an empty user info is none).
    void postNote(const QString &name, const QVariantMap &userInfo = {});

private:
    mutable std::mutex m_dataMutex;
    std::optional<QVariantMap> m_dictionary;
    quint64 m_dictionaryGeneration = 0;
    std::unique_ptr<QTimer> m_checkTimer;
    // The source's lock: comparisons of one source never overlap.
    std::mutex m_comparisonMutex;
    QThreadPool m_comparisonThreads;
    // Comparisons queued or running; a destructor waits for none to be left.
    std::atomic<int> m_comparisons = 0;
    void startComparison(std::function<void()> work);
    // From the comparison thread: runs step on the main thread and waits for
    // it, unless the source is closing; false when it was dropped.
    bool runStep(std::function<void()> step);
    std::mutex m_stepMutex;
    std::condition_variable m_stepDone;
    bool m_closing = false; // guarded by m_stepMutex
    std::atomic<bool> m_started = false;
    std::atomic<int> m_firstReads = 0;
    QString m_watchedFolder;
    std::function<void()> m_comparisonObserver;
};
