#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

// What turns one iPhoto property list's albums and events into image records,
// made once per property list: every picture's values worked out once and kept
// side by side, and the key list of every album and event resolved to those
// pictures. A node's records are then made from them without a lookup. Large
// amounts of work run in slices on the global thread pool while the caller
// waits. Main thread.
class LMiPhotoLibraryIndex
{
public:
    // A picture path of the library as the source shows it (moved into the library found).
    using PathValidator = std::function<QString(const QString &)>;

    LMiPhotoLibraryIndex(const QVariantMap &plist, PathValidator validatedPath);

    // The image records of the "Image" pictures of the key list of the first
    // entry of "List of Rolls" (event) or "List of Albums" whose id reads as
    // id, in order, for a node; empty without such an entry.
    QVariantList imageRecords(bool event, const QString &id, const QVariant &nodeValue) const;
    // Whether imageRecords would give any record, without making them.
    bool hasImageRecords(bool event, const QString &id) const;
    // The image record of the picture for a node, or empty unless it is an "Image".
    QVariantMap imageRecord(const QString &key, const QVariant &nodeValue) const;

    // The image record of a library record; empty unless it is an "Image".
    static QVariantMap imageRecord(const QString &key, const QVariantMap &record, const QVariantMap &keywords,
                                   const PathValidator &validatedPath, const QVariant &nodeValue);

private:
    // The values of an image record but its node, in the order of their keys;
    // a value the library record lacks is invalid and left out of the record.
    enum Field { Caption, Date, ImagePath, Keywords, KeywordsString, Rating, ThumbPath, ImageKey, FieldCount };
    struct Picture
    {
        QVariant values[FieldCount];
        bool isImage = false;
    };

    // The names of the keyword ids of pictures, worked out once per set of
    // ids: a library's pictures share a handful of keyword sets, and so their
    // records share the texts too. One per thread.
    class KeywordNames
    {
    public:
        struct Names
        {
            QVariant list;   // "Keywords", invalid when no id is known
            QVariant joined; // "KeywordsString"
        };

        explicit KeywordNames(const QVariantMap &keywords);
        const Names &namesOf(const QVariant &ids);

    private:
        const QVariantMap &m_keywords;
        QHash<QStringList, Names> m_cache;
    };

    // The picture of a library record into picture (left as it is unless
    // the record is an "Image"); whether it is one.
    static bool pictureOf(const QString &key, const QVariantMap &record, const PathValidator &validatedPath,
                          KeywordNames &keywordNames, Picture &picture);
    static QVariantMap recordOf(const Picture &picture, const QVariant &nodeValue);
    static void prefetch(const Picture &picture);
    // The place of a picture key among m_pictures, or -1.
    qint32 placeOf(const QString &key) const;
    void resolveKeyLists(const QVariantList &entries, const QString &idKey, QHash<QString, qsizetype> &byId);

    // Every picture of the master image list, in its order, with its key.
    std::vector<Picture> m_pictures;
    std::vector<QString> m_keys;
    // The places of the keys by their hash, open addressing: filled by
    // several threads at once, then only read.
    std::unique_ptr<std::atomic<qint32>[]> m_table;
    size_t m_tableMask = 0;
    // Per roll and album entry (the first of each id): its "Image" pictures,
    // as places in m_pictures, in key-list order.
    std::vector<std::vector<qint32>> m_keyLists;
    QHash<QString, qsizetype> m_rolls;
    QHash<QString, qsizetype> m_albums;
};
