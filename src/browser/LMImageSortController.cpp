/*
 * Turns the collected record arrays into the ordered groups that finalImageArrays() hands out,
 * running grouping first, then filtering, then sorting. The setters just store a value and raise a
 * flag; sortAndGroupAndFilterIfNeeded() later does the work and clears all three flags together.
 * Two results are kept: the grouped arrays, untouched by later stages, and the final arrays made
 * from them. A changed filter or a return to unsorted order therefore starts again from the
 * grouped arrays without grouping again. The helpers below take sort keys out of the records once
 * and sort pairs of key and position.
 */
#include "browser/LMImageSortController.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QSet>

#include <algorithm>
#include <limits>
#include <optional>
#include <vector>

#include "helpers/LMLog.h"
#include "images/LMImageNode.h"
#include "images/LMImageProvider.h"

namespace {
// A criterion that neither this nor sortsByText accepts, such as SortNone, makes sortArray leave
// the list alone and compare return 0.
bool sortsByNumber(int criteria)
{
    return criteria == LMImageSortController::SortDate || criteria == LMImageSortController::SortRating;
}

bool sortsByText(int criteria)
{
    return criteria == LMImageSortController::SortCaption || criteria == LMImageSortController::SortKeyword;
}

// The capture time in milliseconds, 0 for none.
qint64 msecsOf(const QVariantMap &record)
{
    // An undated record yields 0 and so sorts like one taken at the start of 1970. Grouping by day
    // uses the same key.
    const QDateTime date = record.value(LMImageRecordDateKey).toDateTime();
    return date.isValid() ? date.toMSecsSinceEpoch() : 0;
}

// Whole seconds: pictures less than a second apart count as taken together.
qint64 numberOf(const QVariantMap &record, int criteria)
{
    // The division drops the fraction: 1000 ms and 1999 ms both give 1 and tie, while 2000 ms
    // gives 2. A missing rating reads as 0.
    return criteria == LMImageSortController::SortDate ? msecsOf(record) / 1000
                                                       : record.value(LMImageRecordRatingKey).toInt();
}

QString textOf(const QVariantMap &record, int criteria)
{
    if (criteria == LMImageSortController::SortCaption)
        return record.value(LMImageRecordCaptionKey).toString();
    // The first keyword alone decides the place. Records without keywords get an empty text, which
    // sorts before any other when ascending.
    const QStringList keywords = record.value(LMImageRecordKeywordsKey).toStringList();
    return keywords.isEmpty() ? QString() : keywords.first();
}

template <typename Key>
void sortStably(std::vector<std::pair<Key, qsizetype>> &keyed, bool descending)
{
    std::stable_sort(keyed.begin(), keyed.end(), [descending](const auto &a, const auto &b) {
        // Descending swaps the operands rather than reversing an ascending result, so records with
        // equal keys keep their earlier order in both directions. Both comparisons are strict, as
        // std::stable_sort requires.
        return descending ? b.first < a.first : a.first < b.first;
    });
}

// Sorts records stably by keys taken out once, with their positions:
// comparing keys through the records costs a map lookup each.
template <typename Key>
void sortByKeys(QVariantList &records, std::vector<std::pair<Key, qsizetype>> &keyed, bool descending)
{
    sortStably(keyed, descending);
    QVariantList sorted;
    sorted.reserve(records.size());
    // A list nobody shares gives its records up without touching their counts.
    if (records.isDetached()) {
        // Each position occurs once in keyed, so no record is moved from twice. On a shared list
        // the non-const operator[] would first copy the whole list, which is why the other branch
        // reads through at().
        for (const auto &entry : keyed)
            sorted.append(std::move(records[entry.second]));
    } else {
        for (const auto &entry : keyed)
            sorted.append(records.at(entry.second));
    }
    records = std::move(sorted);
}

// The records sorted stably by their numbers and split where groupOf, asked
// with each (number, position), changes: the keys are taken out once for both.
template <typename GroupOf>
LMImageGroups sortedAndSplit(const QVariantList &records, std::vector<std::pair<qint64, qsizetype>> &keyed,
                             bool descending, GroupOf groupOf)
{
    // The split below compares neighbours only, so the sort has to bring all records of one group
    // together. A group value that came back later in the order would open a second group.
    sortStably(keyed, descending);
    LMImageGroups groups;
    // The call inside decltype is never evaluated, so an empty keyed is fine here and gives no
    // groups. The optional starts empty so that the first record always opens a group.
    std::optional<decltype(groupOf(keyed.front()))> current;
    for (const auto &entry : keyed) {
        auto group = groupOf(entry);
        if (!current || *current != group) {
            groups.append(QVariantList());
            current = std::move(group);
        }
        groups.last().append(records.at(entry.second));
    }
    return groups;
}

// Walks the arrays in order, so a picture found in several of them keeps the place and record of
// its first appearance. Records without a path share the empty string and count as duplicates of
// one another.
QVariantList mergedWithoutDuplicates(const LMImageGroups &arrays)
{
    qsizetype count = 0;
    for (const QVariantList &array : arrays)
        count += array.size();
    LMLogDebug("remove duplicates from %d", int(count));
    QElapsedTimer timer;
    timer.start();
    // The first record of each path stays.
    QSet<QString> seen;
    // The total before removal is an upper bound, so neither container has to grow during the
    // loop.
    seen.reserve(count);
    QVariantList unique;
    unique.reserve(count);
    for (const QVariantList &array : arrays) {
        for (const QVariant &record : array) {
            const QString path = record.toMap().value(LMImageRecordImagePathKey).toString();
            if (!seen.contains(path)) {
                seen.insert(path);
                unique.append(record);
            }
        }
    }
    LMLogWarn("%s: %s took %.2fs", "_deepCopyArrayWithGrouping", "filterDuplicates", timer.elapsed() / 1000.0);
    return unique;
}

// The local day of times in ascending order, converting to local time only
// when a time leaves the day of the one before.
class LocalDays
{
public:
    QDate dayOf(qint64 msecs)
    {
        // The cached day covers m_start up to but not including m_end. Both bounds are tested, so
        // a time earlier than the last one still gets the right day; ascending input merely saves
        // conversions. Times of 23:00 and 23:30 share one conversion, and 00:10 after them causes
        // the next.
        if (!m_day.isValid() || msecs < m_start || msecs >= m_end) {
            m_day = QDateTime::fromMSecsSinceEpoch(msecs, Qt::LocalTime).date();
            m_start = QDateTime(m_day, QTime(0, 0), Qt::LocalTime).toMSecsSinceEpoch();
            // The end is the start of the next calendar day rather than 24 hours later, because
            // days on which the clocks change are shorter or longer.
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

// Both results go at once, so references handed out earlier by finalImageArrays() must not be used
// after this call.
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
    // The returned reference points into the controller, and its contents change when a later
    // query redoes the work.
    return m_finalImageArrays ? *m_finalImageArrays : none;
}

const std::vector<int> &LMImageSortController::groupStarts()
{
    sortAndGroupAndFilterIfNeeded();
    return m_groupStarts;
}

void LMImageSortController::setSortOrder(int order)
{
    // Setting the value already in force raises no flag, so the existing result stays in use. The
    // other setters work the same way.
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
        // Grouping is not flagged: the grouped arrays hold the unfiltered records, and filtering
        // starts again from them.
        m_needsFiltering = true;
    }
}

void LMImageSortController::sortAndGroupAndFilterIfNeeded()
{
    if (!m_needsSorting && !m_needsFiltering && !m_needsGrouping)
        return;
    QElapsedTimer timer;
    timer.start();
    // 1. Say what is to be done.
    if (m_needsSorting)
        LMLogDebug("sort images :: criteria %d, order %d", m_sortCriteria, m_sortOrder);
    if (m_needsFiltering)
        LMLogDebug("filter images :: predicate %@", m_predicate ? m_predicate->description() : QString());
    if (m_needsGrouping)
        LMLogDebug("group images :: criteria %d", m_groupCriteria);
    // 2. Group afresh where needed.
    const bool restoreOrder = m_needsSorting && m_sortCriteria == SortNone;
    // Filtering removes records and sorting loses the original order, so neither can be undone on
    // the final arrays. A new filter or a switch to SortNone therefore begins with a fresh copy of
    // the grouped ones. When only another criterion or order is set, the present groups are sorted
    // again, and ties keep the order of the previous sort.
    if (m_needsGrouping || m_needsFiltering || restoreOrder || !m_finalImageArrays || !m_groupedImageArrays) {
        if (m_needsGrouping || !m_groupedImageArrays)
            m_groupedImageArrays = deepCopyArrayWithGrouping(m_imageArrays.value_or(LMImageGroups()), m_groupCriteria);
        // Shared: filtering and sorting make lists of their own, leaving the grouped input alone.
        m_finalImageArrays = *m_groupedImageArrays;
        // The fresh copy is neither filtered nor sorted, so both steps must run even if just one
        // was flagged. restoreOrder was worked out before this and keeps its value.
        m_needsFiltering = m_needsSorting = true;
    }
    // 3. Filter and sort each group.
    for (QVariantList &group : *m_finalImageArrays) {
        if (m_needsFiltering && m_predicate) {
            QVariantList kept;
            for (const QVariant &record : std::as_const(group)) {
                if (m_predicate->matches(record.toMap()))
                    kept.append(record);
            }
            // Groups left empty by the filter stay in the list, so group indexes still match those
            // of the grouped arrays.
            group = kept;
        }
        if (!restoreOrder)
            sortArray(group, m_sortCriteria, m_sortOrder);
    }
    // Running totals with one entry more than there are groups: sizes 3, 0 and 2 give 0, 3, 3, 5.
    // An empty group shows as two equal neighbours, and no groups leave just the 0.
    m_groupStarts.assign(1, 0);
    for (const QVariantList &group : std::as_const(*m_finalImageArrays))
        m_groupStarts.push_back(m_groupStarts.back() + int(group.size()));
    // 4. Everything is up to date.
    m_needsSorting = m_needsFiltering = m_needsGrouping = false;
    LMLogWarn("%s: %s took %.2fs", "sortAndGroupAndFilterIfNeeded", "sortAndGroupAndFilterIfNeeded",
              timer.elapsed() / 1000.0);
}

// Uses the same keys as sortArray, so both agree on the order. Text is compared by character code,
// which puts "Z" before "a". An order other than Descending counts as ascending.
int LMImageSortController::compare(const QVariantMap &a, const QVariantMap &b, int criteria, int order)
{
    int result = 0;
    if (sortsByNumber(criteria)) {
        const qint64 x = numberOf(a, criteria);
        const qint64 y = numberOf(b, criteria);
        result = x < y ? -1 : (x > y ? 1 : 0);
    } else if (sortsByText(criteria)) {
        result = QString::compare(textOf(a, criteria), textOf(b, criteria), Qt::CaseSensitive);
    }
    return order == Descending ? -result : result;
}

void LMImageSortController::sortArray(QVariantList &records, int criteria, int order)
{
    const bool descending = order == Descending;
    if (sortsByNumber(criteria)) {
        std::vector<std::pair<qint64, qsizetype>> keyed;
        keyed.reserve(size_t(records.size()));
        // The position stored with each key is the link back to the record, since only the pairs
        // are moved during the sort.
        for (qsizetype i = 0; i < records.size(); ++i)
            keyed.emplace_back(numberOf(records.at(i).toMap(), criteria), i);
        sortByKeys(records, keyed, descending);
    } else if (sortsByText(criteria)) {
        std::vector<std::pair<QString, qsizetype>> keyed;
        keyed.reserve(size_t(records.size()));
        for (qsizetype i = 0; i < records.size(); ++i)
            keyed.emplace_back(textOf(records.at(i).toMap(), criteria), i);
        sortByKeys(records, keyed, descending);
    }
}

int LMImageSortController::masterArrayIn(const LMImageGroups &arrays)
{
    // The first record of each array speaks for the whole array; empty arrays and records without
    // a node are passed over.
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

// GroupPerNode keeps the input arrays, empty ones included. The other groupings work on one merged
// list: the master array alone if there is one, otherwise all arrays without duplicates. A
// grouping not named here ends up as a single group.
LMImageGroups LMImageSortController::deepCopyArrayWithGrouping(const LMImageGroups &arrays, int grouping)
{
    // 1. One group per node stays.
    if (grouping == GroupPerNode)
        return arrays;
    // 2. Merge the lists.
    const int master = masterArrayIn(arrays);
    QVariantList merged = master >= 0 ? arrays.at(master) : mergedWithoutDuplicates(arrays);
    // 3. The day a title shows: the local calendar day.
    if (grouping == GroupByDay) {
        // Marks undated records in times, because their sort key 0 is also what a valid time in
        // the first second of 1970 gives.
        constexpr qint64 kUndated = std::numeric_limits<qint64>::min();
        std::vector<std::pair<qint64, qsizetype>> keyed;
        std::vector<qint64> times;
        keyed.reserve(size_t(merged.size()));
        times.reserve(size_t(merged.size()));
        for (qsizetype i = 0; i < merged.size(); ++i) {
            const QDateTime date = merged.at(i).toMap().value(LMImageRecordDateKey).toDateTime();
            const qint64 msecs = date.isValid() ? date.toMSecsSinceEpoch() : 0;
            keyed.emplace_back(msecs / 1000, i);
            times.push_back(date.isValid() ? msecs : kUndated);
        }
        LocalDays days;
        // Sorted by whole seconds, but the day comes from the full milliseconds, looked up by the
        // record's original position.
        return sortedAndSplit(merged, keyed, false, [&](const std::pair<qint64, qsizetype> &entry) {
            const qint64 msecs = times[size_t(entry.second)];
            return msecs == kUndated ? QDate(1970, 1, 1) : days.dayOf(msecs);
        });
    }
    // 4. Group by rating.
    if (grouping == GroupByRating) {
        std::vector<std::pair<qint64, qsizetype>> keyed;
        keyed.reserve(size_t(merged.size()));
        for (qsizetype i = 0; i < merged.size(); ++i)
            keyed.emplace_back(merged.at(i).toMap().value(LMImageRecordRatingKey).toInt(), i);
        // Highest rating first: ratings 3, 5, 3, 0 give the groups 5, then 3 with both records in
        // merged order, then 0.
        return sortedAndSplit(merged, keyed, true, [](const std::pair<qint64, qsizetype> &entry) { return entry.first; });
    }
    // 5. Hand back one group.
    return merged.isEmpty() ? LMImageGroups() : LMImageGroups{merged};
}
