#pragma once

#include <QString>
#include <QVariantMap>

// A failure as the system describes it: domain, code and the user info that
// carries the localized description and recovery suggestion.
class Error
{
public:
    static inline const QString LocalizedDescriptionKey = QStringLiteral("NSLocalizedDescription");
    static inline const QString LocalizedRecoverySuggestionKey = QStringLiteral("NSLocalizedRecoverySuggestion");
    static inline const QString FilePathKey = QStringLiteral("NSFilePath");

    Error() = default;
    Error(QString domain, int code, QVariantMap userInfo = {});
    static Error withTexts(const QString &domain, int code, const QString &description,
                           const QString &recoverySuggestion = {});

    bool isNull() const { return m_domain.isEmpty() && m_code == 0; }
    QString domain() const { return m_domain; }
    int code() const { return m_code; }
    QVariantMap userInfo() const { return m_userInfo; }
    QString localizedDescription() const;
    QString localizedRecoverySuggestion() const;

    bool operator==(const Error &other) const = default;

private:
    QString m_domain;
    int m_code = 0;
    QVariantMap m_userInfo;
};

// Fills *error when the caller asked for it.
inline void setError(Error *error, const Error &value)
{
    if (error)
        *error = value;
}

Q_DECLARE_METATYPE(Error)
