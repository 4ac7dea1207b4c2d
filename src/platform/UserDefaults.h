#pragma once

#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

// One defaults domain: the user's values kept as an XML property list file
// under $XDG_CONFIG_HOME/Lumaro/, laid over registered defaults. Every write
// goes to disk atomically, at once or (setValueWrittenLater) on the store's
// own thread. Reads are safe from any thread; a write on the store's thread
// holds none of them up.
class UserDefaults
{
public:
    explicit UserDefaults(QString domain);
    // Waits for the writes still under way.
    ~UserDefaults();

    // The application's own domain.
    static UserDefaults *standard();
    // Forgets the shared instance (tests point XDG_CONFIG_HOME elsewhere first).
    static void resetStandardForTests();
    // The whole persistent domain of another name, read from disk now; empty when missing.
    static QVariantMap persistentDomain(const QString &name);
    static QString pathForDomain(const QString &name);
    static QString applicationDomain();

    QString domain() const { return m_domain; }
    QString filePath() const;

    void registerDefaults(const QVariantMap &defaults);
    QVariantMap registeredDefaults() const;

    // The user's value, else the registered default, else an invalid QVariant.
    QVariant value(const QString &key) const;
    // The user's value only.
    QVariant userValue(const QString &key) const;
    bool contains(const QString &key) const;
    QVariantMap userValues() const;

    // Stores and writes to disk; an invalid value removes the key. A value
    // already on disk is not written again.
    bool setValue(const QString &key, const QVariant &value);
    // Stores at once and writes to disk on a thread of its own, for a
    // change on the main thread that must not wait for the disk's flush;
    // written is told there whether the file was written (lastWriteError
    // says why not). It never overwrites a later value on disk.
    void setValueWrittenLater(const QString &key, const QVariant &value,
                              std::function<void(bool written)> written = {});
    bool remove(const QString &key);

    // Re-reads the domain from disk (another process may have written it).
    // A file that cannot be read is moved aside, never deleted, and the
    // domain starts empty.
    void synchronize();
    // Where the last unreadable file was moved ("<name>.damaged-<date>");
    // empty when none was (or it could not be moved).
    QString damagedFilePath() const;
    // Keys whose stored value could not be represented (an integer beyond 64
    // bits): ignored, and written back exactly as they were read.
    QStringList unreadableKeys() const;
    // Why the settings cannot be written now (the folder cannot be made or
    // written, the file cannot be read back); empty when they can.
    QString writeProblem() const;
    // The system's reason of the last write that failed; empty after one that worked.
    QString lastWriteError() const;

private:
    // With m_mutex held.
    void store(const QString &key, const QVariant &value);
    bool write();
    bool writeFile();
    // The file's text, each write numbered; nothing when it must not be written.
    std::optional<QByteArray> fileContents();
    // With m_fileMutex held: a write numbered before the last one on disk is dropped.
    bool writeContents(const QByteArray &xml, quint64 number, QString *error);
    QString writeProblemLocked() const;
    void moveDamagedFileAside(const QString &path);

    QString m_domain;
    mutable std::mutex m_mutex;
    // Held while the file is written, apart from m_mutex so that readers do
    // not wait for the disk; m_mutex is never taken while it is held.
    std::mutex m_fileMutex;
    quint64 m_writesNumbered = 0;
    quint64 m_lastWriteOnDisk = 0;
    int m_writesUnderWay = 0;
    std::condition_variable m_writesDone;
    QVariantMap m_values;
    QVariantMap m_defaults;
    // Top-level entries kept as their original XML, by key.
    QMap<QString, QByteArray> m_keptEntries;
    QString m_damagedFile;
    QString m_lastWriteError;
    bool m_keepDamagedFile = false;
};
