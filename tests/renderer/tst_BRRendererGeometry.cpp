/*
 * Checks how BRRenderer turns design sizes in millimetres into scales, rectangles and hits in
 * points, and how those results show in rendered pixels. Most tests parse a small XML design or
 * build one element, fix the scaling factor or let the renderer derive it, and compare the outcome
 * with figures worked out by hand. Table-driven tests take their rows from the matching _data
 * slot. Each test parses its own tree, so hiding a frame or flagging a background in one leaves
 * the others alone. The last test also touches the equal-background test that BRDXMLWriter holds
 * statically, and clears it when done.
 */
#include "RendererTestSupport.h"

#include "designer/BRDPageElement.h"
#include "designer/BRDPrintElement.h"
#include "designer/BRDXMLWriter.h"
#include "images/LMPlaceholderImage.h"
#include "support/TestSupport.h"

using namespace renderertest;

namespace {
// A page of 300 × 200 mm with a printed side whose centre is at (0, 0).
const QByteArray kCornerSide = R"(<page_def client_h_center="150" client_v_center="100" client_h_size="300" client_v_size="200">
<print_def client_h_center="0" client_v_center="0" client_h_size="100" client_v_size="100" tag="1"/>
</page_def>)";

// A spread with a framed photo, a hidden frame above it and a frame turned by 45 degrees.
const QByteArray kHitDesign = R"(<page_def client_h_center="100" client_v_center="50" client_h_size="200" client_v_size="100">
<print_def client_h_center="100" client_v_center="50" client_h_size="200" client_v_size="100" tag="4">
<picture_def client_h_center="50" client_v_center="50" client_h_size="40" client_v_size="40">
<photo_def client_h_center="20" client_v_center="20" client_h_size="40" client_v_size="40"><file filename="/pictures/a.jpg"/></photo_def>
</picture_def>
<picture_def client_h_center="50" client_v_center="50" client_h_size="40" client_v_size="40"/>
<picture_def client_h_center="150" client_v_center="50" client_h_size="40" client_v_size="40" angle="45"/>
</print_def>
</page_def>)";

// Walks down from the element one index at a time, so {0, 2} is the third child of the first
// child. An empty path returns the element itself. Every step dereferences the node found before
// it, so the path has to exist in the design.
BRDElementPtr child(const BRDElementPtr &element, QList<int> path)
{
    BRDElementPtr node = element;
    for (int index : path)
        node = node->childAtIndex(index);
    return node;
}
} // namespace

// Qt Test runs the private slots in the order they are declared. A slot ending in _data is not a
// test of its own but fills the table for the slot of the same name, which then runs once per row.
class tst_BRRendererGeometry : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before the first test, so the temporary home is in place for all of them.
    void initTestCase();
    void scaling_data();
    void scaling();
    void zeroSizeScalesToNothing();
    void requiredViewHeight();
    void passAndViewRectangles();
    void pageAtDepthIsCentred();
    void hitTesting_data();
    void hitTesting();
    void positionIsNotTurnedBack();
    void badgeSquare();
    void antiAliasingOffRoundsRectangles();
    void modesSwitchEachOtherOff();
    void sharedBackground_data();
    void sharedBackground();
    void squeezeOfLeftPage_data();
    void squeezeOfLeftPage();
    void equalBackgroundTestIsRegistered();

private:
    // Owned by the test object, so it lasts until after the final test rather than for one test
    // only.
    std::unique_ptr<TemporaryHome> m_home;
};

void tst_BRRendererGeometry::initTestCase()
{
    m_home = std::make_unique<TemporaryHome>();
}

void tst_BRRendererGeometry::scaling_data()
{
    QTest::addColumn<QSizeF>("elementSize");
    QTest::addColumn<QSizeF>("border");
    QTest::addColumn<QSizeF>("documentSize");
    QTest::addColumn<double>("factor");
    // A 200 × 100 element in the 400 × 400 bounds could grow 2 times across and 4 times down. The
    // smaller ratio wins, so that the whole element fits.
    QTest::newRow("height limits") << QSizeF(200, 100) << QSizeF(0, 0) << QSizeF(0, 0) << 2.0;
    QTest::newRow("width limits") << QSizeF(100, 200) << QSizeF(0, 0) << QSizeF(0, 0) << 2.0;
    // The border is added to the element before dividing: 200 + 200 by 100 + 100 gives 400 × 200,
    // and 400 / 400 leaves a factor of 1.
    QTest::newRow("view border widens the size") << QSizeF(200, 100) << QSizeF(200, 100) << QSizeF(0, 0) << 1.0;
    // A document size of 400 × 400 is used in place of the element's 200 × 100, hence 1 and not 2.
    // The zero document size in the other rows counts as none set, and the element's own size
    // applies.
    QTest::newRow("document size replaces the element's") << QSizeF(200, 100) << QSizeF(0, 0) << QSizeF(400, 400) << 1.0;
}

void tst_BRRendererGeometry::scaling()
{
    QFETCH(QSizeF, elementSize);
    QFETCH(QSizeF, border);
    QFETCH(QSizeF, documentSize);
    QFETCH(double, factor);
    BRDElementPtr element = BRDElement::create();
    element->setType(BRDElement::PrintType);
    element->setSize(elementSize);
    FakeRendererView view;
    view.viewBorder = border;
    BRRenderer renderer;
    renderer.setDocumentElementsSize(documentSize);
    // The expected value is cast because the renderer returns a float and QCOMPARE wants the same
    // type on both sides.
    QCOMPARE(renderer.calculateScalingFactorForElement(*element, &view, QRectF(0, 0, 400, 400)), float(factor));
    // The calculation also stores its result in the renderer, where later drawing and hit testing
    // read it.
    QCOMPARE(renderer.scalingFactor(), float(factor));
}

void tst_BRRendererGeometry::zeroSizeScalesToNothing()
{
    BRRenderer renderer;
    // Has to exist before the calls below, since it can only collect what is printed while it is
    // alive.
    ConsoleCapture console;
    QCOMPARE(renderer.calculateScalingFactorForElementSize(QSizeF(0, 0), QRectF(0, 0, 100, 100)), 0.0f);
    QCOMPARE(renderer.calculateScalingFactorForElementSize(QSizeF(0, 0), QRectF(0, 0, 0, 0)), 0.0f);
    // Only the width of the bounds is zero here. The ratios are 0 / 10 and 50 / 10, and the
    // smaller one, 0, is the result.
    QCOMPARE(renderer.calculateScalingFactorForElementSize(QSizeF(10, 10), QRectF(0, 0, 0, 50)), 0.0f);
    // The text is matched literally, spelling included, so rewording the message in the renderer
    // breaks this check.
    QVERIFY(console.text().contains(QLatin1String("Calcuated Zero scaling for preview:0")));
    // Nothing is drawn without a scale, and nothing infinite reaches the painter.
    BRDElementPtr empty = design(R"(<page_def client_h_center="0" client_v_center="0" client_h_size="0" client_v_size="0">
<print_def client_h_center="0" client_v_center="0" client_h_size="10" client_v_size="10"/></page_def>)");
    // The image still gets the requested 50 × 50 size, and its transparent centre pixel shows that
    // neither the page nor its 10 × 10 side was painted.
    const QImage image = renderer.imageOfDesign(empty, QSizeF(50, 50), nullptr);
    QCOMPARE(image.size(), QSize(50, 50));
    QCOMPARE(image.pixelColor(25, 25).alpha(), 0);
}

void tst_BRRendererGeometry::requiredViewHeight()
{
    BRDElementPtr element = BRDElement::create();
    element->setSize(QSizeF(190, 90));
    // Ten is added to the element's width before the scale is taken, and ten to the height after
    // scaling: 400 / (190 + 10) = 2, then 2 × 90 + 10 = 190.
    QCOMPARE(BRRenderer::requiredViewHeightForElement(*element, 400.0), 400.0 / 200.0 * 90.0 + 10.0);
}

void tst_BRRendererGeometry::passAndViewRectangles()
{
    const BRDElementPtr page = design(kCornerSide);
    const BRDElementPtr side = page->childAtIndex(0);
    BRRenderer renderer;
    renderer.setScalingFactor(1.0f);
    const QRectF bounds(0, 0, 400, 300);
    const QRectF pageRect = renderer.rectForBounds(bounds, *page, 0);
    // The 300 × 200 page is centred in the 400 × 300 bounds, which leaves 50 on each side.
    QCOMPARE(pageRect, QRectF(50, 50, 300, 200));
    // The pass centres a side whose centre lies at the origin in its page.
    QCOMPARE(renderer.rectForBounds(pageRect, *side, 1), QRectF(150, 100, 100, 100));
    // Views place its centre on the page's corner.
    QCOMPARE(renderer.drawingRectForElement(*side, page.get(), bounds), QRectF(0, 0, 100, 100));
    // For the page itself both ways of computing agree; they differ only for the side above.
    QCOMPARE(renderer.drawingRectForElement(*page, page.get(), bounds), QRectF(50, 50, 300, 200));
}

void tst_BRRendererGeometry::pageAtDepthIsCentred()
{
    BRDElementPtr page = design(R"(<page_def client_h_center="10" client_v_center="10" client_h_size="100" client_v_size="50"/>)");
    BRRenderer renderer;
    renderer.setScalingFactor(2.0f);
    // At scale 2 the page measures 200 × 100. The bounds have their centre at (300, 200), so its
    // corner lies at (200, 150). The page's own centre of (10, 10) plays no part, and the depth
    // passed last makes no difference.
    QCOMPARE(renderer.rectForBounds(QRectF(100, 100, 400, 200), *page, 0), QRectF(200, 150, 200, 100));
    QCOMPARE(renderer.rectForBounds(QRectF(100, 100, 400, 200), *page, 3), QRectF(200, 150, 200, 100));
}

void tst_BRRendererGeometry::hitTesting_data()
{
    QTest::addColumn<QPointF>("point");
    QTest::addColumn<QList<int>>("expected"); // path from the root; empty: nothing
    // Scale 1, the page fills the bounds exactly.
    QTest::newRow("photo gives its frame") << QPointF(45, 45) << QList<int>{0, 0};
    QTest::newRow("hidden frame gives what lies beneath") << QPointF(60, 60) << QList<int>{0, 0};
    QTest::newRow("turned frame's centre") << QPointF(150, 50) << QList<int>{0, 2};
    // The point is 18 left of and 18 above the centre (150, 50), so it is inside the unturned 40 ×
    // 40 box. Along the diagonal that is about 25.5, beyond the 20 from centre to edge of the
    // turned frame, so the side is hit instead.
    QTest::newRow("turned frame's corner misses it") << QPointF(132, 32) << QList<int>{0};
    QTest::newRow("side around the frames") << QPointF(100, 90) << QList<int>{0};
    QTest::newRow("outside the page") << QPointF(250, 50) << QList<int>{};
}

void tst_BRRendererGeometry::hitTesting()
{
    QFETCH(QPointF, point);
    QFETCH(QList<int>, expected);
    const BRDElementPtr root = design(kHitDesign);
    // child() hands back the node of this very tree, so the flag is seen by the hit test below.
    // Unhidden, the empty frame would take the points meant for the photo's frame.
    child(root, {0, 1})->setHidden(true);
    BRRenderer renderer;
    renderer.setScalingFactor(1.0f);
    const BRDElementPtr hit = renderer.elementUnderPoint(point, root, QRectF(0, 0, 200, 100));
    // An empty path means no hit here, whereas child() would read it as the root, so the two cases
    // are checked separately.
    if (expected.isEmpty())
        QVERIFY(!hit);
    else
        QCOMPARE(hit, child(root, expected));
}

void tst_BRRendererGeometry::positionIsNotTurnedBack()
{
    const BRDElementPtr root = design(kHitDesign);
    BRRenderer renderer;
    renderer.setScalingFactor(1.0f);
    QPointF position;
    QCOMPARE(renderer.elementUnderPoint(QPointF(155, 52), root, QRectF(0, 0, 200, 100), &position), child(root, {0, 2}));
    // Measured from the corner (130, 30) of the unturned box: 155 - 130 = 25 and 52 - 30 = 22. The
    // 45 degree turn decides whether the frame is hit but is not applied to the reported position.
    QCOMPARE(position, QPointF(25, 22));
    // No frame is hidden in this test, so the empty frame at index 1 wins over the photo's frame
    // of the same size and place beneath it. Its corner is (30, 30), which gives (15, 15).
    QCOMPARE(renderer.elementUnderPoint(QPointF(45, 45), root, QRectF(0, 0, 200, 100), &position), child(root, {0, 1}));
    QCOMPARE(position, QPointF(15, 15));
}

void tst_BRRendererGeometry::badgeSquare()
{
    const BRDElementPtr root = design(kHitDesign);
    child(root, {0, 1})->setHidden(true);
    BRRenderer renderer;
    renderer.setScalingFactor(2.0f);
    // At scale 2 the square is 10 points wide and sits 4 points in from the element's top left
    // corner.
    QCOMPARE(renderer.qualityIndicatorRectForElement(*root, QRectF(10, 20, 100, 100)), QRectF(14, 24, 10, 10));
    // The first frame lies at (60, 60) at scale 2: its badge square at (64, 64).
    const QRectF bounds(0, 0, 400, 200);
    QVERIFY(renderer.clickedIndicatorUnderPoint(QPointF(65, 65), root, bounds));
    // The square ends at 74 in both directions, so 73.5 is just inside. The misses below lie past
    // its far corner and in the 4 point gap before it.
    QVERIFY(renderer.clickedIndicatorUnderPoint(QPointF(73.5, 73.5), root, bounds));
    QVERIFY(!renderer.clickedIndicatorUnderPoint(QPointF(80, 80), root, bounds));
    QVERIFY(!renderer.clickedIndicatorUnderPoint(QPointF(62, 62), root, bounds));
}

void tst_BRRendererGeometry::antiAliasingOffRoundsRectangles()
{
    // The frame's left edge falls on x = 10.4 points (a page, so no side squeezes it).
    const BRDElementPtr root = design(R"(<page_def client_h_center="50" client_v_center="50" client_h_size="100" client_v_size="100">
<picture_def client_h_center="30.4" client_v_center="30" client_h_size="40" client_v_size="40"/>
</page_def>)");
    const BRDElementPtr frame = child(root, {0});
    for (bool antiAliased : {true, false}) {
        BRRenderer renderer;
        renderer.setAntiAliased(antiAliased);
        FakeRendererView view;
        const QImage image = renderInView(renderer, root, view, QSize(100, 100));
        // Rendering leaves the computed rectangle on the element, so it can be read only after
        // renderInView, and each pass overwrites the one before. The frame starts at 30.4 - 40 / 2
        // = 10.4, and rounds to 10 without anti-aliasing.
        QVERIFY(qAbs(frame->drawingRect().x() - (antiAliased ? 10.4 : 10.0)) < 1e-4);
        // Rounded, the outline lies wholly in column 10 and the plain grey begins at 11;
        // at 10.4 both straddle their columns.
        QCOMPARE(pixel(image, QPointF(11, 20)) == LMPlaceholderImage::placeholderColor(), !antiAliased);
        QCOMPARE(pixel(image, QPointF(9, 20)), QColor(Qt::white));
    }
}

void tst_BRRendererGeometry::modesSwitchEachOtherOff()
{
    BRRenderer renderer;
    renderer.setDrawsLayout(true);
    renderer.setDrawsPreview(true);
    QVERIFY(renderer.drawsPreview());
    QVERIFY(!renderer.drawsLayout());
    renderer.setDrawsLayout(true);
    QVERIFY(renderer.drawsLayout());
    QVERIFY(!renderer.drawsPreview());
    // Either setter switches the other off, whatever the value.
    renderer.setDrawsPreview(false);
    // Layout was on until the call above, so it is passing false for the preview that cleared it.
    QVERIFY(!renderer.drawsLayout());
}

void tst_BRRendererGeometry::sharedBackground_data()
{
    QTest::addColumn<bool>("shared");
    QTest::addColumn<QSizeF>("picture");
    QTest::addColumn<QRectF>("left");
    QTest::addColumn<QRectF>("right");
    // Both sides show one picture, so the right part begins where the left one ends: 250 + 1000 =
    // 1250. Each takes the full height of 1000.
    QTest::newRow("shared, wide picture") << true << QSizeF(3000, 1000) << QRectF(250, 0, 1000, 1000)
                                          << QRectF(1250, 0, 1000, 1000);
    // With different files each square side crops its own picture around the middle: (3000 - 1000)
    // / 2 = 1000.
    QTest::newRow("own pictures") << false << QSizeF(3000, 1000) << QRectF(1000, 0, 1000, 1000)
                                  << QRectF(1000, 0, 1000, 1000);
    // The spread is twice as wide as high, so it uses 1000 × 500 of the square picture, with 250
    // cut off above and below. Each side gets half of the width.
    QTest::newRow("shared, tall picture") << true << QSizeF(1000, 1000) << QRectF(0, 250, 500, 500)
                                          << QRectF(500, 250, 500, 500);
}

void tst_BRRendererGeometry::sharedBackground()
{
    QFETCH(bool, shared);
    QFETCH(QSizeF, picture);
    QFETCH(QRectF, left);
    QFETCH(QRectF, right);
    const QByteArray xml = QStringLiteral(R"(<page_def client_h_center="200" client_v_center="100" client_h_size="400" client_v_size="200">
<print_def client_h_center="100" client_v_center="100" client_h_size="200" client_v_size="200" tag="1">
<photo_def client_h_center="100" client_v_center="100" client_h_size="200" client_v_size="200"><file filename="/pictures/sky.jpg"/></photo_def></print_def>
<print_def client_h_center="300" client_v_center="100" client_h_size="200" client_v_size="200" tag="2">
<photo_def client_h_center="100" client_v_center="100" client_h_size="200" client_v_size="200"><file filename="/pictures/%1.jpg"/></photo_def></print_def>
</page_def>)").arg(shared ? "sky" : "sea").toUtf8();
    const BRDElementPtr page = design(xml);
    const auto leftPhoto = std::dynamic_pointer_cast<BRDPhotoElement>(child(page, {0, 0}));
    const auto rightPhoto = std::dynamic_pointer_cast<BRDPhotoElement>(child(page, {1, 0}));
    QVERIFY(leftPhoto && rightPhoto);
    // The XML only places the photos; the background flag is set on both before the siblings are
    // compared.
    leftPhoto->setBackgroundImage(true);
    rightPhoto->setBackgroundImage(true);
    QCOMPARE(BRRenderer::elementHasEqualBackgroundSibling(*rightPhoto), shared);
    QCOMPARE(BRRenderer::backgroundRectForElement(*leftPhoto, picture), left);
    QCOMPARE(BRRenderer::backgroundRectForElement(*rightPhoto, picture), right);
}

void tst_BRRendererGeometry::squeezeOfLeftPage_data()
{
    QTest::addColumn<int>("position");
    QTest::addColumn<double>("stableBinding");
    QTest::addColumn<QPointF>("topLeft");
    QTest::addColumn<QPointF>("bottomRight");
    // A side of 200 × 100 mm at 2 points per mm, drawn at (20, 30).
    QTest::newRow("left page") << 1 << 0.0 << QPointF(22, 32) << QPointF(420, 228);
    QTest::newRow("right page") << 2 << 0.0 << QPointF(20, 32) << QPointF(418, 228);
    QTest::newRow("double page") << 4 << 0.0 << QPointF(22, 32) << QPointF(418, 228);
    // The binding width is scaled as well: 4 × 2 = 8 points on top of the usual 2 put the left
    // edge at 20 + 10 = 30.
    QTest::newRow("left page with stable binding") << 1 << 4.0 << QPointF(30, 32) << QPointF(420, 228);
}

void tst_BRRendererGeometry::squeezeOfLeftPage()
{
    QFETCH(int, position);
    QFETCH(double, stableBinding);
    QFETCH(QPointF, topLeft);
    QFETCH(QPointF, bottomRight);
    auto side = BRDPrintElement::create();
    side->setSize(QSizeF(200, 100));
    side->setPagePosition(position);
    FakeRendererView view;
    view.stableBindingWidth = stableBinding;
    BRRenderer renderer;
    renderer.setView(&view);
    renderer.setScalingFactor(2.0f);
    QImage image(10, 10, QImage::Format_ARGB32_Premultiplied);
    // Declared after the image so that it is destroyed first, as a painter must not outlive the
    // device it paints on.
    QPainter painter(&image);
    const QRectF rect(20, 30, 400, 200);
    QVERIFY(renderer.setupPrintTransformForElement(painter, *side, rect));
    const QTransform squeeze = painter.worldTransform();
    QCOMPARE(squeeze.map(rect.topLeft()), topLeft);
    // QRectF gives the true corner (420, 230) here, without the one-pixel offset that the integer
    // QRect has.
    QCOMPARE(squeeze.map(rect.bottomRight()), bottomRight);
    QVERIFY(renderer.printTransform());
    // A true result leaves the squeeze on the painter for the caller to restore. The second call
    // returns false, and nothing is restored after it.
    painter.restore();
    // Printing never squeezes.
    renderer.setPrinting(true);
    QVERIFY(!renderer.setupPrintTransformForElement(painter, *side, rect));
}

void tst_BRRendererGeometry::equalBackgroundTestIsRegistered()
{
    // The writer lays a shared background across both sides of the spread.
    QTemporaryDir folder;
    // A real picture is written into the temporary folder, and its path goes into both sides:
    // arg() replaces every %1, so the two backgrounds name the same file.
    const QString path = pooledPicture(folder.path(), QStringLiteral("sky.png"), twoColourPicture(QSize(300, 100)));
    QVERIFY(!path.isEmpty());
    const QByteArray xml = QStringLiteral(R"(<page_def client_h_center="200" client_v_center="100" client_h_size="400" client_v_size="200">
<print_def client_h_center="100" client_v_center="100" client_h_size="200" client_v_size="200" tag="1">
<photo_def client_h_center="100" client_v_center="100" client_h_size="200" client_v_size="200"><file filename="%1"/></photo_def></print_def>
<print_def client_h_center="300" client_v_center="100" client_h_size="200" client_v_size="200" tag="2">
<photo_def client_h_center="100" client_v_center="100" client_h_size="200" client_v_size="200"><file filename="%1"/></photo_def></print_def>
</page_def>)").arg(path).toUtf8();
    // Parses a new design on each call, because writing moves the photo's centre in the tree
    // itself. The centre is read after the writer has run, from the photo on the left side.
    auto written = [&] {
        const BRDElementPtr page = design(xml);
        for (const BRDPhotoElementPtr &photo : page->allPhotoElements())
            photo->setBackgroundImage(true);
        BRDXMLWriter::xmlTreeString(*page, true);
        return page->childAtIndex(0)->childAtIndex(0)->center();
    };
    // The test function is static and outlasts any single writer call, so it is emptied first.
    // Without it the writer treats the photos as separate and leaves the centre at (100, 100).
    BRDXMLWriter::setEqualBackgroundTest({});
    QCOMPARE(written(), QPointF(100, 100));
    BRRenderer::registerDesignServices();
    // With the renderer's test registered the photo is centred on the whole spread: 400 / 2 = 200
    // across, while the height stays at 100.
    QCOMPARE(written(), QPointF(200, 100));
    BRDXMLWriter::setEqualBackgroundTest({});
}

// Supplies main() and runs the slots. The moc output is included below because a class with
// Q_OBJECT that is defined in a .cpp file needs its generated code in the same file.
QTEST_MAIN(tst_BRRendererGeometry)
#include "tst_BRRendererGeometry.moc"
