#pragma once

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include "helpers/LMLog.h"
#include "support/TestSupport.h"

// A customer whose personal data are values found nowhere else, so that a
// search of the console and the log file finds any of them that got out.
namespace plantedcustomer {

inline const QString Email = QStringLiteral("zora.planted@example.org");
inline const QString Login = QStringLiteral("zoraplanted");
inline const QString Password = QStringLiteral("pw-planted-3317");

// Name, street, zip, city and phone as the account sheet hands them over.
inline QVariantMap address()
{
    return {{QStringLiteral("firstname"), QStringLiteral("Zorafirst")}, {QStringLiteral("lastname"), QStringLiteral("Quellbrunnlast")},
            {QStringLiteral("street"), QStringLiteral("Wendelgasse 17b-planted")}, {QStringLiteral("zip"), QStringLiteral("ZP-4711X")},
            {QStringLiteral("city"), QStringLiteral("Ortheimplanted")}, {QStringLiteral("phoneNumber"), QStringLiteral("0170 5550123-99")}};
}

// Every value above that must never reach a log line, the e-mail address and
// the log-in name included.
inline QStringList personalValues()
{
    QStringList values{Email, Login, Password};
    const QVariantMap fields = address();
    for (auto it = fields.cbegin(); it != fields.cend(); ++it)
        values << it.value().toString();
    return values;
}

// The personal values found in text.
inline QStringList leakedInto(const QString &text)
{
    QStringList found;
    for (const QString &value : personalValues())
        if (text.contains(value))
            found << value;
    return found;
}

// Ends the console's capture and the log file (the shared logger is
// released), and answers what of the customer's data either shows, as
// "console: value" and "log file: value"; their texts go to the pointers.
inline QStringList leakedIntoConsoleAndLog(ConsoleCapture &console, QString *consoleText, QString *logText)
{
    *consoleText = console.text();
    LMLog::releaseSharedLogger();
    *logText = QString::fromUtf8(testsupport::readFile(LMLog::logFilePath()));
    QStringList found;
    for (const QString &value : leakedInto(*consoleText))
        found << QStringLiteral("console: ") + value;
    for (const QString &value : leakedInto(*logText))
        found << QStringLiteral("log file: ") + value;
    return found;
}

} // namespace plantedcustomer
