#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariantList>

// Writes the request document of one SOAP 1.1 call, SOAP encoded, RPC style:
// the body holds one element named by the operation in the types namespace
// (prefix "m"), with one child per parameter in order. Records, special
// values and named arrays are written as WSCoreObject describes; plain
// strings are typed xsd:string, whole numbers xsd:int (xsd:long past its
// range), other numbers xsd:double and booleans xsd:boolean. Any thread.
namespace WSSOAPEnvelope {

inline const QString EnvelopeNamespace = QStringLiteral("http://schemas.xmlsoap.org/soap/envelope/");
inline const QString EncodingNamespace = QStringLiteral("http://schemas.xmlsoap.org/soap/encoding/");
inline const QString SchemaInstanceNamespace = QStringLiteral("http://www.w3.org/2001/XMLSchema-instance");
inline const QString SchemaNamespace = QStringLiteral("http://www.w3.org/2001/XMLSchema");

QByteArray requestDocument(const QString &method, const QString &typesNamespace, const QVariantList &values,
                           const QStringList &names);

} // namespace WSSOAPEnvelope
