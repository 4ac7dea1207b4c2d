#pragma once

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

// The browser's search as a filter over image records: the words of a text
// search, or the least rating of a rating search. The user's text is only
// ever matched, never read as a query: "*" and "?" are wildcards, every other
// character (quotes too) stands for itself, and case never matters.
class LMImageFilter
{
public:
    // Nothing when the text holds only white space.
    static std::optional<LMImageFilter> textFilter(const QString &text);
    // Nothing below a rating of 1.
    static std::optional<LMImageFilter> ratingFilter(int minimum);

    // Text: every comma term in "KeywordsString", or the whole text in
    // "Caption" or "Comment". Rating: "Rating" at least the minimum.
    bool matches(const QVariantMap &record) const;
    QString description() const;
    bool operator==(const LMImageFilter &other) const = default;

    // Whether value contains pattern, "*" matching any run and "?" any one
    // character, ignoring case.
    static bool wildcardContains(const QString &value, const QString &pattern);

private:
    LMImageFilter() = default;

    QStringList m_terms;
    QString m_text;
    // The patterns as matched: "*", the folded term or text, "*".
    QStringList m_termPatterns;
    QString m_textPattern;
    int m_minimumRating = 0;
    bool m_byRating = false;
};
