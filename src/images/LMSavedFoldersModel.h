#pragma once

#include "images/LMFolderListProvider.h"

// The folders the user added to the source list (the user setting
// "BRPrefsUserSourceFolders"). Main thread.
class LMSavedFoldersModel : public LMFolderListProvider
{
public:
    static inline const QString ClassName = QStringLiteral("LMSavedFoldersModel");

    static LMSavedFoldersModel *provider();
    static LMSavedFoldersModel *sharedModel() { return provider(); }
    // Tests make their own instances; the shared one lives for the run.
    LMSavedFoldersModel() = default;

    QStringList folders() const override;
    QVariantMap attributes() const override;
    // Appends the folders not yet in the user's list, stores it and starts again.
    void addPaths(const QStringList &paths);
    // Takes every entry equal to path out of the list, stores it and starts again.
    void removePath(const QString &path);

protected:
    QString sharedRootForPath(const QString &path) const override;
    bool showsUnreadableFolders() const override { return true; }

private:
    void storeFolders(const QStringList &folders);
};
