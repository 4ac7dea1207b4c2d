#include "images/LMiPhotoLibraryIndex.h"

#include "images/LMImageProvider.h"
#include "images/LMLibraryModel.h"
#include "images/LMiPhotoModel.h"
#include "images/LMiPhotoNode.h"
#include "platform/ParallelMap.h"

#include <QStringList>

#include <algorithm>
#include <map>

namespace {
const QString kThumbPath = QStringLiteral("ThumbPath");
const QString kImagePath = QStringLiteral("ImagePath");
const QString kCaptioniPhotoLibraryIndex = QStringLiteral("Caption");
const QString kRatingiPhotoLibraryIndex = QStringLiteral("Rating");
const QString kKeywords = QStringLiteral("Keywords");

// The record keys of the picture's values, field by field, in the keys'
// sorted order: each goes to the end of the record without a search.
const QString *const kFieldKeys[] = {
    &LMImageRecordCaptionKey,  &LMImageRecordDateKey,           &LMImageRecordImagePathKey,
    &LMImageRecordKeywordsKey, &LMImageRecordKeywordsStringKey, &LMImageRecordRatingKey,
    &LMImageRecordThumbPathKey, &LMImageRecordImageKeyKey,
};

// Below this many pictures or keys a thread would cost more than it saves.
constexpr qsizetype kSliceSize = 4096;
// The records of a node are shared out in smaller slices: a helper starts in
// about the time a few records take, and nodes of a few hundred pictures
// (events) are common.
constexpr qsizetype kRecordSlice = 128;
// How many records ahead the memory of a picture is asked for.
constexpr qsizetype kPrefetchDistance = 4;

// Runs work(begin, end) over [0, count) in slices of sliceSize on the global
// thread pool, this thread taking part, and waits; a count of one slice stays
// on this thread.
void inSlices(qsizetype count, qsizetype sliceSize, const std::function<void(qsizetype, qsizetype)> &work)
{
    if (count <= sliceSize) {
        work(0, count);
        return;
    }
    QList<qsizetype> starts;
    for (qsizetype start = 0; start < count; start += sliceSize)
        starts.append(start);
    platform::blockingMap(starts, [&](qsizetype start) { work(start, std::min(count, start + sliceSize)); });
}

// The text of a value: a text itself is shared, not converted.
QString textOf(const QVariant &value)
{
    return value.typeId() == QMetaType::QString ? *static_cast<const QString *>(value.constData()) : value.toString();
}
} // namespace

LMiPhotoLibraryIndex::LMiPhotoLibraryIndex(const QVariantMap &plist, PathValidator validatedPath)
{
    const QVariantMap pictures = LMiPhotoModel::photoDictionary(plist);
    const QVariantMap keywords = LMiPhotoModel::keywordsFromDictionary(plist);
    std::vector<std::pair<const QString *, const QVariant *>> records;
    records.reserve(size_t(pictures.size()));
    for (auto it = pictures.cbegin(); it != pictures.cend(); ++it)
        records.emplace_back(&it.key(), &it.value());
    m_pictures.resize(records.size());
    m_keys.resize(records.size());
    // At most half full, so that a search for a missing key ends soon.
    size_t capacity = 16;
    while (capacity < 2 * records.size())
        capacity *= 2;
    m_tableMask = capacity - 1;
    m_table.reset(new std::atomic<qint32>[capacity]);
    for (size_t i = 0; i < capacity; ++i)
        m_table[i].store(-1, std::memory_order_relaxed);
    // The library's records stay unchanged meanwhile: each slice reads its own
    // pictures and writes only their places and free cells of the table.
    inSlices(qsizetype(records.size()), kSliceSize, [&](qsizetype begin, qsizetype end) {
        KeywordNames names(keywords);
        for (qsizetype i = begin; i < end; ++i) {
            const QString &key = *records[size_t(i)].first;
            m_keys[size_t(i)] = key;
            const QVariant &value = *records[size_t(i)].second;
            Picture &picture = m_pictures[size_t(i)];
            if (value.typeId() == QMetaType::QVariantMap)
                picture.isImage = pictureOf(key, *static_cast<const QVariantMap *>(value.constData()), validatedPath,
                                            names, picture);
            else
                picture.isImage = pictureOf(key, value.toMap(), validatedPath, names, picture);
            // The keys of a dictionary are unique: each takes a cell of its own.
            for (size_t cell = qHash(key) & m_tableMask;; cell = (cell + 1) & m_tableMask) {
                qint32 empty = -1;
                if (m_table[cell].compare_exchange_strong(empty, qint32(i), std::memory_order_relaxed))
                    break;
            }
        }
    });
    resolveKeyLists(plist.value(LMiPhotoModel::ListOfRollsKey).toList(), LMiPhotoNode::RollIdKey, m_rolls);
    resolveKeyLists(plist.value(LMLibraryModel::ListOfAlbumsKey).toList(), LMLibraryModel::AlbumIdKey, m_albums);
}

qint32 LMiPhotoLibraryIndex::placeOf(const QString &key) const
{
    if (!m_table)
        return -1;
    for (size_t cell = qHash(key) & m_tableMask;; cell = (cell + 1) & m_tableMask) {
        const qint32 place = m_table[cell].load(std::memory_order_relaxed);
        if (place < 0 || m_keys[size_t(place)] == key)
            return place;
    }
}

void LMiPhotoLibraryIndex::resolveKeyLists(const QVariantList &entries, const QString &idKey,
                                           QHash<QString, qsizetype> &byId)
{
    // The first entry of an id wins; its key list is resolved in pieces so
    // that a list as long as the library is shared out too.
    struct Piece
    {
        const QVariantList *keys;
        qsizetype begin, end;
        std::vector<qint32> *places;
    };
    std::vector<QVariantList> keyLists;
    std::vector<size_t> listOfEntry;
    for (const QVariant &value : entries) {
        const QVariantMap entry = value.toMap();
        const QString id = entry.value(idKey).toString();
        if (byId.contains(id))
            continue;
        byId.insert(id, qsizetype(m_keyLists.size()));
        listOfEntry.push_back(m_keyLists.size());
        m_keyLists.emplace_back();
        keyLists.push_back(entry.value(LMLibraryModel::KeyListKey).toList());
    }
    std::vector<Piece> pieces;
    for (size_t i = 0; i < keyLists.size(); ++i) {
        std::vector<qint32> &places = m_keyLists[listOfEntry[i]];
        places.assign(size_t(keyLists[i].size()), -1);
        for (qsizetype begin = 0; begin < keyLists[i].size(); begin += kSliceSize)
            pieces.push_back({&keyLists[i], begin, std::min(keyLists[i].size(), begin + kSliceSize), &places});
    }
    platform::blockingMap(pieces, [this](const Piece &piece) {
        for (qsizetype i = piece.begin; i < piece.end; ++i)
            (*piece.places)[size_t(i)] = placeOf(textOf(piece.keys->at(i)));
    });
    // Keys of no image stand for no record.
    for (size_t list : listOfEntry) {
        std::vector<qint32> &places = m_keyLists[list];
        places.erase(std::remove_if(places.begin(), places.end(),
                                    [this](qint32 place) { return place < 0 || !m_pictures[size_t(place)].isImage; }),
                     places.end());
    }
}

QVariantList LMiPhotoLibraryIndex::imageRecords(bool event, const QString &id, const QVariant &nodeValue) const
{
    const QHash<QString, qsizetype> &entries = event ? m_rolls : m_albums;
    const auto found = entries.constFind(id);
    if (found == entries.constEnd())
        return {};
    const std::vector<qint32> &places = m_keyLists[size_t(found.value())];
    const qsizetype count = qsizetype(places.size());
    QVariantList images(count);
    QVariant *out = images.data();
    inSlices(count, kRecordSlice, [&](qsizetype begin, qsizetype end) {
        for (qsizetype i = begin; i < end; ++i) {
            // The picture itself first, then, once it has arrived, what its values share.
            if (i + 2 * kPrefetchDistance < end)
                __builtin_prefetch(&m_pictures[size_t(places[size_t(i + 2 * kPrefetchDistance)])]);
            if (i + kPrefetchDistance < end)
                prefetch(m_pictures[size_t(places[size_t(i + kPrefetchDistance)])]);
            out[i] = recordOf(m_pictures[size_t(places[size_t(i)])], nodeValue);
        }
    });
    return images;
}

bool LMiPhotoLibraryIndex::hasImageRecords(bool event, const QString &id) const
{
    const QHash<QString, qsizetype> &entries = event ? m_rolls : m_albums;
    const auto found = entries.constFind(id);
    return found != entries.constEnd() && !m_keyLists[size_t(found.value())].empty();
}

QVariantMap LMiPhotoLibraryIndex::imageRecord(const QString &key, const QVariant &nodeValue) const
{
    const qint32 place = placeOf(key);
    if (place < 0 || !m_pictures[size_t(place)].isImage)
        return {};
    return recordOf(m_pictures[size_t(place)], nodeValue);
}

QVariantMap LMiPhotoLibraryIndex::imageRecord(const QString &key, const QVariantMap &record,
                                              const QVariantMap &keywords, const PathValidator &validatedPath,
                                              const QVariant &nodeValue)
{
    KeywordNames names(keywords);
    Picture picture;
    if (!pictureOf(key, record, validatedPath, names, picture))
        return {};
    return recordOf(picture, nodeValue);
}

bool LMiPhotoLibraryIndex::pictureOf(const QString &key, const QVariantMap &record, const PathValidator &validatedPath,
                                     KeywordNames &keywordNames, Picture &picture)
{
    // One walk over the record instead of a search per key; keys of another
    // length than a wanted one are passed over at once.
    const QVariant *mediaType = nullptr;
    const QVariant *caption = nullptr;
    const QVariant *rating = nullptr;
    const QVariant *dates[3] = {};
    const QVariant *keywordIds = nullptr;
    const QVariant *imagePath = nullptr;
    const QVariant *thumbPath = nullptr;
    for (auto it = record.cbegin(); it != record.cend(); ++it) {
        const QString &recordKey = it.key();
        const QVariant *value = &it.value();
        switch (recordKey.size()) {
        case 6:
            if (recordKey == kRatingiPhotoLibraryIndex)
                rating = value;
            break;
        case 7:
            if (recordKey == kCaptioniPhotoLibraryIndex)
                caption = value;
            break;
        case 8:
            if (recordKey == kKeywords)
                keywordIds = value;
            break;
        case 9:
            if (recordKey == LMLibraryModel::MediaTypeKey)
                mediaType = value;
            else if (recordKey == kImagePath)
                imagePath = value;
            else if (recordKey == kThumbPath)
                thumbPath = value;
            break;
        default:
            if (recordKey == LMLibraryModel::DateAsTimerIntervalKey)
                dates[0] = value;
            else if (recordKey == LMLibraryModel::MetaModDateAsTimerIntervalKey)
                dates[1] = value;
            else if (recordKey == LMLibraryModel::ModDateAsTimerIntervalKey)
                dates[2] = value;
            break;
        }
    }
    if (!mediaType || textOf(*mediaType) != LMLibraryModel::MediaTypeImage)
        return false;
    if (caption)
        picture.values[Caption] = *caption;
    if (rating)
        picture.values[Rating] = *rating;
    if (imagePath)
        picture.values[ImagePath] = validatedPath(textOf(*imagePath));
    if (thumbPath)
        picture.values[ThumbPath] = validatedPath(textOf(*thumbPath));
    QVariant date;
    for (const QVariant *candidate : dates) {
        if (candidate && candidate->isValid()) {
            date = *candidate;
            break;
        }
    }
    picture.values[Date] = LMLibraryModel::dateFromTimerInterval(date);
    if (keywordIds) {
        const KeywordNames::Names &names = keywordNames.namesOf(*keywordIds);
        picture.values[Keywords] = names.list;
        picture.values[KeywordsString] = names.joined;
    }
    picture.values[ImageKey] = key;
    return true;
}

QVariantMap LMiPhotoLibraryIndex::recordOf(const Picture &picture, const QVariant &nodeValue)
{
    // Every record has the same keys: a copy of a map of them is made without
    // a key comparison or a rebalancing, and its values are then set in order.
    static const std::map<QString, QVariant> kShape = [] {
        std::map<QString, QVariant> shape;
        for (const QString *key : kFieldKeys)
            shape.emplace(*key, QVariant());
        shape.emplace(LMImageRecordNodeKey, QVariant());
        Q_ASSERT(std::equal(std::begin(kFieldKeys), std::end(kFieldKeys), shape.cbegin(),
                            [](const QString *key, const auto &entry) { return *key == entry.first; }));
        return shape;
    }();
    std::map<QString, QVariant> image = kShape;
    auto entry = image.begin();
    for (const QVariant &value : picture.values) {
        if (value.isValid())
            (entry++)->second = value;
        else
            entry = image.erase(entry);
    }
    entry->second = nodeValue;
    return QVariantMap(std::move(image));
}

LMiPhotoLibraryIndex::KeywordNames::KeywordNames(const QVariantMap &keywords)
    : m_keywords(keywords)
{
}

const LMiPhotoLibraryIndex::KeywordNames::Names &LMiPhotoLibraryIndex::KeywordNames::namesOf(const QVariant &ids)
{
    const QVariantList list = ids.toList();
    // The id texts are shared, not copied: the key costs one list.
    QStringList idTexts;
    idTexts.reserve(list.size());
    for (const QVariant &id : list)
        idTexts.append(textOf(id));
    const auto cached = m_cache.constFind(idTexts);
    if (cached != m_cache.constEnd())
        return cached.value();
    QStringList found;
    for (const QString &id : std::as_const(idTexts)) {
        const auto name = m_keywords.constFind(id);
        if (name != m_keywords.constEnd())
            found.append(name.value().toString());
    }
    // Both are left out of the record when no id is known.
    Names names;
    if (!found.isEmpty()) {
        names.joined = found.join(u',');
        names.list = found;
    }
    return m_cache.insert(idTexts, names).value();
}

void LMiPhotoLibraryIndex::prefetch(const Picture &picture)
{
    // A record shares the picture's texts, whose reference counts lie all
    // over the heap: asking for them a few records ahead lets the copies
    // find them in the cache instead of waiting for each in turn.
    for (const QVariant &value : picture.values) {
        const void *shared = nullptr;
        switch (value.typeId()) {
        case QMetaType::QString:
            shared = static_cast<const QString *>(value.constData())->constData();
            break;
        case QMetaType::QStringList:
            shared = static_cast<const QStringList *>(value.constData())->constData();
            break;
        default:
            continue;
        }
        // The count sits in the header just before the elements.
        __builtin_prefetch(static_cast<const char *>(shared) - 16, 1);
    }
}
