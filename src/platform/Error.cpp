/*
 * Builds Error values from a domain, a code and optional texts kept in the user info map, and
 * reads those texts back.
 */
#include "platform/Error.h"

Error::Error(QString domain, int code, QVariantMap userInfo)
    : m_domain(std::move(domain)), m_code(code), m_userInfo(std::move(userInfo))
{
}

Error Error::withTexts(const QString &domain, int code, const QString &description,
                       const QString &recoverySuggestion)
{
    QVariantMap info;
    // An empty text leaves its key out, so the getter takes its path for a missing text.
    if (!description.isEmpty())
        info.insert(LocalizedDescriptionKey, description);
    if (!recoverySuggestion.isEmpty())
        info.insert(LocalizedRecoverySuggestionKey, recoverySuggestion);
    return Error(domain, code, info);
}

QString Error::localizedDescription() const
{
    const QString text = m_userInfo.value(LocalizedDescriptionKey).toString();
    if (!text.isEmpty())
        return text;
    // Domain "D" with code 5 ends in "(D error 5.)".
    return QStringLiteral("The operation couldn't be completed. (%1 error %2.)").arg(m_domain).arg(m_code);
}

QString Error::localizedRecoverySuggestion() const
{
    return m_userInfo.value(LocalizedRecoverySuggestionKey).toString();
}
