/*
 * Builds print sides of a layout in memory and checks how they read attributes, scale, meet cut
 * lines, resize onto another product, back themselves up and merge. The small builders at the top
 * give sides, pictures, labels and cut areas with known geometry, so the expected numbers can be
 * worked out by hand. The resize tests share one pattern: a source side, a copy of it as target,
 * the old side for the size, and a destination that carries the cut areas. No state passes between
 * tests, as each one builds its own elements.
 */
#include <QtTest>

#include "designer/BRDCutAreaElement.h"
#include "designer/BRDPageElement.h"
#include "designer/BRDPictureElement.h"
#include "designer/BRDPrintElement.h"
#include "designer/BRDTextElement.h"
#include "designer/BRDXMLWriter.h"

namespace {

// Leaving out the centre gives an unplaced side whose centre stays at the origin. Several tests
// need such a side as a mere carrier of a size or of cut areas.
BRDPrintElementPtr side(QSizeF size, int position, QPointF center = {})
{
    auto print = BRDPrintElement::create();
    print->setSize(size);
    // QPointF::isNull is true for (0, 0), so passing the origin explicitly has the same effect as
    // leaving the argument out.
    if (!center.isNull())
        print->setCenter(center);
    print->setPagePosition(position);
    return print;
}

BRDElementPtr frameAt(QPointF center, QSizeF size, int degrees = 0)
{
    auto frame = BRDPictureElement::create();
    frame->setCenter(center);
    frame->setSize(size);
    frame->setAngleDegrees(degrees);
    return frame;
}

BRDElementPtr labelAt(QPointF center, QSizeF size, int degrees = 0)
{
    auto label = BRDTextElement::create();
    label->setCenter(center);
    label->setSize(size);
    label->setAngleDegrees(degrees);
    return label;
}

// One distance serves for all four edges, so the cut region is the side, or its half for a cover
// type, shrunk equally all round. The type string decides which half or page the area belongs to.
std::shared_ptr<BRDCutAreaElement> cutArea(const QString &type, double distance)
{
    auto cut = BRDCutAreaElement::create();
    cut->setAttributes({{"type", type}, {"cut_left", distance}, {"cut_right", distance}, {"cut_top", distance},
                        {"cut_bottom", distance}});
    return cut;
}

} // namespace

class tst_BRDPrintElement : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test pairs a slot with the one of the same name plus _data and runs it once for each row.
    // Renaming one of the two breaks the pair.
    void pagePositionFromTag_data();
    void pagePositionFromTag();
    void layoutFlags();
    void scalingModes_data();
    void scalingModes();
    void scalingToTheSameSizeChangesNothing();
    void overlapWithCutLines_data();
    void overlapWithCutLines();
    void extractsOneCutRegion();
    void bruttoResizeOntoAnotherProduct();
    void nettoAndDoubleSidedLayouts();
    void missingCutAreaLeavesTheTarget();
    void backupAndRestore();
    void mergeMovesChildren();
    void alwaysWritten();
};

void tst_BRDPrintElement::pagePositionFromTag_data()
{
    // The tag is held as a QVariant so that a row can also stand for an absent attribute, which a
    // plain string could not express. Column names and types must match the QFETCH lines of the
    // test.
    QTest::addColumn<QVariant>("tag");
    QTest::addColumn<int>("position");
    QTest::addColumn<bool>("doubleSided");
    QTest::newRow("left") << QVariant("1") << 1 << false;
    QTest::newRow("right") << QVariant("2") << 2 << false;
    // A tag of 3 is not a position: it gives 0, the same result as a missing tag.
    QTest::newRow("three") << QVariant("3") << 0 << false;
    QTest::newRow("double-sided") << QVariant("4") << 4 << true;
    QTest::newRow("missing") << QVariant() << 0 << false;
}

void tst_BRDPrintElement::pagePositionFromTag()
{
    QFETCH(QVariant, tag);
    QFETCH(int, position);
    QFETCH(bool, doubleSided);
    const auto print = BRDPrintElement::create();
    // For the invalid variant the attribute is not set at all, so readAttributes meets a side
    // without a tag, not one with an empty tag.
    if (tag.isValid())
        print->setAttribute(tag, QStringLiteral("tag"));
    // The position is checked after this call, which turns the stored attribute into the member
    // value.
    print->readAttributes();
    QCOMPARE(print->pagePosition(), position);
    QCOMPARE(print->isDoubleSided(), doubleSided);
}

void tst_BRDPrintElement::layoutFlags()
{
    const auto print = BRDPrintElement::create();
    print->setAttributes({{"is_netto_layout", "1"}, {"fixed_layout", "1"}});
    QVERIFY(print->isNettoLayout());
    QVERIFY(print->isFixedLayout());
    // The same keys are set again, so this also shows that a flag can be switched off. Neither
    // "yes" nor "2" counts as set, although both might pass for true elsewhere.
    print->setAttributes({{"is_netto_layout", "yes"}, {"fixed_layout", "2"}});
    QVERIFY(!print->isNettoLayout());
    QVERIFY(!print->isFixedLayout());
}

void tst_BRDPrintElement::scalingModes_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("keepCenterDistance");
    QTest::addColumn<QPointF>("frameCenter");
    QTest::addColumn<QSizeF>("frameSize");
    QTest::addColumn<QSizeF>("labelSize");
    // Side 100 x 50 to 200 x 150: sx 2, sy 3.
    QTest::newRow("1 keeps sizes") << 1 << false << QPointF(40, 30) << QSizeF(10, 20) << QSizeF(30, 10);
    // The frame grows from 10 x 20 to 20 x 60. The label is turned by 90 degrees, so its width
    // lies along the y axis: 30 x 3 = 90 and 10 x 2 = 20.
    QTest::newRow("2 scales by the axes, turned") << 2 << false << QPointF(40, 30) << QSizeF(20, 60) << QSizeF(90, 20);
    // Both sizes take the factor 2, the smaller of 2 and 3, which keeps their proportions. The
    // centre still moves by both factors, from (20, 10) to (40, 30).
    QTest::newRow("3 scales by the smaller factor") << 3 << false << QPointF(40, 30) << QSizeF(20, 40) << QSizeF(60, 20);
    // The frame starts 30 left of and 15 above the side's centre (50, 25). With the new centre at
    // (100, 75) the same offsets give (70, 60), whatever the scale factors are.
    QTest::newRow("distances from the centre kept") << 1 << true << QPointF(70, 60) << QSizeF(10, 20) << QSizeF(30, 10);
}

void tst_BRDPrintElement::scalingModes()
{
    QFETCH(int, mode);
    QFETCH(bool, keepCenterDistance);
    QFETCH(QPointF, frameCenter);
    QFETCH(QSizeF, frameSize);
    QFETCH(QSizeF, labelSize);
    // Centre (50, 25) with size 100 x 50 puts the top-left corner at (0, 0), so child coordinates
    // scale without an extra offset.
    const auto print = side(QSizeF(100, 50), 1, QPointF(50, 25));
    const BRDElementPtr frame = frameAt(QPointF(20, 10), QSizeF(10, 20));
    const BRDElementPtr label = labelAt(QPointF(60, 30), QSizeF(30, 10), 90);
    print->addChild(frame);
    print->addChild(label);
    print->scaleToSize(QSizeF(200, 150), true, mode, keepCenterDistance);
    QCOMPARE(print->size(), QSizeF(200, 150));
    QCOMPARE(print->center(), QPointF(100, 75)); // the top-left corner stays
    QCOMPARE(frame->center(), frameCenter);
    QCOMPARE(frame->size(), frameSize);
    // A turned label's factors come from the cosine of a float angle.
    QVERIFY2(qAbs(label->size().width() - labelSize.width()) < 1e-4
                 && qAbs(label->size().height() - labelSize.height()) < 1e-4,
             qPrintable(QStringLiteral("%1 x %2").arg(label->size().width()).arg(label->size().height())));
}

void tst_BRDPrintElement::scalingToTheSameSizeChangesNothing()
{
    const auto print = side(QSizeF(100, 50), 1, QPointF(50, 25));
    const BRDElementPtr frame = frameAt(QPointF(20, 10), QSizeF(10, 20));
    print->addChild(frame);
    // Mode 3 would scale the children, but with equal sizes both factors are 1 and neither the
    // child nor the side may move.
    print->scaleToSize(QSizeF(100, 50), true, 3, false);
    QCOMPARE(frame->center(), QPointF(20, 10));
    QCOMPARE(print->center(), QPointF(50, 25));
    // A side without a centre must not gain one by being resized: growing from 100 to 300 in width
    // leaves its centre at the origin.
    const auto unplaced = side(QSizeF(100, 50), 1);
    unplaced->scaleToSize(QSizeF(300, 50), false, 1, false);
    QCOMPARE(unplaced->center(), QPointF(0, 0));
    QCOMPARE(unplaced->size(), QSizeF(300, 50));
}

void tst_BRDPrintElement::overlapWithCutLines_data()
{
    QTest::addColumn<QPointF>("center");
    QTest::addColumn<QSizeF>("size");
    QTest::addColumn<int>("degrees");
    QTest::addColumn<QString>("type");
    QTest::addColumn<bool>("overlaps");
    // A double-sided cover 300 x 200; cover_front runs from x 153 to 297, y 3 to 197.
    QTest::newRow("left of the front cover") << QPointF(50, 100) << QSizeF(20, 10) << 0 << "cover_front" << false;
    // The label covers y 1 to 3 and so reaches the cut line at y 3 just with its lower edge. That
    // already counts as an overlap.
    QTest::newRow("above the top cut line") << QPointF(200, 2) << QSizeF(20, 2) << 0 << "cover_front" << true;
    // The label covers x 143 to 163, with the line at x 153 through its middle.
    QTest::newRow("across the left cut line") << QPointF(153, 100) << QSizeF(20, 10) << 0 << "cover_front" << true;
    QTest::newRow("inside the front cover") << QPointF(200, 100) << QSizeF(20, 10) << 0 << "cover_front" << false;
    // Unturned, the label would end at y 195 and miss the line at y 197. Turned by 90 degrees it
    // covers y 180 to 200 and crosses it, so the test fails if the angle is ignored.
    QTest::newRow("turned onto the bottom line") << QPointF(200, 190) << QSizeF(20, 10) << 90 << "cover_front" << true;
    // Same label position as in the row for the top cut line, but an inner area has no say on a
    // side with position 4.
    QTest::newRow("inner area on a double-sided side") << QPointF(200, 2) << QSizeF(20, 2) << 0 << "inner_right" << false;
}

void tst_BRDPrintElement::overlapWithCutLines()
{
    QFETCH(QPointF, center);
    QFETCH(QSizeF, size);
    QFETCH(int, degrees);
    QFETCH(QString, type);
    QFETCH(bool, overlaps);
    // Position 4 makes the side double-sided, so its front half starts at x 150. With a distance
    // of 3 the cut region begins at x 153.
    const auto cover = side(QSizeF(300, 200), 4, QPointF(150, 100));
    const BRDElementPtr label = labelAt(center, size, degrees);
    cover->addChild(label);
    const auto area = cutArea(type, 3);
    QCOMPARE(cover->elementOverlapsCutArea(*label, area.get(), nullptr), overlaps);
    // With neither cut area given there is nothing to overlap, and null is accepted for both.
    QVERIFY(!cover->elementOverlapsCutArea(*label, nullptr, nullptr));

    // The cut areas come from the destination while the elements come from the cover. The
    // extracted side keeps the cover's full size and holds the label just when the direct check
    // above reports an overlap.
    const auto destination = side(QSizeF(300, 200), 4);
    destination->addChild(area);
    const BRDPrintElementPtr extracted = cover->extractCutAreasOverlappingElements(*destination);
    QCOMPARE(extracted->size(), cover->size());
    QCOMPARE(extracted->numberOfChildren(), overlaps ? 1 : 0);
}

void tst_BRDPrintElement::extractsOneCutRegion()
{
    const auto cover = side(QSizeF(300, 200), 4, QPointF(150, 100));
    cover->addChild(frameAt(QPointF(200, 100), QSizeF(20, 10)));
    cover->addChild(labelAt(QPointF(50, 100), QSizeF(20, 10)));
    const auto destination = side(QSizeF(300, 200), 4);
    destination->addChild(cutArea("cover_front", 3));
    // The number picks the cover region: 1 finds the cover_front area, 2 asks for cover_back.
    // Without a matching area in the destination the result is null, so callers have to check it.
    const BRDPrintElementPtr front = cover->extractInnerRect(1, *destination);
    QVERIFY(front);
    // The front half is 150 x 200. Taking 3 off at each edge leaves 144 x 194.
    QCOMPARE(front->size(), QSizeF(144, 194));
    QCOMPARE(front->numberOfChildren(), 1);
    // Coordinates become relative to the region's corner at (153, 3): (200, 100) turns into (47,
    // 97). The label at x 50 lies on the other half and is left out.
    QCOMPARE(front->childAtIndex(0)->center(), QPointF(47, 97));
    QVERIFY(!cover->extractInnerRect(2, *destination)); // no cover_back area
}

void tst_BRDPrintElement::bruttoResizeOntoAnotherProduct()
{
    const auto layout = side(QSizeF(100, 100), 1, QPointF(50, 50));
    layout->addChild(frameAt(QPointF(50, 50), QSizeF(20, 20)));
    // The resize works on this copy, while the layout it is called on serves as the source. copy
    // returns the base type, hence the cast.
    const auto target = std::static_pointer_cast<BRDPrintElement>(layout->copy());
    const auto old = side(QSizeF(200, 100), 1, QPointF(100, 50));
    const auto destination = side(QSizeF(200, 100), 1);
    destination->addChild(cutArea("inner_left", 5));
    layout->bruttoResizeTargetPrintElement(target, *old, 4, *destination);
    // The old side is 200 x 100, and 5 is cut from each edge: 200 - 10 = 190 and 100 - 10 = 90.
    QCOMPARE(target->size(), QSizeF(190, 90));
    QCOMPARE(target->center(), QPointF(95, 45));
    const BRDElementPtr frame = target->childAtIndex(0);
    QCOMPARE(frame->center(), QPointF(100, 50)); // scaled to (95, 45), then moved into the trimmed region
    // The factors are 190 / 100 = 1.9 and 90 / 100 = 0.9, so 20 x 20 becomes 38 x 18. The move by
    // (5, 5) does not touch the size.
    QCOMPARE(frame->size(), QSizeF(38, 18));
}

void tst_BRDPrintElement::nettoAndDoubleSidedLayouts()
{
    // This destination has no cut areas. The two layouts below are resized all the same, unlike
    // the one in missingCutAreaLeavesTheTarget.
    const auto destination = side(QSizeF(200, 100), 1);
    const auto old = side(QSizeF(200, 100), 1, QPointF(100, 50));

    const auto netto = side(QSizeF(100, 100), 1, QPointF(50, 50));
    // The flag has to be set before the copy below is made, so that source and target agree on it.
    netto->setAttribute(QStringLiteral("1"), QStringLiteral("is_netto_layout"));
    netto->addChild(frameAt(QPointF(50, 50), QSizeF(20, 20)));
    const auto nettoTarget = std::static_pointer_cast<BRDPrintElement>(netto->copy());
    netto->bruttoResizeTargetPrintElement(nettoTarget, *old, 4, *destination);
    QCOMPARE(nettoTarget->size(), QSizeF(200, 100));
    // The centre follows the wider side, 50 x 2 = 100, but the frame keeps its 20 x 20. A netto
    // layout moves its elements here without stretching them.
    QCOMPARE(nettoTarget->childAtIndex(0)->center(), QPointF(100, 50));
    QCOMPARE(nettoTarget->childAtIndex(0)->size(), QSizeF(20, 20));

    // The spread is 200 wide and the target becomes 400, so the factors are 2 and 1, which turns
    // the 20 x 20 frame into 40 x 20.
    const auto spread = side(QSizeF(200, 100), 4, QPointF(100, 50));
    spread->addChild(frameAt(QPointF(100, 50), QSizeF(20, 20)));
    const auto spreadTarget = std::static_pointer_cast<BRDPrintElement>(spread->copy());
    spread->bruttoResizeTargetPrintElement(spreadTarget, *old, 4, *destination);
    QCOMPARE(spreadTarget->size(), QSizeF(400, 100)); // twice the single-sided width
    QCOMPARE(spreadTarget->childAtIndex(0)->size(), QSizeF(40, 20));
}

void tst_BRDPrintElement::missingCutAreaLeavesTheTarget()
{
    const auto layout = side(QSizeF(100, 100), 1, QPointF(50, 50));
    const auto target = std::static_pointer_cast<BRDPrintElement>(layout->copy());
    const auto old = side(QSizeF(200, 100), 1);
    // The temporary side lives until the end of this statement, so the reference passed to the
    // call stays valid throughout it. Finding no cut area, the call must leave the target at its
    // old size.
    layout->bruttoResizeTargetPrintElement(target, *old, 5, *side(QSizeF(200, 100), 1));
    QCOMPARE(target->size(), QSizeF(100, 100));
    // A null target has to be accepted. There is no result to compare, so the test passes if the
    // call returns.
    layout->bruttoResizeTargetPrintElement(nullptr, *old, 5, *old);
}

void tst_BRDPrintElement::backupAndRestore()
{
    // The side needs a page as its parent, because restoring puts another side in its place there,
    // and the page is where the result is looked up afterwards.
    const auto page = BRDPageElement::create();
    const auto print = side(QSizeF(100, 100), 2, QPointF(50, 50));
    page->addChild(print);
    print->backupDesignBeforeZarnPage();
    QVERIFY(!print->hasBackupedDesignBeforeZarnPage()); // nothing worth keeping yet
    print->addChild(frameAt(QPointF(20, 20), QSizeF(10, 10)));
    print->backupDesignBeforeZarnPage();
    QVERIFY(print->hasBackupedDesignBeforeZarnPage());
    // A call while a backup exists drops it instead of renewing it, so calls work as a toggle.
    print->backupDesignBeforeZarnPage();
    QVERIFY(!print->hasBackupedDesignBeforeZarnPage()); // twice in a row leaves none

    // No backup is left at this point, so this call stores a new one, with the frame at (20, 20).
    // Moving the frame afterwards must not reach into the backup.
    print->backupDesignBeforeZarnPage();
    print->childAtIndex(0)->setCenter(QPointF(80, 80));
    print->restoreDesignBeforeZarnPage();
    const auto restored = page->rightPrintElement();
    // Restoring replaces the side object rather than changing it. The local pointer still holds
    // the old side, so code that keeps such a pointer has to fetch the side from the page again.
    QVERIFY(restored && restored != print);
    QCOMPARE(restored->childAtIndex(0)->center(), QPointF(20, 20));
    QVERIFY(!restored->hasBackupedDesignBeforeZarnPage());
}

void tst_BRDPrintElement::mergeMovesChildren()
{
    const auto print = side(QSizeF(100, 100), 1);
    const auto other = side(QSizeF(100, 100), 2);
    other->addChild(frameAt(QPointF(1, 1), QSizeF(1, 1)));
    other->addChild(labelAt(QPointF(2, 2), QSizeF(1, 1)));
    // The children are moved, not copied: they leave the other side, keep their order behind one
    // another and get this side as their parent. The null call after it must change nothing.
    print->mergeWithPrintElement(other);
    print->mergeWithPrintElement(nullptr);
    QCOMPARE(print->numberOfChildren(), 2);
    QCOMPARE(other->numberOfChildren(), 0);
    QCOMPARE(print->childAtIndex(1)->type(), int(BRDElement::LabelType));
    QCOMPARE(print->childAtIndex(1)->parent(), print.get());
}

void tst_BRDPrintElement::alwaysWritten()
{
    // A side without children is still not empty in the sense of isEmpty, so the writer puts out
    // its print_def. hasNonEmptyChild answers the separate question whether there is any content
    // on it.
    const auto page = BRDPageElement::create();
    page->addChild(side(QSizeF(10, 10), 1));
    QVERIFY(!page->childAtIndex(0)->isEmpty());
    QVERIFY(BRDXMLWriter::xmlTreeString(*page, false).contains(QStringLiteral("<print_def ")));
    QVERIFY(!std::static_pointer_cast<BRDPrintElement>(page->childAtIndex(0))->hasNonEmptyChild());
}

// Supplies main for this file, so it builds as a program of its own. The moc include is needed
// because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_MAIN(tst_BRDPrintElement)
#include "tst_BRDPrintElement.moc"
