/*
 * Reads the size of JPEG data, decodes it near a wanted size and encodes pictures through the
 * TurboJPEG C interface. Decoding reads the header first, picks a scale factor the decoder can
 * apply by itself, decodes at that reduced size and leaves the last step to the smooth scaler, so
 * a thumbnail of a large picture needs no full-size buffer. Each call opens its own TurboJPEG
 * handle and shares no state with other calls.
 */
#include "images/LMJpegCodec.h"

#include "images/BitmapResizing.h"

#include <turbojpeg.h>

#include <memory>

namespace jpegcodec {
namespace {

// Closes the handle on each return path; unique_ptr skips the call when the handle is null.
struct HandleCloser
{
    void operator()(void *handle) const { tjDestroy(handle); }
};
using Handle = std::unique_ptr<void, HandleCloser>;

bool readHeader(tjhandle handle, const QByteArray &data, int *width, int *height)
{
    int subsampling = 0, colorspace = 0;
    return tjDecompressHeader3(handle, reinterpret_cast<const unsigned char *>(data.constData()),
                               static_cast<unsigned long>(data.size()), width, height, &subsampling,
                               &colorspace)
        == 0;
}

void setErrorText(QString *errorText, tjhandle handle)
{
    // The text is kept in the handle, so it has to be fetched before the handle closes.
    if (errorText)
        *errorText = QString::fromUtf8(tjGetErrorStr2(handle));
}

} // namespace

QSize headerSize(const QByteArray &data)
{
    Handle handle(tjInitDecompress());
    int width = 0, height = 0;
    if (!handle || data.isEmpty() || !readHeader(handle.get(), data, &width, &height))
        return {};
    return QSize(width, height);
}

// For a 4000x3000 picture and a 500x400 target, 1/8 gives 500x375, which is too low, so 1/4 wins
// with 1000x750.
QSize scaledDecodeSize(const QSize &full, const QSize &target)
{
    if (!target.isValid() || target.isEmpty())
        return full;
    int count = 0;
    const tjscalingfactor *factors = tjGetScalingFactors(&count);
    // Starting from the full size rules out enlarging factors, since a candidate has to have a
    // smaller area. It is also the answer when the target is larger than the picture.
    QSize best = full;
    for (int i = 0; i < count; ++i) {
        const QSize scaled(TJSCALED(full.width(), factors[i]), TJSCALED(full.height(), factors[i]));
        // The areas are 64-bit because 65000 x 65000 pixels already overflow an int.
        if (scaled.width() >= target.width() && scaled.height() >= target.height()
            && qint64(scaled.width()) * scaled.height() < qint64(best.width()) * best.height())
            best = scaled;
    }
    return best;
}

QImage decodeScaled(const QByteArray &data, const QSize &target, QString *errorText)
{
    Handle handle(tjInitDecompress());
    int width = 0, height = 0;
    if (!handle || data.isEmpty() || !readHeader(handle.get(), data, &width, &height)) {
        if (handle)
            setErrorText(errorText, handle.get());
        return {};
    }
    const QSize full(width, height);
    const QSize decodeSize = scaledDecodeSize(full, target);
    // RGB32 is 0xffRRGGBB per pixel: B, G, R, X in memory on little-endian machines.
    QImage decoded(decodeSize, QImage::Format_RGB32);
    if (decoded.isNull())
        return {};
    const int status = tjDecompress2(handle.get(), reinterpret_cast<const unsigned char *>(data.constData()),
                                     static_cast<unsigned long>(data.size()), decoded.bits(),
                                     decodeSize.width(), int(decoded.bytesPerLine()), decodeSize.height(),
                                     Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? TJPF_BGRX : TJPF_XRGB, 0);
    // A warning (a truncated but mostly readable file) still gives a picture.
    if (status != 0 && tjGetErrorCode(handle.get()) != TJERR_WARNING) {
        setErrorText(errorText, handle.get());
        return {};
    }
    // The decoder may have hit the target exactly; otherwise the picture still covers it, or is
    // the full size when the target is larger.
    if (!target.isValid() || target.isEmpty() || decodeSize == target)
        return decoded;
    return resizing::smoothlyScaled(decoded, target);
}

QByteArray encode(const QImage &image, int quality, QString *errorText)
{
    if (image.isNull())
        return {};
    Handle handle(tjInitCompress());
    if (!handle)
        return {};
    // RGB32 has no alpha channel and matches the pixel layout named in the call below.
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    // A null buffer makes TurboJPEG allocate the output itself, so it has to be released with
    // tjFree.
    unsigned char *buffer = nullptr;
    unsigned long size = 0;
    const int status = tjCompress2(handle.get(), rgb.constBits(), rgb.width(), int(rgb.bytesPerLine()),
                                   rgb.height(), Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? TJPF_BGRX : TJPF_XRGB,
                                   &buffer, &size, TJSAMP_420, qBound(1, quality, 100), 0);
    QByteArray out;
    if (status == 0)
        out = QByteArray(reinterpret_cast<const char *>(buffer), qsizetype(size));
    else
        setErrorText(errorText, handle.get());
    // The result above is a deep copy, so the buffer can go now, after success and failure alike.
    tjFree(buffer);
    return out;
}

} // namespace jpegcodec
