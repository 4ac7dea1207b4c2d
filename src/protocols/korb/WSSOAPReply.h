#pragma once

#include <QByteArray>
#include <QVariantMap>

#include <optional>

// Decodes the reply document of one SOAP 1.1 RPC call: the children of the
// response element (the first element of the body) become entries keyed by
// their local name. A record becomes a QVariantMap of its fields; a field
// repeated becomes a QVariantList, a field that occurs once stays as it is
// (readers take a lone record as a list of one); xsi:nil becomes
// WSCoreObject::null(); a SOAP-encoded array becomes a list; href="#id"
// references are resolved, each referenced element decoded once (a reference
// back into the path that leads to it is a cycle and decodes to null, as an
// unknown id does); typed simple values become numbers or booleans,
// everything else text. Any thread.
namespace WSSOAPReply {

// Replies above this many bytes are not decoded.
constexpr qsizetype MaximumBytes = qsizetype(16) << 20;
// Elements nested deeper than this (references followed count as one level) end decoding.
constexpr int MaximumDepth = 64;

// nullopt for a SOAP fault (logged, secrets masked), a document that is not a
// SOAP envelope, or one past the bounds (including references that would
// make more than 16 values of each element the reply holds).
std::optional<QVariantMap> decode(const QByteArray &reply);

} // namespace WSSOAPReply
