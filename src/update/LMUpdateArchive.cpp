/*
 * Checks update archives with OpenSSL and unpacks them in process with libzip. An archive comes in
 * by path or as bytes in memory, and both ways end in unpackArchive, which has checkedEntries
 * judge the whole entry list before writeEntry puts down the first file. The digests and the
 * signature check are separate steps that unpacking does not run itself, so a caller that needs
 * them calls them before it unpacks. No state is kept between calls.
 */
#include "update/LMUpdateArchive.h"

#include "platform/AtomicFile.h"
#include "platform/RegularFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <memory>
#include <vector>

namespace updatearchive {
namespace {

// Files are hashed and entries unpacked in pieces of this size, so memory use does not grow with
// the file.
constexpr qint64 kReadPiece = 64 * 1024;
// Unix's file type bits, as zip's external attributes carry them in their upper half.
constexpr zip_uint32_t kTypeMask = 0170000;
constexpr zip_uint32_t kRegularType = 0100000;
constexpr zip_uint32_t kFolderType = 0040000;

void setText(QString *target, const QString &text)
{
    if (target)
        *target = text;
}

// An entry that passed the checks. It is opened later by its index, since two entries may share
// one name and a lookup by name could not tell them apart.
struct Entry
{
    zip_uint64_t index;
    // Without the trailing slash that marks a folder in the archive.
    QString name;
    bool folder;
};

// Plain files and folders only; links, devices, pipes and sockets fail.
bool isPlainEntry(zip_t *archive, zip_uint64_t index, bool folderName)
{
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(archive, index, 0, &system, &attributes) != 0)
        return false;
    // Other systems do not keep Unix mode bits in the upper half, so there is no type to judge.
    if (system != ZIP_OPSYS_UNIX)
        return true;
    // A symbolic link stored with mode 0120777 gives 0120000 here and is refused; a file with
    // 0100644 gives 0100000 and passes. Type 0 means the archiver recorded permissions at most,
    // which counts as plain. A folder type passes only if the name ends in a slash too.
    const zip_uint32_t type = (attributes >> 16) & kTypeMask;
    return type == 0 || type == kRegularType || (folderName && type == kFolderType);
}

// Every entry checked before the first byte is written.
std::optional<std::vector<Entry>> checkedEntries(zip_t *archive, QString *errorText)
{
    std::vector<Entry> entries;
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        // The raw name is the stored bytes without any conversion by the library, so the check
        // sees what the archive really holds. A name that cannot be read becomes empty and is
        // refused below.
        const char *raw = zip_get_name(archive, zip_uint64_t(i), ZIP_FL_ENC_RAW);
        const QByteArray name = raw ? QByteArray(raw) : QByteArray();
        const bool folder = name.endsWith('/');
        // Only one slash is taken off: "Contents/" becomes "Contents", while "a//" becomes "a/"
        // and fails for its empty last part, and "/" fails as an empty name.
        const QByteArray bare = folder ? name.chopped(1) : name;
        if (!isSafeEntryName(bare)) {
            setText(errorText, QStringLiteral("entry %1 leaves the folder").arg(QString::fromUtf8(name)));
            return std::nullopt;
        }
        if (!isPlainEntry(archive, zip_uint64_t(i), folder)) {
            setText(errorText, QStringLiteral("entry %1 is not a plain file").arg(QString::fromUtf8(name)));
            return std::nullopt;
        }
        entries.push_back({zip_uint64_t(i), QString::fromUtf8(bare), folder});
    }
    return entries;
}

bool writeEntry(zip_t *archive, const Entry &entry, const QString &target, QString *errorText)
{
    std::unique_ptr<zip_file_t, decltype(&zip_fclose)> file(zip_fopen_index(archive, entry.index, 0), zip_fclose);
    if (!file) {
        setText(errorText, QStringLiteral("can't read entry %1").arg(entry.name));
        return false;
    }
    // A replaced entry is a fresh file: QSaveFile writes beside it and renames.
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly)) {
        setText(errorText, QStringLiteral("can't write %1: %2").arg(target, out.errorString()));
        return false;
    }
    // Left uninitialised because only the bytes each read delivers are used.
    QByteArray buffer(kReadPiece, Qt::Uninitialized);
    for (;;) {
        // The library reports a wrong checksum as a read error once the data ends, so the loop
        // must run until 0 and not stop at the expected size. Leaving before the commit discards
        // what QSaveFile wrote and keeps an existing target as it was.
        const zip_int64_t got = zip_fread(file.get(), buffer.data(), zip_uint64_t(buffer.size()));
        if (got < 0) {
            setText(errorText, QStringLiteral("entry %1 is damaged").arg(entry.name));
            return false;
        }
        if (got == 0)
            break;
        if (!atomicfile::writeAll(out, QByteArray::fromRawData(buffer.constData(), qsizetype(got)))) {
            setText(errorText, QStringLiteral("can't write %1: %2").arg(target, out.errorString()));
            return false;
        }
    }
    QString reason;
    // Only here does the new content take the target's name.
    if (!atomicfile::commit(out, &reason)) {
        setText(errorText, QStringLiteral("can't write %1: %2").arg(target, reason));
        return false;
    }
    return true;
}

// A file's digest as lower-case hex, read in pieces.
std::optional<QString> digestOfFile(const QString &path, const EVP_MD *type)
{
    QFile file;
    if (!regularfile::open(file, path))
        return std::nullopt;
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (!context || EVP_DigestInit_ex(context.get(), type, nullptr) != 1)
        return std::nullopt;
    QByteArray buffer(kReadPiece, Qt::Uninitialized);
    for (;;) {
        const qint64 got = file.read(buffer.data(), buffer.size());
        if (got < 0)
            return std::nullopt;
        if (got == 0)
            break;
        EVP_DigestUpdate(context.get(), buffer.constData(), size_t(got));
    }
    // Room for the longest digest; length tells how much was used. MD5 fills 16 bytes, giving 32
    // hex digits, and SHA-256 fills 32, giving 64.
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context.get(), digest, &length) != 1)
        return std::nullopt;
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(digest), int(length)).toHex());
}

// A bad name or type fails before anything is written, but a read or write error midway leaves the
// entries already unpacked in the folder.
bool unpackArchive(zip_t *archive, const QString &folder, QString *errorText)
{
    const std::optional<std::vector<Entry>> entries = checkedEntries(archive, errorText);
    if (!entries)
        return false;
    const QDir root(folder);
    for (const Entry &entry : *entries) {
        const QString target = root.filePath(entry.name);
        // A folder entry is made itself, a file only needs the folder above it: for
        // "Contents/a/b.txt" that is "Contents/a". An archive therefore need not list its folders.
        const QString parent = entry.folder ? target : QFileInfo(target).path();
        // A name already unpacked as a file cannot also be a folder, and the other way round.
        if (!QDir().mkpath(parent) || (!entry.folder && QFileInfo(target).isDir())) {
            setText(errorText, QStringLiteral("can't make room for %1").arg(entry.name));
            return false;
        }
        if (!entry.folder && !writeEntry(archive, entry, target, errorText))
            return false;
    }
    return true;
}

} // namespace

std::optional<QString> md5OfFile(const QString &path)
{
    return digestOfFile(path, EVP_md5());
}

std::optional<QString> sha256OfFile(const QString &path)
{
    return digestOfFile(path, EVP_sha256());
}

bool verifySignature(const QString &path, const QByteArray &signatureBase64, const QByteArray &publicKey)
{
    // Ed25519 signs the message whole: no streaming digest exists for it.
    const QByteArray bytes = regularfile::readAll(path);
    // A null array ends the check here; an empty one that is not null still goes on to the
    // signature.
    return !bytes.isNull() && verifySignatureOfData(bytes, signatureBase64, publicKey);
}

bool verifySignatureOfData(const QByteArray &bytes, const QByteArray &signatureBase64, const QByteArray &publicKey)
{
    if (publicKey.isEmpty() || signatureBase64.isEmpty())
        return false;
    // Strict decoding: a stray character fails the signature instead of being skipped.
    const auto decoded = QByteArray::fromBase64Encoding(signatureBase64, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return false;
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(publicKey.constData(), int(publicKey.size())),
                                                  BIO_free);
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr), EVP_PKEY_free);
    // A PEM block can hold other kinds of key. The call below names no digest, which fits Ed25519
    // because it does its own hashing.
    if (!key || EVP_PKEY_get_id(key.get()) != EVP_PKEY_ED25519)
        return false;
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (!context || EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return false;
    const QByteArray &signature = *decoded;
    // The result can also be negative on an error, so it is compared with 1 and not used as a
    // truth value.
    return EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char *>(signature.constData()),
                            size_t(signature.size()), reinterpret_cast<const unsigned char *>(bytes.constData()),
                            size_t(bytes.size())) == 1;
}

bool isSafeEntryName(const QByteArray &name)
{
    if (name.isEmpty() || name.startsWith('/') || name.contains('\\') || name.contains('\0'))
        return false;
    // Splitting keeps empty parts, so "a//b" and "a/" are refused like "a/../b". Dots inside a
    // longer part are fine: "a..b" passes.
    const QList<QByteArray> parts = name.split('/');
    for (const QByteArray &part : parts)
        if (part.isEmpty() || part == "." || part == "..")
            return false;
    return true;
}

bool unpack(const QString &archivePath, const QString &folder, QString *errorText)
{
    // Handed over as the descriptor of a regular file: opened by its name,
    // a pipe would hold the zip library for ever.
    QFile file;
    QString refused;
    if (!regularfile::open(file, archivePath, regularfile::kLargestFile, &refused)) {
        setText(errorText, QStringLiteral("%1 %2").arg(archivePath, refused));
        return false;
    }
    int code = 0;
    // On success the zip library takes over the descriptor it is given, while file closes its own.
    // The duplicate gives each one to close; if opening fails, the duplicate is still ours and is
    // closed below.
    const int descriptor = ::dup(file.handle());
    std::unique_ptr<zip_t, decltype(&zip_discard)> archive(descriptor < 0 ? nullptr : zip_fdopen(descriptor, 0, &code),
                                                           zip_discard);
    if (!archive && descriptor >= 0)
        ::close(descriptor);
    if (!archive) {
        setText(errorText, QStringLiteral("%1 is not a zip archive").arg(archivePath));
        return false;
    }
    return unpackArchive(archive.get(), folder, errorText);
}

bool unpackData(const QByteArray &zipBytes, const QString &folder, QString *errorText)
{
    zip_error_t error;
    zip_error_init(&error);
    // The 0 leaves the bytes with the caller: the library reads them in place and does not free
    // them, so zipBytes must outlive the archive, which ends with this call.
    zip_source_t *source = zip_source_buffer_create(zipBytes.constData(), zip_uint64_t(zipBytes.size()), 0, &error);
    if (!source) {
        zip_error_fini(&error);
        return false;
    }
    zip_t *opened = zip_open_from_source(source, ZIP_RDONLY, &error);
    zip_error_fini(&error);
    if (!opened) {
        // The archive owns the source only once it has opened; after a failure it has to be freed
        // here.
        zip_source_free(source);
        setText(errorText, QStringLiteral("not a zip archive"));
        return false;
    }
    // Discarding closes the archive without trying to write changes back.
    std::unique_ptr<zip_t, decltype(&zip_discard)> archive(opened, zip_discard);
    return unpackArchive(archive.get(), folder, errorText);
}

} // namespace updatearchive
