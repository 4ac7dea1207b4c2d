/*
 * Reads picture properties and metadata into nested maps, and writes JPEGs that carry over the
 * metadata and colour profile of a source file. Reading goes through Exiv2, with the bare pixel
 * size as fallback for files it cannot handle. Writing encodes the pixels first, then puts EXIF
 * and ICC data into the encoded bytes in memory. There are two routes: imageDataUsingType passes
 * EXIF along as a property map, whereas jpegDataWithMetadataOfFile copies the source's EXIF
 * directly. initializeExiv2 has to run before either reading or writing touches the library.
 */
#include "images/ImageEXIFExtensions.h"

#include "helpers/LMLog.h"
#include "images/ImageSizeExtensions.h"
#include "images/LMJpegCodec.h"
#include "platform/AtomicFile.h"
#include "platform/RegularFile.h"

#include <QBuffer>
#include <QColorSpace>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>
#include <QMimeDatabase>
#include <QPainter>

#include <exiv2/exiv2.hpp>
#include <lcms2.h>

#include <mutex>
#include <stdexcept>

namespace exifextensions {
namespace {

const QString kExifGroup = QStringLiteral("Photo");
const QString kTIFFGroup = QStringLiteral("Image");
const QString kGPSGroup = QStringLiteral("GPSInfo");
const QString kPixelXDimension = QStringLiteral("PixelXDimension");
const QString kPixelYDimension = QStringLiteral("PixelYDimension");
// A fraction from 0 to 1; the encoder is given a percentage, so this means quality 90.
constexpr double kDefaultCompressionFactor = 0.9;
// Maker notes and thumbnails are large binary blobs no caller reads.
constexpr long kLargestBinaryValue = 64;
const QString kCocoaErrorDomain = QStringLiteral("NSCocoaErrorDomain");
constexpr int kFileWriteUnknownError = 512;

// The XMP parser must be set up once, before threads use the library together; call_once makes
// concurrent first callers wait until that is done. Muting stops the library's own messages, while
// errors still arrive as exceptions.
void initializeExiv2()
{
    static std::once_flag once;
    std::call_once(once, [] {
        Exiv2::XmpParser::initialize();
        Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
    });
}

bool isNumericType(Exiv2::TypeId type)
{
    switch (type) {
    case Exiv2::unsignedByte: case Exiv2::unsignedShort: case Exiv2::unsignedLong: case Exiv2::signedByte:
    case Exiv2::signedShort: case Exiv2::signedLong: case Exiv2::tiffIfd:
        return true;
    default:
        return false;
    }
}

// Floats and doubles are grouped with the fractions because variantForDatum turns them all into a
// double.
bool isRationalType(Exiv2::TypeId type)
{
    return type == Exiv2::unsignedRational || type == Exiv2::signedRational || type == Exiv2::tiffFloat
        || type == Exiv2::tiffDouble;
}

// A template because EXIF and IPTC entries offer the same calls without being one type here. A
// single number stays a number, several become a list, short binary data a byte array and the rest
// trimmed text: an exposure time of 1/125 gives 0.008, a GPS latitude a list of three doubles. An
// invalid variant tells the caller to leave the entry out.
template <typename Datum>
QVariant variantForDatum(const Datum &datum)
{
    const Exiv2::TypeId type = datum.typeId();
    const long count = datum.count();
    if (isNumericType(type) || isRationalType(type)) {
        auto element = [&](long i) -> QVariant {
            if (type == Exiv2::unsignedRational || type == Exiv2::signedRational) {
                const Exiv2::Rational r = datum.toRational(i);
                // Some files hold fractions such as 0/0; they read as 0 instead of dividing by
                // zero.
                return r.second != 0 ? QVariant(double(r.first) / r.second) : QVariant(0.0);
            }
            if (isRationalType(type))
                return double(datum.toFloat(i));
            return qlonglong(datum.toLong(i));
        };
        if (count == 1)
            return element(0);
        QVariantList list;
        for (long i = 0; i < count; ++i)
            list.append(element(i));
        return list;
    }
    if (type == Exiv2::undefined) {
        // The limit keeps short values, such as the four bytes of ExifVersion, and drops long
        // ones.
        if (datum.size() > kLargestBinaryValue)
            return {};
        Exiv2::DataBuf buffer(datum.size());
        datum.copy(buffer.pData_, Exiv2::littleEndian);
        return QByteArray(reinterpret_cast<const char *>(buffer.pData_), int(buffer.size_));
    }
    return QString::fromStdString(datum.toString()).trimmed();
}

QVariantMap jfifDictionary(const QString &path)
{
    QFile file;
    if (!regularfile::open(file, path))
        return {};
    // 18 bytes reach exactly to the end of the vertical density: markers in 0 to 3, segment length
    // in 4 and 5, the name in 6 to 10, version in 11 and 12, unit in 13, densities in 14 to 17.
    const QByteArray head = file.read(18);
    // SOI, then an APP0 segment named "JFIF".
    if (head.size() < 18 || uchar(head[0]) != 0xFF || uchar(head[1]) != 0xD8 || uchar(head[2]) != 0xFF
        || uchar(head[3]) != 0xE0 || head.mid(6, 5) != QByteArray("JFIF\0", 5))
        return {};
    // JPEG stores words with the high byte first: 0x01 0x2C is 1 * 256 + 44 = 300. The uchar casts
    // keep bytes above 127 from turning negative.
    auto word = [&](int at) { return (uchar(head[at]) << 8) | uchar(head[at + 1]); };
    return {{QStringLiteral("JFIFVersion"), QVariantList{int(uchar(head[11])), int(uchar(head[12]))}},
            {QStringLiteral("DensityUnit"), int(uchar(head[13]))},
            {QStringLiteral("XDensity"), word(14)},
            {QStringLiteral("YDensity"), word(16)}};
}

// No value means that the library could not read the file, which makes the caller fall back to the
// size alone. A readable file without tags still gives a map.
std::optional<QVariantMap> exiv2Properties(const QString &path)
{
    initializeExiv2();
    try {
        Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(QFile::encodeName(path).toStdString());
        if (!image.get())
            return std::nullopt;
        image->readMetadata();
        QVariantMap properties;
        // A size the library does not know is left out rather than stored as 0.
        if (image->pixelWidth() > 0 && image->pixelHeight() > 0) {
            properties.insert(PixelWidthProperty, qlonglong(image->pixelWidth()));
            properties.insert(PixelHeightProperty, qlonglong(image->pixelHeight()));
        }
        QVariantMap exif, tiff, gps, iptc;
        for (const Exiv2::Exifdatum &datum : image->exifData()) {
            const QString group = QString::fromStdString(datum.groupName());
            // Entries of other groups, such as thumbnail or maker-note tags, get no target and are
            // dropped before their value is converted.
            QVariantMap *target = group == kExifGroup ? &exif : group == kTIFFGroup ? &tiff
                                                               : group == kGPSGroup ? &gps : nullptr;
            const QVariant value = target ? variantForDatum(datum) : QVariant();
            // insert replaces, so when a tag name occurs twice the last valid value stays.
            if (value.isValid())
                target->insert(QString::fromStdString(datum.tagName()), value);
        }
        for (const Exiv2::Iptcdatum &datum : image->iptcData()) {
            const QVariant value = variantForDatum(datum);
            if (value.isValid())
                iptc.insert(QString::fromStdString(datum.tagName()), value);
        }
        // Repeated at the top level, so that callers find the orientation without opening the TIFF
        // dictionary.
        if (tiff.contains(OrientationProperty))
            properties.insert(OrientationProperty, tiff.value(OrientationProperty));
        if (image->iccProfileDefined()) {
            const Exiv2::DataBuf *icc = image->iccProfile();
            const QString name = profileNameForICCProfile(
                QByteArray(reinterpret_cast<const char *>(icc->pData_), int(icc->size_)));
            if (!name.isEmpty())
                properties.insert(ProfileNameProperty, name);
        }
        const std::pair<const QString &, const QVariantMap &> groups[] = {
            {LMImageInfoEXIF, exif}, {LMImageInfoTIFF, tiff}, {LMImageInfoGPS, gps}, {LMImageInfoIPTC, iptc}};
        // Empty groups are not inserted, so a missing key means that the file has no usable tags
        // of that kind.
        for (const auto &[key, dictionary] : groups) {
            if (!dictionary.isEmpty())
                properties.insert(key, dictionary);
        }
        return properties;
    } catch (const Exiv2::AnyError &) {
    } catch (const std::exception &) {
    }
    // Reached through the two empty handlers above: a read that throws discards whatever was
    // gathered before.
    return std::nullopt;
}

// One EXIF entry of the writing properties, in the type the tag is written in.
void setExifEntry(Exiv2::ExifData &exif, const QString &name, const QVariant &value)
{
    try {
        // The constructor throws for a name that is no known tag of this group, which ends in the
        // handler below and skips this one entry.
        const Exiv2::ExifKey key("Exif.Photo." + name.toStdString());
        const Exiv2::TypeId type = key.defaultTypeId();
        Exiv2::Value::AutoPtr exivValue = Exiv2::Value::create(type);
        // Bytes go in raw, mirroring what variantForDatum returns for undefined data; turning them
        // into text would change them.
        if (value.typeId() == QMetaType::QByteArray) {
            const QByteArray bytes = value.toByteArray();
            exivValue->read(reinterpret_cast<const Exiv2::byte *>(bytes.constData()), long(bytes.size()),
                            Exiv2::littleEndian);
        } else {
            // Exiv2 parses a value from text with blanks between the elements and fractions
            // written as n/d. For a rational tag, the list 1.5, 2 becomes "3/2 2/1".
            QStringList parts;
            const QVariantList elements = value.typeId() == QMetaType::QVariantList ? value.toList() : QVariantList{value};
            for (const QVariant &element : elements) {
                if (isRationalType(type)) {
                    const Exiv2::Rational r = Exiv2::floatToRationalCast(element.toFloat());
                    parts.append(QStringLiteral("%1/%2").arg(r.first).arg(r.second));
                } else {
                    parts.append(element.toString());
                }
            }
            // A nonzero result means that the text does not fit the tag's type; the entry is then
            // left out and the others are still written.
            if (exivValue->read(parts.join(QLatin1Char(' ')).toStdString()) != 0)
                return;
        }
        // add stores its own copy, so exivValue may be freed at the end of the block.
        exif.add(key, exivValue.get());
    } catch (const Exiv2::AnyError &) {
        // A key that is no EXIF tag is left out.
    }
}

// The encoded JPEG with exif and icc put in; throws Exiv2::AnyError.
QByteArray jpegWithMetadata(const QByteArray &encoded, const Exiv2::ExifData &exif, const QByteArray &icc)
{
    // Opened from memory, so no temporary file is involved.
    Exiv2::Image::AutoPtr jpeg = Exiv2::ImageFactory::open(
        reinterpret_cast<const Exiv2::byte *>(encoded.constData()), long(encoded.size()));
    jpeg->setExifData(exif);
    if (!icc.isEmpty()) {
        Exiv2::DataBuf profile(reinterpret_cast<const Exiv2::byte *>(icc.constData()), long(icc.size()));
        // false skips the library's own check of the profile.
        jpeg->setIccProfile(profile, false);
    }
    jpeg->writeMetadata();
    // writeMetadata changes the image's own buffer and leaves encoded alone, so the finished bytes
    // have to be fetched from here. The buffer must be opened before it is read.
    Exiv2::BasicIo &io = jpeg->io();
    io.open();
    Exiv2::DataBuf written = io.read(long(io.size()));
    io.close();
    // Makes a copy, as written frees its memory on return.
    return QByteArray(reinterpret_cast<const char *>(written.pData_), int(written.size_));
}

// Empty data means failure, both when the encoder fails and when the metadata cannot be added;
// writeToFile turns that into an error.
QByteArray jpegDataWithMetadata(const QImage &image, const QVariantMap &properties)
{
    // Properties without a factor fall back to the default; 0.85 becomes quality 85.
    const double factor = properties.value(CompressionFactorProperty, kDefaultCompressionFactor).toDouble();
    QString errorText;
    const QByteArray encoded = jpegcodec::encode(image, qRound(factor * 100), &errorText);
    if (encoded.isEmpty()) {
        LMLogError("JPEG encoding failed: %@", errorText);
        return {};
    }
    QVariantMap exifDictionary = properties.value(EXIFDataProperty).toMap();
    const QByteArray icc = image.colorSpace().isValid() ? image.colorSpace().iccProfile() : QByteArray();
    // With nothing to add, the encoder's bytes are returned without a pass through Exiv2.
    if (exifDictionary.isEmpty() && icc.isEmpty())
        return encoded;
    // The copied EXIF must state the size of the picture actually written.
    if (exifDictionary.contains(kPixelXDimension) || exifDictionary.contains(kPixelYDimension)) {
        // When either side is present both are written, so the pair always belongs together.
        exifDictionary.insert(kPixelXDimension, image.width());
        exifDictionary.insert(kPixelYDimension, image.height());
    }
    initializeExiv2();
    try {
        Exiv2::ExifData exif;
        for (auto it = exifDictionary.cbegin(); it != exifDictionary.cend(); ++it)
            setExifEntry(exif, it.key(), it.value());
        return jpegWithMetadata(encoded, exif, icc);
    } catch (const Exiv2::AnyError &error) {
        LMLogError("Could not add the metadata to the JPEG data: %@", QString::fromStdString(error.what()));
    }
    // Here a picture without its metadata counts as a failure, unlike in
    // jpegDataWithMetadataOfFile, which returns the plain JPEG.
    return {};
}

QColorSpace rgbColorSpaceOf(const QImage &image)
{
    // Qt only models RGB colour spaces: a grey or CMYK profile reads as invalid.
    return image.colorSpace().isValid() ? image.colorSpace() : QColorSpace(QColorSpace::SRgb);
}

QImage newBitmap(const QSize &size, const QColorSpace &colorSpace)
{
    QImage bitmap(size, QImage::Format_ARGB32_Premultiplied);
    // QImage is null for an empty size or when memory cannot be allocated, and callers pass that
    // on as a null picture.
    if (bitmap.isNull())
        return {};
    // Clears the uninitialised pixels, so parts the drawing does not reach stay transparent.
    bitmap.fill(Qt::transparent);
    // Only labels the bitmap with the colour space; no pixel is converted.
    bitmap.setColorSpace(colorSpace);
    return bitmap;
}

} // namespace

// Tries Exiv2 first, then the bare size. There is no value when the file is unreadable or neither
// method understands it.
std::optional<QVariantMap> propertiesForImageAtPath(const QString &path)
{
    if (!regularfile::isReadable(path))
        return std::nullopt;
    std::optional<QVariantMap> properties = exiv2Properties(path);
    if (!properties) {
        // Formats the metadata library does not know still have a size.
        const QSize size = imagesize::pixelSizeOfFile(path);
        if (!size.isValid())
            return std::nullopt;
        properties = QVariantMap{{PixelWidthProperty, size.width()}, {PixelHeightProperty, size.height()}};
    }
    // Read straight from the file's first bytes and added whichever way the other properties were
    // found; other formats yield an empty map here.
    const QVariantMap jfif = jfifDictionary(path);
    if (!jfif.isEmpty())
        properties->insert(LMImageInfoJPEG, jfif);
    return properties;
}

QVariant propertiesForImageAtPath(const QString &path, const QString &key)
{
    const std::optional<QVariantMap> properties = propertiesForImageAtPath(path);
    // An unreadable file and a missing key look the same to the caller: an invalid variant.
    return properties ? properties->value(key) : QVariant();
}

QVariantMap exifDataForImageAtPath(const QString &path)
{
    return propertiesForImageAtPath(path, LMImageInfoEXIF).toMap();
}

std::optional<QVariantMap> metaDataForImageAtPath(const QString &path)
{
    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists())
        return std::nullopt;
    // Some file systems record no creation time; the time of the last metadata change then stands
    // in for it.
    QDateTime created = info.birthTime();
    if (!created.isValid())
        created = info.metadataChangeTime();
    // The kind a file manager shows ("JPEG image"), judged by name and content.
    const QString kind = QMimeDatabase().mimeTypeForFile(info).comment();
    return QVariantMap{{QStringLiteral("kMDItemKind"), kind},
                       {QStringLiteral("kMDItemFSSize"), qulonglong(info.size())},
                       {QStringLiteral("kMDItemFSName"), info.fileName()},
                       {QStringLiteral("kMDItemDisplayName"), info.fileName()},
                       {QStringLiteral("kMDItemFSCreationDate"), created},
                       {QStringLiteral("kMDItemFSContentChangeDate"), info.lastModified()},
                       {QStringLiteral("kMDItemContentModificationDate"), info.lastModified()}};
}

// Returns the first tag that parses as a date, preferring the moment of exposure to that of
// digitising. An invalid date covers an unreadable file, missing tags and unusable text alike.
QDateTime captureDateForImageAtPath(const QString &path)
{
    if (!regularfile::isReadable(path))
        return {};
    initializeExiv2();
    try {
        Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(QFile::encodeName(path).toStdString());
        if (!image.get())
            return {};
        image->readMetadata();
        const Exiv2::ExifData &exif = image->exifData();
        for (const char *name : {"Exif.Photo.DateTimeOriginal", "Exif.Photo.DateTimeDigitized"}) {
            const auto datum = exif.findKey(Exiv2::ExifKey(name));
            if (datum == exif.end())
                continue;
            // "yyyy:MM:dd HH:mm:ss", local time of the camera's clock.
            const QString text = QString::fromStdString(datum->toString()).trimmed().left(19);
            const QDateTime date = QDateTime::fromString(text, QStringLiteral("yyyy:MM:dd HH:mm:ss"));
            // Cameras with an unset clock may write blanks or zeros; such text does not parse and
            // the next tag gets its turn.
            if (date.isValid())
                return date;
        }
    } catch (const Exiv2::AnyError &) {
    } catch (const std::exception &) {
    }
    return {};
}

// The size as the EXIF data states it, which may differ from the real pixels if the file was
// edited. Unless both sides are present the result is 0 by 0.
QSizeF exifSizeForImageAtPath(const QString &path)
{
    const QVariantMap exif = exifDataForImageAtPath(path);
    if (!exif.contains(kPixelXDimension) || !exif.contains(kPixelYDimension))
        return QSizeF(0, 0);
    return QSizeF(exif.value(kPixelXDimension).toDouble(), exif.value(kPixelYDimension).toDouble());
}

QString profileNameForICCProfile(const QByteArray &icc)
{
    if (icc.isEmpty())
        return {};
    // The profile is parsed from memory, and data that is no ICC profile gives null. An open
    // handle must be closed again, which happens below before the result is examined.
    cmsHPROFILE profile = cmsOpenProfileFromMem(icc.constData(), cmsUInt32Number(icc.size()));
    if (!profile)
        return {};
    // Starts zeroed and bounds the name: longer descriptions are cut to fit.
    char buffer[256] = {};
    const cmsUInt32Number length =
        cmsGetProfileInfoASCII(profile, cmsInfoDescription, "en", "US", buffer, sizeof(buffer));
    cmsCloseProfile(profile);
    return length > 0 ? QString::fromLatin1(buffer).trimmed() : QString();
}

// The image passes through unchanged; the real outcome is properties, which is both input and
// output. EXIF data from the source replaces an EXIF entry given by the caller, whose entry
// survives only if the source has none. The exception for an empty path is not caught by
// imageDataUsingType or writeToFile, so it reaches their callers.
QImage imageRepFromPath(const QImage &image, const QString &sourcePath, QVariantMap *properties)
{
    // 1. A picture needs its original path.
    if (sourcePath.isEmpty())
        throw std::invalid_argument("originalPath for image can't be nil");
    // 2. Read its EXIF data.
    const QVariantMap exif = exifDataForImageAtPath(sourcePath);
    // 3. Start from the given properties or the default compression.
    QVariantMap writing = properties && !properties->isEmpty()
        ? *properties
        : QVariantMap{{CompressionFactorProperty, kDefaultCompressionFactor}};
    // 4. Carry the EXIF data over.
    if (!exif.isEmpty())
        writing.insert(EXIFDataProperty, exif);
    // 5. Hand back the properties.
    if (properties)
        *properties = writing;
    return image;
}

QByteArray imageDataUsingType(const QImage &image, const QString &type, const QString &sourcePath,
                              const std::optional<QVariantMap> &properties)
{
    // A local copy, so the caller's properties stay as they were; without any, imageRepFromPath
    // puts in the default compression.
    QVariantMap writing = properties.value_or(QVariantMap());
    const QImage bitmap = imageRepFromPath(image, sourcePath, &writing);
    // Only JPEG takes the compression factor and EXIF data from the properties; other types are
    // written by Qt from the bitmap alone.
    if (type == JPEGFileType)
        return jpegDataWithMetadata(bitmap, writing);
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, type.toLatin1());
    // A failed write may leave partial bytes in data, so empty data is returned in its place.
    return writer.write(bitmap) ? data : QByteArray();
}

bool writeToFile(const QImage &image, const QString &destination, const QString &sourcePath,
                 const std::optional<QVariantMap> &properties, Error *error)
{
    const QByteArray data = imageDataUsingType(image, JPEGFileType, sourcePath, properties);
    // Stays in place when the encoding yields nothing, because then the file write that could give
    // a reason is never tried.
    QString reason = QStringLiteral("Unknown error");
    // The order matters: with empty data the write is skipped, so an existing destination file is
    // not replaced by an empty one.
    if (!data.isEmpty() && atomicfile::write(destination, data, &reason))
        return true;
    const Error failure = Error::withTexts(kCocoaErrorDomain, kFileWriteUnknownError,
                                           QStringLiteral("The picture could not be saved."),
                                           platform::format("Writing %@ failed: %@", destination, reason));
    LMLogError("%@", failure.localizedRecoverySuggestion());
    setError(error, failure);
    return false;
}

// rect is given in pixels of the new bitmap: the whole picture is scaled into it, and anything
// beyond the bitmap is cut off. A 200 by 100 picture drawn into (0, 25, 100, 50) of a 100 by 100
// bitmap leaves transparent bands of 25 rows above and below.
QImage imageWithSize(const QImage &image, const QSizeF &size, const QRectF &rect)
{
    // 1. Nothing to scale without a size or a picture.
    const QSize pixels(int(size.width()), int(size.height()));
    // Sides are cut to whole pixels, so a width of 0.9 becomes 0 and gives a null picture.
    if (pixels.isEmpty() || image.isNull())
        return {};
    // 2. and 3. Make the bitmap.
    QImage bitmap = newBitmap(pixels, rgbColorSpaceOf(image));
    if (bitmap.isNull())
        return {};
    // 4. Draw the picture.
    QPainter painter(&bitmap);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(rect, image);
    // Painting has to be finished before the bitmap is handed on.
    painter.end();
    return bitmap;
}

// Here rect is given in pixels of the source and nothing is scaled. Areas of the rect outside the
// picture stay transparent.
QImage croppedImagePreservingColorProfileWithRect(const QImage &image, const QRectF &rect)
{
    // 1. Nothing to cut without a rectangle or a picture.
    const QSize pixels(int(rect.width()), int(rect.height()));
    // Both tests are needed: a rect 0.5 wide is not empty, yet it is cut to 0 pixels. A rect 100.8
    // wide gives 100.
    if (rect.isEmpty() || pixels.isEmpty() || image.isNull())
        return {};
    // 2. and 3. Make the bitmap.
    QImage bitmap = newBitmap(pixels, rgbColorSpaceOf(image));
    if (bitmap.isNull())
        return {};
    // 4. Top-left origin: shifting by the rect's origin lands exactly the rect.
    QPainter painter(&bitmap);
    // With a rect at (10, 20), source pixel (10, 20) lands on (0, 0); what falls outside the
    // bitmap is clipped by the painter.
    painter.translate(-rect.x(), -rect.y());
    painter.drawImage(QPointF(0, 0), image);
    painter.end();
    // 5. Hand back the bitmap.
    return bitmap;
}


// Copies the source's EXIF data in its native form, so tags that the property maps drop are kept.
// Only a failed encoding gives empty data; trouble with the metadata is logged and the plain JPEG
// is returned.
QByteArray jpegDataWithMetadataOfFile(const QImage &image, const QString &sourcePath, double compressionFactor)
{
    QString errorText;
    const QByteArray encoded = jpegcodec::encode(image, qRound(compressionFactor * 100), &errorText);
    if (encoded.isEmpty()) {
        LMLogError("JPEG encoding failed: %@", errorText);
        return {};
    }
    initializeExiv2();
    try {
        Exiv2::ExifData exif;
        QByteArray icc;
        // Without a readable source the picture can still get a profile, taken from its own colour
        // space.
        if (regularfile::isReadable(sourcePath)) {
            Exiv2::Image::AutoPtr source = Exiv2::ImageFactory::open(QFile::encodeName(sourcePath).toStdString());
            source->readMetadata();
            exif = source->exifData();
            if (source->iccProfileDefined()) {
                const Exiv2::DataBuf *profile = source->iccProfile();
                icc = QByteArray(reinterpret_cast<const char *>(profile->pData_), int(profile->size_));
            }
        }
        // The source file's embedded profile takes precedence; the image's own colour space is
        // used only when the source has none.
        if (icc.isEmpty() && image.colorSpace().isValid())
            icc = image.colorSpace().iccProfile();
        if (exif.empty() && icc.isEmpty())
            return encoded;
        if (!exif.empty()) {
            // The embedded thumbnail shows the source, not the pixels written here, so it must not
            // be carried along.
            Exiv2::ExifThumb(exif).erase();
            // 1 means upright. The caller has to pass pixels that are already turned: keeping a
            // value such as 6 would make viewers rotate them a second time.
            exif["Exif.Image.Orientation"] = uint16_t(1);
            // The size tags are corrected only if the source had at least one of them; otherwise
            // none are added.
            if (exif.findKey(Exiv2::ExifKey("Exif.Photo.PixelXDimension")) != exif.end()
                || exif.findKey(Exiv2::ExifKey("Exif.Photo.PixelYDimension")) != exif.end()) {
                exif["Exif.Photo.PixelXDimension"] = uint32_t(image.width());
                exif["Exif.Photo.PixelYDimension"] = uint32_t(image.height());
            }
        }
        return jpegWithMetadata(encoded, exif, icc);
    } catch (const Exiv2::AnyError &error) {
        LMLogError("Could not copy the metadata of %@: %@", sourcePath, QString::fromStdString(error.what()));
    }
    // Reached after a metadata error: the encoded picture is intact, just without EXIF data and
    // profile.
    return encoded;
}

} // namespace exifextensions
