// What the binding images of a photo book cost to draw.
//   miss  - composing a page's binding image anew (flushed before each draw),
//           per ruleset; the inside cover with its "virtual:cover" rendering
//           of the cover and without it (the board picture alone);
//   hit   - drawing the same page again: one copy of the composed image;
//   floor - one QPainter::drawImage of an image of the composed size.
//   Goal: a hit at most 1.5 times the floor.
//   stall - a miss in a screen view, which leaves the scaling and the blur to
//           a worker: the main thread's longest and median time in the
//           drawing call (the lookup and the placing; for the inside cover
//           also the copy of the cover that the worker renders for
//           "virtual:cover").
// Then paging: 100 spreads at two zooms (a 1600 x 1000 view and 180-point
// page-list thumbnails), counting the composed images held, their bytes at
// 4 a pixel, peak RSS and the flush time. Goal: the count grows with keys and
// sizes, not with the pages paged.
// The demo edition's softcover with its "PBSoftcover" binding pictures.
// Usage: LUMARO_BUNDLE=build-bench/Lumaro taskset -c 0,1 bindings

#include "BenchCheck.h"
#include "PeakMemory.h"
#include "designer/BRBook.h"
#include "designer/BRBookFileService.h"
#include "designer/BRDPageElement.h"
#include "designer/BRDPrintElement.h"
#include "documents/BRBookManager.h"
#include "layouts/BookBindingImagesController.h"
#include "layouts/LMBookBindingView.h"
#include "model/product/BRProduct.h"
#include "model/product/BRProductBookAdapter.h"
#include "model/protocol/LMProductModel.h"
#include "platform/Bundle.h"
#include "platform/Error.h"
#include "renderer/BRRenderer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

const int kBindingRuns = benchcheck::unlessSmoke(20, 2);

BRBookPtr bindingsDemoBook(int spreads)
{
    BRBookPtr book = BRBook::bookWithPath(Bundle::main().resourcePath()
                                          + QStringLiteral("/Catalogue/Books/Softcover.tms_pb"), nullptr);
    if (!book)
        return nullptr;
    const BRProductPtr product =
        LMProductModel::sharedModel()->rootProduct()->childForProductIDPath(QStringLiteral("PhotoBooks.Softcover"));
    book->configureWithProduct(BRProductBookAdapter::adapterForProduct(product));
    while (book->pages().size() < spreads + 2)
        book->insertPage(std::dynamic_pointer_cast<BRDPageElement>(book->defaultInnerPage()->copy()),
                         int(book->pages().size()) - 1);
    return book;
}

// The runs' times in microseconds, sorted.
std::vector<double> bindingsTimesUs(const std::function<void()> &work, const std::function<void()> &between = {})
{
    std::vector<double> times;
    for (int i = 0; i < kBindingRuns; ++i) {
        QElapsedTimer timer;
        timer.start();
        work();
        times.push_back(timer.nsecsElapsed() / 1e3);
        if (between)
            between();
    }
    std::sort(times.begin(), times.end());
    return times;
}

double bindingsMedianUs(const std::function<void()> &work)
{
    const std::vector<double> times = bindingsTimesUs(work);
    return times[times.size() / 2];
}

// A book view on the screen: what it misses is composed on a worker.
class BindingsScreenView : public LMBookBindingView
{
public:
    using LMBookBindingView::LMBookBindingView;
    bool composesBindingImagesLater() const override { return true; }
};

// The rectangle a page's printed side takes in a view of that width at the book's proportions.
QRectF bindingsSideRect(const BRDElement &side, double viewWidth)
{
    const double scale = viewWidth / std::max(1.0, side.size().width());
    return QRectF(10.3, 12.7, side.size().width() * scale, side.size().height() * scale);
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    for (const char *name : {"HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
        qputenv(name, home.path().toUtf8());
    QApplication app(argc, argv);
    if (qEnvironmentVariableIsEmpty("LUMARO_BUNDLE"))
        Bundle::setMainBundlePath(QCoreApplication::applicationDirPath() + QStringLiteral("/../Lumaro"));
    BRBookFileService::setShared(BRBookManager::defaultManager());
    const BRBookPtr book = bindingsDemoBook(benchcheck::unlessSmoke(100, 10));
    if (!book) {
        std::fprintf(stderr, "the demo edition's book did not open: is %s the built application folder?\n",
                     qPrintable(Bundle::main().bundlePath()));
        return 1;
    }
    BookBindingImagesController &controller = *BookBindingImagesController::sharedController();
    Error error;
    controller.loadBookBindingImagesFromBookPackagesWithError(&error);
    BRRenderer renderer;
    LMBookBindingView editor(book.get(), QStringLiteral("BookEditor"), QStringLiteral("BRDBookView"), &renderer);
    BRRenderer screenRenderer;
    BindingsScreenView screen(book.get(), QStringLiteral("BookEditor"), QStringLiteral("BRDBookView"), &screenRenderer);

    const BRDPageElementPtr spread = book->pages()[2];
    const BRDElementPtr side = spread->childAtIndex(spread->numberOfChildren() - 1);
    const BRDPageElementPtr cover = book->coverPageElement();
    QImage target(1700, 1100, QImage::Format_ARGB32_Premultiplied);
    target.fill(Qt::white);
    QPainter painter(&target);
    const auto draw = [&](const QString &ruleset, const BRDElement *element, const QRectF &rect) {
        controller.drawBindingImagesFromRuleset(painter, ruleset, element, editor, rect, QRectF(),
                                                QPainter::CompositionMode_SourceOver, 1.0);
    };

    std::printf("binding images of the demo softcover in a 1600 x 1000 view, median of %d\n", kBindingRuns);
    struct Case
    {
        const char *name;
        QString ruleset;
        const BRDElement *element;
    };
    const QRectF spreadRect = bindingsSideRect(*side, 1600);
    const QRectF coverRect = bindingsSideRect(*cover, 1600);
    bool met = true;
    for (const Case &c : {Case{"Book, inner spread", bookbinding::kLMBookBindingRulesetBook, side.get()},
                          Case{"OverlayBook, inner spread", bookbinding::kLMBookBindingRulesetOverlayBook, side.get()},
                          Case{"Book, cover", bookbinding::kLMBookBindingRulesetBook,
                               cover->childAtIndex(cover->numberOfChildren() - 1).get()},
                          Case{"InsideCover with virtual:cover", bookbinding::kLMBookBindingRulesetInsideCover,
                               cover.get()}}) {
        const QRectF rect = QString(c.name).contains(QLatin1String("cover")) && c.element == cover.get() ? coverRect
                                                                                                         : spreadRect;
        const double miss = bindingsMedianUs([&] {
            controller.flushImageCache();
            draw(c.ruleset, c.element, rect);
        });
        draw(c.ruleset, c.element, rect);
        const double hit = bindingsMedianUs([&] { draw(c.ruleset, c.element, rect); });
        // The floor draws the same pixels as a hit: a blank image of that
        // size is blended far faster than the binding's shading.
        QImage drawn(target.size(), QImage::Format_ARGB32_Premultiplied);
        drawn.fill(Qt::transparent);
        {
            QPainter into(&drawn);
            controller.drawBindingImagesFromRuleset(into, c.ruleset, c.element, editor, rect, QRectF(),
                                                    QPainter::CompositionMode_SourceOver, 1.0);
        }
        const QImage composed = drawn.copy(QRect((rect.topLeft() - QPointF(16, 16)).toPoint(),
                                                 QSize(int(std::ceil(rect.width())) + 32,
                                                       int(std::ceil(rect.height())) + 32)));
        const double floor = bindingsMedianUs([&] { painter.drawImage(rect.topLeft() - QPointF(16, 16), composed); });
        benchcheck::requireTime(hit, "a hit measured nothing");
        benchcheck::requireTime(floor, "a floor measured nothing");
        std::printf("  %-34s miss %9.0f us   hit %7.0f us   floor %7.0f us   hit/floor %.2f (goal <= 1.5)\n", c.name,
                    miss, hit, floor, hit / floor);
        met = met && hit / floor <= 1.5;
        controller.flushImageCache();
        const std::vector<double> stalls = bindingsTimesUs(
            [&] {
                controller.drawBindingImagesFromRuleset(painter, c.ruleset, c.element, screen, rect, QRectF(),
                                                        QPainter::CompositionMode_SourceOver, 1.0);
            },
            [&] {
                controller.waitForCompositions();
                controller.flushImageCache();
            });
        std::printf("  %-34s stall on a miss in a screen view: longest %7.0f us, median %7.0f us\n", "",
                    stalls.back(), stalls[stalls.size() / 2]);
        // The last miss's composition ends before the next case is timed.
        controller.waitForCompositions();
    }
    // The inside cover without its virtual entry: a preview renderer leaves it out.
    renderer.setDrawsPreview(true);
    const double boardOnly = bindingsMedianUs([&] {
        controller.flushImageCache();
        draw(bookbinding::kLMBookBindingRulesetInsideCover, cover.get(), coverRect);
    });
    renderer.setDrawsPreview(false);
    std::printf("  %-34s miss %9.0f us\n", "InsideCover without virtual:cover", boardOnly);

    // Paging through the spreads at two zooms.
    controller.flushImageCache();
    peakmemory::resetPeakRSS();
    const QList<BRDPageElementPtr> pages = book->pages();
    QElapsedTimer timer;
    timer.start();
    int paged = 0;
    for (const double width : {1600.0, 180.0})
        for (int i = 1; i < pages.size(); ++i) {
            const BRDPageElementPtr page = pages[i];
            for (const BRDElementPtr &child : page->children()) {
                if (!dynamic_cast<BRDPrintElement *>(child.get()))
                    continue;
                draw(bookbinding::kLMBookBindingRulesetBook, child.get(), bindingsSideRect(*child, width));
                draw(bookbinding::kLMBookBindingRulesetOverlayBook, child.get(), bindingsSideRect(*child, width));
            }
            ++paged;
        }
    const double pagingMs = timer.nsecsElapsed() / 1e6;
    const int held = controller.cachedImageCount();
    const qint64 bytes = controller.cachedImageBytes();
    timer.restart();
    controller.flushImageCache();
    benchcheck::require(paged > 0 && held > 0, "paging composed no binding image");
    std::printf("paging %d pages at 1600 and 180 points: %.0f ms, %d composed images held (%lld kB at 4 bytes a "
                "pixel), %d compositions, peak RSS %ld kB, flush %.3f ms\n",
                paged, pagingMs, held, static_cast<long long>(bytes / 1024), controller.composeCount(),
                peakmemory::peakRSSkB(), timer.nsecsElapsed() / 1e6);
    return benchcheck::goalStatus(met);
}
