/*
 * Checks the imagesize helpers that scale a picture for print, measure a set of images, shrink an
 * icon for a table cell and draw into a rectangle. The print reduction test takes its rows from a
 * data table, while the other tests build small images in memory and compare sizes, cache keys or
 * single pixels.
 */
#include "images/ImageSizeExtensions.h"

#include <QPainter>
#include <QtTest>

class tst_ImageSizeExtensions : public QObject
{
    Q_OBJECT

private slots:
    void printSizeReduction_data();
    void printSizeReduction();
    void realSize();
    void smallCellImage();
    void drawInRectPlacesAtTheOrigin();
    void roundTof();
};

void tst_ImageSizeExtensions::printSizeReduction_data()
{
    QTest::addColumn<QSizeF>("picture");
    QTest::addColumn<QSizeF>("print");
    QTest::addColumn<QSizeF>("expected");
    // The picture is 4:3 and the print 3:2, so the height decides: 3000 becomes 1200, a factor of
    // 0.4, and the width follows as 4000 * 0.4 = 1600.
    QTest::newRow("mode 4a: both landscape, print wider") << QSizeF(4000, 3000) << QSizeF(1800, 1200) << QSizeF(1600, 1200);
    QTest::newRow("mode 1: portrait on landscape") << QSizeF(3000, 4000) << QSizeF(1800, 1200) << QSizeF(1800, 2400);
    QTest::newRow("mode 3: landscape on portrait") << QSizeF(4000, 3000) << QSizeF(1200, 1800) << QSizeF(2400, 1800);
    // 800,000 picture pixels are fewer than the 2,160,000 of the print, so the picture's own size
    // comes back: it is never scaled up.
    QTest::newRow("print needs more pixels") << QSizeF(1000, 800) << QSizeF(1800, 1200) << QSizeF(1000, 800);
    QTest::newRow("square is not portrait: 4a") << QSizeF(3000, 3000) << QSizeF(1500, 1000) << QSizeF(1000, 1000);
    QTest::newRow("mode 4b: both landscape, picture wider") << QSizeF(4000, 2000) << QSizeF(1500, 1000) << QSizeF(1500, 750);
    QTest::newRow("mode 2a: both portrait, print less tall") << QSizeF(2000, 4000) << QSizeF(1000, 1500) << QSizeF(750, 1500);
    QTest::newRow("mode 2b: both portrait, picture less tall") << QSizeF(3000, 4000) << QSizeF(1000, 1500) << QSizeF(1000, 1333.3333333333333);
    QTest::newRow("equal pixel count") << QSizeF(2000, 1000) << QSizeF(1000, 2000) << QSizeF(2000, 1000);
}

void tst_ImageSizeExtensions::printSizeReduction()
{
    QFETCH(QSizeF, picture);
    QFETCH(QSizeF, print);
    QFETCH(QSizeF, expected);
    const QSizeF result = imagesize::minimumSizeOfImageWithSize(picture, print);
    QCOMPARE(result.width(), expected.width());
    // The height may be a fraction such as 1333.33, hence the tolerance.
    QVERIFY2(qAbs(result.height() - expected.height()) < 1e-6, qPrintable(QString::number(result.height())));
}

void tst_ImageSizeExtensions::realSize()
{
    const QImage tall(100, 200, QImage::Format_RGB32), wide(200, 100, QImage::Format_RGB32);
    // Both images hold 20,000 pixels, and the result is the size of one of them, not 200 x 200 as
    // a union would give.
    QCOMPARE(imagesize::realSize({tall, wide}), QSize(100, 200));
    QCOMPARE(imagesize::realSize({wide, QImage(300, 300, QImage::Format_RGB32)}), QSize(300, 300));
    QCOMPARE(imagesize::realSize({}), QSize(0, 0));
}

void tst_ImageSizeExtensions::smallCellImage()
{
    QImage icon(32, 32, QImage::Format_ARGB32);
    icon.fill(Qt::red);
    const QImage small = imagesize::smallCellImage(icon);
    QCOMPARE(small.deviceIndependentSize(), QSizeF(14, 14));
    // An equal cache key means the same image data, so the second call must not scale anew.
    QCOMPARE(imagesize::smallCellImage(icon).cacheKey(), small.cacheKey());
    QCOMPARE(icon.deviceIndependentSize(), QSizeF(32, 32));

    QImage little(10, 12, QImage::Format_ARGB32);
    little.fill(Qt::blue);
    const QSizeF resized = imagesize::smallCellImage(little).deviceIndependentSize();
    // The height of 12 grows to 14, which makes the width 10 * 14 / 12, about 11.67.
    QVERIFY(qAbs(resized.width() - 140.0 / 12) < 1e-9);
    QCOMPARE(resized.height(), 14.0);
}

void tst_ImageSizeExtensions::drawInRectPlacesAtTheOrigin()
{
    QImage canvas(100, 50, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::white);
    QImage red(20, 20, QImage::Format_RGB32);
    red.fill(Qt::red);
    {
        // The inner block ends the painter before the canvas is read.
        QPainter painter(&canvas);
        imagesize::drawInRect(painter, red, QRectF(10, 0, 80, 40));
    }
    // Scaled to 40 × 40 at the rect's corner, not centred.
    QCOMPARE(canvas.pixelColor(12, 2), QColor(Qt::red));
    // The square covers x 10 to 49 and y 0 to 39. Centred, it would start at x = 30 and reach the
    // white point at x = 60.
    QCOMPARE(canvas.pixelColor(48, 38), QColor(Qt::red));
    QCOMPARE(canvas.pixelColor(60, 20), QColor(Qt::white));
}

void tst_ImageSizeExtensions::roundTof()
{
    QCOMPARE(imagesize::roundTof(1.23456f, 2), float(float(1.23456f * 100.0) / 100.0));
    QCOMPARE(imagesize::roundTof(2.5f, 0), 2.5f);
}

QTEST_MAIN(tst_ImageSizeExtensions)
#include "tst_ImageSizeExtensions.moc"
