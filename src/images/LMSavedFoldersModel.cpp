/*
 * Keeps the user's folder list in the preferences and holds no copy: folders() reads the setting
 * at each call and storeFolders() replaces it whole. Both edits stop the provider, store the
 * changed list, then start it again.
 */
#include "images/LMSavedFoldersModel.h"

#include "core/BRPreferences.h"
#include "core/BRPrefsKeys.h"
#include "images/DeviceType.h"

namespace {
const QString kNameSavedFoldersModel = QStringLiteral("name");
const QString kFolders = QStringLiteral("folders");
const QString kShares = QStringLiteral("shares");
} // namespace

LMSavedFoldersModel *LMSavedFoldersModel::provider()
{
    static LMSavedFoldersModel *shared = new LMSavedFoldersModel; // lives for the run
    return shared;
}

QStringList LMSavedFoldersModel::folders() const
{
    return BRPreferences::preferences()->keyValue(BRPrefsUserSourceFolders).toStringList();
}

QVariantMap LMSavedFoldersModel::attributes() const
{
    return {{kNameSavedFoldersModel, kFolders}};
}

void LMSavedFoldersModel::storeFolders(const QStringList &folders)
{
    BRPreferences::preferences()->setValue(folders, BRPrefsUserSourceFolders);
}

void LMSavedFoldersModel::addPaths(const QStringList &paths)
{
    stopQuietly();
    storeFolders(folders() + paths);
    start();
}

void LMSavedFoldersModel::removePath(const QString &path)
{
    stopQuietly();
    QStringList list = folders();
    // The comparison is exact and case-sensitive: "/a/b/" leaves an entry "/a/b" in place, and the
    // unchanged list is still stored and started again.
    list.removeAll(path);
    storeFolders(list);
    start();
}

QString LMSavedFoldersModel::sharedRootForPath(const QString &path) const
{
    // Worked out from the path at each call, since the setting holds only paths.
    return devicetype::fileIsRemoteAtPath(path) ? kShares : kFolders;
}
