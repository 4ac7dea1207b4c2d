// The book editor's side panel on the demo book in the real editor: its
// strips, tabs and menus, and applying layouts, backgrounds and new elements.
#include <QtTest>

#include <QMenu>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>

#include "BookSaveTestSupport.h"
#include "SidePanelTestSupport.h"
#include "platform/Bundle.h"
#include "designer/BRDPhotoElement.h"
#include "designer/BRDPictureElement.h"
#include "designer/BRDPrintElement.h"
#include "designer/BREffect.h"
#include "designview/BRDPasteboard.h"
#include "editors/BRBookListView.h"
#include "editors/BRDBookView.h"
#include "editors/BRDesignDisplay.h"
#include "editors/LayoutThumbnails.h"
#include "editors/BREffectsView.h"
#include "editors/BRLayoutSelectorTabButton.h"
#include "editors/BRLayoutsView.h"
#include "editors/BookDisplayWindow.h"
#include "layouts/BackgroundInventoryController.h"
#include "layouts/LMResourceManager.h"
#include "layouts/LazyArray.h"
#include "layouts/LMStylesBackgroundReader.h"
#include "helpers/LMFileFormats.h"
#include "chrome/LMChromeImages.h"
#include "model/product/BRProductBookAdapter.h"
#include "renderer/BRRenderer.h"
#include "chrome/BRBackgroundView.h"
#include "support/UserInput.h"

using namespace bookdisplaytest;
using namespace sidepaneltest;

namespace {

// QTest mouse calls take whole-pixel positions in the widget's own coordinates, so the cell's
// floating-point centre is rounded. The result is only meaningful for events sent to the strip
// itself.
QPoint cellCentre(BRBookEditorSelectionView *strip, int index)
{
    return strip->rectForCellAtIndex(index).center().toPoint();
}

// Titles come in menu order, and the tests rely on that order when they address items by position.
// A separator is an action too, so it would show up here as an entry and count towards the size.
QStringList titlesOf(QMenu *menu)
{
    QStringList titles;
    for (QAction *item : menu->actions())
        titles << item->text();
    return titles;
}

// The stored path of the side's background; empty without one.
QString backgroundOf(const BRDElementPtr &side)
{
    // A null side and a side without a background photo both give the empty string, so callers may
    // pass an optional side unchecked.
    const BRDPhotoElementPtr photo = side ? side->backgroundPhotoElement() : nullptr;
    return photo ? photo->imagePathForStorage() : QString();
}

// Every side of the book in order, with its background.
QList<QPair<const BRDElement *, QString>> sidesAndBackgrounds(const BRBook &book)
{
    // Each entry pairs the side's address with its background path. The address serves only as
    // identity: a side swapped for a copy shows up as a change even if both have the same
    // background. The list owns nothing, so a caller comparing two snapshots must keep a replaced
    // side alive, or its address could be used again.
    QList<QPair<const BRDElement *, QString>> sides;
    for (const BRDPageElementPtr &page : book.pages())
        for (const BRDElementPtr &side : page->childrenWithType(BRDElement::PrintType, false))
            sides << qMakePair(side.get(), backgroundOf(side));
    return sides;
}

// A drag's enter, move and drop at point on target, as the platform's drag loop sends them; whether the drop was taken.
bool dropOn(QWidget *target, QPointF point, const QMimeData *data)
{
    // Sending instead of posting lets each handler finish before the next event goes out, so
    // acceptance can be read right after the drop. All three events are sent even if the receiver
    // turns down the first, and only the answer to the drop counts.
    QDragEnterEvent enter(point.toPoint(), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    QDragMoveEvent move(point.toPoint(), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &move);
    QDropEvent drop(point, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    return drop.isAccepted();
}

} // namespace

// Qt Test runs the private slots as test functions; one ending in _data fills a table, and the
// slot of the same name runs once per row. Each test builds its own fixture or display as a local,
// so edits to the demo book don't carry over to the next test.
class tst_BRDesignDisplay : public QObject
{
    Q_OBJECT
private slots:
    void stripsAreFilledFromTheBook();
    void everyBackgroundHasItsThumbnailInBothPanels();
    void theSidePanelIsTheTopPanesContent();
    void thumbnailsDrawnAgainAreAsFresh();
    void tabsFollowThePage();
    void doubleClickReturnAndSpaceApplyALayoutToTheSelectedSide_data();
    void doubleClickReturnAndSpaceApplyALayoutToTheSelectedSide();
    void contextMenusAndTheirItems();
    void backgroundsApplyByMode_data();
    void backgroundsApplyByMode();
    void droppedStripItemsApplyToTheSelectedSide();
    void stripCellDroppedOnASide_data();
    void stripCellDroppedOnASide();
    void fixedPageDisablesTheWholePanel();
    void newElementGoesOnTheSelectedSide();
    void coverWithTwoChangeableSidesFallsBackToCoverLayouts();
    void editionWithoutEffectsHidesTheEffectsButton();
    void doubleSidedLayoutOnTheFirstPageWarnsAndChangesNothing();
};

void tst_BRDesignDisplay::stripsAreFilledFromTheBook()
{
    PanelFixture f;
    const auto manager = f.panel->resourceManager();
    // A manager without a layout list counts as zero cells here. The check for more than zero page
    // layouts further down keeps an empty package from passing as a match of 0 with 0.
    QCOMPARE(f.panel->layoutsView()->imagesCount(), manager->layouts() ? manager->layouts()->count() : 0);
    QCOMPARE(f.panel->coverLayoutsView()->imagesCount(), manager->coverLayouts() ? manager->coverLayouts()->count() : 0);
    QVERIFY(f.panel->layoutsView()->imagesCount() > 0);
    // Cell 0 is the white background; each inventory background has its cell, thumbnail or not.
    const QStringList backgrounds = f.panel->backgrounds();
    QCOMPARE(backgrounds.first(), BRDesignDisplay::WhiteBackgroundPath);
    QCOMPARE(f.panel->backgroundsView()->imagesCount(), backgrounds.size());
    // The extra one is the white entry at the front of the list: with 20 inventory backgrounds,
    // for example, the list and the strip must both have 21 entries.
    QCOMPARE(backgrounds.size(),
             1 + BackgroundInventoryController::sharedController()->availableBackgroundsForProductId({}).size());
    QVERIFY(f.panel->effectsView()->imagesCount() > 0);
    QVERIFY(!f.panel->effectsButton()->isHidden());
    QCOMPARE(f.panel->effectsView()->effectFilter(), BRDesignDisplay::PhotobooksFilter);
}

// The edition's thumbnail file serves the side panel (by the path relative
// to the resources) and the styles panel (by the image name): each finds
// every background's own thumbnail without falling back or logging.
void tst_BRDesignDisplay::everyBackgroundHasItsThumbnailInBothPanels()
{
    // The capture has to exist before the fixture, since the side panel looks up its thumbnails
    // while the fixture is being set up and messages logged then would otherwise be missed.
    ConsoleCapture console;
    PanelFixture f;
    LMStylesBackgroundReader styles;
    // The reader is run directly on the backgrounds file and the localized thumbnail resource,
    // with no styles panel involved. Its images and paths are parallel lists, so one cell index
    // serves for both below.
    styles.read(LMFileFormats::backgroundsFilePath(),
                LMFileFormats::localePathForResource(QStringLiteral("BackgroundImageThumbnails"), {}));
    const QString log = console.text();
    QVERIFY2(!log.contains(QStringLiteral("indexer name != image name")), qPrintable(log));
    QVERIFY2(!log.contains(QStringLiteral("No thumbnail for image")), qPrintable(log));
    // This picture marks a cell that got no thumbnail of its own. QImage compares by content, so a
    // copy of it would be recognised as well.
    const QImage trash = LMChromeImages::image(QStringLiteral("bgtrash"));
    const int count = f.panel->backgroundsView()->imagesCount();
    // Without this the loop, which starts after the white cell, could run zero times and prove
    // nothing.
    QVERIFY(count > 1);
    for (int cell = 1; cell < count; ++cell)
        QVERIFY2(f.panel->backgroundsView()->imageAtIndex(cell) != trash, qPrintable(f.panel->backgrounds().at(cell)));
    QVERIFY(styles.images().size() > 1);
    for (int cell = 1; cell < styles.images().size(); ++cell)
        QVERIFY2(styles.images().at(cell) != trash, qPrintable(styles.paths().at(cell)));
}

// A package's thumbnails are drawn when asked for and only so many kept: one
// drawn again into the memory of another that was dropped must be what a
// fresh drawing gives, a thumbnail still held must not change, and a layout
// without size keeps its empty cell.
void tst_BRDesignDisplay::thumbnailsDrawnAgainAreAsFresh()
{
    PanelFixture f;
    const BRBook &book = *f.display->book();
    const auto product = BRProductBookAdapter::productOf(book.product());
    LazyArray &demo = *f.panel->resourceManager()->layouts();
    QVERIFY(demo.count() > 1);
    LazyArray many;
    // The list is longer than the number of thumbnails kept by exactly one round of the demo
    // layouts. With 4 demo layouts it has KeptCount + 4 entries, so one pass over all of them
    // cannot leave every image in store and the first ones have to be drawn again.
    const int count = LayoutThumbnails::KeptCount + demo.count();
    // The modulo repeats the demo layouts in order: with 4 of them, entry 5 is a copy of layout 1.
    // Copies make each entry an element of its own.
    for (int index = 0; index < count; ++index)
        many.append(demo.at(index % demo.count())->copy());
    // The layout without size goes in last, at index count. The loops below stop before count and
    // so only meet entries that must have an image.
    const BRDElementPtr sizeless = demo.at(0)->copy();
    sizeless->setSize(QSizeF());
    many.append(sizeless);

    LayoutThumbnails thumbnails(&many, product, book, BRDesignDisplay::ThumbnailRenderHeight);
    QCOMPARE(thumbnails.count(), many.count());
    QVERIFY(thumbnails.imageAt(count).isNull());
    QVERIFY(thumbnails.pixelSizeAt(count).isEmpty());
    // QImage shares its pixels between plain copies, so held may point at the same memory as the
    // stored thumbnail, while copy() makes separate pixels. If a later drawing wrote into the
    // shared memory, held would change and heldAsDrawn would not, which the comparison after the
    // loop detects.
    const QImage held = thumbnails.imageAt(0);
    const QImage heldAsDrawn = held.copy();
    for (int index = 0; index < count; ++index) {
        // Asking for every entry once forces older thumbnails out of the store. The size is
        // checked as well because pixelSizeAt must agree with what is really drawn.
        const QImage image = thumbnails.imageAt(index);
        QVERIFY(!image.isNull());
        QCOMPARE(image.size(), thumbnails.pixelSizeAt(index));
    }
    QCOMPARE(held, heldAsDrawn);
    // Asked for again after all the others, each is drawn into memory another layout was drawn in.
    LayoutThumbnails fresh(&many, product, book, BRDesignDisplay::ThumbnailRenderHeight);
    // The second store has drawn nothing yet, so its images serve as the reference. The first
    // demo.count() entries hold every demo layout once, so comparing these covers them all.
    for (int index = demo.count() - 1; index >= 0; --index)
        QCOMPARE(thumbnails.imageAt(index), fresh.imageAt(index));
}

void tst_BRDesignDisplay::tabsFollowThePage()
{
    PanelFixture f;
    f.showPage(0);
    // The layouts tab is asked for in general; which of the two layout tabs opens depends on the
    // page shown. Page 0 is the cover and gives the cover layouts, page 1 the page layouts.
    f.panel->selectLayoutsTab();
    QCOMPARE(f.panel->selectedTabIdentifier(), BRDesignDisplay::CoverLayoutsTab);
    f.display->setIndexOfPage(1);
    QCOMPARE(f.panel->selectedTabIdentifier(), BRDesignDisplay::LayoutsTab);
    f.display->setIndexOfPage(0);
    QCOMPARE(f.panel->selectedTabIdentifier(), BRDesignDisplay::CoverLayoutsTab);
    // One button stands for both layout tabs, so it has to be checked while the cover layouts are
    // showing too.
    QVERIFY(f.panel->layoutsButton()->isChecked());
    f.panel->selectEffectsTab();
    QCOMPARE(f.panel->selectedTabIdentifier(), BRDesignDisplay::EffectsTab);
    QVERIFY(f.panel->effectsButton()->isChecked());
    QVERIFY(!f.panel->layoutsButton()->isChecked());
}

void tst_BRDesignDisplay::doubleClickReturnAndSpaceApplyALayoutToTheSelectedSide_data()
{
    QTest::addColumn<int>("how");
    QTest::newRow("double click") << 0;
    QTest::newRow("return") << 1;
    QTest::newRow("space") << 2;
}

void tst_BRDesignDisplay::doubleClickReturnAndSpaceApplyALayoutToTheSelectedSide()
{
    QFETCH(int, how);
    PanelFixture f;
    const BRDPrintElementPtr before = f.showPage(2);
    QVERIFY(before);
    // The page is noted before the layout is applied, because the old side may no longer have a
    // parent once it has been replaced.
    BRDElement *page = before->parent();
    BRLayoutsView *strip = f.panel->layoutsView();
    f.panel->selectLayoutsTab();
    // Takes the second cell, or the first if the strip has just one: 5 images give min(1, 4) = 1,
    // 1 image gives min(1, 0) = 0.
    const int cell = std::min(1, strip->imagesCount() - 1);
    if (how == 0) {
        // The double click carries its own position and needs no earlier selection. The keys act
        // on the selected cell, so the other branch has to select it first.
        QTest::mouseDClick(strip, Qt::LeftButton, {}, cellCentre(strip, cell));
    } else {
        strip->setIndexOfSelectedCell(cell);
        QTest::keyClick(strip, how == 1 ? Qt::Key_Return : Qt::Key_Space);
    }
    // The side was replaced by a copy of the layout, on the same page.
    const BRDElementPtr after = f.view()->selectedPrintDef();
    QVERIFY(after);
    QVERIFY(after != before);
    // The local pointer keeps the old side alive, so it can still be asked about its parent. It
    // may have lost its parent or still name one, but the page must not list it among its
    // children; both NotFound and a negative index count as not listed.
    QCOMPARE(after->parent(), page);
    QVERIFY(!before->parent() || page->indexOfElement(before.get()) == BRDElement::NotFound
            || page->indexOfElement(before.get()) < 0);
    QVERIFY(f.display->book()->isModified());
}

void tst_BRDesignDisplay::contextMenusAndTheirItems()
{
    PanelFixture f;
    // The cover layouts strip offers no menu at all, whereas the page layouts strip must return
    // the very menu the panel holds.
    QVERIFY(!f.panel->layoutsViewWillDisplayContextMenu(f.panel->coverLayoutsView()));
    QCOMPARE(f.panel->layoutsViewWillDisplayContextMenu(f.panel->layoutsView()), f.panel->layoutsContextMenu());
    QCOMPARE(titlesOf(f.panel->backgroundsContextMenu()),
             (QStringList{QStringLiteral("Apply to Selected Page"), QStringLiteral("Apply to All Pages"),
                          QStringLiteral("Apply to Following Pages")}));
    QCOMPARE(titlesOf(f.panel->effectsContextMenu()).size(), 4);
    // Without a selected side the background's "selected page" is off; without a frame the two frame items are.
    f.view()->selectPrintDef(nullptr);
    // Side and element are cleared separately because the two menus depend on different
    // selections: the first background item needs a side, effect items 0 and 2 need a frame. The
    // items for all pages stay available.
    f.view()->selectElement(nullptr);
    const QList<QAction *> backgrounds = f.panel->backgroundsContextMenu()->actions();
    const QList<QAction *> effects = f.panel->effectsContextMenu()->actions();
    QVERIFY(!f.panel->validateMenuItem(backgrounds.at(0)));
    QVERIFY(f.panel->validateMenuItem(backgrounds.at(1)));
    QCOMPARE((QList<bool>{f.panel->validateMenuItem(effects.at(0)), f.panel->validateMenuItem(effects.at(1)),
                          f.panel->validateMenuItem(effects.at(2)), f.panel->validateMenuItem(effects.at(3))}),
             (QList<bool>{false, true, false, true}));
    f.showPage(2);
    QVERIFY(f.panel->validateMenuItem(backgrounds.at(0)));
    // A right click on a cell opens the strip's menu over it.
    f.panel->selectBackgroundsTab();
    // The click is aimed at cell 1. The menu is then waited for, as it need not be visible as soon
    // as the click returns.
    QTest::mouseClick(f.panel->backgroundsView(), Qt::RightButton, {}, cellCentre(f.panel->backgroundsView(), 1));
    QTRY_VERIFY(f.panel->backgroundsContextMenu()->isVisible());
    QVERIFY(backgrounds.at(0)->isEnabled());
    // An open popup takes mouse and keyboard input, so it is closed before the fixture is torn
    // down.
    f.panel->backgroundsContextMenu()->hide();
}

void tst_BRDesignDisplay::backgroundsApplyByMode_data()
{
    // The mode numbers are read by the branch in the test: 0 is the selected side, 1 the selected
    // page and those after it, 2 all pages. The cell is an index into the panel's background list,
    // where 0 is white.
    QTest::addColumn<int>("cell");
    QTest::addColumn<int>("mode");
    QTest::newRow("white to the selected side") << 0 << 0;
    QTest::newRow("a background to all pages") << 1 << 2;
    QTest::newRow("a background to the following pages") << 2 << 1;
}

void tst_BRDesignDisplay::backgroundsApplyByMode()
{
    QFETCH(int, cell);
    QFETCH(int, mode);
    PanelFixture f;
    const BRDPrintElementPtr selected = f.showPage(2);
    const QString path = f.panel->backgrounds().at(cell);
    // The cover is noted on its own because no mode may change it, not even the one for all pages.
    // The loop over the pages therefore starts at 1 and the cover is compared at the end.
    const QString coverBefore = backgroundOf(f.display->book()->pages().first()->leftPrintElement());
    f.panel->backgroundsView()->setIndexOfSelectedCell(cell);
    if (mode == 0)
        f.panel->setBackgroundToSelectedPage();
    else if (mode == 1)
        f.panel->setBackgroundToPagesFromSelected();
    else
        f.panel->setBackgroundToAllPages();
    const QList<BRDPageElementPtr> pages = f.display->book()->pages();
    for (int index = 1; index < pages.size(); ++index) {
        for (const BRDElementPtr &side : pages.at(index)->childrenWithType(BRDElement::PrintType, false)) {
            // In mode 1 both sides of page 2 are reached, not just the selected one, while page 1
            // is not. In mode 0 only the selected side is. A fixed side that would be reached is
            // left without any expectation.
            const bool reached = mode == 2 || (mode == 1 && index >= 2) || side == selected;
            if (reached && !BRDesignDisplay::BR_isPrintDefFixed(*side))
                QCOMPARE(backgroundOf(side), path);
            else if (!reached)
                QVERIFY(backgroundOf(side) != path || path == BRDesignDisplay::WhiteBackgroundPath);
        }
    }
    QCOMPARE(backgroundOf(pages.first()->leftPrintElement()), coverBefore);
}

void tst_BRDesignDisplay::droppedStripItemsApplyToTheSelectedSide()
{
    PanelFixture f;
    const BRDPrintElementPtr side = f.showPage(3);
    QMimeData drop;
    // The data is handed straight to the display's pasteboard handler, with no drag events. The
    // payload names a cell by its index in the strip, not a path, so the handler has to look the
    // background up in the list currently shown.
    designpasteboard::setPropertyList(drop, designpasteboard::BackgroundType,
                                      QVariantMap{{QStringLiteral("selectedIndex"), 2}});
    QVERIFY(f.display->receivedPasteboard(*f.view(), &drop));
    QCOMPARE(backgroundOf(side), f.panel->backgrounds().at(2));
    // An index outside the shown list is refused and applies nothing.
    QMimeData outside;
    designpasteboard::setPropertyList(outside, designpasteboard::BackgroundType,
                                      QVariantMap{{QStringLiteral("selectedIndex"), 999}});
    QVERIFY(!f.display->receivedPasteboard(*f.view(), &outside));
    // The side must still have background 2 from the accepted drop, which shows that the refusal
    // neither cleared nor replaced it.
    QCOMPARE(backgroundOf(side), f.panel->backgrounds().at(2));
    QMimeData unrelated;
    unrelated.setText(QStringLiteral("text"));
    QVERIFY(!f.display->receivedPasteboard(*f.view(), &unrelated));
}

void tst_BRDesignDisplay::stripCellDroppedOnASide_data()
{
    // The flags choose the strip dragged from, the receiving widget and whether the dragged index
    // exists in the panel's strip. With inStrip false the drop has to be refused and the whole
    // book left as it was.
    QTest::addColumn<bool>("layouts");
    QTest::addColumn<bool>("onPageList");
    QTest::addColumn<bool>("inStrip");
    QTest::newRow("background on the spread editor's other side") << false << false << true;
    QTest::newRow("background on a page list row's right half") << false << true << true;
    QTest::newRow("background index past the strip on the spread editor") << false << false << false;
    QTest::newRow("background index past the strip on a page list row") << false << true << false;
    QTest::newRow("layout on a page list row's right half") << true << true << true;
    QTest::newRow("layout index past the strip on a page list row") << true << true << false;
}

void tst_BRDesignDisplay::stripCellDroppedOnASide()
{
    QFETCH(bool, layouts);
    QFETCH(bool, onPageList);
    QFETCH(bool, inStrip);
    PanelFixture f;
    const BRBookPtr book = f.display->book();
    const BRDPageElementPtr page = book->pages().at(2);
    const BRDPrintElementPtr target = page->rightPrintElement();
    QVERIFY(target && page->leftPrintElement());
    // The editor shows another side than the one the cell is dropped on.
    f.showPage(onPageList ? 1 : 2);
    BRLayoutsView *strip = layouts ? f.panel->layoutsView() : f.panel->backgroundsView();
    const int cell = std::min(1, strip->imagesCount() - 1);
    // Cell 0 won't do: a strip with a single image would give min(1, 0) = 0 and is rejected here.
    QVERIFY(cell > 0);
    // A cell past the strip's end: dragged from a strip of the same kind that shows more.
    BRBookEditorSelectionView longer;
    // The type name is taken over so that the drag passes for one from the panel's strip. With 10
    // images there, this strip gets 13 and cell 11 is dragged: valid here, but beyond the panel's
    // last index 9.
    longer.setTypeName(strip->typeName());
    for (int index = 0; index < strip->imagesCount() + 3; ++index)
        longer.addImage(QImage(20, 20, QImage::Format_RGB32));
    QImage dragImage;
    const std::unique_ptr<QMimeData> data(inStrip ? strip->prepareDragOfCellAtIndex(cell, &dragImage)
                                                  : longer.prepareDragOfCellAtIndex(strip->imagesCount() + 1, &dragImage));
    QVERIFY(data);
    const QList<QPair<const BRDElement *, QString>> before = sidesAndBackgrounds(*book);
    // Finds the target's position in the snapshot, so that the later comparison can allow a change
    // at that one place.
    const qsizetype targetAt = before.indexOf(qMakePair<const BRDElement *, QString>(target.get(), backgroundOf(target)));
    QVERIFY(targetAt >= 0);

    QWidget *receiver = nullptr;
    QPointF point;
    if (onPageList) {
        BRBookListView *pages = f.display->views().mBookListView;
        receiver = pages;
        // Row 2 belongs to the page at index 2. Three quarters of the width is the middle of the
        // right half: a row from 0 to 200 is hit at x = 150, which has to pick the right side.
        const QRectF row = pages->rectForRow(2);
        point = QPointF(row.left() + row.width() * 0.75, row.center().y());
    } else {
        BRDBookView *spread = f.view();
        receiver = spread;
        // The renderer places the sides as it draws them.
        spread->repaint();
        // repaint() draws at once, unlike update(), which only schedules it. Without that drawing
        // the rectangle asked for here might not match where the side is shown.
        point = spread->renderer()->viewRectForElement(*target, spread->rootElement().get(), *spread).center();
    }
    QCOMPARE(dropOn(receiver, point, data.get()), inStrip);

    // The expectation starts as the full earlier state and is altered in one entry at most. The
    // final comparison thus also covers every side that was not dropped on, and a refused drop
    // must leave everything equal.
    QList<QPair<const BRDElement *, QString>> expected = before;
    const QList<QPair<const BRDElement *, QString>> after = sidesAndBackgrounds(*book);
    if (inStrip && layouts) {
        // The side under the drop point became a copy of the layout; the others stay.
        QVERIFY(after.at(targetAt).first != target.get());
        QCOMPARE(book->pages().at(2)->rightPrintElement().get(), after.at(targetAt).first);
        expected[targetAt] = after.at(targetAt);
    } else if (inStrip) {
        // A background changes the side in place: the address stays and only the path differs,
        // unlike a layout, which puts in a new side.
        expected[targetAt].second = f.panel->backgrounds().at(cell);
    }
    QCOMPARE(after, expected);
}

void tst_BRDesignDisplay::fixedPageDisablesTheWholePanel()
{
    PanelFixture f;
    const BRDPrintElementPtr side = f.showPage(2);
    const QList<QWidget *> controls{f.panel->layoutsView(),    f.panel->coverLayoutsView(), f.panel->backgroundsView(),
                                    f.panel->effectsView(),    f.panel->layoutsButton(),    f.panel->backgroundsButton(),
                                    f.panel->effectsButton(),  f.panel->newElementsButton()};
    // The mark is set on the page, not on the side, and the panel is then told to look again; it
    // has to find the mark through the side's parent.
    side->parent()->setAttribute(QStringLiteral("1"), QStringLiteral("fixed_layout"));
    f.panel->adjustForSelectedElement(side, false);
    // A page change or a resize of the spread editor keeps it so.
    f.panel->updateView();
    for (QWidget *control : controls)
        QVERIFY2(!control->isEnabled(), qPrintable(control->objectName()));
    // An invalid QVariant takes the place of the "1". After the next adjustment every control must
    // be usable again, so the lock may not outlast the mark.
    side->parent()->setAttribute(QVariant(), QStringLiteral("fixed_layout"));
    f.panel->adjustForSelectedElement(side, false);
    for (QWidget *control : controls)
        QVERIFY2(control->isEnabled(), qPrintable(control->objectName()));
    // Without a background photo the white cell stands for the side.
    QCOMPARE(f.panel->backgroundsView()->indexOfSelectedCell(), 0);
}

void tst_BRDesignDisplay::newElementGoesOnTheSelectedSide()
{
    PanelFixture f;
    const BRDPrintElementPtr side = f.showPage(2);
    // The side may already hold labels, so the test looks for one more than before instead of a
    // fixed number.
    const int before = int(side->childrenWithType(BRDElement::LabelType, true).size());
    f.panel->selectNewElementsTab();
    // The position has to lie over an entry of the matrix that creates a label; a change to the
    // size or order of its cells can break this test.
    QTest::mouseDClick(f.panel->additionalElementsMatrix(), Qt::LeftButton, {}, QPoint(80, 60));
    QTRY_COMPARE(int(side->childrenWithType(BRDElement::LabelType, true).size()), before + 1);
}

void tst_BRDesignDisplay::coverWithTwoChangeableSidesFallsBackToCoverLayouts()
{
    PanelFixture f;
    f.showPage(2);
    f.panel->selectBackgroundsTab();
    const BRDPageElementPtr cover = f.display->book()->pages().first();
    const BRDElementList sides = cover->childrenWithType(BRDElement::PrintType, false);
    if (sides.size() == 1) {
        // A cover of one double-sided side keeps both offerings.
        f.display->setIndexOfPage(0);
        QVERIFY(f.panel->backgroundsButton()->isEnabled());
        QVERIFY(f.panel->newElementsButton()->isEnabled());
    }
    // Split into a left and a right side, as a hardcover's cover has them.
    QVERIFY(!sides.isEmpty());
    const auto left = std::dynamic_pointer_cast<BRDPrintElement>(sides.first());
    // The copy is made before any position is set. It joins the cover only if there was a single
    // side; otherwise the existing second side takes the right position, so the cover has a left
    // and a right side either way.
    const auto right = std::dynamic_pointer_cast<BRDPrintElement>(left->copy());
    left->setPagePosition(BRDPrintElement::LeftSide);
    right->setPagePosition(BRDPrintElement::RightSide);
    if (sides.size() == 1)
        cover->addChild(right);
    else
        std::dynamic_pointer_cast<BRDPrintElement>(sides.at(1))->setPagePosition(BRDPrintElement::RightSide);
    // The panel is put on the backgrounds tab at an inner page first. Going to the cover then has
    // to move it off a tab that is no longer offered, not merely disable the button.
    f.display->setIndexOfPage(2);
    f.panel->selectBackgroundsTab();
    cover->leftPrintElement()->makeFixed(-1);
    cover->rightPrintElement()->makeFixed(-1);
    f.display->setIndexOfPage(0);
    QVERIFY(!f.panel->backgroundsButton()->isEnabled());
    QVERIFY(!f.panel->newElementsButton()->isEnabled());
    QCOMPARE(f.panel->selectedTabIdentifier(), BRDesignDisplay::CoverLayoutsTab);
    QVERIFY(f.panel->layoutsButton()->isChecked());
    QVERIFY(!f.panel->backgroundsButton()->isChecked());
    // One fixed side keeps both offerings.
    cover->rightPrintElement()->makeFixed(1);
    // The page has not changed since the side was fixed, so the panel must be told to work out its
    // state again.
    f.panel->updateView();
    QVERIFY(f.panel->backgroundsButton()->isEnabled());
    QVERIFY(f.panel->newElementsButton()->isEnabled());
}

void tst_BRDesignDisplay::editionWithoutEffectsHidesTheEffectsButton()
{
    // The edition comes first: it must be in place before the resource path is read and, being
    // declared before the display, it is destroyed after it.
    booksavetest::EditionWithKeys edition({});
    const QString resources = Bundle::main().resourcePath();
    // The inventory is removed from every language folder, so none is found whichever language is
    // in use. The result of remove is ignored because a folder need not contain the file. All this
    // must happen before the display is created.
    for (const QString &language : QDir(resources).entryList({QStringLiteral("*.lproj")}, QDir::Dirs))
        QFile::remove(resources + u'/' + language + QStringLiteral("/DecoInventory.xml"));
    BookDisplay display;
    auto *panel = dynamic_cast<BRDesignDisplay *>(&display.sidePanel());
    QVERIFY(panel);
    QVERIFY(panel->effectsButton()->isHidden());
    QVERIFY(!panel->layoutsButton()->isHidden());
    QVERIFY(!panel->newElementsButton()->isHidden());
}

void tst_BRDesignDisplay::doubleSidedLayoutOnTheFirstPageWarnsAndChangesNothing()
{
    PanelFixture f;
    const std::shared_ptr<LazyArray> layouts = f.panel->resourceManager()->layouts();
    int doubleSided = -1;
    // Stops at the first double-sided layout. If there is none, the index stays -1 and the test is
    // skipped, since it would have nothing to apply.
    for (int index = 0; index < layouts->count() && doubleSided < 0; ++index) {
        const auto layout = std::dynamic_pointer_cast<BRDPrintElement>(layouts->at(index));
        if (layout && layout->isDoubleSided())
            doubleSided = index;
    }
    if (doubleSided < 0)
        QSKIP("the demo package has no double-sided layout");
    const BRDPrintElementPtr side = f.showPage(1);
    BRDElement *page = side->parent();
    // The list holds the child pointers, so comparing it afterwards also notices a side replaced
    // by an identical-looking copy.
    const BRDElementList before = page->children();
    f.panel->layoutsViewApplySelectionOf(BRDesignDisplay::LayoutsKind, doubleSided, 0);
    QCOMPARE(f.alerts.alerts.size(), 1);
    QCOMPARE(f.alerts.alerts.first().message,
             QStringLiteral("A double-sided layout cannot be placed on the first or last page of a photo book."));
    QCOMPARE(page->children(), before);
}



// Nothing lies over the side panel: every tab takes the mouse at its centre,
// after the first load, after a wider window and after the editor is left and
// opened again.
void tst_BRDesignDisplay::theSidePanelIsTheTopPanesContent()
{
    sidepaneltest::PanelFixture f;
    BRDesignDisplay *panel = f.panel;
    BookDisplayWindow &w = f.display->views();
    // A failing QVERIFY or QCOMPARE in a lambda returns from the lambda only. That is why the test
    // asks currentTestFailed() after a check and leaves by itself; otherwise it would go on with
    // the next stage.
    const auto check = [&] {
        QCOMPARE(w.mEditorView->parentWidget(), static_cast<QWidget *>(w.mTopView.data()));
        QCOMPARE(w.mEditorView->geometry(), w.mTopView->rect());
        for (BRLayoutSelectorTabButton *button :
             {panel->effectsButton(), panel->layoutsButton(), panel->backgroundsButton(), panel->newElementsButton()}) {
            if (button->isHidden())
                continue;
            QString why;
            QVERIFY2(testsupport::isUnderPoint(button, QPoint(-1, -1), &why), qPrintable(why));
        }
    };
    check();
    if (QTest::currentTestFailed())
        return;
    f.host.window.resize(f.host.window.width() + 120, f.host.window.height());
    // The new window size reaches the nested views through later events, so the widths are waited
    // for before the geometry is compared exactly.
    QTRY_COMPARE(w.mEditorView->width(), w.mTopView->width());
    check();
    if (QTest::currentTestFailed())
        return;
    f.display->deactivate();
    // The spy is attached after leaving the editor and before opening it again, so the one signal
    // it counts is that of the second load.
    QSignalSpy loaded(f.display.get(), &BookDisplay::bookLoaded);
    f.display->activateForProduct(bookdisplaytest::softcover());
    QVERIFY(QTest::qWaitFor([&] { return loaded.count() == 1; }, 30000));
    // Handles events still queued after the load, so that the geometry is settled before the last
    // check.
    QCoreApplication::processEvents();
    check();
}

// Supplies main() with an application object. The class is declared in this source file, so its
// generated meta-object code has to be included below it.
QTEST_MAIN(tst_BRDesignDisplay)
#include "tst_BRDesignDisplay.moc"
