#pragma once

#include <QByteArray>
#include <QString>

class QUrl;

namespace LMHTTPExchange {
struct Result;
}

// Why a lab's reply cannot be used, in words a user can act on. Every reply
// reader (DODI, SOAP, the lab log-in, the update service) names its faults
// through these, so a bad reply reads the same whichever lab sent it.
struct LMHTTPReplyFault
{
    QString key;      // the untranslated text, "%@" standing for the argument
    QString argument; // a status or a size; empty when the text has none
    // No reply came at all: the lab could not be reached or stayed silent
    // until the time-out. That is a connection problem, not a bad reply, and
    // each protocol words it in its own (or its edition's) terms.
    bool noAnswer = false;

    bool isNull() const { return key.isEmpty(); }
    // For the log: English.
    QString text() const;
    // The user's text: the lab (its host) and the fault, translated.
    QString describe(const QUrl &lab) const;

    // No reply, cut short, too large, a status other than 2xx; null when a
    // whole 2xx reply came.
    static LMHTTPReplyFault ofExchange(const LMHTTPExchange::Result &result, qint64 cap);
    // An XML reply's bytes before parsing: empty, or not in the encoding it
    // declares (UTF-8 when it declares none, which also catches UTF-16
    // without a byte order mark); null when readable.
    static LMHTTPReplyFault ofXMLBytes(const QByteArray &reply);
    static LMHTTPReplyFault notWellFormed();
};
