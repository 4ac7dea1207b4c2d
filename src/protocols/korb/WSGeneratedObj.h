#pragma once

#include "protocols/http/LMHTTPReplyFault.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <optional>

// One SOAP call: the request is built from the parameters, posted once to the
// endpoint over the shared HTTP exchange, and the decoded reply kept, so
// asking twice for the result exchanges data once. Synchronous; a call
// object belongs to one thread.
class WSGeneratedObj
{
public:
    // method: the operation name; parameterName: the name its one record is passed under.
    WSGeneratedObj(const QString &method, const QString &parameterName);

    void setEndpoint(const QString &endpoint) { m_endpoint = endpoint; }
    QString getEndpoint() const { return m_endpoint; }
    void setVerbose(bool verbose) { m_verbose = verbose; }
    bool getVerbose() const { return m_verbose; }
    void setTypesNamespace(const QString &uri) { m_typesNamespace = uri; }

    // The one record of the operation.
    void setParameters(const QVariant &parameter);
    void setParameters(const QVariantList &values, const QStringList &names);
    // The request document as it is posted.
    QByteArray request() const { return m_request; }

    // The decoded reply; nullopt when none came (logged).
    std::optional<QVariantMap> getResultDictionary();
    // Its "result" entry; invalid when there is none.
    QVariant resultValue();

    // How many exchanges the object has made.
    int exchangeCount() const { return m_exchanges; }
    // Why the last exchange gave no result; null after a result.
    const LMHTTPReplyFault &fault() const { return m_fault; }

private:
    QString m_method;
    QString m_parameterName;
    QString m_endpoint;
    QString m_typesNamespace;
    bool m_verbose = false;
    QByteArray m_request;
    std::optional<QVariantMap> m_result;
    int m_exchanges = 0;
    LMHTTPReplyFault m_fault;
};
