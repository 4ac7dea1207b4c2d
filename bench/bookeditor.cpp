// What opening a saved photo book in the book editor costs, against a floor
// of the bare calls beneath it:
//   setup  - a 100-page package of the demo product with 200 generated
//            24-megapixel pictures (kept in build-bench/bench/bookeditor-package
//            between runs), opened through BookDisplay in a 1440 x 900
//            offscreen window;
//   first  - from loadBookAtPath to the first painted spread, to that spread
//            drawn with its pictures (goal: at most 1 s, with no main-thread
//            stall over 50 ms until then), and to every preview asked for in;
//   floor  - BRBook::bookWithPath, configureWithProduct and one
//            BRRenderer::imageOfDesign of the same spread at the editor's size,
//            once cold before the editor and once after it (the goal's).
// Prints each loading step, the figures and the peak RSS; exits with 2 when
// the first painted spread takes more than 1.5 x the floor, its pictures more
// than 1 s, the main thread stalls over 50 ms meanwhile, or the page move
// more than 1.2 x its bare exchanges.
// Usage: LUMARO_BUNDLE=build-bench/Lumaro taskset -c 0,1 bookeditor [distinct files, 4 by default]

#include "BenchCheck.h"
#include "BenchHome.h"
#include "BookEditorBenchHost.h"
#include "DemoSoftcoverBook.h"
#include "PeakMemory.h"
#include "PhotoLikeJpeg.h"
#include "StallWatch.h"
#include "designer/BRBookFileService.h"
#include "designer/BRDPhotoElement.h"
#include "documents/BRBookManager.h"
#include "documents/BookQuickLook.h"
#include "editors/BRDBookView.h"
#include "editors/BRBookPageMover.h"
#include "editors/BookDisplay.h"
#include "editors/BookDisplayHost.h"
#include "editors/BookDisplayWindow.h"
#include "images/BRImage.h"
#include "images/BRImageLoadingSystem.h"
#include "images/BRImagePool.h"
#include "images/LMFilePathConverter.h"
#include "model/product/BRProductBookAdapter.h"
#include "model/protocol/LMProductModel.h"
#include "platform/Bundle.h"
#include "platform/Error.h"
#include "renderer/BRRenderer.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QTimer>

#include <unistd.h>

#include <ctime>
#include <sys/resource.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <optional>
#include <thread>
#include <vector>

namespace
{
constexpr int kPages = 100;
constexpr int kPictures = 200;

double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1000.0 + now.tv_nsec / 1e6;
}

// The moment the loading worker hands its book to the main thread: the first
// queued call the editor receives while it loads.
class FinishWatch : public QObject
{
public:
    FinishWatch(const BookDisplay &display, const QElapsedTimer &clock) : m_display(display), m_clock(clock) {}
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::MetaCall && m_display.isLoading() && handedOver < 0)
            handedOver = m_clock.elapsed();
        return false;
    }
    qint64 handedOver = -1;

private:
    const BookDisplay &m_display;
    const QElapsedTimer &m_clock;
};

// Counts the spread editor's paints, and when the first one after the load began.
class PaintWatch : public QObject
{
public:
    explicit PaintWatch(const QElapsedTimer &clock) : m_clock(clock) {}
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && paints++ == 0) {
            firstBegan = m_clock.elapsed();
            firstBeganCpu = threadCpuMs();
            getrusage(RUSAGE_THREAD, &firstBeganUsage);
        }
        return false;
    }
    int paints = 0;
    qint64 firstBegan = -1;
    double firstBeganCpu = 0;
    rusage firstBeganUsage{};

private:
    const QElapsedTimer &m_clock;
};

// The package of the benchmark, made once and kept beside the program: a
// 24-megapixel picture takes seconds to make, so only the distinct ones are
// made (on every core this process may use) and the others are hard links to
// them. The save copies all of them into the package.
QString cachedPackage(const QString &folder, int distinct)
{
    const QString package = folder + QStringLiteral("/Holiday.tms_pb");
    if (QFileInfo(package).isDir())
        return package;
    const QString pictures = folder + QStringLiteral("/pictures");
    if (!QDir().mkpath(pictures)) {
        std::fprintf(stderr, "cannot make %s\n", qPrintable(pictures));
        return {};
    }
    QStringList paths;
    for (int i = 0; i < kPictures; ++i)
        paths << QStringLiteral("%1/photo%2.jpg").arg(pictures).arg(i, 4, 10, QLatin1Char('0'));
    std::atomic<int> nextIndex{0};
    std::vector<std::thread> makers;
    for (int t = 0; t < std::max(1, QThread::idealThreadCount()); ++t)
        makers.emplace_back([&] {
            for (int i = nextIndex++; i < distinct; i = nextIndex++) {
                QFile file(paths.at(i));
                if (!file.exists() && file.open(QIODevice::WriteOnly))
                    file.write(photolike::photoLikeJPEG(i));
            }
        });
    for (std::thread &maker : makers)
        maker.join();
    for (int i = distinct; i < kPictures; ++i)
        if (!QFileInfo::exists(paths.at(i)))
            ::link(QFile::encodeName(paths.at(i % distinct)).constData(), QFile::encodeName(paths.at(i)).constData());
    // A missing picture would stop the save at its alert.
    for (const QString &path : paths)
        if (QFileInfo(path).size() == 0) {
            std::fprintf(stderr, "cannot make %s\n", qPrintable(path));
            return {};
        }
    const BRBookPtr book = demosoftcover::bookWithPages(kPages);
    if (!book)
        return {};
    int next = 0;
    for (const BRDPhotoElementPtr &photo : book->photoBookElement()->allPhotoElements())
        if (!photo->isBackgroundImage())
            photo->setImagePath(paths.at(next++ % kPictures), true);
    Error error;
    if (!book->saveAtPath(package, true, &error)) {
        std::fprintf(stderr, "cannot save the package: %s\n", qPrintable(error.localizedDescription()));
        return {};
    }
    // Its Quick Look preview, drawn on a worker, is written before anything is
    // timed (a smoke run has no time for it: the editor writes it then).
    if (benchcheck::smoke())
        bookquicklook::cancel();
    bookquicklook::waitUntilWritten();
    return package;
}
struct Floor
{
    BRBookPtr book;
    qint64 read = 0, configured = 0, drawn = 0;
    bool drew = false;
};

// BRBook::bookWithPath, configureWithProduct and imageOfDesign of one spread, each step's end.
Floor floorOf(const QString &package, int index, QSize size)
{
    Floor floor;
    QElapsedTimer clock;
    clock.start();
    Error error;
    floor.book = BRBook::bookWithPath(package, &error);
    floor.read = clock.elapsed();
    if (!floor.book)
        return floor;
    floor.book->configureWithProduct(floor.book->product());
    floor.configured = clock.elapsed();
    BRRenderer renderer;
    const QImage spread = renderer.imageOfDesign(floor.book->pageAtIndex(index), QSizeF(size),
                                                 BRProductBookAdapter::productOf(floor.book->product()));
    floor.drawn = clock.elapsed();
    floor.drew = !spread.isNull();
    return floor;
}
} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir home;
    benchhome::useHomeIn(home);
    QApplication app(argc, argv);
    const int distinct = argc > 1 ? std::clamp(atoi(argv[1]), 1, kPictures) : 4;
    Bundle::setMainBundlePath(qEnvironmentVariable("LUMARO_BUNDLE"));
    BRBookFileService::setShared(BRBookManager::defaultManager());
    BRRenderer::registerDesignServices();
    LMProductModel::sharedModel();

    // Beside the program, not in its name's place (the program is build-bench/bench/bookeditor).
    const QString cache = QCoreApplication::applicationDirPath() + QStringLiteral("/bookeditor-package");
    const bool kept = QFileInfo(cache + QStringLiteral("/Holiday.tms_pb")).isDir();
    QElapsedTimer setupClock;
    setupClock.start();
    const QString package = cachedPackage(cache, distinct);
    if (package.isEmpty())
        return 1;
    if (kept)
        std::printf("package kept from an earlier run: %s\n", qPrintable(package));
    else
        std::printf("package of %d pictures (%d distinct files) made in %.1f s: %s\n", kPictures, distinct,
                    setupClock.elapsed() / 1000.0, qPrintable(package));
    std::fflush(stdout);
    // The picture codecs' one-time set-up, which the first picture a process draws would pay.
    QElapsedTimer codecClock;
    codecClock.start();
    LMFilePathConverter::isSupportedExtension(QStringLiteral("jpg"));
    const qint64 codecSetUp = codecClock.elapsed();
    // The floor once before the editor, no picture of the book yet in the pool:
    // the editor opens on the cover spread, at the size its view has in this window.
    const Floor coldFloor = floorOf(package, 0, QSize(1195, 639));
    if (!coldFloor.book) {
        std::fprintf(stderr, "cannot read the package\n");
        return 1;
    }
    // A package whose preview is missing or older than the book gets it when
    // the editor opens it, decoding pictures beside the editor's: the saved
    // package of the timed case has a current one.
    if (!benchcheck::smoke() && bookquicklook::isOutdated(package))
        bookquicklook::writeLater(*coldFloor.book, package);
    bookquicklook::waitUntilWritten();
    // What it asked the loader for must not warm the editor's run.
    BRImageLoadingSystem::sharedLoadingSystem()->waitUntilIdle(120000);
    QCoreApplication::processEvents();
    BRImagePool::pool()->removeAllImagesForTests();
    peakmemory::resetPeakRSS();

    // The editor: from the request to the first painted spread.
    bookeditorbench::BenchHost host;
    BookDisplay display;
    display.setHost(&host);
    display.awakeFromNib();
    host.window.show();
    QCoreApplication::processEvents();
    QElapsedTimer clock;
    PaintWatch watch(clock);
    display.views().mDesignView->installEventFilter(&watch);
    bool loaded = false;
    qint64 finished = 0;
    std::atomic<qint64> workerStarted{-1};
    BookDisplay::setLoadGateForTests([&] { workerStarted = clock.elapsed(); });
    FinishWatch finish(display, clock);
    display.installEventFilter(&finish);
    QObject::connect(&display, &BookDisplay::bookLoaded, [&](bool success) {
        loaded = success;
        finished = clock.elapsed();
        watch.paints = 0;
        watch.firstBegan = -1;
    });
    std::optional<StallWatch> stalls(std::in_place);
    clock.start();
    display.loadBookAtPath(package);
    const qint64 requested = clock.elapsed();
    if (!bookeditorbench::spinUntil([&] { return finished > 0 && watch.paints > 0; }, 120000) || !loaded) {
        std::fprintf(stderr, "the book did not open\n");
        return 1;
    }
    const qint64 firstPaint = clock.elapsed();
    const double firstPaintCpu = threadCpuMs() - watch.firstBeganCpu;
    rusage firstPaintUsage{};
    getrusage(RUSAGE_THREAD, &firstPaintUsage);
    // The shown spread with its pictures: every photo on it has the preview it
    // asked for (the page list's thumbnails may still be loading). One that
    // holds its 1200 px preview is drawn with it, whatever the page list's
    // 400 px request of the same picture still waits for.
    BRDBookView *designView = display.views().mDesignView;
    const auto spreadHasItsPictures = [designView] {
        const BRDElementPtr spread = designView->rootElement();
        if (!spread)
            return false;
        for (const BRDPhotoElementPtr &photo : spread->allPhotoElements()) {
            const std::shared_ptr<BRImage> image = photo->imagePath().isEmpty() ? nullptr
                                                                                 : BRImagePool::pool()->imageForPath(photo->imagePath());
            if (!image || image->failedToLoad() || image->hasImage(BRImage::Slot::VeryBig))
                continue;
            const bool big = image->hasImage(BRImage::Slot::Big) || image->hasImage(BRImage::Slot::VeryBig);
            if (!big || image->isLoading(BRImage::Slot::Big) || image->isLoading(BRImage::Slot::VeryBig))
                return false;
        }
        return true;
    };
    if (!bookeditorbench::spinUntil(spreadHasItsPictures, 120000)) {
        std::fprintf(stderr, "the spread's pictures did not load\n");
        return 1;
    }
    // Up to here the main thread only ran the editor; the bench's own waits follow.
    const double openingStall = stalls->longestMs();
    stalls.reset();
    QCoreApplication::processEvents();
    designView->repaint();
    const qint64 spreadWithPictures = clock.elapsed();
    BRImageLoadingSystem::sharedLoadingSystem()->waitUntilIdle(120000);
    QCoreApplication::processEvents();
    designView->repaint();
    const qint64 withPreviews = clock.elapsed();
    // The same spread painted again, everything at hand: what the paint itself costs.
    QElapsedTimer repaintClock;
    repaintClock.start();
    const double repaintCpuBefore = threadCpuMs();
    display.views().mDesignView->repaint();
    const qint64 repainted = repaintClock.elapsed();
    const double repaintCpu = threadCpuMs() - repaintCpuBefore;
    const QSize editorSize = display.views().mDesignView->size();
    const int index = display.indexOfPage();

    // The floor: the same book read, configured and its spread drawn once, its
    // pictures' previews now in the pool (see the cold floor above).
    const Floor floor = floorOf(package, index, editorSize);
    const BRBookPtr &book = floor.book;

    std::printf("bookeditor: %d pages, %d pictures, spread %d, editor %dx%d\n", int(book->pages().size()), kPictures,
                index, editorSize.width(), editorSize.height());
    const auto ms = [](qint64 value) { return static_cast<long long>(value); };
    std::printf("  codecs' one-time set-up (before)    %6lld ms\n", ms(codecSetUp));
    std::printf("  editor: request (loading view)      %6lld ms\n", ms(requested));
    std::printf("  editor: worker started              %6lld ms\n", ms(workerStarted));
    std::printf("  editor: worker's book handed over   %6lld ms  (read, configured, layouts, checked)\n",
                ms(finish.handedOver));
    std::printf("  editor: book swapped in, views set  %6lld ms\n", ms(finished));
    std::printf("  editor: first paint of the spread   %6lld ms  (begins)\n", ms(watch.firstBegan));
    std::printf("  editor: first painted spread        %6lld ms  (main thread's processor time since the paint began: %.0f ms)\n",
                ms(firstPaint), firstPaintCpu);
    std::printf("          meanwhile the main thread waited %ld times and was preempted %ld times\n",
                firstPaintUsage.ru_nvcsw - watch.firstBeganUsage.ru_nvcsw,
                firstPaintUsage.ru_nivcsw - watch.firstBeganUsage.ru_nivcsw);
    std::printf("  editor: spread with its pictures    %6lld ms  (goal <= 1000 ms)\n", ms(spreadWithPictures));
    std::printf("          the main thread's longest stall until then %.1f ms  (goal <= 50 ms)\n", openingStall);
    std::printf("  editor: every preview asked for in  %6lld ms  (the page list's as well)\n", ms(withPreviews));
    std::printf("  editor: the spread repainted         %5lld ms  (processor %.0f ms)\n", ms(repainted), repaintCpu);
    for (const auto &[name, run] : {std::pair{"floor, previews in:  ", &floor}, std::pair{"floor, cold (before):", &coldFloor}}) {
        std::printf("  %s bookWithPath %lld ms, + configureWithProduct %lld ms, + imageOfDesign %lld ms%s\n", name,
                    ms(run->read), ms(run->configured), ms(run->drawn), run->drew ? "" : " (nothing drawn)");
    }
    benchcheck::require(floor.drew, "the floor drew nothing");
    const double ratio = floor.drawn > 0 ? double(firstPaint) / double(floor.drawn) : 0.0;
    std::printf("  first painted spread / floor: %.2f x (goal <= 1.5 x); / cold floor: %.2f x\n", ratio,
                coldFloor.drawn > 0 ? double(firstPaint) / double(coldFloor.drawn) : 0.0);
    std::printf("  peak RSS: %ld MB\n", peakmemory::peakRSSkB() / 1024);

    // Page 2 to the end (behind the last inner page; the last page holds the
    // back's inside alone) through the page list's callback, against the same
    // exchanges made bare on the floor's copy of the book.
    const int last = int(display.book()->pages().size()) - 2;
    QElapsedTimer moveClock;
    moveClock.start();
    const bool moved = display.bookListViewMovePageAt(2, last, false);
    const double moveMs = moveClock.nsecsElapsed() / 1.0e6;
    QList<BRBookPageMover::Step> steps = BRBookPageMover::steps(2, BRBookPageMover::RightPosition, last, true, false);
    steps += BRBookPageMover::steps(2, BRBookPageMover::LeftPosition, last, false, false);
    moveClock.restart();
    for (const BRBookPageMover::Step &step : std::as_const(steps))
        book->switchPrintDefOfPage(step.page, step.otherPage, step.alterPagePosition, step.preferedPagePosition);
    const double bareMs = moveClock.nsecsElapsed() / 1.0e6;
    benchcheck::require(moved, "the page move was refused");
    benchcheck::requireTime(bareMs, "the bare exchanges measured nothing");
    const double moveRatio = bareMs > 0 ? moveMs / bareMs : 0.0;
    std::printf("  page 2 to the end (%d exchanges): %.2f ms%s; bare exchanges %.2f ms; %.2f x (goal <= 1.2 x)\n",
                int(steps.size()), moveMs, moved ? "" : " (refused)", bareMs, moveRatio);
    return benchcheck::goalStatus(ratio <= 1.5 && moveRatio <= 1.2 && spreadWithPictures <= 1000 && openingStall <= 50);
}
