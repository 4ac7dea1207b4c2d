#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// Installs unpacked update files into the application's "Contents" folder
// all or nothing. Every file is first copied beside its destination; the old
// one is then renamed to a backup and the new one into its place. A journal
// written before the first change lets a later start finish or undo an
// install that was cut off (a crash, power loss). Runs on a worker thread.
class LMUpdateInstaller
{
public:
    // sources: unpacked folders in install order (a later one's file replaces
    // an earlier one's); contents: the "Contents" folder; journal: the
    // journal file's path (in the private staging folder).
    LMUpdateInstaller(QStringList sources, QString contents, QString journal);

    // The update this install brings (its manifest's edition and version):
    // recorded as installed once the install is committed, also when a
    // later start finishes an install that was cut off.
    void setUpdateVersion(const QString &edition, const QString &version);

    // Answers false, with everything as it was, when any step fails.
    bool install(QString *errorText = nullptr);

    // Why the last install failed: a format of the system's texts (its "%@"
    // the file or folder) and the path it failed on, for the user's alert.
    struct Failure
    {
        QString reasonFormat;
        QString path;
        bool isNull() const { return reasonFormat.isEmpty(); }
    };
    Failure failure() const { return m_failure; }
    static inline const QString NotWritableReason = QStringLiteral("The folder %@ may not be changed.");
    static inline const QString NotAFileReason = QStringLiteral("%@ is a folder or a link, where a file belongs.");
    static inline const QString FolderNotMadeReason = QStringLiteral("The folder %@ could not be made.");
    static inline const QString NotCopiedReason = QStringLiteral("%@ could not be copied. The disk may be full.");
    static inline const QString NotReplacedReason = QStringLiteral("%@ could not be replaced.");
    static inline const QString JournalNotWrittenReason = QStringLiteral("The record of the installation %@ could not be written. The disk may be full.");

    // Finishes or undoes the install that journal records, then removes it.
    // A file that cannot be put back keeps the journal (and says so), for
    // the next start to try again; answers whether the journal is gone.
    static bool recoverFromJournal(const QString &journal);
    // Start-up, before anything reads the application's files: recovers
    // every install whose journal lies in a staging folder under the caches
    // folder, and removes the staging folders of runs that are no longer
    // running (killed before they began to install, too).
    static void recoverInterruptedInstalls();
    // The staging folders' name pattern in $XDG_CACHE_HOME/Lumaro (QTemporaryDir form).
    static QString stagingTemplate();
    // The lock file a run holds beside its staging folder while it lives.
    static QString stagingLockPath(const QString &stagingFolder);
    static inline const QString JournalName = QStringLiteral("install-journal.json");

    // The installed program's own version: "CFBundleVersion" of the
    // Info.plist in the application's Contents folder, which an installed
    // update raises to its version; empty when it cannot be read.
    static QString installedVersion(const QString &contents);

    // Tests: called before each change with its running number; answer false
    // to make that change fail.
    using StepHook = std::function<bool(int step)>;
    static void setStepHook(StepHook hook);

private:
    struct Entry
    {
        QString path;   // relative to contents
        QString source; // the unpacked file
        bool hadOld = false;
    };

    // Keeps why the install failed and writes it to errorText; false.
    bool fail(QString *errorText, const QString &reasonFormat, const QString &path);
    bool plan(QString *errorText);
    bool writeJournal(const QString &state) const;
    bool stageAndSwap(QString *errorText);
    bool step();

    QStringList m_sources;
    QString m_contents;
    QString m_journal;
    QList<Entry> m_entries;
    QStringList m_createdFolders; // outermost first
    QString m_edition;
    QString m_version;
    int m_step = 0;
    Failure m_failure;
};
