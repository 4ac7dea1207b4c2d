#include "browser/LMImageSortController.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QSet>

#include <algorithm>
#include <numeric>
#include <vector>

#include "helpers/LMLog.h"
#include "images/LMImageNode.h"
#include "images/LMImageProvider.h"

namespace {
// What one record is compared by, taken out once per sort.
struct SortKey
{
    qint64 number = 0;
    QString text;
};

SortKey keyOf(const QVariantMap &record, int criteria)
{
    switch (criteria) {
    case LMImageSortController::SortCaption:
        return {0, record.value(LMImageRecordCaptionKey).toString()};
    case LMImageSortController::SortDate: {
        const QDateTime date = record.value(LMImageRecordDateKey).toDateTime();
        // Whole seconds: pictures less than a second apart count as taken together.
        return {date.isValid() ? date.toMSecsSinceEpoch() / 1000 : 0, {}};
    }
    case LMImageSortController::SortRating:
        return {record.value(LMImageRecordRatingKey).toInt(), {}};
    case LMImageSortController::SortKeyword: {
        const QStringList keywords = record.value(LMImageRecordKeywordsKey).toStringList();
        return {0, keywords.isEmpty() ? QString() : keywords.first()};
    }
    default:
        return {};
    }
}

int compareKeys(const SortKey &a, const SortKey &b, int criteria)
{
    if (criteria == LMImageSortController::SortCaption || criteria == LMImageSortController::SortKeyword)
        return QString::compare(a.text, b.text, Qt::CaseSensitive);
    if (criteria == LMImageSortController::SortDate || criteria == LMImageSortController::SortRating)
        return a.number < b.number ? -1 : (a.number > b.number ? 1 : 0);
    return 0;
}

LMImageGroups deepCopy(const LMImageGroups &arrays)
{
    // Each group its own list, so that filtering and sorting leave the grouped input alone.
    LMImageGroups copy;
    copy.reserve(arrays.size());
    for (const QVariantList &group : arrays)
        copy.append(QVariantList(group.cbegin(), group.cend()));
    return copy;
}

QVariantList mergedWithoutDuplicates(const LMImageGroups &arrays)
{
    QVariantList merged;
    for (const QVariantList &array : arrays)
        merged += array;
    LMLogDebug("remove duplicates from %d", int(merged.size()));
    QElapsedTimer timer;
    timer.start();
    // The first record of each path stays.
    QSet<QString> seen;
    seen.reserve(merged.size());
    QVariantList unique;
    unique.reserve(merged.size());
    for (const QVariant &record : std::as_const(merged)) {
        const QString path = record.toMap().value(LMImageRecordImagePathKey).toString();
        if (!seen.contains(path)) {
            seen.insert(path);
            unique.append(record);
        }
    }
    LMLogWarn("%s: %s took %.2fs", "_deepCopyArrayWithGrouping", "filterDuplicates", timer.elapsed() / 1000.0);
    return unique;
}

// Splits sorted records where key changes.
template <typename Key>
LMImageGroups splitWhereChanged(const QVariantList &records, Key key)
{
    LMImageGroups groups;
    std::optional<decltype(key(QVariantMap()))> groupKey;
    for (const QVariant &value : records) {
        auto current = key(value.toMap());
        if (!groupKey || *groupKey != current) {
            groups.append(QVariantList());
            groupKey = std::move(current);
        }
        groups.last().append(value);
    }
    return groups;
}

// The local day of records in date order, converting to local time only when
// a record leaves the day of the one before.
class LocalDays
{
public:
    QDate dayOf(const QVariantMap &record)
    {
        const QDateTime date = record.value(LMImageRecordDateKey).toDateTime();
        if (!date.isValid())
            return LMImageSortController::dayOfRecord(record);
        const qint64 ms = date.toMSecsSinceEpoch();
        if (!m_day.isValid() || ms < m_start || ms >= m_end) {
            m_day = date.toLocalTime().date();
            m_start = QDateTime(m_day, QTime(0, 0), Qt::LocalTime).toMSecsSinceEpoch();
            m_end = QDateTime(m_day.addDays(1), QTime(0, 0), Qt::LocalTime).toMSecsSinceEpoch();
        }
        return m_day;
    }

private:
    QDate m_day;
    qint64 m_start = 0;
    qint64 m_end = 0;
};
} // namespace

LMImageSortController *LMImageSortController::sharedController()
{
    static LMImageSortController controller;
    return &controller;
}

void LMImageSortController::setImageArrays(const std::optional<LMImageGroups> &arrays, const QVariant &key)
{
    m_finalImageArrays.reset();
    m_groupedImageArrays.reset();
    m_groupStarts = {0};
    m_imageArrays = arrays;
    m_currentKey = key;
    m_needsSorting = m_needsFiltering = m_needsGrouping = true;
}

const LMImageGroups &LMImageSortController::finalImageArrays()
{
    static const LMImageGroups none;
    sortAndGroupAndFilterIfNeeded();
    return m_finalImageArrays ? *m_finalImageArrays : none;
}

const std::vector<int> &LMImageSortController::groupStarts()
{
    sortAndGroupAndFilterIfNeeded();
    return m_groupStarts;
}

void LMImageSortController::setSortOrder(int order)
{
    if (order != m_sortOrder) {
        m_sortOrder = order;
        m_needsSorting = true;
    }
}

void LMImageSortController::setSortCriteria(int criteria)
{
    if (criteria != m_sortCriteria) {
        m_sortCriteria = criteria;
        m_needsSorting = true;
    }
}

void LMImageSortController::setGroupCriteria(int grouping)
{
    if (grouping != m_groupCriteria) {
        m_groupCriteria = grouping;
        m_needsGrouping = true;
    }
}

void LMImageSortController::setPredicate(const std::optional<LMImageFilter> &predicate)
{
    if (predicate != m_predicate) {
        m_predicate = predicate;
        m_needsFiltering = true;
    }
}

void LMImageSortController::sortAndGroupAndFilterIfNeeded()
{
    if (!m_needsSorting && !m_needsFiltering && !m_needsGrouping)
        return;
    QElapsedTimer timer;
    timer.start();
    // 1.
    if (m_needsSorting)
        LMLogDebug("sort images :: criteria %d, order %d", m_sortCriteria, m_sortOrder);
    if (m_needsFiltering)
        LMLogDebug("filter images :: predicate %@", m_predicate ? m_predicate->description() : QString());
    if (m_needsGrouping)
        LMLogDebug("group images :: criteria %d", m_groupCriteria);
    // 2.
    const bool restoreOrder = m_needsSorting && m_sortCriteria == SortNone;
    if (m_needsGrouping || m_needsFiltering || restoreOrder || !m_finalImageArrays || !m_groupedImageArrays) {
        if (m_needsGrouping || !m_groupedImageArrays)
            m_groupedImageArrays = deepCopyArrayWithGrouping(m_imageArrays.value_or(LMImageGroups()), m_groupCriteria);
        m_finalImageArrays = deepCopy(*m_groupedImageArrays);
        m_needsFiltering = m_needsSorting = true;
    }
    // 3.
    for (QVariantList &group : *m_finalImageArrays) {
        if (m_needsFiltering && m_predicate) {
            QVariantList kept;
            for (const QVariant &record : std::as_const(group)) {
                if (m_predicate->matches(record.toMap()))
                    kept.append(record);
            }
            group = kept;
        }
        if (!restoreOrder)
            sortArray(group, m_sortCriteria, m_sortOrder);
    }
    m_groupStarts.assign(1, 0);
    for (const QVariantList &group : std::as_const(*m_finalImageArrays))
        m_groupStarts.push_back(m_groupStarts.back() + int(group.size()));
    // 4.
    m_needsSorting = m_needsFiltering = m_needsGrouping = false;
    LMLogWarn("%s: %s took %.2fs", "sortAndGroupAndFilterIfNeeded", "sortAndGroupAndFilterIfNeeded",
              timer.elapsed() / 1000.0);
}

int LMImageSortController::compare(const QVariantMap &a, const QVariantMap &b, int criteria, int order)
{
    const int result = compareKeys(keyOf(a, criteria), keyOf(b, criteria), criteria);
    return order == Descending ? -result : result;
}

void LMImageSortController::sortArray(QVariantList &records, int criteria, int order)
{
    if (criteria != SortCaption && criteria != SortDate && criteria != SortRating && criteria != SortKeyword)
        return;
    std::vector<SortKey> keys;
    keys.reserve(records.size());
    for (const QVariant &record : std::as_const(records))
        keys.push_back(keyOf(record.toMap(), criteria));
    std::vector<qsizetype> indexes(records.size());
    std::iota(indexes.begin(), indexes.end(), 0);
    const bool descending = order == Descending;
    std::stable_sort(indexes.begin(), indexes.end(), [&](qsizetype a, qsizetype b) {
        const int result = compareKeys(keys[a], keys[b], criteria);
        return descending ? result > 0 : result < 0;
    });
    QVariantList sorted;
    sorted.reserve(records.size());
    for (qsizetype index : indexes)
        sorted.append(records.at(index));
    records = sorted;
}

int LMImageSortController::masterArrayIn(const LMImageGroups &arrays)
{
    for (qsizetype i = 0; i < arrays.size(); ++i) {
        if (arrays[i].isEmpty())
            continue;
        const LMImageNode::Ptr node = LMImageNode::nodeFromVariant(arrays[i].first().toMap().value(LMImageRecordNodeKey));
        if (node && node->attributeForKey(LMNodeMasterKey).toBool())
            return int(i);
    }
    return -1;
}

QDate LMImageSortController::dayOfRecord(const QVariantMap &record)
{
    const QDateTime date = record.value(LMImageRecordDateKey).toDateTime();
    return date.isValid() ? date.toLocalTime().date() : QDate(1970, 1, 1);
}

LMImageGroups LMImageSortController::deepCopyArrayWithGrouping(const LMImageGroups &arrays, int grouping)
{
    // 1.
    if (grouping == GroupPerNode)
        return deepCopy(arrays);
    // 2.
    const int master = masterArrayIn(arrays);
    QVariantList merged = master >= 0 ? arrays.at(master) : mergedWithoutDuplicates(arrays);
    // 3. The day a title shows: the local calendar day.
    if (grouping == GroupByDay) {
        sortArray(merged, SortDate, Ascending);
        LocalDays days;
        return splitWhereChanged(merged, [&days](const QVariantMap &record) { return days.dayOf(record); });
    }
    // 4.
    if (grouping == GroupByRating) {
        sortArray(merged, SortRating, Descending);
        return splitWhereChanged(merged, [](const QVariantMap &record) {
            return record.value(LMImageRecordRatingKey).toInt();
        });
    }
    // 5.
    return merged.isEmpty() ? LMImageGroups() : LMImageGroups{merged};
}
