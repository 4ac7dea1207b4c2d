#include "FuzzSupport.h"

#include "images/LMFilePathConverter.h"
#include "images/LMJpegCodec.h"

namespace {
// Pictures are asked for at the sizes the grid and the editor use, never at
// full size: a header may claim any size, and the decoder then allocates it.
constexpr int kThumbnailSize = 256;
constexpr int kPreviewSize = 1024;
} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzzsupport::setUp(argc, argv);
    return 0;
}

// JPEG input goes to the JPEG path (scaled inside the decoder), Photoshop input to its
// composite reader, anything else to the other readers (JPEG 2000 data to its own
// decoder whatever the name).
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = fuzzsupport::bytes(data, size);
    const bool jpeg = bytes.startsWith("\xff\xd8");
    const QString name = jpeg                        ? QStringLiteral("picture.jpg")
                         : bytes.startsWith("8BPS") ? QStringLiteral("picture.psd")
                                                    : QStringLiteral("picture.png");
    const QString path = fuzzsupport::writeInput(bytes, name);
    LMFilePathConverter::sizeOfImageAtPath(path);
    LMFilePathConverter::canLoadImageAtPath(path, true);
    LMFilePathConverter::imageRepForPath(path, kThumbnailSize);
    LMFilePathConverter::imageRepForPath(path, kPreviewSize);
    if (jpeg)
        jpegcodec::decodeScaled(bytes, QSize(kThumbnailSize, kThumbnailSize / 2));
    return 0;
}
