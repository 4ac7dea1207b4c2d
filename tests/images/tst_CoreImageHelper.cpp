/*
 * Exercises the image helper on small pictures whose pixels can be worked out by hand, and the
 * choice between software and other rendering on a made-up machine. Each ExtentImage pairs pixels
 * with a rectangle saying where they lie, and the tests check both, since an operation may change
 * one without the other. The renderer tests put in their own configuration and system probe before
 * the first question, because the answer is remembered. Such shared state is reset after each
 * test. One test looks after the reuse of canvas memory in shadowblur.
 */
#include <QtTest>

#include <QBuffer>
#include <QImageWriter>

#include "helpers/LMConfiguration.h"
#include "images/CoreImageHelper.h"
#include "images/LMShadowBlur.h"

namespace {

ExtentImage solid(QSize size, QColor color)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(color);
    return ExtentImage{image, QRectF(QPointF(0, 0), size)};
}

// Two columns: red on the left, blue on the right; the top row is green.
ExtentImage pattern()
{
    // The four pixels are opaque, so their premultiplied values equal the plain ones and can be
    // written directly.
    QImage image(2, 2, QImage::Format_ARGB32_Premultiplied);
    image.setPixel(0, 0, qRgb(0, 255, 0));
    image.setPixel(1, 0, qRgb(0, 255, 0));
    image.setPixel(0, 1, qRgb(255, 0, 0));
    image.setPixel(1, 1, qRgb(0, 0, 255));
    return ExtentImage{image, QRectF(0, 0, 2, 2)};
}

// Stands in for the configuration with a map that a test may still change after installing it. A
// key that was not inserted answers an invalid QVariant, just as a missing setting would.
class BundleKeys : public LMConfiguration
{
public:
    QVariant bundleKeyValue(const QString &key) const override { return values.value(key); }
    QVariantMap values;
};

} // namespace

class tst_CoreImageHelper : public QObject
{
    Q_OBJECT

private slots:
    // Runs after each test function and each data row. The tests install the address of a local
    // BundleKeys, which is gone by now, so the shared pointer must be cleared; the remembered
    // renderer decision would otherwise carry over to the next row.
    void cleanup();
    void scalingGivesTheExtent_data();
    void scalingGivesTheExtent();
    void scalingToTheSameSizeAnswersTheImage();
    void nearestScalingCopiesPixels();
    void blankCanvasesAreTransparentWhenTheirMemoryIsReused();
    void factorMinusOneIsAvoided();
    void rotationTurnsClockwise();
    void translationMovesTheExtent();
    void transparentImage();
    void bitmapConversions();
    void dataConversion();
    void rendererDecision_data();
    void rendererDecision();
    void decisionIsMadeOnce();
    void unknownClockCountsAsFast();
};

void tst_CoreImageHelper::cleanup()
{
    LMConfiguration::setShared(nullptr);
    CoreImageHelper::setSystemProbeForTests({});
    CoreImageHelper::resetRendererDecisionForTests();
}

void tst_CoreImageHelper::scalingGivesTheExtent_data()
{
    QTest::addColumn<bool>("smooth");
    QTest::addColumn<QSizeF>("size");
    QTest::addColumn<QSize>("pixels");
    QTest::newRow("smooth half") << true << QSizeF(50, 25) << QSize(50, 25);
    QTest::newRow("nearest half") << false << QSizeF(50, 25) << QSize(50, 25);
    QTest::newRow("smooth double") << true << QSizeF(200, 100) << QSize(200, 100);
    QTest::newRow("nearest triple width") << false << QSizeF(300, 50) << QSize(300, 50);
    // A fractional size keeps its exact extent of 33.5, while the bitmap gets the whole pixels
    // needed to hold it, 34.
    QTest::newRow("nearest fraction") << false << QSizeF(33.5, 10) << QSize(34, 10);
}

void tst_CoreImageHelper::scalingGivesTheExtent()
{
    QFETCH(bool, smooth);
    QFETCH(QSizeF, size);
    QFETCH(QSize, pixels);
    const ExtentImage scaled = CoreImageHelper::scaleImage(solid({100, 50}, Qt::red), size, smooth);
    QCOMPARE(scaled.extent, QRectF(QPointF(0, 0), size));
    QCOMPARE(scaled.image.size(), pixels);
    // The middle pixel is far from the edges, where smoothing could mix in transparency.
    QCOMPARE(QColor(scaled.image.pixel(pixels.width() / 2, pixels.height() / 2)), QColor(Qt::red));
}

void tst_CoreImageHelper::scalingToTheSameSizeAnswersTheImage()
{
    const ExtentImage image = solid({100, 50}, Qt::red);
    for (bool smooth : {true, false}) {
        const ExtentImage same = CoreImageHelper::scaleImage(image, {100, 50}, smooth);
        // Equal cache keys mean that both images share the same pixel data, so the picture was
        // handed back and not redrawn.
        QCOMPARE(same.image.cacheKey(), image.image.cacheKey());
        QCOMPARE(same.extent, image.extent);
    }
}

void tst_CoreImageHelper::nearestScalingCopiesPixels()
{
    const ExtentImage scaled = CoreImageHelper::scaleImage(pattern(), {6, 6}, false);
    QCOMPARE(scaled.image.size(), QSize(6, 6));
    for (int y = 0; y < 6; ++y) {
        for (int x = 0; x < 6; ++x) {
            // From 2 to 6 pixels each source pixel becomes a block of 3 by 3: columns 0 to 2 show
            // source column 0, columns 3 to 5 show column 1. Exact equality rules out blended
            // colours.
            const QRgb expected = pattern().image.pixel(x / 3, y / 3);
            QCOMPARE(scaled.image.pixel(x, y), expected);
        }
    }
    // A shifted extent scales with its origin.
    ExtentImage shifted = pattern();
    shifted.extent.moveTo(10, 4);
    // The last two arguments are factors, not a size. The extent at (10, 4) sized 2 by 2 becomes
    // (30, 12) sized 6 by 6. Pixel positions still count from the bitmap's own corner, so (0, 5)
    // is the red lower left.
    const ExtentImage moved = CoreImageHelper::nearestScaleImage(shifted, 3, 3);
    QCOMPARE(moved.extent, QRectF(30, 12, 6, 6));
    QCOMPARE(moved.image.pixel(0, 5), qRgb(255, 0, 0));
}

void tst_CoreImageHelper::factorMinusOneIsAvoided()
{
    // A size of -100 for a width of 100 asks for the factor -1, and 0.9999 in magnitude is used
    // instead: 100 becomes 99.99 and 50 becomes 49.995. The mirrored extent has a positive width
    // and lies left of the origin, at x = -99.99.
    const ExtentImage mirrored = CoreImageHelper::scaleImage(solid({100, 50}, Qt::red), {-100, -50}, false);
    QVERIFY(qAbs(mirrored.extent.width() - 99.99) < 1e-6);
    QVERIFY(qAbs(mirrored.extent.height() - 49.995) < 1e-6);
    QVERIFY(qAbs(mirrored.extent.x() + 99.99) < 1e-6);
}

void tst_CoreImageHelper::rotationTurnsClockwise()
{
    const ExtentImage turned = CoreImageHelper::rotateImageByCenter(pattern(), 90);
    QCOMPARE(turned.extent.topLeft(), QPointF(0, 0));
    // The rotated size comes from floating-point arithmetic and is compared with a tolerance, as
    // are the colours below, but the corner must be back at exactly (0, 0).
    QVERIFY(qAbs(turned.extent.width() - 2) < 1e-6 && qAbs(turned.extent.height() - 2) < 1e-6);
    // Turned clockwise, the green top row becomes the right column.
    QVERIFY(QColor(turned.image.pixel(1, 0)).green() > 250);
    QVERIFY(QColor(turned.image.pixel(1, 1)).green() > 250);
    // The red lower left moves to the upper left, and the blue lower right to the lower left.
    QVERIFY(QColor(turned.image.pixel(0, 0)).red() > 250);
    QVERIFY(QColor(turned.image.pixel(0, 1)).blue() > 250);

    // A square picture cannot show whether width and height change places, so a wide one is turned
    // as well.
    const ExtentImage wide = CoreImageHelper::rotateImageByCenter(solid({100, 50}, Qt::red), 90);
    QCOMPARE(wide.image.size(), QSize(50, 100));
}

void tst_CoreImageHelper::translationMovesTheExtent()
{
    const ExtentImage image = solid({10, 10}, Qt::red);
    const ExtentImage moved = CoreImageHelper::translateImage(image, 5, -3);
    // Moving changes the extent's position and leaves its size alone; moveImageToOrigin undoes it,
    // whatever the sign of the offset.
    QCOMPARE(moved.extent, QRectF(5, -3, 10, 10));
    QCOMPARE(CoreImageHelper::moveImageToOrigin(moved).extent, QRectF(0, 0, 10, 10));
    const ExtentImage transformed = CoreImageHelper::transformImage(image, QTransform::fromTranslate(2, 2));
    QCOMPARE(transformed.extent, QRectF(2, 2, 10, 10));
}

void tst_CoreImageHelper::transparentImage()
{
    const ExtentImage image = CoreImageHelper::transparentImageWithSize({10, 20});
    QCOMPARE(image.extent, QRectF(0, 0, 10, 20));
    QCOMPARE(image.image.size(), QSize(10, 20));
    for (const QPoint point : {QPoint(0, 0), QPoint(9, 19), QPoint(5, 7)}) {
        const float alpha = image.image.pixelColor(point).alphaF();
        QVERIFY(alpha > 0.0f);
        // The alpha must be close to 0.001 but not zero. One step of an 8-bit channel is about
        // 0.0039, so 0.001 would round to nothing there; the picture needs a format with finer
        // alpha.
        QVERIFY(qAbs(alpha - 0.001f) < 0.0002f);
    }
    const ExtentImage colour = CoreImageHelper::imageWithColor(Qt::blue, {4, 3});
    QCOMPARE(colour.image.pixelColor(3, 2), QColor(Qt::blue));
}

void tst_CoreImageHelper::bitmapConversions()
{
    QImage picture(8, 4, QImage::Format_ARGB32);
    picture.fill(Qt::red);
    const QImage same = CoreImageHelper::bitmapImageRepFromNSImage(picture, {0, 0});
    // A size of zero means the picture's own size, and the same pixel data is answered without a
    // copy.
    QCOMPARE(same.cacheKey(), picture.cacheKey());
    const QImage scaled = CoreImageHelper::bitmapImageRepFromNSImage(picture, {16.7, 8.2});
    // Fractions are cut off here, 16.7 to 16 and 8.2 to 8, unlike in scaleImage, where 33.5 gave
    // 34 pixels.
    QCOMPARE(scaled.size(), QSize(16, 8));
    QCOMPARE(QColor(scaled.pixel(15, 7)), QColor(Qt::red));

    // The picture's low corner lands on the bitmap's low corner.
    const QImage bitmap = CoreImageHelper::bitmapImageRepFromCIImage(solid({4, 2}, Qt::red), {6, 6});
    QCOMPARE(bitmap.size(), QSize(6, 6));
    // The picture of 4 by 2 fills columns 0 to 3 of the two bottom rows, 4 and 5. The top left is
    // therefore above it and (5, 5) to its right, and both stay transparent.
    QCOMPARE(QColor(bitmap.pixel(0, 5)), QColor(Qt::red));
    QCOMPARE(qAlpha(bitmap.pixel(0, 0)), 0);
    QCOMPARE(qAlpha(bitmap.pixel(5, 5)), 0);
    QCOMPARE(CoreImageHelper::bitmapImageRepFromCIImage(solid({4, 2}, Qt::red), {0, 0}).size(), QSize(4, 2));
}

void tst_CoreImageHelper::dataConversion()
{
    QImage picture(20, 10, QImage::Format_RGB32);
    picture.fill(Qt::green);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QVERIFY(picture.save(&buffer, "PNG"));
    QCOMPARE(CoreImageHelper::ciImageFromData(png, {0, 0}).extent, QRectF(0, 0, 20, 10));
    // A size that is not zero becomes the extent, while zero in the line above keeps the 20 by 10
    // of the decoded picture. Data that cannot be decoded gives a null image.
    QCOMPARE(CoreImageHelper::ciImageFromData(png, {10, 5}).extent, QRectF(0, 0, 10, 5));
    QVERIFY(CoreImageHelper::ciImageFromData("no picture", {0, 0}).isNull());
    QCOMPARE(CoreImageHelper::ciImageFromNSImage(picture, {40, 20}).extent, QRectF(0, 0, 40, 20));
}

void tst_CoreImageHelper::rendererDecision_data()
{
    QTest::addColumn<int>("fromMHz");
    QTest::addColumn<QString>("displayKey");
    QTest::addColumn<unsigned>("mhz");
    QTest::addColumn<QStringList>("locations");
    QTest::addColumn<bool>("software");
    const QStringList one{"/sys/devices/pci0000:00/0000:00:02.0/drm/card0/card0-eDP-1"};
    QTest::newRow("fast machine") << 2000 << "" << 2400u << one << true;
    QTest::newRow("slow machine") << 2000 << "" << 1800u << one << false;
    // The threshold is inclusive: 2000 MHz against a limit of 2000 already chooses software.
    QTest::newRow("threshold equal") << 2000 << "" << 2000u << one << true;
    QTest::newRow("no threshold") << 0 << "" << 2400u << one << false;
    // The key holds alternatives separated by a bar, and one of them found in a card's location is
    // enough. The clock must still reach the threshold, as the last row shows.
    QTest::newRow("display matches one part") << 2000 << "0000:01:00.0|0000:00:02.0" << 2400u << one << true;
    QTest::newRow("display matches no part") << 2000 << "0000:01:00.0|nvidia" << 2400u << one << false;
    QTest::newRow("display matches but slow") << 2000 << "0000:00:02.0" << 1000u << one << false;
}

void tst_CoreImageHelper::rendererDecision()
{
    QFETCH(int, fromMHz);
    QFETCH(QString, displayKey);
    QFETCH(unsigned, mhz);
    QFETCH(QStringList, locations);
    QFETCH(bool, software);

    BundleKeys keys;
    // A zero or an empty string leaves the key out altogether, so these rows test a missing
    // setting rather than one set to nothing.
    if (fromMHz)
        keys.values.insert("forceSoftwareRendererFromMHz", fromMHz);
    if (!displayKey.isEmpty())
        keys.values.insert("forceSoftwareRendererOnlyIfDisplayPrefsKeyContains", displayKey);
    LMConfiguration::setShared(&keys);
    CoreImageHelper::setSystemProbeForTests({[mhz] { return std::optional<unsigned>(mhz); }, [locations] { return locations; }});

    // The expected message must be announced before the call that logs it, and the test fails if
    // it never comes. That makes the log line part of what is checked, for rows without a
    // threshold too.
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression(QStringLiteral("\\[CIContext crashProtectedContextWithCGContext:\\] mHz = %1 "
                                                           "fromMHz: %2 cardMatch: .* -> protection: %3")
                                                .arg(mhz)
                                                .arg(fromMHz)
                                                .arg(software ? "YES" : "NO")));
    QCOMPARE(CoreImageHelper::forceSoftwareRenderer(), software);
    // The context options must agree with the decision just made.
    QCOMPARE(CoreImageHelper::contextOptions().value("kCIContextUseSoftwareRenderer").toBool(), software);
}

void tst_CoreImageHelper::decisionIsMadeOnce()
{
    BundleKeys keys;
    keys.values.insert("forceSoftwareRendererFromMHz", 1000);
    LMConfiguration::setShared(&keys);
    int probes = 0;
    // The probe counts its calls, and no second probe for card locations is given; without a
    // display key the message reports no card match.
    CoreImageHelper::setSystemProbeForTests({[&probes] { ++probes; return std::optional<unsigned>(3000u); }, {}});
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("cardMatch: <none> matchedCards: 0 -> protection: YES"));
    QVERIFY(CoreImageHelper::forceSoftwareRenderer());
    // The new threshold of 0 would turn software rendering off if the question were asked afresh.
    // The answer stays the same, and converting an image afterwards does not probe again either.
    keys.values.insert("forceSoftwareRendererFromMHz", 0);
    QVERIFY(CoreImageHelper::forceSoftwareRenderer());
    CoreImageHelper::bitmapImageRepFromCIImage(solid({2, 2}, Qt::red), {0, 0});
    QCOMPARE(probes, 1);
}

void tst_CoreImageHelper::unknownClockCountsAsFast()
{
    CoreImageHelper::setSystemProbeForTests({[] { return std::optional<unsigned>(); }, [] { return QStringList(); }});
    // A plain string has to match the whole message. An unknown clock counts as 4223 MHz, so a
    // failed reading does not make the machine look slow.
    QTest::ignoreMessage(QtWarningMsg, "size of hw.cpufrequency_max(0) != 8 bytes, assuming a fast machine");
    QCOMPARE(CoreImageHelper::hw_mhz_max(), 4223u);
    QCOMPARE(CoreImageHelper::numberOfDisplayCardsMatching(QString()), 0u);
    QCOMPARE(CoreImageHelper::numberOfDisplayCardsMatching("a|b"), 0u);
}

void tst_CoreImageHelper::blankCanvasesAreTransparentWhenTheirMemoryIsReused()
{
    // Canvases of one size follow each other while a frame is decorated; one
    // drawn on and dropped must not lend its pixels to the next.
    for (const QSize size : {QSize(300, 200), QSize(300, 200), QSize(20, 10), QSize(301, 200)}) {
        QImage canvas = shadowblur::transparentImage(size);
        QCOMPARE(canvas.size(), size);
        QCOMPARE(canvas.format(), QImage::Format_ARGB32_Premultiplied);
        for (int y = 0; y < size.height(); ++y) {
            const auto *line = reinterpret_cast<const QRgb *>(canvas.constScanLine(y));
            QVERIFY(std::all_of(line, line + size.width(), [](QRgb pixel) { return pixel == 0; }));
        }
        // Red is left behind on purpose: the canvas is dropped at the end of this round, and a
        // next one that took over its memory uncleared would show it.
        canvas.fill(Qt::red);
    }
    // Pixels drawn on a kept canvas stay its own while it lives.
    QImage first = shadowblur::transparentImage(QSize(300, 200));
    first.fill(Qt::blue);
    // The first canvas is still alive, so the second has to get memory of its own: it must be
    // blank, and the first must stay blue.
    const QImage second = shadowblur::transparentImage(QSize(300, 200));
    QCOMPARE(second.pixel(10, 10), 0u);
    QCOMPARE(first.pixel(10, 10), QColor(Qt::blue).rgba());
    // A copy takes a dropped canvas without clearing it: every pixel is the
    // source's, and the blank canvas after it is blank again.
    shadowblur::transparentImage(QSize(300, 200)).fill(Qt::red);
    QImage copy = shadowblur::canvasCopy(first);
    QCOMPARE(copy, first);
    // Dropping the blue copy makes its memory available before the next blank canvas is asked for.
    copy = QImage();
    const QImage blank = shadowblur::transparentImage(QSize(300, 200));
    QCOMPARE(blank.pixel(150, 100), 0u);
}

QTEST_GUILESS_MAIN(tst_CoreImageHelper)
#include "tst_CoreImageHelper.moc"
