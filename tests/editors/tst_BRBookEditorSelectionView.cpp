// The side panel's strips, effect picker and new-element matrix as widgets,
// and the pure choice of sides and frames for each apply mode.
#include <QtTest>

#include <QDrag>
#include <QMenu>
#include <QMimeData>
#include <QScrollArea>
#include <QScrollBar>

#include "chrome/LMFontSheetController.h"
#include "designer/BRDPageElement.h"
#include "designer/BRDPictureElement.h"
#include "designer/BRDPrintElement.h"
#include "designer/BREffectGroup.h"
#include "designer/BRServerSideDecoEffect.h"
#include "designview/BRDPasteboard.h"
#include "editors/BRApplyTargets.h"
#include "editors/BRBookElementsView.h"
#include "editors/BREffectsView.h"
#include "editors/BRLayoutsView.h"
#include "editors/BRLayoutsViewDelegate.h"

namespace {

class RecordingDelegate : public BRLayoutsViewDelegate
{
public:
    QMenu *layoutsViewWillDisplayContextMenu(BRBookEditorSelectionView *) override
    {
        ++menuRequests;
        return menu;
    }
    // The index is read from the strip during the call, so the tests also prove that the selection
    // is moved before the delegate hears of it.
    void layoutsViewChangedSelectionWithDoubleClick(BRBookEditorSelectionView *strip) override
    {
        applied << strip->indexOfSelectedCell();
    }
    QMenu *menu = nullptr;
    int menuRequests = 0;
    QList<int> applied;
};

class RecordingMatrixDelegate : public BRBookElementsViewDelegate
{
public:
    void bookElementsViewDoubleClicked(const QVariantMap &data) override { chosen << data; }
    QList<QVariantMap> chosen;
};

QImage solid(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::darkCyan);
    return image;
}

// A strip in its scroll area, 300 × 121, holding cells of the given widths at 100 high.
struct StripFixture
{
    // Each image is scaled to 83 high and its cell is 10 wider and 20 higher: a width of 200 gives
    // 166 × 83 in a cell of 176 × 103, and 100 gives a cell 93 wide. The positions clicked in the
    // tests below are worked out from these numbers.
    explicit StripFixture(const QList<int> &widths, int areaWidth = 300)
    {
        area.setFixedSize(areaWidth, 121);
        // Without a frame or visible bars the viewport keeps the full size, which the expected
        // scroll positions count on. The hidden bars still hold a value and a range.
        area.setFrameShape(QFrame::NoFrame);
        area.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        area.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        strip = new BRLayoutsView;
        area.setWidget(strip);
        strip->setDelegate(&delegate);
        strip->setTypeName(designpasteboard::LayoutType);
        for (int width : widths)
            strip->addImage(solid(width, 100));
        area.show();
        strip->resize();
    }
    QScrollArea area;
    BRLayoutsView *strip = nullptr;
    RecordingDelegate delegate;
};

// The data of the last drag, owned here. Null means that no drag has begun since the last cleanup,
// which is what the tests for a refused drag check.
QMimeData *g_dragged = nullptr;

// Puts a runner in place that never starts the drag, so no test waits in the platform's drag loop.
// A QDrag owns its mime data and deletes it when it goes, so the runner copies every format into
// an object that outlives the drag.
void captureDrags()
{
    BRBookEditorSelectionView::setDragRunner([](QDrag &drag) {
        delete g_dragged;
        g_dragged = new QMimeData;
        for (const QString &format : drag.mimeData()->formats())
            g_dragged->setData(format, drag.mimeData()->data(format));
    });
}

// Plays press, one move and release. The move is built by hand so that it names no button as its
// cause but the left one as held down, as in a real drag.
void dragFrom(QWidget *view, QPoint start, QPoint end)
{
    QTest::mousePress(view, Qt::LeftButton, {}, start);
    QMouseEvent move(QEvent::MouseMove, QPointF(end), view->mapToGlobal(QPointF(end)), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(view, &move);
    QTest::mouseRelease(view, Qt::LeftButton, {}, end);
}

// Builds a group with one effect of the same name. Empty ids leave the attribute out altogether,
// which makes a group not tied to a product; otherwise ids is a comma-separated list.
BREffectGroupPtr groupWithExclusiveIds(const QString &name, const QString &ids)
{
    auto group = std::make_shared<BREffectGroup>();
    group->setName(name);
    auto effect = std::make_shared<BRServerSideDecoEffect>();
    effect->setName(name);
    effect->setGroupName(name);
    if (!ids.isEmpty())
        effect->setAttributes(QVariantMap{{QStringLiteral("exclusive_product_ids"), ids}});
    group->effects().append(effect);
    return group;
}

// A book tree: root with pages; each page's sides hold frames at the given centres.
struct Tree
{
    // The lists run in the order of the add calls, across pages, so a test can name a side or
    // frame by its number and turn results back into numbers with indexOf.
    BRDElementPtr root = BRDElement::create();
    QList<std::shared_ptr<BRDPageElement>> pages;
    QList<BRDPrintElementPtr> sides;
    QList<BRDElementPtr> frames;

    std::shared_ptr<BRDPageElement> addPage(bool cover = false)
    {
        auto page = BRDPageElement::create();
        page->setIsCover(cover);
        root->addChild(page);
        pages << page;
        return page;
    }
    BRDPrintElementPtr addSide(const std::shared_ptr<BRDPageElement> &page, const QList<QPointF> &centres)
    {
        auto side = BRDPrintElement::create();
        page->addChild(side);
        sides << side;
        for (QPointF centre : centres) {
            auto frame = BRDPictureElement::create();
            frame->setCenter(centre);
            frame->setSize(QSizeF(20, 20));
            side->addChild(frame);
            frames << frame;
        }
        return side;
    }
};

} // namespace

// Qt Test runs the private slots as tests, with init and cleanup around each data row, and a slot
// ending in _data supplies the rows for the test of the same name.
class tst_BRBookEditorSelectionView : public QObject
{
    Q_OBJECT
private slots:
    void init() { captureDrags(); }
    // The drag runner and the effect cache are shared by the whole process. Left in place,
    // captured data would make the next test for a refused drag fail, and cached effect groups
    // would be handed to the next view instead of its own.
    void cleanup()
    {
        BRBookEditorSelectionView::setDragRunner(nullptr);
        delete g_dragged;
        g_dragged = nullptr;
        BREffectsView::resetCacheForTests();
    }

    void addedImagesScaleToTheImageHeight();
    void cellsFromASourceAskOnlyForWhatIsShown();
    void selectedIndexClamps_data();
    void selectedIndexClamps();
    void focusSelectsTheFirstCellWithoutSelection();
    void resizeKeepsTheAreaWidthAndStepsByTheFirstCell();
    void hitTesting_data();
    void hitTesting();
    void wheelScrollsOneStep_data();
    void wheelScrollsOneStep();
    void keys_data();
    void keys();
    void doubleClickAppliesOnlyOnACell();
    void rightClickAsksForTheMenu();
    void dragWritesTheIndexUnderTheStripsTypeOnly();
    void stripWithoutTypeOrPastTheEndDragsNothing();

    void effectGroupsAreFilteredAndKeepTheirOwnCells();
    void effectGroupsAreBuiltOncePerRun();

    void matrixKeys_data();
    void matrixKeys();
    void matrixChoosesByDoubleClickAndReturn();
    void matrixDragsTheCellWhereTheMouseWentDown();
    void aNewTextStartsInTheEditionsFirstFont();
    void matrixFocusKeepsOrSelectsTheFirstCell();

    void printDefsForMode_data();
    void printDefsForMode();
    void framesForEffectMode_data();
    void framesForEffectMode();
    void readingOrderTreatsCloseRowsAsOne();
    void readingOrderSortSurvivesANonTransitiveOrder();
};

void tst_BRBookEditorSelectionView::addedImagesScaleToTheImageHeight()
{
    BRLayoutsView strip;
    strip.addImage(solid(200, 100));
    QCOMPARE(strip.imageAtIndex(0).size(), QSize(166, 83));
    QCOMPARE(strip.sizeForCellAtIndex(0), QSizeF(176, 103));
    QCOMPARE(strip.sizeForCellAtIndex(1), QSizeF(0, 0));
    // A layout without size keeps a blank cell in its place.
    strip.addImage(QImage());
    QCOMPARE(strip.imagesCount(), 2);
    // The second cell starts where the first ends, so the null image has a place of its own. The
    // index 3 asked next is past the end and gives an empty rectangle.
    QCOMPARE(strip.rectForCellAtIndex(1).x(), 176.0);
    QCOMPARE(strip.rectForCellAtIndex(3), QRectF());
}

// A strip of thousands of layouts asks its source only for the thumbnails it
// draws or drags, each at the strip's height, and keeps a blank cell for a
// layout without size.
void tst_BRBookEditorSelectionView::cellsFromASourceAskOnlyForWhatIsShown()
{
    StripFixture f({});
    QList<int> asked;
    QList<QSize> sizes(2000, QSize(100, 50));
    // An invalid size marks the layout without size. Its cell falls back to a square of 83, which
    // with the margin of 10 makes 93.
    sizes[1] = QSize();
    f.strip->setImages(sizes, [&asked](int index) {
        asked << index;
        return index == 1 ? QImage() : solid(100, 50);
    });
    f.strip->resize();
    QCOMPARE(f.strip->imagesCount(), 2000);
    QCOMPARE(f.strip->sizeForCellAtIndex(0), QSizeF(176, 103));
    QCOMPARE(f.strip->sizeForCellAtIndex(1), QSizeF(93, 103));
    QCOMPARE(f.strip->rectForCellAtIndex(2).x(), 269.0);
    // Grabbing the area forces a paint. The view spans 0 to 300 and the third cell starts at 176 +
    // 93 = 269, so cells 0 to 2 are in sight and no higher index may have been asked for.
    f.area.grab();
    QVERIFY(!asked.isEmpty());
    QVERIFY2(*std::max_element(asked.cbegin(), asked.cend()) <= 2, qPrintable(QString::number(asked.size())));
    QCOMPARE(f.strip->imageAtIndex(1).size(), QSize(83, 83));
    QCOMPARE(f.strip->imageAtIndex(1999).size(), QSize(166, 83));

    asked.clear();
    f.area.horizontalScrollBar()->setValue(f.area.horizontalScrollBar()->maximum());
    f.area.grab();
    QVERIFY(!asked.isEmpty());
    // A view of 300 over cells of 176 shows the last two; the bound of 1995 leaves some room.
    QVERIFY(*std::min_element(asked.cbegin(), asked.cend()) >= 1995);

    // Added thumbnails replace the source's cells.
    f.strip->addImage(solid(50, 100));
    QCOMPARE(f.strip->imagesCount(), 1);
}

// An index out of range goes to the first cell at both ends. With three cells, 3 is not pulled
// back to the last one, 2.
void tst_BRBookEditorSelectionView::selectedIndexClamps_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("expected");
    QTest::newRow("none selects the first") << -1 << 0;
    QTest::newRow("inside stays") << 2 << 2;
    QTest::newRow("the count selects the first") << 3 << 0;
}

void tst_BRBookEditorSelectionView::selectedIndexClamps()
{
    QFETCH(int, index);
    QFETCH(int, expected);
    StripFixture f({50, 50, 50});
    f.strip->setIndexOfSelectedCell(index);
    QCOMPARE(f.strip->indexOfSelectedCell(), expected);
}

void tst_BRBookEditorSelectionView::focusSelectsTheFirstCellWithoutSelection()
{
    StripFixture f({50, 50});
    QCOMPARE(f.strip->indexOfSelectedCell(), -1);
    // Keyboard focus only arrives in an active window, and activation may take a few events, hence
    // the wait below.
    f.area.activateWindow();
    f.strip->setFocus();
    QTRY_VERIFY(f.strip->hasFocus());
    QCOMPARE(f.strip->indexOfSelectedCell(), 0);
}

void tst_BRBookEditorSelectionView::resizeKeepsTheAreaWidthAndStepsByTheFirstCell()
{
    // One cell of about 52 is narrower than the viewport, so the strip is stretched to the full
    // 300. cellHeight is the viewport's 121 here, not the 103 of a cell's own size.
    StripFixture narrow({50});
    QCOMPARE(narrow.strip->width(), narrow.area.viewport()->width());
    QCOMPARE(narrow.strip->cellHeight(), qreal(narrow.area.viewport()->height()));
    StripFixture wide({200, 200, 200});
    QCOMPARE(wide.strip->width(), 3 * 176);
    QCOMPARE(wide.area.horizontalScrollBar()->singleStep(), 176);
}

void tst_BRBookEditorSelectionView::hitTesting_data()
{
    QTest::addColumn<QPointF>("point");
    QTest::addColumn<int>("cell");
    // Widths of 166 and 50 give cells of about 148 and 52, so the second runs from about 148 to
    // 200. The point at 180 lies in it, and 290 lies in the strip's empty rest.
    QTest::newRow("first cell") << QPointF(10, 50) << 0;
    QTest::newRow("second cell") << QPointF(180, 50) << 1;
    // The strip is 121 high but its cells only 103, so a point at 110 is on the strip and on no
    // cell.
    QTest::newRow("below the cell height") << QPointF(10, 110) << -1;
    QTest::newRow("past the last cell") << QPointF(290, 50) << -1;
}

void tst_BRBookEditorSelectionView::hitTesting()
{
    QFETCH(QPointF, point);
    QFETCH(int, cell);
    StripFixture f({166, 50});
    QCOMPARE(f.strip->indexOfCellAtPoint(point), cell);
}

void tst_BRBookEditorSelectionView::wheelScrollsOneStep_data()
{
    QTest::addColumn<QPoint>("delta");
    QTest::addColumn<int>("expected");
    // One notch of 120 moves the view by 103, not by the scroll bar's step of 176. Starting at 103
    // leaves room on both sides, as the far end is 4 * 176 - 300 = 404.
    QTest::newRow("down scrolls towards the end") << QPoint(0, -120) << 103 + 103;
    QTest::newRow("up scrolls back") << QPoint(0, 120) << 0;
    // The x part is the larger, so its sign decides and the view moves on; the y part of 30 alone
    // would point back.
    QTest::newRow("mainly horizontal uses its own amount") << QPoint(-120, 30) << 103 + 103;
}

void tst_BRBookEditorSelectionView::wheelScrollsOneStep()
{
    QFETCH(QPoint, delta);
    QFETCH(int, expected);
    StripFixture f({200, 200, 200, 200});
    f.area.horizontalScrollBar()->setValue(103);
    QWheelEvent wheel(QPointF(20, 20), f.strip->mapToGlobal(QPointF(20, 20)), QPoint(), delta, Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(f.strip, &wheel);
    QCOMPARE(f.area.horizontalScrollBar()->value(), expected);
}

void tst_BRBookEditorSelectionView::keys_data()
{
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("selected");
    QTest::addColumn<int>("scroll");
    QTest::addColumn<QList<int>>("applied");
    // A scroll of -1 means that the position is not checked for that row.
    QTest::newRow("left") << 2 << int(Qt::Key_Left) << 1 << -1 << QList<int>{};
    QTest::newRow("left stops at the first") << 0 << int(Qt::Key_Left) << 0 << -1 << QList<int>{};
    QTest::newRow("right") << 1 << int(Qt::Key_Right) << 2 << -1 << QList<int>{};
    QTest::newRow("right stops at the last") << 3 << int(Qt::Key_Right) << 3 << -1 << QList<int>{};
    QTest::newRow("return applies") << 1 << int(Qt::Key_Return) << 1 << -1 << QList<int>{1};
    QTest::newRow("space applies") << 2 << int(Qt::Key_Space) << 2 << -1 << QList<int>{2};
    // Home, End and Page Down move the view and leave the selection at 0. The end is the four
    // cells less the view, 704 - 300 = 404, and a page is the view's 300.
    QTest::newRow("end shows the end") << 0 << int(Qt::Key_End) << 0 << 4 * 176 - 300 << QList<int>{};
    QTest::newRow("home shows the start") << 0 << int(Qt::Key_Home) << 0 << 0 << QList<int>{};
    QTest::newRow("page down moves a view") << 0 << int(Qt::Key_PageDown) << 0 << 300 << QList<int>{};
}

void tst_BRBookEditorSelectionView::keys()
{
    QFETCH(int, start);
    QFETCH(int, key);
    QFETCH(int, selected);
    QFETCH(int, scroll);
    QFETCH(QList<int>, applied);
    StripFixture f({200, 200, 200, 200});
    f.strip->setIndexOfSelectedCell(start);
    // Set after the selection, so that anything selecting did to the view does not count towards
    // the expected position.
    f.area.horizontalScrollBar()->setValue(0);
    // Home has to start away from 0, or it would pass without moving.
    if (key == Qt::Key_Home)
        f.area.horizontalScrollBar()->setValue(200);
    QTest::keyClick(f.strip, Qt::Key(key));
    QCOMPARE(f.strip->indexOfSelectedCell(), selected);
    QCOMPARE(f.delegate.applied, applied);
    if (scroll >= 0)
        QCOMPARE(f.area.horizontalScrollBar()->value(), scroll);
}

void tst_BRBookEditorSelectionView::doubleClickAppliesOnlyOnACell()
{
    StripFixture f({100, 100});
    // Cells of 93 put 120 in the second cell, which runs from 93 to 186.
    QTest::mouseDClick(f.strip, Qt::LeftButton, {}, QPoint(120, 40));
    QCOMPARE(f.delegate.applied, QList<int>{1});
    // Past the last cell the double click clears the selection and applies nothing, so the list
    // still holds only the first one.
    QTest::mouseDClick(f.strip, Qt::LeftButton, {}, QPoint(280, 40));
    QCOMPARE(f.strip->indexOfSelectedCell(), -1);
    QCOMPARE(f.delegate.applied, QList<int>{1});
}

void tst_BRBookEditorSelectionView::rightClickAsksForTheMenu()
{
    StripFixture f({100, 100});
    QMenu menu;
    menu.addAction(QStringLiteral("item"));
    f.delegate.menu = &menu;
    QTest::mouseClick(f.strip, Qt::RightButton, {}, QPoint(130, 40));
    QCOMPARE(f.strip->indexOfSelectedCell(), 1);
    QCOMPARE(f.delegate.menuRequests, 1);
    QTRY_VERIFY(menu.isVisible());
    menu.hide();
    // A left click with Control is the second way to the menu, and it moves the selection as well.
    QTest::mouseClick(f.strip, Qt::LeftButton, Qt::ControlModifier, QPoint(20, 40));
    QCOMPARE(f.strip->indexOfSelectedCell(), 0);
    QCOMPARE(f.delegate.menuRequests, 2);
}

void tst_BRBookEditorSelectionView::dragWritesTheIndexUnderTheStripsTypeOnly()
{
    StripFixture f({50, 50, 50, 50}, 400);
    f.strip->setTypeName(designpasteboard::BackgroundType);
    // Cells of about 52 put 130 in the third one, index 2, which runs from about 104 to 156.
    dragFrom(f.strip, QPoint(130, 40), QPoint(145, 60));
    QVERIFY(g_dragged);
    QCOMPARE(g_dragged->formats(), QStringList{designpasteboard::BackgroundType});
    QCOMPARE(designpasteboard::propertyListForType(g_dragged, designpasteboard::BackgroundType).toMap(),
             (QVariantMap{{QStringLiteral("selectedIndex"), 2}}));
}

void tst_BRBookEditorSelectionView::stripWithoutTypeOrPastTheEndDragsNothing()
{
    StripFixture f({50, 50});
    // Two cells of about 52 end near 104, so 200 is beside them. The strip still has its type
    // here, so only the position stops the drag.
    dragFrom(f.strip, QPoint(200, 40), QPoint(220, 40));
    QVERIFY(!g_dragged);
    f.strip->setTypeName(QString());
    dragFrom(f.strip, QPoint(10, 40), QPoint(40, 40));
    QVERIFY(!g_dragged);
}

void tst_BRBookEditorSelectionView::effectGroupsAreFilteredAndKeepTheirOwnCells()
{
    QScrollArea area;
    area.setFixedSize(400, 121);
    auto *view = new BREffectsView;
    area.setWidget(view);
    // The filter keeps a group without ids and one whose list holds the filter's word. Case does
    // not matter and the word need not come first: "x,PHOTOBOOKS" passes for Photobooks.
    view->setEffectFilter(QStringLiteral("Photobooks"));
    const BREffectGroupPtr shared = groupWithExclusiveIds(QStringLiteral("Shared"), QString());
    const BREffectGroupPtr cards = groupWithExclusiveIds(QStringLiteral("CardsOnly"), QStringLiteral("FoldedCard"));
    const BREffectGroupPtr books = groupWithExclusiveIds(QStringLiteral("Books"), QStringLiteral("x,PHOTOBOOKS"));
    const BREffectGroupPtr unseen = groupWithExclusiveIds(QStringLiteral("NoThumbnail"), QString());
    // A group whose lookup gives a null image is left out, although its missing ids would let it
    // through.
    view->setEffectGroups({shared, cards, books, unseen}, [](const QString &name) {
        return name == QStringLiteral("NoThumbnail") ? QImage() : solid(100, 100);
    });
    QCOMPARE(view->effectGroups(), (QList<BREffectGroupPtr>{shared, books}));
    QCOMPARE(view->imagesCount(), 2);
    view->selectEffectGroups({books});
    // Cells count the groups that are left, so books, third in the list given, is cell 1.
    QCOMPARE(view->indexOfSelectedCell(), 1);
    // A group that was filtered out has no cell, and the selection goes to the first.
    view->selectEffectGroups({cards});
    QCOMPARE(view->indexOfSelectedCell(), 0);
    QImage image;
    std::unique_ptr<QMimeData> data(view->prepareDragOfCellAtIndex(1, &image));
    QVERIFY(data);
    QCOMPARE(designpasteboard::propertyListForType(data.get(), designpasteboard::EffectType).toMap(),
             (QVariantMap{{QStringLiteral("effectGroupName"), QStringLiteral("Books")}}));
    // Index 2 is the place of books in the list given; among the cells it is past the end and
    // gives null.
    QVERIFY(!view->prepareDragOfCellAtIndex(2, &image));
}

void tst_BRBookEditorSelectionView::effectGroupsAreBuiltOncePerRun()
{
    BREffectsView first;
    int lookups = 0;
    const auto lookup = [&lookups](const QString &) {
        ++lookups;
        return solid(80, 80);
    };
    first.setEffectGroups({groupWithExclusiveIds(QStringLiteral("A"), {}), groupWithExclusiveIds(QStringLiteral("B"), {})},
                          lookup);
    BREffectsView second;
    // The second view is given no groups and still holds those of the first, the same objects,
    // without another lookup: two groups, two lookups.
    second.setEffectGroups({}, lookup);
    QCOMPARE(lookups, 2);
    QCOMPARE(second.effectGroups(), first.effectGroups());
}

void tst_BRBookEditorSelectionView::matrixKeys_data()
{
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("selected");
    QTest::newRow("down moves along the row") << 0 << int(Qt::Key_Down) << 1;
    QTest::newRow("right") << 1 << int(Qt::Key_Right) << 2;
    QTest::newRow("right stops at the last") << 2 << int(Qt::Key_Right) << 2;
    QTest::newRow("left") << 2 << int(Qt::Key_Left) << 1;
    QTest::newRow("up does nothing in one row") << 1 << int(Qt::Key_Up) << 1;
}

namespace {
// One text and two pictures, in cell order 0, 1, 2. The pictures differ only in size, so the size
// in a result tells which of them was used.
QVariantList newElementDescriptions()
{
    QVariantList descriptions;
    for (const auto &[element, size] : {std::pair{QStringLiteral("BRDTextElement"), QStringLiteral("{60, 20}")},
                                        std::pair{QStringLiteral("BRDPictureElement"), QStringLiteral("{60, 80}")},
                                        std::pair{QStringLiteral("BRDPictureElement"), QStringLiteral("{80, 60}")}})
        descriptions << QVariantMap{{QStringLiteral("title"), element},
                                    {QStringLiteral("element"), element},
                                    {QStringLiteral("elementSize"), size},
                                    {QStringLiteral("dragImage"), QString()}};
    return descriptions;
}
} // namespace

void tst_BRBookEditorSelectionView::matrixKeys()
{
    QFETCH(int, start);
    QFETCH(int, key);
    QFETCH(int, selected);
    BRBookElementsView matrix;
    matrix.setElements(newElementDescriptions());
    matrix.selectCell(start);
    QTest::keyClick(&matrix, Qt::Key(key));
    QCOMPARE(matrix.selectedColumn(), selected);
}

void tst_BRBookEditorSelectionView::matrixChoosesByDoubleClickAndReturn()
{
    BRBookElementsView matrix;
    RecordingMatrixDelegate delegate;
    matrix.setDelegate(&delegate);
    matrix.setElements(newElementDescriptions());
    // 250 falls in the middle cell, the picture of {60, 80}. The double click also selects it, so
    // Left then moves to the text and Return chooses that.
    QTest::mouseDClick(&matrix, Qt::LeftButton, {}, QPoint(250, 60));
    QTest::keyClick(&matrix, Qt::Key_Left);
    QTest::keyClick(&matrix, Qt::Key_Return);
    QCOMPARE(delegate.chosen.size(), 2);
    QCOMPARE(delegate.chosen.at(0),
             (QVariantMap{{QStringLiteral("elementClassName"), QStringLiteral("BRDPictureElement")},
                          {QStringLiteral("elementSize"), QStringLiteral("{60, 80}")}}));
    QCOMPARE(delegate.chosen.at(1).value(QStringLiteral("elementClassName")).toString(),
             QStringLiteral("BRDTextElement"));
    // A description without its element class starts nothing.
    QVariantList broken = newElementDescriptions();
    // toMap gives a copy, so the changed map has to be written back into the list.
    QVariantMap first = broken.first().toMap();
    first.remove(QStringLiteral("element"));
    broken[0] = first;
    matrix.setElements(broken);
    QTest::mouseDClick(&matrix, Qt::LeftButton, {}, QPoint(20, 60));
    QCOMPARE(delegate.chosen.size(), 2);
}

void tst_BRBookEditorSelectionView::matrixDragsTheCellWhereTheMouseWentDown()
{
    BRBookElementsView matrix;
    matrix.setElements(newElementDescriptions());
    matrix.show();
    // The press at 150 is still in the first cell, and the pointer ends far from it at 400.
    // Finding the text's data in the drag shows that the press position counts. No font provider
    // is set in this test, so the map has only its two keys.
    dragFrom(&matrix, QPoint(150, 60), QPoint(400, 60));
    QVERIFY(g_dragged);
    QCOMPARE(designpasteboard::propertyListForType(g_dragged, designpasteboard::ElementType).toMap(),
             (QVariantMap{{QStringLiteral("elementClassName"), QStringLiteral("BRDTextElement")},
                          {QStringLiteral("elementSize"), QStringLiteral("{60, 20}")}}));
}

// Else a new text carries the text model's default font, which the edition
// need not have, and the replacement sheet asks for it every time.
void tst_BRBookEditorSelectionView::aNewTextStartsInTheEditionsFirstFont()
{
    const auto entry = [](const QString &name) {
        return QVariantMap{{QString::fromLatin1(LMFontSheetController::NameKey), name},
                           {QString::fromLatin1(LMFontSheetController::FontKey), QFont(name)}};
    };
    LMFontSheetController::setAvailableFontsProvider(
        [&] { return QVariantList{entry(QStringLiteral("DejaVu Sans")), entry(QStringLiteral("DejaVu Serif"))}; });
    // The provider is shared by the whole process and refers to the local entry, so it must go
    // before the function ends. The guard does this on every way out, as a failing QCOMPARE
    // returns at once.
    const auto restore = qScopeGuard([] { LMFontSheetController::setAvailableFontsProvider(nullptr); });
    BRBookElementsView matrix;
    RecordingMatrixDelegate delegate;
    matrix.setDelegate(&delegate);
    matrix.setElements(newElementDescriptions());
    matrix.show();
    QTest::mouseDClick(&matrix, Qt::LeftButton, {}, QPoint(20, 60));
    QTest::mouseDClick(&matrix, Qt::LeftButton, {}, QPoint(250, 60));
    QCOMPARE(delegate.chosen.size(), 2);
    QCOMPARE(delegate.chosen.at(0).value(designpasteboard::FriendlyNameKey).toString(), QStringLiteral("DejaVu Sans"));
    QVERIFY(!delegate.chosen.at(1).contains(designpasteboard::FriendlyNameKey)); // a picture frame has no font
    // A text can also start by a drag, so the dragged data has to carry the font too.
    dragFrom(&matrix, QPoint(20, 60), QPoint(400, 60));
    QVERIFY(g_dragged);
    QCOMPARE(designpasteboard::propertyListForType(g_dragged, designpasteboard::ElementType)
                 .toMap()
                 .value(designpasteboard::FriendlyNameKey)
                 .toString(),
             QStringLiteral("DejaVu Sans"));
}

void tst_BRBookEditorSelectionView::matrixFocusKeepsOrSelectsTheFirstCell()
{
    BRBookElementsView matrix;
    matrix.setElements(newElementDescriptions());
    matrix.show();
    matrix.activateWindow();
    matrix.setFocus();
    QTRY_VERIFY(matrix.hasFocus());
    QCOMPARE(matrix.selectedColumn(), 0);
    // With a selection in place, losing and regaining focus must not set it back to the first
    // cell. The window is active by now, so this time the focus needs no wait.
    matrix.selectCell(2);
    matrix.clearFocus();
    matrix.setFocus();
    QCOMPARE(matrix.selectedColumn(), 2);
}

// Mode 0 is the selected side alone, 1 that side and those after it, and 2 all sides but the
// cover's, whichever is selected.
void tst_BRBookEditorSelectionView::printDefsForMode_data()
{
    QTest::addColumn<int>("selectedSide");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QList<int>>("expected");
    // Sides: 0 cover; 1, 2 on page 1; 3, 4 on page 2.
    QTest::newRow("selected page") << 1 << 0 << QList<int>{1};
    // The run starts at the selected side, not at its page: with side 2 selected, side 1 on the
    // same page is left out.
    QTest::newRow("following pages") << 2 << 1 << QList<int>{2, 3, 4};
    QTest::newRow("following on the last page") << 3 << 1 << QList<int>{3, 4};
    QTest::newRow("all pages leave the cover") << 3 << 2 << QList<int>{1, 2, 3, 4};
}

void tst_BRBookEditorSelectionView::printDefsForMode()
{
    QFETCH(int, selectedSide);
    QFETCH(int, mode);
    QFETCH(QList<int>, expected);
    Tree tree;
    tree.addSide(tree.addPage(true), {});
    const auto first = tree.addPage();
    tree.addSide(first, {});
    tree.addSide(first, {});
    const auto second = tree.addPage();
    tree.addSide(second, {});
    tree.addSide(second, {});
    QList<int> got;
    for (const BRDPrintElementPtr &side : BRApplyTargets::printDefsForMode(tree.sides.at(selectedSide), mode))
        got << int(tree.sides.indexOf(side));
    QCOMPARE(got, expected);
}

// The mode numbers are not those of printDefsForMode: 3 covers the whole book with its cover, 4
// the selected frame alone, and 2 is unknown and finds nothing.
void tst_BRBookEditorSelectionView::framesForEffectMode_data()
{
    QTest::addColumn<int>("selectedSide");
    QTest::addColumn<int>("selectedFrame");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QList<int>>("expected");
    // Frames: 0 on the cover; 1 (right), 2 (left) in one row on side 1; 3 on side 2; 4 on page 2.
    QTest::newRow("selected image") << 1 << 2 << 4 << QList<int>{2};
    QTest::newRow("selected image without selection") << 1 << -1 << 4 << QList<int>{};
    QTest::newRow("every image on the page's side") << 1 << 2 << 0 << QList<int>{1, 2};
    // Frame 2 at (20, 60) and frame 1 at (80, 40) are 20 apart in height and count as one row, so
    // the smaller x comes first. The frames of later sides follow.
    QTest::newRow("selected and following, in reading order") << 1 << 2 << 1 << QList<int>{2, 1, 3, 4};
    // Frame 2 reads before frame 1 and is left out.
    QTest::newRow("frames before the selected one stay") << 1 << 1 << 1 << QList<int>{1, 3, 4};
    // Frame 4 is not on side 1, so that side gives none; the sides after it still give all of
    // theirs, frame 4 among them.
    QTest::newRow("selected frame not on the side finds none there") << 1 << 4 << 1 << QList<int>{3, 4};
    QTest::newRow("every image in the book, cover included") << 2 << 3 << 3 << QList<int>{0, 1, 2, 3, 4};
    QTest::newRow("unknown mode") << 1 << 2 << 2 << QList<int>{};
    QTest::newRow("no selected side") << -1 << 2 << 0 << QList<int>{};
}

void tst_BRBookEditorSelectionView::framesForEffectMode()
{
    QFETCH(int, selectedSide);
    QFETCH(int, selectedFrame);
    QFETCH(int, mode);
    QFETCH(QList<int>, expected);
    Tree tree;
    tree.addSide(tree.addPage(true), {{50, 50}});
    const auto first = tree.addPage();
    tree.addSide(first, {{80, 40}, {20, 60}});
    tree.addSide(first, {{50, 50}});
    tree.addSide(tree.addPage(), {{50, 50}});
    const BRDElementPtr side = selectedSide < 0 ? nullptr : tree.sides.at(selectedSide);
    const BRDElementPtr frame = selectedFrame < 0 ? nullptr : tree.frames.at(selectedFrame);
    QList<int> got;
    for (const BRDElementPtr &found : BRApplyTargets::framesForEffectMode(side, frame, mode))
        got << int(tree.frames.indexOf(found));
    QCOMPARE(got, expected);
}

void tst_BRBookEditorSelectionView::readingOrderTreatsCloseRowsAsOne()
{
    Tree tree;
    // Two rows 25 mm apart read as one, by x; a row 40 mm lower comes after.
    tree.addSide(tree.addPage(), {{90, 10}, {10, 35}, {50, 75}, {40, 10}});
    QList<BRDElementPtr> frames = tree.frames;
    BRApplyTargets::sortInReadingOrder(frames);
    // Rows decide before x does: frames 1, 3 and 0 at x 10, 40 and 90 come first, then frame 2 at
    // height 75.
    QCOMPARE(frames, (QList<BRDElementPtr>{tree.frames.at(1), tree.frames.at(3), tree.frames.at(0), tree.frames.at(2)}));
    QVERIFY(!BRApplyTargets::readsBefore(*tree.frames.at(0), *tree.frames.at(0)));
}

void tst_BRBookEditorSelectionView::readingOrderSortSurvivesANonTransitiveOrder()
{
    // a before b (same row), b before c (same row), yet c before a (different rows):
    // a library sort has no defined result here; the insertion sort ends.
    Tree tree;
    QList<QPointF> centres;
    // These steps scatter 40 frames so that such circles occur: frame 38 at (6, 58) reads before
    // frame 3 at (11, 33), and that one before frame 1 at (37, 11), yet 1 and 38 are 47 apart in
    // height, so 1 comes before 38.
    for (int i = 0; i < 40; ++i)
        centres << QPointF((i * 37) % 100, (i * 11) % 120);
    tree.addSide(tree.addPage(), centres);
    QList<BRDElementPtr> frames = tree.frames;
    BRApplyTargets::sortInReadingOrder(frames);
    // No order is expected here. The same number and every frame still present mean that none was
    // lost or doubled.
    QCOMPARE(frames.size(), tree.frames.size());
    for (const BRDElementPtr &frame : tree.frames)
        QVERIFY(frames.contains(frame));
}

QTEST_MAIN(tst_BRBookEditorSelectionView)
#include "tst_BRBookEditorSelectionView.moc"
