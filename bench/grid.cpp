// How the thumbnail grid copes with a library of 100,000 pictures: reload and
// layout, Select All, and scrolling top to bottom in 60-point steps at zoom
// 15, 50 and maximum size, each frame painted into an image, against the floor
// of drawing the same visible previews with bare QPainter::drawImage.
// Previews are drawn in memory by a converter of the bench's own. The paints
// the event loop does on its own between the frames (previews arriving, the
// redraw timer) are timed as well.
// Usage: grid [pictures] [frame cap per zoom]   (default 100000, no cap;
//        a cap keeps 60-point steps but jumps between runs of them)
// GRID_TRACE=<ms> prints every frame and paint slower than that with its
// work and the main thread's time on a core.

#include "BenchCheck.h"
#include "FrameTiming.h"
#include "PeakMemory.h"
#include "browser/BRImageView.h"
#include "browser/BRImageViewCell.h"
#include "browser/BRImageViewDataSource.h"
#include "core/BRPreferences.h"
#include "images/BRImage.h"
#include "images/BRImageLoadingSystem.h"
#include "images/BRPreviewBudget.h"
#include "images/LMImageConverter.h"
#include "images/LMImageConverterFactory.h"

#include <QApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>

#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

using frametiming::percentile;
using frametiming::worst;
using peakmemory::peakRSSkB;

namespace {

constexpr int kPicturesPerDay = 333;

long currentRSSkB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    return -1;
}

// Pictures grouped by day, every caption line filled.
class BenchSource : public BRImageViewDataSource
{
public:
    explicit BenchSource(unsigned count) : m_count(count) {}

    unsigned numberOfCellsInImageView(BRImageView *) override { return m_count; }
    QVariantMap imageViewNeedsImageAtIndex(BRImageView *, int index) override
    {
        return {{QStringLiteral("ImagePath"), QStringLiteral("ica://bench/%1.jpg").arg(index)},
                {QStringLiteral("Caption"), QStringLiteral("Picture %1").arg(index)},
                {QStringLiteral("Date"), QDate(2020, 1, 1).addDays(index / kPicturesPerDay)},
                {QStringLiteral("Rating"), index % 6},
                {QStringLiteral("Keywords"), QStringList{QStringLiteral("holiday"), QStringLiteral("sea")}}};
    }
    unsigned numberOfGoupsInImageView(BRImageView *) override { return (m_count + kPicturesPerDay - 1) / kPicturesPerDay; }
    unsigned numberOfCellsGroupNumber(unsigned group, BRImageView *view) override
    {
        if (group >= numberOfGoupsInImageView(view))
            return 0;
        return std::min<unsigned>(kPicturesPerDay, m_count - group * kPicturesPerDay);
    }
    unsigned indexOfGroupNumber(unsigned group, BRImageView *) override { return group * kPicturesPerDay; }
    unsigned numberOfGroupAtIndex(unsigned index, BRImageView *) override { return index / kPicturesPerDay; }
    unsigned numberOfCellsInGroupAtIndex(unsigned index, BRImageView *view) override
    {
        return numberOfCellsGroupNumber(numberOfGroupAtIndex(index, view), view);
    }
    QVariantMap imageViewNeedsGroupAtIndex(BRImageView *view, unsigned index) override
    {
        const unsigned group = numberOfGroupAtIndex(index, view);
        return {{QStringLiteral("name"), QDate(2020, 1, 1).addDays(group).toString(Qt::ISODate)},
                {QStringLiteral("count"), numberOfCellsGroupNumber(group, view)}};
    }
    void prepareImagesForView(BRImageView *) override {}

private:
    unsigned m_count;
};

// Landscape previews in a hue of their own, drawn on the loader's threads.
class BenchConverter : public LMImageConverter
{
public:
    bool canLoadImage(const BRImage &, int) override { return true; }
    LMImageRepResult imageRepForImage(BRImage &image, int size) override
    {
        const int number = image.path().section(QLatin1Char('/'), -1).section(QLatin1Char('.'), 0, 0).toInt();
        QImage preview(size, size * 3 / 4, QImage::Format_RGB32);
        preview.fill(QColor::fromHsv((number * 37) % 360, 140, 220));
        return {preview, false};
    }
    QString localPathForImage(const BRImage &image) override { return image.path(); }
    BRImageData dataForImage(const BRImage &) override { return {QSizeF(4000, 3000), 2000000}; }
};

struct Stats
{
    std::vector<double> frames;
    std::vector<double> floors;
    std::vector<double> loopPaints;
};

const double kTraceMs = frametiming::traceThresholdMs("GRID_TRACE");

// What a frame finds to do, and the main thread's clock.
struct Probe
{
    int withoutCell = 0;
    int withoutPreview = 0;
    int queued = 0;
    long involuntarySwitches = 0;
    double cpuMs = 0;
    int y = 0;
};

Probe probe(BRImageView &view)
{
    Probe probe;
    if (kTraceMs < 0)
        return probe;
    for (const auto &range : view.layouter()->drawRangesForRect(view.visibleRect(), 0))
        for (int i = range.first; i < range.first + range.length && unsigned(i) < view.imageCount(); ++i) {
            const BRImageViewCell *cell = view.objectAtIndex(i);
            probe.withoutCell += !cell;
            probe.withoutPreview += cell && cell->representation().isNull();
        }
    probe.queued = BRImageLoadingSystem::sharedLoadingSystem()->queueCount();
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    probe.involuntarySwitches = usage.ru_nivcsw;
    timespec cpu{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu);
    probe.cpuMs = double(cpu.tv_sec) * 1e3 + double(cpu.tv_nsec) / 1e6;
    probe.y = view.verticalScrollBar()->value();
    return probe;
}

void trace(const char *what, double ms, const Probe &before, const Probe &after)
{
    if (kTraceMs < 0 || ms <= kTraceMs)
        return;
    std::printf("  %s at y %8d: %6.2f ms, on a core %6.2f ms, preempted %ld times; cells made %d, previews drawn "
                "anew %d, queued %d -> %d\n",
                what, before.y, ms, after.cpuMs - before.cpuMs, after.involuntarySwitches - before.involuntarySwitches,
                before.withoutCell - after.withoutCell,
                before.withoutCell + before.withoutPreview - after.withoutCell - after.withoutPreview, before.queued,
                after.queued);
}

// The floor: the previews the grid shows, drawn with bare drawImage.
double floorFrame(BRImageView &view, QImage &canvas)
{
    const QRectF visible = view.visibleRect();
    std::vector<std::pair<QImage, QRectF>> shown;
    for (const auto &range : view.layouter()->drawRangesForRect(visible, 0))
        for (int i = range.first; i < range.first + range.length; ++i)
            if (const BRImageViewCell *cell = view.objectAtIndex(i); cell && !cell->representation().isNull())
                shown.emplace_back(cell->representation(), cell->contentFrame().translated(0, -visible.y()));
    QElapsedTimer timer;
    timer.start();
    QPainter painter(&canvas);
    painter.fillRect(canvas.rect(), view.backgroundColor());
    for (const auto &[preview, rect] : shown)
        painter.drawImage(rect, preview);
    painter.end();
    return timer.nsecsElapsed() / 1e6;
}

Stats scrollThrough(QApplication &app, BRImageView &view, QTimer *redrawTimer, int cap, long *rssHalf)
{
    Stats stats;
    frametiming::LoopPaints loopPaints(view.viewport(), stats.loopPaints, [&view]() -> std::function<void(double)> {
        const Probe before = probe(view);
        return [&view, before](double ms) { trace("event-loop paint", ms, before, probe(view)); };
    });
    QImage canvas(view.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    QImage floorCanvas(canvas.size(), canvas.format());
    QScrollBar *bar = view.verticalScrollBar();
    view.viewport()->render(&canvas);
    const int total = bar->maximum() / 60 + 1;
    // With a cap: runs of 50 steps spread over the whole document.
    const int runs = cap > 0 && total > cap ? std::max(1, cap / 50) : 1;
    const int runLength = runs > 1 ? 50 : total;
    const int runGap = runs > 1 ? (bar->maximum() - 50 * 60) / std::max(1, runs - 1) : 0;
    for (int run = 0; run < runs; ++run) {
        for (int step = 0; step < runLength; ++step) {
            const int y = std::min(bar->maximum(), run * runGap + step * 60);
            bar->setValue(y);
            // The scrolling frame, then the one after the redraw timer has fired.
            for (int pass = 0; pass < 2; ++pass) {
                const Probe before = probe(view);
                frametiming::timeFrame(stats.frames, [&] { view.viewport()->render(&canvas); });
                trace(pass == 0 ? "scrolling frame " : "frame after timer", stats.frames.back(), before, probe(view));
                redrawTimer->setInterval(0);
                loopPaints.active = true;
                app.processEvents();
                loopPaints.active = false;
            }
            stats.floors.push_back(floorFrame(view, floorCanvas));
            // Halfway through the pictures: the middle step, or the end of the middle run.
            if (rssHalf && (runs > 1 ? run == runs / 2 && step == runLength - 1 : step == runLength / 2)) {
                *rssHalf = currentRSSkB();
                std::printf("halfway: previews held %lld MB\n", BRPreviewBudget::shared()->used() >> 20);
            }
        }
    }
    // Let the last loads land.
    for (int i = 0; i < 20; ++i)
        app.processEvents();
    if (rssHalf)
        std::printf("at the end: previews held %lld MB\n", BRPreviewBudget::shared()->used() >> 20);
    return stats;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Each figure as soon as it is measured, also into a pipe.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    QApplication app(argc, argv);
    const unsigned count = argc > 1 ? unsigned(std::stoul(argv[1])) : 100000u;
    const int cap = argc > 2 ? std::stoi(argv[2]) : 0;
    BenchConverter converter;
    LMImageConverterFactory::setCameraConverter(&converter);
    BRPreferences::preferences();

    BenchSource source(count);
    BRImageView view;
    view.resize(1200, 800);
    view.setDataSource(&source);
    view.setDisplaysImageCaptions(true);
    view.setDisplaysImageDates(true);
    view.setDisplaysImageRatings(true);
    view.setDisplaysImageKeywords(true);
    view.show();
    app.processEvents();
    // The redraw timer is the one-shot timer of 250 ms; the bench fires it at once.
    QTimer *redrawTimer = nullptr;
    for (QTimer *timer : view.findChildren<QTimer *>())
        if (timer->isSingleShot() && timer->interval() == 250)
            redrawTimer = timer;
    if (!redrawTimer) {
        std::fprintf(stderr, "no redraw timer\n");
        return 1;
    }
    QImage canvas(view.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    view.setZoomValue(15);

    QElapsedTimer timer;
    timer.start();
    view.reloadData();
    view.viewport()->render(&canvas);
    const double reloadMs = timer.nsecsElapsed() / 1e6;
    std::printf("%u pictures in %u groups, viewport %dx%d\n", count, source.numberOfGoupsInImageView(&view),
                view.viewport()->width(), view.viewport()->height());
    std::printf("reload and layout:    %8.1f ms\n", reloadMs);

    timer.restart();
    view.selectAll();
    const double selectMs = timer.nsecsElapsed() / 1e6;
    std::printf("Select All:           %8.1f ms  (goal < 100)\n", selectMs);
    view.unselectAllCells();
    // Every cell made, as a drag of everything or a long scroll would.
    const long rssBefore = currentRSSkB();
    timer.restart();
    const std::size_t made = view.images().size();
    const double makeMs = timer.nsecsElapsed() / 1e6;
    benchcheck::require(made == count, "the grid made fewer cells than there are pictures");
    const long rssCells = currentRSSkB();
    std::printf("making all %zu cells: %8.1f ms, memory per 1000 cells: %.1f kB\n", made, makeMs,
                double(rssCells - rssBefore) * 1000.0 / double(std::max<std::size_t>(made, 1)));

    long rssHalf = 0;
    bool met = selectMs < 100;
    for (float zoom : {15.f, 50.f, 100.f}) {
        view.setZoomValue(zoom);
        view.verticalScrollBar()->setValue(0);
        app.processEvents();
        const Stats stats = scrollThrough(app, view, redrawTimer, cap, zoom == 100.f ? &rssHalf : nullptr);
        benchcheck::require(!stats.frames.empty() && !stats.floors.empty(), "a scroll drew no frame");
        const double p99 = percentile(stats.frames, 0.99);
        const double floor99 = percentile(stats.floors, 0.99);
        // The first two frames follow the zoom change: a new layout and a screenful of new captions.
        const auto firstAfterZoom = stats.frames.begin() + std::ptrdiff_t(std::min<std::size_t>(2, stats.frames.size()));
        const std::vector<double> zoomChange(stats.frames.begin(), firstAfterZoom);
        const std::vector<double> scrolling(firstAfterZoom, stats.frames.end());
        std::printf("zoom %3.0f: %6zu frames  worst %6.2f ms (right after the zoom change %6.2f, scrolling %6.2f)  "
                    "p99 %6.2f ms (goal: no frame over 16)  floor p99 %6.2f ms  ratio %5.2f\n",
                    double(zoom), stats.frames.size(), worst(stats.frames), worst(zoomChange), worst(scrolling), p99,
                    floor99, floor99 > 0 ? p99 / floor99 : 0.0);
        met = met && worst(stats.frames) <= 16;
        frametiming::printRow("frames, scrolling", scrolling);
        frametiming::printRow("frames, after the zoom change", zoomChange);
        frametiming::printRow("paints by the event loop", stats.loopPaints);
    }
    std::printf("RSS halfway through the last scroll: %ld MB, at the end: %ld MB, peak: %ld MB\n", rssHalf / 1024,
                currentRSSkB() / 1024, peakRSSkB() / 1024);
    LMImageConverterFactory::setCameraConverter(nullptr);
    return benchcheck::goalStatus(met);
}
