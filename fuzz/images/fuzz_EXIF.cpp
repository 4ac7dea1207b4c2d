/*
 * Writes the input to a picture file for the path-based EXIF readers, then hands the same bytes to
 * the colour profile reader.
 */
#include "FuzzSupport.h"

#include "images/ImageEXIFExtensions.h"

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzzsupport::setUp(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = fuzzsupport::bytes(data, size);
    // JPEG data starts with FF D8; anything else is stored under a TIFF name.
    const bool jpeg = bytes.startsWith("\xff\xd8");
    const QString path = fuzzsupport::writeInput(bytes, jpeg ? QStringLiteral("photo.jpg") : QStringLiteral("photo.tif"));
    exifextensions::propertiesForImageAtPath(path);
    exifextensions::exifDataForImageAtPath(path);
    exifextensions::exifSizeForImageAtPath(path);
    // The same bytes as an embedded colour profile.
    exifextensions::profileNameForICCProfile(bytes);
    return 0;
}
