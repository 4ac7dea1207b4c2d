#include "helpers/ErrorObserver.h"

#include <QVariantList>

#include "helpers/LMLocalizedString.h"
#include "helpers/LMRunAlertPanel.h"
#include "platform/MainThread.h"

namespace {
const QString ErrorTitleKey = QStringLiteral("Error");
const QString OKKey = QStringLiteral("OK");
constexpr qsizetype MaxErrorsInMessage = 3;

// The message of an alert given none. One error tells its title and detail;
// two or three go into the message's list, so that none is left unseen; more
// are headed by the first while the table lists all of them.
QString messageForErrors(const QList<Error> &errors)
{
    if (errors.size() > 1 && errors.size() <= MaxErrorsInMessage)
        return QStringLiteral("%@");
    const Error &first = errors.first();
    const QString suggestion = first.localizedRecoverySuggestion();
    if (suggestion.isEmpty())
        return first.localizedDescription();
    return platform::format("%@\n%@", first.localizedDescription(), suggestion);
}

void presentErrors(const QList<Error> &errors, const QString &title, const QString &message)
{
    QVariantList details;
    for (const Error &error : errors)
        details << QVariant::fromValue(error);
    // 3. With no message, the errors speak for themselves.
    const QString text = message.isEmpty() ? messageForErrors(errors) : message;
    // 4. An empty title becomes the localized "Error".
    const QString shownTitle = title.isEmpty() ? LMLocalizedString(ErrorTitleKey) : title;
    // 5. One "OK" button; showing leaves the collection as it is.
    LMRunAlertPanel(shownTitle, text, LMLocalizedString(OKKey), {}, {}, details);
}
} // namespace

ErrorObserver *ErrorObserver::sharedObserver()
{
    static ErrorObserver observer;
    return &observer;
}

void ErrorObserver::clear()
{
    std::lock_guard lock(m_mutex);
    m_errors.clear();
}

void ErrorObserver::addError(const Error &error)
{
    if (error.isNull())
        return;
    std::lock_guard lock(m_mutex);
    if (m_ignoreErrors)
        return;
    m_errors.append(error);
}

QList<Error> ErrorObserver::errors() const
{
    std::lock_guard lock(m_mutex);
    return m_errors;
}

bool ErrorObserver::hasErrors() const
{
    std::lock_guard lock(m_mutex);
    return !m_errors.isEmpty();
}

bool ErrorObserver::ignoreErrors() const
{
    std::lock_guard lock(m_mutex);
    return m_ignoreErrors;
}

void ErrorObserver::setIgnoreErrors(bool ignore)
{
    std::lock_guard lock(m_mutex);
    m_ignoreErrors = ignore;
}

void ErrorObserver::showErrorsWithTitle(const QString &title, const QString &message)
{
    // 2. Work on a copy taken under the lock; 1. nothing collected, nothing shown.
    const QList<Error> collected = errors();
    if (collected.isEmpty())
        return;
    // A worker thread's request waits in the main thread's queue; the
    // worker does not wait for the user.
    platform::runOnMainThread([collected, title, message] { presentErrors(collected, title, message); },
                              false);
}
