/*
 * Drives drags over a design view and checks what it answers, what it selects and what a drop
 * leaves in the design. A session built from a pasteboard sends enter, move, leave and drop in
 * that order; the numbers compared are the operations the view returns, with 0 for a refusal.
 * Pictures, layouts, effects and exchanges between two elements are covered, both in normal mode
 * and with automatic layout, where a delegate swaps whole sides while the drag is still moving.
 * Picture pool, use tracker and drag runner are shared by the process, so each test starts and
 * ends by resetting them.
 */
#include "DropTestSupport.h"

#include "designer/BRDPictureElement.h"
#include "designer/BRDXMLWriter.h"
#include "designer/LMImageUseTrackerPhotoElementSupport.h"
#include "designview/LMEventHandler.h"

#include <QDrag>

using namespace designviewtest;
using namespace droptest;
using namespace renderertest;
namespace pb = designpasteboard;

namespace {
// Lays the printed side under the pointer out as the automatic layout
// designers do: a copy with the dragged pictures as previews takes the
// side's place through the use tracker. Fails while told to.
class LayingOutDelegate : public RecordingDelegate
{
public:
    // Answers false when told to fail, when nothing lies under the pointer or when the element is
    // not a printed side. The design is then untouched, and the view has to fall back on its own
    // handling.
    bool shouldAddImages(BRDView &view, const QStringList &images, QPointF, const BRDElementPtr &pastedTo,
                         std::optional<QList<BRDPhotoElementPtr>> &) override
    {
        // Logged before any refusal, so failed attempts can be counted as well.
        log << QStringLiteral("shouldAddImages %1").arg(images.size());
        if (fails || !pastedTo || pastedTo->type() != BRDElement::PrintType)
            return false;
        // The work is done on a copy because the view must be able to put the very same side back
        // when the pointer moves on.
        const BRDElementPtr laidOut = pastedTo->copy();
        const QList<BRDPhotoElementPtr> photos = laidOut->allPhotoElements();
        // Stops at the shorter of the two lists: surplus photos keep what they had, and surplus
        // pictures are left out.
        for (qsizetype i = 0; i < photos.size() && i < images.size(); ++i) {
            photos.at(i)->setImagePath(images.at(i));
            photos.at(i)->setPreview(true);
        }
        // Swaps the filled copy in through the tracker, so that the use counts follow the change.
        // A plain exchange of children would leave the counts of the old side standing.
        photoelementsupport::replaceChild(*LMImageUseTracker::sharedTracker(), pastedTo, laidOut,
                                          view.currentProduct()->productIDPath());
        return true;
    }
    void didEnterPhotobookPageDuringQuillDrag(BRDView &, const BRDElementPtr &) override { log << "didEnter"; }
    void didLeavePhotobookPageDuringQuillDrag(BRDView &, const BRDElementPtr &) override { log << "didLeave"; }
    void didPerformQuillDragOnPage(BRDView &, const BRDElementPtr &) override { log << "didPerform"; }
    // Can be switched during a drag, so one test can see a side laid out and the next one refused.
    bool fails = false;
};

// Stands in for the real keyboard: a key is held exactly when the test has put it into the set.
class FakeKeyboard : public LMKeyboardState
{
public:
    bool isKeyHeld(int key) const override { return held.contains(key); }
    QSet<int> held;
};

QString xmlOf(const BRDElementPtr &element)
{
    // Used to compare an element before and after a drag as text, which shows a change in any part
    // that is written out.
    return BRDXMLWriter::xmlTreeString(*element, true);
}
} // namespace

class tst_BRDViewDragging : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase() { QVERIFY(stopPictureLoading()); }
    void init();
    void cleanup();
    void filesWithoutPicturesAreRefused();
    void longListsAreRefusedOnEntering_data();
    void longListsAreRefusedOnEntering();
    void listIsReadOnceADrag();
    void filesAreLookedAtOnAWorker();
    void picturesGoOnFramesNotLabels();
    void targetChangeRedrawsBothTargetsOnly();
    void droppedPathsMakeFramesOnAFreeSide_data();
    void droppedPathsMakeFramesOnAFreeSide();
    void picturesFillTheFrameAndTheNextPhotos_data();
    void picturesFillTheFrameAndTheNextPhotos();
    void layoutsAndBackgroundsFindTheirPages_data();
    void layoutsAndBackgroundsFindTheirPages();
    void effectsGoOnFramesOnly();
    void exchangeSwapsTwoFramesPictures();
    void exchangeSwapsTwoLabelsTexts();
    void exchangeIsRefusedWhereItDoesNotFit();
    void exchangeOfAnotherDragIsRefused();
    void selectedFrameDragsInNormalMode();
    void automaticLayoutRestoresEachSide();
    void failedLayoutTakesOnlyOnePicture_data();
    void failedLayoutTakesOnlyOnePicture();
    void textSheetRefusesEveryDrag();
    void callsWithoutADragAreRefused();
    void eventHandlerTellsTheSteeringKey();

private:
    QString picture(const QString &name, const QColor &colour, QSize size = {400, 300});
    // A view with automatic layout off.
    static std::unique_ptr<ViewHarness> normalHarness(const BRDElementPtr &root)
    {
        // Switched off explicitly, since a new view takes its mode from the preferences.
        auto harness = std::make_unique<ViewHarness>(root);
        harness->view->setUseQuillet(false);
        return harness;
    }
    std::unique_ptr<TemporaryHome> m_home;
    QTemporaryDir m_pictures;
    // The seven pictures that init() makes anew for each test, p0.png to p6.png.
    QStringList m_paths;
    // Catches the questions and messages the view would show, and answers them from a list, so no
    // test stops at a dialog.
    std::unique_ptr<ScriptedAlertPresenter> m_alerts;
    // A member and not a local, so cleanup() can take the view down before the things it uses,
    // even after a check has failed and left the test early.
    std::unique_ptr<ViewHarness> m_harness;
};

QString tst_BRDViewDragging::picture(const QString &name, const QColor &colour, QSize size)
{
    return pooledPicture(m_pictures.path(), name, solidPicture(size, colour));
}

void tst_BRDViewDragging::initTestCase()
{
    m_home = std::make_unique<TemporaryHome>();
}

void tst_BRDViewDragging::init()
{
    // Cleared first, because init() runs before each data row too and would otherwise append seven
    // more paths every time.
    m_paths.clear();
    const QColor colours[] = {Qt::red, Qt::green, Qt::blue, Qt::yellow, Qt::cyan, Qt::magenta, Qt::gray};
    for (int i = 0; i < 7; ++i)
        m_paths << picture(QStringLiteral("p%1.png").arg(i), colours[i], {300, 300});
    m_alerts = std::make_unique<ScriptedAlertPresenter>();
    // Counts left by an earlier test would spoil the checks that a picture is used exactly once.
    LMImageUseTracker::resetForTests();
}

void tst_BRDViewDragging::cleanup()
{
    // The view goes first, while the alert presenter and the pool it may still use are there.
    m_harness.reset();
    m_alerts.reset();
    // The runners capture local variables of their test by reference. One left behind would be
    // called with those variables gone.
    BRDView::setDragRunner(nullptr);
    BRImagePool::pool()->removeAllImagesForTests();
}

void tst_BRDViewDragging::filesWithoutPicturesAreRefused()
{
    m_harness = normalHarness(coverSpread(frameXml(QRectF(10, 10, 60, 60))));
    const QString text = m_pictures.filePath(QStringLiteral("notes.txt"));
    QVERIFY(testsupport::writeFile(text, "no picture"));
    DragSession words(m_harness->view, filePasteboard({text}));
    // The point is the frame's centre: 10 + 30 = 40 millimetres at 2 points each. The refusal is
    // therefore due to the file and not to the place.
    QCOMPARE(words.enter(QPointF(80, 80)), 0);
    QVERIFY(!m_harness->view->isDragging());
    DragSession files(m_harness->view, filePasteboard({text, m_paths.at(0)}));
    // One picture among the files is enough to accept the drag; the text file is passed over, and
    // the picture lands in the frame below.
    QCOMPARE(files.enter(QPointF(80, 80)), 1);
    QCOMPARE(files.move(QPointF(80, 80)), 1);
    QVERIFY(files.drop(QPointF(80, 80)));
    QCOMPARE(photoPath(framesOf(m_harness->view->rootElement()).at(0)), m_paths.at(0));
}

void tst_BRDViewDragging::longListsAreRefusedOnEntering_data()
{
    QTest::addColumn<bool>("fileList");
    QTest::newRow("file list") << true;
    QTest::newRow("picture list") << false;
}

void tst_BRDViewDragging::longListsAreRefusedOnEntering()
{
    QFETCH(bool, fileList);
    m_harness = normalHarness(innerSpread());
    BRDView *view = m_harness->view;
    QStringList paths = m_paths;
    // Runs until the list is one longer than the limit, the smallest number that must be refused.
    // The added paths name files that are never written, so the count alone has to decide.
    while (paths.size() <= designpasteboard::MostPicturesAtOnce)
        paths << m_pictures.filePath(QStringLiteral("listed%1.png").arg(paths.size()));
    DragSession drag(view, fileList ? filePasteboard(paths) : picturePasteboard(paths));
    // An empty side on which a drop of a few pictures would make frames, so that nothing but the
    // length of the list stands in the way.
    const BRDElementPtr right = view->rootElement()->childAtIndex(1);
    const QPointF point = centreOf(*m_harness, right);
    QCOMPARE(drag.enter(point), 0);
    QVERIFY(!view->isDragging());
    // Moves and drops after a refused entry are sent all the same, to show that neither makes up
    // for the refusal.
    QCOMPARE(drag.move(point), 0);
    QVERIFY(!drag.drop(point));
    QVERIFY(right->childrenWithType(BRDElement::PictureType, false).isEmpty());
    // The refusal is silent: the question about many pictures is not asked for a list that is too
    // long.
    QVERIFY(m_alerts->alerts.isEmpty());
}

namespace {
// A drag's data as another program serves it: each read of a type is a
// request to that program, counted here.
class CountingPasteboard : public QMimeData
{
public:
    // Mutable because Qt reads the data through a const method.
    mutable QHash<QString, int> reads;

protected:
    QVariant retrieveData(const QString &type, QMetaType preferred) const override
    {
        // Counted per type, so that a look at another format of the same drag does not change the
        // number a test compares.
        ++reads[type];
        return QMimeData::retrieveData(type, preferred);
    }
};
} // namespace

void tst_BRDViewDragging::listIsReadOnceADrag()
{
    m_harness = normalHarness(coverSpread(frameXml(QRectF(10, 10, 40, 40)) + frameXml(QRectF(120, 10, 40, 40))));
    BRDView *view = m_harness->view;
    const QList<BRDElementPtr> frames = framesOf(view->rootElement());
    // Handed over to the session, which owns it from then on; the pointer stays good for reading
    // the counts while the session lives.
    auto *data = new CountingPasteboard;
    data->setUrls({QUrl::fromLocalFile(m_paths.at(0))});
    DragSession drag(view, data);
    QCOMPARE(drag.enter(centreOf(*m_harness, frames.at(0))), 1);
    // How often the list is read on entering is left open. What matters is that the number is
    // above 0 and does not grow afterwards.
    const int onEntering = data->reads.value(designpasteboard::FileNamesType);
    QVERIFY(onEntering > 0);
    for (int i = 0; i < 10; ++i)
        QCOMPARE(drag.move(centreOf(*m_harness, frames.at(i % 2)) + QPointF(i, i)), 1);
    QVERIFY(drag.drop(centreOf(*m_harness, frames.at(1))));
    QCOMPARE(photoPath(frames.at(1)), m_paths.at(0));
    QCOMPARE(data->reads.value(designpasteboard::FileNamesType), onEntering);
}

void tst_BRDViewDragging::filesAreLookedAtOnAWorker()
{
    m_harness = normalHarness(coverSpread(frameXml(QRectF(10, 10, 60, 60))));
    BRDView *view = m_harness->view;
    const BRDElementPtr frame = framesOf(view->rootElement()).at(0);
    const QString fresh = picture(QStringLiteral("fresh.png"), Qt::darkGreen);
    // The helper has already registered the picture. It is removed again so that the pool does not
    // know the path when the drag begins.
    BRImagePool::pool()->removeAllImagesForTests();
    // Every worker of the pool held, so that nothing but this thread could look.
    QThreadPool *workers = QThreadPool::globalInstance();
    QSemaphore release;
    const int held = workers->maxThreadCount();
    for (int i = 0; i < held; ++i)
        workers->start([&release] { release.acquire(); });
    DragSession drag(view, filePasteboard({fresh}));
    QCOMPARE(drag.enter(centreOf(*m_harness, frame)), 1);
    QCOMPARE(drag.move(centreOf(*m_harness, frame)), 1);
    // The drag was accepted and moved while no worker could run. Had the view looked at the file
    // itself, on this thread, the pool would know the path by now.
    QVERIFY(!BRImagePool::pool()->containsImageForPath(fresh));
    // Frees all held workers at once: one permit for each task that waits.
    release.release(held);
    QTRY_VERIFY(BRImagePool::pool()->containsImageForPath(fresh));
    // The held workers still touch the semaphore as they wake; it lives on
    // this function's stack.
    workers->waitForDone();
    QVERIFY(drag.drop(centreOf(*m_harness, frame)));
    QCOMPARE(photoPath(frame), fresh);
}

void tst_BRDViewDragging::picturesGoOnFramesNotLabels()
{
    m_harness = normalHarness(
        coverSpread(frameXml(QRectF(10, 10, 60, 60)) + labelXml(QRectF(100, 10, 60, 20), "Label")));
    BRDView *view = m_harness->view;
    const BRDElementPtr frame = framesOf(view->rootElement()).at(0);
    const BRDElementPtr label = view->rootElement()->childAtIndex(0)->childAtIndex(1);
    DragSession drag(view, picturePasteboard({m_paths.at(0)}));
    // Entering judges only what the pasteboard holds, so it says yes even over a label. The first
    // move then looks at the element below and refuses.
    QCOMPARE(drag.enter(centreOf(*m_harness, label)), 1);
    QCOMPARE(drag.move(centreOf(*m_harness, label)), 0);
    QCOMPARE(drag.move(centreOf(*m_harness, frame)), 1);
    QCOMPARE(view->selectedElement(), frame);
    // The selection only marks the target during the drag; the knobs are hidden meanwhile and come
    // back when the drag leaves.
    QVERIFY(!view->manipulator()->showsKnobs());
    drag.leave();
    QVERIFY(view->manipulator()->showsKnobs());
    QVERIFY(!view->isDragging());
}

void tst_BRDViewDragging::targetChangeRedrawsBothTargetsOnly()
{
    m_harness = normalHarness(coverSpread(frameXml(QRectF(10, 10, 40, 40)) + frameXml(QRectF(120, 10, 40, 40))
                                          + frameXml(QRectF(10, 100, 40, 40))));
    BRDView *view = m_harness->view;
    const QList<BRDElementPtr> frames = framesOf(view->rootElement());
    DragSession drag(view, picturePasteboard({m_paths.at(0)}));
    QCOMPARE(drag.enter(centreOf(*m_harness, frames.at(0))), 1);
    QCOMPARE(drag.move(centreOf(*m_harness, frames.at(0))), 1);
    // Works off the paints of entering and selecting, so that the spy below sees only what later
    // moves cause.
    QApplication::processEvents();
    PaintSpy spy(view);
    // The same target again draws nothing.
    QCOMPARE(drag.move(centreOf(*m_harness, frames.at(0)) + QPointF(2, 2)), 1);
    QApplication::processEvents();
    QVERIFY(spy.regions.isEmpty());
    // Taken while the first frame is still the target, as the area to be redrawn includes the
    // marking around it and not just the frame.
    const QRectF before = view->manipulator()->drawingRect(frames.at(0)->drawingRect(), true);
    QCOMPARE(drag.move(centreOf(*m_harness, frames.at(1))), 1);
    QCOMPARE(view->selectedElement(), frames.at(1));
    const QRectF after = view->manipulator()->drawingRect(frames.at(1)->drawingRect(), true);
    QTRY_VERIFY(!spy.regions.isEmpty());
    // Rounded outwards to whole points, as a repaint covers whole points. The old target loses its
    // marking and the new one gains it, so both areas and nothing else are expected.
    const QRegion expected = QRegion(before.toAlignedRect()) + QRegion(after.toAlignedRect());
    QCOMPARE(spy.painted(), expected);
    // The third frame was never a target and must not be painted along with the others.
    QVERIFY(!spy.painted().intersects(m_harness->rectOf(frames.at(2)).toAlignedRect()));
    drag.leave();
}

void tst_BRDViewDragging::droppedPathsMakeFramesOnAFreeSide_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<LMAlertButton>("answer");
    QTest::addColumn<int>("framesMade");
    // Five is the largest number taken without a question; six is the first to ask. The Default
    // answer in the first row is never used.
    QTest::newRow("five need no question") << 5 << LMAlertButton::Default << 5;
    QTest::newRow("six asked, Ok") << 6 << LMAlertButton::Default << 6;
    QTest::newRow("six asked, Cancel") << 6 << LMAlertButton::Alternate << 0;
}

void tst_BRDViewDragging::droppedPathsMakeFramesOnAFreeSide()
{
    QFETCH(int, count);
    QFETCH(LMAlertButton, answer);
    QFETCH(int, framesMade);
    m_harness = normalHarness(innerSpread());
    BRDView *view = m_harness->view;
    m_harness->delegate.product = BRProduct::create();
    // Has to be in place before the drop, which asks its question while it is being handled.
    m_alerts->answers = {answer};
    const BRDElementPtr right = view->rootElement()->childAtIndex(1);
    const QRectF side = m_harness->rectOf(right);
    DragSession drag(view, picturePasteboard(m_paths.mid(0, count)));
    // A point one fifth into the side from its corner, on ground where no frame lies, so new
    // frames have to be made. The drop counts as taken even when the question is answered with
    // Cancel.
    QVERIFY(drag.dropAt(m_harness->shown(side.topLeft() + QPointF(side.width() * 0.2, side.height() * 0.2))));
    if (count < 6) {
        QVERIFY(m_alerts->alerts.isEmpty());
    } else {
        QCOMPARE(m_alerts->alerts.size(), 1);
        QCOMPARE(m_alerts->alerts.first().title, QStringLiteral("Confirm Drop of 6 images"));
        QCOMPARE(m_alerts->alerts.first().message,
                 QStringLiteral("Are you sure, you want to drop 6 images onto this page?"));
        QCOMPARE(m_alerts->alerts.first().defaultButton, QStringLiteral("Ok"));
    }
    const BRDElementList frames = right->childrenWithType(BRDElement::PictureType, false);
    QCOMPARE(frames.size(), framesMade);
    for (qsizetype i = 0; i < frames.size(); ++i) {
        // Each new frame is 80 by 80 millimetres and lies 20 to the right and 20 below the one
        // before, so all of them stay visible in the pile.
        QCOMPARE(frames.at(i)->size(), QSizeF(80, 80));
        if (i > 0)
            QCOMPARE(frames.at(i)->center() - frames.at(i - 1)->center(), QPointF(20, 20));
        // The first picture goes into the frame made last.
        QCOMPARE(photoPath(frames.at(i)), m_paths.at(int(frames.size() - 1 - i)));
        // One use for each picture: making the frame and filling it must not both be counted.
        QCOMPARE(useCount(*view, m_paths.at(int(i))), 1);
    }
    // The other side of the spread stays empty.
    QVERIFY(view->rootElement()->childAtIndex(0)->childrenWithType(BRDElement::PictureType, true).isEmpty());
}

void tst_BRDViewDragging::picturesFillTheFrameAndTheNextPhotos_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("message");
    // The target and the two photos after it give three places. A fourth picture is left over and
    // reported in the singular, a fifth makes it "2 pictures".
    QTest::newRow("three for three") << 3 << QString();
    QTest::newRow("four for three: one reads as one") << 4 << QStringLiteral("1 picture was not added");
    QTest::newRow("five for three") << 5 << QStringLiteral("2 pictures were not added");
}

void tst_BRDViewDragging::picturesFillTheFrameAndTheNextPhotos()
{
    QFETCH(int, count);
    QFETCH(QString, message);
    // Frames left to right: W before the target, then T (filled), U and V.
    m_harness = normalHarness(
        coverSpread(frameXml(QRectF(5, 10, 30, 30)) + frameXml(QRectF(45, 10, 30, 30), m_paths.at(6))
                    + frameXml(QRectF(85, 10, 30, 30)) + frameXml(QRectF(125, 10, 30, 30), m_paths.at(5))));
    BRDView *view = m_harness->view;
    const BRDElementList frames = framesOf(view->rootElement());
    DragSession drag(view, picturePasteboard(m_paths.mid(0, count)));
    // Dropped on the second frame, so the pictures go into frames 1, 2 and 3. Frame 0 lies before
    // the target and stays empty even when pictures are left over.
    QVERIFY(drag.dropAt(centreOf(*m_harness, frames.at(1))));
    QVERIFY(photoPath(frames.at(0)).isEmpty());
    QCOMPARE(photoPath(frames.at(1)), m_paths.at(0));
    QCOMPARE(photoPath(frames.at(2)), m_paths.at(1));
    // This frame held another picture before: the pictures replace what is there and do not look
    // for empty frames.
    QCOMPARE(photoPath(frames.at(3)), m_paths.at(2));
    QCOMPARE(view->selectedElement(), frames.at(1));
    if (message.isEmpty()) {
        QVERIFY(m_alerts->alerts.isEmpty());
    } else {
        QCOMPARE(m_alerts->alerts.size(), 1);
        QCOMPARE(m_alerts->alerts.first().title, QStringLiteral("Paste Error"));
        QCOMPARE(m_alerts->alerts.first().message, message);
    }
}

void tst_BRDViewDragging::layoutsAndBackgroundsFindTheirPages_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<bool>("cover");
    QTest::addColumn<bool>("fixed");
    QTest::addColumn<int>("answer");
    // A layout fits inside pages only and a cover layout fits the cover only, while a background
    // fits both. A side with a fixed layout refuses all three.
    QTest::newRow("layout over the cover") << pb::LayoutType << true << false << 0;
    QTest::newRow("cover layout over the cover") << pb::CoverLayoutType << true << false << 1;
    QTest::newRow("background over the cover") << pb::BackgroundType << true << false << 1;
    QTest::newRow("layout inside") << pb::LayoutType << false << false << 1;
    QTest::newRow("cover layout inside") << pb::CoverLayoutType << false << false << 0;
    QTest::newRow("background inside") << pb::BackgroundType << false << false << 1;
    QTest::newRow("layout over a fixed side") << pb::LayoutType << false << true << 0;
    QTest::newRow("cover layout over a fixed side") << pb::CoverLayoutType << true << true << 0;
    QTest::newRow("background over a fixed side") << pb::BackgroundType << false << true << 0;
}

void tst_BRDViewDragging::layoutsAndBackgroundsFindTheirPages()
{
    QFETCH(QString, type);
    QFETCH(bool, cover);
    QFETCH(bool, fixed);
    QFETCH(int, answer);
    m_harness = normalHarness(cover ? coverSpread(QString()) : innerSpread());
    BRDView *view = m_harness->view;
    const BRDElementPtr side = view->rootElement()->childAtIndex(0);
    if (fixed)
        side->setAttribute(QStringLiteral("1"), QStringLiteral("fixed_layout"));
    DragSession drag(view, dictionaryPasteboard(type, QVariantMap{{"name", "L1"}}));
    const QPointF point = centreOf(*m_harness, side);
    // The answer on entering is the same in all rows. Whether the side suits the type is decided
    // by the move.
    QCOMPARE(drag.enter(point), 1);
    QCOMPARE(drag.move(point), answer);
    // A refused side is not marked either, so nothing is selected.
    QCOMPARE(view->selectedElement(), answer ? side : BRDElementPtr());
    // The drop goes to the controller.
    if (answer) {
        // Emptied just before the drop, so the single entry expected below can only be the drop's
        // own.
        m_harness->delegate.log.clear();
        QVERIFY(drag.drop(point));
        QCOMPARE(m_harness->delegate.log.filter("receivedPasteboard").size(), 1);
    }
}

void tst_BRDViewDragging::effectsGoOnFramesOnly()
{
    // Supplies the effects that the group name on the pasteboard is looked up in, and has to live
    // as long as the drags that use it.
    InventoryRegistration inventory;
    m_harness = normalHarness(
        coverSpread(frameXml(QRectF(10, 10, 80, 40)) + frameXml(QRectF(100, 10, 30, 60))
                    + labelXml(QRectF(140, 10, 50, 20), "Label")));
    BRDView *view = m_harness->view;
    const BRDElementList frames = framesOf(view->rootElement());
    const BRDElementPtr label = view->rootElement()->childAtIndex(0)->childAtIndex(2);
    // Gives the tall frame an effect to start with, so replacing can be told from adding.
    std::static_pointer_cast<BRDPictureElement>(frames.at(1))->insertEffect(inventory.inventory->shadow, 0);
    const auto effectDrag = [&] {
        // A new session for each drag. The pasteboard carries just the name of the group; which of
        // its effects is used depends on the frame.
        return std::make_unique<DragSession>(view, dictionaryPasteboard(pb::EffectType, QVariantMap{{"effectGroupName", "Frames"}}));
    };
    auto overLabel = effectDrag();
    QCOMPARE(overLabel->enter(centreOf(*m_harness, label)), 1);
    QCOMPARE(overLabel->move(centreOf(*m_harness, label)), 0);
    // Unlike a picture drag, which is refused over a label without further check here, this one
    // leaves the label selected while answering 0.
    QCOMPARE(view->selectedElement(), label);
    overLabel->leave();
    // A wide frame takes the wide variant as its first effect; a tall one replaces its first.
    QVERIFY(effectDrag()->dropAt(centreOf(*m_harness, frames.at(0))));
    QCOMPARE(std::static_pointer_cast<BRDPictureElement>(frames.at(0))->effects(),
             QList<BREffectPtr>{inventory.inventory->wide});
    // The frame is 30 wide and 60 high, so it takes the tall variant. The list then holds that one
    // effect and the shadow is gone.
    QVERIFY(effectDrag()->dropAt(centreOf(*m_harness, frames.at(1))));
    QCOMPARE(std::static_pointer_cast<BRDPictureElement>(frames.at(1))->effects(),
             QList<BREffectPtr>{inventory.inventory->tall});
    // Applied directly, the effect is drawn at once, in its frame's area only.
    QCoreApplication::processEvents();
    PaintSpy spy(view);
    QVERIFY(view->applyEffectGroup(inventory.inventory->group, frames.at(0)));
    const QRect area = view->drawnAreaOfElement(*frames.at(0));
    QVERIFY(!area.isEmpty());
    // Checked without running the event loop in between: the drawing has happened inside the call,
    // and in one go.
    QCOMPARE(spy.regions.size(), 1);
    QVERIFY(area.contains(spy.painted().boundingRect()));
}

void tst_BRDViewDragging::exchangeSwapsTwoFramesPictures()
{
    m_harness = normalHarness(
        coverSpread(frameXml(QRectF(10, 10, 60, 60)) + frameXml(QRectF(100, 10, 60, 60))));
    BRDView *view = m_harness->view;
    m_harness->delegate.product = BRProduct::create();
    const BRDElementPtr a = framesOf(view->rootElement()).at(0);
    const BRDElementPtr b = framesOf(view->rootElement()).at(1);
    // A picture wider than high, 400 by 300, so that the size of the drag picture below says
    // something about its proportions.
    m_paths[0] = picture(QStringLiteral("wide.png"), Qt::red, {400, 300});
    fill(*view, a, m_paths.at(0));
    fill(*view, b, m_paths.at(1));
    QImage dragPicture;
    QList<int> answers;
    bool onItself = true;
    // Runs in place of the drag that the system would carry out, and plays the target's part by
    // sending the events itself.
    BRDView::setDragRunner([&](QDrag &drag) {
        dragPicture = drag.pixmap().toImage();
        // The view remembers the dragged element only while the drag runs; the check after the
        // first drag finds it empty again.
        QCOMPARE(BRDView::exchangeElement(), a);
        DragSession session(view, nullptr);
        // The drag's own pasteboard; the session must not delete it.
        const QMimeData *data = drag.mimeData();
        auto send = [&](QEvent::Type type, QPointF point) {
            if (type == QEvent::Drop) {
                QDropEvent event(point, Qt::CopyAction, data, Qt::LeftButton, {});
                QApplication::sendEvent(view, &event);
                return int(event.isAccepted());
            }
            QDragMoveEvent event(point.toPoint(), Qt::CopyAction, data, Qt::LeftButton, {});
            if (type == QEvent::DragEnter) {
                QDragEnterEvent enter(point.toPoint(), Qt::CopyAction, data, Qt::LeftButton, {});
                QApplication::sendEvent(view, &enter);
                // Enter and move are judged by the operation the view noted, but a drop by whether
                // the event was accepted, as it returns no operation.
                return view->lastDragOperation();
            }
            QApplication::sendEvent(view, &event);
            return view->lastDragOperation();
        };
        // Read through a reference, so the one runner serves both drags: first onto the frame
        // itself, then onto the other.
        const QPointF target = centreOf(*m_harness, onItself ? a : b);
        answers << send(QEvent::DragEnter, target) << send(QEvent::DragMove, target) << send(QEvent::Drop, target);
    });
    // Dropped on itself: nothing changes.
    view->selectElement(a);
    m_harness->drag(centreOf(*m_harness, a), centreOf(*m_harness, a) + QPointF(0, 70));
    // Enter and move say yes over the dragged frame too; it is the drop that refuses.
    QCOMPARE(answers, (QList<int>{1, 1, 0}));
    QCOMPARE(photoPath(a), m_paths.at(0));
    QVERIFY(!BRDView::exchangeElement());
    // Onto the other frame: the two pictures change places, their counts stay.
    onItself = false;
    answers.clear();
    view->selectElement(a);
    m_harness->drag(centreOf(*m_harness, a), centreOf(*m_harness, a) + QPointF(0, 70));
    QCOMPARE(answers, (QList<int>{1, 1, 1}));
    QCOMPARE(photoPath(a), m_paths.at(1));
    QCOMPARE(photoPath(b), m_paths.at(0));
    QCOMPARE(useCount(*view, m_paths.at(0)), 1);
    // Each picture is still used once. The exchange moves the pictures and must not count them as
    // added.
    QCOMPARE(useCount(*view, m_paths.at(1)), 1);
    QCOMPARE(view->selectedElement(), b);
    // The picture: the longer side 50 points, at 60 % opacity.
    QCOMPARE(std::max(dragPicture.width(), dragPicture.height()), 50);
    // 400 by 300 scaled to a longer side of 50 gives 50 by 37.5, rounded up to 38.
    QCOMPARE(dragPicture.size(), QSize(50, 38));
    // 60 % of 255 is 153. The pixel is the middle of the picture, and two steps either way are
    // allowed for rounding.
    QVERIFY(qAbs(qAlpha(dragPicture.pixel(25, 19)) - 153) <= 2);
}

void tst_BRDViewDragging::exchangeSwapsTwoLabelsTexts()
{
    m_harness = normalHarness(coverSpread(labelXml(QRectF(10, 10, 60, 20), "First")
                                                          + labelXml(QRectF(100, 10, 60, 20), "Second")));
    BRDView *view = m_harness->view;
    const auto a = std::static_pointer_cast<BRDTextElement>(view->rootElement()->childAtIndex(0)->childAtIndex(0));
    const auto b = std::static_pointer_cast<BRDTextElement>(view->rootElement()->childAtIndex(0)->childAtIndex(1));
    // The two labels differ in weight, slant, underline, font, size, alignment and colour, so an
    // attribute left out of the exchange would show.
    a->setBold(true);
    a->setFontSize(20);
    a->setAlignment(BRDTextElement::LeftAlignment);
    a->setColor(QColor(255, 0, 0));
    b->setItalic(true);
    b->setUnderline(true);
    b->setFontName(QStringLiteral("DejaVu Serif"));
    // Copies taken beforehand. The comparison crosses them: the first label must end up with the
    // second one's values and the other way round.
    const QVariantMap before[] = {pb::textDictionary(*a), pb::textDictionary(*b)};
    QVERIFY(view->exchangeElementContentBetween(a, b, {}, {}));
    QCOMPARE(pb::textDictionary(*a), before[1]);
    QCOMPARE(pb::textDictionary(*b), before[0]);
    QVERIFY(a->isEdited() && b->isEdited());
    // The selection goes to the second element, as it goes to the drop target in an exchange of
    // pictures.
    QCOMPARE(view->selectedElement(), BRDElementPtr(b));
}

void tst_BRDViewDragging::exchangeIsRefusedWhereItDoesNotFit()
{
    m_harness = normalHarness(
        coverSpread(frameXml(QRectF(10, 10, 60, 60), m_paths.at(0)) + labelXml(QRectF(100, 10, 60, 20), "Label")));
    BRDView *view = m_harness->view;
    const BRDElementPtr frame = framesOf(view->rootElement()).at(0);
    const BRDElementPtr label = view->rootElement()->childAtIndex(0)->childAtIndex(1);
    // Neither of the possible answers, so the 0 expected below also proves that the runner was
    // called.
    int overLabel = -1;
    BRDView::setDragRunner([&](QDrag &drag) {
        QDragEnterEvent enter(centreOf(*m_harness, label).toPoint(), Qt::CopyAction, drag.mimeData(), Qt::LeftButton, {});
        QApplication::sendEvent(view, &enter);
        QDragMoveEvent move(centreOf(*m_harness, label).toPoint(), Qt::CopyAction, drag.mimeData(), Qt::LeftButton, {});
        QApplication::sendEvent(view, &move);
        // An event that was not accepted counts as 0, whatever operation the view noted last.
        overLabel = move.isAccepted() ? view->lastDragOperation() : 0;
        QDragLeaveEvent leave;
        // Ends the drag for the view. Without it the check that no dragging is under way would
        // fail for the wrong reason.
        QApplication::sendEvent(view, &leave);
    });
    view->selectElement(frame);
    m_harness->drag(centreOf(*m_harness, frame), centreOf(*m_harness, frame) + QPointF(0, 70));
    QCOMPARE(overLabel, 0);
    QCOMPARE(photoPath(frame), m_paths.at(0));
    QVERIFY(!view->isDragging());
}

void tst_BRDViewDragging::exchangeOfAnotherDragIsRefused()
{
    m_harness = normalHarness(
        coverSpread(frameXml(QRectF(10, 10, 60, 60), m_paths.at(0)) + frameXml(QRectF(100, 10, 60, 60))));
    BRDView *view = m_harness->view;
    const BRDElementPtr b = framesOf(view->rootElement()).at(1);
    // Another program's pasteboard of the type, with no exchange drag of ours under way.
    DragSession stranger(view, dictionaryPasteboard(pb::ExchangeType, QVariantMap{{"elementForExchange", "global variable"}}));
    QCOMPARE(stranger.enter(centreOf(*m_harness, b)), 0);
    view->selectElement(b);
    // Called directly as well, because pasting reaches the exchange without passing through the
    // answer on entering.
    QVERIFY(!view->LM_exchangeElementContentFromPasteboard(stranger.data(), {}, {}));
    // While our drag runs, a pasteboard without its token is refused as well.
    const BRDElementPtr a = framesOf(view->rootElement()).at(0);
    int answer = -1;
    // Starts as the opposite of what is expected, so a runner that is never called cannot pass.
    bool dropped = true;
    BRDView::setDragRunner([&](QDrag &) {
        DragSession forged(view, dictionaryPasteboard(pb::ExchangeType,
                                                      QVariantMap{{"elementForExchange", "global variable"},
                                                                  {"exchangeToken", "guessed"}}));
        // The runner is inside our own drag at this point, so an element for the exchange is set.
        // The token is all that tells the two pasteboards apart.
        answer = forged.enter(centreOf(*m_harness, b));
        view->selectElement(b);
        dropped = view->LM_exchangeElementContentFromPasteboard(forged.data(), {}, {});
    });
    view->selectElement(a);
    m_harness->drag(centreOf(*m_harness, a), centreOf(*m_harness, a) + QPointF(0, 70));
    QCOMPARE(answer, 0);
    QVERIFY(!dropped);
    QCOMPARE(photoPath(a), m_paths.at(0));
    // The second frame stays empty and the first keeps its picture: a refusal leaves no half-made
    // exchange.
    QVERIFY(photoPath(b).isEmpty());
}

void tst_BRDViewDragging::selectedFrameDragsInNormalMode()
{
    m_harness = normalHarness(innerSpread(frameXml(QRectF(10, 10, 60, 60))));
    BRDView *view = m_harness->view;
    // Automatic layout is on before the drag. With a frame selected, entering turns it off for the
    // length of this drag, and the drop turns it on again.
    view->setUseQuillet(true);
    const BRDElementPtr frame = framesOf(view->rootElement()).at(0);
    view->selectElement(frame);
    DragSession drag(view, picturePasteboard({m_paths.at(0)}));
    QCOMPARE(drag.enter(centreOf(*m_harness, frame)), 1);
    QVERIFY(!view->useQuillet());
    QCOMPARE(drag.move(centreOf(*m_harness, frame)), 1);
    QVERIFY(drag.drop(centreOf(*m_harness, frame)));
    QCOMPARE(photoPath(frame), m_paths.at(0));
    QVERIFY(view->useQuillet());
}

void tst_BRDViewDragging::automaticLayoutRestoresEachSide()
{
    const QString two = frameXml(QRectF(10, 10, 60, 60)) + frameXml(QRectF(100, 10, 60, 60));
    auto *delegate = new LayingOutDelegate;
    std::unique_ptr<LayingOutDelegate> owner(delegate);
    m_harness = normalHarness(innerSpread(two, two));
    // The view is kept in a local since it is used throughout; the sides are kept too, to compare
    // identity and not just content.
    BRDView *view = m_harness->view;
    view->setDelegate(delegate);
    delegate->product = BRProduct::create();
    const BRDElementPtr root = view->rootElement();
    const BRDElementPtr left = root->childAtIndex(0);
    const BRDElementPtr right = root->childAtIndex(1);
    for (const BRDElementPtr &frame : right->childrenWithType(BRDElement::PictureType, false))
        fill(*view, frame, m_paths.at(6));
    const QString leftXml = xmlOf(left);
    const QString rightXml = xmlOf(right);
    view->setUseQuillet(true);
    QCOMPARE(view->quilletDragState(), 1);
    DragSession drag(view, picturePasteboard(m_paths.mid(0, 2)));
    QCOMPARE(drag.enter(centreOf(*m_harness, left)), 1);
    // Over the left side: laid out with the two pictures as previews.
    QCOMPARE(drag.move(centreOf(*m_harness, left)), 4);
    QCOMPARE(view->quilletDragState(), 2);
    // The side in the design is now the delegate's copy. The old one is out of the tree but kept
    // by the view for the way back.
    QVERIFY(root->childAtIndex(0) != left);
    QCOMPARE(useCount(*view, m_paths.at(0)), 1);
    QCOMPARE(delegate->log.filter("didEnter").size(), 1);
    // Over the right side: the left one comes back as it was.
    delegate->fails = true;
    QCOMPARE(drag.move(centreOf(*m_harness, right)), 1);
    QCOMPARE(view->quilletDragState(), 3);
    // The same object is back and not an equal copy, so pointers held elsewhere to the side or its
    // children remain good.
    QCOMPARE(root->childAtIndex(0), left);
    QCOMPARE(xmlOf(left), leftXml);
    // The previews of the copy are no longer in the design, so the picture counts as unused again.
    QCOMPARE(useCount(*view, m_paths.at(0)), 0);
    // The same side once more after the failure: two pictures are refused.
    QCOMPARE(drag.move(centreOf(*m_harness, right) + QPointF(5, 5)), 0);
    delegate->fails = false;
    // Leaving the failed side and coming back gives the layout a fresh try.
    QCOMPARE(drag.move(centreOf(*m_harness, left)), 4);
    QCOMPARE(useCount(*view, m_paths.at(6)), 2);
    QCOMPARE(root->childAtIndex(1), right);
    // Leaving the view gives the last side back.
    drag.leave();
    QCOMPARE(view->quilletDragState(), 1);
    // Both sides must be the objects from the start, with the text and the counts from before the
    // drag, as if it had never passed over them.
    QCOMPARE(root->childAtIndex(0), left);
    QCOMPARE(xmlOf(left), leftXml);
    QCOMPARE(xmlOf(right), rightXml);
    QCOMPARE(useCount(*view, m_paths.at(0)), 0);
    QCOMPARE(useCount(*view, m_paths.at(1)), 0);
    QCOMPARE(useCount(*view, m_paths.at(6)), 2);
    QVERIFY(delegate->log.contains("didLeave"));
    QVERIFY(view->useQuillet());
    // The delegate belongs to this function, but the view lives on until cleanup() and would be
    // left with a dangling pointer.
    view->setDelegate(nullptr);
}

void tst_BRDViewDragging::failedLayoutTakesOnlyOnePicture_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("framesMade");
    // With the layout failing, a single picture is handled as in normal mode and gets an 80 by 80
    // frame. For two there is no such fallback.
    QTest::newRow("one picture: a frame of its own") << 1 << 1;
    QTest::newRow("two pictures: nothing") << 2 << 0;
}

void tst_BRDViewDragging::failedLayoutTakesOnlyOnePicture()
{
    QFETCH(int, count);
    QFETCH(int, framesMade);
    auto delegate = std::make_unique<LayingOutDelegate>();
    delegate->fails = true;
    m_harness = normalHarness(innerSpread());
    BRDView *view = m_harness->view;
    view->setDelegate(delegate.get());
    delegate->product = BRProduct::create();
    view->setUseQuillet(true);
    const BRDElementPtr right = view->rootElement()->childAtIndex(1);
    DragSession drag(view, picturePasteboard(m_paths.mid(0, count)));
    const QPointF point = centreOf(*m_harness, right);
    drag.enter(point);
    // The first move over the side tries the layout and notes the failure as state 3. The drop
    // follows at once, without the second move that would be refused for two pictures.
    QCOMPARE(drag.move(point), 1);
    QCOMPARE(view->quilletDragState(), 3);
    // The drop is reported as taken in both rows, even where it makes nothing.
    QVERIFY(drag.drop(point));
    const BRDElementList frames = right->childrenWithType(BRDElement::PictureType, false);
    QCOMPARE(frames.size(), framesMade);
    if (framesMade) {
        QCOMPARE(frames.first()->size(), QSizeF(80, 80));
        QCOMPARE(photoPath(frames.first()), m_paths.at(0));
    }
    // The failure does not outlast the drag: the next one begins in state 1 and may try the layout
    // again.
    QCOMPARE(view->quilletDragState(), 1);
    view->setDelegate(nullptr);
}

void tst_BRDViewDragging::textSheetRefusesEveryDrag()
{
    m_harness = normalHarness(coverSpread(frameXml(QRectF(10, 10, 60, 60))));
    BRDView *view = m_harness->view;
    // Tells the view that a text is being edited, without opening a sheet.
    NotificationCenter::defaultCenter()->post(BRDView::TextEditorOpenedNotification, nullptr);
    const QPointF point = centreOf(*m_harness, framesOf(view->rootElement()).at(0));
    DragSession drag(view, picturePasteboard({m_paths.at(0)}));
    QCOMPARE(drag.enter(point), 0);
    // Called directly, past the refusal on entering, so each step of a drag has to check for the
    // text sheet by itself.
    QCOMPARE(view->draggingUpdated({drag.data(), point}), 0);
    QVERIFY(!view->prepareForDragOperation({drag.data(), point}));
    NotificationCenter::defaultCenter()->post(BRDView::TextEditorClosedNotification, nullptr);
    // The same session is accepted once the sheet is closed, so the refusals above were not due to
    // its pasteboard or the place.
    QCOMPARE(drag.enter(point), 1);
}

void tst_BRDViewDragging::callsWithoutADragAreRefused()
{
    m_harness = normalHarness(coverSpread(frameXml(QRectF(10, 10, 60, 60))));
    BRDView *view = m_harness->view;
    // No session here, so the test owns the data itself.
    std::unique_ptr<QMimeData> data(picturePasteboard({m_paths.at(0)}));
    // Has to be announced before the call that warns. Qt Test also fails the test if an announced
    // message never comes, so this checks the warning too.
    QTest::ignoreMessage(QtWarningMsg, "called while not dragging: draggingUpdated");
    QCOMPARE(view->draggingUpdated({data.get(), QPointF(80, 80)}), 0);
    // The type is read from the pasteboard even though the call is refused.
    QCOMPARE(view->currentDraggingType(), pb::PictureType);
    QTest::ignoreMessage(QtWarningMsg, "called while not dragging: performDragOperation");
    QVERIFY(!view->performDragOperation({data.get(), QPointF(80, 80)}));
    QVERIFY(photoPath(framesOf(view->rootElement()).at(0)).isEmpty());
}

void tst_BRDViewDragging::eventHandlerTellsTheSteeringKey()
{
    LMEventHandler *handler = LMEventHandler::sharedEventHandler();
    FakeKeyboard keyboard;
    handler->setKeyboardState(&keyboard);
    const QKeyEvent left(QEvent::KeyPress, Qt::Key_Left, {});
    const QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, {});
    const QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, {}, QStringLiteral(" "));
    // An event at hand decides alone, whatever keys are held: 123 for left, 124 for right, 49 for
    // space.
    QCOMPARE(handler->currentKeyCodeForEvent(&left), 123);
    QCOMPARE(handler->currentKeyCodeForEvent(&right), 124);
    QCOMPARE(handler->currentKeyCodeForEvent(&space), 49);
    keyboard.held = {Qt::Key_Left, Qt::Key_Right, Qt::Key_Space};
    // Without an event the held keys are asked, and several at once have an order: space before
    // right, right before left. Taking the keys away one by one shows each step.
    QCOMPARE(handler->currentKeyCodeForEvent(nullptr), 49);
    keyboard.held = {Qt::Key_Left, Qt::Key_Right};
    QCOMPARE(handler->currentKeyCodeForEvent(nullptr), 124);
    keyboard.held = {Qt::Key_Left};
    QCOMPARE(handler->currentKeyCodeForEvent(nullptr), 123);
    keyboard.held.clear();
    handler->stop();
    // 0 stands for no steering key.
    QCOMPARE(handler->currentKeyCodeForEvent(nullptr), 0);
    // Without the fake, keys count as held between their press and release.
    handler->setKeyboardState(nullptr);
    QWidget widget;
    // Sent to a plain widget, so the handler follows the keys of the application and not just
    // those that reach a design view.
    QTest::keyPress(&widget, Qt::Key_Right);
    QCOMPARE(handler->currentKeyCodeForEvent(nullptr), 124);
    QTest::keyRelease(&widget, Qt::Key_Right);
    QCOMPARE(handler->currentKeyCodeForEvent(nullptr), 0);
}

QTEST_MAIN(tst_BRDViewDragging)
#include "tst_BRDViewDragging.moc"
