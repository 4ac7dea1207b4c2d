#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// On which kind of volume a path lies: read from the kernel's mount table
// (/proc/self/mountinfo) and the block devices' sysfs entries. Any thread,
// except ejectVolumeAtPath (main thread).
namespace devicetype {

// Volume kinds as the system codes them.
enum DriveType {
    Unknown = 0, Hfs = 1, Nfs = 2, Ufs = 3, Msdos = 4, Afp = 5, Smb = 6, Cifs = 7, WebDav = 8, CddaFs = 9,
    Cd9660 = 10, Udf = 11
};

struct Mount
{
    QString mountPoint;
    QString fileSystem; // the kernel's type name, e.g. "vfat"
    QString source;     // the device, e.g. "/dev/sdb1"
};

QList<Mount> mounts();
// The mount that holds path (the longest mount point above it).
std::optional<Mount> mountForPath(const QString &path);
// The code of a kernel file-system type name.
int driveTypeForFileSystem(const QString &fileSystem);

int driveTypeForFileAtPath(const QString &path);
bool fileIsRemoteAtPath(const QString &path);
// Whether the path lies on a removable or hot-plugged (USB) disk, or on a disk image.
bool fileIsExternalAtPath(const QString &path);
// Whether the path lies on a mounted disk image (a loop device with a backing file).
bool fileIsDiskImageAtPath(const QString &path);
// The mount table read (the kernel's, unless a test named another).
QString mountTablePath();
// The mount points of the removable volumes and disk images, in mount order.
QStringList mountedRemovableMedia();

// Unmounts the volume and powers its disk off through udisksctl, in the
// background; failures are logged. False when no device holds the path.
bool ejectVolumeAtPath(const QString &mountPath);

// Tests point the mount table, the sysfs root and the eject program at their
// own files; empty texts restore the system's.
void setSystemPathsForTests(const QString &mountInfoPath, const QString &sysRoot);
void setEjectProgramForTests(const QString &program);

} // namespace devicetype
