#pragma once

#include <QHash>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

// What turns one iPhoto property list's albums and events into image records,
// made once per property list in one pass over its pictures: the entries by
// id, and each picture's image record, worked out once and copied with its
// node for every album that holds the picture. Large lists are worked in
// slices on the global thread pool while the caller waits. Main thread.
class LMiPhotoLibraryIndex
{
public:
    // A picture path of the library as the source shows it (moved into the library found).
    using PathValidator = std::function<QString(const QString &)>;

    LMiPhotoLibraryIndex(const QVariantMap &plist, PathValidator validatedPath);

    // The first entry of "List of Rolls" (event) or "List of Albums" whose id
    // reads as id, or null.
    const QVariantMap *entry(bool event, const QString &id) const;
    // The image record of the picture for a node, or empty unless it is an "Image".
    QVariantMap imageRecord(const QString &key, const QVariant &nodeValue) const;
    // The image records of the "Image" pictures of a key list, in order, for a node.
    QVariantList imageRecords(const QVariantList &keys, const QVariant &nodeValue) const;

    // The image record of a library record; empty unless it is an "Image".
    static QVariantMap imageRecord(const QString &key, const QVariantMap &record, const QVariantMap &keywords,
                                   const PathValidator &validatedPath, const QVariant &nodeValue);

private:
    struct Picture
    {
        QString key;
        bool isImage = false;
        // Made without a node; the first node's record is made from it in
        // place, and the records of later nodes are copies with their node.
        QVariantMap record;
    };

    static bool isImage(const QVariantMap &record);
    static QVariantMap recordWithoutNode(const QString &key, const QVariantMap &record, const QVariantMap &keywords,
                                         const PathValidator &validatedPath);

    QHash<QString, QVariantMap> m_rolls;
    QHash<QString, QVariantMap> m_albums;
    // mutable: the first use of a picture places its node into its record.
    mutable std::vector<Picture> m_pictures;
    std::unique_ptr<std::once_flag[]> m_firstUse;
    QHash<QString, qsizetype> m_pictureIndex;
};
