/*
 * Checks how an element moves, resizes, turns and measures itself inside a parent, against results
 * worked out by hand in millimetres. Many tests build a parent and child through place(), act on
 * the child and compare its centre, size, angle or edited mark. Child coordinates start at the
 * parent's low corner, so a box fits when its centre lies at least half its extent from each side.
 * Table-driven tests take their rows from the slot of the same name ending in _data. One test
 * installs a shared effect inventory and has to remove it before checking its result.
 */
#include <QtTest>

#include <cmath>
#include <optional>

#include "designer/BRDElement.h"
#include "designer/BRDPictureElement.h"
#include "designer/BREffect.h"

// QTest::addColumn and QFETCH need a registered metatype, and this macro has to stand outside any
// namespace.
Q_DECLARE_METATYPE(std::optional<Qt::KeyboardModifiers>)

namespace {

float radians(double degrees)
{
    return float(degrees * M_PI / 180.0);
}

// A parent of the given size holding one element.
struct Placed
{
    BRDElementPtr parent;
    BRDElementPtr element;
};

Placed place(QSizeF parentSize, QPointF center, QSizeF size, int type = BRDElement::LabelType)
{
    Placed placed{BRDElement::create(), BRDElement::create()};
    placed.parent->setSize(parentSize);
    placed.parent->setCenter(QPointF(parentSize.width() / 2, parentSize.height() / 2));
    placed.element->setType(type);
    placed.element->setCenter(center);
    placed.element->setSize(size);
    placed.parent->addChild(placed.element);
    // Cleared last, after the setters and addChild, so that a later isEdited() check reflects only
    // the call under test.
    placed.parent->setEdited(false);
    return placed;
}

// An absolute tolerance of 0.001 mm absorbs the rounding that comes in with float angles from
// radians().
bool fuzzyEqual(QPointF a, QPointF b)
{
    return std::abs(a.x() - b.x()) < 1e-3 && std::abs(a.y() - b.y()) < 1e-3;
}

bool fuzzyEqual(QSizeF a, QSizeF b)
{
    return std::abs(a.width() - b.width()) < 1e-3 && std::abs(a.height() - b.height()) < 1e-3;
}

// An effect that asks for square pictures of at least 20 mm.
class SquareEffect : public BREffect
{
public:
    double effectImageRatioForImageSize(QSizeF) const override { return 1.0; }
    QSizeF minSizeMM() const override { return {20, 20}; }
};

// The ratio 0.5 equals 20 / 40, width over height of the frame that effectsRaiseTheMinimum ends
// with.
class TallEffect : public BREffect
{
public:
    double effectImageRatioForImageSize(QSizeF) const override { return 0.5; }
};

} // namespace

class tst_BRDElementGeometry : public QObject
{
    Q_OBJECT

private slots:
    void movingStopsAtTheEdges_data();
    void movingStopsAtTheEdges();
    void pagesAndPrintedSidesNeverMove();
    void turnedElementIsHeldByItsBoundingBox();
    void knobs_data();
    void knobs();
    void effectsRaiseTheMinimum();
    void proposedRectangles();
    void maximumSize();
    void effectiveSize();
    void rotationSnapping_data();
    void rotationSnapping();
    void inCutRect();
};

void tst_BRDElementGeometry::movingStopsAtTheEdges_data()
{
    QTest::addColumn<QPointF>("vector");
    QTest::addColumn<QPointF>("center");
    // The 20 x 10 box starts at (15, 10) in a 100 x 50 parent, so its centre can range over x 10
    // to 90 and y 5 to 45. Here 15 - 20 = -5 is held at 10.
    QTest::newRow("stops at low x") << QPointF(-20, 0) << QPointF(10, 10);
    QTest::newRow("free move") << QPointF(5, 5) << QPointF(20, 15);
    QTest::newRow("stops at high x and high y") << QPointF(200, 200) << QPointF(90, 45);
    QTest::newRow("stops at low y") << QPointF(0, -30) << QPointF(15, 5);
}

void tst_BRDElementGeometry::movingStopsAtTheEdges()
{
    QFETCH(QPointF, vector);
    QFETCH(QPointF, center);
    const Placed placed = place({100, 50}, {15, 10}, {20, 10});
    placed.element->moveBy(vector);
    QCOMPARE(placed.element->center(), center);
    QVERIFY(placed.element->isEdited());
    // Only the child was moved, so this mark must have spread upwards to the parent.
    QVERIFY(placed.parent->isEdited());
}

void tst_BRDElementGeometry::pagesAndPrintedSidesNeverMove()
{
    for (int type : {int(BRDElement::PageType), int(BRDElement::PrintType)}) {
        const Placed placed = place({100, 50}, {15, 10}, {20, 10}, type);
        placed.element->moveBy({5, 5});
        QCOMPARE(placed.element->center(), QPointF(15, 10));
        QVERIFY(!placed.element->isEdited());
    }
    // A label is a movable type, so here it is the lack of a parent that keeps the centre at its
    // default (0, 0).
    const BRDElementPtr orphan = BRDElement::create();
    orphan->setType(BRDElement::LabelType);
    orphan->moveBy({5, 5});
    QCOMPARE(orphan->center(), QPointF(0, 0));
}

void tst_BRDElementGeometry::turnedElementIsHeldByItsBoundingBox()
{
    const Placed placed = place({100, 50}, {50, 25}, {20, 10});
    placed.element->setAngle(radians(45));
    // The turned 20 x 10 box reaches 10.607 mm from the centre on each axis.
    const double reach = (20 + 10) * std::sqrt(0.5) / 2;
    placed.element->moveBy({-100, 0});
    QVERIFY(fuzzyEqual(placed.element->center(), QPointF(reach, 25)));
    // Starts from where the first move ended: x stays at the reach while y stops at 50 - 10.607 =
    // 39.393.
    placed.element->moveBy({0, 100});
    QVERIFY(fuzzyEqual(placed.element->center(), QPointF(reach, 50 - reach)));
}

void tst_BRDElementGeometry::knobs_data()
{
    QTest::addColumn<int>("knob");
    QTest::addColumn<QPointF>("vector");
    QTest::addColumn<bool>("advanced");
    QTest::addColumn<QPointF>("center");
    QTest::addColumn<QSizeF>("size");

    // A 40 x 20 element at (50, 50) in a 200 x 100 parent.
    QTest::newRow("0 moves nothing") << 0 << QPointF(10, 10) << false << QPointF(50, 50) << QSizeF(40, 20);
    // The box spans x 30 to 70 and y 40 to 60. Width grows to 50, the 2:1 ratio makes the height
    // 25, and the corner at (70, 60) stays put, which gives the centre (70 - 25, 60 - 12.5).
    QTest::newRow("1 low corner keeps ratio") << 1 << QPointF(-10, 0) << false << QPointF(45, 47.5) << QSizeF(50, 25);
    QTest::newRow("2 high x low y corner") << 2 << QPointF(10, 0) << false << QPointF(55, 52.5) << QSizeF(50, 25);
    QTest::newRow("3 low x high y corner") << 3 << QPointF(-10, 0) << false << QPointF(45, 52.5) << QSizeF(50, 25);
    QTest::newRow("4 high corner keeps ratio") << 4 << QPointF(10, 0) << false << QPointF(55, 52.5) << QSizeF(50, 25);
    // In advanced mode the ratio is not kept, so the height stays 20 because the vector has no y
    // part.
    QTest::newRow("4 advanced is free") << 4 << QPointF(10, 0) << true << QPointF(55, 50) << QSizeF(50, 20);
    // An edge knob ignores the part of the vector along its edge, here the 3, and the opposite
    // edge at y 60 stays fixed.
    QTest::newRow("5 low y edge") << 5 << QPointF(3, -5) << false << QPointF(50, 47.5) << QSizeF(40, 25);
    QTest::newRow("6 high y edge") << 6 << QPointF(3, 5) << false << QPointF(50, 52.5) << QSizeF(40, 25);
    QTest::newRow("7 low x edge") << 7 << QPointF(-10, 3) << false << QPointF(45, 50) << QSizeF(50, 20);
    QTest::newRow("8 high x edge") << 8 << QPointF(10, 3) << false << QPointF(55, 50) << QSizeF(50, 20);
    // 40 - 35 would leave 5 mm; the width is held at 10 and the centre becomes 30 + 5 = 35,
    // because the low x edge does not move.
    QTest::newRow("8 stops at 10 mm width") << 8 << QPointF(-35, 0) << false << QPointF(35, 50) << QSizeF(10, 20);
    QTest::newRow("6 stops at 3 mm height") << 6 << QPointF(0, -30) << false << QPointF(50, 41.5) << QSizeF(40, 3);
    // Width reaches its 10 mm limit first and the height follows as 10 / 2 = 5, above its own
    // limit of 3. The corner at (70, 60) stays fixed.
    QTest::newRow("1 stops at the minimum in the ratio")
        << 1 << QPointF(30, 30) << false << QPointF(65, 57.5) << QSizeF(10, 5);
    // From the fixed edge at x 30 to the parent's side at 200 there is room for 170 mm, centred at
    // 115.
    QTest::newRow("8 stops at the parent") << 8 << QPointF(200, 0) << true << QPointF(115, 50) << QSizeF(170, 20);
    QTest::newRow("7 stops at the parent") << 7 << QPointF(-200, 0) << false << QPointF(35, 50) << QSizeF(70, 20);
    // Width is limited to 170 and the ratio asks for a height of 85. Growing from y 40 would end
    // at 125, beyond the parent's 100, so the expected centre stays at y 50 and the box spans 7.5
    // to 92.5.
    QTest::newRow("4 at the parent's edge keeps ratio")
        << 4 << QPointF(200, 0) << false << QPointF(115, 50) << QSizeF(170, 85);
}

void tst_BRDElementGeometry::knobs()
{
    QFETCH(int, knob);
    QFETCH(QPointF, vector);
    QFETCH(bool, advanced);
    QFETCH(QPointF, center);
    QFETCH(QSizeF, size);

    const Placed placed = place({200, 100}, {50, 50}, {40, 20});
    placed.element->resizeByMovingKnob(knob, vector, advanced);
    QVERIFY2(fuzzyEqual(placed.element->center(), center),
             qPrintable(QStringLiteral("centre %1, %2").arg(placed.element->center().x()).arg(placed.element->center().y())));
    QVERIFY2(fuzzyEqual(placed.element->size(), size),
             qPrintable(QStringLiteral("size %1 x %2").arg(placed.element->size().width()).arg(placed.element->size().height())));
    // Knob 0 has to leave the element unmarked, which relies on place() having cleared the mark.
    QCOMPARE(placed.element->isEdited(), knob != 0);
}

void tst_BRDElementGeometry::effectsRaiseTheMinimum()
{
    const BRDElementPtr parent = BRDElement::create();
    parent->setSize({200, 100});
    const auto frame = BRDPictureElement::create();
    frame->setCenter({50, 50});
    frame->setSize({40, 40});
    frame->setEffects({std::make_shared<SquareEffect>()});
    parent->addChild(frame);
    // A frame takes a new shape only when its decoration has a variant for it.
    struct Inventory : BRDEffectInventory
    {
        BREffectPtr effectForName(const QString &) const override { return nullptr; }
        BREffectGroupPtr effectGroupForName(const QString &) const override
        {
            auto group = std::make_shared<BREffectGroup>();
            group->insertEffect(std::make_shared<TallEffect>(), 0);
            return group;
        }
    };
    BRDPictureElement::setEffectInventory(std::make_shared<Inventory>());
    // The drag asks for a width of 40 - 35 = 5. The effect's 20 mm minimum wins over the plain 10
    // mm one, and advanced mode leaves the height at 40.
    frame->resizeByMovingKnob(BRDElement::HighXKnob, {-35, 0}, true);
    // The inventory is static state. It is reset before QCOMPARE because a failing comparison
    // returns at once and would leave it installed for later tests.
    BRDPictureElement::setEffectInventory(nullptr);
    QCOMPARE(frame->size(), QSizeF(20, 40));
}

void tst_BRDElementGeometry::proposedRectangles()
{
    const Placed placed = place({100, 50}, {50, 25}, {20, 10});
    QPointF center(95, 25); // sticks out on the high-x side
    // Covers a single message, so each call expected to warn needs its own line. The test also
    // fails if the warning does not appear. Here 95 + 10 = 105 exceeds the parent's 100.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("allowsUserManipulationToSize : ownRect outside: .*"));
    QVERIFY(!placed.element->allowsUserManipulationToSize({20, 10}, center));

    center = QPointF(5, 25); // sticks out on the low-x side, narrower than the parent
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("allowsUserManipulationToSize : ownRect outside: .*"));
    // The centre is passed by reference and may be rewritten: 5 - 10 = -5 is outside, yet the call
    // accepts the size and moves the centre to (50, 25).
    QVERIFY(placed.element->allowsUserManipulationToSize({20, 10}, center));
    QCOMPARE(center, QPointF(50, 25));

    center = QPointF(50, 25);
    QVERIFY(placed.element->allowsUserManipulationToSize({100, 50}, center)); // edges may touch
    const BRDElementPtr orphan = BRDElement::create();
    center = QPointF(-500, -500);
    // With no parent there are no bounds, so even a far-off centre is accepted.
    QVERIFY(orphan->allowsUserManipulationToSize({20, 10}, center));
}

void tst_BRDElementGeometry::maximumSize()
{
    const Placed placed = place({100, 100}, {50, 50}, {20, 10});
    // The box can grow around its centre in its 2:1 ratio until a side touches: five times 20 x 10
    // gives 100 x 50, stopped by the width.
    QCOMPARE(placed.element->maximumSize(), QSizeF(100, 50));

    const BRDElementPtr orphan = BRDElement::create();
    orphan->setSize({20, 10});
    // Without a parent the result is a fixed large square that ignores the element's own ratio.
    QCOMPARE(orphan->maximumSize(), QSizeF(1000000, 1000000));

    // Turned by 90 degrees near the low y edge: its turned height limits it.
    const Placed turned = place({100, 100}, {50, 20}, {20, 10});
    turned.element->setAngle(radians(90));
    // Turned, the box is 10 wide and 20 high. Its centre is 20 from the low y edge, so it can only
    // double, and the result is given in unturned terms as 40 x 20.
    QVERIFY(fuzzyEqual(turned.element->maximumSize(), QSizeF(40, 20)));
}

void tst_BRDElementGeometry::effectiveSize()
{
    const BRDElementPtr print = BRDElement::create();
    print->setSize({100, 50});
    const BRDElementPtr label = BRDElement::create();
    label->setType(BRDElement::LabelType);
    label->setSize({120, 10});
    const BRDElementPtr background = BRDElement::create();
    background->setType(BRDElement::PhotoType);
    background->setSize({500, 500});
    print->addChild(label);
    print->addChild(background);
    // Each axis takes the larger extent: 120 from the label and 50 from the element itself. The
    // 500 x 500 photo child is left out.
    QCOMPARE(print->effectiveSize(), QSizeF(120, 50));
}

void tst_BRDElementGeometry::rotationSnapping_data()
{
    QTest::addColumn<double>("mouseDegrees");
    QTest::addColumn<std::optional<Qt::KeyboardModifiers>>("modifiers");
    QTest::addColumn<int>("degrees");
    // An optional that holds no modifiers stands for an event without keys and lets snapping
    // happen. The empty optional in the last row means no event at all and turns snapping off.
    const std::optional<Qt::KeyboardModifiers> plain = Qt::KeyboardModifiers();
    QTest::newRow("44.5 snaps to 45") << 44.5 << plain << 45;
    QTest::newRow("46 snaps to 45") << 46.0 << plain << 45;
    QTest::newRow("30 stays") << 30.0 << plain << 30;
    // Snapping wraps around the full circle: 358 is 2 degrees short of 360, which is reported as
    // 0.
    QTest::newRow("358 snaps to 0") << 358.0 << plain << 0;
    QTest::newRow("92 snaps to 90") << 92.0 << plain << 90;
    QTest::newRow("option key keeps 44") << 44.0 << std::optional<Qt::KeyboardModifiers>(Qt::AltModifier) << 44;
    QTest::newRow("no event keeps 44") << 44.0 << std::optional<Qt::KeyboardModifiers>() << 44;
}

void tst_BRDElementGeometry::rotationSnapping()
{
    QFETCH(double, mouseDegrees);
    QFETCH(std::optional<Qt::KeyboardModifiers>, modifiers);
    QFETCH(int, degrees);

    const Placed placed = place({100, 100}, {50, 50}, {20, 10});
    // A flat drawing rectangle puts the rotation knob's direction at 0 degrees.
    placed.element->setDrawingRect(QRectF(0, 0, 10, 0));
    const QPointF middle(5, 0);
    const double a = mouseDegrees * M_PI / 180.0;
    placed.element->rotateForMousePoint(middle + QPointF(std::cos(a), std::sin(a)) * 10, modifiers);
    QCOMPARE(placed.element->angleDegrees(), degrees);
    // The attribute stores the angle with the opposite sign.
    QCOMPARE(placed.element->attributeForKey("angle").toInt(), -degrees);
    // The row ending at 0 leaves the starting angle unchanged, so it must not mark the element.
    QCOMPARE(placed.element->isEdited(), degrees != 0);
}

void tst_BRDElementGeometry::inCutRect()
{
    const Placed placed = place({100, 100}, {20, 15}, {20, 10});
    // Arguments are low x, high x, high y, low y. The box spans x 10 to 30 and y 10 to 20, so
    // touching every limit still counts as inside, while a low x of 11 does not.
    QVERIFY(placed.element->inCutRect(10, 30, 20, 10));
    QVERIFY(!placed.element->inCutRect(11, 30, 20, 10));
    placed.element->setAngle(radians(90)); // tested as 10 wide, 20 high
    QVERIFY(!placed.element->inCutRect(10, 30, 20, 10));
    // After the turn the box spans x 15 to 25 and y 5 to 25, which fits these limits exactly.
    QVERIFY(placed.element->inCutRect(15, 25, 25, 5));
}

QTEST_GUILESS_MAIN(tst_BRDElementGeometry)
#include "tst_BRDElementGeometry.moc"
