#include "images/LMiPhotoLibraryIndex.h"

#include "images/LMImageProvider.h"
#include "images/LMLibraryModel.h"
#include "images/LMiPhotoModel.h"
#include "images/LMiPhotoNode.h"

#include <QFuture>
#include <QStringList>
#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <map>

namespace {
const QString kThumbPath = QStringLiteral("ThumbPath");
const QString kImagePath = QStringLiteral("ImagePath");
const QString kCaption = QStringLiteral("Caption");
const QString kRating = QStringLiteral("Rating");
const QString kKeywords = QStringLiteral("Keywords");

// Below this many pictures a thread would cost more than it saves.
constexpr qsizetype kSliceSize = 4096;

qsizetype sliceCount(qsizetype count)
{
    return std::max<qsizetype>(1, (count + kSliceSize - 1) / kSliceSize);
}

// Runs work(begin, end) over [0, count) in slices of kSliceSize on the
// global thread pool, and meanwhile alongside() on this thread, and waits for
// both; a count of one slice stays on this thread.
void inSlices(qsizetype count, const std::function<void(qsizetype, qsizetype)> &work,
              const std::function<void()> &alongside = {})
{
    if (count <= kSliceSize) {
        work(0, count);
        if (alongside)
            alongside();
        return;
    }
    QList<qsizetype> starts;
    for (qsizetype start = 0; start < count; start += kSliceSize)
        starts.append(start);
    const auto slice = [&](qsizetype start) { work(start, std::min(count, start + kSliceSize)); };
    if (!alongside) {
        QtConcurrent::blockingMap(starts, slice);
        return;
    }
    QFuture<void> slices = QtConcurrent::map(starts, slice);
    alongside();
    slices.waitForFinished();
}

// Entries by the text of their id; the first of an id wins.
QHash<QString, QVariantMap> entriesById(const QVariantList &entries, const QString &idKey)
{
    QHash<QString, QVariantMap> byId;
    byId.reserve(entries.size());
    for (const QVariant &value : entries) {
        const QVariantMap entry = value.toMap();
        const QString id = entry.value(idKey).toString();
        if (!byId.contains(id))
            byId.insert(id, entry);
    }
    return byId;
}
} // namespace

LMiPhotoLibraryIndex::LMiPhotoLibraryIndex(const QVariantMap &plist, PathValidator validatedPath)
    : m_rolls(entriesById(plist.value(LMiPhotoModel::ListOfRollsKey).toList(), LMiPhotoNode::RollIdKey))
    , m_albums(entriesById(plist.value(LMLibraryModel::ListOfAlbumsKey).toList(), LMLibraryModel::AlbumIdKey))
{
    const QVariantMap pictures = LMiPhotoModel::photoDictionary(plist);
    const QVariantMap keywords = LMiPhotoModel::keywordsFromDictionary(plist);
    std::vector<std::pair<const QString *, const QVariant *>> records;
    records.reserve(size_t(pictures.size()));
    for (auto it = pictures.cbegin(); it != pictures.cend(); ++it)
        records.emplace_back(&it.key(), &it.value());
    m_pictures.resize(records.size());
    m_firstUse.reset(new std::once_flag[records.size()]);
    // The library's records stay unchanged meanwhile: each slice reads its own
    // pictures and writes only their entries, while this thread files their keys.
    inSlices(
        qsizetype(records.size()),
        [&](qsizetype begin, qsizetype end) {
            for (qsizetype i = begin; i < end; ++i) {
                const QVariantMap record = records[size_t(i)].second->toMap();
                Picture &picture = m_pictures[size_t(i)];
                picture.key = *records[size_t(i)].first;
                picture.isImage = isImage(record);
                if (picture.isImage)
                    picture.record = recordWithoutNode(picture.key, record, keywords, validatedPath);
            }
        },
        [&] {
            m_pictureIndex.reserve(qsizetype(records.size()));
            for (size_t i = 0; i < records.size(); ++i)
                m_pictureIndex.insert(*records[i].first, qsizetype(i));
        });
}

const QVariantMap *LMiPhotoLibraryIndex::entry(bool event, const QString &id) const
{
    const QHash<QString, QVariantMap> &entries = event ? m_rolls : m_albums;
    const auto found = entries.constFind(id);
    return found == entries.constEnd() ? nullptr : &found.value();
}

QVariantMap LMiPhotoLibraryIndex::imageRecord(const QString &key, const QVariant &nodeValue) const
{
    const auto found = m_pictureIndex.constFind(key);
    if (found == m_pictureIndex.constEnd())
        return {};
    Picture &picture = m_pictures[size_t(found.value())];
    if (!picture.isImage)
        return {};
    bool first = false;
    std::call_once(m_firstUse[size_t(found.value())], [&] {
        picture.record.insert(LMImageRecordNodeKey, nodeValue);
        first = true;
    });
    if (first)
        return picture.record;
    // A copy of a whole record takes no key comparisons, and its node is
    // replaced in place.
    QVariantMap image = picture.record;
    image.insert(LMImageRecordNodeKey, nodeValue);
    return image;
}

QVariantList LMiPhotoLibraryIndex::imageRecords(const QVariantList &keys, const QVariant &nodeValue) const
{
    std::vector<QVariantList> slices(size_t(sliceCount(keys.size())));
    inSlices(keys.size(), [&](qsizetype begin, qsizetype end) {
        QVariantList &images = slices[size_t(begin / kSliceSize)];
        images.reserve(end - begin);
        for (qsizetype i = begin; i < end; ++i) {
            const QVariant &key = keys.at(i);
            // Picture keys are texts: looked up without a copy.
            QVariantMap image = key.typeId() == QMetaType::QString
                ? imageRecord(*static_cast<const QString *>(key.constData()), nodeValue)
                : imageRecord(key.toString(), nodeValue);
            if (!image.isEmpty())
                images.emplaceBack(std::move(image));
        }
    });
    if (slices.size() == 1)
        return std::move(slices.front());
    QVariantList images;
    images.reserve(keys.size());
    for (QVariantList &slice : slices)
        images.append(std::move(slice));
    return images;
}

QVariantMap LMiPhotoLibraryIndex::imageRecord(const QString &key, const QVariantMap &record,
                                              const QVariantMap &keywords, const PathValidator &validatedPath,
                                              const QVariant &nodeValue)
{
    if (!isImage(record))
        return {};
    QVariantMap image = recordWithoutNode(key, record, keywords, validatedPath);
    image.insert(LMImageRecordNodeKey, nodeValue);
    return image;
}

bool LMiPhotoLibraryIndex::isImage(const QVariantMap &record)
{
    return record.value(LMLibraryModel::MediaTypeKey).toString() == LMLibraryModel::MediaTypeImage;
}

QVariantMap LMiPhotoLibraryIndex::recordWithoutNode(const QString &key, const QVariantMap &record,
                                                    const QVariantMap &keywords, const PathValidator &validatedPath)
{
    // One walk over the record instead of a search per key.
    const QVariant *caption = nullptr;
    const QVariant *dates[3] = {};
    const QVariant *imagePath = nullptr;
    const QVariant *keywordIds = nullptr;
    const QVariant *rating = nullptr;
    const QVariant *thumbPath = nullptr;
    for (auto it = record.cbegin(); it != record.cend(); ++it) {
        const QString &recordKey = it.key();
        if (recordKey == kCaption)
            caption = &it.value();
        else if (recordKey == LMLibraryModel::DateAsTimerIntervalKey)
            dates[0] = &it.value();
        else if (recordKey == LMLibraryModel::MetaModDateAsTimerIntervalKey)
            dates[1] = &it.value();
        else if (recordKey == LMLibraryModel::ModDateAsTimerIntervalKey)
            dates[2] = &it.value();
        else if (recordKey == kImagePath)
            imagePath = &it.value();
        else if (recordKey == kKeywords)
            keywordIds = &it.value();
        else if (recordKey == kRating)
            rating = &it.value();
        else if (recordKey == kThumbPath)
            thumbPath = &it.value();
    }
    QVariant date;
    for (const QVariant *candidate : dates) {
        if (candidate && candidate->isValid()) {
            date = *candidate;
            break;
        }
    }
    QStringList names;
    if (keywordIds) {
        for (const QVariant &id : keywordIds->toList()) {
            const auto name = keywords.constFind(id.toString());
            if (name != keywords.constEnd())
                names.append(name.value().toString());
        }
    }
    // Added in the keys' sorted order, so each one goes to the end without a search.
    std::map<QString, QVariant> image;
    const auto append = [&image](const QString &imageKey, const QVariant &value) {
        image.emplace_hint(image.end(), imageKey, value);
    };
    if (caption)
        append(LMImageRecordCaptionKey, *caption);
    append(LMImageRecordDateKey, LMLibraryModel::dateFromTimerInterval(date));
    if (imagePath)
        append(LMImageRecordImagePathKey, validatedPath(imagePath->toString()));
    if (!names.isEmpty()) {
        append(LMImageRecordKeywordsKey, names);
        append(LMImageRecordKeywordsStringKey, names.join(u','));
    }
    if (rating)
        append(LMImageRecordRatingKey, *rating);
    if (thumbPath)
        append(LMImageRecordThumbPathKey, validatedPath(thumbPath->toString()));
    append(LMImageRecordImageKeyKey, key);
    return QVariantMap(std::move(image));
}
