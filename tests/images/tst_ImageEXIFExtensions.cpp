/*
 * Checks reading image properties and EXIF, writing pictures with the EXIF of a source file, and
 * cropping and redrawing without losing the colour space. Two pictures made once at the start
 * serve as sources: a JPEG with EXIF and a PNG without. The tests share one temporary folder,
 * where each writes its results under other names, so that the sources stay as they were made.
 * Many results are read back from disk, which covers the encoder as well as the calls themselves.
 */
#include "ImageTestSupport.h"
#include "images/ImageEXIFExtensions.h"
#include "images/LMJpegCodec.h"

#include <QColorSpace>
#include <QImageReader>
#include <QtTest>

#include <turbojpeg.h>

using namespace imagetests;
namespace exif = exifextensions;

class tst_ImageEXIFExtensions : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void exifSize();
    void propertiesOfALinkAreThoseOfItsTarget();
    void writeToFileCarriesTheSourceExif();
    void writeToFileKeepsTheDestinationOnFailure();
    void writingKeepsTheColourProfile();
    void cropTakesTheRectFromTheTopLeft();
    void imageWithSize();
    void cmykIsRedrawnIntoSRGB();
    void rgbWithProfileKeepsItsColourSpace();

private:
    QString path(const QString &name) const { return m_dir.filePath(name); }
    // Lives as long as the test object and removes the folder with all files in it at the end.
    QTemporaryDir m_dir;
};

void tst_ImageEXIFExtensions::initTestCase()
{
    // The JPEG has 320 by 240 pixels but its EXIF claims 3264 by 2448, so a test can tell which of
    // the two a function has read.
    QVERIFY(writeJPEGWithExif(path("exif.jpg"), 320, 240, 3264, 2448));
    QVERIFY(pictureOfSize(32, 24).save(path("plain.png")));
}

void tst_ImageEXIFExtensions::exifSize()
{
    QCOMPARE(exif::exifSizeForImageAtPath(path("exif.jpg")), QSizeF(3264, 2448));
    // A picture without EXIF and a missing file both answer a size of zero, whereas the property
    // and metadata calls below answer an empty optional for a missing file.
    QCOMPARE(exif::exifSizeForImageAtPath(path("plain.png")), QSizeF(0, 0));
    QCOMPARE(exif::exifSizeForImageAtPath(path("missing.jpg")), QSizeF(0, 0));
    const QVariantMap properties = *exif::propertiesForImageAtPath(path("exif.jpg"));
    QCOMPARE(properties.value(exif::PixelWidthProperty).toInt(), 320);
    QCOMPARE(properties.value(LMImageInfoTIFF).toMap().value(QStringLiteral("Make")).toString(),
             QStringLiteral("Testmaker"));
    // An exposure of 1/125 second, given as a decimal number.
    QCOMPARE(properties.value(LMImageInfoEXIF).toMap().value(QStringLiteral("ExposureTime")).toDouble(), 0.008);
    QVERIFY(!exif::propertiesForImageAtPath(path("missing.jpg")));
    QVERIFY(!exif::metaDataForImageAtPath(path("missing.jpg")));
    // The kind of file, as the information panel's "Type" row shows it.
    const QString kind = exif::metaDataForImageAtPath(path("exif.jpg"))->value(QStringLiteral("kMDItemKind")).toString();
    QVERIFY2(kind.contains(QStringLiteral("JPEG")), qPrintable(kind));
    QVERIFY(exif::metaDataForImageAtPath(path("plain.png"))->value(QStringLiteral("kMDItemKind")).toString().contains("PNG"));
}

void tst_ImageEXIFExtensions::propertiesOfALinkAreThoseOfItsTarget()
{
    QVERIFY(QFile::link(path("exif.jpg"), path("alias.jpg")));
    // The link has its own path but must answer the same properties as the file it points to.
    QCOMPARE(exif::propertiesForImageAtPath(path("alias.jpg")), exif::propertiesForImageAtPath(path("exif.jpg")));
}

void tst_ImageEXIFExtensions::writeToFileCarriesTheSourceExif()
{
    const QImage picture = pictureOfSize(200, 150);
    // The third path names the file whose EXIF is taken over; the pixels come from the picture
    // alone.
    QVERIFY(exif::writeToFile(picture, path("out.jpg"), path("exif.jpg")));
    const QVariantMap written = exif::exifDataForImageAtPath(path("out.jpg"));
    QCOMPARE(written.value(QStringLiteral("ExposureTime")).toDouble(), 0.008);
    // The copied EXIF states the size of the picture written.
    QCOMPARE(exif::exifSizeForImageAtPath(path("out.jpg")), QSizeF(200, 150));
    QCOMPARE(QImageReader(path("out.jpg")).size(), QSize(200, 150));

    // Default compression factor 0.9 makes a bigger file than an explicit 0.3.
    QVERIFY(exif::writeToFile(picture, path("small.jpg"), path("exif.jpg"),
                              QVariantMap{{exif::CompressionFactorProperty, 0.3}}));
    QVERIFY(QFileInfo(path("small.jpg")).size() < QFileInfo(path("out.jpg")).size());

    QVariantMap properties;
    exif::imageRepFromPath(picture, path("plain.png"), &properties);
    // The PNG has no EXIF to pass on, so the default factor is the only entry. The extra
    // parentheses keep the macro from splitting its argument at the comma inside the braces.
    QCOMPARE(properties, (QVariantMap{{exif::CompressionFactorProperty, 0.9}}));
    // An empty source path is treated as a mistake by the caller and throws, rather than reporting
    // failure through the result.
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument, exif::imageRepFromPath(picture, QString(), &properties));
}

void tst_ImageEXIFExtensions::writeToFileKeepsTheDestinationOnFailure()
{
    QVERIFY(writeBytes(path("keep.jpg"), "old contents"));
    Error error;
    // A null picture cannot be encoded. The call must report the error and leave the 12 bytes of
    // the old file in place, so the destination may not be emptied before encoding has succeeded.
    QVERIFY(!exif::writeToFile(QImage(), path("keep.jpg"), path("exif.jpg"), std::nullopt, &error));
    QCOMPARE(error.code(), 512);
    QCOMPARE(QFile(path("keep.jpg")).size(), qint64(12));
    // A folder that does not exist is not created, and the error argument may be left out.
    QVERIFY(!exif::writeToFile(pictureOfSize(10, 10), path("no/such/folder/x.jpg"), path("exif.jpg")));
}

void tst_ImageEXIFExtensions::writingKeepsTheColourProfile()
{
    QImage picture = pictureOfSize(64, 48);
    // The profile belongs to the picture and not to the EXIF source, and must come back from the
    // written file as an equal colour space.
    picture.setColorSpace(QColorSpace(QColorSpace::AdobeRgb));
    QVERIFY(exif::writeToFile(picture, path("adobe.jpg"), path("exif.jpg")));
    QImage back(path("adobe.jpg"));
    QCOMPARE(back.colorSpace(), QColorSpace(QColorSpace::AdobeRgb));
    QVERIFY(!exif::propertiesForImageAtPath(path("adobe.jpg"))->value(exif::ProfileNameProperty).toString().isEmpty());
}

void tst_ImageEXIFExtensions::cropTakesTheRectFromTheTopLeft()
{
    QImage picture(100, 80, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    // The painter is a temporary and ends with this statement, so nothing is painting on the
    // picture when it is read below.
    QPainter(&picture).fillRect(QRect(10, 0, 20, 20), Qt::red);
    const QImage cropped = exif::croppedImagePreservingColorProfileWithRect(picture, QRectF(10, 0, 20, 20));
    QCOMPARE(cropped.size(), QSize(20, 20));
    // The red square is exactly as big as the crop. A shift by one pixel, or counting from the
    // bottom, would bring blue into at least one corner.
    for (const QPoint corner : {QPoint(0, 0), QPoint(19, 0), QPoint(0, 19), QPoint(19, 19)})
        QCOMPARE(cropped.pixelColor(corner), QColor(Qt::red));
    // A rectangle without width gives a null image.
    QVERIFY(exif::croppedImagePreservingColorProfileWithRect(picture, QRectF(5, 5, 0, 10)).isNull());
}

void tst_ImageEXIFExtensions::imageWithSize()
{
    const QImage picture = pictureOfSize(100, 80);
    // The size is cut down to whole pixels, 50 by 40, and the rectangle says where in it the
    // picture is drawn. Here that is the upper left quarter, so (40, 30) stays transparent and (2,
    // 2) is covered.
    const QImage drawn = exif::imageWithSize(picture, QSizeF(50.7, 40.2), QRectF(0, 0, 25, 20));
    QCOMPARE(drawn.size(), QSize(50, 40));
    QCOMPARE(drawn.pixelColor(40, 30).alpha(), 0);
    QCOMPARE(drawn.pixelColor(2, 2).alpha(), 255);
    QVERIFY(exif::imageWithSize(picture, QSizeF(0, 10), QRectF(0, 0, 1, 1)).isNull());
}

void tst_ImageEXIFExtensions::cmykIsRedrawnIntoSRGB()
{
    // A CMYK JPEG made with the codec directly: Qt reads it as RGB without a colour space.
    QByteArray cmyk(64 * 48 * 4, char(0));
    for (int i = 0; i < cmyk.size(); i += 4)
        cmyk[i + 1] = char(200); // magenta
    tjhandle handle = tjInitCompress();
    unsigned char *buffer = nullptr;
    unsigned long size = 0;
    // With a null buffer the codec allocates one itself, which must be given back through tjFree.
    // The QByteArray below copies the bytes, so the file is written before that.
    QCOMPARE(tjCompress2(handle, reinterpret_cast<const unsigned char *>(cmyk.constData()), 64, 64 * 4, 48,
                         TJPF_CMYK, &buffer, &size, TJSAMP_444, 90, 0),
             0);
    QVERIFY(writeBytes(path("cmyk.jpg"), QByteArray(reinterpret_cast<const char *>(buffer), int(size))));
    tjFree(buffer);
    tjDestroy(handle);

    const QImage picture(path("cmyk.jpg"));
    QVERIFY(!picture.isNull());
    const QImage cropped = exif::croppedImagePreservingColorProfileWithRect(picture, QRectF(0, 0, 10, 10));
    // The picture comes in without a colour space, and both ways of redrawing it must end in sRGB.
    QCOMPARE(cropped.colorSpace(), QColorSpace(QColorSpace::SRgb));
    QCOMPARE(exif::imageWithSize(picture, QSizeF(10, 10), QRectF(0, 0, 10, 10)).colorSpace(),
             QColorSpace(QColorSpace::SRgb));
}

void tst_ImageEXIFExtensions::rgbWithProfileKeepsItsColourSpace()
{
    QImage picture = pictureOfSize(40, 30);
    picture.setColorSpace(QColorSpace(QColorSpace::DisplayP3));
    QVERIFY(picture.save(path("p3.png")));
    const QImage loaded(path("p3.png"));
    // Makes sure that the profile survived the PNG file, so that a failure below can only come
    // from cropping or redrawing.
    QCOMPARE(loaded.colorSpace(), QColorSpace(QColorSpace::DisplayP3));
    QCOMPARE(exif::croppedImagePreservingColorProfileWithRect(loaded, QRectF(0, 0, 10, 10)).colorSpace(),
             QColorSpace(QColorSpace::DisplayP3));
    QCOMPARE(exif::imageWithSize(loaded, QSizeF(10, 10), QRectF(0, 0, 10, 10)).colorSpace(),
             QColorSpace(QColorSpace::DisplayP3));
}

QTEST_MAIN(tst_ImageEXIFExtensions)
#include "tst_ImageEXIFExtensions.moc"
