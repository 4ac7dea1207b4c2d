// What the full-screen book preview and the book's printing cost, against
// floors of the same work done by the bare calls beneath them.
//   preload - a 100-page book of the demo product with 200 generated
//             24-megapixel pictures, the preview started on its first inner
//             page until it is on the screen, against the same 1200 px
//             previews loaded through BRImageLoadingSystem alone;
//   page    - a page change at 1440 x 900 (offscreen) against the page drawn
//             by BRBookPagePainter::paint alone at the view's size;
//   print   - the book printed into a PDF at 300 dpi, per printed page,
//             against BRRenderer::imageOfDesign of each page at the sheet's
//             pixel size.
// Prints the figures and the peak RSS; exits with 2 when a goal is missed.
// Goals on 2 cores: preload at most 1.1 x, page change at most 1.2 x and
// under 100 ms, printing at most 1.3 x.
// Usage: LUMARO_BUNDLE=build-bench/Lumaro taskset -c 6,7 preview [distinct files] [printed pages] [book pages]
//        (default 20 and 10; the 200 pictures beyond the distinct files are
//        hard links to them, kept in build-bench/bench/preview-pictures)

#include "BenchCheck.h"
#include "BenchHome.h"
#include "DemoSoftcoverBook.h"
#include "PeakMemory.h"
#include "PhotoLikeJpeg.h"
#include "core/BRPreferences.h"
#include "designer/BRBook.h"
#include "designer/BRBookFileService.h"
#include "designer/BRDPageElement.h"
#include "designer/BRDPhotoElement.h"
#include "documents/BRBookManager.h"
#include "documents/BRBookPagePainter.h"
#include "editors/BRBookPreview.h"
#include "editors/BRBookPreviewContentView.h"
#include "editors/BRBookPreviewView.h"
#include "editors/BRFullscreenWindow.h"
#include "editors/LMBookPrintController.h"
#include "editors/LMBookPrintProtocol.h"
#include "images/BRImage.h"
#include "images/BRImageLoadingSystem.h"
#include "images/BRImagePool.h"
#include "model/product/BRProduct.h"
#include "model/product/BRProductBookAdapter.h"
#include "model/protocol/LMProductModel.h"
#include "platform/Bundle.h"
#include "renderer/BRRenderer.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressDialog>
#include <QTemporaryDir>
#include <QTimer>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace
{
constexpr int kDefaultPages = 100;
const int kPictures = benchcheck::unlessSmoke(200, 20);
// A shared machine's hiccups count less in the best of a few turns.
const int kRounds = benchcheck::unlessSmoke(3, 1);

// The generated pictures stay in a cache folder between runs: making 24 MP
// JPEGs takes far longer than anything measured here.
QStringList cachedPictures(const QString &folder, int distinct)
{
    QDir().mkpath(folder);
    QStringList paths;
    for (int i = 0; i < kPictures; ++i) {
        const QString path = QStringLiteral("%1/photo%2.jpg").arg(folder).arg(i, 4, 10, QLatin1Char('0'));
        const QString source = QStringLiteral("%1/photo%2.jpg").arg(folder).arg(i % distinct, 4, 10, QLatin1Char('0'));
        if (!QFileInfo::exists(path)) {
            if (i < distinct) {
                QFile file(path + QStringLiteral(".part"));
                if (file.open(QIODevice::WriteOnly) && file.write(photolike::photoLikeJPEG(i)) > 0) {
                    file.close();
                    QFile::rename(file.fileName(), path);
                }
            } else {
                ::link(QFile::encodeName(source).constData(), QFile::encodeName(path).constData());
            }
        }
        paths << path;
    }
    return paths;
}

BRBookPtr bookOfPages(const QStringList &pictures, int pages)
{
    BRBookPtr book = demosoftcover::bookWithPages(pages);
    if (!book)
        return nullptr;
    int next = 0;
    for (const BRDPhotoElementPtr &photo : book->photoBookElement()->allPhotoElements()) {
        if (photo->isBackgroundImage())
            continue;
        photo->setImagePath(pictures.at(next % kPictures), true);
        ++next;
    }
    return book;
}

// The process's processor time so far, all threads.
double cpuMs()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

// Runs the event loop until done, or for at most timeoutMs, sleeping
// between events as the application does: a spinning wait would take a
// core from the loader's workers.
bool spinUntil(const std::function<bool()> &done, int timeoutMs)
{
    if (done())
        return true;
    QEventLoop loop;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    QTimer::singleShot(timeoutMs, &loop, [&] { loop.exit(1); });
    tick.start(5);
    return loop.exec() == 0 || done();
}

void giveVeryBigPreviewsBack(const QStringList &paths)
{
    BRImageLoadingSystem::sharedLoadingSystem()->waitUntilIdle(120000);
    QCoreApplication::processEvents();
    for (const QString &path : paths)
        BRImagePool::pool()->imageForPath(path)->givePreviewBack(BRImage::Slot::VeryBig);
}

bool pageIsPreloaded(const BRDElement &page)
{
    for (const BRDPhotoElementPtr &photo : page.allPhotoElements()) {
        if (!photo || photo->imagePath().isEmpty())
            continue;
        if (!BRImagePool::pool()->imageForPath(photo->imagePath())->hasImage(BRImage::Slot::VeryBig))
            return false;
    }
    return true;
}

class PrintResult : public LMBookPrintProtocol
{
public:
    void printOperationDidRun(QPrinter *, bool success, void *) override { results << success; }
    QList<bool> results;
};

struct Figure {
    double measured = 0;
    double floor = 0;
    double ratio() const { return measured / std::max(floor, 1e-9); }
};
} // namespace

int main(int argc, char **argv)
{
    const int distinct = argc > 1 ? std::clamp(atoi(argv[1]), 1, kPictures) : 20;
    // A larger book shows whether the preload's memory grows with it.
    const int pages = argc > 3 ? std::clamp(atoi(argv[3]), 2, 400) : kDefaultPages;
    const int printedPages = argc > 2 ? std::clamp(atoi(argv[2]), 1, pages) : 10;
    QTemporaryDir home;
    benchhome::useHomeIn(home);
    // A 1440 x 900 screen for the full-screen window.
    QFile screens(home.filePath(QStringLiteral("screens.json")));
    if (screens.open(QIODevice::WriteOnly))
        screens.write(R"({"screens":[{"name":"bench","x":0,"y":0,"width":1440,"height":900,)"
                      R"("logicalDpi":72,"logicalBaseDpi":72,"dpr":1}]})");
    screens.close();
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + screens.fileName().toUtf8());
    QApplication app(argc, argv);
    BRPreferences::preferences();
    BRBookFileService::setShared(BRBookManager::defaultManager());

    const QString cache = QCoreApplication::applicationDirPath() + QStringLiteral("/preview-pictures");
    QElapsedTimer generation;
    generation.start();
    const QStringList pictures = cachedPictures(cache, distinct);
    std::printf("%d pictures (%d distinct files) ready in %.1f s\n", kPictures, distinct,
                generation.elapsed() / 1000.0);
    // Every way reads from the page cache alike.
    for (int i = 0; i < distinct; ++i) {
        QFile file(pictures.at(i));
        if (file.open(QIODevice::ReadOnly))
            while (!file.read(1 << 20).isEmpty()) {
            }
    }
    const BRBookPtr book = bookOfPages(pictures, pages);
    if (!book) {
        std::fprintf(stderr, "The demo photo book was not found: set LUMARO_BUNDLE\n");
        return 1;
    }
    std::printf("book: %lld pages\n", qlonglong(book->pages().size()));

    // ---- Preload, the preview and the loader alone taking turns, best of each
    Figure preload{1e300, 1e300};
    long preloadRSS = 0;
    long floorRSS = 0;
    Figure page;
    double worstPage = 0;
    int changes = 0;
    qsizetype preloadCount = 0;
    QElapsedTimer timer;
    for (int round = 0; round < kRounds; ++round) {
        peakmemory::resetPeakRSS();
        BRBookPreview *preview = BRBookPreview::preview();
        timer.start();
        double cpu = cpuMs();
        preview->runPreviewForBook(book, 1);
        if (!spinUntil([&] { return preview->isFullScreen(); }, 600000)) {
            std::fprintf(stderr, "The preview did not go full screen\n");
            return 1;
        }
        preload.measured = std::min(preload.measured, timer.nsecsElapsed() / 1e6);
        std::printf("round %d: preload %.0f ms wall, %.0f ms processor\n", round, timer.nsecsElapsed() / 1e6,
                    cpuMs() - cpu);
        std::fflush(stdout);
        if (round == 0)
            preloadRSS = peakmemory::peakRSSkB();
        const QStringList preloaded = preview->preloadPaths();
        preloadCount = preloaded.size();

        // ---- Page changes, while the pages' pictures are the preloaded ones
        spinUntil([] { return false; }, 500); // the window's fade
        BRBookPreviewView *view = preview->contentView()->bookView();
        QImage canvas(view->size(), QImage::Format_ARGB32_Premultiplied);
        while (round == 0 && preview->currentPage() + 1 < preview->pageCount() &&
               pageIsPreloaded(*book->pageAtIndex(preview->currentPage() + 1))) {
            BRImageLoadingSystem::sharedLoadingSystem()->waitUntilIdle(60000);
            QCoreApplication::processEvents();
            timer.restart();
            preview->showNextPage();
            const double change = timer.nsecsElapsed() / 1e6;
            page.measured += change;
            worstPage = std::max(worstPage, change);
            timer.restart();
            {
                QPainter painter(&canvas);
                BRBookPagePainter pages(*view->renderer());
                pages.setBook(book.get());
                pages.setPage(view->page());
                pages.setPageType(view->pageType());
                pages.setOffset(view->offset());
                pages.setBackgroundColor(view->backgroundColor());
                pages.setBindingView(view);
                pages.setDrawsShadow(true);
                pages.paint(painter, QRectF(canvas.rect()));
            }
            page.floor += timer.nsecsElapsed() / 1e6;
            ++changes;
        }
        std::printf("view %d x %d, window %d x %d\n", view->width(), view->height(),
                    preview->window() ? preview->window()->width() : 0,
                    preview->window() ? preview->window()->height() : 0);
        preview->exitPreview();
        spinUntil([] { return false; }, 500);

        // ---- Preload floor: the same previews through the loader alone
        giveVeryBigPreviewsBack(preloaded);
        peakmemory::resetPeakRSS();
        timer.restart();
        cpu = cpuMs();
        for (const QString &path : preloaded)
            BRImageLoadingSystem::sharedLoadingSystem()->loadImage(BRImagePool::pool()->imageForPath(path),
                                                                   QSize(1200, 1200), BRImage::Slot::VeryBig);
        BRImageLoadingSystem::sharedLoadingSystem()->waitUntilIdle(600000);
        preload.floor = std::min(preload.floor, timer.nsecsElapsed() / 1e6);
        std::printf("round %d: loader floor %.0f ms wall, %.0f ms processor\n", round, timer.nsecsElapsed() / 1e6,
                    cpuMs() - cpu);
        std::fflush(stdout);
        if (round == 0)
            floorRSS = peakmemory::peakRSSkB();
        BRBookPreview::releaseSharedPreview();
        giveVeryBigPreviewsBack(preloaded);
    }

    // ---- Printing
    PrintResult result;
    LMBookPrintController controller;
    controller.setBook(book);
    QPrinter *printer = controller.printInfo();
    printer->setOutputFormat(QPrinter::PdfFormat);
    const QString pdf = home.filePath(QStringLiteral("book.pdf"));
    printer->setOutputFileName(pdf);
    printer->setPrintRange(QPrinter::PageRange);
    printer->setFromTo(1, printedPages);
    controller.print(&result, nullptr);
    int printed = 0;
    timer.restart();
    controller.printDialog()->accept();
    spinUntil(
        [&] {
            if (controller.progressPanel())
                printed = controller.progressPanel()->maximum();
            return !result.results.isEmpty();
        },
        1800000);
    const double printMs = timer.nsecsElapsed() / 1e6;
    const QSize sheet = printer->paperRect(QPrinter::DevicePixel).size().toSize();
    if (result.results != QList<bool>{true} || printed <= 0) {
        std::fprintf(stderr, "The print did not finish\n");
        return 1;
    }
    BRRenderer floorRenderer;
    floorRenderer.setDrawsPreview(true);
    floorRenderer.setDrawsPrintDefsInPreview(false);
    floorRenderer.setDrawsEmptyBackgroundImages(false);
    floorRenderer.setDrawsQualityIndicator(false);
    floorRenderer.setAntiAliased(false);
    floorRenderer.setDrawsCutAreas(false);
    floorRenderer.setPrinting(true);
    floorRenderer.setLoadsPicturesSynchronously(true);
    floorRenderer.setDocumentElementsSize(book->documentElementsSize());
    timer.restart();
    for (int i = 0; i < printed; ++i)
        floorRenderer.imageOfDesign(book->pages().at(std::min<int>(i, int(book->pages().size()) - 1)), QSizeF(sheet),
                                    nullptr);
    const Figure print{printMs / printed, timer.nsecsElapsed() / 1e6 / printed};

    benchcheck::require(changes > 0, "no page change was measured");
    benchcheck::requireTime(preload.floor, "the preload's floor measured nothing");
    benchcheck::requireTime(print.floor, "the print's floor measured nothing");
    std::printf("%-8s %12s %12s %7s %6s\n", "case", "measured", "floor", "ratio", "goal");
    std::printf("%-8s %10.1fms %10.1fms %7.2f %6s   (%lld previews of 1200 px, "
                "best of %d)\n",
                "preload", preload.measured, preload.floor, preload.ratio(), "1.1", qlonglong(preloadCount), kRounds);
    std::printf("%-8s %10.1fms %10.1fms %7.2f %6s   (mean of %d changes, worst "
                "%.1f ms; goal < 100 ms)\n",
                "page", page.measured / std::max(changes, 1), page.floor / std::max(changes, 1), page.ratio(), "1.2",
                changes, worstPage);
    std::printf("%-8s %10.1fms %10.1fms %7.2f %6s   (per page, %d pages, sheet "
                "%d x %d px)\n",
                "print", print.measured, print.floor, print.ratio(), "1.3", printed, sheet.width(), sheet.height());
    std::printf("peak RSS (first round): preload %ld kB, loader floor after it %ld kB; at the end %ld kB\n", preloadRSS,
                floorRSS, peakmemory::peakRSSkB());
    const bool met =
        preload.ratio() <= 1.1 && changes > 0 && page.ratio() <= 1.2 && worstPage < 100 && print.ratio() <= 1.3;
    std::printf("goals %s\n", met ? "met" : "missed");
    return benchcheck::goalStatus(met);
}
