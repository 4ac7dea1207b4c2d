/*
 * Exercises scrambling and unscrambling of byte arrays, bounded zlib and gzip inflation, MD5
 * digests, and the readers that turn scrambled files into data, pictures and previews. Helpers
 * build the inputs, the _data functions lay them out as rows, and the matching tests run each row
 * through LMFileCrypter or the cryptography functions. Many checks tell null from empty: a damaged
 * stream gives null, a missing file read as data gives empty bytes. The checksum list is state
 * shared between tests, read once and kept until cleanup() drops it.
 */
#include "helpers/LMConfiguration.h"
#include "helpers/LMFileCrypter.h"
#include "helpers/LMLog.h"
#include "platform/Bundle.h"

#include "support/TestSupport.h"

#include <QBuffer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <zlib.h>

namespace {

const QString kKey = QStringLiteral("KEYABC");

// Takes ints so that zero bytes and values above 0x7F can be listed directly; a plain string
// literal would end at its first zero.
QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray out;
    for (int v : values)
        out.append(char(v));
    return out;
}

QByteArray gzipFixture()
{
    return testsupport::readFile(testsupport::fixturePath(QStringLiteral("helpers/greeting.txt.gz")));
}

const QByteArray kGreeting = "Lumaro edition greeting\nLumaro edition greeting\n";

// The parameter is a copy, so replace() detaches before writing and the caller's array keeps its
// gzip start. Four bytes replace four, so everything from byte 4 on keeps its offset.
QByteArray withTMSK(QByteArray gzip)
{
    gzip.replace(0, 4, "TMSK");
    return gzip;
}

QByteArray pngBytes(const QImage &image)
{
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

QImage sampleImage()
{
    QImage image(7, 5, QImage::Format_RGB32);
    image.fill(QColor(10, 200, 30));
    image.setPixel(3, 2, qRgb(250, 0, 0));
    return image;
}

// Counts a message in the log file while checks run at warning level.
class LogCapture
{
public:
    // m_home is built before this body runs, so the log file switched on here lands in the
    // temporary home.
    LogCapture()
    {
        LMLog::sharedLogger()->setLogLevel(LMLog::Warn);
        LMLog::sharedLogger()->setLogToFile(true);
    }
    // Members are destroyed after this body, so the logger is released while the temporary home
    // still exists.
    ~LogCapture() { LMLog::releaseSharedLogger(); }
    // File logging goes off before the file is read, so call this after the checks whose messages
    // are wanted.
    int count(const QString &message)
    {
        LMLog::sharedLogger()->setLogToFile(false);
        return int(QString::fromUtf8(testsupport::readFile(LMLog::logFilePath())).count(message));
    }

private:
    TemporaryHome m_home;
};

// A gzip stream (with a file name in its header, as the scrambled-file
// reader expects) of size zero bytes, packed a piece at a time: a few
// hundred kilobytes that inflate to what no memory holds.
QByteArray gzipOfZeros(qint64 size)
{
    z_stream stream{};
    if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY) != Z_OK)
        return {};
    // zlib keeps just a pointer to the header, so header and name must live until deflate() has
    // written them. deflateSetHeader() has to come after deflateInit2() and before the first
    // deflate(). A name sets the flag byte to 8, so the stream starts 1F 8B 08 08.
    gz_header header{};
    char name[] = "holiday.jpg";
    header.name = reinterpret_cast<Bytef *>(name);
    deflateSetHeader(&stream, &header);
    const QByteArray zeros(1 << 20, '\0');
    QByteArray out;
    char buffer[1 << 16];
    // Feeds the zeros in steps of 1 MiB. For 1 MiB + 1, the first pass takes 1048576 bytes and
    // leaves 1 for the last. The loop ends at the break; a size of 0 still enters once, so that
    // Z_FINISH can write a complete empty stream.
    for (qint64 left = size; left >= 0; left -= zeros.size()) {
        const bool last = left <= zeros.size();
        stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(zeros.constData()));
        stream.avail_in = uInt(std::min<qint64>(left, zeros.size()));
        // A full output buffer means deflate() may hold more, so it is called again until room is
        // left; by then the step's input is used up.
        do {
            stream.next_out = reinterpret_cast<Bytef *>(buffer);
            stream.avail_out = sizeof buffer;
            deflate(&stream, last ? Z_FINISH : Z_NO_FLUSH);
            out.append(buffer, qsizetype(sizeof buffer - stream.avail_out));
        } while (stream.avail_out == 0);
        if (last)
            break;
    }
    deflateEnd(&stream);
    return out;
}

} // namespace

// QtTest runs the private slots in declaration order and fills a test's rows from the slot of the
// same name ending in _data. Q_OBJECT in a source file needs the .moc include at the end.
class tst_LMFileCrypter : public QObject
{
    Q_OBJECT
private slots:
    void cleanup();
    void descramble_data();
    void descramble();
    void nullDataStaysNull();
    void roundTrip_data();
    void roundTrip();
    void maskEdges();
    void tmskLeavesCallerBytesAlone();
    void inflateDeflate_data();
    void inflateDeflate();
    void inflateRejectsDamage_data();
    void inflateRejectsDamage();
    void inflateStopsAtItsBound_data();
    void inflateStopsAtItsBound();
    void pictureBombIsRefused();
    void md5String_data();
    void md5String();
    void dataReaders();
    void imageReaders();
    void previewReader_data();
    void previewReader();
    void checksums_data();
    void checksums();
    void checksumListScrambledOrMissing();
    void checksumListText();
};

// Runs after each row, not just each function. Without it the list read from one bundle would
// still answer for a test that sets another.
void tst_LMFileCrypter::cleanup()
{
    cryptography::resetChecksumsForTests();
}

// Rows are unscrambled with the key "AB". The leading bytes choose the path: TMCr means an XOR
// mask, gzip and TMSK mean inflating, and the other starts listed come back unchanged.
// QByteArray("") expects empty data, QByteArray() expects a null result.
void tst_LMFileCrypter::descramble_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("expected");
    const QByteArray zip = bytes({0x50, 0x4B, 0x03, 0x04, 0x14, 0x00, 0x00, 0x00}) + "zip body";
    const QByteArray xml = "<?xml version=\"1.0\"?><catalogue/>";
    // "AB" over 00 01 02: 'A'^0, 'B'^1, 'A'^2.
    const QByteArray masked = bytes({0x41, 0x43, 0x43});
    const QByteArray plain = bytes({0x00, 0x01, 0x02});

    QTest::newRow("tag only gives empty data") << QByteArray("TMCr") << QByteArray("");
    QTest::newRow("three bytes pass unchanged") << QByteArray("TMC") << QByteArray("TMC");
    QTest::newRow("zip passes unchanged") << zip << zip;
    QTest::newRow("TMCz passes unchanged") << QByteArray("TMCz\x01\x02\x03") << QByteArray("TMCz\x01\x02\x03");
    QTest::newRow("plain XML passes unchanged") << xml << xml;
    QTest::newRow("empty passes unchanged") << QByteArray("") << QByteArray("");
    QTest::newRow("masked from byte 4") << QByteArray("TMCr") + masked << plain;
    QTest::newRow("DES header masked from byte 8")
        << QByteArray("TMCr") + bytes({0x3E, 0xA9, 0x68, 0xF5}) + masked << plain;
    QTest::newRow("64 header masked from byte 8")
        << QByteArray("TMCr") + bytes({0x8C, 0xA2, 0xF7, 0x89}) + masked << plain;
    // The last byte is F4 where the DES row has F5, so the four bytes count as body: 3E^41 = 7F,
    // A9^42 = EB, 68^41 = 29, F4^42 = B6.
    QTest::newRow("zip-64 header unmasked with the body from byte 4")
        << QByteArray("TMCr") + bytes({0x3E, 0xA9, 0x68, 0xF4}) << bytes({0x7F, 0xEB, 0x29, 0xB6});
    QTest::newRow("short DES header falls to the TMCr rule")
        << QByteArray("TMCr") + bytes({0x3E, 0xA9}) << bytes({0x3E ^ 0x41, 0xA9 ^ 0x42});
    QTest::newRow("gzip inflates") << gzipFixture() << kGreeting;
    QTest::newRow("TMSK gzip inflates") << withTMSK(gzipFixture()) << kGreeting;
    QTest::newRow("TMSK with a damaged stream gives null") << QByteArray("TMSKnot a stream at all") << QByteArray();
}

void tst_LMFileCrypter::descramble()
{
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, expected);
    const QByteArray result = LMFileCrypter::defaultDecrypter()->decryptedDataFromData(input, QStringLiteral("AB"));
    QCOMPARE(result, expected);
    // QCOMPARE takes a null and an empty array as equal, so without this line a failure could pass
    // for a file that holds nothing.
    QCOMPARE(result.isNull(), expected.isNull());
}

void tst_LMFileCrypter::nullDataStaysNull()
{
    QVERIFY(LMFileCrypter::defaultDecrypter()->decryptedDataFromData(QByteArray(), kKey).isNull());
    QCOMPARE(LMFileCrypter::defaultDecrypter(), LMFileCrypter::defaultEncrypter());
}

void tst_LMFileCrypter::roundTrip_data()
{
    QTest::addColumn<QByteArray>("plain");
    QTest::addColumn<QString>("key");
    QByteArray binary;
    for (int i = 0; i < 1000; ++i)
        binary.append(char(i * 7));
    QTest::newRow("text") << QByteArray("<book version=\"3\"/>") << kKey;
    QTest::newRow("binary longer than the key") << binary << QStringLiteral("k3y0f16charsabcd");
    // These plain bytes start like a gzip file and must come back as they are: what the mask
    // uncovers is not inflated in turn.
    QTest::newRow("data that looks like gzip") << bytes({0x1F, 0x8B, 0x08, 0x08, 0x00}) << kKey;
    QTest::newRow("one-character key") << QByteArray("abc") << QStringLiteral("Z");
    QTest::newRow("empty data") << QByteArray("") << kKey;
}

void tst_LMFileCrypter::roundTrip()
{
    QFETCH(QByteArray, plain);
    QFETCH(QString, key);
    const QByteArray scrambled = LMFileCrypter::defaultEncrypter()->encryptedDataFromData(plain, key);
    // The tag adds four bytes and the mask keeps the length, so "abc" becomes 7 bytes and empty
    // data becomes the tag alone.
    QVERIFY(scrambled.startsWith("TMCr"));
    QCOMPARE(scrambled.size(), plain.size() + 4);
    if (plain.size() > 0)
        QVERIFY(scrambled.mid(4) != plain);
    QCOMPARE(LMFileCrypter::defaultDecrypter()->decryptedDataFromData(scrambled, key), plain);
}

void tst_LMFileCrypter::maskEdges()
{
    const QByteArray data("abcdef");
    // The last argument is the offset where masking starts; bytes before it are left out of the
    // result. At 6, the length of the data, nothing remains, 60 is treated alike, and -3 counts as
    // 0.
    QCOMPARE(LMFileCrypter::applyXORMaskToData(data, kKey, 6), QByteArray(""));
    QCOMPARE(LMFileCrypter::applyXORMaskToData(data, kKey, 60), QByteArray(""));
    QCOMPARE(LMFileCrypter::applyXORMaskToData(data, kKey, -3), LMFileCrypter::applyXORMaskToData(data, kKey, 0));
    // The key restarts at the start offset, not at byte 0.
    QCOMPARE(LMFileCrypter::applyXORMaskToData(data, QStringLiteral("AB"), 4), bytes({'e' ^ 'A', 'f' ^ 'B'}));
    // Without a key nothing is masked.
    QCOMPARE(LMFileCrypter::applyXORMaskToData(data, QString(), 2), QByteArray("cdef"));
}

void tst_LMFileCrypter::tmskLeavesCallerBytesAlone()
{
    const QByteArray input = withTMSK(gzipFixture());
    // QByteArray copies share one buffer, so a plain copy could change along with input if the
    // decrypter wrote in place, and the comparison would still hold.
    const QByteArray before(input.constData(), input.size()); // a deep copy
    QCOMPARE(LMFileCrypter::defaultDecrypter()->decryptedDataFromData(input, kKey), kGreeting);
    QCOMPARE(input, before);
    QVERIFY(input.startsWith("TMSK"));
}

void tst_LMFileCrypter::inflateDeflate_data()
{
    QTest::addColumn<QByteArray>("plain");
    QByteArray repetitive(1 << 20, 'x'); // compresses ~1000:1, so the output buffer grows many times
    QByteArray mixed;
    for (int i = 0; i < 100000; ++i)
        mixed.append(char((i * 2654435761u) >> 24));
    QTest::newRow("one byte") << QByteArray("a");
    QTest::newRow("text") << kGreeting;
    QTest::newRow("highly compressible") << repetitive;
    QTest::newRow("incompressible") << mixed;
}

void tst_LMFileCrypter::inflateDeflate()
{
    QFETCH(QByteArray, plain);
    const QByteArray packed = cryptography::deflate(plain);
    QVERIFY(!packed.isEmpty());
    QCOMPARE(quint8(packed.at(0)), quint8(0x78)); // a zlib stream
    QCOMPARE(cryptography::inflate(packed), plain);
}

void tst_LMFileCrypter::inflateRejectsDamage_data()
{
    QTest::addColumn<QByteArray>("input");
    const QByteArray gzip = gzipFixture();
    const QByteArray zlib = cryptography::deflate(QByteArray(5000, 'q') + kGreeting);
    // Shares its buffer with gzip until the write below detaches it, so the rows cut from gzip
    // still start from intact data.
    QByteArray corrupt = gzip;
    corrupt[gzip.size() / 2] = char(~corrupt.at(gzip.size() / 2));
    // A gzip stream ends in eight bytes, the CRC-32 and then the length. Cutting 12 also takes 4
    // bytes of packed data; cutting 4, in the next row, removes just the length.
    QTest::newRow("truncated gzip") << gzip.left(gzip.size() - 12);
    QTest::newRow("gzip without its trailer") << gzip.left(gzip.size() - 4);
    QTest::newRow("gzip header only") << gzip.left(10);
    QTest::newRow("truncated zlib") << zlib.left(zlib.size() / 2);
    QTest::newRow("corrupt gzip") << corrupt;
    QTest::newRow("one byte") << QByteArray("x");
    QTest::newRow("not compressed") << QByteArray("plain text, no header");
}

void tst_LMFileCrypter::inflateRejectsDamage()
{
    QFETCH(QByteArray, input);
    QVERIFY(cryptography::inflate(input).isNull());
}

void tst_LMFileCrypter::inflateStopsAtItsBound_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<qsizetype>("limit");
    QTest::addColumn<bool>("inflates");
    const qsizetype mib = 1 << 20;
    QByteArray lying = gzipOfZeros(2 * mib);
    // The last four bytes hold the unpacked length, lowest byte first, so this reads as 16 while
    // the stream unpacks to 2097152. The literal contains zeros, so its length is passed
    // explicitly.
    lying.replace(lying.size() - 4, 4, QByteArray("\x10\0\0\0", 4)); // declares 16 bytes
    // The bound is inclusive: 1048576 bytes pass under a limit of 1048576, and one byte more is
    // refused.
    QTest::newRow("gzip at the bound") << gzipOfZeros(mib) << mib << true;
    QTest::newRow("gzip declaring more") << gzipOfZeros(mib + 1) << mib << false;
    QTest::newRow("gzip declaring less than it holds") << lying << mib << false;
    QTest::newRow("zlib past the bound") << cryptography::deflate(QByteArray(2 * mib, 'z')) << mib << false;
    // Within the size bound but not the ratio: a picture of 100 KB whose
    // trailer hides the 100 MiB it holds took seconds to be read in full.
    QByteArray hiding = gzipOfZeros(100 * mib);
    hiding.replace(hiding.size() - 4, 4, QByteArray("\x10\0\0\0", 4));
    QTest::newRow("gzip hiding 100 MiB behind its trailer")
        << hiding << cryptography::kMaximumInflatedSize << false;
    // The trailer is true and 4 MiB lies below kMaximumInflatedSize, so it is the packing ratio
    // that rules this one out.
    QTest::newRow("gzip packing 4 MiB 1000:1") << gzipOfZeros(4 * mib) << cryptography::kMaximumInflatedSize << false;
    // Zeros pack just as tightly here, yet this inflates: up to kSmallestInflationBound the ratio
    // does not count.
    QTest::newRow("small input up to the smallest bound")
        << gzipOfZeros(cryptography::kSmallestInflationBound) << cryptography::kMaximumInflatedSize << true;
}

void tst_LMFileCrypter::inflateStopsAtItsBound()
{
    QFETCH(QByteArray, input);
    QFETCH(qsizetype, limit);
    QFETCH(bool, inflates);
    const QByteArray out = cryptography::inflate(input, limit);
    QCOMPARE(out.isNull(), !inflates);
    // One formula serves both accepted rows: the first is held by its limit of 1 MiB, the last by
    // kSmallestInflationBound. It relies on that constant being at least 1 MiB.
    if (inflates)
        QCOMPARE(out.size(), std::min(limit, cryptography::kSmallestInflationBound));
}

// A 300 KB picture that would inflate to 300 MiB is refused like a damaged one.
void tst_LMFileCrypter::pictureBombIsRefused()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("holiday.jpg"));
    const QByteArray bomb = gzipOfZeros(cryptography::kMaximumInflatedSize + (qint64(44) << 20));
    // Checks on the input itself: the start shows the file-name flag is set, as the scrambled-file
    // reader expects, and the size shows how little file stands behind so much data.
    QVERIFY(bomb.startsWith(QByteArray::fromHex("1f8b0808")));
    QVERIFY(bomb.size() < (1 << 20));
    QVERIFY(testsupport::writeFile(path, bomb));
    QVERIFY(cryptography::dataWithContentsOfEncryptedPrivateFile(path).isEmpty());
    QVERIFY(cryptography::imageWithContentsOfEncryptedFile(path).isNull());
    // The same with a trailer that hides its size: inflated up to the bound, then refused.
    QByteArray hidden = bomb;
    // A declared length of 0 gives no hint before inflating, and the TMSK start sends the file
    // through the other gzip route.
    hidden.replace(hidden.size() - 4, 4, QByteArray(4, '\0'));
    QVERIFY(testsupport::writeFile(path, withTMSK(hidden)));
    QVERIFY(cryptography::imageWithContentsOfEncryptedPrivateFile(path).isNull());
}

void tst_LMFileCrypter::md5String_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QString>("digest");
    // This digest contains the bytes 00, 04 and 09, so it matches only if small values are padded
    // to two hex digits.
    QTest::newRow("empty") << QByteArray("") << "d41d8cd98f00b204e9800998ecf8427e";
    QTest::newRow("abc") << QByteArray("abc") << "900150983cd24fb0d6963f7d28e17f72";
    QTest::newRow("leading zero bytes printed") << QByteArray("frame") << "dcf3e36ee8115282aad46485cab6a4be";
}

void tst_LMFileCrypter::md5String()
{
    QFETCH(QByteArray, data);
    QFETCH(QString, digest);
    QCOMPARE(cryptography::md5String(data), digest);
}

void tst_LMFileCrypter::dataReaders()
{
    QTemporaryDir dir;
    const QString scrambled = dir.filePath(QStringLiteral("catalogue.xml"));
    const QString general = LMConfiguration::shared()->generalKey();
    QVERIFY(testsupport::writeFile(scrambled, LMFileCrypter::defaultEncrypter()->encryptedDataFromData("<c/>", general)));
    const QString plain = dir.filePath(QStringLiteral("plain.xml"));
    QVERIFY(testsupport::writeFile(plain, "<p/>"));

    QCOMPARE(cryptography::dataWithContentsOfEncryptedFile(scrambled), QByteArray("<c/>"));
    // The private data reader reads edition data, scrambled with the general key.
    QCOMPARE(cryptography::dataWithContentsOfEncryptedPrivateFile(scrambled), QByteArray("<c/>"));
    QCOMPARE(cryptography::dataWithContentsOfEncryptedFile(plain), QByteArray("<p/>"));
    // A missing file reads as empty but non-null bytes, so a caller has to test isEmpty();
    // isNull() would not tell.
    const QByteArray missing = cryptography::dataWithContentsOfEncryptedFile(dir.filePath(QStringLiteral("none")));
    QVERIFY(missing.isEmpty());
    QVERIFY(!missing.isNull());
}

void tst_LMFileCrypter::imageReaders()
{
    QTemporaryDir dir;
    const QImage image = sampleImage();
    const QByteArray png = pngBytes(image);
    const QString privatePath = dir.filePath(QStringLiteral("binding.png"));
    const QString generalPath = dir.filePath(QStringLiteral("upload.png"));
    const QString plainPath = dir.filePath(QStringLiteral("plain.png"));
    LMFileCrypter *crypter = LMFileCrypter::defaultEncrypter();
    // The private picture reader unmasks with privateKey(), whereas the private data reader in
    // dataReaders() uses generalKey(). The names alone do not show this.
    QVERIFY(testsupport::writeFile(privatePath, crypter->encryptedDataFromData(png, LMConfiguration::shared()->privateKey())));
    QVERIFY(testsupport::writeFile(generalPath, crypter->encryptedDataFromData(png, LMConfiguration::shared()->generalKey())));
    QVERIFY(testsupport::writeFile(plainPath, png));

    // Size is compared first, so a null image gives false before pixel() is asked for a position
    // outside it.
    const auto samePixels = [&image](const QImage &read) {
        return read.size() == image.size() && read.pixel(3, 2) == image.pixel(3, 2) && read.pixel(0, 0) == image.pixel(0, 0);
    };
    QVERIFY(samePixels(cryptography::imageWithContentsOfEncryptedPrivateFile(privatePath)));
    QVERIFY(samePixels(cryptography::imageWithContentsOfEncryptedFile(generalPath)));
    QVERIFY(samePixels(cryptography::imageWithContentsOfEncryptedPrivateFile(plainPath)));
    QVERIFY(samePixels(cryptography::imageWithContentsOfEncryptedFile(plainPath)));
    // The general key does not open a picture scrambled with the private key.
    QVERIFY(cryptography::imageWithContentsOfEncryptedFile(privatePath).isNull());
    QVERIFY(cryptography::imageWithContentsOfEncryptedFile(dir.filePath(QStringLiteral("none.png"))).isNull());
}

// The longer side is brought down to 40, so 400 x 200 becomes 40 x 20, while 7 x 5 is not
// enlarged. A default QSize() is invalid and marks the rows that must give no preview.
void tst_LMFileCrypter::previewReader_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QSize>("expected");

    // A JPEG is decoded at the preview's size, not read whole and scaled.
    QTest::newRow("large jpeg, landscape") << "jpeg" << QSize(40, 20);
    QTest::newRow("scrambled png") << "scrambled" << QSize(40, 20);
    QTest::newRow("picture smaller than the side keeps its size") << "small" << QSize(7, 5);
    QTest::newRow("bytes that are no picture") << "noise" << QSize();
    QTest::newRow("scrambled file above the bound is not read") << "huge" << QSize();
    QTest::newRow("missing file") << "missing" << QSize();
}

void tst_LMFileCrypter::previewReader()
{
    QFETCH(QString, kind);
    QFETCH(QSize, expected);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("picture"));
    QImage large(400, 200, QImage::Format_RGB32);
    large.fill(Qt::darkCyan);
    const QByteArray scramblingHeader = LMFileCrypter::defaultEncrypter()->encryptedDataFromData(
        QByteArray(), LMConfiguration::shared()->privateKey());
    // Each kind prepares its own file; "missing" has no branch, so nothing exists at path for that
    // row.
    if (kind == u"jpeg") {
        QVERIFY(large.save(path, "JPEG"));
    } else if (kind == u"scrambled") {
        QVERIFY(testsupport::writeFile(path, LMFileCrypter::defaultEncrypter()->encryptedDataFromData(
                                                 pngBytes(large), LMConfiguration::shared()->privateKey())));
    } else if (kind == u"small") {
        QVERIFY(testsupport::writeFile(path, pngBytes(sampleImage())));
    } else if (kind == u"noise") {
        QByteArray noise(1 << 16, Qt::Uninitialized);
        for (qsizetype i = 0; i < noise.size(); ++i)
            noise[i] = char((i * 7919) >> 3);
        QVERIFY(testsupport::writeFile(path, noise));
    } else if (kind == u"huge") {
        // Begins with what scrambling no data gives, then stretches the file to one byte over the
        // bound, so that its size is what rules it out.
        QVERIFY(testsupport::writeFile(path, scramblingHeader));
        QFile file(path);
        QVERIFY(file.resize(cryptography::kLargestScrambledPreview + 1)); // sparse: nothing to write
    }
    const QImage preview = cryptography::previewWithContentsOfEncryptedPrivateFile(path, 40);
    if (!expected.isValid()) {
        QVERIFY(preview.isNull());
        return;
    }
    QCOMPARE(preview.size(), expected);
    // JPEG is lossy, so the blue of dark cyan, 128, may be off by up to 7 at the centre of the
    // preview. The small picture is left out because it has no pixel (20, 10).
    if (kind == u"jpeg" || kind == u"scrambled")
        QVERIFY(qAbs(qBlue(preview.pixel(20, 10)) - qBlue(QColor(Qt::darkCyan).rgb())) < 8);
}

// Files are looked up by name, without folder or case, as a/b/FRAME.png shows. A name with no
// usable line passes but is logged; a listed file with the wrong digest fails without a log entry.
// Two warnings mean one for each of the two checks in checksums().
void tst_LMFileCrypter::checksums_data()
{
    QTest::addColumn<QString>("relativePath");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<int>("warnings");
    QTest::newRow("listed in mixed case") << "frame.png" << QByteArray("frame") << true << 0;
    QTest::newRow("other case in another folder") << "a/b/FRAME.png" << QByteArray("frame") << true << 0;
    QTest::newRow("damaged file") << "Frame.PNG" << QByteArray("frame!") << false << 0;
    QTest::newRow("name holding = and brackets") << "x/name=with (brackets).jpg" << QByteArray("odd") << true << 0;
    QTest::newRow("upper-case digest never matches") << "upper.txt" << QByteArray("upper") << false << 0;
    QTest::newRow("later line wins") << "dup.txt" << QByteArray("dup") << true << 0;
    QTest::newRow("CRLF line") << "crlf.txt" << QByteArray("frame") << true << 0;
    QTest::newRow("line without digest is skipped") << "nodigest.txt" << QByteArray("x") << true << 2;
    QTest::newRow("unlisted passes with a warning per check") << "unlisted.jpg" << QByteArray("x") << true << 2;
}

void tst_LMFileCrypter::checksums()
{
    QFETCH(QString, relativePath);
    QFETCH(QByteArray, content);
    QFETCH(bool, valid);
    QFETCH(int, warnings);
    // Has to come before the first check, which is when the list is read from the bundle and kept.
    Bundle::setMainBundlePath(testsupport::fixturePath(QStringLiteral("helpers/ChecksumBundle")));
    QTemporaryDir dir;
    const QString path = dir.filePath(relativePath);
    QVERIFY(testsupport::writeFile(path, content));

    LogCapture log;
    QCOMPARE(cryptography::fileHasValidMD5Sum(path), valid);
    QCOMPARE(cryptography::fileHasValidMD5Sum(path), valid);
    QCOMPARE(log.count(QStringLiteral("no md5 sum for ") + QFileInfo(path).fileName()), warnings);
}

void tst_LMFileCrypter::checksumListScrambledOrMissing()
{
    QTemporaryDir bundle;
    QTemporaryDir files;
    const QString picture = files.filePath(QStringLiteral("Mask.png"));
    QVERIFY(testsupport::writeFile(picture, "mask"));
    const QString listPath = bundle.filePath(QStringLiteral("Contents/Resources/checksums.md5"));
    Bundle::setMainBundlePath(bundle.path());

    {
        LogCapture log; // no list: every file passes with its warning
        QVERIFY(cryptography::fileHasValidMD5Sum(picture));
        QCOMPARE(log.count(QStringLiteral("no md5 sum for Mask.png")), 1);
    }

    // The list is read once per run; a reset stands for a new run.
    cryptography::resetChecksumsForTests();
    // The list has the digest of "other" while the file still holds "mask", so the first check
    // fails. Once the file is rewritten it passes without a reset: the list is kept, but the
    // file's digest is worked out at each check.
    const QByteArray list = "MD5 (mask.png) = " + cryptography::md5String("other").toLatin1() + "\n";
    QVERIFY(testsupport::writeFile(
        listPath, LMFileCrypter::defaultEncrypter()->encryptedDataFromData(list, LMConfiguration::shared()->generalKey())));
    QVERIFY(!cryptography::fileHasValidMD5Sum(picture));
    QVERIFY(testsupport::writeFile(picture, "other"));
    QVERIFY(cryptography::fileHasValidMD5Sum(picture));
}

void tst_LMFileCrypter::checksumListText()
{
    // Two lines count: Frame.PNG is stored in lower case with the carriage return dropped from
    // abc, and a (1)=.jpg keeps its inner brackets and equals sign. The broken, empty, digestless
    // and reversed lines leave no entry.
    const QHash<QString, QString> list = cryptography::checksumsFromData(
        "MD5 (Frame.PNG) = abc\r\nbroken line\nMD5 (a (1)=.jpg) = def\n\nMD5 (x)\n) = ( reversed\n");
    QCOMPARE(list, (QHash<QString, QString>{{QStringLiteral("frame.png"), QStringLiteral("abc")},
                                            {QStringLiteral("a (1)=.jpg"), QStringLiteral("def")}}));
    QVERIFY(cryptography::checksumsFromData(QByteArray()).isEmpty());
}

// A QCoreApplication is enough because pictures here are QImage; a test using QPixmap would need a
// GUI application.
QTEST_GUILESS_MAIN(tst_LMFileCrypter)
#include "tst_LMFileCrypter.moc"
