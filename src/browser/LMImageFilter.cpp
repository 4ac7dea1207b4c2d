#include "browser/LMImageFilter.h"

#include "platform/Format.h"

namespace {
const QString kKeywordsStringKey = QStringLiteral("KeywordsString");
const QString kCaptionKey = QStringLiteral("Caption");
const QString kCommentKey = QStringLiteral("Comment");
const QString kRatingKey = QStringLiteral("Rating");

// Greedy matching with one back-track point: linear for patterns without
// "*", and never worse than value length times pattern length.
QString containsPattern(const QString &text)
{
    return u'*' + text.toCaseFolded() + u'*';
}

bool wildcardMatch(const QString &value, const QString &pattern)
{
    qsizetype v = 0, p = 0, starP = -1, starV = 0;
    while (v < value.size()) {
        if (p < pattern.size() && (pattern[p] == u'?' || pattern[p] == value[v])) {
            ++v;
            ++p;
        } else if (p < pattern.size() && pattern[p] == u'*') {
            starP = p++;
            starV = v;
        } else if (starP >= 0) {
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
    return wildcardMatch(value.toCaseFolded(), containsPattern(pattern));
}

bool LMImageFilter::matches(const QVariantMap &record) const
{
    if (m_byRating)
        return record.value(kRatingKey).toInt() >= m_minimumRating;
    if (!m_termPatterns.isEmpty()) {
        const QString keywords = record.value(kKeywordsStringKey).toString().toCaseFolded();
        bool all = !keywords.isEmpty();
        for (qsizetype i = 0; all && i < m_termPatterns.size(); ++i)
            all = wildcardMatch(keywords, m_termPatterns[i]);
        if (all)
            return true;
    }
    return wildcardMatch(record.value(kCaptionKey).toString().toCaseFolded(), m_textPattern)
           || wildcardMatch(record.value(kCommentKey).toString().toCaseFolded(), m_textPattern);
}

QString LMImageFilter::description() const
{
    if (m_byRating)
        return platform::format(QStringLiteral("Rating >= %d"), m_minimumRating);
    return platform::format(QStringLiteral("keywords all of (%@) or caption or comment like %@"),
                            m_terms.join(QStringLiteral(", ")), m_text);
}
