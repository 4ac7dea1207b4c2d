/*
 * Draws decorations on small photos of plain colours and checks the result pixel by pixel. A test
 * writes a definition as XML text, effect() or load() feeds it to a BRServerSideDecoEffect, and
 * apply() or a direct call draws it at a scaling factor in pixels per mm. The bitmaps named in the
 * definitions must exist first, so initTestCase() writes them to a temporary bundle and makes that
 * the main one until cleanupTestCase(). The later tests turn from the drawing to what effects keep
 * between drawings: file reads, the bytes held, and use from two threads. Those counters are
 * shared by all effects, so the tests compare differences.
 */
#include <QtTest>

#include <QPainter>
#include <QTemporaryDir>

#include <thread>

#include "designer/BRServerSideDecoEffect.h"
#include "helpers/XMLTree.h"
#include "images/CoreImageHelper.h"
#include "platform/Bundle.h"
#include "platform/Error.h"
#include "support/TestSupport.h"

using DecoPtr = std::shared_ptr<BRServerSideDecoEffect>;

namespace {

const QColor kRed(255, 0, 0);
const QColor kGreen(0, 255, 0);
const QColor kBlue(0, 0, 255);
const QColor kWhite(255, 255, 255);
const QColor kBlack(0, 0, 0);

QImage solid(int width, int height, const QColor &colour)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so the fill is needed. It replaces the alpha as well,
    // which is how Qt::transparent yields an image of alpha 0.
    image.fill(colour);
    return image;
}

// Nine tiles of size cell: red corners, green edges, a blue centre.
QImage ninePatch(int cell)
{
    // The green base is what remains as the four edge tiles; with cell 10 the bitmap is 30 x 30
    // and the corner (2, 0) starts at x 20, y 0.
    QImage image = solid(3 * cell, 3 * cell, kGreen);
    QPainter painter(&image);
    for (const QPoint corner : {QPoint(0, 0), QPoint(2, 0), QPoint(0, 2), QPoint(2, 2)})
        painter.fillRect(corner.x() * cell, corner.y() * cell, cell, cell, kRed);
    painter.fillRect(cell, cell, cell, cell, kBlue);
    return image;
}

// Four quarters: red top left, green top right, blue bottom left, white bottom right.
QImage quarters()
{
    // The white base remains visible only in the bottom right quarter. Four different colours make
    // every mirroring and quarter turn recognisable.
    QImage image = solid(20, 20, kWhite);
    QPainter painter(&image);
    painter.fillRect(0, 0, 10, 10, kRed);
    painter.fillRect(10, 0, 10, 10, kGreen);
    painter.fillRect(0, 10, 10, 10, kBlue);
    return image;
}

ExtentImage photo(const QImage &image)
{
    // The tests count on the extent coming out as the bitmap's size in pixels, because apply()
    // takes its render area from it.
    return CoreImageHelper::ciImageFromNSImage(image, QSizeF(0.0, 0.0));
}

ExtentImage transparentPhoto(int width, int height)
{
    return photo(solid(width, height, Qt::transparent));
}

// Left half red, right half blue.
ExtentImage halvesPhoto(int width, int height)
{
    QImage image = solid(width, height, kRed);
    // The temporary painter ends with this statement, so nothing paints on the image any more when
    // photo() takes it. For an odd width the extra column turns blue: width 5 gives 2 red and 3
    // blue columns.
    QPainter(&image).fillRect(width / 2, 0, width - width / 2, height, kBlue);
    return photo(image);
}

QColor at(const ExtentImage &image, int x, int y)
{
    // fromRgba() keeps the alpha, which a QColor built straight from a QRgb would drop.
    // Coordinates count from the top left, y downwards.
    return QColor::fromRgba(image.image.pixel(x, y));
}

bool isColour(const ExtentImage &image, int x, int y, const QColor &colour)
{
    // Only opaque pixels can match; at alpha 255 premultiplied and plain channels are equal, so
    // the comparison holds in either form. Each channel may be off by 2 for scaling and rounding:
    // red 253 still counts as kRed, 252 does not.
    const QColor found = at(image, x, y);
    return found.alpha() == 255 && qAbs(found.red() - colour.red()) <= 2 && qAbs(found.green() - colour.green()) <= 2
        && qAbs(found.blue() - colour.blue()) <= 2;
}

bool isTransparent(const ExtentImage &image, int x, int y)
{
    return at(image, x, y).alpha() == 0;
}

// The part elements share their tiling: a nominal bitmap of size x size pixels, 1 mm per 10 pixels.
QString tiling(int usage, int border, int size = 20)
{
    // The size is the nominal one and need not be that of the file, which
    // doubleSizedBitmapGivesTheSameTiles() uses. Size 30 gives width_mm 3, so a border of 10
    // bitmap pixels stands for 1 mm, or 10 render pixels at factor 10.
    QString text = QStringLiteral(" tile_usage=\"%1\" original_bitmap_width=\"%2\" original_bitmap_height=\"%2\" "
                                  "width_mm=\"%3\"")
                       .arg(usage)
                       .arg(size)
                       .arg(size / 10.0);
    // Without a border the four attributes are left out entirely, not written as 0.
    if (border > 0)
        text += QStringLiteral(" left_width=\"%1\" right_width=\"%1\" top_height=\"%1\" bottom_height=\"%1\"").arg(border);
    return text;
}

QString shadowElement(const QString &file, double transparency, double shift)
{
    // One value serves both shifts, so the shadow moves along the diagonal. At factor 10 a shift
    // of 1 is 10 pixels to the right and 10 down.
    return QStringLiteral("<shadow filename=\"%1\" transparency_level=\"%2\" shift_x=\"%3\" shift_y=\"%3\" %4/>")
        .arg(file)
        .arg(transparency)
        .arg(shift)
        .arg(tiling(2, 0));
}

} // namespace

// Qt Test runs the private slots in the order of declaration, with initTestCase() first and
// cleanupTestCase() last; a slot ending in _data supplies the rows for its namesake. The helpers
// are not slots, so they are not run as tests.
class tst_DecoEffectPreview : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cutMaskShrinksThePhoto();
    void shadowReachInsetsAndShifts();
    void tileUsage_data();
    void tileUsage();
    void doubleSizedBitmapGivesTheSameTiles();
    void transformationStepsInOrder_data();
    void transformationStepsInOrder();
    void hairlineWidth_data();
    void hairlineWidth();
    void shadowTransparency_data();
    void shadowTransparency();
    void eachBitmapIsReadOnce();
    void keptPartsFitOnlyTheirDrawing_data();
    void keptPartsFitOnlyTheirDrawing();
    void keptPartsOfAllEffectsStayWithinOneBudget();
    void aTileUsageBeyondAnIntStopsAtItsEnd();
    void oneEffectOnTwoThreads();

private:
    DecoPtr effect(const QString &attributes, const QString &parts);
    static void load(BRServerSideDecoEffect &target, const QString &attributes, const QString &parts);
    ExtentImage apply(const DecoPtr &effect, const ExtentImage &image, double factor, const QString &name);

    // Deletes its directory when the test object goes, which is after cleanupTestCase() has
    // pointed the bundle elsewhere.
    QTemporaryDir m_bundle;
    QString m_oldBundle;
};

void tst_DecoEffectPreview::initTestCase()
{
    // The bitmaps lie beside the inventory, where the effects look first.
    const QString resources = m_bundle.filePath(QStringLiteral("Contents/Resources"));
    QVERIFY(QDir().mkpath(resources));
    QVERIFY(testsupport::writeFile(resources + QStringLiteral("/DecoInventory.xml"), "<deco_inventory/>"));
    // tilesa.png is the alpha file belonging to tiles.png; being white all over, it leaves the
    // tiles opaque. The other bitmaps have none. tiles2x.png shows the same picture as tiles.png
    // at 60 x 60 instead of 30 x 30.
    const QList<std::pair<QString, QImage>> bitmaps{
        {"white.png", solid(20, 20, kWhite)}, {"red.png", solid(20, 20, kRed)},
        {"black.png", solid(20, 20, kBlack)}, {"tiles.png", ninePatch(10)},
        {"tiles2x.png", ninePatch(20)},     {"tilesa.png", solid(30, 30, kWhite)},
        {"quarters.png", quarters()}};
    for (const auto &[name, image] : bitmaps)
        QVERIFY(image.save(resources + u'/' + name));
    // Must be read before the next line replaces it, as cleanupTestCase() puts this path back.
    m_oldBundle = Bundle::main().bundlePath();
    Bundle::setMainBundlePath(m_bundle.path());
    // Relative to the working directory. apply() ignores whether saving worked, so no test depends
    // on these pictures.
    QDir().mkpath(QStringLiteral("deco-preview"));
}

void tst_DecoEffectPreview::cleanupTestCase()
{
    Bundle::setMainBundlePath(m_oldBundle);
}

DecoPtr tst_DecoEffectPreview::effect(const QString &attributes, const QString &parts)
{
    auto loaded = std::make_shared<BRServerSideDecoEffect>();
    load(*loaded, attributes, parts);
    return loaded;
}

// Kept apart from effect() so that an effect which has already drawn can be given a definition a
// second time, as keptPartsFitOnlyTheirDrawing() does.
void tst_DecoEffectPreview::load(BRServerSideDecoEffect &target, const QString &attributes, const QString &parts)
{
    // Passing both texts in one arg() call fills them in together, so a percent sign in the first
    // cannot be taken for the second marker.
    const QString xml = QStringLiteral("<picture_mask id=\"test\" %1>%2</picture_mask>").arg(attributes, parts);
    const XMLTreePtr document = XMLTree::treeWithData(xml.toUtf8());
    Error error;
    // The first child of the document is the picture_mask element. If the XML cannot be parsed,
    // the effect is handed a null element.
    target.loadEffectFromXML(document ? document->childAtIndex(0) : nullptr, &error);
    // An error is only printed; the test goes on and shows the consequence in its pixels.
    if (!error.isNull())
        qWarning() << error.localizedRecoverySuggestion();
}

// Applied as the renderer applies it; the result is kept under build/ to be looked at.
ExtentImage tst_DecoEffectPreview::apply(const DecoPtr &decoration, const ExtentImage &image, double factor,
                                         const QString &name)
{
    // The render area starts at the origin and is exactly as large as the photo. Tests that need
    // another area call the effect directly.
    const ExtentImage result = decoration->attachToImageAtScalingFactor(
        image, QRectF(QPointF(0, 0), image.extent.size()), true, factor);
    result.image.save(QStringLiteral("deco-preview/%1.png").arg(name));
    return result;
}

void tst_DecoEffectPreview::cutMaskShrinksThePhoto()
{
    const DecoPtr cut = effect(QStringLiteral("client_dist_abs_left=\"5\" client_dist_abs_right=\"5\" "
                                              "client_dist_abs_top=\"5\" client_dist_abs_bottom=\"5\""),
                               QStringLiteral("<cutmask filename=\"white.png\" %1/>").arg(tiling(2, 0)));
    cut->setScalingFactor(10.0);
    // BRRect holds the centre and then the size. 5 mm at 10 pixels per mm take 50 pixels from each
    // side: 400 - 100 = 300 wide and 300 - 100 = 200 high, around (200, 150).
    QCOMPARE(cut->photoRectForImageSize(QSizeF(400, 300)), (BRRect{200, 150, 300, 200}));
    const ExtentImage result = apply(cut, halvesPhoto(400, 300), 10.0, QStringLiteral("cutmask-only"));
    QCOMPARE(result.extent, QRectF(0, 0, 400, 300));
    // The left half of the photo ends at the middle of the area.
    QVERIFY(isColour(result, 52, 150, kRed));
    QVERIFY(isColour(result, 197, 60, kRed));
    QVERIFY(isColour(result, 203, 240, kBlue));
    QVERIFY(isColour(result, 347, 150, kBlue));
    // The photo covers x 50 to 349 and y 50 to 249. The probes stay two or three pixels clear of
    // each edge, so softened edge pixels do not matter.
    for (const QPoint outside : {QPoint(47, 150), QPoint(352, 150), QPoint(200, 47), QPoint(200, 252), QPoint(2, 2)})
        QVERIFY2(isTransparent(result, outside.x(), outside.y()), qPrintable(QStringLiteral("%1,%2").arg(outside.x()).arg(outside.y())));
}

void tst_DecoEffectPreview::shadowReachInsetsAndShifts()
{
    const DecoPtr framed = effect({}, shadowElement(QStringLiteral("black.png"), 0, 1)
                                          + QStringLiteral("<overlay filename=\"red.png\" %1/>").arg(tiling(2, 0)));
    framed->setScalingFactor(10.0);
    // The shift of 10 pixels is taken off on all four sides, not just on the right and bottom
    // where the shadow falls: 200 - 20 = 180 and 100 - 20 = 80, with the centre unchanged.
    QCOMPARE(framed->overlayRectForImageSize(QSizeF(200, 100)), (BRRect{100, 50, 180, 80}));
    QCOMPARE(framed->cutMaskRectForImageSize(QSizeF(200, 100)), (BRRect{100, 50, 180, 80}));
    const ExtentImage result = apply(framed, photo(solid(200, 100, kGreen)), 10.0, QStringLiteral("shadow-shift"));
    // The overlay covers the frame inset by 10 pixels; the shadow lies 10 pixels right of and below it.
    QVERIFY(isColour(result, 12, 12, kRed));
    QVERIFY(isColour(result, 187, 87, kRed));
    QVERIFY(isColour(result, 195, 50, kBlack));
    QVERIFY(isColour(result, 50, 95, kBlack));
    QVERIFY(isColour(result, 195, 95, kBlack));
    QVERIFY(isTransparent(result, 5, 50));
    QVERIFY(isTransparent(result, 50, 5));
    // The shadow spans x 20 to 199 and y 20 to 99. This point lies above its top edge and the last
    // one left of its left edge, which shows that it was moved and not enlarged.
    QVERIFY(isTransparent(result, 195, 15));
    QVERIFY(isTransparent(result, 15, 95));
}

void tst_DecoEffectPreview::tileUsage_data()
{
    QTest::addColumn<int>("usage");
    QTest::addColumn<int>("border");
    QTest::addColumn<QColor>("corner");
    QTest::addColumn<QColor>("edge");
    QTest::addColumn<QColor>("centre");
    // Alpha 0 is the mark by which expect() in tileUsage() asks for an empty pixel instead of a
    // colour.
    const QColor none = Qt::transparent;
    // The rows agree with a sum of bits: 1 for corners, 2 for the centre, 4 for edges, so 5 is 1 +
    // 4 and 7 is all of them. Without borders the centre is the whole bitmap, and its own red,
    // green and blue cells appear stretched.
    QTest::newRow("2 without borders: the whole bitmap stretched") << 2 << 0 << kRed << kGreen << kBlue;
    QTest::newRow("7: all nine tiles") << 7 << 10 << kRed << kGreen << kBlue;
    QTest::newRow("5: edges and corners, centre transparent") << 5 << 10 << kRed << kGreen << none;
    QTest::newRow("1: corners only") << 1 << 10 << kRed << none << none;
}

void tst_DecoEffectPreview::tileUsage()
{
    QFETCH(int, usage);
    QFETCH(int, border);
    QFETCH(QColor, corner);
    QFETCH(QColor, edge);
    QFETCH(QColor, centre);
    const DecoPtr tiled = effect({}, QStringLiteral("<overlay filename=\"tiles.png\" %1/>").arg(tiling(usage, border, 30)));
    // On a transparent photo whatever is visible comes from the overlay, and a tile left out shows
    // as alpha 0.
    const ExtentImage result =
        apply(tiled, transparentPhoto(200, 100), 10.0, QStringLiteral("tiles-%1-%2").arg(usage).arg(border));
    const auto expect = [&result](int x, int y, const QColor &colour) {
        return colour.alpha() == 0 ? isTransparent(result, x, y) : isColour(result, x, y, colour);
    };
    // Corners of 10 render pixels (1 mm at 10 pixels per mm) in all four corners.
    QVERIFY(expect(5, 5, corner));
    QVERIFY(expect(195, 95, corner));
    QVERIFY(expect(195, 5, corner));
    QVERIFY(expect(100, 5, edge));
    QVERIFY(expect(5, 50, edge));
    QVERIFY(expect(195, 50, edge));
    QVERIFY(expect(100, 95, edge));
    QVERIFY(expect(100, 50, centre));
    // Only with borders do the corners end at 10 pixels, so that (12, 12) is already in the
    // centre. In the stretched bitmap a red cell is about 67 x 33 pixels and covers that point
    // too.
    if (border > 0) {
        QVERIFY(expect(12, 12, centre));
        QVERIFY(expect(8, 8, corner));
    }
}

void tst_DecoEffectPreview::doubleSizedBitmapGivesTheSameTiles()
{
    const DecoPtr nominal = effect({}, QStringLiteral("<overlay filename=\"tiles.png\" %1/>").arg(tiling(5, 10, 30)));
    // The file has 60 x 60 pixels but is declared as 30 x 30. The borders of 10 count in nominal
    // pixels and so must cut 20 pixels from the file; cutting 10 would give corners with half the
    // red cell.
    const DecoPtr doubled = effect({}, QStringLiteral("<overlay filename=\"tiles2x.png\" %1/>").arg(tiling(5, 10, 30)));
    const ExtentImage a = apply(nominal, transparentPhoto(200, 100), 10.0, QStringLiteral("tiles-nominal"));
    const ExtentImage b = apply(doubled, transparentPhoto(200, 100), 10.0, QStringLiteral("tiles-doubled"));
    QCOMPARE(b.extent, a.extent);
    // The tiles' extents agree to the pixel; inside them the colours agree.
    for (int x = 0; x < 200; x += 3) {
        for (int y = 0; y < 100; y += 3) {
            // Compared at every sampled point, near the tile edges too, so a tile that is larger
            // or smaller by a sampled pixel fails here.
            QCOMPARE(at(b, x, y).alpha() > 0, at(a, x, y).alpha() > 0);
            // The tile edges lie on multiples of 10. Only the remainders 2 to 8 are compared in
            // colour, since scaling from different sizes may blend the pixels next to an edge
            // differently.
            if (x % 10 > 1 && x % 10 < 9 && y % 10 > 1 && y % 10 < 9 && at(a, x, y).alpha() == 255)
                QVERIFY(isColour(b, x, y, at(a, x, y)));
        }
    }
}

void tst_DecoEffectPreview::transformationStepsInOrder_data()
{
    QTest::addColumn<QString>("transformation");
    QTest::addColumn<QList<QColor>>("quarters"); // top left, top right, bottom left, bottom right
    QTest::newRow("none") << QString() << QList<QColor>{kRed, kGreen, kBlue, kWhite};
    // V swaps top and bottom: red and green go down, blue and white come up.
    QTest::newRow("vertical mirror") << "Mirror(V)" << QList<QColor>{kBlue, kWhite, kRed, kGreen};
    QTest::newRow("horizontal mirror") << "Mirror(H)" << QList<QColor>{kGreen, kRed, kWhite, kBlue};
    // The turn is clockwise. The mirror gives blue, white above red, green; turning that moves red
    // to the top left and blue to the top right.
    QTest::newRow("mirror, then rotate") << "Mirror(V);Rotate(90)" << QList<QColor>{kRed, kBlue, kGreen, kWhite};
    // The same steps the other way round: the turn gives blue, red above white, green, and the
    // mirror then puts white, green on top. The two rows differ, so swapping the order cannot go
    // unnoticed.
    QTest::newRow("rotate, then mirror") << "Rotate(90);Mirror(V)" << QList<QColor>{kWhite, kGreen, kBlue, kRed};
    // Covers an unknown axis and an unknown step name; both are skipped and the drawing is that of
    // the first row.
    QTest::newRow("unknown steps change nothing") << "Mirror(X);Shear(3)" << QList<QColor>{kRed, kGreen, kBlue, kWhite};
}

void tst_DecoEffectPreview::transformationStepsInOrder()
{
    QFETCH(QString, transformation);
    QFETCH(QList<QColor>, quarters);
    // A null string, as in the first row, leaves the attribute out instead of writing it empty.
    const QString attribute = transformation.isNull() ? QString() : QStringLiteral("transformation=\"%1\"").arg(transformation);
    const DecoPtr turned = effect(attribute, QStringLiteral("<overlay filename=\"quarters.png\" %1/>").arg(tiling(2, 0)));
    const ExtentImage result = apply(turned, transparentPhoto(40, 40), 10.0,
                                     QStringLiteral("transformation-%1").arg(QTest::currentDataTag()).replace(u' ', u'-'));
    // Each quarter measures 20 x 20 pixels in the 40 x 40 area, and the probes sit at the
    // quarters' centres.
    QVERIFY(isColour(result, 10, 10, quarters.at(0)));
    QVERIFY(isColour(result, 30, 10, quarters.at(1)));
    QVERIFY(isColour(result, 10, 30, quarters.at(2)));
    QVERIFY(isColour(result, 30, 30, quarters.at(3)));
}

void tst_DecoEffectPreview::hairlineWidth_data()
{
    QTest::addColumn<double>("factor");
    QTest::addColumn<int>("pixels");
    // 0.35 mm x 10 is 3.5 pixels, drawn as 4 whole ones.
    QTest::newRow("0.35 mm at 10 pixels per mm") << 10.0 << 4;
    QTest::newRow("no scaling factor") << 0.0 << 1;
}

void tst_DecoEffectPreview::hairlineWidth()
{
    QFETCH(double, factor);
    QFETCH(int, pixels);
    // "$0000FF" is blue 00, green 00, red FF.
    const DecoPtr lined = effect({}, QStringLiteral("<hairline width=\"0.35\" style=\"1\" color=\"$0000FF\"/>"));
    const ExtentImage result = apply(lined, photo(solid(100, 80, kWhite)), factor,
                                     QStringLiteral("hairline-%1").arg(pixels));
    // The line lies inside the photo's edge and ends sharply. With 4 pixels, columns 0 to 3 are
    // red and 4 is white; on the right 96 is red and 95 is white.
    QVERIFY(isColour(result, pixels - 1, 40, kRed));
    QVERIFY(isColour(result, pixels, 40, kWhite));
    QVERIFY(isColour(result, 100 - pixels, 40, kRed));
    QVERIFY(isColour(result, 99 - pixels, 40, kWhite));
    QVERIFY(isColour(result, 50, pixels - 1, kRed));
    QVERIFY(isColour(result, 50, pixels, kWhite));
    QVERIFY(isColour(result, 50, 80 - pixels, kRed));
    QVERIFY(isColour(result, 50, 79 - pixels, kWhite));
}

void tst_DecoEffectPreview::shadowTransparency_data()
{
    QTest::addColumn<double>("transparency");
    QTest::addColumn<int>("alpha");
    QTest::newRow("100: gone") << 100.0 << 0;
    // 40 percent transparent leaves 60 percent: 0.6 x 255 = 153.
    QTest::newRow("40") << 40.0 << 153;
    QTest::newRow("0: full") << 0.0 << 255;
}

void tst_DecoEffectPreview::shadowTransparency()
{
    QFETCH(double, transparency);
    QFETCH(int, alpha);
    const DecoPtr shadowed = effect({}, shadowElement(QStringLiteral("black.png"), transparency, 1));
    const ExtentImage result = apply(shadowed, photo(solid(200, 100, kWhite)), 10.0,
                                     QStringLiteral("shadow-%1").arg(transparency));
    // The photo is inset by the shift of 10 pixels and ends before x 190, so this point shows the
    // shadow alone. One step of alpha is allowed for rounding.
    QVERIFY(qAbs(at(result, 195, 95).alpha() - alpha) <= 1);
    QVERIFY(isColour(result, 100, 50, kWhite));
}

void tst_DecoEffectPreview::eachBitmapIsReadOnce()
{
    const DecoPtr decoration =
        effect({}, shadowElement(QStringLiteral("black.png"), 40, 1)
                       + QStringLiteral("<overlay filename=\"tiles.png\" %1/>").arg(tiling(7, 10, 30))
                       + QStringLiteral("<cutmask filename=\"white.png\" %1/>").arg(tiling(2, 0)));
    // The counter covers all effects of the process and earlier tests have raised it, so only the
    // increase counts.
    const int before = BRServerSideDecoEffect::bitmapFileReads();
    const ExtentImage first = apply(decoration, photo(solid(200, 100, kGreen)), 10.0, QStringLiteral("read-once"));
    // shadow, overlay with its alpha file, cut mask; the missing alpha files are looked for, not read.
    QCOMPARE(BRServerSideDecoEffect::bitmapFileReads() - before, 4);
    const ExtentImage second = apply(decoration, photo(solid(200, 100, kGreen)), 10.0, QStringLiteral("read-once"));
    // Still 4: the second drawing took every bitmap from the effect's cache.
    QCOMPARE(BRServerSideDecoEffect::bitmapFileReads() - before, 4);
    QCOMPARE(second.image, first.image);
    // A copy has a cache of its own.
    apply(std::static_pointer_cast<BRServerSideDecoEffect>(decoration->copy()), photo(solid(200, 100, kGreen)), 10.0,
          QStringLiteral("read-once-copy"));
    QCOMPARE(BRServerSideDecoEffect::bitmapFileReads() - before, 8);
}

void tst_DecoEffectPreview::keptPartsFitOnlyTheirDrawing_data()
{
    QTest::addColumn<QSizeF>("size");
    QTest::addColumn<QSizeF>("renderSize");
    QTest::addColumn<double>("factor");
    QTest::addColumn<double>("transparency");
    // Each after a drawing of 200 x 100 pixels at 10 pixels per mm with a shadow of transparency 40.
    QTest::newRow("another size") << QSizeF(160, 120) << QSizeF(200, 100) << 10.0 << 40.0;
    QTest::newRow("another scaling factor") << QSizeF(200, 100) << QSizeF(200, 100) << 6.0 << 40.0;
    QTest::newRow("another render area") << QSizeF(200, 100) << QSizeF(400, 200) << 10.0 << 40.0;
    QTest::newRow("the shadow's transparency loaded anew") << QSizeF(200, 100) << QSizeF(200, 100) << 10.0 << 0.0;
}

void tst_DecoEffectPreview::keptPartsFitOnlyTheirDrawing()
{
    QFETCH(QSizeF, size);
    QFETCH(QSizeF, renderSize);
    QFETCH(double, factor);
    QFETCH(double, transparency);
    const auto parts = [](double shadowTransparency) {
        return QStringLiteral("<shadow filename=\"tiles.png\" transparency_level=\"%1\" shift_x=\"1\" shift_y=\"1\" %2/>")
                   .arg(shadowTransparency)
                   .arg(tiling(7, 10, 30))
            + QStringLiteral("<overlay filename=\"tiles.png\" %1/>").arg(tiling(5, 10, 30));
    };
    const DecoPtr drawn = effect({}, parts(40));
    apply(drawn, photo(solid(200, 100, kWhite)), 10.0, QStringLiteral("kept-first"));
    // The first three rows load an unchanged definition; in the last one the shadow goes from
    // transparency 40 to 0 and a part kept from before would be too faint.
    load(*drawn, {}, parts(transparency));
    const ExtentImage image = photo(solid(int(size.width()), int(size.height()), kWhite));
    const QRectF area(QPointF(0, 0), renderSize);
    const ExtentImage again = drawn->attachToImageAtScalingFactor(image, area, true, factor);
    // A new effect has nothing kept and gives the reference. Both follow the same drawing steps,
    // so the images must be equal without tolerance.
    const ExtentImage fresh = effect({}, parts(transparency))->attachToImageAtScalingFactor(image, area, true, factor);
    QCOMPARE(again.extent, fresh.extent);
    QVERIFY(again.image == fresh.image);
}

// A copied book gives every frame an effect of its own: what they keep
// together stays bounded, and what is not kept draws the same.
void tst_DecoEffectPreview::keptPartsOfAllEffectsStayWithinOneBudget()
{
    // The total spans all effects, so whatever is held at this moment is subtracted below.
    const qsizetype before = BRServerSideDecoEffect::keptPartBytes();
    const DecoPtr decoration =
        effect({}, shadowElement(QStringLiteral("black.png"), 40, 1)
                       + QStringLiteral("<overlay filename=\"tiles.png\" %1/>").arg(tiling(5, 10, 30)));
    const ExtentImage image = photo(solid(1000, 800, kGreen));
    const QRectF area(QPointF(0, 0), image.extent.size());
    // Holds the copies alive. Without the list each copy would end with its round, and the parts
    // would never add up to the limit.
    QList<DecoPtr> copies;
    QImage first;
    for (int frame = 0; frame < 30; ++frame) {
        copies.append(std::static_pointer_cast<BRServerSideDecoEffect>(decoration->copy()));
        const QImage drawn = copies.last()->attachToImageAtScalingFactor(image, area, true, 10.0).image;
        // The first copy draws while there is still room and gives the reference; the later ones
        // must match it even when their parts are not kept.
        if (frame == 0)
            first = drawn;
        else
            QVERIFY2(drawn == first, qPrintable(QString::number(frame)));
    }
    // Each copy keeps two parts of 1000 x 800 pixels: 30 would keep 192 MB.
    const qsizetype kept = BRServerSideDecoEffect::keptPartBytes() - before;
    // A part takes 1000 x 800 x 4 = 3.2 million bytes. The limit of 96 x 2^20 is about 100.7
    // million, enough for 31 such parts, or roughly fifteen copies. More than 0 must be kept, or
    // the bound would be met by keeping nothing.
    QVERIFY2(kept > 0 && kept <= (qsizetype(96) << 20), qPrintable(QString::number(kept)));
    // Destroying the copies must give back all their bytes. The original effect never drew, so it
    // adds nothing to the total.
    copies.clear();
    QCOMPARE(BRServerSideDecoEffect::keptPartBytes(), before);
}

// A damaged definition's number too large for an int: read as the largest
// (every tile used), never converted past its range.
void tst_DecoEffectPreview::aTileUsageBeyondAnIntStopsAtItsEnd()
{
    const QString part = QStringLiteral("<overlay filename=\"tiles.png\" %1/>").arg(tiling(5, 10, 30));
    // replace() edits in place, hence the copy of part. The text searched for must match what
    // tiling() writes, otherwise both effects would stay at usage 5 and the comparison would prove
    // nothing. Converting a double beyond the range of int is undefined in C++, so the limit has
    // to be applied first.
    const DecoPtr huge = effect({}, QString(part).replace(QStringLiteral("tile_usage=\"5\""),
                                                          QStringLiteral("tile_usage=\"7.1e20\"")));
    const DecoPtr every = effect({}, QString(part).replace(QStringLiteral("tile_usage=\"5\""),
                                                           QStringLiteral("tile_usage=\"2147483647\"")));
    const ExtentImage image = photo(solid(200, 100, kWhite));
    QVERIFY(apply(huge, image, 10.0, QStringLiteral("huge-usage")).image
            == apply(every, image, 10.0, QStringLiteral("every-usage")).image);
}

void tst_DecoEffectPreview::oneEffectOnTwoThreads()
{
    const DecoPtr shared =
        effect({}, shadowElement(QStringLiteral("black.png"), 40, 1)
                       + QStringLiteral("<overlay filename=\"tiles.png\" %1/>").arg(tiling(5, 10, 30)));
    const ExtentImage large = photo(solid(200, 100, kGreen));
    const ExtentImage small = photo(solid(80, 60, kBlue));
    // Each size drawn alone by a copy of the effect, then both together by the shared one.
    const QImage expectedLarge = apply(std::static_pointer_cast<BRServerSideDecoEffect>(shared->copy()), large, 10.0,
                                       QStringLiteral("threads-large")).image;
    const QImage expectedSmall = apply(std::static_pointer_cast<BRServerSideDecoEffect>(shared->copy()), small, 4.0,
                                       QStringLiteral("threads-small")).image;
    // Both threads count here, and the result is checked once on the main thread after the join.
    std::atomic<int> mismatches{0};
    const auto draw = [&](const ExtentImage &image, double factor, const QImage &expected) {
        for (int round = 0; round < 20; ++round) {
            // Called directly, since apply() would also save a picture in every round.
            const ExtentImage result =
                shared->attachToImageAtScalingFactor(image, QRectF(QPointF(0, 0), image.extent.size()), true, factor);
            if (result.image != expected)
                ++mismatches;
        }
    };
    // The two threads ask for different sizes and factors, so a part kept for one drawing must
    // never turn up in the other.
    std::thread worker([&] { draw(small, 4.0, expectedSmall); });
    draw(large, 10.0, expectedLarge);
    // Must come before the check and before the captured locals go; destroying a std::thread that
    // was not joined ends the program.
    worker.join();
    QCOMPARE(mismatches.load(), 0);
}

// The test class is declared in a .cpp file, so its moc output has to be included at the end.
QTEST_MAIN(tst_DecoEffectPreview)
#include "tst_DecoEffectPreview.moc"
