// The book editor's side panel on the demo book in the real editor: its
// strips, tabs and menus, applying layouts and backgrounds, and the effect
// run with its Cancel on a worker thread.
#include <QtTest>

#include <QMenu>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>

#include "SidePanelTestSupport.h"
#include "designer/BRDPhotoElement.h"
#include "designer/BRDPictureElement.h"
#include "designer/BRDPrintElement.h"
#include "designer/BREffect.h"
#include "designview/BRDPasteboard.h"
#include "editors/BRDBookView.h"
#include "editors/BRDesignDisplay.h"
#include "editors/BREffectsView.h"
#include "editors/BRLayoutSelectorTabButton.h"
#include "editors/BRLayoutsView.h"
#include "layouts/BackgroundInventoryController.h"
#include "layouts/LMResourceManager.h"
#include "layouts/LazyArray.h"

using namespace bookdisplaytest;
using sidepaneltest::PanelFixture;

namespace {

QPoint cellCentre(BRBookEditorSelectionView *strip, int index)
{
    return strip->rectForCellAtIndex(index).center().toPoint();
}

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
    const BRDPhotoElementPtr photo = side ? side->backgroundPhotoElement() : nullptr;
    return photo ? photo->imagePathForStorage() : QString();
}

// Gives the side frames enough for an effect run to be cancelled midway.
QList<BRDElementPtr> addFrames(const BRDPrintElementPtr &side, int count)
{
    QList<BRDElementPtr> frames;
    for (int index = 0; index < count; ++index) {
        auto frame = BRDPictureElement::create();
        frame->setSize(QSizeF(30, 20));
        frame->setCenter(QPointF(20 + 10 * index, 20 + 5 * index));
        side->addChild(frame);
        frames << frame;
    }
    return frames;
}

int framesWithEffect(const QList<BRDElementPtr> &frames, const QString &group)
{
    int count = 0;
    for (const BRDElementPtr &element : frames) {
        const auto frame = std::dynamic_pointer_cast<BRDPictureElement>(element);
        if (frame && !frame->effects().isEmpty() && frame->effects().first()->groupName() == group)
            ++count;
    }
    return count;
}

} // namespace

class tst_BRDesignDisplay : public QObject
{
    Q_OBJECT
private slots:
    void stripsAreFilledFromTheBook();
    void tabsFollowThePage();
    void doubleClickReturnAndSpaceApplyALayoutToTheSelectedSide_data();
    void doubleClickReturnAndSpaceApplyALayoutToTheSelectedSide();
    void contextMenusAndTheirItems();
    void backgroundsApplyByMode_data();
    void backgroundsApplyByMode();
    void droppedStripItemsApplyToTheSelectedSide();
    void fixedPageDisablesTheWholePanel();
    void newElementGoesOnTheSelectedSide();
    void effectRunCancelledMidwayStillFinishes();
    void effectRunToTheEndAndOneRunAtATime();
    void leavingTheEditorDuringAnEffectRunEndsIt();
};

void tst_BRDesignDisplay::stripsAreFilledFromTheBook()
{
    PanelFixture f;
    const auto manager = f.panel->resourceManager();
    QCOMPARE(f.panel->layoutsView()->imagesCount(), manager->layouts() ? manager->layouts()->count() : 0);
    QCOMPARE(f.panel->coverLayoutsView()->imagesCount(), manager->coverLayouts() ? manager->coverLayouts()->count() : 0);
    QVERIFY(f.panel->layoutsView()->imagesCount() > 0);
    // Cell 0 is the white background; each inventory background has its cell, thumbnail or not.
    const QStringList backgrounds = f.panel->backgrounds();
    QCOMPARE(backgrounds.first(), BRDesignDisplay::WhiteBackgroundPath);
    QCOMPARE(f.panel->backgroundsView()->imagesCount(), backgrounds.size());
    QCOMPARE(backgrounds.size(),
             1 + BackgroundInventoryController::sharedController()->availableBackgroundsForProductId({}).size());
    QVERIFY(f.panel->effectsView()->imagesCount() > 0);
    QCOMPARE(f.panel->effectsView()->effectFilter(), BRDesignDisplay::PhotobooksFilter);
}

void tst_BRDesignDisplay::tabsFollowThePage()
{
    PanelFixture f;
    f.showPage(0);
    f.panel->selectLayoutsTab();
    QCOMPARE(f.panel->selectedTabIdentifier(), BRDesignDisplay::CoverLayoutsTab);
    f.display->setIndexOfPage(1);
    QCOMPARE(f.panel->selectedTabIdentifier(), BRDesignDisplay::LayoutsTab);
    f.display->setIndexOfPage(0);
    QCOMPARE(f.panel->selectedTabIdentifier(), BRDesignDisplay::CoverLayoutsTab);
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
    BRDElement *page = before->parent();
    BRLayoutsView *strip = f.panel->layoutsView();
    f.panel->selectLayoutsTab();
    const int cell = std::min(1, strip->imagesCount() - 1);
    if (how == 0) {
        QTest::mouseDClick(strip, Qt::LeftButton, {}, cellCentre(strip, cell));
    } else {
        strip->setIndexOfSelectedCell(cell);
        QTest::keyClick(strip, how == 1 ? Qt::Key_Return : Qt::Key_Space);
    }
    // The side was replaced by a copy of the layout, on the same page.
    const BRDElementPtr after = f.view()->selectedPrintDef();
    QVERIFY(after);
    QVERIFY(after != before);
    QCOMPARE(after->parent(), page);
    QVERIFY(!before->parent() || page->indexOfElement(before.get()) == BRDElement::NotFound
            || page->indexOfElement(before.get()) < 0);
    QVERIFY(f.display->book()->isModified());
}

void tst_BRDesignDisplay::contextMenusAndTheirItems()
{
    PanelFixture f;
    QVERIFY(!f.panel->layoutsViewWillDisplayContextMenu(f.panel->coverLayoutsView()));
    QCOMPARE(f.panel->layoutsViewWillDisplayContextMenu(f.panel->layoutsView()), f.panel->layoutsContextMenu());
    QCOMPARE(titlesOf(f.panel->backgroundsContextMenu()),
             (QStringList{QStringLiteral("Apply to Selected Page"), QStringLiteral("Apply to All Pages"),
                          QStringLiteral("Apply to Following Pages")}));
    QCOMPARE(titlesOf(f.panel->effectsContextMenu()).size(), 4);
    // Without a selected side the background's "selected page" is off; without a frame the two frame items are.
    f.view()->selectPrintDef(nullptr);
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
    QTest::mouseClick(f.panel->backgroundsView(), Qt::RightButton, {}, cellCentre(f.panel->backgroundsView(), 1));
    QTRY_VERIFY(f.panel->backgroundsContextMenu()->isVisible());
    QVERIFY(backgrounds.at(0)->isEnabled());
    f.panel->backgroundsContextMenu()->hide();
}

void tst_BRDesignDisplay::backgroundsApplyByMode_data()
{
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
    designpasteboard::setPropertyList(drop, designpasteboard::BackgroundType,
                                      QVariantMap{{QStringLiteral("selectedIndex"), 2}});
    QVERIFY(f.panel->applyDroppedStripItem(&drop));
    QCOMPARE(backgroundOf(side), f.panel->backgrounds().at(2));
    // An index outside the shown list applies nothing.
    QMimeData outside;
    designpasteboard::setPropertyList(outside, designpasteboard::BackgroundType,
                                      QVariantMap{{QStringLiteral("selectedIndex"), 999}});
    QVERIFY(f.panel->applyDroppedStripItem(&outside));
    QCOMPARE(backgroundOf(side), f.panel->backgrounds().at(2));
    QMimeData unrelated;
    unrelated.setText(QStringLiteral("text"));
    QVERIFY(!f.panel->applyDroppedStripItem(&unrelated));
}

void tst_BRDesignDisplay::fixedPageDisablesTheWholePanel()
{
    PanelFixture f;
    const BRDPrintElementPtr side = f.showPage(2);
    const QList<QWidget *> controls{f.panel->layoutsView(),    f.panel->coverLayoutsView(), f.panel->backgroundsView(),
                                    f.panel->effectsView(),    f.panel->layoutsButton(),    f.panel->backgroundsButton(),
                                    f.panel->effectsButton(),  f.panel->newElementsButton()};
    side->parent()->setAttribute(QStringLiteral("1"), QStringLiteral("fixed_layout"));
    f.panel->adjustForSelectedElement(side, false);
    for (QWidget *control : controls)
        QVERIFY2(!control->isEnabled(), qPrintable(control->objectName()));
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
    const int before = int(side->childrenWithType(BRDElement::LabelType, true).size());
    f.panel->selectNewElementsTab();
    QTest::mouseDClick(f.panel->additionalElementsMatrix(), Qt::LeftButton, {}, QPoint(80, 60));
    QTRY_COMPARE(int(side->childrenWithType(BRDElement::LabelType, true).size()), before + 1);
}

void tst_BRDesignDisplay::effectRunCancelledMidwayStillFinishes()
{
    PanelFixture f;
    addFrames(f.showPage(2), 8);
    const QList<BRDElementPtr> frames = f.framesOfBook();
    const QString group = f.panel->effectsView()->effectGroups().value(1)->name();
    QSignalSpy finished(f.panel, &BRDesignDisplay::effectsFinished);
    // Cancel as soon as the first progress past zero shows: the run stops after the frame under way.
    QObject::connect(f.panel->threadProgress(), &QProgressBar::valueChanged, f.panel, [&f](int value) {
        if (value > 0 && value < 1000)
            QTest::mouseClick(f.panel->cancelEffectsButton(), Qt::LeftButton);
    });
    f.panel->effectsViewApplySelectionForIndex(1, 3);
    QVERIFY(f.panel->isApplyingEffects());
    QVERIFY(finished.wait(20000));
    QVERIFY(!f.panel->isApplyingEffects());
    QCOMPARE(f.panel->effectProgress(), 1.0);
    QVERIFY(!f.panel->threadProgress()->isVisible());
    const int applied = framesWithEffect(frames, group);
    QVERIFY2(applied >= 2 && applied <= 3, qPrintable(QString::number(applied)));
    QVERIFY(applied < frames.size());
}

void tst_BRDesignDisplay::effectRunToTheEndAndOneRunAtATime()
{
    PanelFixture f;
    addFrames(f.showPage(2), 3);
    const QList<BRDElementPtr> frames = f.framesOfBook();
    const QString group = f.panel->effectsView()->effectGroups().value(1)->name();
    QSignalSpy finished(f.panel, &BRDesignDisplay::effectsFinished);
    f.panel->effectsViewApplySelectionForIndex(1, 3);
    // While it runs the effect actions are off and a second start is ignored.
    QVERIFY(!f.panel->validateMenuItem(f.panel->effectsContextMenu()->actions().at(3)));
    f.panel->effectsViewApplySelectionForIndex(0, 3);
    QVERIFY(finished.wait(20000));
    QTest::qWait(50);
    QCOMPARE(finished.count(), 1);
    QCOMPARE(framesWithEffect(frames, group), int(frames.size()));
    QVERIFY(f.panel->validateMenuItem(f.panel->effectsContextMenu()->actions().at(3)));
    // An index outside the shown groups starts nothing.
    f.panel->effectsViewApplySelectionForIndex(9999, 3);
    QVERIFY(!f.panel->isApplyingEffects());
}

void tst_BRDesignDisplay::leavingTheEditorDuringAnEffectRunEndsIt()
{
    PanelFixture f;
    addFrames(f.showPage(2), 8);
    f.panel->effectsViewApplySelectionForIndex(1, 3);
    // The worker waits on the main thread, which leaves without serving it.
    f.display->deactivate();
    QVERIFY(!f.panel->isApplyingEffects());
    f.display.reset();
}

QTEST_MAIN(tst_BRDesignDisplay)
#include "tst_BRDesignDisplay.moc"
