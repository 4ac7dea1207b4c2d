/*
 * Renders small designs and probes pixels to pin down how the renderer draws frames, masks, veils,
 * badges, cut areas and effects. Most tests build a page with coverSpread() and frame(), render it
 * with renderInView() or imageOfDesign() and compare colours at points worked out by hand; some
 * call the gfx functions directly on an image. Designs are measured in millimetres, and the usual
 * spread of 200 × 100 mm in an image of 400 × 200 gives two points per millimetre. The caching
 * system, the quality levels and the image pool are shared: cleanup() resets the first two after
 * each test, while the pool is emptied once at the end.
 */
#include "RendererTestSupport.h"

#include <QPainterPath>
#include <QPicture>
#include <QTransform>

#include <functional>
#include <thread>

#include "designer/BRDMaskElement.h"
#include "designer/BRDPageElement.h"
#include "designer/BRDPictureElement.h"
#include "designer/BREffect.h"
#include "helpers/LMLocalizedString.h"
#include "images/LMPlaceholderImage.h"
#include "model/product/BRProduct.h"
#include "model/product/BRProtocolData.h"
#include "platform/NotificationCenter.h"
#include "images/BRImageDataReader.h"
#include "renderer/BRRendererCachingSystem.h"
#include "renderer/LMNamedImages.h"
#include "renderer/RendererGraphics.h"
#include "support/TestSupport.h"

using namespace renderertest;

namespace {
// A cover spread of 200 × 100 mm whose one side holds content; covers are never squeezed.
BRDElementPtr coverSpread(const QString &content, QSizeF side = {200, 100})
{
    // The side is always centred at (100, 50) on the page, so another width grows or shrinks it on
    // both hands: 100 mm spans 50 to 150, 240 mm spans -20 to 220. The content goes in with the
    // last arg(), so that a percent sign in it is not taken for a place to fill.
    const QByteArray xml = QStringLiteral(R"(<page_def client_h_center="100" client_v_center="50" client_h_size="200" client_v_size="100">
<print_def client_h_center="100" client_v_center="50" client_h_size="%1" client_v_size="%2" tag="4">%3</print_def></page_def>)")
                               .arg(side.width()).arg(side.height()).arg(content).toUtf8();
    BRDElementPtr page = design(xml);
    std::dynamic_pointer_cast<BRDPageElement>(page)->setIsCover(true);
    return page;
}

// A 60 × 60 mm frame whose top-left corner lies at (20, 20) mm: (40, 40) points at scale 2.
QString frame(const QString &picture = {})
{
    // Without a path there is no file element at all, which makes the photo an empty one rather
    // than a missing picture.
    const QString file = picture.isEmpty() ? QString() : QStringLiteral("<file filename=\"%1\"/>").arg(picture);
    // The photo's centre counts from the frame's corner, not from the page's: (30, 30) with 60 ×
    // 60 mm fills the frame exactly.
    return QStringLiteral(R"(<picture_def client_h_center="50" client_v_center="50" client_h_size="60" client_v_size="60"><photo_def client_h_center="30" client_v_center="30" client_h_size="60" client_v_size="60">%1</photo_def></picture_def>)")
        .arg(file);
}

// Null when the design has no photo; the tests here use it on designs that have one.
BRDPhotoElementPtr firstPhoto(const BRDElementPtr &root)
{
    const QList<BRDPhotoElementPtr> photos = root->allPhotoElements();
    return photos.isEmpty() ? nullptr : photos.first();
}

std::shared_ptr<BRDPictureElement> firstFrame(const BRDElementPtr &root)
{
    // The frames sit on the side and not directly on the page, so the search has to go below the
    // page's own children.
    const BRDElementList frames = root->childrenWithType(BRDElement::PictureType, true);
    return frames.isEmpty() ? nullptr : std::dynamic_pointer_cast<BRDPictureElement>(frames.first());
}

// An effect that shows the picture as it gets it, counting its uses.
class PassingEffect : public BREffect
{
public:
    // Returning the picture unchanged keeps the expected colours simple, while the count tells how
    // often the renderer worked the effect out instead of skipping it.
    ExtentImage attachToImage(const ExtentImage &image, QRectF, bool) override
    {
        ++uses;
        return image;
    }
    int uses = 0;
};

// Levels of a percentage of the print resolution: a warning below 100, none above.
QList<LMQualityLevel> testLevels()
{
    return {LMQualityLevel(0.0f, QColor(Qt::red), QStringLiteral("Low quality")),
            LMQualityLevel(100.0f, QColor(), QStringLiteral("Good quality"))};
}

// Gives a product a print resolution, without which a photo's pixels could not be rated: 60 mm at
// 10 dots per mm want 600 pixels.
class FakeLabData : public BRProtocolData
{
public:
    int dotsPerMm() const override { return 10; }
};

// The left-most opaque column of a row of a picture.
int firstOpaqueColumn(const QImage &image, int row)
{
    // Only full opacity counts, since a half-covered edge pixel would be mixed with the field
    // below it and could not be compared with the picture's own colour.
    for (int x = 0; x < image.width(); ++x) {
        if (image.pixelColor(x, row).alpha() == 255)
            return x;
    }
    // A row without an opaque pixel; the caller must check for it before using the column in a
    // position.
    return -1;
}

bool isGrey(const QColor &colour)
{
    // Allows a difference of 6 between neighbouring channels for rounding. Black and white count
    // as grey as well, so callers also check the brightness.
    return qAbs(colour.red() - colour.green()) <= 6 && qAbs(colour.green() - colour.blue()) <= 6;
}

// A widget that paints what it is told, as the design view paints its design.
class PaintingWidget : public QWidget
{
public:
    // The callback is kept for as long as the widget lives, so whatever it captures by reference
    // has to outlive the widget.
    explicit PaintingWidget(std::function<void(QPainter &)> paint) : m_paint(std::move(paint)) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        // The painter is opened on the widget, which takes the renderer down another path than a
        // painter on a QImage.
        QPainter painter(this);
        m_paint(painter);
    }

private:
    std::function<void(QPainter &)> m_paint;
};

// 300 x 200 pixels, no two neighbours alike, so that a wrong pixel shows.
QImage everyPixelItsOwnColour()
{
    QImage colours(300, 200, QImage::Format_ARGB32_Premultiplied);
    // Blue changes with each step to the right or down. On the diagonal where x + y stays the
    // same, green still differs, as it falls by one with each row.
    for (int y = 0; y < colours.height(); ++y)
        for (int x = 0; x < colours.width(); ++x)
            colours.setPixel(x, y, qRgb(x * 255 / 300, 255 - y, (x + y) % 256));
    return colours;
}

} // namespace

class tst_BRRendererDrawing : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void cleanupTestCase();
    void emptyFrameInTheEditor();
    void emptyFrameInOtherModes();
    void missingPictureMarkedWhereTheCustomerEdits_data();
    void missingPictureMarkedWhereTheCustomerEdits();
    void previewSizeFollowsTheFrame_data();
    void previewSizeFollowsTheFrame();
    void dragPreviewIsTranslucent();
    void masksLieAboveTheTreeAndKnobsOnTop();
    void bindingImageOfTheFirstSideLeavesThePageUnpainted();
    void firstPageWithOnlyARightSide();
    void calendarsDrawSidesLower();
    void veilOutsideThePage();
    void automaticLayoutBadge_data();
    void automaticLayoutBadge();
    void clippingWithoutCutAreas();
    void cutAreaOverlayGreysTheTrim();
    void cutAreaOverlayGreysTheTrimOnAWidget();
    void desaturationFollowsThePath_data();
    void desaturationFollowsThePath();
    void overlayIsDrawnAsThePath_data();
    void overlayIsDrawnAsThePath();
    void overlayOnADeviceWithoutPixels();
    void whiteBitmapDrawsNothing();
    void qualityBadge_data();
    void qualityBadge();
    void effectsAreDrawnUprightAndHandedToTheCache();
    void effectsAreWorkedOutOnlyWhereTheyShow_data();
    void effectsAreWorkedOutOnlyWhereTheyShow();
    void visiblePartIsBroughtToTheFrameSize_data();
    void visiblePartIsBroughtToTheFrameSize();
    void imagesAreMadeOnWorkerThreads();

private:
    // A name used twice overwrites the earlier file, so each test takes its own, or the very same
    // picture as with halves.png.
    QString picture(const QString &name, const QImage &image) { return pooledPicture(m_pictures.path(), name, image); }
    // Takes the picture's name so that the two tests using it write separate files.
    BRDElementPtr trimmedRedSpread(const QString &pictureName);

    // Made in initTestCase(), before anything is rendered, and kept until the test object goes.
    std::unique_ptr<TemporaryHome> m_home;
    QTemporaryDir m_pictures;
};

void tst_BRRendererDrawing::initTestCase()
{
    m_home = std::make_unique<TemporaryHome>();
    // Several tests compare pixels with the named images. If these cannot be found, the run stops
    // here instead of failing later at some odd position.
    QVERIFY(!namedimages::imageNamed(QStringLiteral("gra_arrow")).isNull());
}

// Qt Test calls this after each data row too, so neither cached effects nor the levels set by
// qualityBadge() reach the next row.
void tst_BRRendererDrawing::cleanup()
{
    BRRendererCachingSystem::sharedCachingSystem()->resetForTests();
    LMQualityIndicator::setLevelsForTests(std::nullopt);
}

void tst_BRRendererDrawing::cleanupTestCase()
{
    // Done while the temporary folder still exists, so that no pooled picture outlives its file.
    BRImagePool::pool()->removeAllImagesForTests();
}

void tst_BRRendererDrawing::emptyFrameInTheEditor()
{
    // No picture is given, so the frame at 40 to 160 points holds an empty photo.
    const BRDElementPtr page = coverSpread(frame());
    BRRenderer renderer;
    FakeRendererView view;
    const QImage image = renderInView(renderer, page, view, QSize(400, 200));
    // The grey field fills the frame, with its darker outline and plus sign.
    QCOMPARE_COLOR(pixel(image, {100, 140}), LMPlaceholderImage::placeholderColor());
    // Both probes lie inside the frame, on its left edge and 5 points further in; the edge must be
    // clearly darker, not just different by rounding.
    QVERIFY(pixel(image, {40, 140}).red() < pixel(image, {45, 140}).red() - 10);
    // The plus sign crosses the frame's centre at (100, 100). That is why the plain field is
    // probed at y = 140, well below it.
    QVERIFY(pixel(image, {100, 100}).red() < LMPlaceholderImage::placeholderColor().red() - 10);
    // Ten points left of the frame the page must still be white, so the field does not spill over
    // its edge.
    QCOMPARE_COLOR(pixel(image, {30, 140}), QColor(Qt::white));
    // The arrow's tip lies 2 points in from the frame's corner.
    const QImage arrow = namedimages::imageNamed(QStringLiteral("gra_arrow"));
    // Any row through the arrow would do; row 8 lands at y = 42 + 8 = 50 in the rendering.
    const int row = 8;
    const int column = firstOpaqueColumn(arrow, row);
    QVERIFY(column >= 0);
    QCOMPARE_COLOR(pixel(image, QPointF(42 + column, 42 + row)), arrow.pixelColor(column, row));
    // The pixel just left of the arrow's edge must differ; otherwise an arrow shifted by one point
    // to the left could still pass.
    QVERIFY(pixel(image, QPointF(42 + column - 1, 42 + row)) != arrow.pixelColor(column, row));
}

void tst_BRRendererDrawing::emptyFrameInOtherModes()
{
    const BRDElementPtr page = coverSpread(frame());
    const QImage arrow = namedimages::imageNamed(QStringLiteral("gra_arrow"));
    const int column = firstOpaqueColumn(arrow, 8);
    {
        // A preview shows the placeholder without the arrow.
        BRRenderer renderer;
        renderer.setDrawsPreview(true);
        const QImage image = renderer.imageOfDesign(page, QSizeF(400, 200), nullptr);
        QCOMPARE_COLOR(pixel(image, {100, 140}), LMPlaceholderImage::placeholderColor());
        // This is where the editor shows the arrow's first opaque pixel, so the plain field colour
        // here proves the arrow absent.
        QCOMPARE_COLOR(pixel(image, QPointF(42 + column, 50)), LMPlaceholderImage::placeholderColor());
    }
    {
        // Layout mode insets the placeholder by 2 points.
        BRRenderer renderer;
        renderer.setDrawsLayout(true);
        const QImage image = renderer.imageOfDesign(page, QSizeF(400, 200), nullptr);
        // The frame starts at 40 and the inset field at 42, so 41 falls into the gap and shows the
        // page; the dark outline follows at 42.
        QCOMPARE_COLOR(pixel(image, {41, 140}), QColor(Qt::white));
        QVERIFY(pixel(image, {42, 140}).red() < 200);
        QCOMPARE_COLOR(pixel(image, {100, 140}), LMPlaceholderImage::placeholderColor());
    }
    {
        // Without empty elements nothing is drawn for it.
        BRRenderer renderer;
        renderer.setDrawsEmptyElements(false);
        FakeRendererView view;
        const QImage image = renderInView(renderer, page, view, QSize(400, 200));
        QCOMPARE_COLOR(pixel(image, {100, 140}), QColor(Qt::white));
        // The arrow is probed as well, since it is drawn apart from the grey field and could stay
        // behind alone.
        QCOMPARE_COLOR(pixel(image, QPointF(42 + column, 50)), QColor(Qt::white));
    }
}

void tst_BRRendererDrawing::missingPictureMarkedWhereTheCustomerEdits_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<bool>("marked");
    QTest::newRow("editing") << "editing" << true;
    QTest::newRow("preview") << "preview" << false;
    QTest::newRow("large preview") << "large preview" << false;
    QTest::newRow("printing") << "printing" << false;
}

void tst_BRRendererDrawing::missingPictureMarkedWhereTheCustomerEdits()
{
    QFETCH(QString, mode);
    QFETCH(bool, marked);
    // This file is never written, so the design names a picture that does not exist.
    const QString gone = m_pictures.path() + QStringLiteral("/gone.jpg");
    const BRDElementPtr page = coverSpread(frame(gone));
    QCOMPARE(firstPhoto(page)->imagePath(), gone);
    BRRenderer renderer;
    // The "editing" row matches none of the three names and so leaves each of these switches off.
    renderer.setDrawsPreview(mode == QLatin1String("preview"));
    renderer.setDrawsLargePreview(mode == QLatin1String("large preview"));
    renderer.setPrinting(mode == QLatin1String("printing"));
    FakeRendererView view;
    // On in every row, so that a missing tooltip comes from the drawing mode and not from the
    // view's setting.
    view.tooltips = true;
    const QImage image = renderInView(renderer, page, view, QSize(400, 200));
    // The warning sign's yellow in the middle of the frame (40 to 160 points).
    bool yellow = false;
    for (int y = 90; y <= 110 && !yellow; ++y)
        for (int x = 90; x <= 110 && !yellow; ++x) {
            // One strong yellow pixel in the square from 90 to 110 is enough, whatever the exact
            // shape of the sign. The low blue rules out white and grey, whose channels are nearly
            // equal.
            const QColor colour = pixel(image, QPointF(x, y));
            yellow = colour.red() > 180 && colour.green() > 100 && colour.blue() < 90;
        }
    QCOMPARE(yellow, marked);
    // The tooltip carries the full path in place of %@; in the other modes not even an empty text
    // may be recorded.
    QCOMPARE(view.tooltipTexts,
             marked ? QStringList{LMLocalizedString(QStringLiteral("Picture not found: %@"), gone)} : QStringList());
    if (marked) {
        QCOMPARE(view.tooltipRects.first(), QRectF(40, 40, 120, 120));
        // The sign lies on top of the usual field, so away from it the placeholder colour still
        // shows.
        QCOMPARE_COLOR(pixel(image, {100, 140}), LMPlaceholderImage::placeholderColor());
    }
}

void tst_BRRendererDrawing::previewSizeFollowsTheFrame_data()
{
    QTest::addColumn<double>("frameWidth");
    QTest::addColumn<int>("hint");
    // Frames in points at scale 1.
    QTest::newRow("400 × 300") << 400.0 << 400;
    // One point more than 400 is enough to ask for the next size: the row above needs 400, this
    // one already 1200.
    QTest::newRow("401 × 300") << 401.0 << 1200;
}

void tst_BRRendererDrawing::previewSizeFollowsTheFrame()
{
    QFETCH(double, frameWidth);
    QFETCH(int, hint);
    // Only the smallest previews are there, so the request shows in the load that follows.
    const QString path = m_pictures.path() + QStringLiteral("/hint%1.png").arg(hint);
    // The name carries the hint, so each row has its own file and pool entry. With a shared one,
    // larger previews loaded for the first row could leave the second nothing to ask for.
    QVERIFY(twoColourPicture(QSize(1600, 1200)).save(path));
    BRImagePool::pool()->imageForPath(path)->setImage(BRImage::Slot::Mid,
                                                      QVariantMap{{QStringLiteral("image"), twoColourPicture(QSize(180, 135))}});
    // The page's 500 × 400 mm fill an image of 500 × 400, so one millimetre is one point. A centre
    // at half the frame's width puts its left edge at 0, from which the redraw rectangle checked
    // below follows.
    const BRDElementPtr page = design(QStringLiteral(R"(<page_def client_h_center="250" client_v_center="200" client_h_size="500" client_v_size="400">
<picture_def client_h_center="%1" client_v_center="150" client_h_size="%2" client_v_size="300"><photo_def client_h_center="%1" client_v_center="150" client_h_size="%2" client_v_size="300"><file filename="%3"/></photo_def></picture_def></page_def>)")
                                          .arg(frameWidth / 2).arg(frameWidth).arg(path).toUtf8());
    QVariantMap request;
    QObject context;
    // Registered before rendering, because the load that the drawing starts may finish at any time
    // after it. The notification carries the renderer's own request inside its user info.
    NotificationCenter::defaultCenter()->addObserver(&context, BRImageLoadedNotification, [&](const Notification &note) {
        request = note.userInfo.value(QStringLiteral("userInfo")).toMap();
    });
    BRRenderer renderer;
    FakeRendererView view;
    renderInView(renderer, page, view, QSize(500, 400));
    // Keeps the event loop running until the notification arrives, for at most 20 seconds.
    QTRY_VERIFY_WITH_TIMEOUT(!request.isEmpty(), 20000);
    QCOMPARE(request.value(QStringLiteral("neededSizeHint")).toInt(), hint);
    QCOMPARE(request.value(QStringLiteral("redrawRect")).toRectF(), QRectF(0, 0, frameWidth, 300));
    QCOMPARE(request.value(QStringLiteral("sender")), view.imageRequestSender());
}

void tst_BRRendererDrawing::dragPreviewIsTranslucent()
{
    const QImage red = solidPicture(QSize(300, 300), Qt::red);
    const BRDElementPtr page = coverSpread(frame(picture(QStringLiteral("red.png"), red)));
    BRRenderer renderer;
    FakeRendererView view;
    QCOMPARE_COLOR(pixel(renderInView(renderer, page, view, QSize(400, 200)), {100, 100}), QColor(255, 0, 0));
    firstPhoto(page)->setPreview(true);
    // Green and blue of 140 are the white page showing through at 140 / 255, about 55 percent,
    // which leaves the photo some 45 percent. The rendering before it showed the same photo in
    // full red.
    QCOMPARE_COLOR(pixel(renderInView(renderer, page, view, QSize(400, 200)), {100, 100}), QColor(255, 140, 140));
}

void tst_BRRendererDrawing::masksLieAboveTheTreeAndKnobsOnTop()
{
    const QImage red = solidPicture(QSize(300, 300), Qt::red);
    const QImage blue = solidPicture(QSize(300, 300), Qt::blue);
    const BRDElementPtr page = coverSpread(frame(picture(QStringLiteral("under.png"), red)));
    const BRDElementPtr side = page->childAtIndex(0);
    auto mask = BRDMaskElement::create();
    mask->setCenter(QPointF(50, 50));
    mask->setSize(QSizeF(100, 100));
    mask->setImagePath(picture(QStringLiteral("mask.png"), blue), false);
    // Index 0 puts the mask below both frames in the tree and moves the first frame to index 1,
    // where the knobs are attached to it below.
    side->insertChild(mask, 0);
    // A frame above the mask in the tree still lies below it in the drawing.
    side->addChild(design(frame(picture(QStringLiteral("over.png"), red)).toUtf8()));
    RecordingManipulator knobs;
    knobs.attached = side->childAtIndex(1).get();
    FakeRendererView view;
    view.knobFrame = &knobs;
    // Limits the movable types to frames, the type of the element the knobs belong to.
    view.mask = BRDElement::PictureType;
    BRRenderer renderer;
    const QImage image = renderInView(renderer, page, view, QSize(400, 200));
    // The whole list is compared, so the order counts: both transforms first, then the rectangle,
    // then the drawing that depends on it. The flags say knobs shown, advanced ones off.
    QCOMPARE(knobs.calls, (QStringList{"setTransform", "setPrintTransform", "setDrawingRect", "drawWithKnobs 1 0"}));
    QCOMPARE(knobs.drawingRect, QRectF(40, 40, 120, 120));
    // The knob frame paints its rectangle green, above the mask's blue.
    QCOMPARE_COLOR(pixel(image, {100, 100}), QColor(Qt::green));
    QCOMPARE_COLOR(pixel(image, {300, 100}), QColor(Qt::blue));
    // The Option key asks for the advanced knobs of a frame.
    view.alternate = true;
    // Without this an entry of the first rendering could be taken for one of the second.
    knobs.calls.clear();
    renderInView(renderer, page, view, QSize(400, 200));
    QCOMPARE(knobs.calls.last(), QStringLiteral("drawWithKnobs 1 1"));
}

void tst_BRRendererDrawing::bindingImageOfTheFirstSideLeavesThePageUnpainted()
{
    // Two sides of 100 mm lie next to each other: tag 1 covers 0 to 200 points, tag 2 covers 200
    // to 400.
    const BRDElementPtr page = design(R"(<page_def client_h_center="100" client_v_center="50" client_h_size="200" client_v_size="100">
<print_def client_h_center="50" client_v_center="50" client_h_size="100" client_v_size="100" tag="1"/>
<print_def client_h_center="150" client_v_center="50" client_h_size="100" client_v_size="100" tag="2"/></page_def>)");
    BRRenderer renderer;
    FakeRendererView view;
    QImage image = renderInView(renderer, page, view, QSize(400, 200));
    // The control case: without a binding image the right side is painted white.
    QCOMPARE_COLOR(pixel(image, {300, 100}), QColor(Qt::white));
    view.bindingFor = {page->childAtIndex(0).get()};
    image = renderInView(renderer, page, view, QSize(400, 200));
    QCOMPARE_COLOR(pixel(image, {100, 100}), view.bindingColor);
    // Only the first side has a binding image, yet the second stays as transparent as the image
    // began, since the page itself is not painted either.
    QCOMPARE(pixel(image, {300, 100}).alpha(), 0);
}

void tst_BRRendererDrawing::firstPageWithOnlyARightSide()
{
    // The left half of the page has no side; the only one starts at 100 mm, which is 200 points.
    const BRDElementPtr page = design(R"(<page_def client_h_center="100" client_v_center="50" client_h_size="200" client_v_size="100">
<print_def client_h_center="150" client_v_center="50" client_h_size="100" client_v_size="100" tag="2"/></page_def>)");
    BRRenderer editing;
    QImage image = editing.imageOfDesign(page, QSizeF(400, 200), nullptr);
    // While editing, the place of the missing left side stays transparent; the preview below fills
    // it with a grey of 204 instead.
    QCOMPARE(pixel(image, {100, 100}).alpha(), 0);
    QCOMPARE_COLOR(pixel(image, {300, 100}), QColor(Qt::white));
    BRRenderer preview;
    preview.setDrawsPreview(true);
    image = preview.imageOfDesign(page, QSizeF(400, 200), nullptr);
    QCOMPARE_COLOR(pixel(image, {100, 100}), QColor(204, 204, 204));
    QCOMPARE_COLOR(pixel(image, {300, 100}), QColor(Qt::white));
}

void tst_BRRendererDrawing::calendarsDrawSidesLower()
{
    // The cover's side is framed black; its top line shows where it was drawn.
    const BRDElementPtr page = coverSpread({});
    for (bool calendar : {false, true}) {
        BRRenderer renderer;
        renderer.setRendersCalendars(calendar);
        const QImage image = renderer.imageOfDesign(page, QSizeF(400, 200), nullptr);
        // The two probes swap their colours: the black line lies in row 0 without calendars and in
        // row 5 with them. One probe alone could not tell a moved line from a missing one.
        QCOMPARE_COLOR(pixel(image, {200, 0}), calendar ? QColor(Qt::white) : QColor(Qt::black));
        QCOMPARE_COLOR(pixel(image, {200, 5}), calendar ? QColor(Qt::black) : QColor(Qt::white));
    }
}

void tst_BRRendererDrawing::veilOutsideThePage()
{
    // A side 20 mm wider than its page on either hand, at scale 2 in a box of 480 points.
    const BRDElementPtr page = coverSpread({}, QSizeF(240, 100));
    for (bool calendar : {false, true}) {
        BRRenderer renderer;
        renderer.setDrawsPreview(true);
        renderer.setRendersCalendars(calendar);
        // The 240 mm of the side fill 480 points. The page begins 20 mm in, at 40 points, and ends
        // at 440, so 20 and 460 lie outside it and 240 in its middle.
        const QImage image = renderer.imageOfDesign(page, QSizeF(480, 200), nullptr);
        const QColor veiled(214, 214, 214);
        QCOMPARE_COLOR(pixel(image, {20, 100}), calendar ? QColor(Qt::white) : veiled);
        QCOMPARE_COLOR(pixel(image, {460, 100}), calendar ? QColor(Qt::white) : veiled);
        QCOMPARE_COLOR(pixel(image, {240, 100}), QColor(Qt::white));
    }
}

void tst_BRRendererDrawing::automaticLayoutBadge_data()
{
    QTest::addColumn<bool>("automatic");
    QTest::addColumn<bool>("preview");
    QTest::addColumn<QString>("content");
    QTest::addColumn<bool>("badge");
    // Each later row changes one condition of this one, so a failing row names the condition that
    // no longer holds the badge back.
    QTest::newRow("empty side in automatic layout") << true << false << QString() << true;
    QTest::newRow("automatic layout off") << false << false << QString() << false;
    QTest::newRow("side with a frame") << true << false << frame() << false;
    QTest::newRow("preview") << true << true << QString() << false;
}

void tst_BRRendererDrawing::automaticLayoutBadge()
{
    QFETCH(bool, automatic);
    QFETCH(bool, preview);
    QFETCH(QString, content);
    QFETCH(bool, badge);
    const BRDElementPtr page = coverSpread(content);
    BRRenderer renderer;
    renderer.setDrawsPreview(preview);
    FakeRendererView view;
    view.quillet = automatic;
    // imageOfDesign() takes no view, so in the preview row the renderer can learn of the automatic
    // layout only through this one.
    renderer.setView(&view);
    // At scale 3 the side is 600 × 300 points; the picture's blue disc is centred at (30, 30) in it.
    const QImage image = preview ? renderer.imageOfDesign(page, QSizeF(600, 300), nullptr)
                                 : renderInView(renderer, page, view, QSize(600, 300));
    const QImage info = namedimages::imageNamed(QStringLiteral("zarnpage_info"));
    // The badge is centred at (300, 150) in its own size, so its top-left corner lies half its
    // width and height before that. The probe is its pixel (20, 30), ten pixels left of the disc's
    // centre.
    const QPointF disc(300 - info.width() / 2 + 20, 150 - info.height() / 2 + 30);
    // Compares two truth values, so a badge that appears where none belongs fails just like a
    // missing one.
    QCOMPARE(near(pixel(image, disc), info.pixelColor(20, 30)), badge);
}

void tst_BRRendererDrawing::clippingWithoutCutAreas()
{
    const QImage red = solidPicture(QSize(400, 200), Qt::red);
    // A frame from 60 to 140 mm on a side that ends at 100 mm.
    const BRDElementPtr page = coverSpread(QStringLiteral(R"(<picture_def client_h_center="100" client_v_center="50" client_h_size="80" client_v_size="40"><photo_def client_h_center="40" client_v_center="20" client_h_size="80" client_v_size="40"><file filename="%1"/></photo_def></picture_def>)")
                                               .arg(picture(QStringLiteral("wide.png"), red)),
                                           QSizeF(100, 100));
    BRRenderer renderer;
    // The design has no cut area, so the side's own edge has to serve as the clip.
    renderer.setClipsToCutAreas(true);
    FakeRendererView view;
    const QImage image = renderInView(renderer, page, view, QSize(400, 200));
    // The side lies at 100 to 300 points.
    QCOMPARE_COLOR(pixel(image, {250, 100}), QColor(Qt::red));
    // The frame starts at 110 mm on the page and would reach from 220 to 380 points. The probe at
    // 320 is inside the frame but past the side's end at 300.
    QCOMPARE_COLOR(pixel(image, {320, 100}), QColor(Qt::white));
}

// A red picture over the whole front side, whose cut area trims 20 mm at each side.
BRDElementPtr tst_BRRendererDrawing::trimmedRedSpread(const QString &pictureName)
{
    const QImage red = solidPicture(QSize(400, 200), Qt::red);
    // The cut area spans 20 to 180 mm across and 20 to 80 mm down, which is 40 to 360 and 40 to
    // 160 points. So (10, 100) lies in the trim and (200, 100) inside the cut.
    return coverSpread(QStringLiteral(R"(<picture_def client_h_center="100" client_v_center="50" client_h_size="200" client_v_size="100"><photo_def client_h_center="100" client_v_center="50" client_h_size="200" client_v_size="100"><file filename="%1"/></photo_def></picture_def>
<cut_area type="cover_front" client_h_center="100" client_v_center="50" client_h_size="160" client_v_size="60"/>)")
                           .arg(picture(pictureName, red)));
}

void tst_BRRendererDrawing::cutAreaOverlayGreysTheTrim()
{
    const BRDElementPtr page = trimmedRedSpread(QStringLiteral("trimmed.png"));
    BRRenderer renderer;
    // Clear tints leave the greying alone to be seen.
    renderer.setCutAreaFillColor(Qt::transparent);
    renderer.setCutAreaBorderColor(Qt::transparent);
    FakeRendererView view;
    QImage image = renderInView(renderer, page, view, QSize(400, 200));
    QCOMPARE_COLOR(pixel(image, {200, 100}), QColor(Qt::red));
    QVERIFY(isGrey(pixel(image, {10, 100})));
    // White would pass for grey too, so the brightness is checked as well. Pure red weighted as in
    // desaturationFollowsThePath() gives 255 * 11 / 32 = 87.
    QVERIFY(pixel(image, {10, 100}).red() < 200);
    // The edition's tint covers the trim.
    renderer.setCutAreaFillColor(QColor(0, 0, 255, 128));
    image = renderInView(renderer, page, view, QSize(400, 200));
    // Half-opaque blue over a grey of 87 gives a blue of about 171 and a red of about 43, well
    // beyond the margin of 40.
    QVERIFY(pixel(image, {10, 100}).blue() > pixel(image, {10, 100}).red() + 40);
    QCOMPARE_COLOR(pixel(image, {200, 100}), QColor(Qt::red));
    // Large previews show no overlay.
    renderer.setDrawsLargePreview(true);
    image = renderer.imageOfDesign(page, QSizeF(400, 200), nullptr);
    // The tint is still set on this renderer, yet the trim shows the plain picture.
    QCOMPARE_COLOR(pixel(image, {10, 100}), QColor(Qt::red));
}

// The design view draws on a widget, not an image: its trim turns grey as well.
void tst_BRRendererDrawing::cutAreaOverlayGreysTheTrimOnAWidget()
{
    const BRDElementPtr page = trimmedRedSpread(QStringLiteral("trimmed-on-widget.png"));
    BRRenderer renderer;
    renderer.setCutAreaFillColor(Qt::transparent);
    renderer.setCutAreaBorderColor(Qt::transparent);
    FakeRendererView view;
    // renderInView() is not used here, so the bounds have to be set by hand to the widget's size.
    view.viewBounds = QRectF(0, 0, 400, 200);
    // The callback refers to the page, the renderer and the view; the widget is declared after
    // them and so goes before them.
    PaintingWidget widget([&](QPainter &painter) { renderer.renderDesign(page, &view, QRectF(), painter); });
    widget.resize(400, 200);
    // Paints the widget without showing it. The probes count on one pixel per point, as a higher
    // pixel ratio would give a larger image.
    const QImage image = widget.grab().toImage();
    QCOMPARE_COLOR(pixel(image, {200, 100}), QColor(Qt::red));
    QVERIFY2(isGrey(pixel(image, {10, 100})), qPrintable(pixel(image, {10, 100}).name()));
    QVERIFY(pixel(image, {10, 100}).red() < 200);
}

void tst_BRRendererDrawing::desaturationFollowsThePath_data()
{
    QTest::addColumn<QPainterPath>("path");
    QTest::addColumn<QTransform>("transform");
    // The trim of a page: a frame whose edges fall between pixels.
    QPainterPath frame;
    frame.addRect(QRectF(20.3, 10.6, 250.4, 170.2));
    frame.addRect(QRectF(45.5, 30.25, 190.7, 120.5));
    // With the odd-even rule the inner rectangle becomes a hole, so only the band between the two
    // is filled.
    frame.setFillRule(Qt::OddEvenFill);
    QTest::newRow("frame") << frame << QTransform();
    // The scaling acts first and the shift second: the left edge at 20.3 goes to 20.3 * 0.75 +
    // 13.5 = 28.725, again between two pixels.
    QTest::newRow("frame, scaled and moved") << frame << QTransform::fromScale(0.75, 1.1) * QTransform::fromTranslate(13.5, -4.2);
    // A spread: two trims side by side, the rows cut into four runs.
    QPainterPath spread = frame;
    // This rectangle lies within the hole, where a third nested outline makes the area filled
    // again under the odd-even rule.
    spread.addRect(QRectF(150, 60, 30, 20));
    QTest::newRow("frame with an island") << spread << QTransform();
    // Every row its own runs: read as one piece.
    QPainterPath ellipse;
    ellipse.addEllipse(QRectF(30.5, 15.5, 220, 160));
    QTest::newRow("ellipse") << ellipse << QTransform();
    // A slight turn lets the long edges cross many rows and columns, each pixel on them covered to
    // another degree.
    QTest::newRow("rotated frame") << frame << QTransform().rotate(7);
    // Zoomed in: the trim reaches far beyond what is painted on.
    QTest::newRow("frame, zoomed in") << frame << QTransform::fromScale(9, 9) * QTransform::fromTranslate(-300, -150);
}

// Pixels under the path turn grey as far as they are covered, and none
// beside it changes, however the path is cut into pieces to be read.
void tst_BRRendererDrawing::desaturationFollowsThePath()
{
    QFETCH(QPainterPath, path);
    QFETCH(QTransform, transform);
    const QImage colours = everyPixelItsOwnColour();
    // The copy shares its pixels only until it is painted on, so colours keeps the original for
    // the comparison.
    QImage image = colours;
    {
        // The block ends the painter before the pixels are read.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setTransform(transform);
        gfx::desaturatePath(painter, path);
    }
    // A reference made by Qt alone: opaque black filled into an alpha-only image leaves in each
    // pixel how far the path covers it, from 0 to 255.
    QImage coverage(colours.size(), QImage::Format_Alpha8);
    // A new QImage holds undefined pixels, which would count as coverage.
    coverage.fill(0);
    {
        QPainter painter(&coverage);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(transform.map(path), Qt::black);
    }
    int greyed = 0;
    for (int y = 0; y < colours.height(); ++y) {
        for (int x = 0; x < colours.width(); ++x) {
            const QRgb before = colours.pixel(x, y);
            const QRgb after = image.pixel(x, y);
            const int a = coverage.constScanLine(y)[x];
            // The same weights as Qt's qGray(), with green counting most and blue least.
            const int grey = (qRed(before) * 11 + qGreen(before) * 16 + qBlue(before) * 5) / 32;
            // Mixes channel and grey by the coverage: 0 keeps the channel, 255 gives the grey. A
            // channel of 200 with a grey of 100 and a coverage of 51 gives 200 - 100 * 51 / 255 =
            // 180.
            const auto expected = [&](int channel) { return channel + (grey - channel) * a / 255; };
            // Two steps per channel are left for rounding, which is far less than a wrong
            // neighbour or a pixel greyed twice at a seam would need in most places.
            const bool near = qAbs(qRed(after) - expected(qRed(before))) <= 2
                && qAbs(qGreen(after) - expected(qGreen(before))) <= 2
                && qAbs(qBlue(after) - expected(qBlue(before))) <= 2;
            if (!near)
                QFAIL(qPrintable(QStringLiteral("pixel %1,%2 covered %3: %4 from %5")
                                     .arg(x).arg(y).arg(a)
                                     .arg(QColor(after).name(), QColor(before).name())));
            // Adds one for each fully covered pixel.
            greyed += a == 255;
        }
    }
    // If the path missed the image, every pixel would rightly be unchanged and the loop would
    // prove nothing.
    QVERIFY(greyed > 1000);
}

void tst_BRRendererDrawing::overlayIsDrawnAsThePath_data()
{
    QTest::addColumn<QTransform>("transform");
    QTest::addColumn<QRect>("clip");
    // A null rectangle stands for no clip at all, as paint() in the test checks.
    QTest::newRow("as it is") << QTransform() << QRect();
    QTest::newRow("scaled and moved") << QTransform::fromScale(0.75, 1.1) * QTransform::fromTranslate(13.5, -4.2)
                                      << QRect();
    // Zoomed in, the border is several pixels wide.
    QTest::newRow("zoomed in") << QTransform::fromScale(6, 6) * QTransform::fromTranslate(-100, -40) << QRect();
    QTest::newRow("clipped") << QTransform() << QRect(30, 20, 120, 90);
}

// The trim's tint and border, drawn with its greying a few rows at a time,
// are what drawing the path over the grey draws, and nothing beside them.
void tst_BRRendererDrawing::overlayIsDrawnAsThePath()
{
    QFETCH(QTransform, transform);
    QFETCH(QRect, clip);
    QPainterPath trim;
    trim.addRect(QRectF(20.3, 10.6, 250.4, 170.2));
    trim.addRect(QRectF(45.5, 30.25, 90.7, 120.5));
    trim.addRect(QRectF(150.2, 30.25, 90.7, 120.5));
    // The two inner rectangles become holes, while the strip between them, from 136.2 to 150.2,
    // stays filled and belongs to both trims.
    trim.setFillRule(Qt::OddEvenFill);
    const QColor tint(0, 0, 255, 90);
    // The pen's width grows with the transform: one unit becomes six pixels in the row that scales
    // by 6.
    const QPen border(QColor(255, 0, 0, 200), 1.0);
    const QImage colours = everyPixelItsOwnColour();
    const auto paint = [&](QImage &image, const std::function<void(QPainter &)> &draw) {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        // Set before the transform, so the clip rectangle counts in image pixels.
        if (!clip.isNull())
            painter.setClipRect(clip);
        painter.setTransform(transform);
        draw(painter);
    };
    QImage expected = colours;
    // The reference takes two steps, greying first and the path drawn over it; the call under test
    // below does both at once.
    paint(expected, [&](QPainter &painter) {
        gfx::desaturatePath(painter, trim);
        painter.setBrush(tint);
        painter.setPen(border);
        painter.drawPath(trim);
    });
    QImage drawn = colours;
    paint(drawn, [&](QPainter &painter) { gfx::desaturatePath(painter, trim, tint, border); });
    // Two images left untouched would match each other as well, so the overlay must have changed
    // something.
    QVERIFY(drawn != colours);
    // A thin border's line cut by a band may shade its end pixel a step apart.
    const auto near = [](QRgb a, QRgb b) {
        return qAbs(qRed(a) - qRed(b)) <= 3 && qAbs(qGreen(a) - qGreen(b)) <= 3 && qAbs(qBlue(a) - qBlue(b)) <= 3
            && qAbs(qAlpha(a) - qAlpha(b)) <= 3;
    };
    for (int y = 0; y < drawn.height(); ++y)
        for (int x = 0; x < drawn.width(); ++x)
            if (!near(drawn.pixel(x, y), expected.pixel(x, y)))
                QFAIL(qPrintable(QStringLiteral("pixel %1,%2: %3 where drawing the path gives %4")
                                     .arg(x).arg(y).arg(QColor(drawn.pixel(x, y)).name(QColor::HexArgb),
                                                        QColor(expected.pixel(x, y)).name(QColor::HexArgb))));
}

// A device without pixels of its own (a PDF, a printer) gets the tint and the
// border all the same.
void tst_BRRendererDrawing::overlayOnADeviceWithoutPixels()
{
    QPainterPath trim;
    trim.addRect(QRectF(10.5, 10.5, 100, 80));
    trim.addRect(QRectF(30, 30, 40, 30));
    trim.setFillRule(Qt::OddEvenFill);
    const QColor tint(0, 0, 255, 90);
    const QPen border(Qt::red, 1.0);
    // A QPicture stores drawing commands and has no pixels that could be read and turned grey.
    QPicture recorded;
    {
        QPainter painter(&recorded);
        gfx::desaturatePath(painter, trim, tint, border);
    }
    QImage played(130, 110, QImage::Format_ARGB32_Premultiplied);
    // White stays white when it loses its saturation, so the tint and the border alone decide the
    // comparison.
    played.fill(Qt::white);
    QImage expected = played;
    {
        QPainter painter(&played);
        painter.drawPicture(0, 0, recorded);
    }
    {
        QPainter painter(&expected);
        painter.setBrush(tint);
        painter.setPen(border);
        painter.drawPath(trim);
    }
    // Compared without a tolerance: playing back the recording must give exactly what drawing the
    // path gives.
    QCOMPARE(played, expected);
}

void tst_BRRendererDrawing::whiteBitmapDrawsNothing()
{
    const QImage red = solidPicture(QSize(300, 300), Qt::red);
    const BRDElementPtr page = coverSpread(frame(picture(QStringLiteral("white-standin.png"), red)));
    BRRenderer renderer;
    FakeRendererView view;
    // Shows that the picture is drawn at first, so the white that follows comes from the new path
    // alone.
    QCOMPARE_COLOR(pixel(renderInView(renderer, page, view, QSize(400, 200)), {100, 100}), QColor(Qt::red));
    firstPhoto(page)->setImagePathForStorage(QStringLiteral("{Data}\\Backgrounds\\White.bmp"));
    QCOMPARE_COLOR(pixel(renderInView(renderer, page, view, QSize(400, 200)), {100, 100}), QColor(Qt::white));
}

void tst_BRRendererDrawing::qualityBadge_data()
{
    // Of the 600 pixels wanted, 100 are about 17 percent and fall to the low level of
    // testLevels(); 900 are 150 percent and reach the good one.
    QTest::addColumn<int>("pixels");
    QTest::addColumn<bool>("warning");
    // A 60 mm frame at 10 dots per mm wants 600 pixels.
    QTest::newRow("too small") << 100 << true;
    QTest::newRow("good") << 900 << false;
}

void tst_BRRendererDrawing::qualityBadge()
{
    QFETCH(int, pixels);
    QFETCH(bool, warning);
    LMQualityIndicator::setLevelsForTests(testLevels());
    const QImage red = solidPicture(QSize(pixels, pixels), Qt::red);
    const BRDElementPtr page = coverSpread(frame(picture(QStringLiteral("rated%1.png").arg(pixels), red)));
    const BRProductPtr product = BRProduct::create();
    product->setProtocolData(std::make_shared<FakeLabData>());
    BRRenderer renderer;
    renderer.setDrawsQualityIndicator(true);
    FakeRendererView view;
    view.tooltips = true;
    renderer.setView(&view);
    // Drawn before the picture's size is known: no badge, and the size is
    // read on the worker rather than while drawing.
    const QImage early = renderer.imageOfDesign(page, QSizeF(400, 200), product);
    // This point lies within the badge's later place, so plain red proves that nothing was drawn
    // there yet.
    QCOMPARE_COLOR(pixel(early, {46, 52}), QColor(Qt::red));
    QVERIFY(view.tooltipTexts.isEmpty());
    // Waits until the reader has the picture's size, so that the second rendering can rate it.
    BRImageDataReader::sharedReader()->waitUntilIdleForTests();
    const QImage image = renderer.imageOfDesign(page, QSizeF(400, 200), product);
    // The badge square starts 2 mm (4 points) in from the frame's corner at (40, 40).
    const QColor badge = pixel(image, {46, 52});
    // The picture is pure red, so a green above 120 can come only from the badge.
    QCOMPARE(badge.green() > 120, warning);
    // The badge covers 44 to 54 points, so (60, 60) must show the picture again.
    QCOMPARE_COLOR(pixel(image, {60, 60}), QColor(Qt::red));
    QCOMPARE(view.tooltipTexts, warning ? QStringList{"Low quality"} : QStringList{});
    if (warning)
        QCOMPARE(view.tooltipRects.first(), QRectF(44, 44, 10, 10));
    // Without a product nothing is rated.
    view.tooltipTexts.clear();
    const QImage unrated = renderer.imageOfDesign(page, QSizeF(400, 200), nullptr);
    QCOMPARE_COLOR(pixel(unrated, {46, 52}), QColor(Qt::red));
}

void tst_BRRendererDrawing::effectsAreDrawnUprightAndHandedToTheCache()
{
    const BRDElementPtr page = coverSpread(frame(picture(QStringLiteral("halves.png"), twoColourPicture(QSize(300, 300)))));
    auto effect = std::make_shared<PassingEffect>();
    effect->setName(QStringLiteral("passing"));
    firstFrame(page)->setEffects({effect});
    BRRendererCachingSystem *cache = BRRendererCachingSystem::sharedCachingSystem();
    for (bool large : {false, true}) {
        // Emptied for each pass, so the queue count belongs to this rendering alone and no
        // finished entry can stand in for the effect.
        cache->resetForTests();
        BRRenderer renderer;
        renderer.setDrawsLargePreview(large);
        const QImage image = renderer.imageOfDesign(page, QSizeF(400, 200), nullptr);
        // The frame's upper half is red and its lower half blue; a picture turned upside down by
        // the effect would swap the two probes.
        QCOMPARE_COLOR(pixel(image, {100, 60}), QColor(Qt::red));
        QCOMPARE_COLOR(pixel(image, {100, 140}), QColor(Qt::blue));
        // Only the ordinary rendering hands its effects to the cache; the large preview leaves the
        // queue empty.
        QCOMPARE(cache->numberOfQueuedItems(), large ? 0 : 1);
        // The effect learns the scale of the drawing: 400 points for 200 mm.
        QCOMPARE(effect->scalingFactor(), 2.0);
    }
    // One use for each of the two renderings, neither answered from the cache.
    QCOMPARE(effect->uses, 2);
}

void tst_BRRendererDrawing::effectsAreWorkedOutOnlyWhereTheyShow_data()
{
    // The frame covers (40, 40) to (160, 160) points; its picture is red above.
    QTest::addColumn<QRectF>("drawing");
    QTest::addColumn<int>("uses");
    QTest::newRow("everything") << QRectF() << 1;
    // Reaches from 150 to 180 across and 30 to 60 down, so it shares only the corner from (150,
    // 40) to (160, 60) with the frame.
    QTest::newRow("over the frame's corner") << QRectF(150, 30, 30, 30) << 1;
    QTest::newRow("beside the frame") << QRectF(300, 20, 40, 40) << 0;
}

void tst_BRRendererDrawing::effectsAreWorkedOutOnlyWhereTheyShow()
{
    QFETCH(QRectF, drawing);
    QFETCH(int, uses);
    const BRDElementPtr page = coverSpread(frame(picture(QStringLiteral("halves.png"), twoColourPicture(QSize(300, 300)))));
    auto effect = std::make_shared<PassingEffect>();
    effect->setName(QStringLiteral("passing"));
    firstFrame(page)->setEffects({effect});
    BRRendererCachingSystem *cache = BRRendererCachingSystem::sharedCachingSystem();
    cache->resetForTests();
    BRRenderer renderer;
    const QImage image = renderer.imageOfDesign(page, QSizeF(400, 200), drawing, nullptr, 2.0f);
    QCOMPARE(effect->uses, uses);
    // The queue follows the work: an effect that was not worked out is not handed to the cache
    // either.
    QCOMPARE(cache->numberOfQueuedItems(), uses);
    // The probe at (155, 55) lies in the frame and in the corner's drawing rectangle. It counts
    // from the design's corner, whatever part is drawn.
    if (uses > 0)
        QCOMPARE_COLOR(pixel(image, {155, 55}), QColor(Qt::red));
}

void tst_BRRendererDrawing::visiblePartIsBroughtToTheFrameSize_data()
{
    // The picture: red above, blue below, 300 x 300, in its own RGB format.
    QTest::addColumn<QRectF>("part");
    QTest::addColumn<QSizeF>("size");
    QTest::addColumn<QColor>("top");
    QTest::addColumn<QColor>("bottom");
    QTest::newRow("lower half, enlarged") << QRectF(0, 150, 300, 150) << QSizeF(400, 250) << QColor(Qt::blue)
                                          << QColor(Qt::blue);
    QTest::newRow("upper half, shrunk, fractional size") << QRectF(0, 0, 300, 150) << QSizeF(99.5, 50.3)
                                                         << QColor(Qt::red) << QColor(Qt::red);
    QTest::newRow("whole picture") << QRectF(0, 0, 300, 300) << QSizeF(120, 120) << QColor(Qt::red)
                                   << QColor(Qt::blue);
    // An empty part means that no cropping is wanted, so both colours must show.
    QTest::newRow("nothing visible: the whole picture") << QRectF() << QSizeF(60, 60) << QColor(Qt::red)
                                                        << QColor(Qt::blue);
    QTest::newRow("part at its own size") << QRectF(0, 150, 300, 150) << QSizeF(300, 150) << QColor(Qt::blue)
                                          << QColor(Qt::blue);
}

void tst_BRRendererDrawing::visiblePartIsBroughtToTheFrameSize()
{
    QFETCH(QRectF, part);
    QFETCH(QSizeF, size);
    QFETCH(QColor, top);
    QFETCH(QColor, bottom);
    const QImage picture = twoColourPicture(QSize(300, 300)).convertToFormat(QImage::Format_RGB32);
    const ExtentImage result =
        gfx::visiblePartAtSize(ExtentImage{picture, QRectF(0, 0, 300, 300)}, part, size);
    // The extent starts at (0, 0) even for a part cut from the lower half, and it keeps a
    // fractional size.
    QCOMPARE(result.extent, QRectF(QPointF(0, 0), size));
    // Pixels come whole, so the size is rounded up: 99.5 × 50.3 needs an image of 100 × 51.
    QCOMPARE(result.image.size(), QSize(int(std::ceil(size.width())), int(std::ceil(size.height()))));
    // The format changes from RGB32 in each row, even where the part already has the wanted size
    // and needs no scaling.
    QCOMPARE(result.image.format(), QImage::Format_ARGB32_Premultiplied);
    // The probes stay two or three pixels away from the upper and lower edges, where smoothing or
    // a fractional size could mix colours.
    QCOMPARE_COLOR(pixel(result.image, {size.width() / 2, 2}), top);
    QCOMPARE_COLOR(pixel(result.image, {size.width() / 2, size.height() - 3}), bottom);
}

void tst_BRRendererDrawing::imagesAreMadeOnWorkerThreads()
{
    // Layout thumbnails and cover previews are made while the main thread goes on.
    const QString label = QStringLiteral(R"(<label_def client_h_center="150" client_v_center="50" client_h_size="80" client_v_size="20"><font name="DejaVu Sans" size="40" alignment="3" style="0" color="$ff0000"/><text><paragraph value="Lumaro"/></text></label_def>)");
    const BRDElementPtr page = coverSpread(frame(picture(QStringLiteral("worker.png"), twoColourPicture(QSize(300, 300)))) + label);
    // Each call makes its own renderer, so the two threads share only the page, the pool and the
    // cache.
    auto render = [&] {
        BRRenderer renderer;
        renderer.setDrawsPreview(true);
        return renderer.imageOfDesign(page, QSizeF(400, 200), nullptr);
    };
    const QImage onMain = render();
    QImage onWorker;
    std::thread worker([&] { onWorker = render(); });
    // The result may be read only after the worker has ended, and the threads never draw at the
    // same time.
    worker.join();
    // Compared pixel for pixel, without a tolerance, the text included.
    QCOMPARE(onWorker, onMain);
    // The label was drawn: some blue lies in its rectangle.
    bool blue = false;
    // The label covers 220 to 380 points, clear of the frame, which ends at 160, so the picture's
    // blue half cannot be mistaken for the text.
    for (int x = 230; x < 370 && !blue; ++x)
        blue = pixel(onMain, QPointF(x, 100)).blue() > 200 && pixel(onMain, QPointF(x, 100)).red() < 100;
    // Two renderings that both lost the label would still be equal; this check rules that out.
    QVERIFY(blue);
}

// PaintingWidget needs a QApplication, which this macro creates when Qt Widgets is in use.
QTEST_MAIN(tst_BRRendererDrawing)
#include "tst_BRRendererDrawing.moc"
