/*
 * Checks how binding pictures are placed, drawn and cached, by calling the shared
 * BookBindingImagesController and looking at the drawing records, pixels, counters and log lines
 * it leaves behind. Qt Test runs init() before and cleanup() after each data row, so a row starts
 * with its own demo book and ends with the controller reset. The lower-level tests fill a
 * bindingImageDrawingInfo, by hand or with fillBindingImageDrawingInfo(), and pass it to
 * drawScaledWithData(). The higher-level ones call drawBookBindingImageForElement() or
 * drawInsideCoverBindingImageForElement(), which compose a whole image and keep it under a key.
 * Tests that write defaults reset the controller and fetch it again before drawing.
 */
#include "BookBindingTestSupport.h"

#include "helpers/LMFileFormats.h"
#include "helpers/LMLog.h"

#include <atomic>
#include <thread>

using namespace bindingtest;
using namespace bookbinding;

namespace {

// A picture of one colour, as the entries of a description hold them.
LMBindingImageEntryPtr solidEntry(const QString &imageId, int location, const QVariantMap &more = {},
                                  QColor colour = Qt::black, QSize size = {20, 40})
{
    auto entry = std::make_shared<LMBindingImageEntry>();
    entry->imageId = imageId;
    entry->location = location;
    entry->attributes = more;
    // The mirror value stands both in the attributes and in a field of its own. Both are set here
    // because mirroring reads and clears them on the entry, as mirroredOnce() checks.
    entry->mirror = more.value(kEntryMirror).toString();
    // The default picture is 20 × 40, so its sides are as 1 to 2. spineOfNaturalWidth() relies on
    // this ratio.
    entry->image = QImage(size, QImage::Format_ARGB32_Premultiplied);
    entry->image.fill(colour);
    return entry;
}

// Gives the canvas the tests draw on. Since it starts with alpha 0 everywhere, a pixel with alpha
// 255 proves that something was drawn there, and one with alpha 0 that nothing was.
QImage clearImage(QSize size = {600, 400})
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // A QImage made from a size has uninitialised pixels, so without this fill the alpha checks
    // would read chance values.
    image.fill(Qt::transparent);
    return image;
}

} // namespace

// Placement, drawing and the composed-image cache of binding pictures.
class tst_BookBindingDrawing : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // The demo is made first and checked for being ready, because the controller and the book
        // used by the tests are taken from it.
        m_demo = std::make_unique<DemoBindings>();
        QVERIFY(m_demo->ready());
        m_controller = m_demo->controller;
        m_book = m_demo->book;
    }
    void cleanup()
    {
        // The controller is shared by the whole process, so cached images, counters and masks
        // would otherwise leak into the next test. After this m_controller must not be used until
        // init() sets it again.
        BookBindingImagesController::resetForTests();
        // Several tests raise the level to Error or Debug to capture messages and do not lower it
        // themselves. This also covers tests that return early on a failed check.
        LMLog::sharedLogger()->setLogLevel(LMLog::Exception);
        // The test's own hold on the book is dropped before the demo that supplied it goes.
        m_book.reset();
        m_demo.reset();
    }

    // Every location of the placement table, with P = (100, 50, 400, 300),
    // h 200, hs 180, spine 20, spine side 10, border side 12 and 2 points a millimetre.
    void placement_data()
    {
        // The rows below stream their values in the order of these columns, and placement()
        // fetches them by name, so a new column has to be added in all three places.
        QTest::addColumn<QString>("imageId");
        QTest::addColumn<int>("location");
        QTest::addColumn<int>("position");
        QTest::addColumn<QString>("viewType");
        QTest::addColumn<QPointF>("scale");
        QTest::addColumn<QPointF>("offset");
        QTest::addColumn<QRectF>("placed"); // null: not drawn
        const QPointF one(1, 1);
        const QPointF none;
        const QString editor = QStringLiteral("BookEditor");
        const QString preview = QStringLiteral("BookPreview");
        QTest::newRow("leftandright") << "inner.leftOverlay" << 0 << 1 << editor << one << none << QRectF(100, 50, 400, 300);
        // Scaling keeps the centre of the page: half of 400 × 300 is 200 × 150, and around the
        // centre (300, 200) that starts at (200, 125).
        QTest::newRow("leftandright scaled") << "inner.x" << 0 << 1 << editor << QPointF(0.5, 0.5) << none
                                             << QRectF(200, 125, 200, 150);
        // On a side at position 4 a left or right overlay gets only its half of the page: 100 to
        // 300 for the left one, 300 to 500 for the right one. At position 1 the same overlay fills
        // the page, as the first row shows.
        QTest::newRow("leftandright double left") << "inner.leftOverlay" << 0 << 4 << editor << one << none
                                                  << QRectF(100, 50, 200, 300);
        QTest::newRow("leftandright double right") << "inner.rightOverlay" << 0 << 4 << editor << one << none
                                                   << QRectF(300, 50, 200, 300);
        // The plain "inner.left" is not halved at position 4, unlike "inner.leftOverlay", so the
        // two ids must not be treated alike.
        QTest::newRow("leftandright double inner.left") << "inner.left" << 0 << 4 << editor << one << none
                                                        << QRectF(100, 50, 400, 300);
        // The left half ends at the middle of the page, x = 300, and is hs wide: 300 - 180 = 120.
        QTest::newRow("left") << "inner.x" << 1 << 1 << editor << one << none << QRectF(120, 50, 180, 300);
        QTest::newRow("right") << "inner.x" << 2 << 1 << editor << one << none << QRectF(300, 50, 180, 300);
        // On a cover the right half ends at the page's right edge instead of starting at its
        // middle: 500 - 180 = 320. The inner page of the row above starts at 300.
        QTest::newRow("right on cover") << "cover.x" << 2 << 4 << editor << one << none << QRectF(320, 50, 180, 300);
        // The spine is centred on the page: 300 - 20 / 2 = 290.
        QTest::newRow("spine") << "cover.x" << 3 << 4 << editor << one << none << QRectF(290, 50, 20, 300);
        // Stable edges lie outside the page, one ending at its left edge and one starting at its
        // right edge. Their 6 points are 3 mm at 2 points a millimetre.
        QTest::newRow("leftstable") << "inner.x" << 4 << 1 << editor << one << none << QRectF(94, 50, 6, 300);
        QTest::newRow("rightstable") << "inner.x" << 5 << 1 << editor << one << none << QRectF(500, 50, 6, 300);
        // The spine sides touch the spine, which reaches from 290 to 310. The front one starts at
        // 310, and the back one starts at 290 - 10 = 280.
        QTest::newRow("frontCoverSpineSide preview") << "cover.x" << 6 << 4 << preview << one << none
                                                     << QRectF(310, 50, 10, 300);
        QTest::newRow("backCoverSpineSide preview") << "cover.x" << 7 << 4 << preview << one << none
                                                    << QRectF(280, 50, 10, 300);
        // The same spine side in an editor view is left out, which the null rectangle tells
        // placement() to expect.
        QTest::newRow("frontCoverSpineSide editor") << "cover.x" << 6 << 4 << editor << one << none << QRectF();
        // Border sides lie inside the page along its outer edges: the front one ends at 500, so it
        // starts at 500 - 12 = 488, and the back one starts at 100.
        QTest::newRow("frontCoverBorderSide") << "cover.x" << 8 << 4 << editor << one << none << QRectF(488, 50, 12, 300);
        QTest::newRow("backCoverBorderSide") << "cover.x" << 9 << 4 << editor << one << none << QRectF(100, 50, 12, 300);
        // The offset moves the placed rectangle as it is: 100 + 3 and 50 - 4.
        QTest::newRow("any, moved") << "cover.x" << -1 << 4 << editor << one << QPointF(3, -4)
                                    << QRectF(103, 46, 400, 300);
        // The scale in height works for a single strip as well: 150 of 300 points remain, centred,
        // so the top is at 50 + 75 = 125 while the width of 20 stays.
        QTest::newRow("spine, lower") << "cover.x" << 3 << 4 << editor << QPointF(1, 0.5) << none
                                      << QRectF(290, 125, 20, 150);
    }
    void placement()
    {
        QFETCH(QString, imageId);
        QFETCH(int, location);
        QFETCH(int, position);
        QFETCH(QString, viewType);
        QFETCH(QPointF, scale);
        QFETCH(QPointF, offset);
        QFETCH(QRectF, placed);
        FakeBindingView view(m_book.get(), viewType);
        view.pageType = viewType == QLatin1String("BookPreview") ? 0 : -1;
        const BRDPageElementPtr page = pageWithSide(imageId.startsWith(QLatin1String("cover")), position);
        // The record is filled by hand here, so that the placement is tested apart from the widths
        // that fillBindingImageDrawingInfo() works out.
        bindingImageDrawingInfo info;
        info.view = &view;
        // A plain pointer into the page's children; page has to stay alive until the drawing is
        // done.
        info.element = page->childAtIndex(0).get();
        info.imageData = solidEntry(imageId, location);
        info.image = info.imageData->image;
        info.sourceRect = QRectF(info.image.rect());
        info.location = location;
        info.pageRect = QRectF(100, 50, 400, 300);
        info.halfWidth = 200;
        info.scaledHalfWidth = 180;
        info.spinePixels = 20;
        info.spineSidePixels = 10;
        info.borderSidePixels = 12;
        info.pixelsPerMM = 2;
        info.scale = scale;
        info.offset = offset;
        info.coverImage = imageId.startsWith(QLatin1String("cover"));
        // These flags follow from the id alone, not from the location. They are what sets the
        // overlay rows apart from "inner.x".
        info.left = imageId.contains(QLatin1String("left"));
        info.right = imageId.contains(QLatin1String("right"));
        QImage image = clearImage();
        QPainter painter(&image);
        // The record goes in with the whole page as its pageRect and comes out with the rectangle
        // the picture was placed in, so the checks below read the result from info.
        m_controller->drawScaledWithData(painter, info, info.pageRect, info.element, view, false,
                                         QPainter::CompositionMode_SourceOver, 1.0);
        painter.end();
        if (placed.isNull()) {
            // A picture that is not drawn leaves pageRect as it was. The probed pixel (315, 200)
            // lies in the strip from 310 to 320 that the preview row fills, so a spine side drawn
            // by mistake would show there.
            QCOMPARE(info.pageRect, QRectF(100, 50, 400, 300));
            QCOMPARE(qAlpha(image.pixel(315, 200)), 0);
            return;
        }
        QCOMPARE(info.pageRect, placed);
        // The picture is opaque and one colour, so full alpha in the middle of the expected
        // rectangle proves that it was painted and not merely placed.
        QCOMPARE(qAlpha(image.pixel(placed.center().toPoint())), 255);
    }

    // Filling a record from an entry: the page is the element's (cover) or
    // the default inner page's side; width and scale give the widths.
    void fill_data()
    {
        QTest::addColumn<QString>("imageId");
        QTest::addColumn<QVariantMap>("attributes");
        QTest::addColumn<QRectF>("rect");
        QTest::addColumn<QRectF>("pageRect");
        QTest::addColumn<double>("spinePixels");
        QTest::addColumn<double>("scaledHalfWidth");
        QTest::addColumn<QPointF>("offset");
        // A 400 × 300 point cover element 200 mm wide: 2 points a millimetre.
        QTest::newRow("cover spine width") << "cover.x" << QVariantMap{{"width", "8"}} << QRectF(0, 0, 400, 300)
                                           << QRectF(0, 0, 400, 300) << 16.0 << 192.0 << QPointF();
        // The minimum width widens the page (and, as a width, the spine).
        QTest::newRow("cover min width") << "cover.x" << QVariantMap{{"min_width", "300"}, {"offset_x", "2"}}
                                         << QRectF(0, 0, 200, 150) << QRectF(-50, 0, 300, 150) << 450.0 << -75.0
                                         << QPointF(3, 0);
        // The scale narrows the spine to 10 × 2 × 0.5 = 10 points, and the halves to 0.5 × (400 -
        // 10) / 2 = 97.5. The page rectangle stays unscaled at this stage; the scale is applied
        // when drawing.
        QTest::newRow("cover scale x") << "cover.x" << QVariantMap{{"scale_x", "0.5"}, {"width", "10"}}
                                       << QRectF(10, 20, 400, 300) << QRectF(10, 20, 400, 300) << 10.0 << 97.5
                                       << QPointF();
    }
    void fill()
    {
        QFETCH(QString, imageId);
        QFETCH(QVariantMap, attributes);
        QFETCH(QRectF, rect);
        QFETCH(QRectF, pageRect);
        QFETCH(double, spinePixels);
        QFETCH(double, scaledHalfWidth);
        QFETCH(QPointF, offset);
        // The book's own spine width is taken away so that the expected widths rest on the entry's
        // attributes alone.
        m_book->photoBookDefinitionElement()->setAttribute(QVariant(), QStringLiteral("spine_width"));
        FakeBindingView view(m_book.get());
        // The cover is 200 mm wide. The width of the row's rectangle divided by this gives the
        // points a millimetre.
        const BRDPageElementPtr page = pageWithSide(true, 4, QSizeF(200, 150));
        bindingImageDrawingInfo info;
        const LMBindingImageEntryPtr entry = solidEntry(imageId, LocationSpine, attributes);
        QVERIFY(m_controller->fillBindingImageDrawingInfo(info, entry, rect, page.get(), view, false,
                                                          QPainter::CompositionMode_SourceOver, 0.25));
        QCOMPARE(info.pageRect, pageRect);
        QCOMPARE(info.spinePixels, spinePixels);
        QCOMPARE(info.scaledHalfWidth, scaledHalfWidth);
        QCOMPARE(info.offset, offset);
        // Filling stores the caller's fraction as the opacity, although it does not fade an image
        // composed by drawBookBindingImageForElement(), as fractionIsIgnored() shows.
        QCOMPARE(info.opacity, 0.25);
        // No row gives a shadow attribute, so these are the defaults. The negative height means
        // downwards: defaultShadow() finds the shadow below the picture.
        QCOMPARE(info.shadowOffset, QSizeF(2.0, -2.0));
        QCOMPARE(info.shadowBlur, 4.0);
        QCOMPARE(info.shadowOpacity, 1.0 / 3.0);
    }

    // A spine without a width on a book without "spine_width" is as wide as
    // its picture scaled to the page height.
    void spineOfNaturalWidth()
    {
        // With neither a width on the entry nor a spine width on the book, the picture's own
        // proportions are what is left to go by.
        m_book->photoBookDefinitionElement()->setAttribute(QVariant(), QStringLiteral("spine_width"));
        FakeBindingView view(m_book.get());
        const BRDPageElementPtr page = pageWithSide(true, 4, QSizeF(200, 150));
        bindingImageDrawingInfo info;
        QVERIFY(m_controller->fillBindingImageDrawingInfo(info, solidEntry("cover.spine", LocationSpine), QRectF(0, 0, 400, 300),
                                                          page.get(), view, false, QPainter::CompositionMode_SourceOver,
                                                          1.0));
        // The picture is 20 × 40, and at a page height of 300 it becomes 150 wide.
        QCOMPARE(info.naturalWidth, 20.0 / 40.0 * 300.0);
        QCOMPARE(info.spinePixels, 150.0);
        QImage image = clearImage();
        QPainter painter(&image);
        m_controller->drawScaledWithData(painter, info, QRectF(0, 0, 400, 300), page.get(), view, false,
                                         QPainter::CompositionMode_SourceOver, 1.0);
        // The spine is centred on the cover: (400 - 150) / 2 = 125.
        QCOMPARE(info.pageRect, QRectF(125, 0, 150, 300));
    }

    // The demo's stable edges: one on each side of a spread, 3 mm each.
    void stableWidth()
    {
        Error error;
        QVERIFY(m_controller->loadBookBindingImagesFromBookPackagesWithError(&error));
        FakeBindingView view(m_book.get());
        // The temporary page lives until the end of the whole statement, so the plain pointer to
        // its child is valid during the call. The results are in millimetres: 3 + 3 at position 4,
        // one edge at position 1, and none on a cover.
        QCOMPARE(m_controller->widthOfStableBindingImagesForElement(pageWithSide(false, 4)->childAtIndex(0).get(), view), 6.0);
        QCOMPARE(m_controller->widthOfStableBindingImagesForElement(pageWithSide(false, 1)->childAtIndex(0).get(), view), 3.0);
        QCOMPARE(m_controller->widthOfStableBindingImagesForElement(pageWithSide(true, 4)->childAtIndex(0).get(), view), 0.0);
    }

    // The cache key names the book, the page (0, 1, last, inner), the side's
    // position, the ruleset, the view's class and the cover colour.
    void cacheKeys_data()
    {
        QTest::addColumn<int>("page"); // -1: a page outside the book
        QTest::addColumn<bool>("side");
        QTest::addColumn<QString>("key");
        QTest::newRow("cover") << 0 << false << "PBSoftcover-p0_0-kLMBookBindingRulesetBook-BRDBookView-ff0000";
        QTest::newRow("cover side") << 0 << true << "PBSoftcover-p0_4-kLMBookBindingRulesetBook-BRDBookView-ff0000";
        QTest::newRow("first") << 1 << false << "PBSoftcover-p1_0-kLMBookBindingRulesetBook-BRDBookView-ff0000";
        // The placeholder is the side's position, which depends on the demo's page and is filled
        // in by cacheKeys().
        QTest::newRow("inner") << 2 << true << "PBSoftcover-pI_%1-kLMBookBindingRulesetBook-BRDBookView-ff0000";
        // The index 99 stands for the last page; cacheKeys() cuts it down to the number of pages.
        QTest::newRow("last") << 99 << false << "PBSoftcover-pL_0-kLMBookBindingRulesetBook-BRDBookView-ff0000";
        QTest::newRow("outside") << -1 << false << QString();
    }
    void cacheKeys()
    {
        QFETCH(int, page);
        QFETCH(bool, side);
        QFETCH(QString, key);
        FakeBindingView view(m_book.get());
        const QList<BRDPageElementPtr> pages = m_book->pages();
        // The page made for -1 is never inserted into the book, so no index can be found for it
        // and no key can be made.
        const BRDPageElementPtr element = page < 0 ? pageWithSide(false, 1) : pages[std::min<int>(page, pages.size() - 1)];
        // With side set, the key is asked for the page's last child and not for the page. The
        // check below makes sure that this child is a print element.
        const BRDElementPtr target = side ? element->childAtIndex(element->numberOfChildren() - 1) : element;
        QVERIFY(!side || dynamic_cast<BRDPrintElement *>(target.get()));
        if (key.contains(QLatin1String("%1")))
            key = key.arg(pagelookups::deepPagePosition(*target));
        // The message about a page that was not found is looked for in the console output, so
        // errors have to pass the log level before the call.
        LMLog::sharedLogger()->setLogLevel(LMLog::Error);
        ConsoleCapture console;
        const std::optional<QString> made = m_controller->cacheKeyForElement(target.get(), view, kLMBookBindingRulesetBook);
        const QString log = console.text();
        if (key.isNull()) {
            QVERIFY(!made);
            QVERIFY2(log.contains("can not locate pageIndex in ruleset kLMBookBindingRulesetBook"), qPrintable(log));
            return;
        }
        QCOMPARE(made.value_or(QString()), key);
        // Selecting blue must change nothing but the end of the key. Without the colour in the
        // key, a cover of another colour would be served the old picture.
        for (const QVariant &colour : m_book->availableCoverBackgroundColors())
            if (colour.toMap().value(BRBook::CoverBackgroundColorHexColorAttributeName) == QLatin1String("$0000ff"))
                m_book->setSelectedCoverBackgroundColor(colour.toMap());
        QCOMPARE(m_controller->cacheKeyForElement(target.get(), view, kLMBookBindingRulesetBook).value_or(QString()),
                 QString(key).replace(QLatin1String("ff0000"), QLatin1String("0000ff")));
    }

    // A redraw at the same size copies the composed image; another size or
    // cover colour composes anew. The image has a margin of 16 on every side.
    void composedImageIsCached()
    {
        Error error;
        QVERIFY(m_controller->loadBookBindingImagesFromBookPackagesWithError(&error));
        FakeBindingView view(m_book.get());
        const BRDPageElementPtr page = m_book->pages()[2];
        const BRDElement *side = page->childAtIndex(page->numberOfChildren() - 1).get();
        QImage image = clearImage({800, 500});
        QPainter painter(&image);
        // The fractions are on purpose: the width of 500.2 needs 501 whole pixels, both here and
        // after the move by (7, 3).
        const QRectF rect(20.4, 30, 500.2, 350);
        const auto draw = [&](const QRectF &r) {
            return m_controller->drawBookBindingImageForElement(painter, side, view, r, QRectF(),
                                                                QPainter::CompositionMode_SourceOver, 1.0);
        };
        QVERIFY(draw(rect));
        QCOMPARE(m_controller->composeCount(), 1);
        QCOMPARE(m_controller->cachedImageCount(), 1);
        // Kept to show at the end that the image of the first colour outlives the change to
        // another.
        const QString key = m_controller->cachedImageKeys().first();
        QVERIFY(draw(rect));
        // Only the size counts for a match, so the same picture at another place is still a copy
        // and composeCount() stays at 1.
        QVERIFY(draw(rect.translated(7, 3)));
        QCOMPARE(m_controller->composeCount(), 1);
        // The image is 501 + 2 × 16 = 533 pixels wide and 350 + 2 × 16 = 382 high. At 4 bytes a
        // pixel this makes 814424 bytes.
        QCOMPARE(m_controller->cachedImageBytes(), qint64(501 + 32) * (350 + 32) * 4);
        // One point more makes the width 502 pixels, so the image is composed again. It replaces
        // the old one because the size is not part of the key, and the count of images stays at 1.
        QVERIFY(draw(rect.adjusted(0, 0, 1, 0)));
        QCOMPARE(m_controller->composeCount(), 2);
        QCOMPARE(m_controller->cachedImageCount(), 1);
        for (const QVariant &colour : m_book->availableCoverBackgroundColors())
            if (colour.toMap().value(BRBook::CoverBackgroundColorHexColorAttributeName) == QLatin1String("$0000ff"))
                m_book->setSelectedCoverBackgroundColor(colour.toMap());
        // The new colour gives a new key, so this image is added beside the first one instead of
        // replacing it.
        QVERIFY(draw(rect));
        QCOMPARE(m_controller->composeCount(), 3);
        QCOMPARE(m_controller->cachedImageCount(), 2);
        QVERIFY(m_controller->cachedImageKeys().contains(key));
        // Far too large a page is not composed.
        QVERIFY(!draw(QRectF(0, 0, 20000, 100)));
        QCOMPARE(m_controller->composeCount(), 3);
    }

    // The caller's fraction does not fade the composed image; the entry's own opacity does.
    void fractionIsIgnored()
    {
        QVERIFY(m_controller->addNewPhotobookBindings(
            bindings("<g id=\"inner\">" + entry("left", "location=\"any\"", "binding_spine") + "</g>"), nullptr));
        FakeBindingView view(m_book.get());
        const BRDPageElementPtr page = pageWithSide(false, 1);
        // The page has to be in the book, since a page outside it gets no cache key.
        m_book->insertPage(page, 2);
        const BRDElement *side = page->childAtIndex(0).get();
        QImage faded = clearImage();
        QImage full = clearImage();
        {
            // The painter has a scope of its own so that it has finished before the image's pixels
            // are read.
            QPainter painter(&faded);
            QVERIFY(m_controller->drawBookBindingImageForElement(painter, side, view, QRectF(50, 50, 300, 200),
                                                                 QRectF(), QPainter::CompositionMode_SourceOver, 0.1));
        }
        {
            QPainter painter(&full);
            // Key and size are those of the first drawing, so this one can be a copy from the
            // cache. Equal pixels therefore show that the fraction is not applied when a cached
            // image is copied either.
            QVERIFY(m_controller->drawBookBindingImageForElement(painter, side, view, QRectF(50, 50, 300, 200),
                                                                 QRectF(), QPainter::CompositionMode_SourceOver, 1.0));
        }
        // A fraction of 0.1 that took effect would leave an alpha of about 26 of 255 at most, well
        // under this bound.
        QVERIFY(qAlpha(faded.pixel(200, 150)) > 100);
        QCOMPARE(faded.pixel(200, 150), full.pixel(200, 150));
    }

    // "h" mirrors the picture left to right, once for the run.
    void mirroredOnce()
    {
        FakeBindingView view(m_book.get());
        QImage picture(4, 2, QImage::Format_ARGB32_Premultiplied);
        picture.fill(Qt::white);
        // One red corner in a white picture shows the direction: "h" must bring it from (0, 0) to
        // (3, 0), and "v" to (0, 1).
        picture.setPixel(0, 0, qRgb(255, 0, 0));
        auto entry = solidEntry("inner.left", 0, {{"mirror", "h"}});
        entry->image = picture;
        QCOMPARE(m_controller->correctlyMirroredImageFromImageData(entry).pixel(3, 0), qRgb(255, 0, 0));
        // The second call must return the same result. Were the picture mirrored again, the red
        // pixel would be back at (0, 0).
        QCOMPARE(m_controller->correctlyMirroredImageFromImageData(entry).pixel(3, 0), qRgb(255, 0, 0));
        QCOMPARE(m_controller->mirrorCount(), 1);
        // Clearing both copies of the mirror value marks the entry as done, so later calls take
        // its picture as it is.
        QVERIFY(entry->mirror.isEmpty() && !entry->attributes.contains("mirror"));
        auto flipped = solidEntry("inner.left", 0, {{"mirror", "v"}});
        flipped->image = picture;
        QCOMPARE(m_controller->correctlyMirroredImageFromImageData(flipped).pixel(0, 1), qRgb(255, 0, 0));
    }

    // The shadow falls 2 mm right of and 2 mm below a picture by default.
    void defaultShadow()
    {
        FakeBindingView view(m_book.get());
        const BRDPageElementPtr page = pageWithSide(true, 4, QSizeF(100, 100));
        // No blur gives the shadow sharp edges, so single pixels close to the picture can tell
        // inside from outside.
        auto entry = solidEntry("cover.x", 0, {{"shadow", "1"}, {"scale_x", "0.5"}, {"scale_y", "0.5"}, {"shadow_blur", "0"}});
        bindingImageDrawingInfo info;
        // 4 points a millimetre: the picture at (150, 150, 200, 200), its shadow 8 points right and below.
        QVERIFY(m_controller->fillBindingImageDrawingInfo(info, entry, QRectF(100, 100, 400, 400), page.get(), view,
                                                          false, QPainter::CompositionMode_SourceOver, 1.0));
        QImage image = clearImage({600, 600});
        QPainter painter(&image);
        m_controller->drawScaledWithData(painter, info, QRectF(100, 100, 400, 400), page.get(), view, false,
                                         QPainter::CompositionMode_SourceOver, 1.0);
        painter.end();
        // Half of 400 × 400 around the centre (300, 300) covers 200 to 400 in both directions. The
        // shadow, moved by 2 mm × 4 = 8 points, covers 208 to 408.
        QCOMPARE(info.pageRect, QRectF(200, 200, 200, 200));
        // The point (404, 404) is outside the picture but inside the shadow. At the default
        // opacity of one third its alpha is about 85.
        QVERIFY(qAlpha(image.pixel(404, 404)) > 60);
        // A shadow falling upwards would cover 192 to 392 in height and reach this point. The two
        // checks below rule out a shadow to the left in the same way.
        QCOMPARE(qAlpha(image.pixel(404, 196)), 0);
        QCOMPARE(qAlpha(image.pixel(196, 404)), 0);
        QCOMPARE(qAlpha(image.pixel(196, 196)), 0);
    }

    // "virtual:cover" wraps the mean overhang of the cover, at least 5 mm.
    void wrapWidths_data()
    {
        QTest::addColumn<QVariantMap>("attributes");
        QTest::addColumn<QSizeF>("element");
        QTest::addColumn<QSizeF>("wrap");
        // The cover is 30 wider and 20 higher than the element. The mean of 25 is split over two
        // opposite edges, which gives 12.5 for each.
        QTest::newRow("30 narrower, 20 lower") << QVariantMap() << QSizeF(400, 280) << QSizeF(12.5, 12.5);
        // The mean overhang of 4 would give 2 for an edge, so the minimum of 5 applies.
        QTest::newRow("4 narrower and lower") << QVariantMap() << QSizeF(426, 296) << QSizeF(5.0, 5.0);
        // Given widths are taken as they are: neither the minimum nor the sign changes them, so -3
        // stays -3.
        QTest::newRow("given") << QVariantMap{{"wrap_x", "-3"}, {"wrap_y", "7"}} << QSizeF(400, 280) << QSizeF(-3, 7);
    }
    void wrapWidths()
    {
        QFETCH(QVariantMap, attributes);
        QFETCH(QSizeF, element);
        QFETCH(QSizeF, wrap);
        LMBindingImageEntry entry;
        entry.attributes = attributes;
        QCOMPARE(BookBindingImagesController::wrapWidthsForEntry(entry, QSizeF(430, 300), element), wrap);
    }

    // The inside of the board shows the cover's edges; a preview renderer draws no virtual picture.
    void insideCover()
    {
        Error error;
        QVERIFY(m_controller->loadBookBindingImagesFromBookPackagesWithError(&error));
        // The view keeps a plain pointer to the renderer, so the renderer is declared first and
        // outlives the view.
        BRRenderer renderer;
        FakeBindingView view(m_book.get(), QStringLiteral("BookPreview"), QStringLiteral("BRBookPreviewView"));
        view.renderer = &renderer;
        view.pageType = 2;
        const BRDPageElementPtr cover = m_book->coverPageElement();
        QImage image = clearImage({700, 500});
        {
            QPainter painter(&image);
            QVERIFY(m_controller->drawInsideCoverBindingImageForElement(painter, cover.get(), view,
                                                                        QRectF(20, 20, 640, 440), QRectF(),
                                                                        QPainter::CompositionMode_SourceOver, 1.0));
        }
        // The demo's grey board in the middle.
        const auto isBoard = [](QRgb colour) { return qAbs(qRed(colour) - 0xb8) < 30 && qAbs(qBlue(colour) - 0xa2) < 30; };
        QVERIFY(isBoard(image.pixel(340, 240)));
        // A preview renderer draws the board alone, without the cover wrapped along its edges.
        renderer.setDrawsPreview(true);
        // The preview flag alone does not bring a new picture: without the flush the cached image
        // from the first drawing could be returned.
        m_controller->flushImageCacheForInsideCover();
        QImage board = clearImage({700, 500});
        QPainter painter(&board);
        QVERIFY(m_controller->drawInsideCoverBindingImageForElement(painter, cover.get(), view, QRectF(20, 20, 640, 440),
                                                                    QRectF(), QPainter::CompositionMode_SourceOver, 1.0));
        painter.end();
        QCOMPARE(board.pixel(340, 240), image.pixel(340, 240));
        // Counts the differing pixels in the leftmost 10 columns of the drawn rectangle, where the
        // wrapped cover shows. That strip holds 10 × 440 = 4400 pixels, so the bound of 100 asks
        // for a small but clear part of it.
        int wrapped = 0;
        for (int y = 20; y < 460; ++y)
            for (int x = 20; x < 30; ++x)
                wrapped += board.pixel(x, y) != image.pixel(x, y) ? 1 : 0;
        QVERIFY2(wrapped > 100, qPrintable(QString::number(wrapped)));
    }

    // After a cover edit only the inside-cover flush brings the new cover in.
    void insideCoverFollowsTheFlush()
    {
        Error error;
        QVERIFY(m_controller->loadBookBindingImagesFromBookPackagesWithError(&error));
        BRRenderer renderer;
        FakeBindingView view(m_book.get(), QStringLiteral("BookPreview"), QStringLiteral("BRBookPreviewView"));
        renderer.setDrawsCutAreas(false);
        view.renderer = &renderer;
        const BRDPageElementPtr cover = m_book->coverPageElement();
        // Draws the inside at one fixed size, so repeated calls can be answered from the cache,
        // and returns the colour 4 pixels from the left edge, within the wrapped cover. If nothing
        // were drawn the pixel would read as black and fail both colour checks.
        const auto edgeColour = [&]() {
            QImage image = clearImage({700, 500});
            QPainter painter(&image);
            m_controller->drawInsideCoverBindingImageForElement(painter, cover.get(), view, QRectF(20, 20, 640, 440),
                                                                QRectF(), QPainter::CompositionMode_SourceOver, 1.0);
            painter.end();
            return QColor(image.pixel(24, 240));
        };
        // The cover's background picture alone, without the printed side over it.
        while (cover->doubleSidedPrintElement())
            cover->removeChildAtIndex(cover->numberOfChildren() - 1);
        const BRDPhotoElementPtr background = cover->backgroundPhotoElement();
        QVERIFY(background);
        background->setImagePath(documentstest::writePicture(m_demo->dir.path() + QStringLiteral("/red.jpg"), Qt::red), true);
        const QColor red = edgeColour();
        // The picture is a JPEG and is scaled, so the test asks for clearly red and not for the
        // exact colour.
        QVERIFY2(red.red() > 150 && red.blue() < 100, qPrintable(red.name()));
        // The cover edited: the cached inside stays until it is flushed.
        background->setImagePath(documentstest::writePicture(m_demo->dir.path() + QStringLiteral("/blue.jpg"), Qt::blue), true);
        // The comparison is exact because this must be the same cached image, even though the
        // cover already has its blue picture.
        QCOMPARE(edgeColour(), red);
        // The report of the flush is a debug message, so the level is raised before it is
        // captured.
        LMLog::sharedLogger()->setLogLevel(LMLog::Debug);
        ConsoleCapture console;
        m_controller->flushImageCacheForInsideCover();
        const QString log = console.text();
        QVERIFY2(log.contains("flushing 1 images (of 1) = ca. ") && log.contains("k matching kLMBookBindingRulesetInsideCover"),
                 qPrintable(log));
        const QColor blue = edgeColour();
        QVERIFY2(blue.blue() > 150 && blue.red() < 100, qPrintable(blue.name()));
    }

    // A cover with flaps: the flaps alone are cut from the cover to the
    // board's edges (editor), or the whole cover is (preview); the middle of
    // the board stays clear either way, as the flaps are hidden on the cover.
    void wingsCover_data()
    {
        QTest::addColumn<QString>("viewType");
        QTest::addColumn<QString>("className");
        QTest::newRow("virtual:wings") << "BookEditor" << "BRDBookView";
        QTest::newRow("virtual:cover of a cover with flaps") << "BookPreview" << "BRBookPreviewView";
    }
    void wingsCover()
    {
        QFETCH(QString, viewType);
        QFETCH(QString, className);
        Error error;
        // The second argument takes the bindings from the fixture folder instead of the demo's
        // packages.
        QVERIFY(m_controller->loadBookBindingImagesFromBookPackagesWithError(
            &error, testsupport::fixturePath(QStringLiteral("layouts/wings"))));
        const BRDPageElementPtr cover = m_book->coverPageElement();
        // Flaps of 60 mm at both ends of a cover whose background is red in its
        // left third (the back flap) and blue elsewhere (the front flap, at the
        // right end of the cover's outside, at the left inside the board).
        while (cover->doubleSidedPrintElement())
            cover->removeChildAtIndex(cover->numberOfChildren() - 1);
        const BRDPhotoElementPtr background = cover->backgroundPhotoElement();
        QVERIFY(background);
        const QSizeF size = cover->size();
        QImage halves(int(size.width()), int(size.height()), QImage::Format_RGB32);
        halves.fill(Qt::blue);
        // The painter is a temporary that ends with this statement, so the picture is complete
        // when it is saved below. PNG then keeps the colours unchanged.
        QPainter(&halves).fillRect(QRectF(0, 0, size.width() / 3, size.height()), Qt::red);
        const QString backgroundPath = m_demo->dir.path() + QStringLiteral("/background.png");
        QVERIFY(halves.save(backgroundPath));
        background->setImagePath(backgroundPath, true);
        // The flaps are 60 wide, so centres at 30 and at the width less 30 put them flush with the
        // two ends of the cover.
        for (const qreal x : {30.0, size.width() - 30.0}) {
            BRDPhotoElementPtr flap = BRDPhotoElement::create();
            flap->setType(BRDElement::DecoType);
            flap->setImagePath(documentstest::writePicture(m_demo->dir.path() + QStringLiteral("/CoverWing.jpg"), Qt::green), true);
            // The flap gets its plain file name for storage besides the full path. This has to be
            // set before locateAndHideWings() looks for the flaps.
            flap->setImagePathForStorage(QStringLiteral("CoverWing.jpg"));
            flap->setSize(QSizeF(60, size.height()));
            flap->setCenter(QPointF(x, size.height() / 2));
            cover->addChild(flap);
        }
        // Called once both flaps are children of the cover, since it works on what the book holds
        // at that moment. The flaps' own green is expected nowhere in the result.
        QVERIFY(m_book->locateAndHideWings());
        BRRenderer renderer;
        renderer.setDrawsCutAreas(false);
        FakeBindingView view(m_book.get(), viewType, className);
        view.renderer = &renderer;
        QImage image = clearImage({700, 500});
        {
            QPainter painter(&image);
            QVERIFY(m_controller->drawInsideCoverBindingImageForElement(painter, cover.get(), view,
                                                                        QRectF(20, 20, 640, 440), QRectF(),
                                                                        QPainter::CompositionMode_SourceOver, 1.0));
        }
        const auto isRed = [](QRgb c) { return qAlpha(c) > 200 && qRed(c) > 150 && qBlue(c) < 100; };
        const auto isBlue = [](QRgb c) { return qAlpha(c) > 200 && qBlue(c) > 150 && qRed(c) < 100; };
        // The cover is seen from behind, so left and right change places: its blue right end shows
        // near x = 20 and its red left end near x = 660.
        QVERIFY2(isBlue(image.pixel(24, 240)), qPrintable(QColor(image.pixel(24, 240)).name()));
        QVERIFY2(isRed(image.pixel(655, 240)), qPrintable(QColor(image.pixel(655, 240)).name()));
        QCOMPARE(qAlpha(image.pixel(340, 240)), 0);
        QCOMPARE(m_controller->composeCount(), 1);
    }

    // A book's preview drawn on a worker while the main thread draws and
    // flushes: each drawing composes whole pictures, and the cache ends as
    // one drawing left it.
    void drawingFromTwoThreads()
    {
        Error error;
        QVERIFY(m_controller->loadBookBindingImagesFromBookPackagesWithError(&error));
        // The worker gets a book of its own, so the two threads share the controller and its cache
        // but not the page elements.
        const BRBookPtr copy = m_book->copy();
        FakeBindingView mainView(m_book.get());
        FakeBindingView workerView(copy.get());
        // Returns the owning pointer and not a plain one, so the side stays alive for as long as a
        // thread draws it.
        const auto sideOf = [](const BRBook &book) {
            const BRDPageElementPtr page = book.pages()[2];
            return page->childAtIndex(page->numberOfChildren() - 1);
        };
        const BRDElementPtr mainSide = sideOf(*m_book);
        const BRDElementPtr workerSide = sideOf(*copy);
        const QRectF rect(16, 16, 300, 200);
        const auto draw = [&](const FakeBindingView &view, const BRDElement *side) {
            QImage image = clearImage({340, 240});
            QPainter painter(&image);
            const bool drawn = m_controller->drawBookBindingImageForElement(painter, side, view, rect, QRectF(),
                                                                            QPainter::CompositionMode_SourceOver, 1.0);
            painter.end();
            // A failed drawing gives a null image, which can not equal the expected one and is
            // therefore counted as a miss.
            return drawn ? image : QImage();
        };
        const QImage expected = draw(mainView, mainSide.get());
        QVERIFY(!expected.isNull());
        std::atomic<int> same = 0;
        // The threads only count their matches. A failed check inside the loops would return from
        // the test while the worker is still joinable, and destroying a joinable std::thread ends
        // the program.
        std::thread worker([&] {
            for (int i = 0; i < 30; ++i)
                same += draw(workerView, workerSide.get()) == expected ? 1 : 0;
        });
        int sameHere = 0;
        for (int i = 0; i < 30; ++i) {
            // Flushing in each round makes this thread compose anew and lets the worker find the
            // image at times present and at times gone.
            m_controller->flushImageCache();
            sameHere += draw(mainView, mainSide.get()) == expected ? 1 : 0;
        }
        worker.join();
        QCOMPARE(same.load(), 30);
        QCOMPARE(sameHere, 30);
        // Both books have the same name and settings, so they share one key. The last round here
        // draws after its flush, which leaves exactly that one image.
        QCOMPARE(m_controller->cachedImageCount(), 1);
    }

    // The hide mask leaves a location out; the mark mask frames it.
    void diagnosticMasks()
    {
        writeCompanyDefaults({{"LMBookBindingImagesHide", QVariantList{"spine"}},
                              {"LMBookBindingImagesMark", QVariantList{"left", "nowhere"}},
                              {"LMBookBindingImagesLog", "1"}});
        // The new defaults are meant for a fresh controller, so the old one is dropped and
        // m_controller has to be fetched again.
        BookBindingImagesController::resetForTests();
        m_controller = BookBindingImagesController::sharedController();
        // The bit is one above the location: the spine is location 3 and uses bit 4, the left half
        // is location 1 and uses bit 2. This way location -1 still has a bit, bit 0.
        QCOMPARE(m_controller->hideMask(), 1u << 4);
        // The unknown name "nowhere" adds no bit and does not spoil the valid one beside it.
        QCOMPARE(m_controller->markMask(), 1u << 2);
        QCOMPARE(m_controller->logMask(), 0xffffffffu);
        FakeBindingView view(m_book.get());
        const BRDPageElementPtr page = pageWithSide(true, 4, QSizeF(200, 150));
        for (const int location : {LocationSpine, LocationLeft}) {
            bindingImageDrawingInfo info;
            QVERIFY(m_controller->fillBindingImageDrawingInfo(info, solidEntry("cover.x", location, {{"width", "10"}}),
                                                              QRectF(0, 0, 400, 300), page.get(), view, false,
                                                              QPainter::CompositionMode_SourceOver, 1.0));
            QImage image = clearImage();
            QPainter painter(&image);
            LMLog::sharedLogger()->setLogLevel(LMLog::Debug);
            ConsoleCapture console;
            m_controller->drawScaledWithData(painter, info, QRectF(0, 0, 400, 300), page.get(), view, false,
                                             QPainter::CompositionMode_SourceOver, 1.0);
            painter.end();
            const QString log = console.text();
            QVERIFY2(log.contains(QStringLiteral("binding image cover.x =  @ loc %1 rect:").arg(location)),
                     qPrintable(log));
            // Read after the drawing, because only then does pageRect hold the place of the strip
            // and not the whole page.
            const QPoint middle = info.pageRect.center().toPoint();
            if (location == LocationSpine) {
                QCOMPARE(qAlpha(image.pixel(middle)), 0);
                // A hidden picture is still placed and logged, so the log tells why it is missing
                // on the page.
                QVERIFY(log.contains("hidden") && log.contains("spineWidth: "));
            } else {
                // Dashes of blue along the frame over the black picture.
                QCOMPARE(image.pixel(middle), qRgb(0, 0, 0));
                int blue = 0;
                // Walks down a column just inside the left edge and skips the corners, where the
                // upper and lower frame lines would be counted too. More than 20 blue pixels mean
                // that there is a frame, and 20 fewer than the height mean that it has gaps.
                for (int y = int(info.pageRect.top()) + 2; y < int(info.pageRect.bottom()) - 2; ++y)
                    blue += qBlue(image.pixel(int(info.pageRect.left()) + 1, y)) > 200 ? 1 : 0;
                QVERIFY2(blue > 20 && blue < int(info.pageRect.height()) - 20, qPrintable(QString::number(blue)));
            }
        }
    }

    // Diagnostic dumps go into the program's own temporary folder under safe names.
    void dumpsStayPrivate()
    {
        writeCompanyDefaults({{"LMBookBindingCacheTIFFDumpEnabled", true}, {"LMBookBindingDumpRulesets", true}});
        BookBindingImagesController::resetForTests();
        m_controller = BookBindingImagesController::sharedController();
        QVERIFY(m_controller->addNewPhotobookBindings(
            bindings("<g id=\"inner\">" + entry("left", "location=\"any\"") + "</g>"), nullptr));
        // The class name becomes part of the cache key and so of the dump's file name. Its slashes
        // and space show whether a name could lead out of the folder.
        FakeBindingView view(m_book.get(), QStringLiteral("BookEditor"), QStringLiteral("../../evil view"));
        const BRDPageElementPtr page = pageWithSide(false, 1);
        m_book->insertPage(page, 2);
        QImage image = clearImage();
        QPainter painter(&image);
        QVERIFY(m_controller->drawBookBindingImageForElement(painter, page->childAtIndex(0).get(), view,
                                                             QRectF(0, 0, 100, 100), QRectF(),
                                                             QPainter::CompositionMode_SourceOver, 1.0));
        const QString folder = LMFileFormats::temporaryDirectory();
        // Neither the group nor others may read the folder that the dumps go to.
        QCOMPARE(QFileInfo(folder).permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
        QVERIFY(QFileInfo::exists(folder + QStringLiteral("/BookBindingImagesRulesets.plist")));
        const QStringList dumps = QDir(folder).entryList({QStringLiteral("*.tiff")});
        // Slashes and the space have become underscores while the dots stay, so the name is one
        // plain file. The list must hold this picture alone, so no earlier test may leave a TIFF
        // here. Qt Test runs the slots in the order of their declaration, and
        // dumpsNeverFollowALink() comes later.
        QCOMPARE(dumps, QStringList{"PBSoftcover-pI_1-kLMBookBindingRulesetBook-.._.._evil_view-ff0000.tiff"});
        QVERIFY(!QImage(folder + u'/' + dumps.first()).isNull());
    }

    // A link planted under a dump's name is replaced by the dump, and what it
    // pointed at stays as it was.
    void dumpsNeverFollowALink()
    {
        const QString folder = LMFileFormats::temporaryDirectory();
        QVERIFY(!folder.isEmpty());
        const QString key = QStringLiteral("PBSoftcover-p0_0-kLMBookBindingRulesetInsideCover-BRDBookView-ff0000.tiff");
        // One name for each kind of dump: the rulesets, the composed image under its key, and the
        // two pictures made on the way to the inside cover.
        const QStringList names{QStringLiteral("BookBindingImagesRulesets.plist"), key,
                                QStringLiteral("bbic-cover.tiff"), QStringLiteral("bbic-wrap.tiff")};
        QStringList victims;
        for (const QString &name : names) {
            const QString victim = m_demo->dir.path() + QStringLiteral("/victim-") + name;
            testsupport::writeFile(victim, "keep me");
            // A file left by an earlier test would make QFile::link() fail, since it does not
            // replace an existing name.
            QFile::remove(folder + u'/' + name);
            QVERIFY(QFile::link(victim, folder + u'/' + name));
            victims << victim;
        }
        writeCompanyDefaults({{"LMBookBindingCacheTIFFDumpEnabled", true},
                              {"LMBookBindingDumpRulesets", true},
                              {"BRBookBindingImagesControllerDumpsCover", true}});
        // Fetched after the links are in place, so that the dump of the rulesets made while
        // loading already meets a link.
        BookBindingImagesController::resetForTests();
        m_controller = BookBindingImagesController::sharedController();
        Error error;
        QVERIFY(m_controller->loadBookBindingImagesFromBookPackagesWithError(&error));
        FakeBindingView view(m_book.get());
        QImage image = clearImage({700, 500});
        QPainter painter(&image);
        QVERIFY(m_controller->drawInsideCoverBindingImageForElement(painter, m_book->coverPageElement().get(), view,
                                                                    QRectF(20, 20, 640, 440), QRectF(),
                                                                    QPainter::CompositionMode_SourceOver, 1.0));
        // Once more from the cache: the key's dump is written again over the first.
        QVERIFY(m_controller->drawInsideCoverBindingImageForElement(painter, m_book->coverPageElement().get(), view,
                                                                    QRectF(20, 20, 640, 440), QRectF(),
                                                                    QPainter::CompositionMode_SourceOver, 1.0));
        painter.end();
        for (int i = 0; i < names.size(); ++i) {
            const QFileInfo dump(folder + u'/' + names[i]);
            // A link still in place would pass the checks for existence and size, because
            // QFileInfo follows it to the victim. isSymLink() is what tells a real dump from a
            // link.
            QVERIFY2(dump.exists() && !dump.isSymLink() && dump.size() > 0, qPrintable(names[i]));
            QCOMPARE(testsupport::readFile(victims[i]), QByteArray("keep me"));
        }
    }

private:
    // Made anew for each test row. It supplies the book and the controller, and its folder holds
    // the pictures the tests write.
    std::unique_ptr<DemoBindings> m_demo;
    // Not owned. It goes stale with each resetForTests(), after which it has to be fetched from
    // sharedController() again.
    BookBindingImagesController *m_controller = nullptr;
    BRBookPtr m_book;
};

// The class with Q_OBJECT is defined in this source file and not in a header, so its generated moc
// code has to be included at the end, after the class is complete.
QTEST_MAIN(tst_BookBindingDrawing)
#include "tst_BookBindingDrawing.moc"
