/*
 * Checks the scaling code against pictures whose result is known or can be had from Qt. One pair
 * of tests builds a gradient or a plain picture, scales it through resizing::smoothlyScaled and
 * compares the pixels; the _data functions supply the sizes for them. Smaller tests cover
 * transparency and input with nothing to scale. The last one blocks the global thread pool and
 * asks for previews meanwhile, so it must let the workers go before it judges the outcome.
 */
#include "images/BitmapResizing.h"
#include "images/LMJpegCodec.h"

#include <QtTest>

#include <QSemaphore>
#include <QThreadPool>

#include <atomic>
#include <cmath>

class tst_BitmapResizing : public QObject
{
    Q_OBJECT

private slots:
    void smoothlyScaledFollowsQtsSmoothScaling_data();
    void smoothlyScaledFollowsQtsSmoothScaling();
    void plainColoursStayExact_data();
    void plainColoursStayExact();
    void alphaIsKeptPremultiplied();
    void nothingToScale();
    void previewsAreMadeWhileTheWorkerPoolIsBusy();
};

namespace {

// Smooth in both directions, with an alpha ramp, so that each channel is checked.
QImage gradient(const QSize &size)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            // Alpha runs from 128 at the left edge to 255 at the right, so no pixel is fully
            // transparent. The max() keeps a picture one pixel wide from dividing by zero; its
            // single column gets 128.
            const int alpha = 128 + 127 * x / std::max(1, size.width() - 1);
            // The format stores premultiplied colours and setPixel writes the value as given, so
            // it has to be premultiplied here.
            image.setPixel(x, y, qPremultiply(qRgba(255 * x / size.width(), 255 * y / size.height(),
                                                    (x * y) % 256 / 4 + 100, alpha)));
        }
    }
    return image;
}

// Gives the worst difference of a single channel over the whole picture, not a sum. Rows are read
// as QRgb and the bounds come from the first picture, so both must have 32-bit pixels and equal
// sizes; the caller compares size and format first.
int largestDifference(const QImage &a, const QImage &b)
{
    int largest = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto *rowA = reinterpret_cast<const QRgb *>(a.constScanLine(y));
        const auto *rowB = reinterpret_cast<const QRgb *>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            largest = std::max({largest, std::abs(qRed(rowA[x]) - qRed(rowB[x])),
                                std::abs(qGreen(rowA[x]) - qGreen(rowB[x])), std::abs(qBlue(rowA[x]) - qBlue(rowB[x])),
                                std::abs(qAlpha(rowA[x]) - qAlpha(rowB[x]))});
        }
    }
    return largest;
}

} // namespace

void tst_BitmapResizing::smoothlyScaledFollowsQtsSmoothScaling_data()
{
    QTest::addColumn<QSize>("from");
    QTest::addColumn<QSize>("to");
    QTest::newRow("shrunk by a whole factor") << QSize(400, 300) << QSize(100, 75);
    QTest::newRow("shrunk by an odd factor") << QSize(401, 299) << QSize(123, 97);
    QTest::newRow("grown") << QSize(60, 40) << QSize(250, 170);
    QTest::newRow("narrower and taller") << QSize(300, 50) << QSize(90, 160);
    // With a width of one on both sides, only the height is resampled, from 80 rows to 30.
    QTest::newRow("one pixel wide") << QSize(1, 80) << QSize(1, 30);
}

void tst_BitmapResizing::smoothlyScaledFollowsQtsSmoothScaling()
{
    QFETCH(QSize, from);
    QFETCH(QSize, to);
    const QImage source = gradient(from);
    const QImage ours = resizing::smoothlyScaled(source, to);
    QCOMPARE(ours.size(), to);
    QCOMPARE(ours.format(), QImage::Format_ARGB32_Premultiplied);
    const QImage qts = source.scaled(to, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                           .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // Both average the same pixels; only their rounding differs.
    const int difference = largestDifference(ours, qts);
    // Three steps out of 255 is the most a channel may be off; on failure the message prints the
    // measured value.
    QVERIFY2(difference <= 3, qPrintable(QString::number(difference)));
}

void tst_BitmapResizing::plainColoursStayExact_data()
{
    QTest::addColumn<QSize>("from");
    QTest::addColumn<QSize>("to");
    // Neither 997 to 130 nor 601 to 77 is a whole factor, so source pixels are shared between
    // neighbours. A plain colour survives that exactly only if the weights of each target pixel
    // add up to one without loss.
    QTest::newRow("shrunk") << QSize(997, 601) << QSize(130, 77);
    QTest::newRow("grown") << QSize(7, 5) << QSize(333, 211);
}

void tst_BitmapResizing::plainColoursStayExact()
{
    QFETCH(QSize, from);
    QFETCH(QSize, to);
    QImage plain(from, QImage::Format_RGB32);
    plain.fill(QColor(201, 13, 77));
    const QImage scaled = resizing::smoothlyScaled(plain, to);
    QCOMPARE(scaled.format(), QImage::Format_RGB32);
    QImage expected(to, QImage::Format_RGB32);
    expected.fill(QColor(201, 13, 77));
    QCOMPARE(scaled, expected);
}

void tst_BitmapResizing::alphaIsKeptPremultiplied()
{
    QImage half(64, 64, QImage::Format_ARGB32);
    // The right half is blue with alpha 0. The blue stays in the unpremultiplied pixels, and would
    // tint the edge if colours were averaged without regard to alpha.
    half.fill(QColor(0, 0, 255, 0));
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 32; ++x)
            half.setPixel(x, y, qRgba(255, 0, 0, 255));
    }
    // The factor is 4, so target column 2 covers source columns 8 to 11 in the red half, column 13
    // covers 52 to 55 in the transparent half, and column 7 covers 28 to 31, right beside the edge
    // at 32.
    const QImage scaled = resizing::smoothlyScaled(half, QSize(16, 16));
    QCOMPARE(scaled.format(), QImage::Format_ARGB32_Premultiplied);
    QCOMPARE(scaled.pixelColor(2, 8), QColor(255, 0, 0, 255));
    QCOMPARE(scaled.pixelColor(13, 8).alpha(), 0);
    // Premultiplied averaging: no blue bleeds in from the transparent half.
    QCOMPARE(scaled.pixelColor(7, 8).blue(), 0);
}

void tst_BitmapResizing::nothingToScale()
{
    // A null source and a target with a zero side both answer a null image, while a target of the
    // same size answers an equal picture.
    QVERIFY(resizing::smoothlyScaled(QImage(), QSize(10, 10)).isNull());
    QImage image(10, 10, QImage::Format_RGB32);
    image.fill(Qt::red);
    QVERIFY(resizing::smoothlyScaled(image, QSize(0, 10)).isNull());
    QCOMPARE(resizing::smoothlyScaled(image, QSize(10, 10)), image);
}

void tst_BitmapResizing::previewsAreMadeWhileTheWorkerPoolIsBusy()
{
    // Qt's own smooth scaling of a large picture waits for the shared worker
    // pool, which the drawing on the screen waits for as well; previews are
    // made without it.
    QImage photo(800, 600, QImage::Format_RGB32);
    photo.fill(QColor(30, 140, 90));
    const QByteArray jpeg = jpegcodec::encode(photo, 85);
    QThreadPool *pool = QThreadPool::globalInstance();
    QSemaphore release;
    std::atomic<int> gaveUp = 0;
    // One blocking job for each thread the pool may have leaves none free for scaling work.
    const int workers = pool->maxThreadCount();
    // Held until released, or until a wait no load stretches a preview to:
    // a preview made only once a worker gave up had waited for the pool.
    for (int i = 0; i < workers; ++i)
        pool->start([&release, &gaveUp] {
            if (!release.tryAcquire(1, 60000))
                ++gaveUp;
        });
    // Both calls run on this thread while the workers are held. If either needed the pool, it
    // would return only after a worker timed out, and gaveUp would no longer be 0.
    const QImage preview = jpegcodec::decodeScaled(jpeg, QSize(450, 330));
    const QImage grown = resizing::representationWithSize(photo, QSizeF(900, 675));
    // The jobs hold references to the local semaphore and counter, so they must be finished before
    // this function can return. The comparisons follow the wait because a failing QCOMPARE returns
    // at once.
    release.release(workers);
    pool->waitForDone();
    QCOMPARE(preview.size(), QSize(450, 330));
    QCOMPARE(grown.size(), QSize(900, 675));
    QCOMPARE(gaveUp.load(), 0);
}

QTEST_GUILESS_MAIN(tst_BitmapResizing)
#include "tst_BitmapResizing.moc"
