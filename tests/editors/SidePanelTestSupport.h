/*
 * Opens the demo book in a real editor window and gives tests the editor's own side panel. The
 * PanelFixture constructor sets the language before the display exists, attaches the host, shows
 * the window and waits for the book, so a test starts with book and panel in place. A test then
 * picks a side with showPage, adds frames to it and counts those that carry an effect group. The
 * locale and the effect cache are shared by the whole process, so the destructor resets both.
 */
#pragma once

#include "BookDisplayTestSupport.h"
#include "core/LMLocale.h"
#include "designer/BRDPageElement.h"
#include "designer/BRDPictureElement.h"
#include "designer/BRDPrintElement.h"
#include "designer/BREffect.h"
#include "editors/BRDBookView.h"
#include "editors/BRDesignDisplay.h"
#include "editors/BREffectsView.h"

namespace sidepaneltest {

using namespace bookdisplaytest;

// The demo book open in the editor with the editor's own side panel.
class PanelFixture
{
public:
    explicit PanelFixture(const QString &language = QStringLiteral("English"))
    {
        LMLocale::resetForTests({language});
        display = std::make_unique<BookDisplay>();
        display->setHost(&host);
        display->awakeFromNib();
        host.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host.window));
        // The spy is set up before the activation, so a load that finishes at once is still
        // counted.
        QSignalSpy loaded(display.get(), &BookDisplay::bookLoaded);
        display->activateForProduct(softcover());
        QVERIFY(QTest::qWaitFor([&] { return loaded.count() >= 1; }, 30000));
        QVERIFY(loaded.last().first().toBool());
        panel = dynamic_cast<BRDesignDisplay *>(&display->sidePanel());
        QVERIFY(panel);
        // Layout thumbnails arrive queued from the loading thread.
        QTRY_VERIFY(panel->resourceManager());
    }
    ~PanelFixture()
    {
        BREffectsView::resetCacheForTests();
        display.reset();
        LMLocale::resetForTests();
    }

    BRDBookView *view() const { return display->designView(); }
    // Shows page index and selects its first side.
    BRDPrintElementPtr showPage(int index)
    {
        display->setIndexOfPage(index);
        const BRDPageElementPtr page = display->book()->pages().at(index);
        // A page may have no left side; then its double-sided one is taken, and the right one
        // last.
        BRDPrintElementPtr side = page->leftPrintElement() ? page->leftPrintElement() : page->doubleSidedPrintElement();
        if (!side)
            side = page->rightPrintElement();
        view()->selectPrintDef(side);
        return side;
    }
    QList<BRDElementPtr> framesOfBook() const
    {
        return display->book()->photoBookElement()->childrenWithType(BRDElement::PictureType, true);
    }

    documentstest::DemoEdition edition;
    ScriptedAlertPresenter alerts;
    FakeBookHost host;
    std::unique_ptr<BookDisplay> display;
    BRDesignDisplay *panel = nullptr;
};

// Gives the side frames enough for an effect run to be cancelled midway.
inline QList<BRDElementPtr> addFrames(const BRDPrintElementPtr &side, int count)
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

// Only the first effect of a frame counts, so a frame with the group further down its list is left
// out.
inline int framesWithEffect(const QList<BRDElementPtr> &frames, const QString &group)
{
    int count = 0;
    for (const BRDElementPtr &element : frames) {
        const auto frame = std::dynamic_pointer_cast<BRDPictureElement>(element);
        if (frame && !frame->effects().isEmpty() && frame->effects().first()->groupName() == group)
            ++count;
    }
    return count;
}

} // namespace sidepaneltest
