#pragma once

#include "platform/Error.h"

#include <QDateTime>
#include <QImage>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QVariantMap>

#include <optional>

// Sub-dictionaries of a file property dictionary.
inline const QString LMImageInfoEXIF = QStringLiteral("{Exif}");
inline const QString LMImageInfoTIFF = QStringLiteral("{TIFF}");
inline const QString LMImageInfoJPEG = QStringLiteral("{JFIF}");
inline const QString LMImageInfoIPTC = QStringLiteral("{IPTC}");
inline const QString LMImageInfoGPS = QStringLiteral("{GPS}");

// Picture file metadata, and image writing that keeps a picture's colour
// space and EXIF data. Stateless; safe from any thread.
namespace exifextensions {

// Keys of the JPEG writing properties.
inline const QString CompressionFactorProperty = QStringLiteral("NSImageCompressionFactor");
inline const QString EXIFDataProperty = QStringLiteral("NSImageEXIFData");
// Top-level keys of the file property dictionary besides the sub-dictionaries.
inline const QString PixelWidthProperty = QStringLiteral("PixelWidth");
inline const QString PixelHeightProperty = QStringLiteral("PixelHeight");
inline const QString OrientationProperty = QStringLiteral("Orientation");
inline const QString ProfileNameProperty = QStringLiteral("ProfileName");
// File types of imageDataUsingType.
inline const QString JPEGFileType = QStringLiteral("jpeg");
inline const QString PNGFileType = QStringLiteral("png");
inline const QString TIFFFileType = QStringLiteral("tiff");

// The file's properties with its "{Exif}", "{TIFF}", "{JFIF}" (and "{IPTC}",
// "{GPS}") dictionaries; nothing when the file cannot be read as a picture.
std::optional<QVariantMap> propertiesForImageAtPath(const QString &path);
QVariant propertiesForImageAtPath(const QString &path, const QString &key);
QVariantMap exifDataForImageAtPath(const QString &path);
// The file's own attributes ("kMDItemFSSize", dates, name, "kMDItemKind"); nothing when it does not exist.
std::optional<QVariantMap> metaDataForImageAtPath(const QString &path);
// When the picture was taken: its EXIF "DateTimeOriginal", else
// "DateTimeDigitized", as local time; invalid when it has neither (or a
// camera without a clock wrote zeros). Reads the file's header only.
QDateTime captureDateForImageAtPath(const QString &path);
// (PixelXDimension, PixelYDimension) of the EXIF data; zero when either is missing.
QSizeF exifSizeForImageAtPath(const QString &path);
// The description of an ICC profile; empty when there is none.
QString profileNameForICCProfile(const QByteArray &icc);

// The bitmap to write and, in *properties, the writing properties (given or
// {compression factor 0.9}) with the source's EXIF dictionary added.
// sourcePath must not be empty.
QImage imageRepFromPath(const QImage &image, const QString &sourcePath, QVariantMap *properties);
// Encodes image in type ("jpeg" carries the EXIF data and the colour profile).
QByteArray imageDataUsingType(const QImage &image, const QString &type, const QString &sourcePath,
                              const std::optional<QVariantMap> &properties = std::nullopt);
// Writes image as JPEG atomically; the destination stays as it was on failure.
bool writeToFile(const QImage &image, const QString &destination, const QString &sourcePath,
                 const std::optional<QVariantMap> &properties = std::nullopt, Error *error = nullptr);

// image drawn into rect of a new image of size pixels, in its own RGB colour
// space (sRGB when it has none); null for a zero size.
QImage imageWithSize(const QImage &image, const QSizeF &size, const QRectF &rect);
// The part rect (top-left origin) of image, keeping its RGB colour space; null for an empty rect.
QImage croppedImagePreservingColorProfileWithRect(const QImage &image, const QRectF &rect);

// The image encoded as JPEG (compression factor 0..1) carrying the whole EXIF
// data and the very ICC profile bytes of the picture file at sourcePath, for
// a picture cut or scaled from it: the EXIF pixel dimensions state the size
// written, the orientation says the pixels are upright and the source's
// thumbnail is left out. Without a readable source only the image's own
// profile goes along. Empty when encoding fails.
QByteArray jpegDataWithMetadataOfFile(const QImage &image, const QString &sourcePath, double compressionFactor = 0.9);

} // namespace exifextensions
