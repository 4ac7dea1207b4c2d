/*
 * Turns a search into patterns once and then tests image records against them. textFilter() and
 * ratingFilter() build the filter and answer nothing when there is nothing to search for.
 * matches() then takes one of two paths: it compares the rating, or runs the stored patterns
 * through wildcardMatch(). Patterns are folded when built, so a test folds only the record's side.
 */
#include "browser/LMImageFilter.h"

#include "platform/Format.h"

#include <algorithm>

namespace {
const QString kKeywordsStringKey = QStringLiteral("KeywordsString");
const QString kCaptionKey = QStringLiteral("Caption");
const QString kCommentKey = QStringLiteral("Comment");
const QString kRatingKeyImageFilter = QStringLiteral("Rating");

// Greedy matching with one back-track point: linear for patterns without
// "*", and never worse than value length times pattern length.
QString containsPattern(const QString &text)
{
    // The outer stars make a match of the whole value act as a search inside it: "Cat" becomes
    // "*cat*".
    return u'*' + text.toCaseFolded() + u'*';
}

// The pattern is case-folded already; the value is folded one character at a
// time, which spares a folded copy of every caption, comment and keyword
// string the filter looks at.
bool wildcardMatch(QStringView value, const QString &pattern)
{
    qsizetype v = 0, p = 0, starP = -1, starV = 0;
    while (v < value.size()) {
        if (p < pattern.size() && (pattern[p] == u'?' || pattern[p] == value[v].toCaseFolded())) {
            ++v;
            ++p;
        } else if (p < pattern.size() && pattern[p] == u'*') {
            starP = p++;
            starV = v;
        } else if (starP >= 0) {
            // A mismatch lets the latest star take one more character and tries again behind it.
            // With "*ab*" on "aab", "b" fails at the second "a", so the star takes the first "a"
            // and "ab" then fits.
            p = starP + 1;
            v = ++starV;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == u'*')
        ++p;
    return p == pattern.size();
}
// Characters beyond the basic plane fold only as a whole string.
bool foldedMatch(const QString &value, const QString &pattern)
{
    const bool basic = std::none_of(value.cbegin(), value.cend(), [](QChar c) { return c.isSurrogate(); });
    return basic ? wildcardMatch(value, pattern) : wildcardMatch(value.toCaseFolded(), pattern);
}

} // namespace

std::optional<LMImageFilter> LMImageFilter::textFilter(const QString &text)
{
    if (text.trimmed().isEmpty())
        return std::nullopt;
    LMImageFilter filter;
    filter.m_text = text;
    filter.m_textPattern = containsPattern(text);
    for (const QString &piece : text.split(u',')) {
        const QString term = piece.trimmed();
        // Skipping blank pieces lets "sea,,sun" give two terms. A text of commas alone gives none
        // and leaves only caption and comment to search.
        if (!term.isEmpty()) {
            filter.m_terms << term;
            filter.m_termPatterns << containsPattern(term);
        }
    }
    return filter;
}

std::optional<LMImageFilter> LMImageFilter::ratingFilter(int minimum)
{
    if (minimum < 1)
        return std::nullopt;
    LMImageFilter filter;
    filter.m_byRating = true;
    filter.m_minimumRating = minimum;
    return filter;
}

bool LMImageFilter::wildcardContains(const QString &value, const QString &pattern)
{
    return foldedMatch(value, containsPattern(pattern));
}

bool LMImageFilter::matches(const QVariantMap &record) const
{
    // A record without a rating reads as 0 and fails, since the minimum is at least 1.
    if (m_byRating)
        return record.value(kRatingKeyImageFilter).toInt() >= m_minimumRating;
    if (!m_termPatterns.isEmpty()) {
        const QString keywords = record.value(kKeywordsStringKey).toString();
        bool all = !keywords.isEmpty();
        for (qsizetype i = 0; all && i < m_termPatterns.size(); ++i)
            all = foldedMatch(keywords, m_termPatterns[i]);
        if (all)
            return true;
    }
    // Here the text counts as typed, commas and outer spaces included.
    return foldedMatch(record.value(kCaptionKey).toString(), m_textPattern)
           || foldedMatch(record.value(kCommentKey).toString(), m_textPattern);
}

QString LMImageFilter::description() const
{
    if (m_byRating)
        return platform::format(QStringLiteral("Rating >= %d"), m_minimumRating);
    return platform::format(QStringLiteral("keywords all of (%@) or caption or comment like %@"),
                            m_terms.join(QStringLiteral(", ")), m_text);
}
