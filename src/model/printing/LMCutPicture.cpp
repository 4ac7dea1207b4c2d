/*
 * Reads a picture's bytes into memory, descrambled where needed, and decodes them upright, and
 * encodes a cut result as JPEG. Data with a readable JPEG header takes the scaled decoder and is
 * turned here; other data goes through Qt's reader, which turns it itself, and then through the
 * file converter. Both reading and writing first resolve the path to the image pool's local file.
 */
#include "model/printing/LMCutPicture.h"

#include "helpers/LMFileCrypter.h"
#include "helpers/LMLog.h"
#include "images/BRImagePool.h"
#include "images/ImageEXIFExtensions.h"
#include "images/LMFilePathConverter.h"
#include "images/LMJpegCodec.h"

#include <QBuffer>
#include <QImageReader>
#include <QTransform>

namespace cutpicture {
namespace {

constexpr double kCompressionFactor = 0.9;

QImageIOHandler::Transformations transformationOf(const QByteArray &data)
{
    // The buffer is filled before it is opened, since QBuffer ignores new data while open. Asking
    // for the transformation does not decode the picture.
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    return QImageReader(&buffer).transformation();
}

// The same order Qt's readers use: mirror and flip first, then a quarter turn.
QImage upright(const QImage &image, QImageIOHandler::Transformations transformation)
{
    if (transformation == QImageIOHandler::TransformationNone)
        return image;
    // A turn by 270 degrees carries all three flags: mirror and flip together make 180, and the
    // quarter turn adds 90 clockwise.
    QImage turned = image.mirrored(transformation & QImageIOHandler::TransformationMirror,
                                   transformation & QImageIOHandler::TransformationFlip);
    if (transformation & QImageIOHandler::TransformationRotate90)
        turned = turned.transformed(QTransform().rotate(90));
    return turned;
}

} // namespace

QString localFileOfPicture(const QString &path)
{
    const QString local = path.isEmpty() ? QString() : BRImagePool::pool()->localPathForImageWithPath(path);
    return local.isEmpty() ? path : local;
}

QImage loadPicture(const QString &picturePath, const QSize &landscapeCover)
{
    const QString path = localFileOfPicture(picturePath);
    const QByteArray data = cryptography::dataWithContentsOfEncryptedFile(path);
    if (data.isEmpty()) {
        LMLogError("Could not read the picture %@", path);
        return {};
    }
    const QImageIOHandler::Transformations transformation = transformationOf(data);
    const QSize stored = jpegcodec::headerSize(data);
    QImage picture;
    // A stored picture of 3000 by 4000 with a cover of 1800 by 1200 is decoded to cover 1200 by
    // 1800. The stored sides are compared before any turn, because the decoder scales the picture
    // as it lies in the file.
    if (stored.isValid()) {
        // A quarter turn swaps both sides alike: orient the cover like the stored picture.
        const QSize cover = stored.width() < stored.height() ? landscapeCover.transposed() : landscapeCover;
        QString errorText;
        picture = jpegcodec::decodeScaled(data, jpegcodec::scaledDecodeSize(stored, cover), &errorText);
        if (picture.isNull())
            LMLogError("Could not decode the picture %@: %@", path, errorText);
        // Turning after the scaled decode moves fewer pixels than turning the full picture. A
        // failed decode stays null through this step.
        picture = upright(picture, transformation);
    } else {
        QBuffer buffer;
        buffer.setData(data);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer);
        // The reader applies the orientation here, so upright must not be called on this branch or
        // the picture would be turned twice.
        reader.setAutoTransform(true);
        picture = reader.read();
        // Formats Qt cannot read decode as the picture file converter decodes them.
        if (picture.isNull())
            picture = LMFilePathConverter::imageRepForPath(path, 0);
        if (picture.isNull())
            LMLogError("Could not read the picture %@: %@", path, reader.errorString());
    }
    return picture;
}

QByteArray jpegData(const QImage &image, const QString &originalPath)
{
    return exifextensions::jpegDataWithMetadataOfFile(image, localFileOfPicture(originalPath), kCompressionFactor);
}

} // namespace cutpicture
