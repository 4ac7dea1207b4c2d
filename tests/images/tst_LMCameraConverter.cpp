/*
 * Tests how camera pictures are turned into previews, with a fake backend that holds one device
 * and lets the test decide when thumbnails arrive. Small previews ask for the thumbnail first and
 * are tried again later; large ones, and small ones whose thumbnail is still missing on the second
 * try, download the whole picture. Thumbnail and picture have different colours and the backend
 * counts its requests, so a test can tell which path was taken. The last test goes through BRImage
 * and the converter factory instead of calling the converter itself.
 */
#include "FakeCameraBackend.h"
#include "ImageTestSupport.h"
#include "SourceTestSupport.h"

#include "images/BRImage.h"
#include "images/LMCameraConverter.h"
#include "images/LMImageConverterFactory.h"
#include "images/LMJpegCodec.h"

#include <QBuffer>
#include <QFileInfo>
#include <QtTest>

using namespace sourcetests;

namespace {
// Device 1234 and picture 77 must match the ids in fakeCamera().
const QString kPath = QStringLiteral("ica://1234/77l");
const QColor kThumbnailTint(20, 200, 40);
const QColor kPictureTint(200, 40, 20);

QByteArray jpeg(int width, int height, QColor tint)
{
    return jpegcodec::encode(imagetests::pictureOfSize(width, height, tint), 90);
}

// The thumbnail is green, the picture red: the colour tells which path ran.
bool isGreenish(const QImage &image)
{
    // Comparing two channels is enough and stands up to JPEG loss: the thumbnail has green 200
    // against red 20, the picture red 200 against green 40.
    const QColor c = image.pixelColor(image.width() / 4, image.height() / 8);
    return c.green() > c.red();
}

// The thumbnail can be replaced, and an empty one stands for a camera that has none to give.
FakeCameraBackend::Device fakeCamera(QByteArray thumbnail = jpeg(160, 120, kThumbnailTint))
{
    return {1234, "Fake Camera", {{77, "IMG_0077.JPG", thumbnail, jpeg(1600, 1200, kPictureTint), 1600, 1200}}};
}
} // namespace

class tst_LMCameraConverter : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<SourceHome> m_home;

private slots:
    void init() { m_home = std::make_unique<SourceHome>(); }
    void cleanup() { m_home.reset(); }

    void idsOfPaths_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<quint32>("device");
        QTest::addColumn<quint32>("object");
        QTest::newRow("camera picture") << "ica://1234/77l" << 1234u << 77u;
        QTest::newRow("last part no number") << "ica://1234/abc" << 1234u << 0u;
        QTest::newRow("no device") << "ica:///77l" << 0u << 77u;
        // The number exceeds 4294967295, and the result is 0 rather than a wrapped value that
        // could name some other picture.
        QTest::newRow("beyond 32 bits") << "ica://1/99999999999l" << 1u << 0u;
    }

    void idsOfPaths()
    {
        QFETCH(QString, path);
        QFETCH(quint32, device);
        QFETCH(quint32, object);
        QCOMPARE(LMCameraConverter::idsForPath(path), std::make_pair(device, object));
    }

    void smallPreviewAsksForTheThumbnailFirst()
    {
        FakeCameraBackend backend;
        backend.setDevices({fakeCamera()});
        LMCameraConverter converter(&backend);
        const std::shared_ptr<BRImage> image = BRImage::create(kPath);
        // Nothing is known about the picture until a preview has been asked for.
        QVERIFY(converter.dataForImage(*image).isZero());
        // The first request asks for the thumbnail and is re-queued.
        LMImageRepResult result = converter.imageRepForImage(*image, 70);
        QVERIFY(result.rep.isNull());
        QVERIFY(result.retryLater);
        QCOMPARE(backend.thumbnailRequests.load(), 1);
        QVERIFY(backend.releaseThumbnails());
        // Once it has arrived it serves every size below 1200.
        result = converter.imageRepForImage(*image, 70);
        QVERIFY(!result.retryLater);
        // 160 x 120 scaled to a long side of 70 gives 70 x 52.5, and the half pixel is dropped.
        QCOMPARE(result.rep.size(), QSize(70, 52));
        QVERIFY(isGreenish(result.rep));
        result = converter.imageRepForImage(*image, 400);
        // The thumbnail is only 160 pixels wide, so it is enlarged here rather than starting a
        // download.
        QCOMPARE(std::max(result.rep.width(), result.rep.height()), 400);
        QVERIFY(isGreenish(result.rep));
        QCOMPARE(backend.downloads.load(), 0);
        // The size and byte count are those of the picture on the camera, although only the
        // thumbnail has been fetched.
        QCOMPARE(converter.dataForImage(*image), (BRImageData{QSizeF(1600, 1200), quint32(jpeg(1600, 1200, kPictureTint).size())}));
    }

    void largePreviewDownloadsThePicture()
    {
        FakeCameraBackend backend;
        backend.setDevices({fakeCamera()});
        LMCameraConverter converter(&backend);
        const std::shared_ptr<BRImage> image = BRImage::create(kPath);
        // Asking for the local path does not start a download; the path is empty until a preview
        // has caused one.
        QVERIFY(converter.localPathForImage(*image).isEmpty());
        const LMImageRepResult result = converter.imageRepForImage(*image, 1200);
        QCOMPARE(result.rep.size(), QSize(1200, 900));
        QVERIFY(!isGreenish(result.rep));
        const QString local = converter.localPathForImage(*image);
        QCOMPARE(QFileInfo(local).fileName(), QStringLiteral("IMG_0077.JPG"));
        QCOMPARE(QFileInfo(local).dir().dirName(), QStringLiteral("ICA1234l"));
        // One download serves later requests.
        converter.imageRepForImage(*image, 1200);
        QCOMPARE(backend.downloads.load(), 1);
    }

    void slowThumbnailGivesWayToADownload()
    {
        FakeCameraBackend backend;
        backend.setDevices({fakeCamera()});
        LMCameraConverter converter(&backend);
        const std::shared_ptr<BRImage> image = BRImage::create(kPath);
        QVERIFY(converter.imageRepForImage(*image, 70).retryLater);
        // Asked again before the thumbnail came: the picture is downloaded.
        const LMImageRepResult result = converter.imageRepForImage(*image, 70);
        QVERIFY(!result.retryLater);
        QCOMPARE(result.rep.size(), QSize(70, 52));
        QVERIFY(!isGreenish(result.rep));
        QCOMPARE(backend.downloads.load(), 1);
        // The late answer is delivered while the converter still exists.
        backend.releaseThumbnails();
    }

    void failuresEnd_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("failDownload");
        QTest::newRow("path without picture id") << "ica://1234/abc" << false;
        QTest::newRow("failed download") << kPath << true;
    }

    void failuresEnd()
    {
        QFETCH(QString, path);
        QFETCH(bool, failDownload);
        FakeCameraBackend backend;
        FakeCameraBackend::Device device = fakeCamera(QByteArray());
        // The file is emptied before setDevices(), since the braces there copy the device and a
        // later change would not reach the backend.
        if (failDownload)
            device.pictures.first().file.clear();
        backend.setDevices({device});
        LMCameraConverter converter(&backend);
        const std::shared_ptr<BRImage> image = BRImage::create(path);
        // Twice: a failed download must not leave the picture waiting for ever.
        for (int attempt = 0; attempt < 2; ++attempt) {
            const LMImageRepResult result = converter.imageRepForImage(*image, 1200);
            QVERIFY(result.rep.isNull());
            QVERIFY(!result.retryLater);
        }
        // Two downloads for two attempts show that a failure is not remembered, while a path
        // without a picture id never reaches the camera.
        QCOMPARE(backend.downloads.load(), failDownload ? 2 : 0);
    }

    void loaderServesCameraPictures()
    {
        FakeCameraBackend backend;
        backend.setDevices({fakeCamera()});
        // Thumbnails are answered within the request, so the blocking load below gets its preview
        // without outside help.
        backend.setAnswerThumbnailsAtOnce(true);
        LMCameraConverter converter(&backend);
        LMImageConverterFactory::setCameraConverter(&converter);
        const std::shared_ptr<BRImage> image = BRImage::create(kPath);
        QVERIFY(!image->failedToLoad());
        const QImage small = image->synchron_loadSmallImage();
        QCOMPARE(std::max(small.width(), small.height()), 70);
        QVERIFY(isGreenish(small));
        const QImage large = image->synchron_loadVeryBigImage();
        QCOMPARE(std::max(large.width(), large.height()), 1200);
        QVERIFY(!isGreenish(large));
        QVERIFY(QFileInfo::exists(image->localPath()));
        // The small image cost one thumbnail request and the large one a single download, which
        // also provided the local file.
        QCOMPARE(backend.thumbnailRequests.load(), 1);
        QCOMPARE(backend.downloads.load(), 1);
        // The converter is a local object, so the factory must let go of it before the function
        // returns.
        LMImageConverterFactory::setCameraConverter(nullptr);
    }
};

QTEST_MAIN(tst_LMCameraConverter)
#include "tst_LMCameraConverter.moc"
