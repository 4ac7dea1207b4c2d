#pragma once

#include "images/LMDisplayImageNode.h"

#include <QImage>

// A folder shown in the source list: its pictures are the loadable picture
// files directly inside it; on a removable volume it also shows its
// sub-folders. Main thread.
class LMSavedFolderNode : public LMDisplayImageNode
{
public:
    static inline const QString PathKey = QStringLiteral("path");
    static inline const QString AlbumPathKey = QStringLiteral("AlbumPath");
    static inline const QString IsReadableKey = QStringLiteral("isReadable");
    static inline const QString IsRemovableKey = QStringLiteral("isRemovable");

    // Sets the node up for the folder; false (the node unchanged) for a hidden folder.
    virtual bool updateWithPath(const QString &path);
    void setOverrideIcon(const QImage &icon) { m_overrideIcon = icon; }
    bool needsToCollectImages() const override { return false; }
    QVariantList collectImages() override;
    void prepareChildren() override;
    void addNodesForSubFoldersAtPath(const QString &path);
    // A folder the user added can be closed; one on a removable volume cannot.
    bool isRemovable() const override;
    // Takes the folder out of the user's folder list.
    void remove() override;

    QString path() const { return attributeForKey(PathKey).toString(); }
    // Folders that stand for one document (photo book and cart packages, bundles).
    static bool isPackage(const QString &path);

private:
    QImage m_overrideIcon;
};
