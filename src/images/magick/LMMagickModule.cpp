/*
 * Reads pictures through GraphicsMagick and hands them out as QImage, behind a table of plain
 * function pointers. decode first asks size for the dimensions, then reads the pixels and copies
 * them row by row. Library exceptions are caught here and become empty results, with a text where
 * the caller wants one.
 */
#include "images/magick/LMMagickModule.h"

#include <QtEndian>

#include <Magick++.h>

#include <mutex>

namespace {

// At four bytes a pixel this is 1,000,000,000 bytes of QImage. A picture of 20000 by 12500 just
// fits, as the test refuses only larger ones.
constexpr qint64 kMostMagickPixels = 250'000'000;

void initializeMagickOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { Magick::InitializeMagick(nullptr); });
}

// Reads the first frame; a warning of the library does not stop it.
bool readFrame(Magick::Image &image, const QByteArray &data, const std::string &format, bool pixels,
               QString *errorText)
{
    // The library must be initialized before its first use, and callers may enter by any of the
    // functions.
    initializeMagickOnce();
    try {
        const Magick::Blob blob(data.constData(), size_t(data.size()));
        image.quiet(true);
        image.magick(format);
        // ping takes the dimensions without decoding the pixels, which keeps size() cheap.
        if (pixels)
            image.read(blob);
        else
            image.ping(blob);
        return true;
    } catch (const std::exception &exception) {
        if (errorText)
            *errorText = QString::fromLocal8Bit(exception.what());
        return false;
    }
}

bool readsFormat(const char *format)
{
    initializeMagickOnce();
    try {
        // CoderInfo throws for a format name it does not know, which counts as not readable.
        return Magick::CoderInfo(format).isReadable();
    } catch (const std::exception &) {
        return false;
    }
}

QSize size(const QByteArray &data, const char *format)
{
    Magick::Image image;
    if (data.isEmpty() || !readFrame(image, data, format, false, nullptr))
        return {};
    const QSize size(int(image.columns()), int(image.rows()));
    // QSize(0, 0) passes isValid(), so an empty size is turned into the invalid one that decode
    // tests for.
    return size.isEmpty() ? QSize() : size;
}

QImage decode(const QByteArray &data, const char *format, QString *errorText)
{
    // The size first: the pixels of an absurd header are never allocated.
    const QSize stored = size(data, format);
    // Widened before multiplying: 50000 by 50000 is 2,500,000,000, more than a 32-bit int holds.
    if (!stored.isValid() || qint64(stored.width()) * stored.height() > kMostMagickPixels) {
        if (errorText)
            *errorText = QStringLiteral("the picture's size cannot be read or is out of range");
        return {};
    }
    Magick::Image image;
    if (!readFrame(image, data, format, true, errorText))
        return {};
    QImage picture(int(image.columns()), int(image.rows()), QImage::Format_ARGB32);
    if (picture.isNull()) {
        if (errorText)
            *errorText = QStringLiteral("no memory for the picture");
        return {};
    }
    try {
        // The bytes of Format_ARGB32's words in memory order.
        const std::string order = Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? "BGRA" : "ARGB";
        for (int y = 0; y < picture.height(); ++y)
            image.write(0, y, unsigned(picture.width()), 1, order, Magick::CharPixel, picture.scanLine(y));
    } catch (const std::exception &exception) {
        if (errorText)
            *errorText = QString::fromLocal8Bit(exception.what());
        return {};
    }
    return picture;
}

} // namespace

// C linkage keeps the name unmangled, so it can be looked up as LUMARO_MAGICK_ENTRY.
extern "C" Q_DECL_EXPORT const LMMagickFunctions *lumaroMagickFunctions()
{
    static const LMMagickFunctions functions{LMMagickFunctions::Version, readsFormat, size, decode};
    return &functions;
}
