/*
 * Checks how layouts become the printed sides of a book: which sides a new book's pages get, how a
 * layout is fitted to the side it replaces, and which cut areas are put on it. Some tests build a
 * complete book from the templates, others call single steps such as recalcLayout or addCutAreasTo
 * on hand-made sides. The steps rely on the photo book definition, which has to be set on the book
 * first. Page positions are 1 for left, 2 for right and 4 for double-sided. Cut types are 1 front,
 * 2 back and 3 spine on a cover, 4 left and 5 right on inner pages.
 */
#include <QtTest>

#include "BookFixtures.h"
#include "helpers/LMConfiguration.h"

using namespace bookfixtures;

namespace {

// Answers one bundle key, the renderer's spine cut area switch.
class SpineSwitch : public LMConfiguration
{
public:
    QVariant bundleKeyValue(const QString &key) const override
    {
        // Other keys get an invalid QVariant, so code that asks for them sees no value.
        return key == QLatin1String("BRPrefsShowSpineCutAreasInRenderer") ? QVariant(true) : QVariant();
    }
};

// Gives the sides a page has as letters in the fixed order L, R, D, so "LR" is a spread of two
// single sides and "D" one double-sided side. A page without sides gives an empty string.
QString positionsOf(const BRDPageElementPtr &page)
{
    QString text;
    if (page->leftPrintElement())
        text += u'L';
    if (page->rightPrintElement())
        text += u'R';
    if (page->doubleSidedPrintElement())
        text += u'D';
    return text;
}

// Reads the design on each call instead of keeping it, as the tests change what they get. Indexes
// 0 to 3 are used as pages, 4 to 6 as printed sides.
BRDElementPtr templateAt(int index)
{
    return readDesign(QStringLiteral("templates.xml"))->childAtIndex(index);
}

// Within the two decimals that scaling keeps.
bool near(QPointF actual, QPointF expected)
{
    // The limit applies to x and y separately. The values are logged on a mismatch because QVERIFY
    // reports just the failed expression.
    const bool close = std::abs(actual.x() - expected.x()) < 0.01 && std::abs(actual.y() - expected.y()) < 0.01;
    if (!close)
        qWarning() << actual << "is not near" << expected;
    return close;
}

// Compares width as x and height as y, so a mismatch is logged as two points.
bool near(QSizeF actual, QSizeF expected)
{
    return near(QPointF(actual.width(), actual.height()), QPointF(expected.width(), expected.height()));
}

} // namespace

// Slots ending in _data fill the table for the slot of the same name, which then runs once for
// each row.
class tst_BRBookLayouts : public QObject
{
    Q_OBJECT

private slots:
    void newBookPages_data();
    void newBookPages();
    void newBookCoverAndDefaults();
    void secondPageStaysAsDefined();
    void fixedPagesStay();
    void missingLayouts();
    void fixedSideIsKept();
    void fitting_data();
    void fitting();
    void fittingNeedsDefinitionAndSide();
    void oldPrintDef();
    void rescalingRegionByRegion_data();
    void rescalingRegionByRegion();
    void coverCutAreas_data();
    void coverCutAreas();
    void innerCutAreas();
    void spineIsFittedOnTheCover();
};

void tst_BRBookLayouts::newBookPages_data()
{
    QTest::addColumn<QVariantMap>("definition");
    QTest::addColumn<QStringList>("sides"); // first, inner, last
    QTest::newRow("plain book") << QVariantMap() << QStringList{"R", "LR", "L"};
    QTest::newRow("editable inner front cover")
        << QVariantMap{{"editable_inner_cover_front", "1"}} << QStringList{"LR", "LR", "L"};
    // The attribute counts by its value: "0" gives the same pages as leaving it out.
    QTest::newRow("inner front cover 0") << QVariantMap{{"editable_inner_cover_front", "0"}}
                                         << QStringList{"R", "LR", "L"};
    QTest::newRow("editable inner back cover")
        << QVariantMap{{"editable_inner_cover_back", "1"}} << QStringList{"R", "LR", "LR"};
    // In a single-page book the pages after the cover have just a right side, and an editable
    // inner back cover adds no second one.
    QTest::newRow("single-page book") << QVariantMap{{"single_print_def", "1"}} << QStringList{"R", "R", "R"};
    QTest::newRow("single-page book, editable back")
        << QVariantMap{{"single_print_def", "1"}, {"editable_inner_cover_back", "1"}} << QStringList{"R", "R", "R"};
}

void tst_BRBookLayouts::newBookPages()
{
    QFETCH(QVariantMap, definition);
    QFETCH(QStringList, sides);
    BRBookPtr book = newBook(definition);
    // The cover and one page each of the first, inner and last kind, before a product asks for
    // more.
    QCOMPARE(book->pages().size(), 4);
    QCOMPARE(positionsOf(book->pageAtIndex(0)), QStringLiteral("D"));
    QCOMPARE(positionsOf(book->pageAtIndex(1)), sides.at(0));
    QCOMPARE(positionsOf(book->pageAtIndex(2)), sides.at(1));
    QCOMPARE(positionsOf(book->pageAtIndex(3)), sides.at(2));
    QCOMPARE(positionsOf(book->defaultInnerPage()), sides.at(1));
    QCOMPARE(positionsOf(book->defaultDoubleInnerPage()), QStringLiteral("D"));
    // Every side is a copy of the single-page layout, fitted to its place.
    for (int index = 1; index < 4; ++index) {
        const BRDPageElementPtr page = book->pageAtIndex(index);
        for (const BRDPrintElementPtr &side : {page->leftPrintElement(), page->rightPrintElement()}) {
            // Pages with one side give a null pointer for the other.
            if (!side)
                continue;
            QCOMPARE(side->size(), QSizeF(150, 210));
            // Centres are in page coordinates: 150 / 2 = 75 on the left, 150 + 75 = 225 on the
            // right.
            QCOMPARE(side->center().x(), side->pagePosition() == 1 ? 75.0 : 225.0);
            QCOMPARE(side->childrenWithType(BRDElement::PictureType, false).size(), 1);
            QCOMPARE(side->childrenWithType(BRDElement::CutAreaType, false).size(), 1);
        }
    }
}

void tst_BRBookLayouts::newBookCoverAndDefaults()
{
    BRBookPtr book = newBook();
    const BRDPageElementPtr cover = book->coverPageElement();
    QVERIFY(cover->isCover());
    const BRDPrintElementPtr side = book->coverPrintElement();
    QVERIFY(side);
    QCOMPARE(side->center(), QPointF(155, 105));
    QCOMPARE(side->childrenWithType(BRDElement::PictureType, false).size(), 2);
    // Spine, front, back first, as the renderer expects.
    QCOMPARE(as<BRDCutAreaElement>(side->childAtIndex(0))->cutType(), 3);
    QCOMPARE(as<BRDCutAreaElement>(side->childAtIndex(1))->cutType(), 1);
    QCOMPARE(as<BRDCutAreaElement>(side->childAtIndex(2))->cutType(), 2);
    QCOMPARE(side->childrenWithType(BRDElement::CutAreaType, false).size(), 3);
    // The double inner page holds the double-page layout across the spread.
    const BRDPrintElementPtr spread = book->defaultDoubleInnerPage()->doubleSidedPrintElement();
    QCOMPARE(spread->size(), QSizeF(300, 210));
    QCOMPARE(spread->center(), QPointF(150, 105));
    QCOMPARE(spread->childrenWithType(BRDElement::PictureType, false).size(), 2);
    // Default pages are kept as copies.
    QVERIFY(book->defaultInnerPage() != book->pageAtIndex(2));
}

void tst_BRBookLayouts::secondPageStaysAsDefined()
{
    BRBook::create(); // a book without pages still answers
    BRBookPtr book = BRBook::create();
    // Has to come before the pages are created, since fitting a layout fails without a definition.
    book->setPhotoBookDefinitionElement(definition());
    // Unlike the other templates passed in, this page already has a printed side, and that must
    // survive.
    auto second = as<BRDPageElement>(templateAt(1));
    second->addChild(side(BRDPrintElement::RightSide, {150, 210}, {225, 105}));
    mark(second->rightPrintElement(), "second");
    book->createPagesWithCover(as<BRDPageElement>(templateAt(0)), as<BRDPageElement>(templateAt(1)), second,
                      as<BRDPageElement>(templateAt(2)), as<BRDPageElement>(templateAt(3)),
                      as<BRDPrintElement>(templateAt(4)), as<BRDPrintElement>(templateAt(5)),
                      as<BRDPrintElement>(templateAt(6)));
    // One more than usual: cover, first, second, inner and last page.
    QCOMPARE(book->pages().size(), 5);
    QCOMPARE(markOf(book->pageAtIndex(2)->rightPrintElement()), QStringLiteral("second"));
    // No side from the single-page layout was added beside the defined one.
    QCOMPARE(book->pageAtIndex(2)->children().size(), 1);
}

void tst_BRBookLayouts::fixedPagesStay()
{
    BRBookPtr book = plainBook(2);
    auto page = spreadPage();
    // setAttribute takes the value first and the key second. Swapped, the page would not be fixed.
    page->setAttribute("1", "fixed_layout");
    mark(page->leftPrintElement(), "fixed");
    const auto layout = as<BRDPrintElement>(templateAt(5));
    for (int kind : {BRBook::FirstPage, BRBook::InnerPage, BRBook::LastPage, BRBook::DoubleInnerPage}) {
        // The same page comes back with its sides untouched for these four kinds, though a layout
        // is given. CoverPage is not among them.
        QCOMPARE(book->LM_initPageElement(page, layout, kind), page);
        QCOMPARE(positionsOf(page), QStringLiteral("LR"));
        QCOMPARE(markOf(page->leftPrintElement()), QStringLiteral("fixed"));
    }
}

void tst_BRBookLayouts::missingLayouts()
{
    BRBookPtr book = plainBook(2);
    // A cover without a layout keeps the template's design.
    auto cover = as<BRDPageElement>(templateAt(0));
    // Kept to show that the very same element is still there afterwards, not an equal copy.
    const BRDElementPtr templateSide = cover->childAtIndex(0);
    book->LM_initPageElement(cover, nullptr, BRBook::CoverPage);
    QVERIFY(cover->isCover());
    QCOMPARE(cover->childAtIndex(0), templateSide);
    QCOMPARE(templateSide->attributeForKey("tag").toString(), QStringLiteral("4"));
    // A double inner page without a layout keeps an empty double-sided side.
    auto inner = as<BRDPageElement>(templateAt(2));
    book->LM_initPageElement(inner, nullptr, BRBook::DoubleInnerPage);
    const BRDPrintElementPtr spread = inner->doubleSidedPrintElement();
    QVERIFY(spread);
    // The side spans the whole page even without a layout to take a size from.
    QCOMPARE(spread->size(), QSizeF(300, 210));
    QCOMPARE(spread->center(), QPointF(150, 105));
    QVERIFY(spread->children().isEmpty());
    // Inner sides without a layout stay placeholders.
    auto plain = as<BRDPageElement>(templateAt(2));
    book->LM_prepareInnerPage(plain, nullptr, true, true);
    QCOMPARE(positionsOf(plain), QStringLiteral("LR"));
}

// "fixed_layout" works for a single side too. The right side keeps its mark, while the left one is
// replaced by a copy of the layout and loses its own, and the page still has two sides.
void tst_BRBookLayouts::fixedSideIsKept()
{
    BRBookPtr book = plainBook(2);
    auto page = spreadPage();
    page->rightPrintElement()->setAttribute("1", "fixed_layout");
    mark(page->rightPrintElement(), "fixed");
    mark(page->leftPrintElement(), "old");
    book->LM_prepareInnerPage(page, as<BRDPrintElement>(templateAt(5)), true, true);
    QCOMPARE(page->childrenWithType(BRDElement::PrintType, false).size(), 2);
    QCOMPARE(markOf(page->rightPrintElement()), QStringLiteral("fixed"));
    QVERIFY(markOf(page->leftPrintElement()).isEmpty());
    QCOMPARE(page->leftPrintElement()->childrenWithType(BRDElement::PictureType, false).size(), 1);
}

void tst_BRBookLayouts::fitting_data()
{
    QTest::addColumn<QSizeF>("layoutSize");
    QTest::addColumn<bool>("layoutDouble");
    QTest::addColumn<QSizeF>("oldSize");
    QTest::addColumn<bool>("oldDouble");
    QTest::addColumn<bool>("cover");
    QTest::addColumn<bool>("left");
    QTest::addColumn<QSizeF>("size");
    QTest::addColumn<QPointF>("center");
    QTest::addColumn<bool>("rescaled");
    // The layout keeps its 150 x 200 and becomes the left side. Its centre follows the page, so y
    // is 105, half of the page height 210, and not half of its own 200.
    QTest::newRow("single in place of a double side is not rescaled")
        << QSizeF(150, 200) << false << QSizeF(300, 200) << true << false << true << QSizeF(150, 200)
        << QPointF(75, 105) << false;
    QTest::newRow("double in place of a left side")
        << QSizeF(300, 210) << true << QSizeF(150, 210) << false << false << true << QSizeF(300, 210)
        << QPointF(150, 105) << false;
    // A double-sided layout is centred on the page whatever the side flag: 310 / 2 = 155.
    QTest::newRow("double cover layout, side flag NO")
        << QSizeF(310, 210) << true << QSizeF(310, 210) << true << true << false << QSizeF(310, 210)
        << QPointF(155, 105) << false;
    // Scaled from 140 x 200 to the old side's 150 x 210 and centred on the right half, at 150 + 75
    // = 225.
    QTest::newRow("single on a right side of another size")
        << QSizeF(140, 200) << false << QSizeF(150, 210) << false << false << false << QSizeF(150, 210)
        << QPointF(225, 105) << true;
}

void tst_BRBookLayouts::fitting()
{
    QFETCH(QSizeF, layoutSize);
    QFETCH(bool, layoutDouble);
    QFETCH(QSizeF, oldSize);
    QFETCH(bool, oldDouble);
    QFETCH(bool, cover);
    QFETCH(bool, left);
    QFETCH(QSizeF, size);
    QFETCH(QPointF, center);
    QFETCH(bool, rescaled);
    BRBookPtr book = plainBook(2);
    auto page = BRDPageElement::create();
    page->setIsCover(cover);
    page->setSize({cover ? 310.0 : 300.0, 210});
    page->addChild(side(oldDouble ? 4 : (left ? 1 : 2), oldSize));
    // An attribute of the old side, expected on the layout afterwards.
    page->childAtIndex(0)->setAttribute("1", "fixed");

    // Centre (1, 1), and position 0 for a single layout, match none of the expected results, so
    // the checks pass only if fitting sets them.
    auto layout = side(layoutDouble ? 4 : 0, layoutSize, {1, 1});
    auto stale = BRDCutAreaElement::create();
    // Has the type of the side being fitted, so the test shows that it is replaced and not kept
    // for being of the right kind.
    stale->setCutType(left ? 4 : 5);
    layout->addChild(stale);
    layout->addChild(frameWithPhoto({}, {50, 50}, {40, 40}));
    QVERIFY(book->recalcLayout(layout, page, left));
    QCOMPARE(layout->size(), size);
    QCOMPARE(layout->center(), center);
    QCOMPARE(layout->attributeForKey("fixed").toString(), QStringLiteral("1"));
    QCOMPARE(layout->pagePosition(), layoutDouble ? 4 : (left ? 1 : 2));
    // The stale cut area gave way to the definition's.
    QVERIFY(!layout->children().contains(stale));
    QVERIFY(layout->hasCutAreaElements());
    const QPointF frameCenter = layout->childrenWithType(BRDElement::PictureType, false).first()->center();
    // The frame moves just when the layout is scaled, so its centre tells whether scaling took
    // place.
    QCOMPARE(frameCenter != QPointF(50, 50), rescaled);
}

// Fitting fails first for want of a definition, then for want of an old side on the page. In both
// cases it must leave the layout's size and centre as they were.
void tst_BRBookLayouts::fittingNeedsDefinitionAndSide()
{
    BRBookPtr book = BRBook::create();
    auto page = spreadPage();
    auto layout = side(1, {140, 200}, {70, 100});
    QVERIFY(!book->recalcLayout(layout, page, true));
    book->setPhotoBookDefinitionElement(definition());
    QVERIFY(!book->recalcLayout(layout, BRDPageElement::create(), true));
    QCOMPARE(layout->size(), QSizeF(140, 200));
    QCOMPARE(layout->center(), QPointF(70, 100));
}

void tst_BRBookLayouts::oldPrintDef()
{
    BRBookPtr book = plainBook(2);
    auto page = spreadPage();
    QCOMPARE(book->oldPrintDefOfDestPage(page, true), page->leftPrintElement());
    QCOMPARE(book->oldPrintDefOfDestPage(page, false), page->rightPrintElement());
    // An old-style cover: the side after the background photo, whatever the flag.
    auto oldCover = BRDPageElement::create();
    // The order counts: the photo comes first, so the side is the second child.
    oldCover->addChild(BRDPhotoElement::create());
    oldCover->addChild(side(4, {310, 210}));
    QCOMPARE(book->oldPrintDefOfDestPage(oldCover, true), oldCover->childAtIndex(1));
    // One child that is no printed side: nothing.
    auto photoOnly = BRDPageElement::create();
    photoOnly->addChild(BRDPhotoElement::create());
    QVERIFY(!book->oldPrintDefOfDestPage(photoOnly, true));
    QVERIFY(!book->oldPrintDefOfDestPage(BRDPageElement::create(), true));
}

void tst_BRBookLayouts::rescalingRegionByRegion_data()
{
    QTest::addColumn<bool>("left");
    QTest::newRow("left side") << true;
    // The layout has only a left cut area: taken whole for a right side.
    QTest::newRow("right side") << false;
}

// The frame inside the layout's cut area goes with that area, while the one lying across its edge
// is scaled with the side. The edge is at x = (140 - 130) / 2 = 5, and the added frame reaches
// from -5 to 15.
void tst_BRBookLayouts::rescalingRegionByRegion()
{
    QFETCH(bool, left);
    BRBookPtr book = plainBook(2);
    auto page = spreadPage();
    auto layout = as<BRDPrintElement>(templateAt(5));
    // A frame across the layout's cut line is scaled with the whole side.
    layout->addChild(frameWithPhoto({}, {5, 100}, {20, 50}));
    QVERIFY(book->recalcLayout(layout, page, left));
    QCOMPARE(layout->size(), QSizeF(150, 210));
    QCOMPARE(layout->center(), QPointF(left ? 75 : 225, 105));
    const BRDElementList frames = layout->childrenWithType(BRDElement::PictureType, false);
    QCOMPARE(frames.size(), 2);
    // Scaled from 140 x 200 to 150 x 210: x goes from 5 to about 5.36 and y from 100 to 105. This
    // frame was added last but comes first in the result.
    QVERIFY(near(frames.at(0)->center(), QPointF(150.0 / 140 * 5, 105)));
    // The inner frame moves with its cut region onto the new one.
    QCOMPARE(frames.at(1)->center(), QPointF(75, 105));
    if (left) {
        // The cut area grows from 130 x 190 to 140 x 200, so a frame of 100 x 150 becomes about
        // 107.69 x 157.89.
        QVERIFY(near(frames.at(1)->size(), QSizeF(100.0 * 140 / 130, 150.0 * 200 / 190)));
    }
    QCOMPARE(layout->childrenWithType(BRDElement::LabelType, false).size(), 1);
    // Only the cut area of its own side, in the definition's place.
    const BRDElementList cuts = layout->childrenWithType(BRDElement::CutAreaType, false);
    QCOMPARE(cuts.size(), 1);
    QCOMPARE(layout->childAtIndex(0), cuts.first());
    QCOMPARE(as<BRDCutAreaElement>(cuts.first())->cutType(), left ? 4 : 5);
    QCOMPARE(cuts.first()->size(), QSizeF(140, 200));
    // Relative to the side and not to the page, hence 75 for a right side as well.
    QCOMPARE(cuts.first()->center(), QPointF(75, 105));
}

void tst_BRBookLayouts::coverCutAreas_data()
{
    QTest::addColumn<bool>("showSpine");
    QTest::addColumn<QString>("spineWidth");
    QTest::addColumn<double>("halfWidth");
    // (300 - 10) / 2 = 145 for one half, less 5 at either edge gives 135. Without a spine it is
    // 300 / 2 - 10 = 140.
    QTest::newRow("spine 10") << false << "10" << 135.0;
    QTest::newRow("spine shown in the renderer") << true << "10" << 135.0;
    QTest::newRow("no spine_width") << false << "" << 140.0;
}

void tst_BRBookLayouts::coverCutAreas()
{
    QFETCH(bool, showSpine);
    QFETCH(QString, spineWidth);
    QFETCH(double, halfWidth);
    SpineSwitch spineSwitch;
    if (showSpine)
        LMConfiguration::setShared(&spineSwitch);
    BRBookPtr book = BRBook::create();
    BRDElementPtr definitionElement = definition();
    QVariantMap attributes = definitionElement->attributes();
    if (spineWidth.isEmpty())
        attributes.remove("spine_width");
    else
        attributes.insert("spine_width", spineWidth);
    definitionElement->setAttributes(attributes);
    book->setPhotoBookDefinitionElement(definitionElement);

    auto cover = side(4, {300, 210}, {150, 105});
    book->addCutAreasTo(cover, *book->photoBookDefinitionElement(), true);
    // Reset before the first check. A failing QCOMPARE leaves the function, and the shared pointer
    // would then go on pointing at the destroyed local object.
    LMConfiguration::setShared(nullptr);
    QCOMPARE(cover->children().size(), 3);
    const auto spine = as<BRDCutAreaElement>(cover->childAtIndex(0));
    const auto front = as<BRDCutAreaElement>(cover->childAtIndex(1));
    const auto back = as<BRDCutAreaElement>(cover->childAtIndex(2));
    QCOMPARE(spine->cutType(), 3);
    QCOMPARE(front->cutType(), 1);
    QCOMPARE(back->cutType(), 2);
    QCOMPARE(front->size(), QSizeF(halfWidth, 200));
    QCOMPARE(back->size(), QSizeF(halfWidth, 200));
    // The back lies on the left and the front on the right. For a width of 135 the centres are
    // 67.5 + 5 = 72.5 and 300 - 72.5 = 227.5.
    QCOMPARE(back->center(), QPointF(halfWidth / 2 + 5, 105));
    QCOMPARE(front->center(), QPointF(300 - halfWidth / 2 - 5, 105));
    if (showSpine) {
        QCOMPARE(spine->size(), QSizeF(10, 200));
        QCOMPARE(spine->center(), QPointF(150, 105));
    } else {
        // The definition's own geometry, distances unchanged.
        const auto definitionSpine = book->photoBookDefinitionElement()->cutAreaElementForType(3);
        QCOMPARE(spine->size(), definitionSpine->size());
        // A spine of 10 centred on this side of 300 would start at 145. The value 150 shows that
        // it was copied from the definition and not computed.
        QCOMPARE(spine->leftDistance(), 150.0f);
    }
}

void tst_BRBookLayouts::innerCutAreas()
{
    BRBookPtr book = plainBook(2);
    auto right = side(2);
    book->addCutAreasTo(right, *book->photoBookDefinitionElement(), false);
    QCOMPARE(right->children().size(), 1);
    QCOMPARE(as<BRDCutAreaElement>(right->childAtIndex(0))->cutType(), 5);
    QCOMPARE(right->childAtIndex(0)->center(), QPointF(75, 105));
    auto spread = side(4, {300, 210}, {150, 105});
    book->addCutAreasTo(spread, *book->photoBookDefinitionElement(), false);
    QCOMPARE(spread->children().size(), 2);
    QCOMPARE(as<BRDCutAreaElement>(spread->childAtIndex(0))->cutType(), 5);
    QCOMPARE(spread->childAtIndex(0)->size(), QSizeF(140, 200));
    // On a spread the centres refer to the whole 300: the right area lies at 150 + 75 = 225, while
    // on a single right side it is at 75.
    QCOMPARE(spread->childAtIndex(0)->center(), QPointF(225, 105));
    QCOMPARE(spread->childAtIndex(1)->center(), QPointF(75, 105));
}

void tst_BRBookLayouts::spineIsFittedOnTheCover()
{
    BRBookPtr book = newBook();
    auto product = FakeBookProduct::make({{"id", "24"}}, {{"node_attribues", QVariantMap{{"spine_width", "14"}}}});
    book->setProduct(product);
    // Fetched after setProduct, because widening the spine puts a new side on the cover.
    const BRDPrintElementPtr cover = book->coverPrintElement();
    // Front half moved by the 4 mm, back half in place, spine label on the wider spine.
    const BRDElementList frames = cover->childrenWithType(BRDElement::PictureType, false);
    QCOMPARE(frames.size(), 2);
    // The cover grows from 310 to 314. The front half lies right of the spine, so its frame goes
    // from 230 to 234, and the back frame left of it stays at 80.
    QCOMPARE(frames.at(0)->center(), QPointF(234, 105));
    QCOMPARE(frames.at(1)->center(), QPointF(80, 105));
    const BRDElementList labels = cover->childrenWithType(BRDElement::LabelType, false);
    QCOMPARE(labels.size(), 1);
    QCOMPARE(labels.first()->center(), QPointF(157, 105));
    // The label's width follows the spine, 6 * 14 / 10 = 8.4, while its height stays at 100.
    QVERIFY(near(labels.first()->size(), QSizeF(6 * 1.4, 100)));
}

// As in other tests with their class in the source file, moc's output is included last, after the
// class it describes.
QTEST_MAIN(tst_BRBookLayouts)
#include "tst_BRBookLayouts.moc"
