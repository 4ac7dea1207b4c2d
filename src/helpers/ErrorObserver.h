#pragma once

#include "platform/Error.h"

#include <QList>
#include <QString>

#include <mutex>

// The shared, thread-safe collector of errors raised on worker threads,
// shown together in one alert.
class ErrorObserver
{
public:
    static ErrorObserver *sharedObserver();

    void clear();
    // Dropped while ignoreErrors is on; a null error is ignored.
    void addError(const Error &error);
    QList<Error> errors() const;
    bool hasErrors() const;
    bool ignoreErrors() const;
    void setIgnoreErrors(bool ignore);
    // Shows the collected errors in one alert (on the main thread).
    void showErrorsWithTitle(const QString &title, const QString &message);

private:
    mutable std::mutex m_mutex;
    QList<Error> m_errors;
    bool m_ignoreErrors = false;
};
