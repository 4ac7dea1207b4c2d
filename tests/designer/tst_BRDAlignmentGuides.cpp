/*
 * Tests the guides that pull an element onto the edges of its siblings and the middles of its
 * parent while it is moved or resized. buildGuideListForElement collects the guides, snapVector
 * corrects a movement and switches guides on or off, updateDrawRectsForElement works out the
 * strips to repaint, and drawGuidesInRect paints the active guides. The tests go from a single
 * guide through the whole list to a rendered picture. Each builds its own elements, but the
 * notification center and the logger are shared by the process, so the log level is put back after
 * use.
 */
#include <QtTest>

#include <QPainter>
#include <QWidget>

#include "designer/BRDAlignmentGuides.h"
#include "designer/BRDElement.h"
#include "helpers/LMLog.h"
#include "platform/NotificationCenter.h"
#include "support/TestSupport.h"

namespace {

BRDElementPtr elementAt(const QRectF &bounds)
{
    BRDElementPtr element = BRDElement::create();
    element->setDrawingRect(bounds);
    return element;
}

// A parent with its children, all with drawing bounds in view units.
struct Scene
{
    // The default parent has its middles at 100 and 50. Tests that expect only sibling guides to
    // be active keep the moving element's centre more than 1.5 away from both.
    explicit Scene(const QRectF &parentBounds = QRectF(0, 0, 200, 100)) : parent(elementAt(parentBounds)) {}
    BRDElementPtr add(const QRectF &bounds)
    {
        BRDElementPtr child = elementAt(bounds);
        parent->addChild(child);
        return child;
    }
    BRDElementPtr parent;
};

// Records the areas it is asked to repaint, in order, so a test can check their number and size
// without a real design view.
class RecordingView : public BRDGuideView
{
public:
    void setNeedsDisplayInRect(const QRectF &rect) override { rects.append(rect); }
    QList<QRectF> rects;
};

// Without guides there is no map at all, so it is tested before use and reads as no keys. Tests
// that care about a missing map ask guideList() directly.
QStringList keysOf(const BRDAlignmentGuides &guides)
{
    return guides.guideList() ? guides.guideList()->keys() : QStringList();
}

} // namespace

class tst_BRDAlignmentGuides : public QObject
{
    Q_OBJECT

private slots:
    void snapping_data();
    void snapping();
    void siblingsSharingAnEdgeGiveOneGuide();
    void currentPositionTakesGuidesWithinReach_data();
    void currentPositionTakesGuidesWithinReach();
    void loneChildGetsTheParentMiddles();
    void siblingGuidesAreCapped_data();
    void siblingGuidesAreCapped();
    void drawingStrip();
    void redrawsChangedGuideAreas();
    void listSnapsThroughEveryGuide();
    void drawsActiveGuides();
};

void tst_BRDAlignmentGuides::snapping_data()
{
    QTest::addColumn<int>("placement");
    QTest::addColumn<QPointF>("point");
    QTest::addColumn<bool>("active");
    QTest::addColumn<QRectF>("bounds");
    QTest::addColumn<QPointF>("vector");
    QTest::addColumn<int>("knob");
    QTest::addColumn<double>("factor");
    QTest::addColumn<QPointF>("expected");
    QTest::addColumn<bool>("activeAfter");
    QTest::addColumn<int>("notifications");
    // In the rows below, placements 0 and 4 are vertical lines at an origin or size edge, 1 and 5
    // the horizontal ones, and 2 and 3 the parent's middles. Knob 10 moves the whole element,
    // knobs 5 to 8 drag its top, bottom, left and right edge, and knob 2 rotates it.
    const QRectF box(0, 0, 20, 10);
    // The left edge goes from 0 to 10, which is 1.2 from the guide and within the reach of 1.5, so
    // the vector grows to 11.2. In the next row 1.6 is too far.
    QTest::newRow("left edge ends 1.2 short of the guide: pulled on")
        << 0 << QPointF(11.2, 0) << false << box << QPointF(10, 0) << 10 << 1.0 << QPointF(11.2, 0) << true << 0;
    QTest::newRow("left edge ends 1.6 short: left alone")
        << 0 << QPointF(11.6, 0) << false << box << QPointF(10, 0) << 10 << 1.0 << QPointF(10, 0) << false << 0;
    // In a plain move either edge may take the guide. The left edge ends at 10, 21 away from 31,
    // and the right edge at 30, 1 away, so 1 is added to the vector.
    QTest::newRow("right edge nearer than the left one")
        << 0 << QPointF(31, 0) << false << box << QPointF(10, 0) << 10 << 1.0 << QPointF(11, 0) << true << 0;
    QTest::newRow("exact hit activates without a change")
        << 0 << QPointF(10, 0) << false << box << QPointF(10, 0) << 10 << 1.0 << QPointF(10, 0) << true << 0;
    // The one row that expects a notification: the left edge goes from 10 to 13 and the active
    // guide is dropped. Rows where a guide becomes active expect none.
    QTest::newRow("moving 3 past an active guide leaves it")
        << 0 << QPointF(10, 0) << true << QRectF(10, 0, 20, 10) << QPointF(3, 0) << 10 << 1.0 << QPointF(3, 0) << false
        << 1;
    QTest::newRow("moving along an active vertical guide keeps it")
        << 0 << QPointF(10, 0) << true << QRectF(10, 0, 20, 10) << QPointF(0, 5) << 10 << 1.0 << QPointF(0, 5) << true
        << 0;
    QTest::newRow("rotation knob changes nothing")
        << 0 << QPointF(11.2, 0) << false << box << QPointF(10, 0) << 2 << 1.0 << QPointF(10, 0) << false << 0;
    // The vector of 5 becomes 10 in view units, is pulled to 11.2 there and is divided by 2 again,
    // which gives 5.6.
    QTest::newRow("scaling factor 2: view units, halved back")
        << 0 << QPointF(11.2, 0) << false << box << QPointF(5, 0) << 10 << 2.0 << QPointF(5.6, 0) << true << 0;
    QTest::newRow("size edge guide takes the right edge")
        << 4 << QPointF(31, 0) << false << box << QPointF(10, 0) << 10 << 1.0 << QPointF(11, 0) << true << 0;
    // The dragged knob decides which edge is compared, not the kind of guide: the left edge ends
    // at 10 and takes the size guide at 11.
    QTest::newRow("left knob snaps the left edge to a size guide")
        << 4 << QPointF(11, 0) << false << box << QPointF(10, 0) << 7 << 1.0 << QPointF(11, 0) << true << 0;
    // The right edge ends at 20 + 10 = 30, exactly 1.5 from the guide, so the limit itself still
    // counts as within reach.
    QTest::newRow("right knob snaps the right edge")
        << 0 << QPointF(31.5, 0) << false << box << QPointF(10, 0) << 8 << 1.0 << QPointF(11.5, 0) << true << 0;
    QTest::newRow("top knob on a horizontal origin guide")
        << 1 << QPointF(0, 6) << false << box << QPointF(0, 5) << 5 << 1.0 << QPointF(0, 6) << true << 0;
    QTest::newRow("bottom knob on a horizontal size guide")
        << 5 << QPointF(0, 16) << false << box << QPointF(0, 5) << 6 << 1.0 << QPointF(0, 6) << true << 0;
    QTest::newRow("vertical move onto a top edge")
        << 1 << QPointF(0, 20.8) << false << box << QPointF(0, 20) << 10 << 1.0 << QPointF(0, 20.8) << true << 0;
    // The centre goes from 90 to 99, 1 short of 100, so the vector becomes 10. The next row does
    // the same on y: 49 + 1.5 = 50.5 is pulled back to 50, which leaves a vector of 1.
    QTest::newRow("parent middle pulls the centre")
        << 2 << QPointF(100, 0) << false << QRectF(80, 0, 20, 10) << QPointF(9, 0) << 10 << 1.0 << QPointF(10, 0)
        << true << 0;
    QTest::newRow("parent middle, horizontal")
        << 3 << QPointF(0, 50) << false << QRectF(0, 40, 20, 18) << QPointF(0, 1.5) << 10 << 1.0 << QPointF(0, 1)
        << true << 0;
}

void tst_BRDAlignmentGuides::snapping()
{
    QFETCH(int, placement);
    QFETCH(QPointF, point);
    QFETCH(bool, active);
    QFETCH(QRectF, bounds);
    QFETCH(QPointF, vector);
    QFETCH(int, knob);
    QFETCH(double, factor);
    QFETCH(QPointF, expected);
    QFETCH(bool, activeAfter);
    QFETCH(int, notifications);
    const BRDGuidePtr guide = BRDGuide::guideWithPlacement(placement, 0, point, active, QRectF(0, 0, 50, 50));
    const BRDElementPtr element = elementAt(bounds);
    QObject context;
    int posted = 0;
    NotificationCenter::defaultCenter()->addObserver(&context, BRDGuide::ChangedNotification,
                                                     [&posted, &guide](const Notification &note) {
                                                         // Adds 1 only if this guide sent the notification,
                                                         // because the default center is shared and may carry
                                                         // those of other guides.
                                                         posted += note.object == guide.get();
                                                     });
    const QPointF result = guide->snapVector(vector, *element,
                                             {{BRDGuide::ScalingFactorKey, factor}, {BRDGuide::KnobCodeKey, knob}});
    // Sums of values such as 11.2 are not exact in floating point, so a tiny difference is
    // allowed. The message shows the vector that came back.
    QVERIFY2(qAbs(result.x() - expected.x()) < 1e-9 && qAbs(result.y() - expected.y()) < 1e-9,
             qPrintable(QStringLiteral("%1, %2").arg(result.x()).arg(result.y())));
    QCOMPARE(guide->isActive(), activeAfter);
    QCOMPARE(posted, notifications);
}

void tst_BRDAlignmentGuides::siblingsSharingAnEdgeGiveOneGuide()
{
    Scene scene;
    // The three siblings share the left edge 10, while their tops at 5, 30 and 60 differ, so one
    // xsv guide and three ysh guides are expected.
    scene.add(QRectF(10, 5, 30, 10));
    scene.add(QRectF(10, 30, 40, 10));
    scene.add(QRectF(10, 60, 50, 10));
    const BRDElementPtr moving = scene.add(QRectF(120, 40, 20, 20));
    const int level = LMLog::sharedLogger()->logLevel();
    LMLog::sharedLogger()->setLogLevel(LMLog::Debug);
    ConsoleCapture console;
    BRDAlignmentGuides guides;
    // With false as the last argument guides are listed wherever the element stands, and all start
    // inactive. With true, or with the argument left out, only guides within reach of its present
    // position are kept.
    guides.buildGuideListForElement(*moving, QRectF(), false);
    const QString log = console.text();
    // The level goes back before the first check, because a failing QCOMPARE returns at once and
    // would leave the later tests logging at debug level.
    LMLog::sharedLogger()->setLogLevel(level);
    const QStringList keys = keysOf(guides);
    // The pattern wants a dot straight after the letters, so keys such as xsv1.0, which stand for
    // right edges, are not counted. The line at 10 is met twice more after the first sibling,
    // hence the two log lines expected below.
    QCOMPARE(keys.filter(QRegularExpression(QStringLiteral("^xsv\\."))), QStringList({"xsv.0"}));
    QCOMPARE(keys.filter(QRegularExpression(QStringLiteral("^ysh\\."))).size(), 3);
    QCOMPARE(log.count(QStringLiteral("ignoring same key:xsv{10, 0}")), 2);
    for (const BRDGuidePtr &guide : *guides.guideList())
        QVERIFY(!guide->isActive());
    QVERIFY(!guides.activeGuideRects());
}

void tst_BRDAlignmentGuides::currentPositionTakesGuidesWithinReach_data()
{
    QTest::addColumn<double>("siblingLeft");
    QTest::addColumn<bool>("guide");
    QTest::newRow("1.6 away: none") << 51.6 << false;
    QTest::newRow("1.5 away: active") << 51.5 << true;
    QTest::newRow("1.5 the other way: active") << 48.5 << true;
}

void tst_BRDAlignmentGuides::currentPositionTakesGuidesWithinReach()
{
    QFETCH(double, siblingLeft);
    QFETCH(bool, guide);
    Scene scene;
    // Only the left edges can meet here. The sibling's right edge stays near 60 while the moving
    // one's is at 80, their tops and bottoms are far apart, and the moving centre at 65, 75 is 35
    // and 25 away from the parent's middles.
    scene.add(QRectF(siblingLeft, 5, 10, 10));
    const BRDElementPtr moving = scene.add(QRectF(50, 60, 30, 30));
    BRDAlignmentGuides guides;
    guides.buildGuideListForElement(*moving, QRectF(0, 0, 500, 500));
    const QStringList keys = keysOf(guides);
    QCOMPARE(keys.contains(QStringLiteral("xsv.0")), guide);
    if (guide) {
        QVERIFY(guides.guideList()->value(QStringLiteral("xsv.0"))->isActive());
        QCOMPARE(keys, QStringList({"xsv.0"}));
    } else {
        QVERIFY(!guides.guideList());
    }
}

void tst_BRDAlignmentGuides::loneChildGetsTheParentMiddles()
{
    Scene scene(QRectF(10, 20, 200, 100));
    const BRDElementPtr moving = scene.add(QRectF(30, 30, 20, 20));
    BRDAlignmentGuides guides;
    guides.buildGuideListForElement(*moving, QRectF(), false);
    QCOMPARE(keysOf(guides), QStringList({"xpm", "ypm"}));
    // The middles include the parent's own origin: 10 + 200 / 2 = 110 and 20 + 100 / 2 = 70.
    QCOMPARE(guides.guideList()->value("xpm")->point(), QPointF(110, 0));
    QCOMPARE(guides.guideList()->value("ypm")->point(), QPointF(0, 70));
    QCOMPARE(guides.guideList()->value("xpm")->source(), int(BRDGuide::Parent));
    // At its present position the centre is far from both middles.
    guides.buildGuideListForElement(*moving, QRectF(), true);
    // The second build replaces the first list. The centre at 40, 40 is 70 and 30 away from the
    // middles, so no guide is kept and the map itself is gone.
    QVERIFY(!guides.guideList());
    QVERIFY(guides.description().endsWith(QStringLiteral(" empty")));
}

void tst_BRDAlignmentGuides::siblingGuidesAreCapped_data()
{
    QTest::addColumn<int>("sharedEdges");
    QTest::addColumn<int>("expected");
    // The limit of 48 is checked before a sibling and not before each line. Twelve siblings with
    // four lines each reach it exactly; with one shared edge the twelfth only brings the count to
    // 47, so the thirteenth still adds its four and the total is 51.
    QTest::newRow("four new lines a sibling: 48") << 0 << 48;
    QTest::newRow("reaching 47 lets one more sibling in: 51") << 1 << 51;
}

void tst_BRDAlignmentGuides::siblingGuidesAreCapped()
{
    QFETCH(int, sharedEdges);
    QFETCH(int, expected);
    Scene scene(QRectF(0, 0, 5000, 5000));
    for (int index = 0; index < 60; ++index) {
        // With sharedEdges, the twelfth sibling shares its left edge with the first.
        const double left = (index == 11 && sharedEdges) ? 0.0 : 20.0 * index;
        // Widths vary with the index so that a shared left edge does not bring a shared right edge
        // along: the first sibling ends at 10, the twelfth at 0 + 10 + 11 % 3 = 12. With equal
        // widths the twelfth would add two lines only, and the count would end at 50.
        scene.add(QRectF(left, 20.0 * index + 1, 10 + index % 3, 10));
    }
    const BRDElementPtr moving = scene.add(QRectF(4000, 4000, 10, 10));
    BRDAlignmentGuides guides;
    guides.buildGuideListForElement(*moving, QRectF(), false);
    // Sibling keys end in a dot and a number, while xpm and ypm do not. Those two make up the
    // difference in the total below, so the cap does not keep the parent's middles out.
    const QStringList siblings = keysOf(guides).filter(QRegularExpression(QStringLiteral("\\.\\d+$")));
    QCOMPARE(siblings.size(), expected);
    QCOMPARE(keysOf(guides).size(), expected + 2);
}

void tst_BRDAlignmentGuides::drawingStrip()
{
    // An active guide's strip is 1 wide and covers its own span and the element, with 12 more at
    // each end. Here y runs from 20 to 50 and from 50 to 80, so the strip goes from 8 to 92, 84
    // high.
    const BRDGuidePtr vertical = BRDGuide::guideWithPlacement(0, 0, QPointF(100, 0), true, QRectF(90, 20, 10, 30));
    vertical->updateDrawRectForElement(*elementAt(QRectF(100, 50, 10, 30)));
    QCOMPARE(vertical->drawRect(), QRectF(100, 8, 1, 84));
    // The same along x: 10 to 40 joined with 50 to 70, plus 12 at each end, runs from -2 to 82.
    const BRDGuidePtr horizontal = BRDGuide::guideWithPlacement(5, 0, QPointF(0, 40), true, QRectF(10, 20, 30, 20));
    horizontal->updateDrawRectForElement(*elementAt(QRectF(50, 40, 20, 10)));
    QCOMPARE(horizontal->drawRect(), QRectF(-2, 40, 84, 1));
    // An inactive guide keeps its span.
    horizontal->setActive(false);
    horizontal->updateDrawRectForElement(*elementAt(QRectF(300, 40, 20, 10)));
    // Had the guide been active, the element at 300 would have stretched the strip to 332.
    QCOMPARE(horizontal->drawRect(), QRectF(-2, 40, 84, 1));
    QCOMPARE(horizontal->description(),
             QStringLiteral("inactive sibling horizontal size point={0, 40} drawRect={{-2, 40}, {84, 1}}"));
}

void tst_BRDAlignmentGuides::redrawsChangedGuideAreas()
{
    Scene scene;
    scene.add(QRectF(50, 10, 20, 20));
    // The left edge is 0.5 off the sibling's, and as both are 20 wide the right edge is 0.5 off
    // too, so two guides are active from the start.
    const BRDElementPtr moving = scene.add(QRectF(50.5, 60, 20, 20));
    BRDAlignmentGuides guides;
    guides.buildGuideListForElement(*moving, QRectF(), true);
    // Taken before the element moves, because the old strips have to be repainted along with the
    // new ones, or parts of the old lines would stay on screen.
    const auto before = guides.activeGuideRects();
    QVERIFY(before);
    moving->setDrawingRect(QRectF(50, 65, 20, 20));
    RecordingView view;
    guides.updateDrawRectsForElement(*moving, before, view, QTransform::fromScale(2, 2));
    const auto after = guides.activeGuideRects();
    QCOMPARE(after->keys(), QStringList({"xsv.0", "xsv1.0"}));
    // One repaint for each of the two active guides. In the first, x 50 and width 1 double to 100
    // and 2, and the lower end at 65 + 20 + 12 = 97 doubles to 194, which is -24 + 218.
    QCOMPARE(view.rects.size(), 2);
    // The strip now runs from the sibling's top to the moved element's bottom,
    // joined with the strip before the step, doubled.
    QCOMPARE(view.rects.first(), QRectF(100, -24, 2, 218));
    guides.deactivate();
    QVERIFY(!guides.activeGuideRects());
}

void tst_BRDAlignmentGuides::listSnapsThroughEveryGuide()
{
    Scene scene;
    scene.add(QRectF(30, 30, 40, 40));
    const BRDElementPtr moving = scene.add(QRectF(120, 80, 10, 10));
    BRDAlignmentGuides guides;
    guides.buildGuideListForElement(*moving, QRectF(), false);
    // Moving up and left so that the left edge ends 1 short of 30 and the top 0.5 below 70.
    const QPointF snapped = guides.snapVector(QPointF(-91, -9.5), *moving, {});
    // The left edge lands on 120 - 91 = 29 and is pulled to 30, the top on 80 - 9.5 = 70.5 and is
    // pulled to 70, the sibling's bottom. Each axis is corrected by its own guide, and with no
    // options given the vector counts as an unscaled move of the whole element.
    QCOMPARE(snapped, QPointF(-90, -10));
    QCOMPARE(guides.activeGuideRects()->keys(), QStringList({"xsv.0", "ysh1.0"}));
}

void tst_BRDAlignmentGuides::drawsActiveGuides()
{
    Scene scene;
    scene.add(QRectF(30, 20, 60, 40));
    scene.add(QRectF(120, 10, 50, 30));
    // This element starts 0.8 to the right of the first sibling's left edge, the one line within
    // reach, so that guide is active without any move.
    const BRDElementPtr moving = scene.add(QRectF(30.8, 65, 40, 30));
    BRDAlignmentGuides guides;
    guides.buildGuideListForElement(*moving, QRectF(), true);
    RecordingView view;
    // Stretches the active guide's strip over the moving element before it is painted; there are
    // no earlier strips to join and no transform to apply.
    guides.updateDrawRectsForElement(*moving, std::nullopt, view, std::nullopt);

    // A view of the scene as the design view shows it: the siblings, the moving element and its guides.
    QWidget widget;
    widget.resize(600, 300);
    widget.setAutoFillBackground(true);
    widget.setPalette(QPalette(Qt::white));
    QPixmap pixmap = widget.grab();
    {
        // The painter lives in its own block so that painting on the pixmap has ended before it is
        // saved and read back.
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(3, 3);
        for (const BRDElementPtr &child : scene.parent->children())
            painter.fillRect(child->drawingBounds(), child == moving ? QColor(240, 200, 120) : QColor(200, 210, 225));
        guides.drawGuidesInRect(painter, QRectF(0, 0, 200, 100));
    }
    // Saving does not create folders, so the folder is made first. The path is relative to the
    // directory the test runs in.
    QDir().mkpath(QStringLiteral("screenshots"));
    QVERIFY(pixmap.save(QStringLiteral("screenshots/alignment-guides.png")));
    // A vertical guide along the left sibling's left edge, its line at 30.5 (91.5 at three times the size).
    const QImage image = pixmap.toImage();
    // Pixel 91, 36 is about 30.3, 12 in scene units: above the sibling, whose top is at 20, but
    // inside the strip, which begins 12 higher at 8. A coloured pixel here therefore comes from
    // the guide and not from an element. The positions hold for a device pixel ratio of 1.
    const QColor onLine = image.pixelColor(91, 36);
    // White has equal red and blue, so a lead of more than 100 for blue shows that the line was
    // painted, while leaving room for antialiasing.
    QVERIFY2(onLine.blue() > onLine.red() + 100, qPrintable(onLine.name()));
    QCOMPARE(image.pixelColor(180, 15), QColor(Qt::white));
}

// QTEST_MAIN creates a QApplication when Qt Widgets is linked, and the QWidget and QPixmap used in
// drawsActiveGuides need one to exist.
QTEST_MAIN(tst_BRDAlignmentGuides)
#include "tst_BRDAlignmentGuides.moc"
