/*
 * Stands in for the lab, so that a test can choose its replies and afterwards read what it was
 * asked. Operations with an Error argument pass through answer(), which records the call, may hold
 * it and then sets the scripted error; the list queries only record themselves and reply from the
 * public fields. Calls come in on worker threads while the test looks on from its own, so the
 * record and the hold state share one mutex.
 */
#pragma once

#include <QStringList>
#include <QThread>
#include <QVariantMap>

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "model/protocol/TMSProtocol.h"
#include "platform/Error.h"
#include "platform/MainThread.h"

// A lab that answers from a script: the lists it offers, the errors each
// operation fails with, and a record of every call (with whether it ran on
// the main thread).
class ScriptedProtocol : public TMSProtocol
{
public:
    // An operation without arguments leaves both variants invalid.
    struct Call
    {
        QString operation;
        QVariant argument;
        QVariant secondArgument;
        bool onMainThread = false;
    };

    // Country entries as the lab interface hands them out.
    static QVariantMap country(const QString &code, const QString &name, const QString &localeID = {})
    {
        QVariantMap entry{{TMSCountryISOCode, code}, {TMSCountryName, name}};
        // The key is left out rather than stored empty, so an entry can also stand for a country
        // without a locale.
        if (!localeID.isEmpty())
            entry.insert(TMSCountryLocaleID, localeID);
        return entry;
    }
    static Error labError(int code, const QString &text = QStringLiteral("The lab could not be reached."))
    {
        return Error::withTexts(TMSErrorDomain, code, text);
    }

    void createSession(Error *error) override { answer(QStringLiteral("createSession"), {}, {}, error); }
    void closeSession(Error *error) override { answer(QStringLiteral("closeSession"), {}, {}, error); }
    void loginUser(const QVariantMap &login, Error *error) override
    {
        answer(QStringLiteral("loginUser"), login, {}, error);
    }
    void registerUser(const QVariantMap &userData, Error *error) override
    {
        answer(QStringLiteral("registerUser"), userData, {}, error);
    }
    void updateUserData(const QVariantMap &userData, Error *error) override
    {
        answer(QStringLiteral("updateUserData"), userData, {}, error);
    }
    // Without a scripted user the reply is nullopt. This call does not go through answer(), so
    // neither hold() nor errors has an effect on it.
    std::optional<QVariantMap> userData() override
    {
        record(QStringLiteral("userData"), {}, {});
        return user;
    }
    // The question is returned even when an error was set; the caller has to look at the error.
    QString securityQuestionForUser(const QVariantMap &user, Error *error) override
    {
        answer(QStringLiteral("securityQuestionForUser"), user, {}, error);
        return question;
    }
    void requestNewPasswordForUser(const QVariantMap &user, const QString &answerText, Error *error) override
    {
        answer(QStringLiteral("requestNewPasswordForUser"), user, answerText, error);
    }
    std::optional<QVariantMap> countryList() override
    {
        record(QStringLiteral("countryList"), {}, {});
        return countryMap(false);
    }
    std::optional<QVariantMap> extendedCountryList() override
    {
        record(QStringLiteral("extendedCountryList"), {}, {});
        return countryMap(true);
    }
    // A country missing from the script gives nullopt, which differs from a country scripted with
    // an empty map.
    std::optional<QVariantMap> subdivisionsForCountry(const QVariant &code) override
    {
        record(QStringLiteral("subdivisionsForCountry"), code, {});
        if (!subdivisions.contains(code.toString()))
            return std::nullopt;
        return subdivisions.value(code.toString());
    }
    // ISO code -> name, or -> the whole entry.
    QVariantMap countryMap(bool wholeEntries) const
    {
        QVariantMap map;
        for (const QVariant &item : countries) {
            const QVariantMap entry = item.toMap();
            // The map is ordered by code, so the order of the script is lost, and of two entries
            // with the same code the later one stays.
            map.insert(entry.value(TMSCountryISOCode).toString(), wholeEntries ? QVariant(entry) : entry.value(TMSCountryName));
        }
        return map;
    }
    bool supportsSecurityQuestion() override { return securityQuestion; }

    QStringList operations()
    {
        std::lock_guard lock(mutex);
        QStringList names;
        for (const Call &call : std::as_const(calls))
            names << call.operation;
        return names;
    }
    // Searches from the newest call back. If the operation was never called, the result is an
    // empty Call, whose argument reads as an empty map.
    Call lastCall(const QString &operation)
    {
        std::lock_guard lock(mutex);
        for (auto it = calls.crbegin(); it != calls.crend(); ++it)
            if (it->operation == operation)
                return *it;
        return {};
    }
    bool anyCallOnMainThread()
    {
        std::lock_guard lock(mutex);
        return std::any_of(calls.cbegin(), calls.cend(), [](const Call &call) { return call.onMainThread; });
    }
    void clearCalls()
    {
        std::lock_guard lock(mutex);
        calls.clear();
    }
    // Holds every call of operation on its thread until release(), as a slow
    // lab does (at most a minute, so that a test that waits for it ends).
    void hold(const QString &operation)
    {
        // One operation can be held at a time: a second hold() replaces the first, and calls
        // waiting for the first then find their condition met at their next wake-up.
        std::lock_guard lock(mutex);
        heldOperation = operation;
    }
    void release()
    {
        {
            // Cleared under the mutex, so that a waiting call cannot miss the change between
            // testing its condition and going to sleep.
            std::lock_guard lock(mutex);
            heldOperation.clear();
        }
        // Notified after the inner block has given up the mutex, so the woken thread can take it
        // at once.
        released.notify_all();
    }
    // Whether a call waits in hold() now.
    bool holding()
    {
        std::lock_guard lock(mutex);
        return callsHeld > 0;
    }

    // The script; set before the calls.
    QVariantList countries;
    QHash<QString, QVariantMap> subdivisions; // country code -> {code: name}
    std::optional<QVariantMap> user;
    QString question = QStringLiteral("Name of your first pet?");
    bool securityQuestion = true;
    QHash<QString, Error> errors; // operation -> its error (every time)

private:
    void record(const QString &operation, const QVariant &argument, const QVariant &second)
    {
        std::lock_guard lock(mutex);
        calls << Call{operation, argument, second, platform::isMainThread()};
    }
    // The call is recorded before it may be held, so a test sees it in operations() while it still
    // waits. record() has to give up the mutex before it is locked here, as std::mutex cannot be
    // locked twice by one thread.
    void answer(const QString &operation, const QVariant &argument, const QVariant &second, Error *error)
    {
        record(operation, argument, second);
        std::unique_lock lock(mutex);
        if (operation == heldOperation) {
            ++callsHeld;
            // Waiting gives up the mutex, which lets release(), holding() and operations() run
            // meanwhile. When the minute is over the call goes on as if released.
            released.wait_for(lock, std::chrono::minutes(1), [&] { return heldOperation != operation; });
            --callsHeld;
        }
        if (errors.contains(operation))
            setError(error, errors.value(operation));
    }

    std::mutex mutex;
    std::condition_variable released;
    QString heldOperation;
    int callsHeld = 0;
    QList<Call> calls;
};
