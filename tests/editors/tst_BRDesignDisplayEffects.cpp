// The book editor's side panel on the demo book in the real editor: the
// effect run with its Cancel on a worker thread, and the zoom panel.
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
#include "editors/LMZoomSliderOverlay.h"

#include <QSlider>

using namespace bookdisplaytest;
using namespace sidepaneltest;

class tst_BRDesignDisplayEffects : public QObject
{
    Q_OBJECT
private slots:
    void zoomPanelFollowsFilledFrames();
    void effectRunCancelledMidwayStillFinishes();
    void effectRunToTheEndAndOneRunAtATime();
    void leavingTheEditorDuringAnEffectRunEndsIt();
};

void tst_BRDesignDisplayEffects::zoomPanelFollowsFilledFrames()
{
    PanelFixture f;
    const BRDPrintElementPtr side = f.showPage(2);
    const QList<BRDElementPtr> frames = addFrames(side, 2);
    auto filled = std::dynamic_pointer_cast<BRDPictureElement>(frames.at(0));
    filled->createPhotoElements();
    const BRDPhotoElementPtr photo = std::dynamic_pointer_cast<BRDPhotoElement>(filled->photoElement());
    QVERIFY(photo);
    photo->setImagePath(QStringLiteral("{Data}\\Images\\PBCvrBkg\\31.jpg"));
    QVERIFY(!filled->isEmpty());
    LMZoomSliderOverlay *zoom = f.display->views().mZoomSlider;
    f.panel->adjustForSelectedElement(filled, false);
    QVERIFY(zoom->isShown());
    const QPoint placed = zoom->pos();
    // The same frame again leaves it; moving it does not bring it back to its place.
    zoom->move(placed + QPoint(5, 5));
    f.panel->adjustForSelectedElement(filled, false);
    QCOMPARE(zoom->pos(), placed + QPoint(5, 5));
    f.panel->adjustForSelectedElement(filled, true);
    QVERIFY(!zoom->isShown());
    f.panel->adjustForSelectedElement(filled, false);
    QVERIFY(zoom->isShown());
    f.panel->adjustForSelectedElement(frames.at(1), false);
    QVERIFY(!zoom->isShown());
}

void tst_BRDesignDisplayEffects::effectRunCancelledMidwayStillFinishes()
{
    PanelFixture f;
    addFrames(f.showPage(2), 8);
    const QList<BRDElementPtr> frames = f.framesOfBook();
    const QString group = f.panel->effectsView()->effectGroups().value(1)->name();
    QSignalSpy finished(f.panel, &BRDesignDisplay::effectsFinished);
    // One frame a turn, so that the Cancel lands between two frames.
    BRDesignDisplay::setEffectTurnMilliseconds(0);
    const auto restore = qScopeGuard([] { BRDesignDisplay::setEffectTurnMilliseconds(BRDesignDisplay::DefaultEffectTurnMilliseconds); });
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

void tst_BRDesignDisplayEffects::effectRunToTheEndAndOneRunAtATime()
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

void tst_BRDesignDisplayEffects::leavingTheEditorDuringAnEffectRunEndsIt()
{
    PanelFixture f;
    addFrames(f.showPage(2), 8);
    f.panel->effectsViewApplySelectionForIndex(1, 3);
    // The worker waits on the main thread, which leaves without serving it.
    f.display->deactivate();
    QVERIFY(!f.panel->isApplyingEffects());
    f.display.reset();
}

QTEST_MAIN(tst_BRDesignDisplayEffects)
#include "tst_BRDesignDisplayEffects.moc"
