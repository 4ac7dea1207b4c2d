#pragma once

#include <QList>
#include <QVariant>
#include <QVariantList>

#include <optional>
#include <vector>

#include "browser/LMImageFilter.h"

// One record array per group (or per collected source node on input).
using LMImageGroups = QList<QVariantList>;

// The one sort, group and filter stage between the selected source nodes and
// every grid of the browser. It works lazily: a change flags what must be
// redone and the next question of finalImageArrays() does it; a new sort
// order or criterion alone re-sorts the existing groups in place. Main thread.
class LMImageSortController
{
public:
    // Sort criteria.
    static constexpr int SortNone = 10, SortCaption = 1, SortDate = 2, SortRating = 3, SortKeyword = 4;
    // Sort orders.
    static constexpr int Ascending = 11, Descending = 22;
    // Groupings.
    static constexpr int GroupByDay = 1, GroupPerNode = 3, GroupAll = 4, GroupByRating = 5;

    static LMImageSortController *sharedController();
    LMImageSortController() = default;

    // Nothing clears the input (the next reload collects again). Drops the
    // results and flags everything.
    void setImageArrays(const std::optional<LMImageGroups> &arrays, const QVariant &key);
    const std::optional<LMImageGroups> &imageArrays() const { return m_imageArrays; }
    // Runs whatever is flagged first.
    const LMImageGroups &finalImageArrays();
    // The cell index of each final group's first record, then the total count.
    const std::vector<int> &groupStarts();

    int sortOrder() const { return m_sortOrder; }
    void setSortOrder(int order);
    int sortCriteria() const { return m_sortCriteria; }
    void setSortCriteria(int criteria);
    int groupCriteria() const { return m_groupCriteria; }
    void setGroupCriteria(int grouping);
    const std::optional<LMImageFilter> &predicate() const { return m_predicate; }
    void setPredicate(const std::optional<LMImageFilter> &predicate);
    bool needsSorting() const { return m_needsSorting; }
    bool needsFiltering() const { return m_needsFiltering; }
    bool needsGrouping() const { return m_needsGrouping; }
    void sortAndGroupAndFilterIfNeeded();

    // The stage's comparison of two records: negative when a goes first.
    static int compare(const QVariantMap &a, const QVariantMap &b, int criteria, int order);
    // A stable sort; criterion 10 keeps the order.
    static void sortArray(QVariantList &records, int criteria, int order);
    // The index of the first array holding a library's album of all its pictures; -1 for none.
    static int masterArrayIn(const LMImageGroups &arrays);
    static LMImageGroups deepCopyArrayWithGrouping(const LMImageGroups &arrays, int grouping);
    // The local calendar day a record's group by day stands for; undated
    // records count as 1970-01-01.
    static QDate dayOfRecord(const QVariantMap &record);

private:
    bool m_needsSorting = true;
    bool m_needsFiltering = false;
    bool m_needsGrouping = true;
    QVariant m_currentKey;
    std::optional<LMImageGroups> m_imageArrays;
    std::optional<LMImageGroups> m_finalImageArrays;
    std::optional<LMImageGroups> m_groupedImageArrays;
    int m_sortOrder = Ascending;
    int m_sortCriteria = SortNone;
    std::optional<LMImageFilter> m_predicate;
    int m_groupCriteria = GroupPerNode;
    std::vector<int> m_groupStarts{0};
};
