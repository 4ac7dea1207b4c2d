/*
 * Decodes the flattened picture of a Photoshop file into a 32-bit RGB image. Control runs straight
 * down the file: readHeader() checks the fixed header, decode() takes the palette and steps over
 * two blocks, readChannels() unpacks one 8-bit plane per colour channel, and compose() merges the
 * planes into pixels. The reading steps share one Cursor, so they must run in the order of the
 * file and none may be left out. A read past the end makes the cursor fail for good, which lets
 * callers check once after several reads.
 */
#include "images/LMPSDCodec.h"

#include <QList>

#include <algorithm>
#include <array>

namespace psdcodec {
namespace {

const QByteArray kSignature("8BPS", 4);
constexpr int kLargestSide = 30000;
// Both limits matter: 30000 x 30000 would pass the side limit with 900 million pixels, while 30000
// x 8333 is just within this one.
constexpr qint64 kMostPixels = 250'000'000;

enum ColorMode { Grayscale = 1, Indexed = 2, RGB = 3, CMYK = 4 };
enum Compression { Raw = 0, RunLength = 1 };

struct Header
{
    int channels = 0;
    int height = 0;
    int width = 0;
    int depth = 0;
    int mode = 0;
};

// Big-endian reads that never pass the end; ok() turns false once one would.
class Cursor
{
public:
    explicit Cursor(const QByteArray &data) : m_data(reinterpret_cast<const uchar *>(data.constData())), m_size(data.size()) {}

    bool ok() const { return m_ok; }
    qint64 position() const { return m_position; }
    qint64 left() const { return m_size - m_position; }
    quint32 u16() { return quint32(bigEndian(2)); }
    quint32 u32() { return quint32(bigEndian(4)); }
    // The next count bytes; null once they would pass the end.
    const uchar *take(qint64 count)
    {
        // Once failed, later calls fail too, even for a count that would fit. Comparing with what
        // is left, not adding to the position, keeps a huge count from overflowing.
        if (!m_ok || count < 0 || count > left()) {
            m_ok = false;
            return nullptr;
        }
        const uchar *bytes = m_data + m_position;
        m_position += count;
        return bytes;
    }
    void skip(qint64 count) { take(count); }

private:
    quint64 bigEndian(int bytes)
    {
        // After a failed take() the value is 0, and only ok() tells it from a stored 0. The bytes
        // 01 2C give 1 * 256 + 44 = 300.
        const uchar *p = take(bytes);
        quint64 value = 0;
        for (int i = 0; p && i < bytes; ++i)
            value = value << 8 | p[i];
        return value;
    }

    const uchar *m_data;
    qint64 m_size;
    qint64 m_position = 0;
    bool m_ok = true;
};

int colourChannels(int mode)
{
    switch (mode) {
    case Grayscale:
    case Indexed:
        return 1;
    case RGB:
        return 3;
    case CMYK:
        return 4;
    default:
        return 0;
    }
}

bool readHeader(Cursor &cursor, Header &header, QString *why)
{
    const uchar *signature = cursor.take(4);
    if (!signature || QByteArray(reinterpret_cast<const char *>(signature), 4) != kSignature || cursor.u16() != 1) {
        *why = QStringLiteral("not a Photoshop file of the first version");
        return false;
    }
    cursor.skip(6);
    header.channels = int(cursor.u16());
    // A stored value of 2^31 or more turns negative as an int and fails the range check below.
    header.height = int(cursor.u32());
    header.width = int(cursor.u32());
    header.depth = int(cursor.u16());
    header.mode = int(cursor.u16());
    if (!cursor.ok()) {
        *why = QStringLiteral("the header is cut short");
        return false;
    }
    if (header.width < 1 || header.height < 1 || header.width > kLargestSide || header.height > kLargestSide
        || qint64(header.width) * header.height > kMostPixels) {
        *why = QStringLiteral("a picture of %1 x %2 pixels is out of range").arg(header.width).arg(header.height);
        return false;
    }
    // Channels beyond the colour ones are allowed, as readChannels() stops after those it wants.
    if (colourChannels(header.mode) == 0 || header.channels < colourChannels(header.mode) || header.channels > 56) {
        *why = QStringLiteral("colour mode %1 with %2 channels is not read").arg(header.mode).arg(header.channels);
        return false;
    }
    if (header.depth != 8 && header.depth != 16) {
        *why = QStringLiteral("%1 bits a channel are not read").arg(header.depth);
        return false;
    }
    return true;
}

// PackBits: a count below 128 copies that many plus one bytes, one above
// repeats the next byte 257 minus it times, 128 does nothing.
bool unpackRow(const uchar *packed, qint64 packedSize, uchar *row, qint64 rowSize)
{
    qint64 in = 0;
    qint64 out = 0;
    // The row 10 20 30 7 7 7 may be packed as 2 10 20 30 254 7: the 2 copies three bytes, the 254
    // repeats the 7 three times (257 - 254). Packed bytes left over once the row is full are
    // ignored.
    while (out < rowSize && in < packedSize) {
        const int count = packed[in++];
        if (count < 128) {
            const qint64 length = count + 1;
            // Both ends are checked before copying, so a damaged count cannot read past the packed
            // bytes or write past the row.
            if (in + length > packedSize || out + length > rowSize)
                return false;
            std::copy_n(packed + in, length, row + out);
            in += length;
            out += length;
        } else if (count > 128) {
            const qint64 length = 257 - count;
            if (in >= packedSize || out + length > rowSize)
                return false;
            std::fill_n(row + out, length, packed[in++]);
            out += length;
        }
    }
    // False when the packed bytes ran out before the row was full.
    return out == rowSize;
}

// The first `wanted` channels of the composite, each height rows of
// width samples of 8 bits (a 16-bit sample keeps its high byte).
bool readChannels(Cursor &cursor, const Header &header, int wanted, QList<QByteArray> &planes, QString *why)
{
    // A missing word reads as 0, which is Raw; the first take() then fails and the data are
    // reported as cut short.
    const int compression = int(cursor.u16());
    const qint64 sampleBytes = header.depth / 8;
    const qint64 rowBytes = qint64(header.width) * sampleBytes;
    QList<quint32> packedSizes;
    if (compression == RunLength) {
        const qint64 rows = qint64(header.channels) * header.height;
        // The table has two bytes for each row of all channels, also those not wanted, and the
        // pixel data start after the whole of it. Checking its length first avoids reserving
        // memory for rows the file cannot hold.
        if (rows * 2 > cursor.left()) {
            *why = QStringLiteral("the row table is cut short");
            return false;
        }
        packedSizes.reserve(rows);
        for (qint64 i = 0; i < rows; ++i)
            packedSizes.append(cursor.u16());
    } else if (compression != Raw) {
        *why = QStringLiteral("compression %1 is not read").arg(compression);
        return false;
    }
    QByteArray row(rowBytes, Qt::Uninitialized);
    for (int channel = 0; channel < wanted; ++channel) {
        QByteArray plane(qint64(header.width) * header.height, Qt::Uninitialized);
        for (int y = 0; y < header.height; ++y) {
            auto *target = reinterpret_cast<uchar *>(row.data());
            if (compression == Raw) {
                const uchar *bytes = cursor.take(rowBytes);
                // Leaves only the row loop; the ok() check after it reports the failure.
                if (!bytes)
                    break;
                // Raw rows are used in place without a copy; target is only read from here on, so
                // the caller's data stay unchanged.
                target = const_cast<uchar *>(bytes);
            } else {
                // Rows are stored channel by channel: with a height of 100, row 5 of channel 2 is
                // entry 205.
                const quint32 packed = packedSizes.at(qint64(channel) * header.height + y);
                const uchar *bytes = cursor.take(packed);
                if (!bytes || !unpackRow(bytes, packed, target, rowBytes)) {
                    *why = QStringLiteral("a run-length row of channel %1 is damaged").arg(channel);
                    return false;
                }
            }
            auto *out = reinterpret_cast<uchar *>(plane.data()) + qint64(y) * header.width;
            // Samples are big-endian, so the first byte of a 16-bit one is its high byte: 0xABCD
            // becomes 0xAB, and pixel 3 is read from byte 6.
            for (int x = 0; x < header.width; ++x)
                out[x] = target[x * sampleBytes];
        }
        if (!cursor.ok()) {
            *why = QStringLiteral("the picture data are cut short");
            return false;
        }
        planes.append(plane);
    }
    return true;
}

QImage compose(const Header &header, const QList<QByteArray> &planes, const std::array<QRgb, 256> &palette)
{
    QImage image(header.width, header.height, QImage::Format_RGB32);
    if (image.isNull())
        return image;
    const auto sample = [&](int channel, qint64 index) { return int(uchar(planes.at(channel).at(index))); };
    for (int y = 0; y < header.height; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < header.width; ++x) {
            const qint64 i = qint64(y) * header.width + x;
            switch (header.mode) {
            case Grayscale:
                line[x] = qRgb(sample(0, i), sample(0, i), sample(0, i));
                break;
            case Indexed:
                line[x] = palette[size_t(sample(0, i))];
                break;
            case RGB:
                line[x] = qRgb(sample(0, i), sample(1, i), sample(2, i));
                break;
            // Only CMYK gets here, since readHeader() lets no other mode through.
            default: {
                // Photoshop stores ink inverted: 255 is no ink.
                const int k = sample(3, i);
                // Each ink value is scaled by black: 128 with a black of 128 gives 128 * 128 / 255
                // = 64, and 255 with 255 stays 255.
                line[x] = qRgb(sample(0, i) * k / 255, sample(1, i) * k / 255, sample(2, i) * k / 255);
                break;
            }
            }
        }
    }
    return image;
}

} // namespace

bool isPSD(const QByteArray &data)
{
    // Looks at the four signature bytes alone; readHeader() checks the version too.
    return data.startsWith(kSignature);
}

QSize size(const QByteArray &data)
{
    Cursor cursor(data);
    Header header;
    QString why;
    // Applies the same header limits as decode(), but a valid size does not promise that the
    // pixels can be read.
    return readHeader(cursor, header, &why) ? QSize(header.width, header.height) : QSize();
}

QImage decode(const QByteArray &data, QString *errorText)
{
    QString why;
    Cursor cursor(data);
    Header header;
    if (!readHeader(cursor, header, &why)) {
        if (errorText)
            *errorText = why;
        return {};
    }
    // The palette of an indexed picture: 256 reds, then greens, then blues.
    std::array<QRgb, 256> palette{};
    const qint64 colourData = cursor.u32();
    // Taken in every mode, since the cursor has to pass this block to reach the next. Outside
    // indexed mode a failed read shows up at the ok() check below.
    const uchar *colours = cursor.take(colourData);
    if (header.mode == Indexed) {
        if (!colours || colourData < 768) {
            if (errorText)
                *errorText = QStringLiteral("the palette is missing");
            return {};
        }
        // Entry 5 takes its red from byte 5, its green from 261 and its blue from 517.
        for (int i = 0; i < 256; ++i)
            palette[size_t(i)] = qRgb(colours[i], colours[256 + i], colours[512 + i]);
    }
    // The image resources, then the layers and masks: the composite follows them.
    cursor.skip(cursor.u32());
    // Each block is preceded by its length in four bytes; one that runs past the end makes the
    // cursor fail, which is caught below.
    cursor.skip(cursor.u32());
    QList<QByteArray> planes;
    if (!cursor.ok()) {
        why = QStringLiteral("the file ends before its composite");
    } else if (readChannels(cursor, header, colourChannels(header.mode), planes, &why)) {
        QImage image = compose(header, planes, palette);
        if (!image.isNull())
            return image;
        why = QStringLiteral("no memory for %1 x %2 pixels").arg(header.width).arg(header.height);
    }
    if (errorText)
        *errorText = why;
    return {};
}

} // namespace psdcodec
