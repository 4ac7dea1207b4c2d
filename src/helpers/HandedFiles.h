#pragma once

#include "platform/Error.h"
#include "platform/RegularFile.h"

#include <QByteArray>
#include <QString>

#include <optional>

// Files a customer may be handed and open here (carts, books and the files
// of their packages, address cards, update archives, an edition's data) may
// be named pipes, devices, folders or far too large: each is read through
// the regular-file check, and a refusal names the file and says why in the
// customer's words. Any thread.
namespace handedfiles {

// Why the file at path is not read, naming it; empty when it is a regular
// file of at most maxBytes.
QString refusal(const QString &path, qint64 maxBytes = regularfile::kLargestDocument);

// The file's bytes, or nothing with *why (when given) set to its refusal.
std::optional<QByteArray> read(const QString &path, qint64 maxBytes = regularfile::kLargestDocument,
                               QString *why = nullptr);

// An error of domain and code titled titleKey whose suggestion is why, with
// the path it refused under Error::FilePathKey.
Error refused(const QString &domain, int code, const QString &titleKey, const QString &path, const QString &why);

} // namespace handedfiles
