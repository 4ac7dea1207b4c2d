/*
 * Reads JPEG 2000 data from memory with OpenJPEG, either for the picture's size alone or for a
 * full QImage. Both ways start in readHeader, which checks the signature, sets up the decoder over
 * the caller's bytes and refuses unusable dimensions. A full decode then lets the library fill the
 * components, and toImage turns them into 8-bit pixels through one Plane per component. Failures
 * come back as a null image or an invalid size, with a text where the caller asked for one.
 */
#include "images/LMJpeg2000Codec.h"

#include <openjpeg.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

namespace jpeg2000codec {
namespace {
// The length is given because the bytes begin with zeros, at which a plain C string would end.
const QByteArray kJp2Signature("\x00\x00\x00\x0cjP  \r\n\x87\n", 12);
const QByteArray kCodeStreamStart("\xff\x4f\xff\x51", 4);
// At 4 bytes a pixel, this limit keeps the resulting QImage to about 1 GB.
constexpr quint64 MaximumPixels = 250'000'000;

// The memory the decoder reads from.
struct Source
{
    const QByteArray *data;
    OPJ_OFF_T offset = 0;
};

OPJ_SIZE_T readSource(void *buffer, OPJ_SIZE_T bytes, void *user)
{
    auto *source = static_cast<Source *>(user);
    const OPJ_OFF_T left = source->data->size() - source->offset;
    // OpenJPEG takes -1, not 0, as the end of the stream.
    if (left <= 0)
        return OPJ_SIZE_T(-1);
    const OPJ_SIZE_T count = std::min<OPJ_SIZE_T>(bytes, OPJ_SIZE_T(left));
    std::memcpy(buffer, source->data->constData() + source->offset, count);
    source->offset += OPJ_OFF_T(count);
    return count;
}

OPJ_OFF_T skipSource(OPJ_OFF_T bytes, void *user)
{
    auto *source = static_cast<Source *>(user);
    const OPJ_OFF_T target = std::clamp<OPJ_OFF_T>(source->offset + bytes, 0, source->data->size());
    const OPJ_OFF_T moved = target - source->offset;
    source->offset = target;
    return moved;
}

OPJ_BOOL seekSource(OPJ_OFF_T position, void *user)
{
    auto *source = static_cast<Source *>(user);
    // The position just behind the last byte is allowed; the next read there reports the end.
    if (position < 0 || position > source->data->size())
        return OPJ_FALSE;
    source->offset = position;
    return OPJ_TRUE;
}

// Silences the library's messages; callers learn of failures through the return values instead.
void quiet(const char *, void *) {}

struct CodecDeleter
{
    void operator()(opj_codec_t *codec) const { opj_destroy_codec(codec); }
};
struct StreamDeleter
{
    void operator()(opj_stream_t *stream) const { opj_stream_destroy(stream); }
};
struct ImageDeleter
{
    void operator()(opj_image_t *image) const { opj_image_destroy(image); }
};

// One component read as 8 bits at picture pixels. Its column of each
// picture x and its 8-bit level of each value are worked out once, so that a
// pixel costs only lookups: a few hundred bytes of header can name millions
// of pixels.
class Plane
{
public:
    // Needs a component with data, a width and height of at least 1 and a depth of 1 to 16 bits,
    // as toImage checks beforehand; the shifts and the table size rely on it. The samples stay in
    // the decoded image, which must outlive the plane. For signed samples the offset moves the
    // range up to start at 0: with 8 bits, -128 becomes 0.
    Plane(const opj_image_comp_t &component, int width)
        : m_data(component.data), m_width(component.w), m_dy(int(std::max<OPJ_UINT32>(component.dy, 1))),
          m_height(int(component.h)), m_offset(component.sgnd ? 1 << (component.prec - 1) : 0),
          m_columns(size_t(width)), m_levels(size_t(1) << component.prec)
    {
        const int dx = int(std::max<OPJ_UINT32>(component.dx, 1));
        // A component sampled at every second pixel (dx = 2) serves x = 4 and x = 5 from column 2.
        // The upper bound repeats the last column where the component is narrower than the
        // picture.
        for (int x = 0; x < width; ++x)
            m_columns[size_t(x)] = std::min(x / dx, int(component.w) - 1);
        // With 12 bits the shift is 4, so 2048 becomes 128 and 4095 becomes 255.
        const int shift = int(component.prec) - 8;
        for (size_t v = 0; v < m_levels.size(); ++v)
            m_levels[v] = quint8(std::clamp(shift > 0 ? int(v) >> shift : int(v) << -shift, 0, 255));
    }
    const OPJ_INT32 *row(int y) const { return m_data + size_t(std::min(y / m_dy, m_height - 1)) * m_width; }
    int at(const OPJ_INT32 *row, int x) const
    {
        // Samples can lie outside the declared depth, so they are limited before the lookup; the
        // 64-bit sum cannot overflow when the offset is added.
        const qint64 value = qint64(row[m_columns[size_t(x)]]) + m_offset;
        return value < 0 ? 0 : value >= qint64(m_levels.size()) ? 255 : m_levels[size_t(value)];
    }

private:
    const OPJ_INT32 *m_data;
    size_t m_width;
    int m_dy;
    int m_height;
    int m_offset;
    std::vector<int> m_columns;
    std::vector<quint8> m_levels;
};

QImage toImage(const opj_image_t &image, QString *errorText)
{
    const int width = int(image.x1 - image.x0);
    const int height = int(image.y1 - image.y0);
    const int count = int(image.numcomps);
    if (width <= 0 || height <= 0 || count < 1) {
        *errorText = QStringLiteral("the picture has no pixels");
        return {};
    }
    for (int c = 0; c < count; ++c) {
        const opj_image_comp_t &component = image.comps[c];
        if (!component.data || component.w == 0 || component.h == 0 || component.prec < 1 || component.prec > 16) {
            *errorText = QStringLiteral("a colour component is missing or has an unusable depth");
            return {};
        }
    }
    // The roles follow from the count alone: 1 is grey, 2 grey with alpha, 3 colour, 4 colour with
    // alpha.
    const bool colour = count >= 3;
    const bool alpha = count == 2 || count >= 4;
    const bool ycc = image.color_space == OPJ_CLRSPC_SYCC;
    QImage result(width, height, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    if (result.isNull()) {
        *errorText = QStringLiteral("the picture is too large");
        return {};
    }
    std::vector<Plane> planes;
    for (int c = 0; c < std::min(count, 4); ++c)
        planes.emplace_back(image.comps[c], width);
    // Without alpha this refers to some existing plane merely to keep the index valid; it is not
    // read then.
    const Plane &alphaPlane = planes[size_t(colour ? std::min(3, count - 1) : std::min(1, count - 1))];
    for (int y = 0; y < height; ++y) {
        auto *line = reinterpret_cast<QRgb *>(result.scanLine(y));
        const OPJ_INT32 *red = planes[0].row(y);
        const OPJ_INT32 *green = colour ? planes[1].row(y) : red;
        const OPJ_INT32 *blue = colour ? planes[2].row(y) : red;
        const OPJ_INT32 *opacity = alpha ? alphaPlane.row(y) : nullptr;
        for (int x = 0; x < width; ++x) {
            int r = planes[0].at(red, x);
            int g = colour ? planes[1].at(green, x) : r;
            int b = colour ? planes[2].at(blue, x) : r;
            if (ycc && colour) {
                // Chroma values are centred on 128. Luma 100 with cb 128 and cr 228 gives r = 240,
                // g = 29 and b = 100; the 0.5 rounds, and results beyond 0 to 255 are cut off.
                const double luma = r, cb = g - 128.0, cr = b - 128.0;
                r = std::clamp(int(luma + 1.402 * cr + 0.5), 0, 255);
                g = std::clamp(int(luma - 0.344136 * cb - 0.714136 * cr + 0.5), 0, 255);
                b = std::clamp(int(luma + 1.772 * cb + 0.5), 0, 255);
            }
            const int a = alpha ? alphaPlane.at(opacity, x) : 255;
            line[x] = qRgba(r, g, b, a);
        }
    }
    return result;
}
} // namespace

bool isJpeg2000(const QByteArray &data)
{
    return data.startsWith(kJp2Signature) || data.startsWith(kCodeStreamStart);
}

namespace {
// A decoder that has read data's header, with the picture it describes;
// none, with error set, when data is no JPEG 2000 or its size is unusable.
struct Header
{
    // On the heap because the stream keeps its address: the address stays the same when the Header
    // is moved out of readHeader. It points to the caller's data, which must outlive the Header.
    std::unique_ptr<Source> source;
    std::unique_ptr<opj_codec_t, CodecDeleter> codec;
    std::unique_ptr<opj_stream_t, StreamDeleter> stream;
    std::unique_ptr<opj_image_t, ImageDeleter> image;
};

std::optional<Header> readHeader(const QByteArray &data, QString &error)
{
    if (!isJpeg2000(data)) {
        error = QStringLiteral("not JPEG 2000 data");
        return std::nullopt;
    }
    Header header;
    header.codec.reset(opj_create_decompress(data.startsWith(kJp2Signature) ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K));
    opj_codec_t *codec = header.codec.get();
    opj_set_info_handler(codec, quiet, nullptr);
    opj_set_warning_handler(codec, quiet, nullptr);
    opj_set_error_handler(codec, quiet, nullptr);
    opj_dparameters_t parameters;
    opj_set_default_decoder_parameters(&parameters);
    if (!opj_setup_decoder(codec, &parameters)) {
        error = QStringLiteral("the decoder could not be set up");
        return std::nullopt;
    }
    header.source = std::make_unique<Source>(Source{&data});
    header.stream.reset(opj_stream_default_create(OPJ_TRUE));
    opj_stream_t *stream = header.stream.get();
    // No free function is passed, since the Header owns the source.
    opj_stream_set_user_data(stream, header.source.get(), nullptr);
    opj_stream_set_user_data_length(stream, OPJ_UINT64(data.size()));
    opj_stream_set_read_function(stream, readSource);
    opj_stream_set_skip_function(stream, skipSource);
    opj_stream_set_seek_function(stream, seekSource);
    opj_image_t *raw = nullptr;
    if (!opj_read_header(stream, codec, &raw)) {
        opj_image_destroy(raw);
        error = QStringLiteral("the header could not be read");
        return std::nullopt;
    }
    header.image.reset(raw);
    // A header is outside data: refuse sizes no picture of ours has before allocating them.
    const opj_image_t &image = *header.image;
    // The subtraction is unsigned and wraps when x1 is below x0, which the comparisons in the next
    // condition catch. A product within the limit also means that width and height each fit an
    // int.
    const quint64 pixels = quint64(image.x1 - image.x0) * quint64(image.y1 - image.y0);
    if (image.x1 <= image.x0 || image.y1 <= image.y0 || pixels > MaximumPixels || image.numcomps > 4) {
        error = QStringLiteral("the header names an unusable size");
        return std::nullopt;
    }
    return header;
}
} // namespace

QSize size(const QByteArray &data)
{
    QString ignored;
    // Only the header is read, so asking for the size costs no pixel decoding.
    const std::optional<Header> header = readHeader(data, ignored);
    return header ? QSize(int(header->image->x1 - header->image->x0), int(header->image->y1 - header->image->y0))
                  : QSize();
}

QImage decode(const QByteArray &data, QString *errorText)
{
    QString ignored;
    QString &error = errorText ? *errorText : ignored;
    std::optional<Header> header = readHeader(data, error);
    if (!header)
        return {};
    // Both steps must succeed; a picture decoded only in part is given up, not returned.
    if (!opj_decode(header->codec.get(), header->stream.get(), header->image.get())
        || !opj_end_decompress(header->codec.get(), header->stream.get())) {
        error = QStringLiteral("the picture data are damaged");
        return {};
    }
    return toImage(*header->image, &error);
}

} // namespace jpeg2000codec
