#pragma once

#include <QString>

class Error;

// Where the system's data files, caches and temporary files live, how a
// picture path stored in a design becomes a file path, and how a document is
// backed up while it is saved again. Any thread may call these.
class LMFileFormats
{
public:
    // The edition's data files in the resource folder.
    static QString productsFilePath();
    static QString productsInfoFilePath();
    static QString qualityLevelsFilePath();
    static QString backgroundsFilePath();
    // base ends with "/"; the file name is appended to it as it is.
    static QString backgroundsFilePathWithBasePath(const QString &base);
    static QString effectsThumbnailsPath();
    static QString decoInventoryPath();
    // The protocol configuration's file name (not a path).
    static QString xchgFileName();

    // $XDG_CACHE_HOME/<the edition's bundle identifier>, plus a sub-folder named by the bundle key
    // "operatorLocaleOverride" when that is set; created on demand.
    static QString cachesDirectory();
    // A folder private to the user (mode 0700, made by this process, never a
    // link), new and empty at the first request of a run; leftovers of earlier
    // runs that have ended are removed then. Empty (and logged) when none can be made.
    static QString temporaryDirectory();

    // A resource in the current localisation's folder below base, else in base,
    // else wherever the bundle has it, else base/name.type although it is missing.
    // base: null for the resource folder, relative to it, or absolute.
    static QString localePath(const QString &base, const QString &resource, const QString &type);
    static QString localePathForResource(const QString &resource, const QString &type);

    // A picture path stored in a design ("{Data}/...", relative, "\" or "/"
    // separators) as a file path below the resource folder or base.
    static QString pathForImageWithPath(const QString &storedPath);
    static QString pathForImageWithPath(const QString &storedPath, const QString &base);
    static QString makePathRelativeToBundle(const QString &path);
    static QString makePathRelativeToBundle(const QString &path, const QString &base);

    // Deletes a file, or a folder with everything in it; links inside are
    // removed, never followed. Whether the path is gone.
    static bool removeFileAtPath(const QString &path);

    // Around saving a document: move the old one to "<path>_" first, then put
    // it back after a failed write or delete it after a good one. A backup
    // left by an earlier run is moved aside under a unique name, never deleted.
    static bool createBackupFromFileAtPath(const QString &path, Error *error);
    static bool restoreBackupFromFileAtPath(const QString &path, Error *error = nullptr);
    static bool removeBackupFromFileAtPath(const QString &path, Error *error = nullptr);
    static QString backupPath(const QString &path);

    // Forgets the once-per-run state of the temporary folder (tests only).
    static void resetTemporaryDirectoryForTests();
};
