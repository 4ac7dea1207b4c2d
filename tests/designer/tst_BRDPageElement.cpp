/*
 * Builds small page trees in memory and checks how a page finds its print sides by position, what
 * makes a cover old style, and how a nested element learns its page position and key. The last
 * test sends a cover through copying and archiving. Each test creates its own elements, so nothing
 * passes between them and their order does not matter.
 */
#include <QtTest>

#include <QDataStream>

#include "designer/BRDArchiver.h"
#include "designer/BRDPageElement.h"
#include "designer/BRDPhotoElement.h"
#include "designer/BRDPictureElement.h"
#include "designer/BRDPrintElement.h"

namespace {
// The lookups below find position 1 as the left side, 2 as the right and 4 as the double sided
// one.
BRDPrintElementPtr side(int position)
{
    auto print = BRDPrintElement::create();
    print->setPagePosition(position);
    return print;
}
} // namespace

class tst_BRDPageElement : public QObject
{
    Q_OBJECT

private slots:
    void sidesByPosition();
    void sideWithoutPositionAnswersNothing();
    void oldStyleCovers();
    void pageKeysAndLookups();
    void copyAndArchiveKeepTheCover();
};

void tst_BRDPageElement::sidesByPosition()
{
    const auto spread = BRDPageElement::create();
    const auto left = side(1);
    const auto right = side(2);
    spread->addChild(left);
    spread->addChild(right);
    QCOMPARE(spread->leftPrintElement(), left);
    QCOMPARE(spread->rightPrintElement(), right);
    QVERIFY(!spread->doubleSidedPrintElement());

    const auto cover = BRDPageElement::create();
    const auto wide = side(4);
    cover->addChild(wide);
    QCOMPARE(cover->doubleSidedPrintElement(), wide);
    QVERIFY(!cover->leftPrintElement() && !cover->rightPrintElement());
}

void tst_BRDPageElement::sideWithoutPositionAnswersNothing()
{
    const auto page = BRDPageElement::create();
    // Position 0 must match none of the lookups, even though the page does have a side as its
    // child.
    page->addChild(side(0));
    for (int position : {1, 2, 4})
        QVERIFY(!page->printElementWithPagePosition(position));
}

void tst_BRDPageElement::oldStyleCovers()
{
    const auto cover = BRDPageElement::create();
    cover->setIsCover(true);
    cover->addChild(side(4));
    cover->addChild(BRDPhotoElement::create());
    QVERIFY(!cover->isOldStyleCover());

    const auto old = BRDPageElement::create();
    old->setIsCover(true);
    // The child order decides: the cover above has its side first, this one has the photo first
    // and counts as old style.
    old->addChild(BRDPhotoElement::create());
    old->addChild(side(4));
    QVERIFY(old->isOldStyleCover());
    // The children stay as they were, so the answer also depends on the cover flag.
    old->setIsCover(false);
    QVERIFY(!old->isOldStyleCover());
}

void tst_BRDPageElement::pageKeysAndLookups()
{
    const auto page = BRDPageElement::create();
    const auto right = side(2);
    const auto frame = BRDPictureElement::create();
    page->addChild(side(1));
    page->addChild(right);
    right->addChild(frame);
    // The frame has no position of its own; the lookup climbs to the side with position 2. The
    // page has no side above it and yields 0.
    QCOMPARE(pagelookups::deepPagePosition(*frame), 2);
    QCOMPARE(pagelookups::deepPagePosition(*page), 0);
    QCOMPARE(pagelookups::deepPageKey(*frame), QStringLiteral("inner"));
    page->setIsCover(true);
    // The cover flag wins over the side: the frame still sits in position 2.
    QCOMPARE(pagelookups::deepPageKey(*frame), QStringLiteral("cover"));
    QVERIFY(pagelookups::deepPageKey(*BRDPictureElement::create()).isNull());

    page->setAttribute(QStringLiteral("1"), QStringLiteral("fixed_layout"));
    QVERIFY(page->isFixedLayout());
    page->setAttribute(QStringLiteral("0"), QStringLiteral("fixed_layout"));
    QVERIFY(!page->isFixedLayout());
}

void tst_BRDPageElement::copyAndArchiveKeepTheCover()
{
    const auto cover = BRDPageElement::create();
    cover->setIsCover(true);
    cover->addChild(side(4));
    const auto copy = std::dynamic_pointer_cast<BRDPageElement>(cover->copy());
    QVERIFY(copy && copy->isCover());
    // Different pointers show that the side was copied too, not shared between both covers.
    QVERIFY(copy->doubleSidedPrintElement() && copy->doubleSidedPrintElement() != cover->doubleSidedPrintElement());

    const auto decoded = std::dynamic_pointer_cast<BRDPageElement>(
        BRDArchiver::elementWithSequentialData(BRDArchiver::sequentialDataWithRootElement(cover)));
    QVERIFY(decoded && decoded->isCover());
    QCOMPARE(decoded->numberOfChildren(), 1);
}

QTEST_MAIN(tst_BRDPageElement)
#include "tst_BRDPageElement.moc"
