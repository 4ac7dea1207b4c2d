/*
 * Tests the converter that turns picture files into previews, sizes and load errors, over every
 * format it lists. The helpers write the files, building Photoshop data byte by byte and QuickDraw
 * data with GraphicsMagick. Most tests call the converter's static functions directly; some go
 * through the image pool and the loading system and have to wait for an answer. Pool, loader,
 * remote cache and camera converter are shared by the whole process, so cleanup() empties or
 * resets them after each test.
 */
#include "helpers/LMConfiguration.h"
#include "helpers/LMCorruptedFiles.h"
#include "helpers/LMFileCrypter.h"
#include "helpers/LMLocalizedString.h"
#include "ImageTestSupport.h"
#include "SourceTestSupport.h"
#include "images/BRImage.h"
#include "images/BRImageLoadingSystem.h"
#include "images/BRImagePool.h"
#include "images/LMFilePathConverter.h"
#include "images/LMImageConverterFactory.h"
#include "images/LMImageProvider.h"
#include "images/LMLazyImageNode.h"
#include "images/LMMagickCodec.h"
#include "platform/NotificationCenter.h"
#include "support/TestSupport.h"

#include <QImageWriter>
#include <QtTest>

#include <Magick++.h>

#include <algorithm>

using namespace imagetests;

namespace {
// A source that only has to be told apart.
class StubProvider : public LMImageProvider
{
public:
    QVariantMap attributes() const override { return {{QStringLiteral("name"), QStringLiteral("stub")}}; }
    QList<LMImageNode::Ptr> nodes() override { return {}; }
    void start() override {}
    void stop() override {}
};

// Counts how often its records are collected. A second collection shows that the node had
// forgotten the records it already had.
class CountingNode : public LMLazyImageNode
{
public:
    QVariantList collectImages() override
    {
        ++collected;
        return {QVariantMap{{LMImageRecordImagePathKey, QStringLiteral("x")}}};
    }
    bool needsToCollectImages() const override { return false; }
    int collected = 0;
};
// A Photoshop file of the image as its composite, of the colour mode
// ("rgb", "grey", "cmyk") and depth given, raw or run-length encoded, with a
// layer of another colour before the composite when asked.
QByteArray photoshopFile(const QImage &image, const QString &mode, int depth, bool runLength, bool withLayer)
{
    QByteArray file;
    // Photoshop files store numbers with the high byte first, so 0x0102 is appended as 01 02. Both
    // lambdas write to whatever the variable file holds at the time, which the layer part below
    // makes use of.
    auto u16 = [&file](int value) { file.append(char(value >> 8)).append(char(value)); };
    auto u32 = [&](qint64 value) { u16(int(value >> 16)); u16(int(value & 0xffff)); };
    QList<QByteArray> planes;
    // The composite is stored plane by plane, all of one channel before the next, so each channel
    // is gathered in a buffer of its own.
    for (int channel = 0; channel < (mode == QLatin1String("rgb") ? 3 : mode == QLatin1String("grey") ? 1 : 4); ++channel) {
        QByteArray plane;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QRgb pixel = image.pixel(x, y);
                // CMYK is stored inverted: 255 is no ink, so red, green and blue read as they are.
                const int values[] = {qRed(pixel), qGreen(pixel), qBlue(pixel), 255};
                const int value = mode == QLatin1String("grey") ? qGray(pixel) : values[channel];
                plane.append(char(value));
                // Writing the byte twice gives the 16 bit value 257 times the original: 0xd0
                // becomes 0xd0d0 and comes back as 0xd0 when reduced to 8 bits.
                if (depth == 16)
                    plane.append(char(value));
            }
        }
        planes.append(plane);
    }
    const int width = image.width(), height = image.height();
    // The header holds the signature, version 1, six reserved zero bytes, the channel count, the
    // height before the width, the depth and the colour mode. The order is fixed by the format.
    file.append("8BPS");
    u16(1);
    file.append(6, '\0');
    u16(int(planes.size()));
    u32(height);
    u32(width);
    u16(depth);
    u16(mode == QLatin1String("rgb") ? 3 : mode == QLatin1String("grey") ? 1 : 4);
    u32(0); // colour mode data
    u32(0); // image resources
    if (withLayer) {
        // One layer, all blue: what a reader that takes the first layer would show.
        QByteArray layers;
        // The swap lets u16 and u32 fill the layer buffer, and the second swap brings the file
        // back. A separate buffer is needed because the length of the layer data stands in front
        // of it.
        std::swap(file, layers);
        u16(1);
        // The layer rectangle is given as top, left, bottom, right, and here covers the whole
        // picture.
        u32(0); u32(0); u32(height); u32(width);
        u16(3);
        for (int channel = 0; channel < 3; ++channel) {
            u16(channel);
            // The length counts the two bytes of the compression code and one byte for each pixel:
            // 2 + 24 * 16 = 386. The layer is thus made of 8 bit channels, as in the test rows
            // that ask for one.
            u32(2 + qint64(width) * height);
        }
        file.append("8BIMnorm").append(char(255)).append(3, '\0');
        // Twelve bytes of extra data follow: an empty mask length and an empty blending range
        // length of four bytes each, then the name with its length byte, which is four bytes too.
        u32(12); u32(0); u32(0);
        file.append(char(3)).append("Top");
        for (int channel = 0; channel < 3; ++channel) {
            u16(0);
            file.append(qsizetype(width) * height, channel == 2 ? char(255) : char(0));
        }
        std::swap(file, layers);
        // The section length also covers the four bytes of the inner length and the four of the
        // empty global mask at the end. For 24 x 16 pixels the layer data takes 1224 bytes and the
        // section 1232.
        u32(layers.size() + 8);
        u32(layers.size());
        file.append(layers);
        u32(0);
    } else {
        u32(0); // layers and masks
    }
    const int rowBytes = width * depth / 8;
    u16(runLength ? 1 : 0);
    if (!runLength) {
        for (const QByteArray &plane : planes)
            file.append(plane);
        return file;
    }
    // Each row as literal runs of at most 128 bytes.
    QList<QByteArray> rows;
    for (const QByteArray &plane : planes) {
        for (int y = 0; y < height; ++y) {
            const QByteArray row = plane.mid(qsizetype(y) * rowBytes, rowBytes);
            QByteArray packed;
            // A literal run starts with its length minus one. A row of 24 bytes becomes the byte
            // 23 and the 24 bytes, 25 in all; a run of 128 starts with 127, the largest literal
            // count there is.
            for (int at = 0; at < row.size(); at += 128)
                packed.append(char(std::min<qsizetype>(128, row.size() - at) - 1)).append(row.mid(at, 128));
            rows.append(packed);
        }
    }
    // The lengths of all rows of all channels come first, as one table, and the packed rows
    // follow. This is why the rows are collected before any is written.
    for (const QByteArray &row : rows)
        u16(int(row.size()));
    for (const QByteArray &row : rows)
        file.append(row);
    return file;
}

// A QuickDraw picture of the image, written by GraphicsMagick.
QByteArray quickDrawPicture(const QImage &image)
{
    magickcodec::readsExtension(QStringLiteral("pict")); // sets the library up
    // Rows of 24 pixels need no padding.
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    // QImage pads its rows to a multiple of 4 bytes. 24 pixels take 72 bytes and need none, so the
    // bits can be passed as one block; 25 pixels would take 75 bytes padded to 76, and each row
    // would shift the next.
    Magick::Image picture(unsigned(rgb.width()), unsigned(rgb.height()), "RGB", Magick::CharPixel, rgb.constBits());
    picture.magick("PICT");
    Magick::Blob blob;
    picture.write(&blob);
    // The bytes are copied because the blob frees its memory when the function returns.
    return QByteArray(static_cast<const char *>(blob.data()), qsizetype(blob.length()));
}

// Red on the left, blue on the right.
QImage halvesPicture()
{
    // The seam lies at x = 12. The tests look at x = 3 and x = 20, far enough away that blurring
    // by a lossy format does not reach them.
    QImage halves(24, 16, QImage::Format_RGB32);
    halves.fill(QColor(0xd0, 0x30, 0x20));
    for (int y = 0; y < 16; ++y)
        for (int x = 12; x < 24; ++x)
            halves.setPixelColor(x, y, QColor(0x20, 0x60, 0xd0));
    return halves;
}

// The halves picture in a file of the kind source names: a fixture, a format
// made here, or the Qt format written at run time.
bool writeHalves(const QString &file, const QString &source)
{
    // QFile::copy() refuses to overwrite, and the file may be left from an earlier row with the
    // same extension.
    QFile::remove(file);
    const QImage halves = halvesPicture();
    // A slash marks the source as a fixture path; the names without one are kinds of file made
    // here.
    if (source.contains(u'/'))
        return QFile::copy(testsupport::fixturePath(source), file);
    if (source == QLatin1String("photoshop"))
        return writeBytes(file, photoshopFile(halves, QStringLiteral("rgb"), 8, true, false));
    if (source == QLatin1String("quickdraw"))
        return writeBytes(file, quickDrawPicture(halves));
    QImageWriter writer(file, source.toLatin1());
    // The highest quality keeps the JPEG colours close to the originals, as the colour checks
    // need.
    writer.setQuality(100);
    return writer.write(halves);
}

// The bytes this process has read from files so far, as the kernel counts them.
qint64 bytesReadByProcess()
{
    // This counter exists on Linux only. It grows with every read call, even when the data comes
    // from the page cache, so it measures what was asked for and not what the disk did. Where it
    // cannot be read the result is -1.
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : io.readAll().split('\n'))
        if (line.startsWith("rchar:"))
            return line.mid(6).trimmed().toLongLong();
    return -1;
}

} // namespace

class tst_LMFilePathConverter : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void jpegPreviewsAreDecodedToTheExactSize_data();
    void jpegPreviewsAreDecodedToTheExactSize();
    void pngKeepsItsAlpha();
    void orientationTagDoesNotTurnThePreview();
    void brokenJpegIsReportedOnceAndThenRefused();
    void picturesThatCannotBeShownSayWhy_data();
    void picturesThatCannotBeShownSayWhy();
    void jpegHeaderWithoutPixelsIsUnreadable();
    void loadCheck_data();
    void loadCheck();
    void thumbnailServesTheSmallSizesOnly();
    void dataForImage();
    void converterForImage_data();
    void converterForImage();
    void remoteCacheIsBoundedLeastRecentlyUsed();
    void scrambledPicturesLoad();
    void jpegSizeComesFromItsMarkers_data();
    void jpegSizeComesFromItsMarkers();
    void sizeIsReadFromTheHeader_data();
    void sizeIsReadFromTheHeader();
    void everyListedExtensionDecodes_data();
    void everyListedExtensionDecodes();
    void flashPixIsListedOnlyWhereItDecodes();
    void photoshopShowsItsComposite_data();
    void photoshopShowsItsComposite();
    void unknownFormatIsNotCalledCorrupt_data();
    void unknownFormatIsNotCalledCorrupt();

private:
    QString path(const QString &name) const { return m_dir.filePath(name); }
    QImage loadThroughLoader(const std::shared_ptr<BRImage> &image, BRImage::Slot slot);

    TemporaryHome m_home;
    QTemporaryDir m_dir;
    // Stands in as the source of a node, and as the sender whose notifications the test of the
    // broken JPEG listens to.
    StubProvider m_provider;
    imagetests::FakeConverter m_camera;
};

// These rows also serve sizeIsReadFromTheHeader(), so a format added here is tested for its header
// as well.
void tst_LMFilePathConverter::everyListedExtensionDecodes_data()
{
    // A picture of two halves, red and blue, in each readable kind of file.
    QTest::addColumn<QString>("extension");
    QTest::addColumn<QString>("source"); // a fixture, or the Qt format written at run time
    for (const char *extension : {"jpg", "jpeg", "jpe"})
        QTest::newRow(extension) << extension << "jpg";
    for (const char *extension : {"tif", "tiff"})
        QTest::newRow(extension) << extension << "tiff";
    QTest::newRow("png") << "png" << "png";
    QTest::newRow("bmp") << "bmp" << "bmp";
    QTest::newRow("gif") << "gif" << "images/two-colours.gif";
    // JPX and JPF files are JP2 files that may use more of the format.
    for (const char *extension : {"jp2", "jpx", "jpf"})
        QTest::newRow(extension) << extension << "images/two-colours.jp2";
    QTest::newRow("j2k") << "j2k" << "images/two-colours.j2k";
    // Formats Qt has no reader for, made here.
    QTest::newRow("psd") << "psd" << "photoshop";
    for (const char *extension : {"pict", "pct", "pic"})
        QTest::newRow(extension) << extension << "quickdraw";
}

void tst_LMFilePathConverter::everyListedExtensionDecodes()
{
    QFETCH(QString, extension);
    QFETCH(QString, source);
    QVERIFY(LMFilePathConverter::isSupportedExtension(extension));
    const QString file = path(QStringLiteral("halves.") + extension);
    QVERIFY(writeHalves(file, source));
    QVERIFY(LMFilePathConverter::canLoadImageAtPath(file, false));
    // A side of 0 asks for the picture in its full size.
    const QImage full = LMFilePathConverter::imageRepForPath(file, 0);
    QCOMPARE(full.size(), QSize(24, 16));
    const QColor left = full.pixelColor(3, 8), right = full.pixelColor(20, 8);
    // The left half is stored with red 208 and blue 32, the right half the other way round. The
    // limits 150 and 90 leave room for lossy formats but would catch swapped channels or a
    // mirrored picture.
    QVERIFY2(left.red() > 150 && left.blue() < 90, qPrintable(left.name()));
    QVERIFY2(right.blue() > 150 && right.red() < 90, qPrintable(right.name()));
    QCOMPARE(LMFilePathConverter::sizeOfImageAtPath(file), QSizeF(24, 16));
    // The longer side becomes 12, which halves 24 x 16 to 12 x 8.
    QCOMPARE(LMFilePathConverter::imageRepForPath(file, 12).size(), QSize(12, 8));
}

void tst_LMFilePathConverter::flashPixIsListedOnlyWhereItDecodes()
{
    // Whether GraphicsMagick reads this format depends on how it was built. Either answer is
    // accepted as long as the listed extensions agree with the library.
    QCOMPARE(LMFilePathConverter::isSupportedExtension(QStringLiteral("fpx")), magickcodec::readsExtension(QStringLiteral("fpx")));
    // The extension is recognised whatever its case.
    QVERIFY(LMFilePathConverter::isSupportedExtension(QStringLiteral("PSD")));
}

void tst_LMFilePathConverter::photoshopShowsItsComposite_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<int>("depth");
    QTest::addColumn<bool>("runLength");
    QTest::addColumn<bool>("withLayer");
    // The added layer is blue all over, so a reader that shows it instead of the composite fails
    // in the red left half.
    QTest::newRow("RGB, raw, below a layer") << "rgb" << 8 << false << true;
    QTest::newRow("RGB, run-length, below a layer") << "rgb" << 8 << true << true;
    QTest::newRow("RGB of 16 bits") << "rgb" << 16 << true << false;
    QTest::newRow("CMYK") << "cmyk" << 8 << false << false;
    QTest::newRow("grey") << "grey" << 8 << true << false;
}

// The picture of a Photoshop file is its flattened composite, not a layer.
void tst_LMFilePathConverter::photoshopShowsItsComposite()
{
    QFETCH(QString, mode);
    QFETCH(int, depth);
    QFETCH(bool, runLength);
    QFETCH(bool, withLayer);
    const QImage halves = halvesPicture();
    const QString file = path(QStringLiteral("composite.psd"));
    QVERIFY(writeBytes(file, photoshopFile(halves, mode, depth, runLength, withLayer)));
    QCOMPARE(LMFilePathConverter::sizeOfImageAtPath(file), QSizeF(24, 16));
    const QImage full = LMFilePathConverter::imageRepForPath(file, 0);
    QCOMPARE(full.size(), QSize(24, 16));
    // One point in each half, away from the seam.
    for (const QPoint at : {QPoint(3, 8), QPoint(20, 8)}) {
        // A grey file keeps only the brightness, so the expected colour has the grey value of the
        // pixel in all three channels.
        const QColor expected = mode == QLatin1String("grey") ? QColor(qGray(halves.pixel(at)), qGray(halves.pixel(at)), qGray(halves.pixel(at)))
                                                              : halves.pixelColor(at);
        // The file holds the composite without loss, so the colours must match exactly, in CMYK
        // and 16 bits too.
        QCOMPARE(full.pixelColor(at).rgb(), expected.rgb());
    }
}

void tst_LMFilePathConverter::unknownFormatIsNotCalledCorrupt_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("suggestion");
    // The length is passed because the data contains a zero byte, at which a plain C string would
    // end. The same bytes under the name cut.psd further down count as corrupt: the message
    // depends on whether the content begins like the format the name promises.
    QTest::newRow("Photoshop data named .png") << "layers.png" << QByteArray("8BPS\x00\x01", 6) + QByteArray(64, '\0')
                                              << "FileFormatNotSupported%@";
    QTest::newRow("text named .tif") << "notes.tif" << QByteArray("just some words, no picture") << "FileFormatNotSupported%@";
    // These 16 bytes are the PNG signature, a chunk length and the chunk name, but no size. The
    // start is right, so the file counts as a damaged PNG and not as an unknown format.
    QTest::newRow("a PNG cut short") << "cut.png" << QByteArray("\x89PNG\r\n\x1a\n\x00\x00\x00\x0dIHDR", 16)
                                     << "FileIsCorrupt%@";
    QTest::newRow("a JPEG 2000 cut short") << "cut.jp2" << QByteArray("\x00\x00\x00\x0cjP  \r\n\x87\n\x00\x00", 14)
                                           << "FileIsCorrupt%@";
    QTest::newRow("a Photoshop file cut short") << "cut.psd" << QByteArray("8BPS\x00\x01", 6) + QByteArray(64, '\0')
                                                << "FileIsCorrupt%@";
}

void tst_LMFilePathConverter::unknownFormatIsNotCalledCorrupt()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(QString, suggestion);
    const QString file = path(name);
    QVERIFY(writeBytes(file, content));
    QVERIFY(LMFilePathConverter::imageRepForPath(file, 180).isNull());
    // The expected text is looked up with the same key and file, so the check holds in any
    // language.
    QCOMPARE(LMFilePathConverter::loadError(file).localizedRecoverySuggestion(), LMLocalizedString(suggestion, file));
}

void tst_LMFilePathConverter::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // Written once for all rows of the preview test, since encoding 12 megapixels takes a while.
    QVERIFY(writeJPEG(path("big.jpg"), 4000, 3000));
}

void tst_LMFilePathConverter::cleanup()
{
    // Must come first: a load still running could use the pool or fill the cache while they are
    // being emptied.
    QVERIFY(BRImageLoadingSystem::sharedLoadingSystem()->waitUntilIdle(10000));
    BRImagePool::pool()->removeAllImagesForTests();
    LMFilePathConverter::converter()->setRemotePredicateForTests(nullptr);
    LMFilePathConverter::converter()->clearRemoteCacheForTests();
    LMImageConverterFactory::setCameraConverter(nullptr);
}

// Waits for the preview of one slot with the event loop running. A null image can mean a failed
// picture or 30 seconds without an answer, so callers who care also ask failedToLoad().
QImage tst_LMFilePathConverter::loadThroughLoader(const std::shared_ptr<BRImage> &image, BRImage::Slot slot)
{
    // Asks again whenever a request ended without a result (the loader may drop
    // one while busy), until the preview arrives or the picture failed.
    QImage preview;
    const bool ended = QTest::qWaitFor([&] {
        // While a request is on its way nothing new is asked; the result is looked at when it has
        // ended.
        if (image->isLoading(slot))
            return false;
        preview = image->previewForSlot(slot, QVariantMap());
        return !preview.isNull() || image->failedToLoad();
    }, 30000);
    return ended ? preview : QImage();
}

void tst_LMFilePathConverter::jpegPreviewsAreDecodedToTheExactSize_data()
{
    QTest::addColumn<int>("side");
    QTest::addColumn<QSize>("expected");
    QTest::newRow("180 preview") << 180 << QSize(180, 135);
    QTest::newRow("1200 preview") << 1200 << QSize(1200, 900);
    // A long side of 70 gives 52.5 for the other, and the expected height is the whole number
    // below.
    QTest::newRow("70 preview") << 70 << QSize(70, 52);
    QTest::newRow("full size") << 0 << QSize(4000, 3000);
}

void tst_LMFilePathConverter::jpegPreviewsAreDecodedToTheExactSize()
{
    QFETCH(int, side);
    QFETCH(QSize, expected);
    const QImage preview = LMFilePathConverter::imageRepForPath(path("big.jpg"), side);
    QCOMPARE(preview.size(), expected);
    // The picture's content survives: its top-left corner holds the gradient's start colour.
    const QColor corner = preview.pixelColor(1, 1);
    // The limits are wide enough for JPEG loss and the averaging of the reduction.
    QVERIFY2(qAbs(corner.red() - 200) < 20 && corner.green() < 90, qPrintable(corner.name()));
}

void tst_LMFilePathConverter::pngKeepsItsAlpha()
{
    QImage png(640, 480, QImage::Format_ARGB32);
    png.fill(QColor(0, 0, 255, 0));
    // The temporary painter is gone at the end of the statement, so the image is complete before
    // it is saved. The left half is now opaque red and the right half stays transparent.
    QPainter(&png).fillRect(0, 0, 320, 480, QColor(255, 0, 0, 255));
    QVERIFY(png.save(path("alpha.png")));

    auto image = BRImagePool::pool()->imageForPath(path("alpha.png"));
    const QImage preview = loadThroughLoader(image, BRImage::Slot::Big);
    // The big slot has a side of 400, so 640 x 480 becomes 400 x 300 and the transparent half
    // starts at x = 200.
    QCOMPARE(preview.size(), QSize(400, 300));
    QVERIFY(preview.hasAlphaChannel());
    QCOMPARE(preview.pixelColor(390, 150).alpha(), 0);
    QCOMPARE(preview.pixelColor(10, 150).alpha(), 255);
}

void tst_LMFilePathConverter::orientationTagDoesNotTurnThePreview()
{
    // Previews keep the stored pixel orientation, whatever the EXIF orientation says.
    QVERIFY(writeJPEG(path("turned.jpg"), 400, 300));
    auto file = Exiv2::ImageFactory::open(QFile::encodeName(path("turned.jpg")).toStdString());
    Exiv2::ExifData exif;
    // The value 6 asks viewers to turn the picture by 90 degrees. A decoder that obeyed it would
    // return 135 x 180 below.
    exif["Exif.Image.Orientation"] = uint16_t(6);
    file->setExifData(exif);
    file->writeMetadata();
    QCOMPARE(LMFilePathConverter::imageRepForPath(path("turned.jpg"), 180).size(), QSize(180, 135));
}

void tst_LMFilePathConverter::picturesThatCannotBeShownSayWhy_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("problem");
    QTest::newRow("empty") << "empty.jpg" << QByteArray() << "unreadable";
    QTest::newRow("text named like a JPEG") << "notes.jpg" << QByteArray("Shopping list: milk, bread.\n") << "unreadable";
    // Only a header is written. Its claim of 20000 x 20000 pixels must be enough to refuse the
    // picture, as there is nothing to decode.
    QTest::newRow("400 megapixels") << "huge.png" << imagetests::pngHeaderOfSize(20000, 20000) << "tooLarge";
    QTest::newRow("a picture") << "fine.png" << QByteArray() << "";
}

// The information panel learns why a picture shows its broken mark.
void tst_LMFilePathConverter::picturesThatCannotBeShownSayWhy()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, problem);
    const QString file = path(name);
    if (problem.isEmpty())
        QVERIFY(imagetests::pictureOfSize(64, 48, Qt::blue).save(file));
    else
        QVERIFY(writeBytes(file, bytes));
    auto image = BRImagePool::pool()->imageForPath(file);
    image->setAttributes({{LMImageRecordImagePathKey, file}});
    // A file that is refused when its image object is made has failed already, and then there is
    // no load to wait for.
    if (!image->failedToLoad())
        loadThroughLoader(image, BRImage::Slot::Mid);
    QCOMPARE(image->failedToLoad(), !problem.isEmpty());
    // A picture without a problem may have no user info or no such entry; both give the empty
    // string that its row expects.
    QCOMPARE(image->userInfoForObject().value_or(QVariantMap()).value(QStringLiteral("LoadProblem")).toString(), problem);
}

void tst_LMFilePathConverter::brokenJpegIsReportedOnceAndThenRefused()
{
    const QString broken = path("broken.jpg");
    // The first bytes are those of a JPEG, so the load check lets the file pass and the failure
    // comes from decoding.
    QVERIFY(writeBytes(broken, QByteArray("\xFF\xD8\xFF\xE0 this is no picture at all")));
    auto node = std::make_shared<CountingNode>();
    // Ties the node to the stub source, so that the change is announced in the name of m_provider,
    // the sender observed below.
    node->setAttribute(LMImageProvider::variantForProvider(&m_provider), LMNodeProviderKey);
    node->images();
    QCOMPARE(node->collected, 1);

    int reports = 0;
    QVariantMap report;
    QObject context;
    // The observer has to be in place before the load starts, or the one report could be missed.
    NotificationCenter::defaultCenter()->addObserver(&context, LMProviderNotesChanged, [&](const Notification &note) {
        ++reports;
        report = note.userInfo;
    }, &m_provider);

    auto image = BRImagePool::pool()->imageForPath(broken);
    QVERIFY(!image->failedToLoad());
    image->setAttributes({{LMImageRecordImagePathKey, broken}, {LMImageRecordNodeKey, LMImageNode::variantForNode(node)}});
    QVERIFY(loadThroughLoader(image, BRImage::Slot::Mid).isNull());
    QVERIFY(image->failedToLoad());
    QTRY_COMPARE(reports, 1);
    // The report names the changed photos with an empty list and contains nothing else.
    QCOMPARE(report, (QVariantMap{{LMPhotoModelPhotosChanged, QVariantList()}}));

    Error error;
    QVERIFY(LMCorruptedFiles::sharedInstance()->isFileCorrupted(broken, &error));
    QCOMPARE(error.code(), 5300);
    QCOMPARE(error.domain(), QStringLiteral("Lumaro"));
    QCOMPARE(image->attributes().value(QStringLiteral("Error")).value<Error>().code(), 5300);
    // The node forgot its records, so the browser collects them afresh.
    node->images();
    QCOMPARE(node->collected, 2);

    // From now on the check refuses the path: a fresh image object is failed
    // at once and asks nothing of the decoder.
    BRImagePool::pool()->reloadImageAtPath(broken);
    // The reload made the pool drop its object, so the path now yields a new one that knows of the
    // failure only through the record of corrupted files.
    auto fresh = BRImagePool::pool()->imageForPath(broken);
    QVERIFY(fresh != image);
    QVERIFY(fresh->failedToLoad());
    QVERIFY(!LMFilePathConverter::converter()->canLoadImage(*fresh, 400));
    // Asking for the preview of a refused picture returns nothing and must not start a load
    // either.
    QVERIFY(fresh->midImage().isNull());
    QVERIFY(!fresh->isLoading(BRImage::Slot::Mid));
    // Gives a second report time to arrive before the count is checked again.
    QTest::qWait(100);
    QCOMPARE(reports, 1);
}

// A header claiming a zero side (found by fuzzing) once scaled by infinity.
void tst_LMFilePathConverter::jpegHeaderWithoutPixelsIsUnreadable()
{
    const QString picture = path("zero-width.jpg");
    QVERIFY(QFile::copy(testsupport::fixturePath(QStringLiteral("images/fuzz-jpeg-zero-width.jpg")), picture));
    sourcetests::LogCapture log(LMLog::Error);
    QVERIFY(LMFilePathConverter::imageRepForPath(picture, 256).isNull());
    // The full size is asked for as well, since it takes no scaling and could fail differently.
    QVERIFY(LMFilePathConverter::imageRepForPath(picture, 0).isNull());
    QCOMPARE(LMFilePathConverter::sizeOfImageAtPath(picture), QSizeF(0, 0));
    // Such a header never reaches the scaling decoder; the file is reported as unreadable.
    const QString text = log.text();
    QVERIFY(!text.contains(QStringLiteral("JPEG decoder returned no pixels")));
    QVERIFY(text.contains(QStringLiteral("Reading the picture at ") + picture + QStringLiteral(" failed")));
}

void tst_LMFilePathConverter::loadCheck_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("capital extension") << "CAPS.JPG" << true;
    QTest::newRow("png") << "plain.png" << true;
    QTest::newRow("text file") << "notes.txt" << false;
    QTest::newRow("hidden file") << ".hidden.jpg" << false;
    QTest::newRow("folder named like a picture") << "folder.jpg" << false;
    // The file holds only the two bytes "ab", too few for a picture.
    QTest::newRow("two bytes, no alias") << "tiny.jpg" << false;
    QTest::newRow("missing file") << "missing.jpg" << false;
    QTest::newRow("link to a picture") << "link.jpg" << true;
    // The path ends in a slash and therefore has no file name.
    QTest::newRow("empty last component") << "folder.jpg/" << false;
}

void tst_LMFilePathConverter::loadCheck()
{
    QFETCH(QString, name);
    QFETCH(bool, accepted);
    // The files are made for every row, so each row can run on its own. On later rows the link
    // already exists and QFile::link() returns false, which changes nothing.
    writeJPEG(path("CAPS.JPG"), 40, 30);
    QImage(8, 8, QImage::Format_RGB32).save(path("plain.png"));
    writeBytes(path("notes.txt"), "just some words");
    writeJPEG(path(".hidden.jpg"), 40, 30);
    QDir().mkpath(path("folder.jpg"));
    writeBytes(path("tiny.jpg"), "ab");
    QFile::link(path("CAPS.JPG"), path("link.jpg"));
    QCOMPARE(LMFilePathConverter::canLoadImageAtPath(path(name), false), accepted);
    // An empty path is refused whatever the row.
    QCOMPARE(LMFilePathConverter::canLoadImageAtPath(QString(), false), false);
}

void tst_LMFilePathConverter::thumbnailServesTheSmallSizesOnly()
{
    // The thumbnail is blue, the picture red: the colour tells which file was decoded.
    QVERIFY(writeJPEG(path("photo.jpg"), 1600, 1200, QColor(220, 20, 20)));
    QVERIFY(writeJPEG(path("photo-thumb.jpg"), 240, 180, QColor(20, 20, 220)));
    auto image = BRImagePool::pool()->addImageAtPath(path("photo.jpg"), path("photo-thumb.jpg"));
    auto isBlue = [](const QImage &preview) {
        const QColor c = preview.pixelColor(1, 1);
        return c.blue() > 150 && c.red() < 80;
    };
    // The thumbnail is 240 pixels wide. The two smaller slots take it, while a big preview of 400
    // would have to enlarge it and so reads the photo.
    for (BRImage::Slot slot : {BRImage::Slot::Small, BRImage::Slot::Mid})
        QVERIFY(isBlue(LMFilePathConverter::converter()->imageRepForImage(*image, BRImage::sideForSlot(slot)).rep));
    for (BRImage::Slot slot : {BRImage::Slot::Big, BRImage::Slot::VeryBig}) {
        const QImage rep = LMFilePathConverter::converter()->imageRepForImage(*image, BRImage::sideForSlot(slot)).rep;
        QVERIFY(!isBlue(rep));
        // The photo is wider than tall, so the side of the slot becomes its width.
        QCOMPARE(rep.width(), BRImage::sideForSlot(slot));
    }
}

void tst_LMFilePathConverter::dataForImage()
{
    QVERIFY(writeJPEG(path("noexif.jpg"), 300, 200));
    auto plain = BRImage::create(path("noexif.jpg"));
    BRImageData data = plain->imageData();
    QCOMPARE(data.pixelSize, QSizeF(300, 200));
    // Without EXIF data the expected file size is the fixed value 100, not the length on disk,
    // which the EXIF case below does compare.
    QCOMPARE(data.filesize, 100u);

    QVERIFY(writeJPEGWithExif(path("exif.jpg"), 64, 48, 3264, 2448));
    auto withExif = BRImage::create(path("exif.jpg"));
    data = withExif->imageData();
    // The size noted in the EXIF data wins over the 64 x 48 pixels really stored.
    QCOMPARE(data.pixelSize, QSizeF(3264, 2448));
    QCOMPARE(qint64(data.filesize), QFileInfo(path("exif.jpg")).size());
    // The ratio puts the short side first: 2448 / 3264 is 3/4.
    QCOMPARE(withExif->simpleRatio(), QStringLiteral("3/4"));
}

void tst_LMFilePathConverter::converterForImage_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("camera");
    QTest::newRow("camera picture") << "ica://12/34l" << true;
    QTest::newRow("plain file") << "/pictures/a.jpg" << false;
    QTest::newRow("other scheme") << "http://host/a.jpg" << false;
    // The scheme counts only at the start of the path.
    QTest::newRow("scheme only inside") << "/x/ica://a.jpg" << false;
}

void tst_LMFilePathConverter::converterForImage()
{
    QFETCH(QString, path);
    QFETCH(bool, camera);
    LMImageConverterFactory::setCameraConverter(&m_camera);
    auto image = BRImage::create(path);
    // The cast gives both branches of the conditional a common type; the two converter classes are
    // otherwise unrelated pointers to the compiler.
    LMImageConverter *expected = camera ? static_cast<LMImageConverter *>(&m_camera) : LMFilePathConverter::converter();
    QCOMPARE(LMImageConverterFactory::converterForImage(image.get()), expected);
    // Without an image the file converter is the answer, even while a camera converter is set.
    QCOMPARE(LMImageConverterFactory::converterForImage(nullptr), LMFilePathConverter::converter());
}

void tst_LMFilePathConverter::remoteCacheIsBoundedLeastRecentlyUsed()
{
    LMFilePathConverter *converter = LMFilePathConverter::converter();
    // The files lie on the local disk; their names alone make them count as remote.
    converter->setRemotePredicateForTests([](const QString &p) { return p.contains(QLatin1String("remote")); });
    // A decoded picture takes 1,920,000 bytes at four bytes a pixel. The limit of 3,840,010 has
    // room for two pictures but not for a third.
    const qint64 onePicture = 800 * 600 * 4;
    converter->setRemoteCacheLimit(2 * onePicture + 10);
    QList<std::shared_ptr<BRImage>> images;
    for (int i = 0; i < 3; ++i) {
        QVERIFY(writeJPEG(path(QStringLiteral("remote%1.jpg").arg(i)), 800, 600));
        images.append(BRImage::create(path(QStringLiteral("remote%1.jpg").arg(i))));
    }
    QCOMPARE(converter->imageRepForImage(*images[0], 180).rep.size(), QSize(180, 135));
    QCOMPARE(converter->imageRepForImage(*images[1], 180).rep.size(), QSize(180, 135));
    QCOMPARE(converter->remoteCacheCount(), 2);
    // Using the first again makes the second the oldest.
    QCOMPARE(converter->imageRepForImage(*images[0], 400).rep.size(), QSize(400, 300));
    // The third picture needs room, and picture 1 has to go because picture 0 was used after it.
    QCOMPARE(converter->imageRepForImage(*images[2], 180).rep.size(), QSize(180, 135));
    QCOMPARE(converter->remoteCacheCount(), 2);
    QVERIFY(converter->remoteCacheBytes() <= 2 * onePicture + 10);

    // The evicted picture is read again from its file: removing the file shows it.
    QFile::remove(path("remote1.jpg"));
    QVERIFY(converter->imageRepForImage(*images[1], 180).rep.isNull());
    QFile::remove(path("remote0.jpg"));
    // Picture 0 still comes although its file is gone, so it must have been kept in the cache.
    // This size was asked for before at 180 and at 400, and all of them come from one entry.
    QCOMPARE(converter->imageRepForImage(*images[0], 180).rep.size(), QSize(180, 135));
    // A remote file that cannot be decoded is not recorded as corrupted.
    QVERIFY(!LMCorruptedFiles::sharedInstance()->isFileCorrupted(path("remote1.jpg")));

    // Lowering the limit takes effect at once and drops what is stored, without waiting for the
    // next load.
    converter->setRemoteCacheLimit(0);
    QCOMPARE(converter->remoteCacheCount(), 0);
    QCOMPARE(converter->remoteCacheBytes(), 0);
    // The converter is shared, so the tests that follow need a limit above 0 again.
    converter->setRemoteCacheLimit(512LL * 1024 * 1024);
}

void tst_LMFilePathConverter::scrambledPicturesLoad()
{
    const QByteArray jpeg = jpegcodec::encode(pictureOfSize(400, 300), 85);
    const QByteArray scrambled =
        LMFileCrypter::defaultEncrypter()->encryptedDataFromData(jpeg, LMConfiguration::shared()->generalKey());
    // Proves that the file on disk does not begin like a JPEG, so the preview below can only come
    // from unscrambled data.
    QVERIFY(scrambled.startsWith("TMCr"));
    QVERIFY(writeBytes(path("scrambled.jpg"), scrambled));
    QCOMPARE(LMFilePathConverter::imageRepForPath(path("scrambled.jpg"), 180).size(), QSize(180, 135));
}

void tst_LMFilePathConverter::jpegSizeComesFromItsMarkers_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("plain") << "plain";
    // Five full application blocks put the size past the head that is read first.
    QTest::newRow("markers longer than the head") << "long markers";
    QTest::newRow("scrambled") << "scrambled";
}

void tst_LMFilePathConverter::jpegSizeComesFromItsMarkers()
{
    QFETCH(QString, kind);
    QByteArray jpeg = jpegcodec::encode(pictureOfSize(400, 300), 85);
    if (kind == QLatin1String("long markers")) {
        QByteArray blocks;
        for (int i = 0; i < 5; ++i) {
            // The length field counts its own two bytes, so 65533 bytes of body give 65535, the
            // most it can hold. The letters never form a marker byte 0xFF that could be mistaken
            // for the next marker.
            const QByteArray body(65533, char('a' + i));
            blocks += QByteArray("\xFF\xEF", 2);
            blocks += char((body.size() + 2) >> 8);
            blocks += char((body.size() + 2) & 0xFF);
            blocks += body;
        }
        // Position 2 is right behind the two bytes that open a JPEG. The five blocks add 5 * 65537
        // = 327,685 bytes in front of the marker with the size.
        jpeg.insert(2, blocks);
        QVERIFY(jpeg.size() > 300 * 1024);
    } else if (kind == QLatin1String("scrambled")) {
        jpeg = LMFileCrypter::defaultEncrypter()->encryptedDataFromData(jpeg, LMConfiguration::shared()->generalKey());
    }
    const QString file = path(QStringLiteral("size-") + QString(kind).replace(u' ', u'-') + QStringLiteral(".jpg"));
    QVERIFY(writeBytes(file, jpeg));
    QCOMPARE(LMFilePathConverter::sizeOfImageAtPath(file), QSizeF(400, 300));
}

void tst_LMFilePathConverter::sizeIsReadFromTheHeader_data()
{
    // The same kinds of file as in the decoding test, so each format must also give its size
    // without its pixels.
    everyListedExtensionDecodes_data();
}

// A picture file may be as large as a gigabyte: its size comes from its
// header, whatever follows. Here the picture's end is cut off (a TIFF's
// directory may stand there: it is kept) and tens of megabytes of zeros
// follow; the file is read no further than a header reaches.
void tst_LMFilePathConverter::sizeIsReadFromTheHeader()
{
    QFETCH(QString, extension);
    QFETCH(QString, source);
    const QString file = path(QStringLiteral("cut.") + extension);
    QVERIFY(writeHalves(file, source));
    // Read before the measurement below begins, as are all the other steps that prepare the file.
    const QByteArray whole = testsupport::readFile(file);
    // The pixels' last bytes go; a TIFF's directory and a QuickDraw
    // picture's end code (its reader walks to it) stand there and are kept.
    const bool endsWithItsHeader = extension.startsWith(QLatin1String("tif")) || source == QLatin1String("quickdraw");
    QVERIFY(writeBytes(file, endsWithItsHeader ? whole : whole.left(whole.size() - 24)));
    constexpr qint64 fileBytes = qint64(48) << 20;
    // Growing a file this way fills it with zeros, up to 48 MB here.
    QVERIFY(QFile::resize(file, fileBytes));

    const qint64 before = bytesReadByProcess();
    // A negative value means the counter is not available, and then the difference below would
    // mean nothing.
    QVERIFY(before >= 0);
    QCOMPARE(LMFilePathConverter::sizeOfImageAtPath(file), QSizeF(24, 16));
    const qint64 read = bytesReadByProcess() - before;
    // A sixteenth of 48 MB is 3 MB: ample for a header and for reading the counter itself, but far
    // less than a reader that loads the whole file would need.
    QVERIFY2(read < fileBytes / 16, qPrintable(QStringLiteral("%1 bytes read").arg(read)));
}

QTEST_MAIN(tst_LMFilePathConverter)
#include "tst_LMFilePathConverter.moc"
