/*
 * Reads files that may be stored masked, gzip-packed or plain, and picks the treatment by their
 * leading bytes. The path-based readers load a file, pass it with a configured key through
 * decryptedDataFromData, and hand on the bytes or decode them as a picture; the preview and
 * leading-bytes readers peek first, so that a plain file need not be loaded whole. The checksum
 * check gets its list through the same path, once, and keeps it in a mutex-guarded global until it
 * is reset. Both zlib directions share one loop that slices the input and grows the output.
 */
#include "helpers/LMFileCrypter.h"

#include <algorithm>
#include <climits>
#include <functional>
#include <limits>
#include <mutex>
#include <optional>

#include <QFile>
#include <QFileInfo>
#include <QBuffer>
#include <QHash>
#include <QImageReader>
#include <QStringList>

#include <openssl/evp.h>
#include <zlib.h>

#include "helpers/LMConfiguration.h"
#include "helpers/LMLog.h"
#include "platform/Bundle.h"
#include "platform/RegularFile.h"

namespace {

// The two eight-byte headers begin with the same four bytes as HEADER_ENCRYPTED, so they have to
// be tested before it; otherwise only four bytes would be skipped and the rest of the header
// unmasked as content.
const QByteArray HEADER_ENCRYPTED_DES = QByteArray::fromHex("544d4372" "3ea968f5");
const QByteArray HEADER_ENCRYPTED_64 = QByteArray::fromHex("544d4372" "8ca2f789");
const QByteArray HEADER_ENCRYPTED_GZIP("TMSK");
const QByteArray HEADER_ORG_GZIP = QByteArray::fromHex("1f8b0808");
const QByteArray HEADER_ENCRYPTED("TMCr");

const QString kChecksumsName = QStringLiteral("checksums");
const QString kChecksumsType = QStringLiteral("md5");

constexpr qsizetype kDeflateChunk = 16384;
// zlib counts the input and output of one call in a uInt, so larger buffers go through in slices
// of at most this size.
constexpr uInt kMaxZlibChunk = UINT_MAX;

// Lower-cased file name -> digest text, built on the first check of the run.
std::mutex g_checksumsMutex;
// Unset means not loaded yet, while an empty hash means loaded without entries; a missing list is
// therefore not looked for again on each check.
std::optional<QHash<QString, QString>> g_checksums;

// Turns a failed read into an empty but non-null array, so callers go on through descrambling and
// end up with empty data.
QByteArray readFileOrEmpty(const QString &path)
{
    QString reason;
    QByteArray bytes = regularfile::readAll(path, regularfile::kLargestFile, &reason);
    if (bytes.isNull()) {
        LMLogDebug("not reading %@: %@", path, reason);
        return QByteArray("");
    }
    return bytes;
}

QImage imageFromBytes(const QByteArray &bytes)
{
    QImage image;
    if (!bytes.isEmpty())
        image.loadFromData(bytes);
    return image;
}

// A list line reads `MD5 (name) = digest`; the name may itself hold brackets
// and "=", so the digest is what follows the "=" after the last ")".
std::optional<std::pair<QString, QString>> parseChecksumLine(const QString &line)
{
    const qsizetype open = line.indexOf(u'(');
    const qsizetype close = line.lastIndexOf(u')');
    // A missing ")" gives close = -1, which is below any valid open, so this test covers it too.
    if (open < 0 || close < open)
        return std::nullopt;
    const qsizetype equals = line.indexOf(u'=', close);
    if (equals < 0)
        return std::nullopt;
    // For `MD5 (a (1).jpg) = ab`, open is 4 and close is 14, so nine characters from index 5 are
    // taken: "a (1).jpg".
    const QString name = line.mid(open + 1, close - open - 1);
    const QString digest = line.mid(equals + 1).trimmed();
    return std::make_pair(name.toLower(), digest);
}

// Four bytes are enough to decide, because the eight-byte headers start with HEADER_ENCRYPTED.
// Gzip data counts as scrambled as well, since no picture can be read from it before it is
// inflated.
bool isScrambled(const QByteArray &head)
{
    for (const QByteArray *header : {&HEADER_ENCRYPTED, &HEADER_ENCRYPTED_GZIP, &HEADER_ORG_GZIP})
        if (head.startsWith(*header))
            return true;
    return false;
}

// Only shrinks: 4000 × 3000 with side 200 is decoded as 200 × 150, and a smaller picture keeps its
// size. Very narrow pictures would round to a zero side, so 10000 × 10 becomes 200 × 1. When the
// format reports no size up front, the picture is read at full size.
QImage readScaled(QImageReader &reader, int side)
{
    const QSize size = reader.size();
    if (size.isValid() && (size.width() > side || size.height() > side))
        reader.setScaledSize(size.scaled(side, side, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
    return reader.read();
}

QHash<QString, QString> loadChecksums()
{
    const QString path = Bundle::main().pathForResource(kChecksumsName, kChecksumsType);
    if (path.isEmpty())
        return {};
    return cryptography::checksumsFromData(cryptography::dataWithContentsOfEncryptedPrivateFile(path));
}

std::optional<QString> checksumForName(const QString &fileName)
{
    // Held during the load too, so threads arriving together wait for one load instead of each
    // doing their own. The mutex is not recursive: nothing called by loadChecksums may ask for a
    // checksum.
    std::lock_guard lock(g_checksumsMutex);
    if (!g_checksums)
        g_checksums = loadChecksums();
    const auto found = g_checksums->constFind(fileName.toLower());
    if (found == g_checksums->constEnd())
        return std::nullopt;
    // Returned as a copy, because a reset may destroy the hash once the lock is released.
    return *found;
}

// Feeds the whole input through a zlib stream (step runs ::inflate or
// ::deflate) into an output that grows up to maximumSize. A null QByteArray
// when the stream fails or would pass the bound.
QByteArray runStream(z_stream &stream, const QByteArray &data, qsizetype initialSize, qsizetype maximumSize,
                     const std::function<int(z_stream &, bool lastInput)> &step)
{
    QByteArray out(initialSize, Qt::Uninitialized);
    qsizetype consumed = 0;
    qsizetype produced = 0;
    int status = Z_OK;
    while (status != Z_STREAM_END) {
        // One byte past the bound tells a stream that ends at it from one that goes on.
        if (produced == out.size()) {
            if (out.size() > maximumSize) {
                LMLogError("compressed data inflates past the %@ bytes allowed", maximumSize);
                return {};
            }
            // The minimum of 64 lets an output that starts at size 0 grow. The cap adds 1 to
            // maximumSize, so callers must pass less than the largest qsizetype.
            out.resize(std::min(maximumSize + 1, std::max<qsizetype>(out.size() * 2, 64)));
        }
        const uInt inChunk = uInt(std::min<qsizetype>(data.size() - consumed, kMaxZlibChunk));
        const uInt outChunk = uInt(std::min<qsizetype>(out.size() - produced, kMaxZlibChunk));
        // Both pointers are set again from the counters each round, because resizing may have
        // moved the output. The const_cast only satisfies zlib's type; the input is not written.
        stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData() + consumed));
        stream.avail_in = inChunk;
        stream.next_out = reinterpret_cast<Bytef *>(out.data() + produced);
        stream.avail_out = outChunk;
        // lastInput is true only when this slice reaches the end of the data, which is when
        // deflate may be told to finish.
        status = step(stream, consumed + inChunk == data.size());
        const bool progress = stream.avail_in != inChunk || stream.avail_out != outChunk;
        consumed += inChunk - stream.avail_in;
        produced += outChunk - stream.avail_out;
        // With room left in the output, a stream that stops short of its end
        // (input used up, or no progress) is truncated or corrupt.
        const bool stalled = status != Z_STREAM_END && produced < out.size()
            && (consumed == data.size() || !progress);
        // Z_BUF_ERROR alone is no failure: it can just mean that the output is full, and the next
        // round enlarges it. The stalled test catches the case where more room would not help.
        if ((status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR) || stalled)
            return {};
    }
    out.truncate(produced);
    return out;
}

} // namespace

// The instance is created on first use and lives until the program ends; callers must not delete
// it.
LMFileCrypter *LMFileCrypter::defaultDecrypter()
{
    static LMFileCrypter shared;
    return &shared;
}

LMFileCrypter *LMFileCrypter::defaultEncrypter()
{
    return defaultDecrypter();
}

QByteArray LMFileCrypter::decryptedDataFromData(const QByteArray &data, const QString &key) const
{
    if (data.isNull())
        return {};
    if (data.startsWith(HEADER_ENCRYPTED_DES) || data.startsWith(HEADER_ENCRYPTED_64))
        return applyXORMaskToData(data, key, 8);
    if (data.startsWith(HEADER_ENCRYPTED_GZIP)) {
        QByteArray gzip = data; // a copy: the caller's bytes stay as they are
        // With the gzip header back in place, the nested call takes the branch below and inflates;
        // the key plays no part for this variant.
        gzip.replace(0, HEADER_ORG_GZIP.size(), HEADER_ORG_GZIP);
        return decryptedDataFromData(gzip, key);
    }
    // All four bytes must match, including the gzip flags byte: a gzip stream with other flags
    // falls through and is returned still packed.
    if (data.startsWith(HEADER_ORG_GZIP))
        return cryptography::inflate(data);
    if (data.startsWith(HEADER_ENCRYPTED))
        return applyXORMaskToData(data, key, HEADER_ENCRYPTED.size());
    return data;
}

QByteArray LMFileCrypter::encryptedDataFromData(const QByteArray &data, const QString &key) const
{
    if (data.isNull())
        return {};
    return HEADER_ENCRYPTED + applyXORMaskToData(data, key, 0);
}

// start shifts only the input; the key begins at its first character whatever start is. With start
// 4 and a three-character key, bytes 4, 5, 6 and 7 meet key characters 0, 1, 2 and 0. XOR undoes
// itself, so masking and unmasking are the same operation. A start past the end gives an empty
// result.
QByteArray LMFileCrypter::applyXORMaskToData(const QByteArray &data, const QString &key, qsizetype start)
{
    start = std::clamp<qsizetype>(start, 0, data.size());
    QByteArray result(data.size() - start, Qt::Uninitialized);
    const char *in = data.constData() + start;
    char *out = result.data();
    if (key.isEmpty()) {
        LMLogWarn("empty scrambling key, data left unmasked");
        std::copy(in, in + result.size(), out);
        return result;
    }
    QByteArray keyBytes(key.size(), Qt::Uninitialized);
    // Only the low byte of each UTF-16 unit is used, so U+0141 masks like "A" (0x41). Changing
    // this would make files masked with non-Latin-1 keys unreadable.
    for (qsizetype k = 0; k < key.size(); ++k)
        keyBytes[k] = char(key.at(k).unicode() & 0xff);
    const qsizetype keyLength = keyBytes.size();
    for (qsizetype i = 0, k = 0; i < result.size(); ++i) {
        out[i] = char(in[i] ^ keyBytes.at(k));
        if (++k == keyLength)
            k = 0;
    }
    return result;
}

namespace cryptography {

QByteArray dataWithContentsOfEncryptedFile(const QString &path)
{
    return LMFileCrypter::defaultDecrypter()->decryptedDataFromData(readFileOrEmpty(path),
                                                                   LMConfiguration::shared()->generalKey());
}

QByteArray dataWithContentsOfEncryptedPrivateFile(const QString &path)
{
    // Edition data files, the checksum list among them, are scrambled with
    // the general key even when read through the "private" reader.
    return dataWithContentsOfEncryptedFile(path);
}

QImage imageWithContentsOfEncryptedFile(const QString &path)
{
    LMLogDebug("loading encrypted image");
    return imageFromBytes(LMFileCrypter::defaultDecrypter()->decryptedDataFromData(
        readFileOrEmpty(path), LMConfiguration::shared()->generalKey()));
}

// Uses the private key, whereas dataWithContentsOfEncryptedPrivateFile uses the general one.
QImage imageWithContentsOfEncryptedPrivateFile(const QString &path)
{
    LMLogDebug("loading encrypted private image");
    return imageFromBytes(LMFileCrypter::defaultDecrypter()->decryptedDataFromData(
        readFileOrEmpty(path), LMConfiguration::shared()->privateKey()));
}

QImage previewWithContentsOfEncryptedPrivateFile(const QString &path, int side)
{
    QFile file;
    if (!regularfile::open(file, path))
        return {};
    // peek leaves the read position at the start, so both the picture reader and readAll below
    // still see the whole file.
    if (!isScrambled(file.peek(HEADER_ORG_GZIP.size()))) {
        QImageReader reader(&file);
        return readScaled(reader, side);
    }
    // Tested before readAll, so an oversized file never reaches memory.
    if (file.size() > kLargestScrambledPreview)
        return {};
    QByteArray bytes = LMFileCrypter::defaultDecrypter()->decryptedDataFromData(file.readAll(),
                                                                               LMConfiguration::shared()->privateKey());
    // The buffer refers to bytes and the reader to the buffer, so they must be declared in this
    // order to be destroyed in reverse.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    return readScaled(reader, side);
}

QByteArray leadingDataOfEncryptedPrivateFile(const QString &path, qint64 bytes)
{
    QFile file;
    if (!regularfile::open(file, path))
        return {};
    if (!isScrambled(file.peek(HEADER_ORG_GZIP.size())))
        return file.read(bytes);
    file.close();
    return dataWithContentsOfEncryptedPrivateFile(path);
}

QString md5String(const QByteArray &data)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(data.constData(), size_t(data.size()), digest, &length, EVP_md5(), nullptr) != 1) {
        LMLogError("MD5 digest failed");
        return {};
    }
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(digest), int(length)).toHex());
}

// Names differing only in case share one entry, and a later line replaces an earlier one.
QHash<QString, QString> checksumsFromData(const QByteArray &data)
{
    QHash<QString, QString> checksums;
    const QString text = QString::fromUtf8(data);
    for (const QString &line : text.split(u'\n', Qt::SkipEmptyParts)) {
        if (const auto entry = parseChecksumLine(line))
            checksums.insert(entry->first, entry->second);
    }
    return checksums;
}

// Looks up the bare file name, so files of the same name in different folders share one digest.
// The bytes are hashed as stored, without descrambling, and compared case-sensitively with
// md5String's lower-case hex.
bool fileHasValidMD5Sum(const QString &path)
{
    const QString fileName = QFileInfo(path).fileName();
    const std::optional<QString> listed = checksumForName(fileName);
    if (!listed) {
        LMLogWarn("no md5 sum for %@", fileName);
        return true;
    }
    QFile file(path);
    // A file that cannot be opened is hashed as empty input, so it fails unless the list gives the
    // digest of empty data.
    const QByteArray bytes = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    return md5String(bytes) == *listed;
}

void resetChecksumsForTests()
{
    std::lock_guard lock(g_checksumsMutex);
    g_checksums.reset();
}

QByteArray inflate(const QByteArray &data, qsizetype maximumSize)
{
    if (data.isEmpty())
        return data;
    // With the default maximum, 10 KiB of input may grow to 1 MiB, 100 KiB to 6.25 MiB, and 8 MiB
    // to 256 MiB rather than 512.
    maximumSize = std::min(maximumSize, std::max(data.size() * kMaximumInflationRatio, kSmallestInflationBound));
    qsizetype initialSize = data.size() + std::max<qsizetype>(data.size() / 2, 64);
    // A gzip stream ends with its inflated size (modulo 4 GiB, above every
    // bound): a file that declares more than the bound is refused before
    // anything is inflated, an honest one is inflated in one piece, and one
    // that holds more than it declares (zlib would refuse it at its end) is
    // refused as soon as it passes what it declared.
    if (data.size() >= 18 && data.startsWith("\x1f\x8b")) {
        const auto *end = reinterpret_cast<const uchar *>(data.constData() + data.size());
        // The size is stored lowest byte first: 00 10 00 00 reads as 4096. The uchar cast keeps
        // bytes above 0x7f from turning negative.
        const qsizetype declared = qsizetype(end[-4]) | qsizetype(end[-3]) << 8 | qsizetype(end[-2]) << 16
            | qsizetype(end[-1]) << 24;
        if (declared > maximumSize) {
            LMLogError("compressed data declares %@ bytes, more than the %@ allowed", declared, maximumSize);
            return {};
        }
        maximumSize = declared;
        initialSize = std::max<qsizetype>(declared, 64);
    }
    z_stream stream{};
    // 15 selects the largest window, and adding 32 makes zlib detect a zlib or gzip header by
    // itself.
    if (inflateInit2(&stream, 15 + 32) != Z_OK)
        return {};
    QByteArray out = runStream(stream, data, std::min(initialSize, maximumSize), maximumSize,
                               [](z_stream &s, bool) { return ::inflate(&s, Z_SYNC_FLUSH); });
    inflateEnd(&stream);
    return out;
}

// Writes a zlib stream, not gzip, so decryptedDataFromData does not recognise the result; it is
// unpacked by calling inflate, whose bounds then apply.
QByteArray deflate(const QByteArray &data)
{
    if (data.isEmpty())
        return data;
    z_stream stream{};
    if (deflateInit(&stream, Z_DEFAULT_COMPRESSION) != Z_OK)
        return {};
    // One below the largest value leaves room for the extra byte runStream adds to the bound.
    QByteArray out = runStream(stream, data, kDeflateChunk, std::numeric_limits<qsizetype>::max() - 1,
                               [](z_stream &s, bool lastInput) { return ::deflate(&s, lastInput ? Z_FINISH : Z_NO_FLUSH); });
    deflateEnd(&stream);
    return out;
}

} // namespace cryptography
