// What the book editor's side panel costs, against floors of the bare calls
// beneath it, in the same run:
//   thumbnails - the layout thumbnails of the demo package (many rounds) and
//                of a package of 2,000 layouts: milliseconds per thumbnail of
//                BRDesignDisplay::layoutThumbnails, every thumbnail then asked
//                for once as a strip scrolled from end to end asks, against
//                bare BRRenderer::imageOfDesign of the same layouts into the
//                same boxes (goal: at most 1.2 x);
//   effects    - one effect group applied to 200 picture frames by the panel's
//                worker (start to effectsFinished) against the same
//                applyEffectGroup calls in a plain loop (goal: at most 1.5 x);
//   stall      - the main thread's longest gap between 2 ms pings during the
//                worker's run (goal: under 50 ms).
// Exits with 2 when a goal is missed.
// Usage: LUMARO_BUNDLE=build-bench/Lumaro taskset -c 2,3 build-bench/bench/sidepanel [rounds, 20 by default]

#include "BenchCheck.h"
#include "BenchHome.h"
#include "BookEditorBenchHost.h"
#include "DemoSoftcoverBook.h"
#include "designer/BRBookFileService.h"
#include "designer/BRDPictureElement.h"
#include "designer/BRDPrintElement.h"
#include "documents/BRBookManager.h"
#include "editors/BRDBookView.h"
#include "editors/BRDesignDisplay.h"
#include "editors/BREffectsView.h"
#include "editors/BookDisplay.h"
#include "editors/BookDisplayHost.h"
#include "editors/LayoutThumbnails.h"
#include "layouts/LMResourceManager.h"
#include "layouts/LazyArray.h"
#include "model/product/BRProductBookAdapter.h"
#include "model/protocol/LMProductModel.h"
#include "platform/Bundle.h"
#include "platform/Error.h"
#include "renderer/BRRenderer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace
{
const int kFrames = benchcheck::unlessSmoke(200, 10);
const int kBigPackage = benchcheck::unlessSmoke(2000, 20);

// The floor: the renderer alone, the same layouts into the same boxes (a
// cell as wide as the cover page in proportion, half of it for one side).
double bareThumbnailMs(LazyArray &layouts, const BRProductPtr &product, const BRBook &book)
{
    const QSizeF page = book.pages().first()->size();
    QElapsedTimer clock;
    clock.start();
    BRRenderer renderer;
    renderer.setDrawsLayout(true);
    for (int index = 0; index < layouts.count(); ++index) {
        const BRDElementPtr layout = layouts.at(index);
        const QSizeF size = layout ? layout->size() : QSizeF();
        if (size.width() <= 0 || size.height() <= 0)
            continue;
        const qreal h = BRDesignDisplay::ThumbnailRenderHeight;
        const auto side = std::dynamic_pointer_cast<BRDPrintElement>(layout);
        const qreal width = side && side->isDoubleSided() ? h * page.width() / page.height()
                                                          : h * (page.width() / 2) / page.height();
        const QImage image = renderer.imageOfDesign(layout, QSizeF(width, h), product);
        if (image.isNull())
            std::fprintf(stderr, "empty rendering\n");
    }
    return clock.nsecsElapsed() / 1e6;
}

double panelThumbnailMs(LazyArray &layouts, const BRProductPtr &product, const BRBook &book)
{
    QElapsedTimer clock;
    clock.start();
    const std::shared_ptr<LayoutThumbnails> thumbnails = BRDesignDisplay::layoutThumbnails(&layouts, product, book);
    int drawn = 0;
    for (int index = 0; index < thumbnails->count(); ++index)
        drawn += !thumbnails->imageAt(index).isNull();
    const double elapsed = clock.nsecsElapsed() / 1e6;
    if (drawn != layouts.count())
        std::fprintf(stderr, "thumbnail count differs\n");
    return elapsed;
}

struct Ratio
{
    double floorMs = 0;
    double panelMs = 0;
};

// Alternates floor and panel so that both see the same machine.
Ratio thumbnails(LazyArray &layouts, const BRProductPtr &product, const BRBook &book, int rounds)
{
    Ratio total;
    for (int round = 0; round < rounds; ++round) {
        total.floorMs += bareThumbnailMs(layouts, product, book);
        total.panelMs += panelThumbnailMs(layouts, product, book);
    }
    return total;
}

QList<BRDElementPtr> addFrames(const BRDElementPtr &side, int count)
{
    QList<BRDElementPtr> frames;
    for (int index = 0; index < count; ++index) {
        auto frame = BRDPictureElement::create();
        frame->setSize(QSizeF(20 + index % 7, 15 + index % 5));
        frame->setCenter(QPointF(15 + (index % 10) * 18, 15 + (index / 10) * 12));
        side->addChild(frame);
        frames << frame;
    }
    return frames;
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir home;
    benchhome::useHomeIn(home);
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 20;
    Bundle::setMainBundlePath(qEnvironmentVariable("LUMARO_BUNDLE"));
    BRBookFileService::setShared(BRBookManager::defaultManager());
    BRRenderer::registerDesignServices();
    LMProductModel::sharedModel();
    int missed = 0;

    // ---- Thumbnails
    const BRBookPtr book = demosoftcover::bookWithPages(24);
    const auto manager = book ? book->resourceManager() : nullptr;
    if (!manager || !manager->layouts()) {
        std::fprintf(stderr, "no demo package (LUMARO_BUNDLE?)\n");
        return 1;
    }
    const BRProductPtr product = BRProductBookAdapter::productOf(book->product());
    LazyArray &demo = *manager->layouts();
    thumbnails(demo, product, *book, 1); // warm-up: codecs, fonts, lazy layouts
    const Ratio small = thumbnails(demo, product, *book, rounds);
    const double perSmall = double(rounds) * demo.count();
    benchcheck::require(demo.count() > 0, "the demo package has no layouts");
    benchcheck::requireTime(small.floorMs, "the thumbnails' floor measured nothing");
    std::printf("thumbnails, demo package (%d layouts x %d rounds): floor %.3f ms, panel %.3f ms per thumbnail: %.2f x\n",
                demo.count(), rounds, small.floorMs / perSmall, small.panelMs / perSmall, small.panelMs / small.floorMs);
    LazyArray big;
    for (int index = 0; index < kBigPackage; ++index)
        big.append(demo.at(index % demo.count())->copy());
    const Ratio large = thumbnails(big, product, *book, 1);
    std::printf("thumbnails, %d layouts: floor %.3f ms, panel %.3f ms per thumbnail: %.2f x\n", kBigPackage,
                large.floorMs / kBigPackage, large.panelMs / kBigPackage, large.panelMs / large.floorMs);
    missed += small.panelMs > 1.2 * small.floorMs;
    missed += large.panelMs > 1.2 * large.floorMs;

    // ---- Effects
    bookeditorbench::BenchHost host;
    BookDisplay display;
    display.setHost(&host);
    display.awakeFromNib();
    host.window.show();
    bool loaded = false;
    QObject::connect(&display, &BookDisplay::bookLoaded, [&](bool success) { loaded = success; });
    display.activateForProduct(
        LMProductModel::sharedModel()->rootProduct()->childForProductIDPath(QStringLiteral("PhotoBooks.Softcover")));
    auto *panel = dynamic_cast<BRDesignDisplay *>(&display.sidePanel());
    if (!bookeditorbench::spinUntil([&] { return loaded && panel && panel->resourceManager(); }, 60000)) {
        std::fprintf(stderr, "the book did not open\n");
        return 1;
    }
    display.setIndexOfPage(2);
    const BRDPageElementPtr page = display.book()->pages().at(2);
    const BRDElementPtr left = page->leftPrintElement();
    const BRDElementPtr right = page->rightPrintElement();
    const QList<BREffectGroupPtr> groups = panel->effectsView()->effectGroups();
    if (!left || !right || groups.size() < 2) {
        std::fprintf(stderr, "page 2 has no two sides or the edition no effects\n");
        return 1;
    }
    BRDBookView *view = display.designView();
    const QList<BRDElementPtr> floorFrames = addFrames(left, kFrames);
    addFrames(right, kFrames);
    QCoreApplication::processEvents();
    QElapsedTimer clock;
    clock.start();
    for (const BRDElementPtr &frame : floorFrames)
        view->applyEffectGroup(groups.at(1), frame);
    const double floorMs = clock.nsecsElapsed() / 1e6;

    view->selectPrintDef(right);
    // The selection's own redraw of the spread belongs to choosing the side, not to the run.
    QCoreApplication::processEvents();
    qint64 lastPing = -1;
    qint64 longestStall = 0;
    QElapsedTimer pingClock;
    QTimer ping;
    ping.setInterval(2);
    QObject::connect(&ping, &QTimer::timeout, [&] {
        const qint64 now = pingClock.elapsed();
        if (lastPing >= 0)
            longestStall = std::max(longestStall, now - lastPing);
        lastPing = now;
    });
    bool finished = false;
    QObject::connect(panel, &BRDesignDisplay::effectsFinished, [&] { finished = true; });
    pingClock.start();
    ping.start();
    clock.restart();
    panel->effectsViewApplySelectionForIndex(1, 0);
    if (!bookeditorbench::spinUntil([&] { return finished; }, 120000)) {
        std::fprintf(stderr, "the effect run did not end\n");
        return 1;
    }
    const double panelMs = clock.nsecsElapsed() / 1e6;
    ping.stop();
    benchcheck::requireTime(floorMs, "the effects' floor measured nothing");
    std::printf("effects on %d frames: floor %.1f ms, panel %.1f ms: %.2f x\n", kFrames, floorMs, panelMs,
                panelMs / floorMs);
    std::printf("longest main-thread stall during the run: %lld ms\n", static_cast<long long>(longestStall));
    missed += panelMs > 1.5 * floorMs;
    missed += longestStall >= 50;
    display.deactivate();
    return benchcheck::goalStatus(!missed);
}
