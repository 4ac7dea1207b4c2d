/*
 * Checks the arithmetic that places a picture on a print, from ratio and scaling functions up to
 * the finished JPEG. Most cases use a format of 150 x 100 mm at 10 dots per millimetre, so
 * millimetres turn into dots by a factor of ten and the expected numbers can be worked out by
 * hand. The layout tests build a print from a plain grey picture and a print info, call
 * calculateImage() and then read the resulting rectangles. Offsets are shares of the free room,
 * where 1 moves the picture from the centre to one edge.
 */
#include <QtTest/QtTest>

#include "core/BRPreferences.h"
#include "model/printing/LMPrint.h"
#include "model/printing/LMPrintGeometry.h"
#include "model/printing/LMPrintInfo.h"
#include "platform/Bundle.h"
#include "platform/PropertyList.h"
#include "support/TestSupport.h"

#include "PrintingTestSupport.h"

namespace {

QImage picture(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::gray);
    return image;
}

// 1500 x 1000 pixels: 150 x 100 mm at 10 dots per millimetre.
LMPrintInfoPtr printInfo(int operation, QPointF offset = {}, std::shared_ptr<FakeFormat> format = {})
{
    if (!format)
        format = fakeFormat(QSizeF(150, 100), 10);
    QVariantMap userInfo;
    // A zero offset leaves the key out altogether, which printInfoOffset() relies on when it
    // checks that a fresh info has no such entry.
    if (!offset.isNull())
        userInfo.insert(LMPrintInfoOffsetKey, offset);
    return LMPrintInfo::printInfoWithName(QStringLiteral("test"), format, operation, userInfo);
}

// The tolerance is absolute, a hundredth of a unit per value, because expected values such as 4000
// / 3 have no exact binary form.
bool fuzzyEqual(const QRectF &a, const QRectF &b)
{
    return qAbs(a.x() - b.x()) < 0.01 && qAbs(a.y() - b.y()) < 0.01 && qAbs(a.width() - b.width()) < 0.01
        && qAbs(a.height() - b.height()) < 0.01;
}

// The macro uses its first argument several times, so pass an expression without side effects. A
// failure returns from the calling function, as QVERIFY2 does.
#define COMPARE_RECT(actual, expected)                                                                          \
    QVERIFY2(fuzzyEqual(actual, expected), qPrintable(QStringLiteral("%1,%2 %3x%4")                            \
                                                          .arg((actual).x())                                  \
                                                          .arg((actual).y())                                  \
                                                          .arg((actual).width())                              \
                                                          .arg((actual).height())))

} // namespace

// The print model's geometry: the plain functions, the print info's offsets,
// the layout of every cut kind and the print image's own arithmetic.
class tst_LMPrintGeometry : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs the private slots in this order and calls a slot ending in _data first, to
    // supply the rows for the test of the same name.
    void functions();
    void scaledRect_data();
    void scaledRect();
    void printInfoOffset();
    void printInfoSizes_data();
    void printInfoSizes();
    void offsetPoint_data();
    void offsetPoint();
    void layout_data();
    void layout();
    void targetSizeOfKinds_data();
    void targetSizeOfKinds();
    void placementStaysInside_data();
    void placementStaysInside();
    void serverAddsWhiteBorders();
    void printImage();
    void renderCache();
    void dragOffset_data();
    void dragOffset();
};

void tst_LMPrintGeometry::functions()
{
    // A side of zero yields the neutral ratio 1 instead of a division by zero, and inverting a
    // ratio of 0 gives 1 as well.
    QCOMPARE(LMRatioForSize(QSizeF(0, 5)), 1.f);
    QCOMPARE(LMRatioForSize(QSizeF(5, 0)), 1.f);
    QCOMPARE(LMInvertedRatio(0), 1.f);
    QCOMPARE(LMInvertedRatio(2), 0.5f);
    QCOMPARE(LMInvertedRatioForSize(QSizeF(0, 5)), 1.f);
    // A square counts as landscape (0) here, whereas the print info two lines below reports 1 for
    // a square format. The two must not be swapped for one another.
    QCOMPARE(LMOrientationForSize(QSizeF(100, 100)), 0);
    QCOMPARE(LMOrientationForSize(QSizeF(99, 100)), 1);
    QCOMPARE(printInfo(0)->orientation(), 0);
    QCOMPARE(printInfo(0, {}, fakeFormat(QSizeF(100, 100), 10))->orientation(), 1);
    QCOMPARE(LMNormalizedSize(QSizeF(100, 150)), QSizeF(150, 100));
    QCOMPARE(LMNormalizedSize(QSizeF(150, 100)), QSizeF(150, 100));
    QCOMPARE(LMNormalizedRatioForSize(QSizeF(100, 200)), 2.f);
    // The longer side is scaled to the longer side of the target, whichever way the target lies:
    // 300 becomes 100, so 200 becomes 66.67. The picture keeps its own orientation.
    QCOMPARE(LMScaledSizeToSize(QSizeF(300, 200), QSizeF(50, 100)), QSizeF(100, 200.0 / 3));
    QCOMPARE(LMScaledSizeToSize(QSizeF(200, 300), QSizeF(50, 100)), QSizeF(200.0 / 3, 100));
    // Operation 1 needs the fixed width when the picture is wider than the ratio (3 against 1.5),
    // operation 0 when it is narrower (1 against 1.5). An equal ratio does not count for operation
    // 1, and operation 2 gives false even at ratio 3.
    QVERIFY(LMNeedFixedWidth(1, 3000, 1000, 1.5));
    QVERIFY(!LMNeedFixedWidth(1, 3000, 2000, 1.5));
    QVERIFY(LMNeedFixedWidth(0, 2000, 2000, 1.5));
    QVERIFY(!LMNeedFixedWidth(0, 3000, 1900, 1.5));
    QVERIFY(!LMNeedFixedWidth(2, 3000, 1000, 1.5));
}

void tst_LMPrintGeometry::scaledRect_data()
{
    QTest::addColumn<QRectF>("rect");
    QTest::addColumn<QSizeF>("target");
    QTest::addColumn<QRectF>("expected");
    // The long side decides: 200 becomes 100, a factor of 0.5, which also takes y from 10 to 5.
    QTest::newRow("landscape, y not 0: long side") << QRectF(0, 10, 200, 100) << QSizeF(50, 100)
                                                   << QRectF(0, 5, 100, 50);
    // The short side goes from 1900 to 100, a factor of 1/19. The width of 2850 then becomes 150
    // and x moves from 75 to about 3.95.
    QTest::newRow("landscape, y 0: short side") << QRectF(75, 0, 2850, 1900) << QSizeF(150, 100)
                                                << QRectF(75.0 * 100 / 1900, 0, 150, 100);
    // Turned, the rectangle is (0, 10, 200, 100) and scales by 0.5 as in the first row; turning
    // the result back puts the 5 into x again.
    QTest::newRow("portrait is turned and back") << QRectF(10, 0, 100, 200) << QSizeF(100, 50)
                                                 << QRectF(5, 0, 50, 100);
}

void tst_LMPrintGeometry::scaledRect()
{
    QFETCH(QRectF, rect);
    QFETCH(QSizeF, target);
    QFETCH(QRectF, expected);
    COMPARE_RECT(LMScaledRectToSize(rect, target), expected);
}

void tst_LMPrintGeometry::printInfoOffset()
{
    const LMPrintInfoPtr info = printInfo(0);
    QCOMPARE(info->offsetPercentage(), QPointF(0, 0));
    // The map and the copy are both taken before the offset is set. Neither may see the later
    // change, or infos that started from the same data would move each other's pictures.
    const QVariantMap before = info->userInfo();
    const LMPrintInfoPtr copy = info->copy();
    info->setOffsetPercentage(QPointF(0.5, -0.25));
    QCOMPARE(info->offsetPercentage(), QPointF(0.5, -0.25));
    QVERIFY(!before.contains(LMPrintInfoOffsetKey));
    QCOMPARE(copy->offsetPercentage(), QPointF(0, 0));
}

void tst_LMPrintGeometry::printInfoSizes_data()
{
    QTest::addColumn<float>("minWidth");
    QTest::addColumn<float>("maxWidth");
    QTest::addColumn<QSizeF>("minSize");
    QTest::addColumn<QSizeF>("maxSize");
    QTest::newRow("fixed width") << 0.f << 0.f << QSizeF(150, 100) << QSizeF(150, 100);
    // A minimum of 0 falls back to the format's own width of 150, and a maximum of 0 does so in
    // the first row. The height stays at 100 throughout.
    QTest::newRow("variable up to 300") << 0.f << 300.f << QSizeF(150, 100) << QSizeF(300, 100);
    QTest::newRow("variable from 120 to 300") << 120.f << 300.f << QSizeF(120, 100) << QSizeF(300, 100);
}

void tst_LMPrintGeometry::printInfoSizes()
{
    QFETCH(float, minWidth);
    QFETCH(float, maxWidth);
    QFETCH(QSizeF, minSize);
    QFETCH(QSizeF, maxSize);
    const LMPrintInfoPtr info = printInfo(0, {}, fakeFormat(QSizeF(150, 100), 10, minWidth, maxWidth));
    QCOMPARE(info->minSizeInMillimeter(), minSize);
    QCOMPARE(info->maxSizeInMillimeter(), maxSize);
    // The sizes without a unit in their name are in dots: 300 x 100 mm become 3000 x 1000.
    QCOMPARE(info->maxSize(), maxSize * 10);
    QCOMPARE(info->minSize(), minSize * 10);
}

void tst_LMPrintGeometry::offsetPoint_data()
{
    QTest::addColumn<QPointF>("percentage");
    QTest::addColumn<QSizeF>("size");
    QTest::addColumn<QSizeF>("maximum");
    QTest::addColumn<QPointF>("point");
    // Half the free room is the full travel: (200 - 100) / 2 = 50 across and (150 - 50) / 2 = 50
    // down, with the sign taken from the percentage.
    QTest::newRow("landscape maximum") << QPointF(1, -1) << QSizeF(100, 50) << QSizeF(200, 150) << QPointF(50, -50);
    // Both sizes are turned first, to 50 x 100 within 200 x 150, which gives (200 - 50) / 2 = 75
    // and (150 - 100) / 2 = 25.
    QTest::newRow("portrait maximum swaps both") << QPointF(1, -1) << QSizeF(100, 50) << QSizeF(150, 200)
                                                 << QPointF(75, -25);
    QTest::newRow("zero maximum counts as 1 x 1") << QPointF(1, 1) << QSizeF(0, 0) << QSizeF(0, 0)
                                                  << QPointF(0.5, 0.5);
}

void tst_LMPrintGeometry::offsetPoint()
{
    QFETCH(QPointF, percentage);
    QFETCH(QSizeF, size);
    QFETCH(QSizeF, maximum);
    QFETCH(QPointF, point);
    QCOMPARE(LMPrintInfo::offsetPoint(percentage, size, maximum), point);
    // And back, clamped to [-1, 1].
    if (maximum.width() > maximum.height())
        QCOMPARE(LMPrintInfo::offsetPercentage(point, size, maximum), percentage);
    // An offset of 300 against a travel of 50 would be 6, so it is cut to 1.
    QCOMPARE(LMPrintInfo::offsetPercentage(QPointF(300, 0), QSizeF(100, 50), QSizeF(200, 150)), QPointF(1, 0));
}

void tst_LMPrintGeometry::layout_data()
{
    QTest::addColumn<int>("operation");
    QTest::addColumn<QSize>("pictureSize");
    QTest::addColumn<QPointF>("offset");
    QTest::addColumn<QSizeF>("target");
    QTest::addColumn<QRectF>("visible");
    QTest::addColumn<QRectF>("imageRect");
    QTest::newRow("crop 3000 x 2000") << 0 << QSize(3000, 2000) << QPointF() << QSizeF(1500, 1000)
                                      << QRectF(0, 0, 3000, 2000) << QRectF(0, 0, 1500, 1000);
    // At ratio 1.5 a height of 1900 allows a width of 2850. The remaining 150 pixels are split
    // evenly, so the cut starts at x = 75.
    QTest::newRow("crop 3000 x 1900") << 0 << QSize(3000, 1900) << QPointF() << QSizeF(1500, 1000)
                                      << QRectF(75, 0, 2850, 1900) << QRectF(0, 0, 1500, 1000);
    // An offset of 1 adds the whole half room: 75 + 75 = 150, and the cut ends exactly at the
    // picture's right edge, 3000.
    QTest::newRow("crop 3000 x 1900 moved right") << 0 << QSize(3000, 1900) << QPointF(1, 0) << QSizeF(1500, 1000)
                                                  << QRectF(150, 0, 2850, 1900) << QRectF(0, 0, 1500, 1000);
    // Here the height is cut: 2000 / 1.5 = 1333.3 remain, and half of the other 666.7 lies above
    // the window.
    QTest::newRow("crop 2000 x 2000") << 0 << QSize(2000, 2000) << QPointF() << QSizeF(1500, 1000)
                                      << QRectF(0, 1000.0 / 3, 2000, 4000.0 / 3) << QRectF(0, 0, 1500, 1000);
    // A picture with too few pixels is not enlarged. The target shrinks to the cut itself, 300 x
    // 1.5 = 450 wide, instead of 1500 x 1000.
    QTest::newRow("crop of a small picture") << 0 << QSize(600, 300) << QPointF() << QSizeF(450, 300)
                                             << QRectF(75, 0, 450, 300) << QRectF(0, 0, 450, 300);
    // Fitting keeps the whole picture visible: it is halved to 1500 x 500, and the free 500 dots
    // are shared above and below.
    QTest::newRow("fit 3000 x 1000") << 1 << QSize(3000, 1000) << QPointF() << QSizeF(1500, 1000)
                                     << QRectF(0, 0, 3000, 1000) << QRectF(0, 250, 1500, 500);
    QTest::newRow("fit 3000 x 1000 offset (0, 1)") << 1 << QSize(3000, 1000) << QPointF(0, 1) << QSizeF(1500, 1000)
                                                   << QRectF(0, 0, 3000, 1000) << QRectF(0, 500, 1500, 500);
    QTest::newRow("fit 2000 x 2000") << 1 << QSize(2000, 2000) << QPointF() << QSizeF(1500, 1000)
                                     << QRectF(0, 0, 2000, 2000) << QRectF(250, 0, 1000, 1000);
    QTest::newRow("portrait crop 2000 x 3000") << 0 << QSize(2000, 3000) << QPointF() << QSizeF(1000, 1500)
                                               << QRectF(0, 0, 2000, 3000) << QRectF(0, 0, 1000, 1500);
    // The print follows the picture's orientation, so the target is 1000 x 1500. The picture is
    // halved to 500 x 1500 and centred with 250 dots on either side.
    QTest::newRow("portrait fit 1000 x 3000") << 1 << QSize(1000, 3000) << QPointF() << QSizeF(1000, 1500)
                                              << QRectF(0, 0, 1000, 3000) << QRectF(250, 0, 500, 1500);
}

void tst_LMPrintGeometry::layout()
{
    QFETCH(int, operation);
    QFETCH(QSize, pictureSize);
    QFETCH(QPointF, offset);
    QFETCH(QSizeF, target);
    QFETCH(QRectF, visible);
    QFETCH(QRectF, imageRect);
    const LMPrintInfoPtr info = printInfo(operation, offset);
    // The two branches create different types, so the first is converted to LMPrintPtr to give the
    // conditional expression one common type.
    LMPrintPtr print = operation == 1 ? LMPrintPtr(std::make_shared<LMFitInPrint>(picture(pictureSize.width(),
                                                                                             pictureSize.height()),
                                                                                     info))
                                      : std::make_shared<LMClipPrint>(picture(pictureSize.width(),
                                                                              pictureSize.height()),
                                                                      info);
    print->calculateImage();
    QCOMPARE(print->targetSize(), target);
    COMPARE_RECT(print->printImage()->visibleRect(), visible);
    COMPARE_RECT(print->printImage()->imageRect(), imageRect);
    // A second layout starts afresh and gives the same.
    print->calculateImage();
    // In the row moved right, x has to stay at 150; an offset applied on top of the earlier result
    // would push the cut further.
    COMPARE_RECT(print->printImage()->visibleRect(), visible);
}

void tst_LMPrintGeometry::targetSizeOfKinds_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QSizeF>("millimetres");
    QTest::addColumn<QSize>("pictureSize");
    QTest::addColumn<QSizeF>("targetSize");
    QTest::addColumn<QSizeF>("printSize");
    // The target is 3:2 although the format is square. The print must still fit 1000 dots of
    // width, and 1000 / 1.5 = 666.67 is cut down to 666.
    QTest::newRow("2:3 crop of a square format") << "clip23" << QSizeF(100, 100) << QSize(3000, 2000)
                                                 << QSizeF(1500, 1000) << QSizeF(1000, 666);
    QTest::newRow("2:3 crop of a 3:2 format") << "clip23" << QSizeF(150, 100) << QSize(3000, 2000)
                                              << QSizeF(1500, 1000) << QSizeF(1500, 1000);
    // A format from 150 to 300 mm wide: side ratios 1.5 to 3.
    QTest::newRow("variable inside its range") << "variable" << QSizeF(150, 100) << QSize(4000, 2000)
                                               << QSizeF(2000, 1000) << QSizeF(2000, 1000);
    // The target is kept in landscape, at ratio 5000 / 2000 = 2.5, while the print size is turned
    // back to portrait.
    QTest::newRow("variable, portrait picture inside") << "variable" << QSizeF(150, 100) << QSize(2000, 5000)
                                                       << QSizeF(2500, 1000) << QSizeF(1000, 2500);
    // Ratio 4 exceeds the limit of 3, so the width stops at 300 mm, or 3000 dots.
    QTest::newRow("variable above its range") << "variable" << QSizeF(150, 100) << QSize(4000, 1000)
                                              << QSizeF(3000, 1000) << QSizeF(3000, 1000);
    // Ratio 1 lies under 1.5, and the expected target is again the widest one, 3000 x 1000. The
    // picture has 2000 pixels across, so the print is 2000 wide and 2000 / 3 high, cut down to
    // 666.
    QTest::newRow("variable below its range") << "variable" << QSizeF(150, 100) << QSize(2000, 2000)
                                              << QSizeF(3000, 1000) << QSizeF(2000, 666);
}

void tst_LMPrintGeometry::targetSizeOfKinds()
{
    QFETCH(QString, kind);
    QFETCH(QSizeF, millimetres);
    QFETCH(QSize, pictureSize);
    QFETCH(QSizeF, targetSize);
    QFETCH(QSizeF, printSize);
    const bool variable = kind == QLatin1String("variable");
    const LMPrintInfoPtr info = printInfo(0, {}, fakeFormat(millimetres, 10, variable ? 150 : 0, variable ? 300 : 0));
    const QImage image = picture(pictureSize.width(), pictureSize.height());
    const LMPrintPtr print = variable ? LMPrintPtr(std::make_shared<LMVariablePrint>(image, info))
                                      : std::make_shared<LMClip23Print>(image, info);
    // The target size is asked for before any layout and the print size after it, since
    // calculateImage() is what fits the picture into the target.
    QCOMPARE(print->printImageTargetSize(), targetSize);
    print->calculateImage();
    QCOMPARE(print->printSize(), printSize);
}

void tst_LMPrintGeometry::placementStaysInside_data()
{
    QTest::addColumn<QPointF>("offset");
    QTest::newRow("centred") << QPointF(0, 0);
    QTest::newRow("far beyond the top left") << QPointF(-50, -50);
    QTest::newRow("far beyond the bottom right") << QPointF(50, 50);
}

void tst_LMPrintGeometry::placementStaysInside()
{
    QFETCH(QPointF, offset);
    // Offsets of 50 lie far outside the normal range of -1 to 1. With a window of 2850 x 1000 in
    // 3000 x 1900 the free room is 150 x 900, and the placement must end between zero and that.
    const LMClipPrint print(picture(3000, 1900), printInfo(0, offset));
    const QSizeF size(2850, 1000), maximum(3000, 1900);
    const QPointF placed = print.offsetForSize(size, maximum);
    QVERIFY(placed.x() >= 0 && placed.y() >= 0);
    QVERIFY(placed.x() <= maximum.width() - size.width() && placed.y() <= maximum.height() - size.height());
}

void tst_LMPrintGeometry::serverAddsWhiteBorders()
{
    TemporaryHome home;
    const QString oldBundle = Bundle::main().bundlePath();
    const QString bundle = home.path() + QStringLiteral("/Edition.app");
    for (bool borders : {false, true}) {
        QVERIFY(testsupport::writeFile(bundle + QStringLiteral("/Contents/Info.plist"),
                                       PropertyList::toXml(QVariantMap{{"CFBundleIdentifier", "org.lumaro.test"},
                                                                       {"serverAddWhiteBorders", borders}})));
        // The plist is in place before the path is set, and the preferences are cleared last, so
        // the print built below works with this pass's value of serverAddWhiteBorders.
        Bundle::setMainBundlePath(bundle);
        BRPreferences::resetForTests();
        LMFitInPrint print(picture(3000, 1000), printInfo(1));
        print.calculateImage();
        const QVariantMap result = print.processImage();
        const QImage jpeg = QImage::fromData(result.value(QStringLiteral("image")).toByteArray());
        if (borders) {
            // When the server adds the borders, the JPEG holds the picture area alone: 1500 x 500,
            // starting at the origin.
            QCOMPARE(print.printRect(), QRectF(0, 0, 1500, 500));
            QCOMPARE(jpeg.size(), QSize(1500, 500));
            QVERIFY(qGray(jpeg.pixel(750, 10)) < 200); // the picture, no border
        } else {
            QCOMPARE(print.printRect(), QRectF(0, 250, 1500, 500));
            QCOMPARE(jpeg.size(), QSize(1500, 1000));
            // Row 10 lies in the upper border, which is 250 dots high. The limit is below 255
            // because JPEG does not keep white exactly.
            QVERIFY(qGray(jpeg.pixel(750, 10)) > 245); // white border
        }
    }
    Bundle::setMainBundlePath(oldBundle);
    BRPreferences::resetForTests();
}

void tst_LMPrintGeometry::printImage()
{
    LMPrintImage image(QSizeF(10, 10));
    image.setTargetSize(QSizeF(1500.7, 999.9));
    // Fractions are dropped, not rounded: 999.9 becomes 999.
    QCOMPARE(image.targetSize(), QSizeF(1500, 999));
    // Without a picture the target size stands in for the pixel size; once a picture is set, its
    // own size counts.
    QCOMPARE(image.sizeInPixel(), QSizeF(1500, 999));
    image.setImage(picture(30, 20));
    QCOMPARE(image.sizeInPixel(), QSizeF(30, 20));
    image.resetPrint();
    // The reset takes both rectangles from the picture, so they are 30 x 20 and not the target of
    // 1500 x 999.
    QCOMPARE(image.visibleRect(), QRectF(0, 0, 30, 20));
    QCOMPARE(image.imageRect(), QRectF(0, 0, 30, 20));
}

void tst_LMPrintGeometry::renderCache()
{
    QImage source = picture(40, 20);
    source.fill(Qt::red);
    LMPrintImage image(source, QSizeF(40, 20));
    image.resetPrint();
    image.setUseCache(true);
    const QImage first = image.renderImageInRect(QRectF(0, 0, 40, 20), QSizeF(40, 20));
    QCOMPARE(first.size(), QSize(40, 20));
    const QImage second = image.renderImageInRect(QRectF(10, 5, 10, 10), QSizeF(40, 20));
    // With the cache on, the first result is returned even for another rectangle. A caller who
    // changes the rectangle has to drop the cache first.
    QCOMPARE(second, first);
    // Switching the cache off and on again discards the stored image.
    image.setUseCache(false);
    image.setUseCache(true);
    const QImage third = image.renderImageInRect(QRectF(10, 5, 10, 10), QSizeF(40, 20));
    QVERIFY(third != first);
    // The picture now covers x 10 to 20 and y 5 to 15 of the 40 x 20 canvas. The corner outside it
    // is white, and (15, 10) lies in its middle.
    QCOMPARE(third.pixelColor(0, 0), QColor(Qt::white));
    QCOMPARE(third.pixelColor(15, 10), QColor(Qt::red));
}

void tst_LMPrintGeometry::dragOffset_data()
{
    QTest::addColumn<int>("operation");
    QTest::addColumn<QSizeF>("pictureSize");
    QTest::addColumn<QSizeF>("target");
    QTest::addColumn<QPointF>("delta");
    QTest::addColumn<QPointF>("offset");
    // The picture is 1500 wider than the target and may move by half of that, so 5000 is cut to
    // 750.
    QTest::newRow("crop, twice as wide, far right") << 0 << QSizeF(3000, 1000) << QSizeF(1500, 1000)
                                                    << QPointF(5000, 0) << QPointF(750, 0);
    QTest::newRow("crop, twice as wide, far left") << 0 << QSizeF(3000, 1000) << QSizeF(1500, 1000)
                                                   << QPointF(-5000, 0) << QPointF(-750, 0);
    QTest::newRow("crop, equal widths stay") << 0 << QSizeF(1500, 1000) << QSizeF(1500, 1000) << QPointF(300, 300)
                                             << QPointF(0, 0);
    QTest::newRow("fit, within the free room") << 1 << QSizeF(1500, 500) << QSizeF(1500, 1000) << QPointF(0, 100)
                                               << QPointF(0, 100);
    // The free height is 1000 - 500, half of it 250, which is where a drag of 900 stops.
    QTest::newRow("fit, clamped to the free room") << 1 << QSizeF(1500, 500) << QSizeF(1500, 1000)
                                                   << QPointF(0, 900) << QPointF(0, 250);
    QTest::newRow("fit, filling picture does not move") << 1 << QSizeF(1500, 1000) << QSizeF(1500, 1000)
                                                        << QPointF(40, 40) << QPointF(0, 0);
    // The free height is (3000 - 1500) / 2 = 750, but the result is given in the turned, landscape
    // frame, so the vertical drag comes back as x.
    QTest::newRow("portrait picture, in its landscape frame") << 0 << QSizeF(1000, 3000) << QSizeF(1000, 1500)
                                                              << QPointF(0, 5000) << QPointF(750, 0);
}

void tst_LMPrintGeometry::dragOffset()
{
    QFETCH(int, operation);
    QFETCH(QSizeF, pictureSize);
    QFETCH(QSizeF, target);
    QFETCH(QPointF, delta);
    QFETCH(QPointF, offset);
    LMPrintImage image(picture(int(pictureSize.width()), int(pictureSize.height())), target);
    QCOMPARE(image.calcOffset(delta, operation), offset);
}

// The test class is declared in this source file, so the moc output has to be included at its end
// for the meta-object code to be built.
QTEST_MAIN(tst_LMPrintGeometry)
#include "tst_LMPrintGeometry.moc"
