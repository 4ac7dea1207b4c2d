// How fast 180-pixel previews come out of 24-megapixel JPEGs, and how much
// memory that takes. Three ways over the same generated files:
//   loader - BRImageLoadingSystem through the image objects (at most two workers);
//   floor  - bare scaled decoding with the JPEG codec alone, one thread;
//   naive  - full decoding plus QImage::scaled, one thread.
// Usage: previews [file-count] [--keep]   (default 200 files)

#include "BenchCheck.h"
#include "PeakMemory.h"
#include "PhotoLikeJpeg.h"
#include "images/BRImage.h"
#include "images/BRImageLoadingSystem.h"
#include "images/BRImagePool.h"
#include "platform/NotificationCenter.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QTemporaryDir>
#include <QTimer>

#include <turbojpeg.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

using peakmemory::peakRSSkB;
using peakmemory::resetPeakRSS;
using photolike::generateFiles;
using photolike::kHeight;
using photolike::kWidth;

namespace {

// The side is really a width: the loader and naive checks compare only width(), and the floor
// derives its height from it. A portrait file fitted into a 180 x 180 box would come out narrower
// and be reported as wrong.
constexpr int kPreviewSide = 180;

// A file that cannot be opened gives an empty array, not an error. main also calls this just for
// the reading and drops the result.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Loads the 180 previews of paths through the image objects; seconds taken.
double runLoader(const QStringList &paths, int *succeeded, int *mostWorkers)
{
    // Holding the pointers keeps the same image objects for the requests and for the width check
    // after the loop.
    std::vector<std::shared_ptr<BRImage>> images;
    for (const QString &path : paths)
        images.push_back(BRImagePool::pool()->imageForPath(path));
    int done = 0;
    QEventLoop loop;
    QObject context;
    // Failed loads count towards done as well, otherwise one bad file would keep the loop from
    // ending. The success count adds to the caller's total, so main can split the files over two
    // calls.
    NotificationCenter::defaultCenter()->addObserver(&context, BRImageLoadedNotification, [&](const Notification &note) {
        ++done;
        if (note.userInfo.value(QStringLiteral("succeeded")).toBool())
            ++*succeeded;
        if (done == int(paths.size()))
            loop.quit();
    });
    // How many workers the loader actually ran.
    QTimer sampler;
    // The timer fires only while the event loop below runs, so the worker count is a sampled
    // maximum. It is read once more right after the requests, for loads that finish before the
    // first tick.
    QObject::connect(&sampler, &QTimer::timeout, [mostWorkers] {
        *mostWorkers = std::max(*mostWorkers, BRImageLoadingSystem::sharedLoadingSystem()->numberOfThreadsRunning());
    });
    sampler.start(5);
    QElapsedTimer timer;
    timer.start();
    for (const auto &image : images)
        image->midImage();
    *mostWorkers = std::max(*mostWorkers, BRImageLoadingSystem::sharedLoadingSystem()->numberOfThreadsRunning());
    // A quit() before exec() has no effect, so entering the loop after the last notification would
    // wait forever. An empty list skips it too.
    if (done < int(paths.size()))
        loop.exec();
    // The clock is read before the width check, which only prints and leaves the success count
    // alone.
    const double seconds = timer.nsecsElapsed() / 1e9;
    for (const auto &image : images) {
        if (image->midImage().width() != kPreviewSide)
            std::fprintf(stderr, "unexpected preview size for %s\n", qPrintable(image->path()));
    }
    return seconds;
}

// The floor: read the file and decode at the smallest scale factor covering 180.
void decodeAtFloor(const QStringList &paths)
{
    // The handle and the pixel buffer serve all files of one call. Each thread makes its own call,
    // since a decompressor handle must not be used by two threads at once.
    tjhandle handle = tjInitDecompress();
    int count = 0;
    const tjscalingfactor *factors = tjGetScalingFactors(&count);
    std::vector<unsigned char> pixels;
    for (const QString &path : paths) {
        const QByteArray data = readAll(path);
        int width = 0, height = 0, subsampling = 0, colorspace = 0;
        tjDecompressHeader3(handle, reinterpret_cast<const unsigned char *>(data.constData()), data.size(), &width,
                            &height, &subsampling, &colorspace);
        // Multiplying before dividing matters in whole numbers: 180 * 4000 / 6000 is 120, while
        // 180 / 6000 would already be 0.
        const int targetW = kPreviewSide, targetH = kPreviewSide * height / width;
        // Full size is the fallback when no reduced size covers the target. The strict comparison
        // below then keeps the narrowest size that does: a 6000 x 4000 file at 1/8 gives 750 x
        // 500, which covers 180 x 120.
        tjscalingfactor best{1, 1};
        for (int i = 0; i < count; ++i) {
            const int w = TJSCALED(width, factors[i]), h = TJSCALED(height, factors[i]);
            if (w >= targetW && h >= targetH && w < TJSCALED(width, best))
                best = factors[i];
        }
        const int w = TJSCALED(width, best), h = TJSCALED(height, best);
        // Four bytes per pixel, matching TJPF_BGRX and the row length of w * 4 below. The picture
        // stays at this size and is not scaled on to 180, which keeps this a lower bound.
        pixels.resize(size_t(w) * h * 4);
        tjDecompress2(handle, reinterpret_cast<const unsigned char *>(data.constData()), data.size(), pixels.data(), w,
                      w * 4, h, TJPF_BGRX, 0);
    }
    tjDestroy(handle);
}

// The floor on threads threads, each taking every threads-th file; seconds taken.
double runFloor(const QStringList &paths, int threads)
{
    // Files are dealt out in turn: with two threads and five files, one gets 0, 2 and 4, the other
    // 1 and 3. The shares are complete before the clock and the threads start.
    std::vector<QStringList> shares(threads);
    for (int i = 0; i < paths.size(); ++i)
        shares[i % threads].append(paths[i]);
    QElapsedTimer timer;
    timer.start();
    std::vector<std::thread> workers;
    // t is captured by value because the loop goes on changing it. shares may go by reference, as
    // every thread is joined before the function returns.
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([&shares, t] { decodeAtFloor(shares[t]); });
    for (std::thread &worker : workers)
        worker.join();
    return timer.nsecsElapsed() / 1e9;
}

// The naive way: decode at full size, then scale smoothly.
double runNaive(const QStringList &paths)
{
    QElapsedTimer timer;
    timer.start();
    for (const QString &path : paths) {
        // The whole picture is held in memory at four bytes per pixel, about 96 MB for 24
        // megapixels, before it is scaled down.
        const QImage full = QImage::fromData(readAll(path), "JPEG");
        const QImage preview = full.scaled(kPreviewSide, kPreviewSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        if (preview.width() != kPreviewSide)
            std::fprintf(stderr, "naive preview failed for %s\n", qPrintable(path));
    }
    return timer.nsecsElapsed() / 1e9;
}

} // namespace

int main(int argc, char **argv)
{
    // Qt reads the platform when the application object is constructed, so this must come first.
    // It lets the run do without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    int fileCount = 200;
    bool keep = false;
    for (int i = 1; i < argc; ++i) {
        // Anything but --keep is taken as the file count. Text that is no number converts to 0 and
        // is raised to 1.
        const QString arg = QString::fromLocal8Bit(argv[i]);
        if (arg == QLatin1String("--keep"))
            keep = true;
        else
            fileCount = std::max(1, arg.toInt());
    }
    QTemporaryDir dir;
    dir.setAutoRemove(!keep);
    std::printf("Generating %d photo-like %dx%d JPEGs in %s ...\n", fileCount, kWidth, kHeight, qPrintable(dir.path()));
    std::fflush(stdout);
    QElapsedTimer generation;
    generation.start();
    const QStringList paths = generateFiles(dir.path(), fileCount);
    qint64 bytes = 0;
    for (const QString &path : paths)
        bytes += QFileInfo(path).size();
    std::printf("  done in %.1f s, %.1f MB per file on average\n\n", generation.elapsed() / 1000.0,
                bytes / 1e6 / fileCount);

    // Warm the page cache so every way reads from memory alike.
    for (const QString &path : paths)
        readAll(path);

    // Loader, first 50 files, then the rest: the peak after each part shows
    // whether memory grows with the number of files.
    const int firstPart = std::min(50, fileCount);
    int succeeded = 0;
    int mostWorkers = 0;
    // The peak is reset here and read for the last time before the floor and naive runs, so their
    // buffers stay out of the loader's figures.
    resetPeakRSS();
    const long baseline = peakRSSkB();
    double loaderSeconds = runLoader(paths.mid(0, firstPart), &succeeded, &mostWorkers);
    const long peakAfterFirst = peakRSSkB();
    if (fileCount > firstPart)
        loaderSeconds += runLoader(paths.mid(firstPart), &succeeded, &mostWorkers);
    const long peakAfterAll = peakRSSkB();
    // runLoader returns on the last notification, so wait for the workers themselves before the
    // pool is emptied and their limit changed.
    BRImageLoadingSystem::sharedLoadingSystem()->waitUntilIdle(60000);

    // The same files again on fresh image objects, with the loader held to one
    // worker: the second worker's gain.
    BRImagePool::pool()->removeAllImagesForTests();
    BRImageLoadingSystem::sharedLoadingSystem()->setMaximumWorkersForBenchmarks(1);
    int succeededOne = 0;
    int mostWorkersOne = 0;
    const double oneWorkerSeconds = runLoader(paths, &succeededOne, &mostWorkersOne);
    BRImageLoadingSystem::sharedLoadingSystem()->waitUntilIdle(60000);
    BRImageLoadingSystem::sharedLoadingSystem()->setMaximumWorkersForBenchmarks(2);

    constexpr int workers = 2;
    const double floorSeconds = runFloor(paths, 1);
    const double floorWorkersSeconds = runFloor(paths, workers);
    const double naiveSeconds = runNaive(paths);

    // The rates divide the file count by the time, so previews that failed quickly would pass for
    // speed.
    benchcheck::require(succeeded == fileCount, "the loader made fewer previews than there are files");
    benchcheck::require(loaderSeconds > 0 && oneWorkerSeconds > 0 && floorSeconds > 0, "a way measured nothing");
    const double loaderRate = fileCount / loaderSeconds;
    const double floorRate = fileCount / floorSeconds;
    const double floorWorkersRate = fileCount / floorWorkersSeconds;
    const double naiveRate = fileCount / naiveSeconds;
    // Kept on purpose: every image object holds its preview for the run.
    const double previewsKB = fileCount * 180.0 * 135 * 4 / 1024;
    std::printf("180-pixel previews of %d files (%d loaded)\n", fileCount, succeeded);
    // The sampled count can be 0 if the loads end between two readings. At least 1 keeps the
    // division below valid.
    const int ran = std::max(1, mostWorkers);
    std::printf("  loader (%d worker%s ran)  %8.1f files/s  (%.1f per worker)\n", ran, ran == 1 ? "" : "s", loaderRate,
                loaderRate / ran);
    // Both times cover the same files, so their quotient is the speed-up: 10 s with one worker
    // against 5 s gives 2.00.
    const double twoWorkers = oneWorkerSeconds / loaderSeconds;
    std::printf("  loader held to 1 worker  %8.1f files/s  (two workers: %.2fx; goal >= 1.8x on 2 cores)\n",
                fileCount / oneWorkerSeconds, twoWorkers);
    std::printf("  floor  (scaled decode)   %8.1f files/s  (1 thread)\n", floorRate);
    std::printf("  floor  (scaled decode)   %8.1f files/s  (%d threads, %.1f per thread)\n", floorWorkersRate, workers,
                floorWorkersRate / workers);
    std::printf("  naive  (full + scaled)   %8.1f files/s  (1 thread)\n", naiveRate);
    // The floor is taken at the thread count the loader reached, so both share the cores alike.
    // With two workers, a floor of 400 files/s is 200 per thread; a loader at 320 is 160 per
    // worker, and 200 / 160 is just the allowed 1.25.
    const double perWorkerFloor = ran == 1 ? floorRate : floorWorkersRate / workers;
    const double floorToLoader = perWorkerFloor / (loaderRate / ran);
    std::printf("  floor / loader per worker thread: %.2fx  (goal <= 1.25x; against the floor on %d thread%s)\n",
                floorToLoader, ran, ran == 1 ? "" : "s");
    std::printf("  loader / naive:            %.1fx faster\n", loaderRate / naiveRate);
    std::printf("  floor / naive:             %.1fx faster\n", floorRate / naiveRate);
    std::printf("Peak RSS during loading: start %ld kB, after %d files %ld kB, after %d files %ld kB\n", baseline,
                firstPart, peakAfterFirst, fileCount, peakAfterAll);
    // The estimate shrinks with the share of files: 200 previews take about 18984 kB, the first 50
    // a quarter of that, about 4746 kB.
    std::printf("  of which the previews kept by the image objects: about %.0f kB for %d files\n",
                previewsKB * firstPart / fileCount, firstPart);
    std::printf("  and about %.0f kB for %d files\n", previewsKB, fileCount);
    // Only these two ratios decide the goal; the naive rate and the memory figures are just
    // printed.
    return benchcheck::goalStatus(twoWorkers >= 1.8 && floorToLoader <= 1.25);
}
