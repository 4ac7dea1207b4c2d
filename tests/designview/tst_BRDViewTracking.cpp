/*
 * Drives a design view with synthetic mouse and key events and checks what pressing, dragging and
 * releasing do to its elements. A test builds a ViewHarness in m_harness, usually selects a frame
 * by a click, clears the delegate's log and then drags. Results are read from the order of that
 * log, the view's selection, the element geometry and the posted notifications. Mouse positions
 * are in points and geometry in millimetres, at 2 points a millimetre, so a drag of 10 points
 * shows as 5 mm. init() pools the picture and cleanup() drops harness and pool, so tests share no
 * view.
 */
#include "DesignViewTestSupport.h"

#include "core/BRBundleKeys.h"
#include "designer/BRDPhotoElement.h"
#include "images/BRImagePool.h"
#include "model/product/BRProduct.h"

using namespace designviewtest;
using namespace renderertest;

namespace {
// Frame A (60 × 60 mm at 20, 20: points 40 to 160) holds a picture twice as
// wide as high, so its photo can be panned sideways; frame B (40 × 40 mm at
// 120, 20: points 240 to 320 and 40 to 120) is empty.
const QRectF kFrameA(20, 20, 60, 60);
const QRectF kFrameB(120, 20, 40, 40);

// A view whose exchange drag starts, recording for which element.
class ExchangingView : public BRDView
{
public:
    // Answering true tells the view that an exchange drag has begun, which ends the pan in
    // progress.
    bool mouseDraggedForElement(QMouseEvent *, const BRDElementPtr &element) override
    {
        exchanged.append(element);
        return true;
    }
    BRDElementList exchanged;
};

// Tells a guide from the paper by the lead of blue over red: white has blue 255 but a lead of 0
// and fails, while blue 255 with red 150 leads by 105 and passes.
bool isGuideBlue(const QColor &colour)
{
    return colour.blue() > 200 && colour.blue() - colour.red() > 60;
}

// Compares position and size, each within the tolerance, because millimetres worked out from
// scaled points may be off by rounding.
bool near(const QRectF &a, const QRectF &b, double tolerance = 1e-6)
{
    return qAbs(a.x() - b.x()) < tolerance && qAbs(a.y() - b.y()) < tolerance && qAbs(a.width() - b.width()) < tolerance
        && qAbs(a.height() - b.height()) < tolerance;
}
} // namespace

// Qt Test calls init() and cleanup() around each test slot and around each row of its _data slot.
// A failed check returns from its slot at once, so what must be undone belongs in cleanup().
class tst_BRDViewTracking : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    // Runs while m_home and m_pictures still exist, as they go only with the test object: loading
    // stops before its folders vanish.
    void cleanupTestCase() { QVERIFY(stopPictureLoading()); }
    void init();
    void cleanup();
    void clickSelects();
    void clickOnEmptySpace_data();
    void clickOnEmptySpace();
    void pressOnAKnob();
    void pressRedrawsOnlyANewSelection_data();
    void pressRedrawsOnlyANewSelection();
    void doubleClickKeepsTheSelectionAndTracks();
    void clickOnTheQualityBadge();
    void delegateRefusingTheSelection();
    void withoutDelegateNothingIsSelected();
    void moveKnobMovesAFrameByTheMouse();
    void moveMaskEightMovesOnlyPhotos();
    void dragInAFilledFramePansItsPhoto();
    void panStopsOutsideTheFrameWithoutExchange();
    void panLeavingTheFrameStartsTheExchange();
    void dragInAnEmptyFrameMovesIt();
    void resizeKnobsMoveTheirEdges_data();
    void resizeKnobsMoveTheirEdges();
    void rotateKnobTurns();
    void snapsWithinOneAndAHalfPoints_data();
    void snapsWithinOneAndAHalfPoints();
    void rotateAndCornerKnobsNeverSnap_data();
    void rotateAndCornerKnobsNeverSnap();
    void altMidDragHidesTheGuideAndStopsSnapping_data();
    void altMidDragHidesTheGuideAndStopsSnapping();
    void releaseReportsTheEdit();
    void dragOnNothingEditsNothing();
    void newRootEndsADragQuietly();

private:
    // An edition with guides: a 20 mm frame whose left edge is at left, at
    // the top, selected, and below it a 30 mm frame with its left edge at
    // 50 mm (100 points), its right one at 80 mm (160 points).
    BRDElementPtr selectMovingFrame(double left);
    // A view on frames A and B, A named "A", B "B", the side "side".
    std::unique_ptr<ViewHarness> harnessOnTwoFrames();
    // Looks in the view's present root on each call, so after setRootElement() it no longer gives
    // the earlier frame. at() needs that many frames to be there.
    BRDElementPtr frameA() const { return framesOf(m_harness->view->rootElement()).at(0); }
    BRDElementPtr frameB() const { return framesOf(m_harness->view->rootElement()).at(1); }
    // A's picture 600 × 300 pixels.
    QString m_wide;
    std::unique_ptr<TemporaryHome> m_home;
    QTemporaryDir m_pictures;
    std::unique_ptr<ViewHarness> m_harness;
};

void tst_BRDViewTracking::initTestCase()
{
    m_home = std::make_unique<TemporaryHome>();
}

void tst_BRDViewTracking::init()
{
    // At 2 to 1 the picture fills a 60 × 60 mm frame by its height and comes out 120 mm wide,
    // which leaves 60 mm to pan. It is pooled anew for each test because cleanup() empties the
    // pool.
    m_wide = pooledPicture(m_pictures.path(), QStringLiteral("wide.png"), solidPicture({600, 300}, QColor(30, 140, 60)));
    QVERIFY(!m_wide.isEmpty());
}

void tst_BRDViewTracking::cleanup()
{
    m_harness.reset();
    BRImagePool::pool()->removeAllImagesForTests();
    // Undoes clickOnTheQualityBadge(). It stands here because a failed check leaves that test
    // early, while cleanup() still runs.
    LMQualityIndicator::setLevelsForTests(std::nullopt);
}

// Names are stored by element address, so the log can say A, B or side only for elements of this
// root. The indices follow the order of the frames in the XML; the side is the root's first child.
std::unique_ptr<ViewHarness> tst_BRDViewTracking::harnessOnTwoFrames()
{
    auto harness = std::make_unique<ViewHarness>(coverSpread(frameXml(kFrameA, m_wide) + frameXml(kFrameB)));
    const BRDElementPtr root = harness->view->rootElement();
    harness->delegate.names.insert(framesOf(root).at(0).get(), QStringLiteral("A"));
    harness->delegate.names.insert(framesOf(root).at(1).get(), QStringLiteral("B"));
    harness->delegate.names.insert(root->childAtIndex(0).get(), QStringLiteral("side"));
    return harness;
}

// Replaces m_harness, so elements fetched before belong to a view that is gone. The moving frame
// reaches from 20 to 60 points down and the other starts at 120, which leaves a gap where the
// tests look for the guide.
BRDElementPtr tst_BRDViewTracking::selectMovingFrame(double left)
{
    m_harness = std::make_unique<ViewHarness>(
        coverSpread(frameXml(QRectF(left, 10, 20, 20)) + frameXml(QRectF(50, 60, 30, 30))));
    const BRDElementPtr moving = framesOf(m_harness->view->rootElement()).at(0);
    m_harness->view->selectElement(moving);
    return moving;
}

void tst_BRDViewTracking::clickSelects()
{
    m_harness = harnessOnTwoFrames();
    m_harness->click(QPointF(100, 100));
    // The delegate is asked about selecting and manipulating before it is told of the selection.
    // didManipulateElement ends the click even though nothing moved.
    QCOMPARE(m_harness->delegate.log, (QStringList{"shouldSelectElement A", "shouldManipulateElement A 0",
                                                   "didSelectElement A 1 0", "didManipulateElement A"}));
    QCOMPARE(m_harness->view->selectedElement(), frameA());
    QVERIFY(frameA()->isSelected());
    QVERIFY(m_harness->view->hasFocus());
    // A click on the side selects the side, and the frame loses its mark.
    m_harness->delegate.log.clear();
    // A ends 160 points down and B 120, so at 180 only the side is hit.
    m_harness->click(QPointF(200, 180));
    QCOMPARE(m_harness->delegate.log, (QStringList{"shouldSelectElement side", "shouldManipulateElement side 0",
                                                   "didSelectElement side 1 0", "didManipulateElement side"}));
    QVERIFY(!frameA()->isSelected());
}

void tst_BRDViewTracking::clickOnEmptySpace_data()
{
    QTest::addColumn<bool>("allowsEmpty");
    QTest::newRow("empty selection allowed") << true;
    QTest::newRow("empty selection not allowed") << false;
}

void tst_BRDViewTracking::clickOnEmptySpace()
{
    QFETCH(bool, allowsEmpty);
    // The printed side covers the page's left half only: its right half is empty space.
    const QByteArray xml = QStringLiteral(R"(<page_def client_h_center="100" client_v_center="50" client_h_size="200" client_v_size="100">
<print_def client_h_center="50" client_v_center="50" client_h_size="100" client_v_size="100" tag="4">%1</print_def></page_def>)")
                               .arg(frameXml(kFrameA))
                               .toUtf8();
    BRDElementPtr page = renderertest::design(xml);
    if (auto cover = std::dynamic_pointer_cast<BRDPageElement>(page))
        cover->setIsCover(true);
    m_harness = std::make_unique<ViewHarness>(page);
    const BRDElementPtr frame = framesOf(page).at(0);
    m_harness->delegate.names.insert(frame.get(), QStringLiteral("A"));
    m_harness->view->setAllowsEmptySelection(allowsEmpty);
    m_harness->click(QPointF(100, 100));
    // The view needs a selection to lose; otherwise the row that forbids an empty one would have
    // nothing to keep.
    QCOMPARE(m_harness->view->selectedElement(), frame);
    m_harness->delegate.log.clear();
    m_harness->click(QPointF(300, 100));
    // The delegate is asked about nil in both rows: the setting decides only afterwards whether A
    // is let go. value(0) gives an empty string for an empty log, so a call that never came fails
    // the comparison instead of ending the run.
    QCOMPARE(m_harness->delegate.log.value(0), QStringLiteral("shouldSelectElement nil"));
    QCOMPARE(m_harness->view->selectedElement(), allowsEmpty ? BRDElementPtr() : frame);
    QCOMPARE(frame->isSelected(), !allowsEmpty);
}

void tst_BRDViewTracking::pressOnAKnob()
{
    m_harness = harnessOnTwoFrames();
    m_harness->click(QPointF(100, 100));
    m_harness->delegate.log.clear();
    // A's corner is at 160, 160, so the press is 2 points outside the frame and still takes knob
    // 4. No shouldSelectElement is logged, because a knob of the selection goes before a hit on an
    // element.
    m_harness->drag(QPointF(162, 162), QPointF(172, 172));
    QCOMPARE(m_harness->delegate.log, (QStringList{"willManipulateElement A 4", "didManipulateElement A"}));
    QCOMPARE(m_harness->view->selectedElement(), frameA());
}

void tst_BRDViewTracking::pressRedrawsOnlyANewSelection_data()
{
    QTest::addColumn<QPointF>("point");
    QTest::addColumn<bool>("redraws");
    QTest::newRow("a resize knob of the selection") << QPointF(162, 162) << false;
    QTest::newRow("the selected frame") << QPointF(100, 100) << false;
    QTest::newRow("another frame") << QPointF(280, 80) << true;
}

void tst_BRDViewTracking::pressRedrawsOnlyANewSelection()
{
    QFETCH(QPointF, point);
    QFETCH(bool, redraws);
    m_harness = harnessOnTwoFrames();
    m_harness->click(QPointF(100, 100));
    // Lets the drawing caused by the selecting click finish, so that the spy sees only what the
    // press causes.
    QTest::qWait(50);
    PaintSpy spy(m_harness->view);
    // Pressed and not clicked: a click asks for a new drawing even when it changes nothing, which
    // would spoil the rows that expect none.
    m_harness->press(point);
    QTest::qWait(50);
    QCOMPARE(!spy.regions.isEmpty(), redraws);
    m_harness->release(point);
}

void tst_BRDViewTracking::doubleClickKeepsTheSelectionAndTracks()
{
    m_harness = harnessOnTwoFrames();
    m_harness->click(QPointF(100, 100));
    m_harness->delegate.log.clear();
    // The platform's events of a double click: press, release, double click, release.
    m_harness->click(QPointF(100, 100));
    QMouseEvent twice(QEvent::MouseButtonDblClick, QPointF(100, 100), m_harness->view->mapToGlobal(QPointF(100, 100)),
                      Qt::LeftButton, Qt::LeftButton, {});
    QApplication::sendEvent(m_harness->view, &twice);
    m_harness->release(QPointF(100, 100));
    // A click on the frame already selected still asks shouldSelectElement but reports no new
    // selection. The double click does not ask again, yet starts tracking, so its release adds the
    // second didManipulateElement.
    QCOMPARE(m_harness->delegate.log, (QStringList{"shouldSelectElement A", "didManipulateElement A",
                                                   "doubleClickedElement A", "didManipulateElement A"}));
    QCOMPARE(m_harness->view->selectedElement(), frameA());
}

void tst_BRDViewTracking::clickOnTheQualityBadge()
{
    // Set before the view exists, so that the badge depends on these two levels and not on the
    // program's own.
    LMQualityIndicator::setLevelsForTests(QList<LMQualityLevel>{LMQualityLevel(0.0f, QColor(Qt::red), QStringLiteral("Low quality")),
                                                               LMQualityLevel(100.0f, QColor(), QStringLiteral("Good quality"))});
    m_harness = harnessOnTwoFrames();
    m_harness->delegate.product = BRProduct::create();
    m_harness->click(QPointF(100, 100));
    // The badge is there once the picture's size has come from the worker.
    QTRY_VERIFY(m_harness->view->renderer()->qualityOfPhotoElement(frameA(), m_harness->view));
    m_harness->delegate.log.clear();
    // The badge: 10 × 10 points, 2 mm in from A's corner.
    m_harness->click(QPointF(49, 49));
    // The badge spans 44 to 54 points both ways (corner at 40, plus 4), so 49, 49 is its middle.
    // The indicator call takes the place of didManipulateElement: such a click starts no drag.
    QCOMPARE(m_harness->delegate.log, (QStringList{"shouldSelectElement A", "clickedIndicatorForElement A"}));
    QVERIFY(!m_harness->view->isTracking());
}

void tst_BRDViewTracking::delegateRefusingTheSelection()
{
    m_harness = harnessOnTwoFrames();
    m_harness->delegate.selects = false;
    m_harness->click(QPointF(100, 100));
    // With nothing selected a refusal ends the matter: there is no selection to clear and nothing
    // to report.
    QCOMPARE(m_harness->delegate.log, QStringList{"shouldSelectElement A"});
    QVERIFY(!m_harness->view->selectedElement());
    // With a selection, NO clears it.
    m_harness->view->selectElement(frameB());
    m_harness->delegate.log.clear();
    m_harness->click(QPointF(100, 100));
    // The refusal is handled like a click on nothing, so the delegate hears of nil and not of A.
    QCOMPARE(m_harness->delegate.log, (QStringList{"shouldSelectElement A", "shouldManipulateElement nil 0",
                                                   "didSelectElement nil 1 0"}));
    // Unless empty selections are not allowed.
    m_harness->view->selectElement(frameB());
    m_harness->view->setAllowsEmptySelection(false);
    m_harness->click(QPointF(100, 100));
    QCOMPARE(m_harness->view->selectedElement(), frameB());
}

void tst_BRDViewTracking::withoutDelegateNothingIsSelected()
{
    m_harness = harnessOnTwoFrames();
    // With nobody to consent, the click counts as refused.
    m_harness->view->setDelegate(nullptr);
    m_harness->click(QPointF(100, 100));
    QVERIFY(!m_harness->view->selectedElement());
}

void tst_BRDViewTracking::moveKnobMovesAFrameByTheMouse()
{
    m_harness = harnessOnTwoFrames();
    // Selects A to get its knobs. The move knob sits on the top-left corner at 40, 40; a drag from
    // the middle would pan the picture instead.
    m_harness->click(QPointF(100, 100));
    // 10 points at 2 points a millimetre.
    m_harness->drag(QPointF(40, 40), QPointF(50, 40));
    QVERIFY(near(mmRect(frameA()), kFrameA.translated(5, 0)));
}

void tst_BRDViewTracking::moveMaskEightMovesOnlyPhotos()
{
    m_harness = harnessOnTwoFrames();
    m_harness->view->setMoveMask(BRDElement::PhotoType);
    m_harness->click(QPointF(100, 100));
    {
        // The frame stays, and no edit is reported for it.
        NotificationLog edited(BRDElement::WasEditedNotification);
        m_harness->drag(QPointF(40, 40), QPointF(50, 40));
        QVERIFY(near(mmRect(frameA()), kFrameA));
        QVERIFY(edited.objects.isEmpty());
    }
    // A selected photo moves inside its frame by the move knob.
    const BRDElementPtr photo = frameA()->photoElement();
    const QPointF before = photo->center();
    // Selected in code, as a click on the picture selects its frame. The photo's left edge meets
    // the frame's, so its move knob is at 40, 40 too.
    m_harness->view->selectElement(photo);
    m_harness->view->repaint();
    m_harness->drag(QPointF(40, 40), QPointF(50, 40));
    QCOMPARE(photo->center(), before + QPointF(5, 0));
    QVERIFY(near(mmRect(frameA()), kFrameA));
}

void tst_BRDViewTracking::panStopsOutsideTheFrameWithoutExchange()
{
    m_harness = harnessOnTwoFrames();
    m_harness->view->setAllowsElementExchange(false);
    m_harness->click(QPointF(100, 100));
    const BRDElementPtr photo = frameA()->photoElement();
    const QPointF before = photo->center();
    // 10 points inside A, then out to its left and on: only the inside part pans.
    m_harness->press(QPointF(60, 100));
    m_harness->moveTo(QPointF(50, 100));
    // 20 and 10 lie left of A's edge at 40, so these moves add nothing. The photo ends 5 mm left
    // (60 to 50 points), not the 25 mm of the whole path.
    m_harness->moveTo(QPointF(20, 100));
    m_harness->moveTo(QPointF(10, 100));
    m_harness->release(QPointF(10, 100));
    QCOMPARE(photo->center(), before + QPointF(-5, 0));
    QVERIFY(near(mmRect(frameA()), kFrameA));
    QCOMPARE(m_harness->view->selectedElement(), frameA());
}

void tst_BRDViewTracking::panLeavingTheFrameStartsTheExchange()
{
    auto *view = new ExchangingView;
    m_harness = std::make_unique<ViewHarness>(coverSpread(frameXml(kFrameA, m_wide) + frameXml(kFrameB)), QSize(400, 200),
                                              false, view);
    m_harness->click(QPointF(100, 100));
    const BRDElementPtr photo = frameA()->photoElement();
    const QPointF before = photo->center();
    // Opened after the selecting click, which posts this notification too, so that the count
    // starts at the press.
    NotificationLog pageNeedsDisplay(BRDView::PageNeedsDisplayNotification);
    m_harness->delegate.log.clear();
    m_harness->press(QPointF(60, 100));
    m_harness->moveTo(QPointF(50, 100));
    QVERIFY(view->exchanged.isEmpty());
    // Out of the frame the exchange drag takes over and the pan ends there.
    m_harness->moveTo(QPointF(20, 100));
    QCOMPARE(view->exchanged, BRDElementList{frameA()});
    QCOMPARE(pageNeedsDisplay.objects.size(), 1);
    m_harness->moveTo(QPointF(10, 100));
    m_harness->release(QPointF(10, 100));
    // Later moves do not offer the exchange again, the 5 mm panned before it stay, and the release
    // reports no didManipulateElement, since the view's own drag was already over.
    QCOMPARE(view->exchanged.size(), 1);
    QCOMPARE(photo->center(), before + QPointF(-5, 0));
    QVERIFY(m_harness->delegate.log.filter(QStringLiteral("didManipulateElement")).isEmpty());
}

void tst_BRDViewTracking::dragInAFilledFramePansItsPhoto()
{
    m_harness = harnessOnTwoFrames();
    m_harness->click(QPointF(100, 100));
    const BRDElementPtr photo = frameA()->photoElement();
    // The picture is twice as wide as the frame: its left half shows.
    QCOMPARE(photo->size(), QSizeF(120, 60));
    const QPointF before = photo->center();
    m_harness->drag(QPointF(100, 100), QPointF(90, 100));
    QCOMPARE(photo->center(), before + QPointF(-5, 0));
    QVERIFY(near(mmRect(frameA()), kFrameA));
    QCOMPARE(m_harness->delegate.log.last(), QStringLiteral("didManipulateElement A"));
    // Unlike moving or resizing the frame, a pan is not announced beforehand; only its end is
    // reported.
    QVERIFY(m_harness->delegate.log.filter(QStringLiteral("willManipulateElement")).isEmpty());
}

void tst_BRDViewTracking::dragInAnEmptyFrameMovesIt()
{
    m_harness = harnessOnTwoFrames();
    m_harness->click(QPointF(280, 80));
    m_harness->delegate.log.clear();
    // B has no photo to pan, so a drag by its middle moves the frame itself. The log gives this
    // drag the number 10, where the knobs in these tests have lower ones.
    m_harness->drag(QPointF(280, 80), QPointF(290, 90));
    QVERIFY(near(mmRect(frameB()), kFrameB.translated(5, 5)));
    QCOMPARE(m_harness->delegate.log,
             (QStringList{"shouldSelectElement B", "willManipulateElement B 10", "didManipulateElement B"}));
}

void tst_BRDViewTracking::resizeKnobsMoveTheirEdges_data()
{
    QTest::addColumn<QPointF>("from");
    QTest::addColumn<QPointF>("to");
    QTest::addColumn<int>("knob");
    // Each drag goes 10 points outward, which is 5 mm. Right and bottom knobs change only the
    // size; left and top ones also shift the origin by as much, so that the opposite edge stays.
    QTest::addColumn<QRectF>("expected");
    // Corner knobs are taken a little outside the frame, where they resize freely.
    QTest::newRow("top edge") << QPointF(100, 40) << QPointF(100, 30) << 5 << QRectF(20, 15, 60, 65);
    QTest::newRow("bottom edge") << QPointF(100, 160) << QPointF(100, 170) << 6 << QRectF(20, 20, 60, 65);
    QTest::newRow("left edge") << QPointF(40, 100) << QPointF(30, 100) << 7 << QRectF(15, 20, 65, 60);
    QTest::newRow("right edge") << QPointF(160, 100) << QPointF(170, 100) << 8 << QRectF(20, 20, 65, 60);
    // The edge keeps its distance to the mouse: pressed at 162 and dropped at 172, it goes from
    // 160 to 170 points and the frame is 65 mm wide. An edge jumping to the mouse would give 66.
    QTest::newRow("bottom-right corner") << QPointF(162, 162) << QPointF(172, 172) << 4 << QRectF(20, 20, 65, 65);
    QTest::newRow("bottom-left corner") << QPointF(38, 162) << QPointF(28, 172) << 3 << QRectF(15, 20, 65, 65);
}

void tst_BRDViewTracking::resizeKnobsMoveTheirEdges()
{
    QFETCH(QPointF, from);
    QFETCH(QPointF, to);
    QFETCH(int, knob);
    QFETCH(QRectF, expected);
    m_harness = harnessOnTwoFrames();
    m_harness->click(QPointF(100, 100));
    m_harness->delegate.log.clear();
    m_harness->drag(from, to);
    QCOMPARE(m_harness->delegate.log.first(), QStringLiteral("willManipulateElement A %1").arg(knob));
    const QRectF rect = mmRect(frameA());
    QVERIFY2(near(rect, expected),
             qPrintable(QStringLiteral("%1 %2 %3 %4").arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height())));
    // The photo still covers the frame.
    const BRDElementPtr photo = frameA()->photoElement();
    QVERIFY(photo->size().width() >= expected.width() - 1e-6 && photo->size().height() >= expected.height() - 1e-6);
}

void tst_BRDViewTracking::rotateKnobTurns()
{
    m_harness = harnessOnTwoFrames();
    m_harness->click(QPointF(100, 100));
    m_harness->delegate.log.clear();
    // From the top-right corner (-45 degrees from the middle) to straight below-right (+45).
    m_harness->drag(QPointF(160, 40), QPointF(160, 160));
    QCOMPARE(m_harness->delegate.log.first(), QStringLiteral("willManipulateElement A 2"));
    // The middle is at 100, 100 and y grows downwards, so the turn from -45 to +45 is clockwise
    // and counts as +90.
    QCOMPARE(frameA()->angleDegrees(), 90);
    QVERIFY(near(mmRect(frameA()), kFrameA));
}

void tst_BRDViewTracking::snapsWithinOneAndAHalfPoints_data()
{
    QTest::addColumn<double>("left"); // the moving frame's left edge, millimetres
    QTest::addColumn<double>("endLeft");
    QTest::addColumn<bool>("guide");
    // Moved 19 points (9.5 mm) towards the other frame's left edge at 50 mm (100 points).
    QTest::newRow("ends 1.2 points short: snaps") << 39.9 << 50.0 << true;
    // 39.7 mm is 79.4 points; 19 more make 98.4, 1.6 short of the guide, so the frame ends at 49.2
    // mm. The row above goes from 79.8 to 98.8 and is pulled the last 1.2 points to 100.
    QTest::newRow("ends 1.6 points short: does not") << 39.7 << 49.2 << false;
}

void tst_BRDViewTracking::snapsWithinOneAndAHalfPoints()
{
    QFETCH(double, left);
    QFETCH(double, endLeft);
    QFETCH(bool, guide);
    EditionKeys edition({{BRBundleUseAlignmentGuides, true}});
    const BRDElementPtr moving = selectMovingFrame(left);
    // The moving frame's top-left corner, and so its move knob, is here: 39.9 mm is 79.8 points.
    m_harness->press(QPointF(80, 20));
    for (const double x : {85.0, 90.0, 95.0, 99.0})
        m_harness->moveTo(QPointF(x, 20));
    // Compared in thousandths of a millimetre, which hides rounding but not a snap: unsnapped, the
    // first row would end at 49.4 mm.
    QCOMPARE(qRound(mmRect(moving).left() * 1000), qRound(endLeft * 1000));
    // True in both rows, also where no line shows, so only the pixel below tells them apart.
    QCOMPARE(m_harness->view->drawsAlignmentGuides(), true);
    const QImage image = m_harness->grab();
    // 50 mm is 100 points across, and 90 points down lies between the two frames, so neither
    // covers the line here.
    QCOMPARE(isGuideBlue(pixel(image, {100, 90})), guide);
    m_harness->release(QPointF(99, 20));
    // The release hides the guides.
    QVERIFY(!m_harness->view->drawsAlignmentGuides());
    QVERIFY(!isGuideBlue(pixel(m_harness->grab(), {100, 90})));
}

void tst_BRDViewTracking::rotateAndCornerKnobsNeverSnap_data()
{
    QTest::addColumn<QPointF>("from");
    QTest::addColumn<QPointF>("to");
    QTest::addColumn<double>("right"); // the right edge after the drag, millimetres
    QTest::addColumn<bool>("guides");
    // The frame's right edge at 59.9 mm (119.8 points) dragged 39 points
    // towards the other frame's right edge at 80 mm (160 points).
    QTest::newRow("right edge: snaps") << QPointF(120, 40) << QPointF(159, 40) << 80.0 << true;
    // The same 39 points take the edge from 119.8 to 158.8, again 1.2 short of 160, but it stays
    // there: 79.4 mm.
    QTest::newRow("bottom-right corner: does not") << QPointF(121, 61) << QPointF(160, 61) << 79.4 << false;
    QTest::newRow("rotate: does not") << QPointF(120, 20) << QPointF(150, 60) << 59.9 << false;
}

void tst_BRDViewTracking::rotateAndCornerKnobsNeverSnap()
{
    QFETCH(QPointF, from);
    QFETCH(QPointF, to);
    QFETCH(double, right);
    QFETCH(bool, guides);
    EditionKeys edition({{BRBundleUseAlignmentGuides, true}});
    const BRDElementPtr moving = selectMovingFrame(39.9);
    // Gathered during the drag because the release hides the guides; asked afterwards, the first
    // row would look like the others.
    bool shown = false;
    m_harness->press(from);
    for (int i = 1; i <= 8; ++i) {
        m_harness->moveTo(from + (to - from) * (i / 8.0));
        shown = shown || m_harness->view->drawsAlignmentGuides();
    }
    m_harness->release(to);
    QCOMPARE(shown, guides);
    QCOMPARE(qRound(mmRect(moving).right() * 1000), qRound(right * 1000));
}

void tst_BRDViewTracking::altMidDragHidesTheGuideAndStopsSnapping_data()
{
    QTest::addColumn<bool>("byKey"); // the Alt key's own event, or only the mouse's state
    QTest::newRow("Alt key pressed") << true;
    QTest::newRow("Alt in the mouse's state") << false;
}

void tst_BRDViewTracking::altMidDragHidesTheGuideAndStopsSnapping()
{
    QFETCH(bool, byKey);
    EditionKeys edition({{BRBundleUseAlignmentGuides, true}});
    const BRDElementPtr moving = selectMovingFrame(39.9);
    m_harness->press(QPointF(80, 20));
    for (const double x : {85.0, 90.0, 95.0, 99.0})
        m_harness->moveTo(QPointF(x, 20));
    QCOMPARE(mmRect(moving).left(), 50.0);
    // While the guide holds, a point more to the left keeps the frame on it.
    m_harness->moveTo(QPointF(98.5, 20));
    QCOMPARE(mmRect(moving).left(), 50.0);
    QVERIFY(isGuideBlue(pixel(m_harness->grab(), {100, 90})));
    // The key arrives without a mouse move, so the guide must go at once; in the other row only
    // the next move tells of Alt.
    if (byKey) {
        QKeyEvent alt(QEvent::KeyPress, Qt::Key_Alt, Qt::AltModifier);
        QApplication::sendEvent(m_harness->view, &alt);
    } else {
        m_harness->moveTo(QPointF(99, 20), Qt::AltModifier);
    }
    QVERIFY(!m_harness->view->drawsAlignmentGuides());
    QVERIFY(!isGuideBlue(pixel(m_harness->grab(), {100, 90})));
    // Free now: 2 points left is 1 mm left.
    m_harness->moveTo(QPointF(97, 20), Qt::AltModifier);
    // From x = 99, where the guide caught the frame, to 97 are 2 points, and they count from the
    // snapped 50 mm. Counted from the press at 80 instead, 17 points would give 48.4 mm.
    QCOMPARE(qRound(mmRect(moving).left() * 1000), 49000);
    m_harness->release(QPointF(97, 20), Qt::AltModifier);
}

void tst_BRDViewTracking::releaseReportsTheEdit()
{
    m_harness = harnessOnTwoFrames();
    m_harness->click(QPointF(100, 100));
    {
        NotificationLog edited(BRDElement::WasEditedNotification);
        NotificationLog pages(BRDView::PageNeedsDisplayNotification);
        // A is still selected and the drag begins on B, so one press both selects B and starts
        // moving it.
        m_harness->drag(QPointF(280, 80), QPointF(270, 80));
        const int index = int(edited.objects.indexOf(frameB().get()));
        QVERIFY(index >= 0);
        QCOMPARE(edited.userInfos.at(index), (QVariantMap{{BRDElement::EditedKey, true}}));
        QCOMPARE(pages.objects.last(), m_harness->view);
        QVERIFY(pages.userInfos.last().isEmpty());
    }
    // A click that moves nothing only asks for a new drawing.
    NotificationLog edited(BRDElement::WasEditedNotification);
    NotificationLog pages(BRDView::PageNeedsDisplayNotification);
    m_harness->click(QPointF(100, 100));
    QVERIFY(edited.objects.isEmpty());
    // Exactly one, although this click also takes the selection from B back to A.
    QCOMPARE(pages.objects, QList<const void *>{m_harness->view});
}

void tst_BRDViewTracking::dragOnNothingEditsNothing()
{
    // A drag that starts on nothing, or in a filled label, changes no element.
    m_harness = std::make_unique<ViewHarness>(
        renderertest::design(R"(<page_def client_h_center="50" client_v_center="25" client_h_size="100" client_v_size="50"/>)"));
    {
        NotificationLog edited(BRDElement::WasEditedNotification);
        m_harness->drag(QPointF(10, 10), QPointF(60, 40));
        QVERIFY(edited.objects.isEmpty());
        QVERIFY(m_harness->delegate.log.filter(QStringLiteral("Manipulate")).isEmpty());
    }
    m_harness = std::make_unique<ViewHarness>(coverSpread(labelXml(QRectF(20, 20, 80, 20), QStringLiteral("Holiday"))));
    m_harness->click(QPointF(100, 60));
    QCOMPARE(m_harness->view->selectedElement()->type(), int(BRDElement::LabelType));
    NotificationLog edited(BRDElement::WasEditedNotification);
    // The label covers 40 to 200 by 40 to 80 points, so the drag starts and ends on it.
    m_harness->drag(QPointF(100, 60), QPointF(120, 70));
    QVERIFY(edited.objects.isEmpty());
}

void tst_BRDViewTracking::newRootEndsADragQuietly()
{
    m_harness = harnessOnTwoFrames();
    m_harness->click(QPointF(280, 80));
    m_harness->press(QPointF(280, 80));
    m_harness->moveTo(QPointF(290, 80));
    QVERIFY(m_harness->view->isTracking());
    // Kept here because frameB() would look in the new root, which has one frame only.
    const BRDElementPtr old = frameB();
    // The place after 10 points of dragging: the interrupted move is neither carried on nor taken
    // back.
    const QRectF moved = mmRect(old);
    m_harness->delegate.log.clear();
    NotificationLog edited(BRDElement::WasEditedNotification);
    // Swapped while the button is still down. The move and release that follow belong to a drag
    // that no longer exists and must reach neither the old frame nor the delegate.
    m_harness->view->setRootElement(coverSpread(frameXml(kFrameA)));
    QVERIFY(!m_harness->view->isTracking());
    m_harness->moveTo(QPointF(300, 80));
    m_harness->release(QPointF(300, 80));
    QVERIFY(near(mmRect(old), moved));
    QVERIFY(m_harness->delegate.log.isEmpty());
    QVERIFY(!edited.objects.contains(old.get()));
}

QTEST_MAIN(tst_BRDViewTracking)
#include "tst_BRDViewTracking.moc"
