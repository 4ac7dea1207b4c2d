/*
 * Checks how a cut area turns its distances from the edges of a printed side into a rectangle on
 * that side. The distances and the kind of area are held as string attributes, so the helper
 * writes attributes and the rectangle is computed from them on request. The page position of the
 * side decides whether an area gets half of it or all of it, and an optional spine area moves the
 * inner edge.
 */
#include <QtTest>

#include "designer/BRDCutAreaElement.h"
#include "designer/BRDPrintElement.h"

class tst_BRDCutAreaElement : public QObject
{
    Q_OBJECT

private slots:
    void cutRectangles_data();
    void cutRectangles();
    void typeByTagName();
    void alwaysEmptyAndCopiedWhole();

private:
    static std::shared_ptr<BRDCutAreaElement> area(const QString &type, float left, float right, float top, float bottom);
};

// The four numbers are distances from the respective edges, not coordinates: a right of 3 on a
// side 300 wide means an edge at 297.
std::shared_ptr<BRDCutAreaElement> tst_BRDCutAreaElement::area(const QString &type, float left, float right,
                                                               float top, float bottom)
{
    auto cut = BRDCutAreaElement::create();
    cut->setAttributes({{"type", type}, {"cut_left", QString::number(left)}, {"cut_right", QString::number(right)},
                        {"cut_top", QString::number(top)}, {"cut_bottom", QString::number(bottom)}});
    return cut;
}

void tst_BRDCutAreaElement::cutRectangles_data()
{
    QTest::addColumn<int>("tag");
    QTest::addColumn<QString>("type");
    QTest::addColumn<float>("spineDistance"); // < 0: no spine area
    QTest::addColumn<float>("left");
    QTest::addColumn<float>("right");
    QTest::addColumn<float>("top");
    QTest::addColumn<float>("bottom");
    // The side is 300 x 200 and every distance is 3. On a double-sided one (tag 4) the areas meet
    // at 150, so the back ends at 150 - 3 = 147 and the front starts at 150 + 3 = 153.
    QTest::newRow("back cover of a double-sided cover") << 4 << "cover_back" << -1.0f << 3.0f << 147.0f << 3.0f << 197.0f;
    QTest::newRow("front cover of a double-sided cover") << 4 << "cover_front" << -1.0f << 153.0f << 297.0f << 3.0f << 197.0f;
    // Spine distances of 145 from both edges leave a spine from 145 to 155. The back then ends at
    // 145 - 3 = 142 and the front, in the next row, starts at 155 + 3 = 158.
    QTest::newRow("back cover stops at a 10 mm spine") << 4 << "cover_back" << 145.0f << 3.0f << 142.0f << 3.0f << 197.0f;
    QTest::newRow("front cover stops at a 10 mm spine") << 4 << "cover_front" << 145.0f << 158.0f << 297.0f << 3.0f << 197.0f;
    QTest::newRow("spine without distances changes nothing") << 4 << "cover_front" << 0.0f << 153.0f << 297.0f << 3.0f << 197.0f;
    QTest::newRow("spine itself is not halved") << 4 << "cover_spine" << -1.0f << 3.0f << 297.0f << 3.0f << 197.0f;
    QTest::newRow("inner left of a spread") << 4 << "inner_left" << -1.0f << 3.0f << 147.0f << 3.0f << 197.0f;
    QTest::newRow("inner right of a spread") << 4 << "inner_right" << -1.0f << 153.0f << 297.0f << 3.0f << 197.0f;
    QTest::newRow("single-sided side is not halved") << 1 << "inner_left" << -1.0f << 3.0f << 297.0f << 3.0f << 197.0f;
    QTest::newRow("single-sided right side") << 2 << "inner_right" << -1.0f << 3.0f << 297.0f << 3.0f << 197.0f;
}

void tst_BRDCutAreaElement::cutRectangles()
{
    QFETCH(int, tag);
    QFETCH(QString, type);
    QFETCH(float, spineDistance);
    QFETCH(float, left);
    QFETCH(float, right);
    QFETCH(float, top);
    QFETCH(float, bottom);
    const auto side = BRDPrintElement::create();
    side->setSize(QSizeF(300, 200));
    side->setPagePosition(tag);
    const auto spine = spineDistance < 0 ? nullptr : area("cover_spine", spineDistance, spineDistance, 3, 3);
    const LMCutRect rect = area(type, 3, 3, 3, 3)->cutRectForPrintElement(*side, spine.get());
    QCOMPARE(rect.left, left);
    QCOMPARE(rect.right, right);
    QCOMPARE(rect.top, top);
    QCOMPARE(rect.bottom, bottom);
    QCOMPARE(rect.width(), right - left);
    QCOMPARE(rect.height(), bottom - top);
}

void tst_BRDCutAreaElement::typeByTagName()
{
    const auto cut = BRDCutAreaElement::create();
    QCOMPARE(cut->cutType(), 0);
    cut->setCutType(3);
    QCOMPARE(cut->attributeForKey("type").toString(), QStringLiteral("cover_spine"));
    QCOMPARE(cut->cutType(), 3);
    // The value comes first and the key second. Tag names are case-sensitive, so this spelling
    // gives type 0.
    cut->setAttribute(QStringLiteral("Cover_Spine"), QStringLiteral("type"));
    QCOMPARE(cut->cutType(), 0);
    // Without distances the whole side is the rectangle.
    const auto side = BRDPrintElement::create();
    side->setSize(QSizeF(120, 80));
    const LMCutRect whole = cut->cutRectForPrintElement(*side);
    // The initializer order is left, right, bottom, top, unlike the parameters of area(); the
    // string below shows 80 as the bottom.
    QCOMPARE(whole, (LMCutRect{0.0f, 120.0f, 80.0f, 0.0f}));
    QCOMPARE(LMStringFromCutRect(whole), QStringLiteral("top=0.000000 bottom=80.000000 left=0.000000 right=120.000000"));
}

// A cut area counts as empty even with all its attributes set, so isEmpty() says nothing about its
// distances.
void tst_BRDCutAreaElement::alwaysEmptyAndCopiedWhole()
{
    const auto cut = area("inner_right", 1, 2, 3, 4);
    QVERIFY(cut->isEmpty());
    const BRDElementPtr copy = cut->copy();
    QCOMPARE(copy->archiveClassName(), QStringLiteral("BRDCutAreaElement"));
    QCOMPARE(copy->attributes(), cut->attributes());
    QCOMPARE(copy->type(), 64);
}

QTEST_MAIN(tst_BRDCutAreaElement)
#include "tst_BRDCutAreaElement.moc"
