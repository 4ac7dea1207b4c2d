#pragma once

#include "images/LMDisplayImageNode.h"

#include <QImage>

// A folder shown in the source list: its pictures are the picture files
// directly inside it (also those that cannot be read, which the grid marks
// as broken), dated when they were taken; its sub-folders are child nodes,
// made when first looked at. Main thread.
class LMSavedFolderNode : public LMDisplayImageNode
{
public:
    static inline const QString PathKey = QStringLiteral("path");
    static inline const QString AlbumPathKey = QStringLiteral("AlbumPath");
    static inline const QString IsReadableKey = QStringLiteral("isReadable");
    static inline const QString IsRemovableKey = QStringLiteral("isRemovable");
    // Why a folder cannot be read, in the user's language; absent when it can.
    static inline const QString UnreadableReasonKey = QStringLiteral("unreadableReason");

    // Sets the node up for the folder; false (the node unchanged) for a hidden folder.
    virtual bool updateWithPath(const QString &path);
    void setOverrideIcon(const QImage &icon) { m_overrideIcon = icon; }
    // A sub-folder is not watched: it lists its files each time (their dates are kept).
    bool needsToCollectImages() const override { return m_isSubFolder; }
    QVariantList collectImages() override;
    bool keepsUnreadablePictures() const override { return true; }
    void prepareChildren() override;
    void addNodesForSubFoldersAtPath(const QString &path);
    // A folder the user added can be closed; one on a removable volume cannot.
    bool isRemovable() const override;
    // Takes the folder out of the user's folder list.
    void remove() override;
    // The path, and why the folder cannot be read when it cannot.
    QString tooltip() const override;

    QString path() const { return attributeForKey(PathKey).toString(); }
    // Folders that stand for one document (photo book and cart packages, bundles).
    static bool isPackage(const QString &path);
    // Why the folder at path cannot be listed, in the user's language; empty when it can.
    static QString unreadableReason(const QString &path);

private:
    QImage m_overrideIcon;
    bool m_isSubFolder = false;
};
