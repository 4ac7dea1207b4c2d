/*
 * Tells what kind of volume a path lies on by joining two sources: the mount table gives mount
 * point, file system and device, and the sysfs block tree tells whether that device's disk is
 * removable or an image. Path queries go through mountForPath, which reads the table anew on each
 * call, so volumes mounted meanwhile are seen. Ejecting checks the mount, then runs unmount and,
 * once that succeeds, power-off as background processes. The test overrides for the paths and the
 * program are the shared state, behind one mutex.
 */
#include "images/DeviceType.h"

#include "helpers/LMLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QCoreApplication>
#include <QProcess>
#include <QRegularExpression>

#include <mutex>

namespace devicetype {

namespace {
const QString kMountInfo = QStringLiteral("/proc/self/mountinfo");
const QString kSysRoot = QStringLiteral("/sys");
const QString kEjectProgram = QStringLiteral("udisksctl");
const QString kDevPrefix = QStringLiteral("/dev/");

// Guards the three overrides below. An empty override means the system's own value, and the
// getters return copies so that no lock is held during file access.
std::mutex g_pathsMutex;
QString g_mountInfoPath;
QString g_sysRoot;
QString g_ejectProgram;

QString mountInfoPath()
{
    std::lock_guard lock(g_pathsMutex);
    return g_mountInfoPath.isEmpty() ? kMountInfo : g_mountInfoPath;
}

QString sysRoot()
{
    std::lock_guard lock(g_pathsMutex);
    return g_sysRoot.isEmpty() ? kSysRoot : g_sysRoot;
}

QString ejectProgram()
{
    std::lock_guard lock(g_pathsMutex);
    return g_ejectProgram.isEmpty() ? kEjectProgram : g_ejectProgram;
}

// The mount table writes blanks and other special characters as \ooo.
QString unescape(const QByteArray &field)
{
    // Bytes are collected first and decoded at the end, because one UTF-8 character may be spread
    // over several escapes. "My\040Disk" becomes "My Disk", octal 040 being 32, the blank.
    QByteArray bytes;
    bytes.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        // Three characters must follow the backslash; a shorter or non-octal sequence is copied
        // literally.
        if (field.at(i) == '\\' && i + 3 < field.size()) {
            bool ok = false;
            const int value = field.mid(i + 1, 3).toInt(&ok, 8);
            if (ok) {
                bytes.append(char(value));
                // Together with the loop's own step this passes over the backslash and its three
                // digits.
                i += 3;
                continue;
            }
        }
        bytes.append(field.at(i));
    }
    return QString::fromUtf8(bytes);
}

// The added slash keeps "/media/usb2" from counting as below "/media/usb". The root is handled
// apart because appending a slash to it would give "//", which matches no cleaned path.
bool pathIsBelow(const QString &path, const QString &mountPoint)
{
    if (mountPoint == QLatin1String("/"))
        return path.startsWith(u'/');
    return path == mountPoint || path.startsWith(mountPoint + u'/');
}

// A missing file reads as empty text, so callers treat absent attributes as not set. Trimming
// removes the newline, which lets values be compared with plain "1".
QString readSysFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).trimmed();
}

// The whole disk a block device (partition or disk) belongs to.
QString diskForDevice(const QString &source)
{
    // Sources that are no device path, such as a network share or tmpfs, have no disk and give
    // empty text.
    if (!source.startsWith(kDevPrefix))
        return {};
    const QString name = QFileInfo(source).fileName();
    const QString block = sysRoot() + QStringLiteral("/block/");
    if (QFileInfo::exists(block + name))
        return name;
    // A partition is a directory inside its disk's entry: for "/dev/sdb1" the entry sdb/sdb1
    // exists, so the answer is "sdb".
    const QStringList disks = QDir(block).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System);
    for (const QString &disk : disks) {
        if (QFileInfo::exists(block + disk + u'/' + name))
            return disk;
    }
    return {};
}

// An empty disk name fails the prefix test, so the result of diskForDevice can be passed in
// unchecked. A loop device without a backing file is not in use as an image.
bool diskIsImage(const QString &disk)
{
    return disk.startsWith(QLatin1String("loop"))
        && !readSysFile(sysRoot() + QStringLiteral("/block/") + disk + QStringLiteral("/loop/backing_file")).isEmpty();
}

bool diskIsRemovable(const QString &disk)
{
    // This entry is a link into the device tree; its resolved path names the buses above the disk,
    // which the last test relies on.
    const QString entry = sysRoot() + QStringLiteral("/block/") + disk;
    if (readSysFile(entry + QStringLiteral("/removable")) == QLatin1String("1"))
        return true;
    // USB disks often call themselves fixed; their place on the bus tells.
    return QFileInfo(entry).canonicalFilePath().contains(QLatin1String("/usb"));
}

QString absolutePath(const QString &path)
{
    // Resolving links judges a path by where its target really lies. The canonical path is empty
    // when nothing exists there, and then the path is only made absolute and tidied.
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(QDir(path).absolutePath()) : canonical;
}
} // namespace

QList<Mount> mounts()
{
    QFile file(mountInfoPath());
    QList<Mount> result;
    if (!file.open(QIODevice::ReadOnly))
        return result;
    // Fields: id parent major:minor root mount-point options [optional...] - type source super-options
    const QList<QByteArray> lines = file.readAll().split('\n');
    for (const QByteArray &line : lines) {
        const QList<QByteArray> fields = line.split(' ');
        // The number of optional fields varies, so type and source are found relative to the lone
        // "-". In "36 35 98:0 / /mnt rw shared:1 - ext4 /dev/sda1 rw" it is field 7, the type
        // field 8 and the source field 9.
        const qsizetype separator = fields.indexOf(QByteArray("-"));
        // Drops the empty text after the last newline and malformed lines; a missing separator is
        // -1 and fails the same test.
        if (fields.size() < 5 || separator < 5 || separator + 2 >= fields.size())
            continue;
        result.append({unescape(fields.at(4)), unescape(fields.at(separator + 1)), unescape(fields.at(separator + 2))});
    }
    return result;
}

std::optional<Mount> mountForPath(const QString &path)
{
    if (path.isEmpty())
        return std::nullopt;
    const QString absolute = absolutePath(path);
    // The longest mount point wins: a file below "/media/usb" also lies below "/", but 10
    // characters beat 1. Nothing is found when the table could not be read.
    std::optional<Mount> best;
    for (const Mount &mount : mounts()) {
        // A later mount over the same point hides the earlier one.
        if (pathIsBelow(absolute, mount.mountPoint) && (!best || mount.mountPoint.size() >= best->mountPoint.size()))
            best = mount;
    }
    return best;
}

// Several kernel names share a code, for example vfat and exfat. The lookup is case-sensitive, and
// names not listed, such as ext4, give Unknown.
int driveTypeForFileSystem(const QString &fileSystem)
{
    static const QHash<QString, int> codes = {
        {QStringLiteral("hfs"), Hfs},       {QStringLiteral("hfsplus"), Hfs},  {QStringLiteral("nfs"), Nfs},
        {QStringLiteral("nfs4"), Nfs},      {QStringLiteral("ufs"), Ufs},      {QStringLiteral("msdos"), Msdos},
        {QStringLiteral("vfat"), Msdos},    {QStringLiteral("exfat"), Msdos},  {QStringLiteral("afpfs"), Afp},
        {QStringLiteral("smbfs"), Smb},     {QStringLiteral("cifs"), Cifs},    {QStringLiteral("smb3"), Cifs},
        {QStringLiteral("webdav"), WebDav}, {QStringLiteral("davfs"), WebDav}, {QStringLiteral("fuse.davfs"), WebDav},
        {QStringLiteral("cddafs"), CddaFs}, {QStringLiteral("cd9660"), Cd9660}, {QStringLiteral("iso9660"), Cd9660},
        {QStringLiteral("udf"), Udf},
    };
    return codes.value(fileSystem, Unknown);
}

int driveTypeForFileAtPath(const QString &path)
{
    const std::optional<Mount> mount = mountForPath(path);
    return mount ? driveTypeForFileSystem(mount->fileSystem) : Unknown;
}

// Unknown, which covers unlisted types as well as paths without a mount, counts as local.
bool fileIsRemoteAtPath(const QString &path)
{
    switch (driveTypeForFileAtPath(path)) {
    case Nfs: case Afp: case Smb: case Cifs: case WebDav:
        return true;
    default:
        return false;
    }
}

bool fileIsExternalAtPath(const QString &path)
{
    const std::optional<Mount> mount = mountForPath(path);
    if (!mount)
        return false;
    // Network and virtual file systems have no disk here and so are never external.
    const QString disk = diskForDevice(mount->source);
    return !disk.isEmpty() && (diskIsRemovable(disk) || diskIsImage(disk));
}

bool fileIsDiskImageAtPath(const QString &path)
{
    const std::optional<Mount> mount = mountForPath(path);
    if (!mount || !diskIsImage(diskForDevice(mount->source)))
        return false;
    LMLogDebug("%@ is DiskImage", path);
    return true;
}

QString mountTablePath()
{
    return mountInfoPath();
}

QStringList mountedRemovableMedia()
{
    QStringList media;
    for (const Mount &mount : mounts()) {
        const QString disk = diskForDevice(mount.source);
        // A mount point that occurs twice in the table is listed once.
        if (disk.isEmpty() || media.contains(mount.mountPoint))
            continue;
        if (diskIsRemovable(disk) || diskIsImage(disk))
            media.append(mount.mountPoint);
    }
    return media;
}

bool ejectVolumeAtPath(const QString &mountPath)
{
    const std::optional<Mount> mount = mountForPath(mountPath);
    // The path must be the mount point itself. Otherwise a folder whose volume is already gone
    // would resolve to the mount above it, possibly "/", and that would be unmounted.
    if (!mount || !mount->source.startsWith(kDevPrefix) || mount->mountPoint != absolutePath(mountPath)) {
        LMLogError("no device is mounted at %@", mountPath);
        return false;
    }
    const QString device = mount->source;
    // Worked out now, while the mount is known, and captured by the handler that runs after the
    // unmount.
    const QString disk = diskForDevice(device);
    // Parented to the application, so a process still running at quit is cleaned up with it.
    auto *unmount = new QProcess(QCoreApplication::instance());
    // Connected before start, so that no signal can be missed. The process deletes itself through
    // deleteLater because it is still emitting when the handler runs.
    QObject::connect(unmount, &QProcess::finished, unmount, [unmount, device, disk](int code, QProcess::ExitStatus status) {
        unmount->deleteLater();
        if (status != QProcess::NormalExit || code != 0) {
            LMLogError("could not unmount %@: %@", device, QString::fromLocal8Bit(unmount->readAllStandardError()).trimmed());
            return;
        }
        // A disk image has no power to switch off: it is gone once unmounted
        // (its loop device frees itself).
        if (disk.isEmpty() || diskIsImage(disk))
            return;
        auto *powerOff = new QProcess(QCoreApplication::instance());
        QObject::connect(powerOff, &QProcess::finished, powerOff, [powerOff, disk](int powerCode, QProcess::ExitStatus) {
            powerOff->deleteLater();
            // Only a warning, since the volume is already unmounted at this point.
            if (powerCode != 0)
                LMLogWarn("could not power off %@: %@", disk,
                          QString::fromLocal8Bit(powerOff->readAllStandardError()).trimmed());
        });
        // Power-off addresses the whole disk, for example "/dev/sdb", whereas the unmount
        // addressed the mounted device, "/dev/sdb1".
        powerOff->start(ejectProgram(), {QStringLiteral("power-off"), QStringLiteral("--no-user-interaction"),
                                         QStringLiteral("-b"), kDevPrefix + disk});
    });
    // A process that fails to start never emits finished, so it is released here; after other
    // errors, such as a crash, finished still does that.
    QObject::connect(unmount, &QProcess::errorOccurred, unmount, [unmount](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart) {
            LMLogError("could not run %@ to eject a volume", unmount->program());
            unmount->deleteLater();
        }
    });
    unmount->start(ejectProgram(), {QStringLiteral("unmount"), QStringLiteral("--no-user-interaction"),
                                    QStringLiteral("-b"), device});
    // True means that the unmount was requested; how it ended appears only in the log.
    return true;
}

void setSystemPathsForTests(const QString &mountInfoPath, const QString &sysRoot)
{
    std::lock_guard lock(g_pathsMutex);
    g_mountInfoPath = mountInfoPath;
    g_sysRoot = sysRoot;
}

void setEjectProgramForTests(const QString &program)
{
    std::lock_guard lock(g_pathsMutex);
    g_ejectProgram = program;
}

} // namespace devicetype
