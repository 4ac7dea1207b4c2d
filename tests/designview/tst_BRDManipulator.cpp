/*
 * Checks the frame and knobs drawn round a selected element: where each knob sits, which one a
 * point hits, how large an area must be redrawn and which pixels come out. Most tests take a frame
 * from a spread, attach it to a BRDManipulator of their own and hand that a drawing rectangle,
 * since hits and drawing depend on both. Rotation and print transforms are then laid over the
 * rectangle, and points go through them the other way. One temporary home, made before the first
 * test, serves them all.
 */
#include "DesignViewTestSupport.h"

#include "designview/BRDManipulator.h"
#include "renderer/LMNamedImages.h"

using namespace designviewtest;
using namespace renderertest;

namespace {
// A frame inside a large page, so that it may be manipulated (fixed: "fixed" 1).
BRDElementPtr frameInPage(QSizeF size = {60, 60}, bool fixed = false)
{
    // Callers pick only the size; the place on the page stays the same, because the tests set the
    // drawing rectangle by hand.
    BRDElementPtr page = coverSpread(frameXml(QRectF(QPointF(20, 20), size)));
    BRDElementPtr frame = framesOf(page).first();
    if (fixed)
        frame->setAttribute(1, QStringLiteral("fixed"));
    return frame;
}

const QColor kOrange = QColor::fromRgbF(1.0f, 0.5f, 0.0f);
} // namespace

class tst_BRDManipulator : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void knobTable_data();
    void knobTable();
    void hitTest_data();
    void hitTest();
    void elementThatMayNotBeManipulatedHasNoKnobs();
    void turnedAndPrintedTopLeftCornerIsTheMoveKnob();
    void redrawArea();
    void printDefinitionShowsNoFrame();
    void frameAndKnobsAsDrawn();
    void sharedManipulator();

private:
    // Held in a member so that the home made in initTestCase() outlives that function and lasts
    // for all the tests.
    std::unique_ptr<TemporaryHome> m_home;
};

void tst_BRDManipulator::initTestCase()
{
    m_home = std::make_unique<TemporaryHome>();
    namedimages::clearForTests();
}

// The rectangle ends at 110 across and 70 down, so the corner knobs take those values, and the
// edge knobs the halves: 10 + 100 / 2 = 60 and 20 + 50 / 2 = 45.
void tst_BRDManipulator::knobTable_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("image");
    QTest::addColumn<double>("size");
    QTest::addColumn<QPointF>("centre");
    // On the rectangle (10, 20, 100, 50).
    QTest::newRow("move, top-left") << 10 << "frame_btn_move" << 17.0 << QPointF(10, 20);
    QTest::newRow("rotate, top-right") << 2 << "frame_btn_rotate" << 17.0 << QPointF(110, 20);
    QTest::newRow("bottom-left") << 3 << "frame_btn_resize_L" << 13.0 << QPointF(10, 70);
    QTest::newRow("bottom-right") << 4 << "frame_btn_resize_R" << 13.0 << QPointF(110, 70);
    QTest::newRow("top edge") << 5 << "frame_btn_resize" << 9.0 << QPointF(60, 20);
    QTest::newRow("bottom edge") << 6 << "frame_btn_resize" << 9.0 << QPointF(60, 70);
    QTest::newRow("left edge") << 7 << "frame_btn_resize" << 9.0 << QPointF(10, 45);
    QTest::newRow("right edge") << 8 << "frame_btn_resize" << 9.0 << QPointF(110, 45);
}

void tst_BRDManipulator::knobTable()
{
    QFETCH(int, code);
    QFETCH(QString, image);
    QFETCH(double, size);
    QFETCH(QPointF, centre);
    const BRDManipulator::KnobShape *table = BRDManipulator::knobTable();
    // Looks the entry up by its code, so the order of the table plays no part here. A missing code
    // gives the end pointer, which must be ruled out before knob is read.
    const auto *knob = std::find_if(table, table + BRDManipulator::KnobCount,
                                    [code](const BRDManipulator::KnobShape &entry) { return entry.code == code; });
    QVERIFY(knob != table + BRDManipulator::KnobCount);
    QCOMPARE(QString::fromLatin1(knob->imageName), image);
    QCOMPARE(knob->size, size);
    QCOMPARE(BRDManipulator::knobCentre(*knob, QRectF(10, 20, 100, 50)), centre);
    // The demo edition brings every knob picture at its size.
    QCOMPARE(namedimages::imageNamed(image).size(), QSize(int(size), int(size)));
}

// A knob reaches half its size from its centre: 17 / 2 = 8.5 for the move knob, so 91.5 still hits
// and 91.4 does not. The diagonal row is 4.596 × 1.414, about 6.4997, from its corner, just within
// 13 / 2 = 6.5. The large element spans 100 to 300 across and 100 to 260 down; 0 means no knob.
void tst_BRDManipulator::hitTest_data()
{
    QTest::addColumn<QSizeF>("elementSize"); // millimetres; the drawing rectangle is (100, 100) and 2 points a mm
    QTest::addColumn<QPointF>("point");
    QTest::addColumn<int>("knob");
    QTest::newRow("8.5 from a large element's top-left") << QSizeF(100, 80) << QPointF(91.5, 100) << 10;
    QTest::newRow("just beyond the move knob") << QSizeF(100, 80) << QPointF(91.4, 100) << 0;
    QTest::newRow("6.5 from its bottom-right") << QSizeF(100, 80) << QPointF(300 + 4.596, 260 + 4.596) << 4;
    QTest::newRow("rotate knob") << QSizeF(100, 80) << QPointF(300, 100) << 2;
    QTest::newRow("bottom-left") << QSizeF(100, 80) << QPointF(100, 260) << 3;
    QTest::newRow("top edge") << QSizeF(100, 80) << QPointF(200, 100) << 5;
    QTest::newRow("bottom edge") << QSizeF(100, 80) << QPointF(200, 260) << 6;
    QTest::newRow("left edge") << QSizeF(100, 80) << QPointF(100, 180) << 7;
    QTest::newRow("right edge") << QSizeF(100, 80) << QPointF(300, 180) << 8;
    QTest::newRow("middle of a large element") << QSizeF(100, 80) << QPointF(200, 180) << 0;
    // 10 points wide: the top-edge knob (centre x + 5, radius 4.5) lies over the move knob.
    QTest::newRow("2 right of the top-left of an element 10 wide") << QSizeF(5, 40) << QPointF(102, 100) << 5;
    // A tiny element: every knob covers its middle, the right edge wins.
    QTest::newRow("middle of a tiny element") << QSizeF(2, 2) << QPointF(102, 102) << 8;
}

void tst_BRDManipulator::hitTest()
{
    QFETCH(QSizeF, elementSize);
    QFETCH(QPointF, point);
    QFETCH(int, knob);
    const BRDElementPtr frame = frameInPage(elementSize);
    BRDManipulator manipulator;
    manipulator.attachToElement(frame);
    manipulator.setDrawingRect(QRectF(QPointF(100, 100), elementSize * 2.0));
    QCOMPARE(manipulator.knobUnderPoint(point, false), knob);
    // The advanced flag changes nothing.
    QCOMPARE(manipulator.knobUnderPoint(point, true), knob);
}

void tst_BRDManipulator::elementThatMayNotBeManipulatedHasNoKnobs()
{
    BRDManipulator manipulator;
    // Neither element nor rectangle has been set yet: a fresh manipulator must answer 0 too.
    QCOMPARE(manipulator.knobUnderPoint(QPointF(0, 0), false), 0);
    const BRDElementPtr frame = frameInPage({60, 60}, true);
    manipulator.attachToElement(frame);
    manipulator.setDrawingRect(QRectF(0, 0, 120, 120));
    // Each point is the centre of a knob on the rectangle just set, so a movable frame would
    // answer with a knob at all of them.
    for (const QPointF point : {QPointF(0, 0), QPointF(120, 0), QPointF(60, 120), QPointF(120, 120)})
        QCOMPARE(manipulator.knobUnderPoint(point, false), 0);
    // Nor one of no size or of no finite size.
    for (const QSizeF size : {QSizeF(0, 0), QSizeF(qQNaN(), 10), QSizeF(qInf(), 10)}) {
        // The rectangle from above stays set and (0, 0) is still its corner, so it is the
        // element's own size that must rule the knobs out.
        const BRDElementPtr odd = frameInPage();
        odd->setSize(size);
        manipulator.attachToElement(odd);
        QCOMPARE(manipulator.knobUnderPoint(QPointF(0, 0), false), 0);
    }
    // The frame forgets an element that goes.
    {
        // Attaching must not keep an element alive. Once the block drops its pointer,
        // attachedElement() has to come back null instead of dangling.
        const BRDElementPtr passing = frameInPage();
        manipulator.attachToElement(passing);
        QVERIFY(manipulator.attachedElement());
    }
    QVERIFY(!manipulator.attachedElement());
}

// Points are given as they show on the page, after turning and printing, while the knobs are laid
// out on the upright rectangle. A hit is found only if both transforms are undone, the print one
// first, as it was applied last.
void tst_BRDManipulator::turnedAndPrintedTopLeftCornerIsTheMoveKnob()
{
    const BRDElementPtr frame = frameInPage({100, 60});
    frame->setAngleDegrees(30);
    const QRectF rect(100, 100, 200, 120);
    BRDManipulator manipulator;
    manipulator.attachToElement(frame);
    manipulator.setDrawingRect(rect);
    const std::optional<QTransform> rotation = frame->rotationTransformForRect(rect);
    QVERIFY(rotation);
    manipulator.setTransform(rotation);
    // setTransform() takes the forward rotation, but transform() hands out the inverse, the
    // direction that brings a shown point back to the upright rectangle.
    QCOMPARE(*manipulator.transform(), rotation->inverted());
    QTransform print;
    // QTransform applies the later call to a point first: it is scaled, then shifted, so (100,
    // 100) goes to 0.9 × 100 + 12 = 102 and 0.95 × 100 + 7 = 102.
    print.translate(12, 7);
    print.scale(0.9, 0.95);
    manipulator.setPrintTransform(print);
    // Where the corner shows: turned, then printed.
    const QPointF shown = print.map(rotation->map(rect.topLeft()));
    QCOMPARE(manipulator.knobUnderPoint(shown, false), 10);
    QCOMPARE(manipulator.knobUnderPoint(print.map(rotation->map(rect.bottomRight())), false), 4);
    // The corner as if nothing turned it is no knob any more.
    QCOMPARE(manipulator.knobUnderPoint(rect.topLeft(), false), 0);
}

// With knobs the area grows by what sticks out, taken to whole points: the 17 wide top knobs reach
// 8.5, so 9 above and to the sides, the 13 wide bottom ones 6.5, so 7 below. That makes 200 + 9 +
// 9 = 218 by 120 + 9 + 7 = 136, and not an even border.
void tst_BRDManipulator::redrawArea()
{
    const BRDElementPtr frame = frameInPage({100, 60});
    const QRectF rect(100, 100, 200, 120);
    BRDManipulator manipulator;
    manipulator.attachToElement(frame);
    manipulator.setDrawingRect(rect);
    QCOMPARE(manipulator.drawingRect(rect, true), QRectF(91, 91, 218, 136));
    QCOMPARE(manipulator.drawingRect(rect, false), rect);
    // Turned by a quarter: the bounds of the turned area.
    frame->setAngleDegrees(90);
    // The result is dropped on purpose: the call is there for the rotation the element keeps,
    // which currentRotationTransform() is asked for below. The manipulator gets no setTransform()
    // in this test.
    frame->rotationTransformForRect(rect);
    const QRectF turned = manipulator.drawingRect(rect, true);
    const QRectF expected = frame->currentRotationTransform()->mapRect(QRectF(91, 91, 218, 136));
    QVERIFY(qAbs(turned.x() - expected.x()) < 1e-3 && qAbs(turned.y() - expected.y()) < 1e-3);
    QVERIFY(qAbs(turned.width() - 136) < 1e-3);
    QVERIFY(qAbs(turned.height() - 218) < 1e-3);
    // And through the printed side's squeeze.
    QTransform print;
    print.scale(0.5, 0.5);
    manipulator.setPrintTransform(print);
    const QRectF printed = manipulator.drawingRect(rect, true);
    // The quarter turn has swapped the sides to 136 by 218, and the print scale of 0.5 halves
    // them.
    QVERIFY(qAbs(printed.width() - 68) < 1e-3);
    QVERIFY(qAbs(printed.height() - 109) < 1e-3);
}

void tst_BRDManipulator::printDefinitionShowsNoFrame()
{
    const BRDElementPtr page = coverSpread(frameXml(QRectF(20, 20, 60, 60)));
    const BRDElementPtr side = page->childrenWithType(BRDElement::PrintType, false).first();
    BRDManipulator manipulator;
    manipulator.attachToElement(side);
    manipulator.setDrawingRect(QRectF(10, 10, 80, 60));
    QImage image(100, 80, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    {
        // The painter lives in a block of its own so that it has finished with the image before
        // the pixels are compared.
        QPainter painter(&image);
        manipulator.drawWithKnobs(painter, true, false);
    }
    QImage white(image.size(), image.format());
    white.fill(Qt::white);
    QCOMPARE(image, white);
}

// The rectangle spans 20 to 80 by 20 to 60. Probes on the outline keep clear of the knobs: the
// left-edge knob covers rows 36 to 44, hence rows 32 and 45, and the top and bottom ones start at
// column 46, hence column 40.
void tst_BRDManipulator::frameAndKnobsAsDrawn()
{
    const BRDElementPtr frame = frameInPage({30, 20});
    BRDManipulator manipulator;
    manipulator.setShowsKnobs(true);
    manipulator.attachToElement(frame);
    manipulator.setDrawingRect(QRectF(20, 20, 60, 40));
    QImage image(100, 80, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        manipulator.draw(painter);
    }
    const QDir folder(QCoreApplication::applicationDirPath() + QStringLiteral("/../screenshots"));
    QDir().mkpath(folder.path());
    // Kept for looking at; the result of saving is not checked, so a folder that can't be written
    // fails nothing.
    image.save(folder.filePath(QStringLiteral("designview-knobs.png")));
    // The outline: 2 wide around the rectangle grown by 1, so the two
    // columns and rows just outside it.
    QCOMPARE_COLOR(pixel(image, {18, 32}), kOrange);
    QCOMPARE_COLOR(pixel(image, {19, 45}), kOrange);
    QCOMPARE_COLOR(pixel(image, {81, 45}), kOrange);
    QCOMPARE_COLOR(pixel(image, {40, 61}), kOrange);
    QCOMPARE_COLOR(pixel(image, {40, 18}), kOrange);
    // Inside and well outside the frame nothing is drawn.
    QCOMPARE_COLOR(pixel(image, {35, 50}), QColor(Qt::white));
    QCOMPARE_COLOR(pixel(image, {5, 75}), QColor(Qt::white));
    // Each knob's picture sits centred on its point, whole points.
    const struct
    {
        const char *name;
        // Top-left pixel of the picture: centre less half the size, rounded up. The move knob
        // gives 20 - 8.5 = 11.5, so 12; the bottom-edge knob gives 50 - 4.5 = 45.5 and 60 - 4.5 =
        // 55.5, so 46 and 56.
        QPoint origin;
    } knobs[] = {{"frame_btn_move", {12, 12}}, {"frame_btn_rotate", {72, 12}}, {"frame_btn_resize_R", {74, 54}},
                 {"frame_btn_resize_L", {14, 54}}, {"frame_btn_resize", {46, 56}}};
    for (const auto &knob : knobs) {
        const QImage picture = namedimages::imageNamed(QString::fromLatin1(knob.name));
        int probed = 0;
        for (int y = 0; y < picture.height(); ++y) {
            for (int x = 0; x < picture.width(); ++x) {
                // Pixels that are not fully opaque mix with the white or the outline beneath and
                // can't be compared directly. Of the rest, one diagonal in three is enough.
                if (picture.pixelColor(x, y).alpha() < 255 || (x + y) % 3)
                    continue;
                QCOMPARE_COLOR(image.pixelColor(knob.origin + QPoint(x, y)), picture.pixelColor(x, y));
                ++probed;
            }
        }
        // Without this a missing or wholly transparent picture would pass with nothing compared.
        QVERIFY2(probed > 3, knob.name);
    }
}

// Two calls must give the same instance, and it must start with knobs off, no element and a null
// rectangle. It is released last, after the final read through shared.
void tst_BRDManipulator::sharedManipulator()
{
    BRDManipulator *shared = BRDManipulator::sharedManipulator();
    QCOMPARE(BRDManipulator::sharedManipulator(), shared);
    QVERIFY(!shared->showsKnobs());
    QVERIFY(!shared->attachedElement());
    QCOMPARE(shared->drawingRect(), QRectF());
    BRDManipulator::releaseManipulator();
}

QTEST_MAIN(tst_BRDManipulator)
#include "tst_BRDManipulator.moc"
