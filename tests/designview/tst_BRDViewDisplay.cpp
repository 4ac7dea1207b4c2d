/*
 * Checks how a design view shows a design: its frame size and zoom, which previews it loads, what
 * it redraws, its guides, zoom slider, elements with broken geometry and the tooltip of the
 * quality badge. The tests put a small design into a view, change one thing and read back sizes,
 * log lines, painted regions or posted notifications. Preferences, notification centre, picture
 * pool, data reader and effect cache are shared by the whole process, so the cleanup after each
 * test has to bring them to rest. Painting and loading run through the event loop or workers,
 * which is why many checks wait or retry.
 */
#include "DesignViewTestSupport.h"

#include "core/BRBundleKeys.h"
#include "designer/BRDPhotoElement.h"
#include "images/BRImage.h"
#include "images/BRImageDataReader.h"
#include "images/BRImagePool.h"
#include "model/product/BRProduct.h"
#include "renderer/BRRendererCachingSystem.h"

#include <QSlider>

using namespace designviewtest;
using namespace renderertest;

namespace {
// A picture file the pool has registered, without any preview loaded yet.
QString unloadedPicture(const QString &folder, const QString &name, QSize size = {1600, 1200})
{
    const QString path = folder + u'/' + name;
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(40, 120, 200));
    // An empty path means the file could not be written. The picture is 1600 by 1200 unless told
    // otherwise, so it is larger than the biggest preview side the tests ask about, 1200.
    return image.save(path, "PNG") ? path : QString();
}

std::shared_ptr<BRDPhotoElement> photoOf(const BRDElementPtr &frame)
{
    // The cast gives null when the frame's photo element is of another kind, and the callers use
    // the result without a check, so they may pass only frames that hold a photo.
    return std::dynamic_pointer_cast<BRDPhotoElement>(frame->photoElement());
}
} // namespace

// Qt Test runs the private slots in the order of declaration, with cleanup() after each test and
// once more after each data row. A slot whose name ends in _data fills the table for the slot of
// the same name without that ending.
class tst_BRDViewDisplay : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    // A loader that does not stop in time fails the run here instead of going on while the
    // application is torn down.
    void cleanupTestCase() { QVERIFY(stopPictureLoading()); }
    void cleanup();
    void constructionTakesTheSettings();
    void sameZoomTwiceChangesNothing();
    void zoomTwoDoublesTheFrame();
    void fitWidthTakesTheRequiredHeight();
    void biggerPreviews_data();
    void biggerPreviews();
    void pollWaitsOnlyForThePreviewItAskedFor();
    void pollEndsWhenThePreviewFails();
    void loadOfAPictureNotShownRedrawsNothing();
    void loadRedrawsWhatItsSenderAsked_data();
    void loadRedrawsWhatItsSenderAsked();
    void alignmentGuides_data();
    void alignmentGuides();
    void nilRootEmptiesTheEffectCacheAndTheSelection();
    void sliderIsAPercentageAboveTheMinimumWidth();
    void photoWithoutMinimumWidthIgnoresTheSlider();
    void elementsWithoutUsableGeometry_data();
    void elementsWithoutUsableGeometry();
    void tooltipsOfTheQualityBadge();
    void qualityBadgeWaitsForThePictureSize();

private:
    // Made in initTestCase() and kept until the test object goes, so all tests share one home and
    // a preference set by one test is still set in the next.
    std::unique_ptr<TemporaryHome> m_home;
    // One folder for all tests. File names have to differ wherever two pictures must not be taken
    // for each other, since the pool finds an image by its path.
    QTemporaryDir m_pictures;
};

void tst_BRDViewDisplay::initTestCase()
{
    m_home = std::make_unique<TemporaryHome>();
}

void tst_BRDViewDisplay::cleanup()
{
    // A test that fails half-way may leave the reader held. It has to be let go before the wait
    // below, because a held reader cannot work off what is queued.
    BRImageDataReader::sharedReader()->setHeldForTests(false);
    BRImageDataReader::sharedReader()->waitUntilIdleForTests();
    // Loads still under way must end before the pool is emptied two steps later, or a late one
    // could reach into the next test. After 20 seconds the wait gives up and the test counts as
    // failed.
    QVERIFY(BRImageLoadingSystem::sharedLoadingSystem()->waitUntilIdle(20000));
    BRRendererCachingSystem::sharedCachingSystem()->resetForTests();
    BRImagePool::pool()->removeAllImagesForTests();
    // Takes back the levels that the two badge tests set for the whole process.
    LMQualityIndicator::setLevelsForTests(std::nullopt);
}

void tst_BRDViewDisplay::constructionTakesTheSettings()
{
    // Set before the view is made, because the constructor is what reads it. The second view below
    // is made after the change to true and starts with the other mode.
    BRPreferences::preferences()->setValue(false, QStringLiteral("BRPrefsDesignerViewUsesQuillet"));
    BRDView view;
    QCOMPARE(view.moveMask(), 30);
    QCOMPARE(view.zoom(), 1.0f);
    QCOMPARE(view.quilletDragState(), 1);
    QCOMPARE(view.backgroundColor(), QColor(Qt::white));
    QVERIFY(view.manipulator()->showsKnobs());
    QVERIFY(view.drawsManipulator() && view.showsTooltips() && view.allowsEmptySelection());
    QVERIFY(view.isKeyboardControlEnabled() && view.allowsElementExchange() && view.quilletShouldAddNew());
    QVERIFY(!view.useQuillet() && !view.isDragging() && !view.isEditingText() && !view.fitsWidth());
    QCOMPARE(view.viewType(), QStringLiteral("Product"));
    // The cast brings both sides to the same pointer type, which QCOMPARE needs.
    QCOMPARE(view.renderer()->view(), static_cast<BRRendererView *>(&view));
    QVERIFY(view.acceptDrops());
    BRPreferences::preferences()->setValue(true, QStringLiteral("BRPrefsDesignerViewUsesQuillet"));
    BRDView quillet;
    QVERIFY(quillet.useQuillet());
    // The text sheet's notifications reach every view.
    NotificationCenter::defaultCenter()->post(BRDView::TextEditorOpenedNotification);
    // The notification was posted without an object, so both views have to take it, not just the
    // one made last.
    QVERIFY(view.isEditingText() && quillet.isEditingText());
    NotificationCenter::defaultCenter()->post(BRDView::TextEditorClosedNotification);
    QVERIFY(!view.isEditingText());
}

void tst_BRDViewDisplay::sameZoomTwiceChangesNothing()
{
    ViewHarness harness(coverSpread(frameXml(QRectF(20, 20, 60, 60))));
    harness.view->setZoom(2.0f);
    QCOMPARE(harness.view->size(), QSize(800, 400));
    // A size that no zoom would give. If the second setZoom(2.0f) did its work again, the frame
    // would jump back to 800 by 400; that it stays at 500 by 300 shows that an unchanged zoom
    // returns early.
    harness.view->resize(500, 300);
    harness.view->setZoom(2.0f);
    QCOMPARE(harness.view->size(), QSize(500, 300));
}

void tst_BRDViewDisplay::zoomTwoDoublesTheFrame()
{
    ViewHarness harness(coverSpread(frameXml(QRectF(20, 20, 60, 60))));
    // At zoom one the view fills the visible area exactly, 400 by 200 here, and that area is the
    // base the zoom multiplies.
    QCOMPARE(harness.view->size(), harness.area.viewport()->size());
    harness.view->setZoom(2.0f);
    QCOMPARE(harness.view->size(), harness.area.viewport()->size() * 2);
    QCOMPARE(harness.view->zoom(), 2.0f);
    // The design grows with the frame: 4 points a millimetre.
    harness.view->repaint();
    // The scale is read after a forced repaint, so that it belongs to the new frame size. Twice
    // the frame gives twice the 2 points a millimetre of zoom one.
    QCOMPARE(harness.view->renderer()->scalingFactor(), 4.0f);
    // Animated back to the visible area.
    harness.view->setZoom(1.0f, true);
    // With the animation the size arrives over several turns of the event loop, so the check
    // retries for up to 10 seconds instead of comparing at once.
    QTRY_COMPARE_WITH_TIMEOUT(harness.view->size(), harness.area.viewport()->size(), 10000);
}

void tst_BRDViewDisplay::fitWidthTakesTheRequiredHeight()
{
    // A tall design: 100 × 200 mm.
    const BRDElementPtr root = renderertest::design(
        R"(<page_def client_h_center="50" client_v_center="100" client_h_size="100" client_v_size="200"/>)");
    ViewHarness harness(root);
    harness.view->setFitWidth(true);
    QVERIFY(harness.view->renderer()->fitsWidth());
    const double required = BRRenderer::requiredViewHeightForElement(*root, 400);
    // Makes sure the case is worth testing: only a design that needs more than the 200 points of
    // the visible area shows that the height follows the design.
    QVERIFY(required > 200);
    // The width stays that of the visible area and the height is rounded up, so that a fraction of
    // a point never cuts off the lower edge.
    QCOMPARE(harness.view->size(), QSize(400, int(std::ceil(required))));
    harness.view->setFitWidth(false);
    // Without fitting, the height falls back to that of the visible area.
    QCOMPARE(harness.view->size(), QSize(400, 200));
}

void tst_BRDViewDisplay::biggerPreviews_data()
{
    QTest::addColumn<double>("width");
    QTest::addColumn<float>("photoZoom");
    QTest::addColumn<int>("asked"); // the preview's side, 0 for none
    // The drawn width times the zoom does not decide alone. 180 at zoom 1.0 asks for nothing, yet
    // 95 at 1.5, only 142.5 as a product, asks for the 400 preview; 190 at 1.0 gets 400 while 225
    // at 1.5 gets 1200. A change to the rule has to satisfy all five rows.
    QTest::newRow("190 at 1.0") << 190.0 << 1.0f << 400;
    QTest::newRow("150 at 1.5 (d = 225)") << 150.0 << 1.5f << 1200;
    QTest::newRow("180 at 1.0") << 180.0 << 1.0f << 0;
    QTest::newRow("95 at 1.5 (d = 142.5)") << 95.0 << 1.5f << 400;
    QTest::newRow("401 at 1.0") << 401.0 << 1.0f << 1200;
}

void tst_BRDViewDisplay::biggerPreviews()
{
    QFETCH(double, width);
    QFETCH(float, photoZoom);
    QFETCH(int, asked);
    // The row's tag goes into the file name, so each row has a picture of its own and no row finds
    // a preview loaded by the one before.
    const QString path = unloadedPicture(m_pictures.path(), QStringLiteral("big-%1.png").arg(QTest::currentDataTag()));
    const BRDElementPtr root = coverSpread(frameXml(QRectF(20, 20, 60, 60), path));
    BRDView view;
    view.setRootElement(root);
    const BRDElementPtr frame = framesOf(root).first();
    frame->setPhotoZoom(photoZoom);
    // Sets the drawn size by hand, as the view is never painted here. The width of the row is then
    // the only size the view can judge by.
    photoOf(frame)->setDrawingRect(QRectF(0, 0, width, width));
    const std::shared_ptr<BRImage> image = BRImagePool::pool()->imageForPath(path);
    LogCapture log;
    view.checkForBiggerImageLoading(photoOf(frame));
    const QStringList lines = log.lines();
    // A load may already be finished when it is checked, so a slot counts as asked for when it is
    // either loading or filled.
    auto asks = [&](BRImage::Slot slot) { return image->isLoading(slot) || image->hasImage(slot); };
    QCOMPARE(asks(BRImage::Slot::Big), asked == 400);
    QCOMPARE(asks(BRImage::Slot::VeryBig), asked == 1200);
    // The log must name the one preview that was asked for, and exactly once. In the row that asks
    // for none both counts are 0.
    QCOMPARE(lines.filter(QStringLiteral("Start loading big image ") + path).size(), asked == 400 ? 1 : 0);
    QCOMPARE(lines.filter(QStringLiteral("Start loading very gib image ") + path).size(), asked == 1200 ? 1 : 0);
}

void tst_BRDViewDisplay::pollWaitsOnlyForThePreviewItAskedFor()
{
    const QString path = unloadedPicture(m_pictures.path(), QStringLiteral("poll.png"));
    const BRDElementPtr root = coverSpread(frameXml(QRectF(20, 20, 60, 60), path));
    BRDView view;
    view.setRootElement(root);
    const BRDElementPtr frame = framesOf(root).first();
    // 190 at the frame's own zoom is the case of the first row above, which asks for the 400
    // preview only.
    photoOf(frame)->setDrawingRect(QRectF(0, 0, 190, 190));
    const std::shared_ptr<BRImage> image = BRImagePool::pool()->imageForPath(path);
    // The capture has to start before the request, or lines written during the call would be lost.
    LogCapture log;
    view.checkForBiggerImageLoading(photoOf(frame));
    // The waiting macro runs the event loop, without which the view's poll could not come round.
    // The line appears once the poll finds the preview in place.
    QTRY_VERIFY_WITH_TIMEOUT(!log.linesWith(QStringLiteral("Finished loading image ") + path).isEmpty(), 10000);
    QVERIFY(image->hasImage(BRImage::Slot::Big));
    // A photo drawn small never loads the big preview.
    QVERIFY(!image->hasImage(BRImage::Slot::VeryBig) && !image->isLoading(BRImage::Slot::VeryBig));
    // The centre is given in the frame's own coordinates: half of 60 is 30, wherever the frame
    // lies on its side.
    QVERIFY(!log.linesWith(QStringLiteral("Updating photodef at center {30, 30} with image ") + path).isEmpty());
}

void tst_BRDViewDisplay::pollEndsWhenThePreviewFails()
{
    const QString path = m_pictures.path() + QStringLiteral("/broken.jpg");
    // The name promises a picture and the content is none, so the load starts and then fails
    // instead of being refused beforehand.
    QVERIFY(testsupport::writeFile(path, QByteArray("\xff\xd8 this is no picture", 20)));
    const BRDElementPtr root = coverSpread(frameXml(QRectF(20, 20, 60, 60), path));
    BRDView view;
    view.setRootElement(root);
    const BRDElementPtr frame = framesOf(root).first();
    photoOf(frame)->setDrawingRect(QRectF(0, 0, 500, 500));
    LogCapture log;
    view.checkForBiggerImageLoading(photoOf(frame));
    QTRY_VERIFY_WITH_TIMEOUT(!log.linesWith(QStringLiteral("Stopped waiting for image ") + path).isEmpty(), 10000);
    // No poll follows.
    QTest::qWait(350);
    // A poll that went on would write its line again during the wait. One line and no "Finished"
    // show that a failure ends the waiting just as a success does.
    QCOMPARE(log.linesWith(QStringLiteral("Stopped waiting for image ")).size(), 1);
    QVERIFY(log.linesWith(QStringLiteral("Finished loading image")).isEmpty());
}

void tst_BRDViewDisplay::loadOfAPictureNotShownRedrawsNothing()
{
    const QString shown = pooledPicture(m_pictures.path(), QStringLiteral("shown.png"), solidPicture({300, 300}, Qt::red));
    const QString other = pooledPicture(m_pictures.path(), QStringLiteral("other.png"), solidPicture({300, 300}, Qt::blue));
    ViewHarness harness(coverSpread(frameXml(QRectF(20, 20, 60, 60), shown)));
    // Lets the first paints of the new view pass before the spy starts, or they would be counted
    // as answers to the load.
    QTest::qWait(50);
    PaintSpy spy(harness.view);
    NotificationLog pages(BRDView::PageNeedsDisplayNotification);
    NotificationCenter::defaultCenter()->post(
        BRImageLoadedNotification, BRImagePool::pool()->imageForPath(other).get(),
        {{"succeeded", true}, {"userInfo", QVariantMap{{"redrawRect", QRectF(0, 0, 10, 10)}}}});
    // The same load handed straight to the view, so the picture is turned away by the handler
    // itself and not just by the way the notification is delivered.
    harness.view->newImageLoaded(BRImagePool::pool()->imageForPath(other).get(), {{"succeeded", true}});
    // A failed load of the shown one changes nothing either.
    harness.view->newImageLoaded(BRImagePool::pool()->imageForPath(shown).get(), {{"succeeded", false}});
    // An update of a widget is painted from the event loop. Without this wait the lists would be
    // empty even if a redraw had been asked for.
    QTest::qWait(100);
    QVERIFY(spy.regions.isEmpty());
    QVERIFY(pages.objects.isEmpty());
}

void tst_BRDViewDisplay::loadRedrawsWhatItsSenderAsked_data()
{
    QTest::addColumn<QString>("sender");
    QTest::addColumn<bool>("withRect");
    QTest::addColumn<bool>("onlyTheRect");
    // A rectangle is kept to only if it comes from a design view or without any sender. A sender
    // of another kind, or one deleted since, makes the whole view redraw, since a rectangle in
    // foreign coordinates says nothing about this view.
    QTest::newRow("a design view with a rectangle") << "design view" << true << true;
    QTest::newRow("a design view without one") << "design view" << false << false;
    QTest::newRow("another kind of view") << "other" << true << false;
    QTest::newRow("a view that went") << "gone" << true << false;
    QTest::newRow("no sender, a rectangle") << "none" << true << true;
}

void tst_BRDViewDisplay::loadRedrawsWhatItsSenderAsked()
{
    QFETCH(QString, sender);
    QFETCH(bool, withRect);
    QFETCH(bool, onlyTheRect);
    const QString path = pooledPicture(m_pictures.path(), QStringLiteral("sent.png"), solidPicture({300, 300}, Qt::red));
    ViewHarness harness(coverSpread(frameXml(QRectF(20, 20, 60, 60), path)));
    // A second design view without a design. It serves as the sender only; the redraw is expected
    // in the harness's view, which shows the picture.
    BRDView otherDesignView;
    QWidget otherKind;
    QVariantMap info;
    if (sender == QLatin1String("design view"))
        info.insert("sender", otherDesignView.imageRequestSender());
    else if (sender == QLatin1String("other"))
        info.insert("sender", QVariant::fromValue(QPointer<QObject>(&otherKind)));
    else if (sender == QLatin1String("gone")) {
        auto *passing = new BRDView;
        info.insert("sender", passing->imageRequestSender());
        // Deleted before the notification goes out, so the view receives a sender that no longer
        // exists and must notice that without touching it.
        delete passing;
    }
    const QRect rect(40, 40, 30, 20);
    if (withRect)
        info.insert("redrawRect", QRectF(rect));
    QTest::qWait(50);
    PaintSpy spy(harness.view);
    NotificationLog pages(BRDView::PageNeedsDisplayNotification);
    NotificationCenter::defaultCenter()->post(BRImageLoadedNotification, BRImagePool::pool()->imageForPath(path).get(),
                                              {{"succeeded", true}, {"userInfo", info}});
    QTRY_VERIFY(!spy.regions.isEmpty());
    QCOMPARE(spy.painted(), onlyTheRect ? QRegion(rect) : QRegion(harness.view->rect()));
    // One entry, from the view that shows the picture. The other design view shows nothing and
    // must not report a page.
    QCOMPARE(pages.objects, QList<const void *>{harness.view});
    // The rectangle is passed on as it came, even where the view itself redrew everything; without
    // one both values are invalid and so equal.
    QCOMPARE(pages.userInfos.first().value("redrawRect"), info.value("redrawRect"));
}

void tst_BRDViewDisplay::alignmentGuides_data()
{
    QTest::addColumn<QVariant>("edition"); // "useAlignmentGuides", invalid for none
    QTest::addColumn<bool>("alternate");
    QTest::addColumn<bool>("guides");
    // A missing key counts as NO, and Alt turns the setting round: guides show when exactly one of
    // the two is on. YES with Alt therefore gives none, while NO with Alt gives guides.
    QTest::newRow("missing") << QVariant() << false << false;
    QTest::newRow("missing, Alt") << QVariant() << true << true;
    QTest::newRow("YES") << QVariant(true) << false << true;
    QTest::newRow("YES, Alt") << QVariant(true) << true << false;
    QTest::newRow("NO") << QVariant(false) << false << false;
    QTest::newRow("NO, Alt") << QVariant(false) << true << true;
}

void tst_BRDViewDisplay::alignmentGuides()
{
    QFETCH(QVariant, edition);
    QFETCH(bool, alternate);
    QFETCH(bool, guides);
    // For the invalid value the key is left out altogether, which is a different case from a key
    // that says NO.
    QVariantMap keys;
    if (edition.isValid())
        keys.insert(BRBundleUseAlignmentGuides, edition);
    EditionKeys editionKeys(keys);
    ViewHarness harness(coverSpread(frameXml(QRectF(20, 20, 60, 60)) + frameXml(QRectF(120, 20, 40, 40))));
    harness.view->setAlternateKeyDown(alternate);
    QCOMPARE(harness.view->willDrawAlignmentGuides(), guides);
    harness.view->selectElement(framesOf(harness.view->rootElement()).first());
    // The guides object exists only once an element is selected and drawing is wanted, so the
    // selection has to come first.
    QCOMPARE(harness.view->activeGuides() != nullptr, guides);
}

void tst_BRDViewDisplay::nilRootEmptiesTheEffectCacheAndTheSelection()
{
    using Clock = BRRendererCachingSystem::Clock;
    BRRendererCachingSystem *cache = BRRendererCachingSystem::sharedCachingSystem();
    // The clock is moved by this test and by the cache's own waiting, which may happen on its
    // worker; hence an atomic value. The two functions share it and keep it alive for as long as
    // the cache holds them.
    auto now = std::make_shared<std::atomic<Clock::rep>>(Clock::now().time_since_epoch().count());
    cache->setClockForTests([now] { return Clock::time_point(Clock::duration(now->load())); },
                            [now](Clock::time_point until) { *now = std::max(now->load(), until.time_since_epoch().count()); });
    cache->setRenderChainForTests([](const ExtentImage &chain) { return chain.image; });
    ViewHarness harness(coverSpread(frameXml(QRectF(20, 20, 60, 60))));
    const BRDElementPtr frame = framesOf(harness.view->rootElement()).first();
    harness.view->selectElement(frame);
    QImage chain(4, 4, QImage::Format_ARGB32_Premultiplied);
    chain.fill(Qt::red);
    // Caching is handed to a worker, so joinWorker() has to follow before the result can be read
    // or the clock moved on.
    cache->cacheForRenderer(*harness.view->renderer(), {chain, QRectF(0, 0, 4, 4)}, frame->photoElement());
    cache->joinWorker();
    *now += std::chrono::duration_cast<Clock::duration>(std::chrono::seconds(2)).count();
    cache->cacheForRenderer(*harness.view->renderer(), {chain, QRectF(0, 0, 4, 4)}, frame);
    cache->joinWorker();
    // Proves that there is something to lose. Without this check an image that was never cached
    // would pass for one that was removed.
    QVERIFY(!cache->cachedEffectImageForRenderer(*harness.view->renderer(), frame->photoElement()).isNull());
    harness.view->setRootElement(nullptr);
    QVERIFY(cache->cachedEffectImageForRenderer(*harness.view->renderer(), frame->photoElement()).isNull());
    QVERIFY(!harness.view->selectedElement());
    QVERIFY(!harness.view->manipulator()->attachedElement());
}

void tst_BRDViewDisplay::sliderIsAPercentageAboveTheMinimumWidth()
{
    const QString path = pooledPicture(m_pictures.path(), QStringLiteral("zoom.png"), solidPicture({400, 400}, Qt::red));
    ViewHarness harness(coverSpread(frameXml(QRectF(20, 20, 50, 50), path)));
    QSlider slider;
    slider.setRange(0, 400);
    harness.view->setZoomSlider(&slider);
    // With nothing selected the slider has no photo to act on.
    QVERIFY(!slider.isEnabled());
    const BRDElementPtr frame = framesOf(harness.view->rootElement()).first();
    frame->setPhotoZoom(1.5f);
    // The repaint lays the photo out with the new zoom; the sizes below are read from that layout.
    harness.view->repaint();
    QVERIFY(qAbs(photoOf(frame)->size().width() - 75.0) < 1e-3);
    QVERIFY(qAbs(photoOf(frame)->minimumSize().width() - 50.0) < 1e-3);
    harness.view->selectElement(frame);
    QVERIFY(slider.isEnabled());
    // The photo is 75 wide and at least 50 wide in its frame: (75 / 50 - 1) * 100 = 50. A slider
    // at 0 therefore means the photo just fills the frame.
    QCOMPARE(slider.value(), 50);
    // Moving the slider sets the photo zoom.
    slider.setValue(20);
    // The way back: 20 means 1.2 times the minimum width of 50, so 60. The zoom is counted from
    // the optimal width, so the wanted width is divided by that one.
    const double expected = 1.2 * photoOf(frame)->minimumSize().width() / photoOf(frame)->optimalSize().width();
    QCOMPARE(frame->photoZoom(), float(expected));
    harness.view->repaint();
    QVERIFY(qAbs(photoOf(frame)->size().width() - 60.0) < 1e-3);
    // Without a filled frame the slider rests.
    harness.view->selectElement(nullptr);
    QVERIFY(!slider.isEnabled());
    QCOMPARE(slider.value(), 0);
}

void tst_BRDViewDisplay::photoWithoutMinimumWidthIgnoresTheSlider()
{
    // A photo put into its frame while the frame had no size yet, whose
    // picture never loads: neither a minimum nor an optimal width.
    const QString path = m_pictures.path() + QStringLiteral("/never.jpg");
    QVERIFY(testsupport::writeFile(path, QByteArray("no picture")));
    const BRDElementPtr root = coverSpread(QString());
    auto frame = BRDPictureElement::create();
    frame->setType(BRDElement::PictureType);
    auto photo = BRDPhotoElement::create();
    photo->setImagePath(path, false);
    // The photo joins while the frame still has no size, and the order matters: the sizes set
    // afterwards must leave the photo's minimum width at 0 for this case to exist.
    frame->addChild(photo);
    frame->setSize(QSizeF(50, 50));
    frame->setCenter(QPointF(50, 50));
    root->childAtIndex(0)->addChild(frame);
    QCOMPARE(photo->minimumSize().width(), 0.0);
    BRDView view;
    view.setRootElement(root);
    QSlider slider;
    slider.setRange(0, 400);
    view.setZoomSlider(&slider);
    view.selectElement(frame);
    QCOMPARE(slider.value(), 0);
    const float zoom = frame->photoZoom();
    slider.setValue(60);
    // With a minimum width of 0 no percentage can be worked out. The view must leave the zoom as
    // it is instead of writing a zero or a value that is not a number.
    QCOMPARE(frame->photoZoom(), zoom);
}

void tst_BRDViewDisplay::elementsWithoutUsableGeometry_data()
{
    QTest::addColumn<QSizeF>("size");
    QTest::addColumn<QPointF>("centre");
    QTest::newRow("no size") << QSizeF(0, 0) << QPointF(50, 50);
    QTest::newRow("no width") << QSizeF(0, 40) << QPointF(50, 50);
    QTest::newRow("infinite width") << QSizeF(qInf(), 40) << QPointF(50, 50);
    QTest::newRow("centre not a number") << QSizeF(40, 40) << QPointF(qQNaN(), 50);
}

void tst_BRDViewDisplay::elementsWithoutUsableGeometry()
{
    QFETCH(QSizeF, size);
    QFETCH(QPointF, centre);
    ViewHarness harness(coverSpread(frameXml(QRectF(20, 20, 60, 60))));
    const BRDElementPtr frame = framesOf(harness.view->rootElement()).first();
    // Set after the view has taken the design, so the broken values reach drawing, hit testing and
    // dragging without any earlier step to catch them.
    frame->setSize(size);
    frame->setCenter(centre);
    harness.view->selectElement(frame);
    // Neither drawn (no frame, no placeholder, no arrow: the side stays white)...
    const QImage image = harness.grab();
    // The centre of the side's 100 by 50 millimetres would be wrong to assume; the probes are the
    // frame's centre (50 mm at 2 points each), a point just inside its former corner, and that
    // corner itself.
    for (const QPoint probe : {QPoint(100, 100), QPoint(44, 44), QPoint(40, 40)})
        QCOMPARE_COLOR(pixel(image, probe), QColor(Qt::white));
    // ... nor hit ...
    QVERIFY(harness.view->renderer()->elementUnderPoint(QPointF(100, 100), *harness.view) != frame);
    QCOMPARE(harness.view->manipulator()->knobUnderPoint(QPointF(40, 40), true), 0);
    // ... nor nudged nor dragged.
    harness.key(Qt::Key_Right);
    harness.key(Qt::Key_Down, Qt::AltModifier);
    QCOMPARE(frame->size().width(), size.width());
    QCOMPARE(frame->size().height(), size.height());
    // x is left out: in the last row it is not a number, and such a value is unequal even to
    // itself.
    QCOMPARE(frame->center().y(), centre.y());
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(40, 40), harness.view->mapToGlobal(QPointF(40, 40)),
                      Qt::LeftButton, Qt::LeftButton, {});
    // Called directly, past the hit test that would already have kept the mouse away, so tracking
    // has to refuse the element on its own.
    harness.view->trackMouseForElement(frame, &press);
    QVERIFY(!harness.view->isTracking());
    QVERIFY(harness.delegate.log.filter(QStringLiteral("willManipulateElement")).isEmpty());
}

void tst_BRDViewDisplay::tooltipsOfTheQualityBadge()
{
    // Two levels starting at 0 and 100. A picture of 60 by 60 pixels in a frame of 60 by 60
    // millimetres is far too coarse for the second and lands in "Low quality".
    LMQualityIndicator::setLevelsForTests(QList<LMQualityLevel>{LMQualityLevel(0.0f, QColor(Qt::red), QStringLiteral("Low quality")),
                                                               LMQualityLevel(100.0f, QColor(), QStringLiteral("Good quality"))});
    const QString path = pooledPicture(m_pictures.path(), QStringLiteral("small.png"), solidPicture({60, 60}, Qt::red));
    ViewHarness harness(coverSpread(frameXml(QRectF(20, 20, 60, 60), path)));
    harness.delegate.product = BRProduct::create();
    harness.view->renderer()->setDrawsQualityIndicator(true);
    harness.view->repaint();
    // The badge square 2 mm in from the frame's corner at (40, 40), once the
    // picture's size has come from the worker.
    QTRY_COMPARE(harness.view->toolTipAtPoint(QPointF(49, 49)), QStringLiteral("Low quality"));
    // The middle of the frame, which reaches from 40 to 160: the tooltip belongs to the badge and
    // not to the whole photo.
    QVERIFY(harness.view->toolTipAtPoint(QPointF(100, 100)).isEmpty());
    // A drawing of another area keeps it; one of its own area sets it again.
    harness.view->repaint(QRect(300, 150, 20, 20));
    QCOMPARE(harness.view->toolTipAtPoint(QPointF(49, 49)), QStringLiteral("Low quality"));
    harness.view->repaint(QRect(40, 40, 30, 30));
    QCOMPARE(harness.view->toolTipAtPoint(QPointF(49, 49)), QStringLiteral("Low quality"));
    // Moved away with its frame, it goes along.
    framesOf(harness.view->rootElement()).first()->moveBy(QPointF(50, 0));
    harness.view->repaint(QRect(0, 0, 400, 200));
    QVERIFY(harness.view->toolTipAtPoint(QPointF(49, 49)).isEmpty());
    // 50 millimetres at 2 points each move the badge by 100 points, from 49 to 149. The old place
    // must lose its tooltip in the same drawing.
    QCOMPARE(harness.view->toolTipAtPoint(QPointF(149, 49)), QStringLiteral("Low quality"));
    harness.view->setShowsTooltips(false);
    QVERIFY(harness.view->toolTipAtPoint(QPointF(49, 49)).isEmpty());
}

void tst_BRDViewDisplay::qualityBadgeWaitsForThePictureSize()
{
    LMQualityIndicator::setLevelsForTests(QList<LMQualityLevel>{LMQualityLevel(0.0f, QColor(Qt::red), QStringLiteral("Low quality")),
                                                               LMQualityLevel(100.0f, QColor(), QStringLiteral("Good quality"))});
    const QString path = pooledPicture(m_pictures.path(), QStringLiteral("late.png"), solidPicture({60, 60}, Qt::red));
    const std::shared_ptr<BRImage> image = BRImagePool::pool()->imageForPath(path);
    BRImageDataReader *reader = BRImageDataReader::sharedReader();
    // Held before the view exists, so that no request of its first paint can slip through and
    // deliver the size early.
    reader->setHeldForTests(true);
    ViewHarness harness(coverSpread(frameXml(QRectF(20, 20, 60, 60), path)));
    harness.delegate.product = BRProduct::create();
    harness.view->renderer()->setDrawsQualityIndicator(true);
    harness.view->repaint();
    // Painting did not open the picture for its size, and drew no badge:
    // neither clickable nor with a tooltip.
    QVERIFY(!image->knownImageData());
    QVERIFY(harness.view->toolTipAtPoint(QPointF(49, 49)).isEmpty());
    // The quality itself is unknown, not low: until the size is there, no level may be reported.
    QVERIFY(!harness.view->renderer()->qualityOfPhotoElement(framesOf(harness.view->rootElement()).first(),
                                                             harness.view));
    // The worker reads it, and the view draws itself again with the badge.
    reader->setHeldForTests(false);
    QTRY_COMPARE(harness.view->toolTipAtPoint(QPointF(49, 49)), QStringLiteral("Low quality"));
    // From then on the badge comes from the known size, the file gone or not.
    QVERIFY(QFile::remove(path));
    harness.view->repaint();
    QCOMPARE(harness.view->toolTipAtPoint(QPointF(49, 49)), QStringLiteral("Low quality"));
}

QTEST_MAIN(tst_BRDViewDisplay)
#include "tst_BRDViewDisplay.moc"
