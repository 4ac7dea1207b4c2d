#pragma once

#include "platform/Error.h"

#include <QByteArray>
#include <QString>

#include <memory>

namespace pugi {
class xml_document;
}

// The lab log-in server's answer, evaluated as it is set: refused when a
// "login_response" holds one "error" whose "code" is not "0".
class ZuvantLoginResponse
{
public:
    ZuvantLoginResponse();
    ~ZuvantLoginResponse();
    ZuvantLoginResponse(const ZuvantLoginResponse &other);
    ZuvantLoginResponse &operator=(const ZuvantLoginResponse &other);

    // The transport or parse error, when there was one.
    Error occuredError() const { return m_occuredError; }
    void setOccuredError(const Error &error) { m_occuredError = error; }

    // Parses the answer and evaluates it; a document that does not parse
    // leaves an error and counts as refused.
    void setXmlData(const QByteArray &data);
    QByteArray xmlData() const { return m_xmlData; }
    // The parsed answer; empty when it did not parse.
    const pugi::xml_document &document() const { return *m_document; }

    bool isSuccessful() const { return m_isSuccessful; }
    QString errorCode() const { return m_errorCode; }
    void setErrorCode(const QString &code) { m_errorCode = code; }
    QString errorMessage() const { return m_errorMessage; }
    void setErrorMessage(const QString &message) { m_errorMessage = message; }

    void checkXMLData();

private:
    bool m_isSuccessful = false;
    QString m_errorCode;
    QString m_errorMessage;
    QByteArray m_xmlData;
    std::unique_ptr<pugi::xml_document> m_document;
    Error m_occuredError;
};
