#pragma once

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QString>

// Reader and writer of the scrambled file format. Stateless; safe from any thread.
class LMFileCrypter
{
public:
    static LMFileCrypter *defaultDecrypter();
    static LMFileCrypter *defaultEncrypter();

    // Undoes any scrambled variant; unknown data passes unchanged. A null
    // QByteArray gives a null QByteArray.
    QByteArray decryptedDataFromData(const QByteArray &data, const QString &key) const;
    // "TMCr" followed by the whole data masked from its first byte.
    QByteArray encryptedDataFromData(const QByteArray &data, const QString &key) const;
    static QByteArray applyXORMaskToData(const QByteArray &data, const QString &key, qsizetype start);
};

// Reading edition data and pictures that may be stored scrambled.
namespace cryptography {
// The file's bytes descrambled with the general key; empty when unreadable,
// not a regular file or larger than regularfile::kLargestFile.
QByteArray dataWithContentsOfEncryptedFile(const QString &path);
QByteArray dataWithContentsOfEncryptedPrivateFile(const QString &path);
QImage imageWithContentsOfEncryptedFile(const QString &path);
QImage imageWithContentsOfEncryptedPrivateFile(const QString &path);
// The picture fitted into side × side, decoded at that size where the codec
// can (a JPEG reads only what the size needs). A scrambled file is read
// whole, so one above kLargestScrambledPreview gives a null image, as does
// anything that is not a picture.
QImage previewWithContentsOfEncryptedPrivateFile(const QString &path, int side);
// The first `bytes` bytes of a file stored plain, enough for a picture's
// header; a scrambled file can only be descrambled whole, so it comes whole.
// Empty when unreadable.
QByteArray leadingDataOfEncryptedPrivateFile(const QString &path, qint64 bytes);
constexpr qint64 kLargestScrambledPreview = qint64(32) << 20;

QString md5String(const QByteArray &data);
// The descrambled checksum list: lower-cased file name -> digest text.
// Lines that do not read `MD5 (name) = digest` are skipped.
QHash<QString, QString> checksumsFromData(const QByteArray &data);
// Checks a file against the edition's checksum list; unlisted files pass.
bool fileHasValidMD5Sum(const QString &path);
// Forgets the loaded checksum list (tests switch editions).
void resetChecksumsForTests();

// Inflated data past this is refused like damaged data: a small file can
// claim gigabytes.
constexpr qsizetype kMaximumInflatedSize = qsizetype(256) << 20;

// Nor may data inflate to more than this many times its packed size (or
// kSmallestInflationBound, for small inputs): nothing we read packs that
// well, and a forged size trailer would otherwise let a file of a megabyte
// inflate for seconds to the bound above before it is refused.
constexpr qsizetype kMaximumInflationRatio = 64;
constexpr qsizetype kSmallestInflationBound = qsizetype(1) << 20;

// zlib or gzip; a null QByteArray on failure or past either bound (a gzip
// stream also past the size its trailer declares), empty input returned as it is.
QByteArray inflate(const QByteArray &data, qsizetype maximumSize = kMaximumInflatedSize);
QByteArray deflate(const QByteArray &data);
} // namespace cryptography
