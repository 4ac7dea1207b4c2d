#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Checking and unpacking the update service's archives. Any thread.
namespace updatearchive {

// The MD5 of a file's bytes as lower-case hex, read in pieces; none when it cannot be read.
std::optional<QString> md5OfFile(const QString &path);
// The same with SHA-256.
std::optional<QString> sha256OfFile(const QString &path);

// Whether signatureBase64 is the service's Ed25519 signature of the file's
// bytes, checked with publicKey (a PEM public key). A missing key or
// signature never verifies.
bool verifySignature(const QString &path, const QByteArray &signatureBase64, const QByteArray &publicKey);
// The same over bytes in memory.
bool verifySignatureOfData(const QByteArray &bytes, const QByteArray &signatureBase64, const QByteArray &publicKey);

// Whether an entry name may be unpacked: relative, without "." or ".."
// components, without backslashes or NUL.
bool isSafeEntryName(const QByteArray &name);

// Unpacks the zip archive into folder in process. Every entry is checked
// before anything is written: a name that would leave the folder, a
// symbolic link or a device fails the whole archive. Plain files only are
// written (folders made as needed); a later entry of the same name replaces
// an earlier one. Answers false with a reason in errorText.
bool unpack(const QString &archivePath, const QString &folder, QString *errorText = nullptr);
// The same over bytes in memory (the fuzz target).
bool unpackData(const QByteArray &zipBytes, const QString &folder, QString *errorText = nullptr);

} // namespace updatearchive
