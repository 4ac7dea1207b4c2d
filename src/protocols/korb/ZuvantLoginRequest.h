#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

class Error;

// The log-in request to the lab's own log-in server: the lab customer's name
// and password, the client, the operator and its locale. Holds the password:
// never write its data to a log.
class ZuvantLoginRequest
{
public:
    static std::optional<ZuvantLoginRequest> loginRequestWithUsername(const QString &username, const QString &password,
                                                                       const QString &clientID,
                                                                       const QString &operatorID,
                                                                       const QString &language,
                                                                       const QString &country, Error *error);
    // The document's XML, version "1.0", encoding "UTF-8".
    QByteArray xmlData() const { return m_xmlData; }
    void setXmlData(const QByteArray &data) { m_xmlData = data; }

private:
    QByteArray m_xmlData;
};
