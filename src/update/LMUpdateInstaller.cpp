/*
 * Replaces files of an application folder as one transaction that survives being cut off. A run
 * plans its entries, records them in a journal marked "installing", copies the new files beside
 * their targets, swaps them in by renames and then rewrites the journal as "committed". The
 * journal's state alone decides what recovery does: "committed" records the version and drops the
 * backups, any other state puts the old files back. A normal install ends through that same
 * recovery function, so finishing now and finishing after a crash share one path. At startup,
 * leftover staging folders are searched for journals, skipping those whose lock another process
 * holds.
 */
#include "update/LMUpdateInstaller.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QMap>

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <mutex>

#include "helpers/LMLog.h"
#include "platform/AtomicFile.h"
#include "platform/Format.h"
#include "platform/PropertyList.h"
#include "update/LMUpdateManifest.h"

namespace {

// Both suffixes are appended to the full target path, so the staged copy and the backup lie in the
// target's own folder, and a rename between them never crosses a file system.
const QString kNewSuffix = QStringLiteral(".lmupdate-new");
const QString kBackupSuffix = QStringLiteral(".lmupdate-old");
const QString kInstalling = QStringLiteral("installing");
const QString kCommitted = QStringLiteral("committed");

// Guards g_stepHook, which all installers in the process share.
std::mutex g_hookMutex;
LMUpdateInstaller::StepHook g_stepHook;

void setTextUpdateInstaller(QString *target, const QString &text)
{
    if (target)
        *target = text;
}

// Programs must run for everyone and be changed by no one but the owner.
bool isExecutable(const QString &relativePath)
{
    // The folder test looks only at the start of the relative path: "bin/tool" matches,
    // "lib/bin/tool" does not, while restartApp matches in whatever folder it lies.
    return relativePath.startsWith(QStringLiteral("bin/")) || QFileInfo(relativePath).fileName() == QStringLiteral("restartApp");
}

bool isWritableFolder(const QString &path)
{
    // Creating, renaming or removing an entry needs both write and search permission on the
    // folder; the permissions of the file being replaced do not matter.
    return ::access(QFile::encodeName(path).constData(), W_OK | X_OK) == 0;
}

// Uses the system rename because QFile::rename refuses an existing destination. The replacement is
// atomic, and on failure errno still holds the cause for the caller's log.
bool renameOver(const QString &from, const QString &to)
{
    return ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

// The journal as read back from disk. paths and hadOld run in parallel, and the paths are relative
// to contents; createdFolders lists outer folders before inner ones, which rollBack relies on.
struct Journal
{
    QString contents;
    QString state;
    QStringList paths;
    QList<bool> hadOld;
    QStringList createdFolders;
    QString edition;
    QString version;
};

const QString kInfoPlistName = QStringLiteral("Info.plist");
const QString kProgramVersionKey = QStringLiteral("CFBundleVersion");

std::optional<QVariantMap> programInfo(const QString &contents)
{
    const std::optional<QVariant> info = PropertyList::fromFile(QDir(contents).filePath(kInfoPlistName));
    if (!info || info->typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    return info->toMap();
}

// The program is the update's version once it is installed, whether or not
// the update brought an Info.plist of its own: a later offer is measured
// against the program itself, which no cleaning of caches can lower.
void raiseProgramVersion(const QString &contents, const QString &version)
{
    if (version.isEmpty())
        return;
    std::optional<QVariantMap> info = programInfo(contents);
    const QString path = QDir(contents).filePath(kInfoPlistName);
    if (!info) {
        LMLogError("can't record update %@ in %@: it is not a property list", version, path);
        return;
    }
    // Only ever raises the number. This also makes a repeated recovery harmless, and an Info.plist
    // brought by the update is already in place here, so its own version is the one compared.
    if (!LMUpdateManifest::isNewer(version, info->value(kProgramVersionKey).toString()))
        return;
    info->insert(kProgramVersionKey, version);
    if (!PropertyList::writeXmlFile(*info, path))
        LMLogError("can't record update %@ as installed in %@", version, path);
}

// An unopenable file, broken JSON and a missing "contents" all give nullopt. The last matters
// because an empty path would make QDir resolve the entries against the current working directory.
std::optional<Journal> readJournal(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QJsonObject object = QJsonDocument::fromJson(file.readAll()).object();
    Journal journal;
    journal.contents = object.value(QStringLiteral("contents")).toString();
    journal.state = object.value(QStringLiteral("state")).toString();
    for (const QJsonValue &entry : object.value(QStringLiteral("entries")).toArray()) {
        journal.paths << entry.toObject().value(QStringLiteral("path")).toString();
        journal.hadOld << entry.toObject().value(QStringLiteral("hadOld")).toBool();
    }
    for (const QJsonValue &folder : object.value(QStringLiteral("createdFolders")).toArray())
        journal.createdFolders << folder.toString();
    journal.edition = object.value(QStringLiteral("edition")).toString();
    journal.version = object.value(QStringLiteral("version")).toString();
    if (journal.contents.isEmpty())
        return std::nullopt;
    return journal;
}

// Puts every file back as it was before the install began; false when a
// backup could not be put back (it stays beside its file).
bool rollBack(const Journal &journal)
{
    const QDir contents(journal.contents);
    bool restored = true;
    for (int i = 0; i < journal.paths.size(); ++i) {
        const QString target = contents.filePath(journal.paths.at(i));
        QFile::remove(target + kNewSuffix);
        // A backup exists once the old file was moved aside, whether or not the new one took its
        // place, so renaming it back covers both cases. With no backup and hadOld true, the target
        // was never touched and is left alone.
        if (QFileInfo::exists(target + kBackupSuffix)) {
            if (!renameOver(target + kBackupSuffix, target)) {
                LMLogError("can't restore %@ from its backup %@: %@", target, target + kBackupSuffix,
                           QString::fromLocal8Bit(std::strerror(errno)));
                restored = false;
            }
        } else if (i < journal.hadOld.size() && !journal.hadOld.at(i)) {
            // The path was free before the install, so whatever is there now came from the update.
            QFile::remove(target);
        }
    }
    // Inner folders go first: with "a" and "a/b" recorded, "a/b" is removed before "a". rmdir only
    // removes empty folders, so one that has gained other files stays.
    for (auto it = journal.createdFolders.crbegin(); it != journal.createdFolders.crend(); ++it)
        QDir(journal.contents).rmdir(*it);
    return restored;
}

// The new files are all in place: only the backups remain to go.
void finish(const Journal &journal)
{
    const QDir contents(journal.contents);
    for (const QString &path : journal.paths) {
        QFile::remove(contents.filePath(path) + kBackupSuffix);
        QFile::remove(contents.filePath(path) + kNewSuffix);
    }
}

} // namespace

LMUpdateInstaller::LMUpdateInstaller(QStringList sources, QString contents, QString journal)
    : m_sources(std::move(sources)), m_contents(std::move(contents)), m_journal(std::move(journal))
{
}

// Must be called before install(), which writes these values into the journal. An empty version
// leaves the program's Info.plist as it is.
void LMUpdateInstaller::setUpdateVersion(const QString &edition, const QString &version)
{
    m_edition = edition;
    m_version = version;
}

void LMUpdateInstaller::setStepHook(StepHook hook)
{
    std::lock_guard lock(g_hookMutex);
    g_stepHook = std::move(hook);
}

// Returning false makes the caller treat the coming operation as failed, which leads into the
// rollback. Steps count from 1 in each install: replacing one file and adding another, with no new
// folders, takes two copies, three renames and the commit, so six steps. The hook is copied under
// the lock but called outside it, so it may itself call setStepHook.
bool LMUpdateInstaller::step()
{
    StepHook hook;
    {
        std::lock_guard lock(g_hookMutex);
        hook = g_stepHook;
    }
    return !hook || hook(++m_step);
}

QString LMUpdateInstaller::stagingTemplate()
{
    // Not the edition's caches sub-folder: recovery runs before the edition's
    // files (which it may have to restore) are read.
    QString base = qEnvironmentVariable("XDG_CACHE_HOME");
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.cache");
    return base + QStringLiteral("/Lumaro/update-XXXXXX");
}

// Which file goes where, which folders must be made, and whether there is room.
bool LMUpdateInstaller::plan(QString *errorText)
{
    QMap<QString, QString> sourceOf;
    for (const QString &source : m_sources) {
        QDirIterator it(source, QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString file = it.next();
            // Keyed by relative path, so when two sources hold the same file the later source
            // wins, and the entries come out sorted by path.
            sourceOf.insert(QDir(source).relativeFilePath(file), file);
        }
    }
    if (!isWritableFolder(m_contents)) {
        return fail(errorText, NotWritableReason, m_contents);
    }
    const QDir contents(m_contents);
    QStringList folders;
    for (auto it = sourceOf.cbegin(); it != sourceOf.cend(); ++it) {
        const QString target = contents.filePath(it.key());
        const QFileInfo info(target);
        // A rename would replace a symbolic link itself rather than the file it points to, and
        // cannot put a file over a folder, so both stop the install before anything is changed.
        if (info.isDir() || info.isSymLink()) {
            return fail(errorText, NotAFileReason, target);
        }
        // Whether the target exists is noted now, since it can't be told any more once the swap
        // has happened.
        m_entries.append({it.key(), it.value(), info.exists()});
        // Each missing folder of the path, outermost first.
        QString folder = QFileInfo(it.key()).path();
        QStringList missing;
        // For "a/b/c.txt" with neither folder present, this collects "a", then "a/b", the order
        // mkdir needs, as it makes one level at a time.
        while (folder != QStringLiteral(".") && !contents.exists(folder)) {
            missing.prepend(folder);
            folder = QFileInfo(folder).path();
        }
        for (const QString &m : missing)
            if (!folders.contains(m))
                folders << m;
        // Only a folder that already exists can be tested here; for a missing one, the mkdir in
        // stageAndSwap is the test.
        if (missing.isEmpty() && !isWritableFolder(info.path())) {
            return fail(errorText, NotWritableReason, info.path());
        }
    }
    m_createdFolders = folders;
    return true;
}

// Needs the result of plan(). Both writes of a run carry the same entries and differ only in
// state.
bool LMUpdateInstaller::writeJournal(const QString &state) const
{
    QJsonArray entries;
    for (const Entry &entry : m_entries)
        entries.append(QJsonObject{{QStringLiteral("path"), entry.path}, {QStringLiteral("hadOld"), entry.hadOld}});
    const QJsonObject object{{QStringLiteral("contents"), m_contents},
                             {QStringLiteral("state"), state},
                             {QStringLiteral("entries"), entries},
                             {QStringLiteral("createdFolders"), QJsonArray::fromStringList(m_createdFolders)},
                             {QStringLiteral("edition"), m_edition},
                             {QStringLiteral("version"), m_version}};
    // Whole or absent: a journal cut short by a full disk is never renamed into place.
    return atomicfile::write(m_journal, QJsonDocument(object).toJson());
}

bool LMUpdateInstaller::stageAndSwap(QString *errorText)
{
    const QDir contents(m_contents);
    for (const QString &folder : std::as_const(m_createdFolders))
        if (!step() || !contents.mkdir(folder)) {
            return fail(errorText, FolderNotMadeReason, contents.filePath(folder));
        }
    // Copies first, beside their destinations, so that the swaps below are renames only.
    for (const Entry &entry : std::as_const(m_entries)) {
        const QString staged = contents.filePath(entry.path) + kNewSuffix;
        // QFile::copy does not overwrite, so a leftover staged file would make the copy fail.
        QFile::remove(staged);
        // Set on the staged copy, so the file has its final permissions from the moment it is
        // renamed into place.
        const QFileDevice::Permissions permissions = isExecutable(entry.path)
            ? QFileDevice::Permissions(0x7755) // rwxr-xr-x
            : QFileDevice::Permissions(0x6644); // rw-r--r--
        if (!step() || !QFile::copy(entry.source, staged) || !QFile::setPermissions(staged, permissions)) {
            return fail(errorText, NotCopiedReason, contents.filePath(entry.path));
        }
        if (isExecutable(entry.path))
            LMLogWarn("fixing permissions for executable %@", entry.path);
    }
    for (const Entry &entry : std::as_const(m_entries)) {
        const QString target = contents.filePath(entry.path);
        LMLogWarn("should copy file %@ to path %@", entry.source, target);
        // The backup must come first, as the second rename overwrites the target. Between the two
        // the target is missing, and the backup is what lets rollBack repair a run cut off there.
        if (entry.hadOld && (!step() || !renameOver(target, target + kBackupSuffix)))
            return fail(errorText, NotReplacedReason, target);
        if (!step() || !renameOver(target + kNewSuffix, target))
            return fail(errorText, NotReplacedReason, target);
    }
    return true;
}

// Keeps the reason and path apart in m_failure besides giving the formatted text. The result is
// false so that callers can return it directly.
bool LMUpdateInstaller::fail(QString *errorText, const QString &reasonFormat, const QString &path)
{
    m_failure = {reasonFormat, path};
    setTextUpdateInstaller(errorText, platform::format(reasonFormat, path));
    return false;
}

bool LMUpdateInstaller::install(QString *errorText)
{
    m_step = 0;
    m_failure = {};
    m_entries.clear();
    m_createdFolders.clear();
    if (!plan(errorText))
        return false;
    // Written before the first change to the application folder, so a failure here needs no
    // rollback.
    if (!writeJournal(kInstalling))
        return fail(errorText, JournalNotWrittenReason, m_journal);
    if (!stageAndSwap(errorText)) {
        // The journal still says "installing", so this rolls back. The error text was already set
        // by the step that failed.
        recoverFromJournal(m_journal);
        return false;
    }
    ::sync();
    // The point of no return. The sync before it pushes the new files to disk first, so that a
    // power loss can't leave a "committed" journal describing files that were never written. If
    // this write fails, the earlier state stands and the old files return.
    if (!step() || !writeJournal(kCommitted)) {
        fail(errorText, JournalNotWrittenReason, m_journal);
        recoverFromJournal(m_journal);
        return false;
    }
    recoverFromJournal(m_journal);
    return true;
}

// Returns false only when a rollback was incomplete; the journal is then kept for another try. An
// unreadable journal is simply deleted. Repeating a recovery does no harm, because files already
// restored have no backup left.
bool LMUpdateInstaller::recoverFromJournal(const QString &journalPath)
{
    const std::optional<Journal> journal = readJournal(journalPath);
    if (journal) {
        if (journal->state == kCommitted) {
            raiseProgramVersion(journal->contents, journal->version);
            finish(*journal);
        } else {
            LMLogError("an update install was cut off; restoring the previous files in %@", journal->contents);
            if (!rollBack(*journal)) {
                LMLogError("the previous files in %@ could not all be restored; the install journal %@ is kept to "
                           "try again at the next start", journal->contents, journalPath);
                return false;
            }
        }
    }
    // Last, so that a crash during the cleanup above finds the journal again and repeats it.
    QFile::remove(journalPath);
    return true;
}

QString LMUpdateInstaller::stagingLockPath(const QString &stagingFolder)
{
    // The lock lies beside the folder, so deleting the folder leaves it alone. cleanPath drops a
    // trailing slash, which would otherwise turn "update-abc123/" into a ".lock" inside the
    // folder.
    return QDir::cleanPath(stagingFolder) + QStringLiteral(".lock");
}

void LMUpdateInstaller::recoverInterruptedInstalls()
{
    const QFileInfo pattern(stagingTemplate());
    // Cuts the six X characters off the template's name, leaving "update-" as the prefix to search
    // for. The lock files match it too, but the listing takes folders only.
    const QString prefix = pattern.fileName().chopped(6);
    QDir caches(pattern.path());
    const QStringList folders = caches.entryList({prefix + QLatin1Char('*')}, QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &name : folders) {
        const QString folder = caches.filePath(name);
        // A run that still lives (another instance) holds its lock; a dead
        // run's lock is stale and taken over.
        QLockFile lock(stagingLockPath(folder));
        if (!lock.tryLock(0))
            continue;
        const QString journal = QDir(folder).filePath(JournalName);
        // When the rollback was incomplete the folder must stay, as it holds the journal for the
        // next attempt. A folder without a journal has nothing to restore and is just removed.
        if (QFileInfo::exists(journal) && !recoverFromJournal(journal))
            continue;
        QDir(folder).removeRecursively();
    }
}

// Empty when Info.plist can't be read as a dictionary or has no version entry.
QString LMUpdateInstaller::installedVersion(const QString &contents)
{
    const std::optional<QVariantMap> info = programInfo(contents);
    return info ? info->value(kProgramVersionKey).toString() : QString();
}
