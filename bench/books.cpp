// What saving and opening photo books costs, against the floors they compare with:
//   save   - a package of N 24-megapixel pictures saved the first time (copies)
//            and again (hard links), against std::filesystem::copy_file of the
//            same files in the same run; and the first save of a process, in
//            processes of their own, against the copies made in the same
//            process under the same conditions (each right after a copy of
//            the same size was deleted), the median of their ratios;
//   layouts - a resource package of 2,000 layouts opened through our layout
//            cache against compiling its layout files.
// Usage: books [picture-count] [--keep]   (default 100 pictures)
// Runs on the demo edition: $LUMARO_BUNDLE, else ../Lumaro beside this program's folder.

#include "BenchCheck.h"
#include "designer/BRBook.h"
#include "designer/BRBookFileService.h"
#include "designer/BRDPageElement.h"
#include "designer/BRDPhotoElement.h"
#include "documents/BRBookManager.h"
#include "documents/BRBookPDFCreator.h"
#include "documents/BookQuickLook.h"
#include "helpers/LMFileFormats.h"
#include "images/BRImagePool.h"
#include "layouts/LMResourceManager.h"
#include "layouts/LazyArray.h"
#include "model/product/BRProduct.h"
#include "model/product/BRProductBookAdapter.h"
#include "model/protocol/LMProductModel.h"
#include "platform/Bundle.h"
#include "support/LayoutCacheWriter.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QFile>
#include <QImage>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>
#include <filesystem>
#include <algorithm>
#include <fstream>
#include <string>

#include <unistd.h>

namespace {

const int kLayoutCount = benchcheck::unlessSmoke(2000, 50);
const int kFirstSaveProcesses = benchcheck::unlessSmoke(5, 1);

long peakRSSkB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6));
    return -1;
}

// One noisy 6000 x 4000 JPEG, written N times with a different tail each, so
// that every file is its own but none costs a fresh encoding.
QStringList generatePictures(const QString &folder, int count)
{
    QImage image(6000, 4000, QImage::Format_RGB32);
    auto *random = QRandomGenerator::global();
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            line[x] = qRgb((x / 7 + y / 5) & 0xff, (x * y / 97) & 0xff, int(random->bounded(256)));
    }
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 90);
    QStringList paths;
    for (int i = 0; i < count; ++i) {
        const QString path = QStringLiteral("%1/photo%2.jpg").arg(folder).arg(i, 4, 10, QLatin1Char('0'));
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(jpeg + QByteArray::number(i));
        paths << path;
    }
    return paths;
}

// A demo book with one picture in each of its first frames, inner pages added as needed.
BRBookPtr demoBook(const QStringList &pictures)
{
    BRBookPtr book = BRBook::bookWithPath(Bundle::main().resourcePath()
                                          + QStringLiteral("/Catalogue/Books/Softcover.tms_pb"), nullptr);
    if (!book)
        return nullptr;
    const BRProductPtr product =
        LMProductModel::sharedModel()->rootProduct()->childForProductIDPath(QStringLiteral("PhotoBooks.Softcover"));
    book->configureWithProduct(BRProductBookAdapter::adapterForProduct(product));
    while (book->photoBookElement()->allPhotoElements().size() < pictures.size())
        book->insertPage(std::dynamic_pointer_cast<BRDPageElement>(book->defaultInnerPage()->copy()),
                         int(book->pages().size()) - 1);
    const QList<BRDPhotoElementPtr> photos = book->photoBookElement()->allPhotoElements();
    for (int i = 0; i < pictures.size(); ++i)
        photos[i]->setImagePath(pictures[i], true);
    return book;
}

double copyFloorMs(const QStringList &pictures, const QString &folder)
{
    QDir().mkpath(folder);
    ::sync();
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < pictures.size(); ++i)
        std::filesystem::copy_file(QFile::encodeName(pictures[i]).constData(),
                                   QFile::encodeName(QStringLiteral("%1/File%2.jpg").arg(folder).arg(i)).constData());
    return timer.nsecsElapsed() / 1e6;
}

double saveMs(BRBook &book, const QString &path, double *previewMs)
{
    book.setIsModified(true);
    // Every part starts with nothing left to write back, so none pays for another's.
    ::sync();
    QElapsedTimer timer;
    timer.start();
    if (qEnvironmentVariableIsSet("BOOKS_BENCH_STEPS"))
        BRBookManager::setSaveStepHookForTests([&timer](const QString &step) {
            std::printf("        %-24s %8.1f ms\n", qPrintable(step), timer.nsecsElapsed() / 1e6);
        });
    // The hook holds this save's timer: a later save (another part's, or one
    // not timed at all) must not print through it once it is gone.
    const auto unhook = qScopeGuard([] { BRBookManager::setSaveStepHookForTests(nullptr); });
    benchcheck::require(book.saveAtPath(path, true, nullptr), "a save failed");
    const double saved = timer.nsecsElapsed() / 1e6;
    // The package's preview follows on a worker; the next part does not share the machine with it.
    bookquicklook::waitUntilWritten();
    *previewMs = std::min(*previewMs, timer.nsecsElapsed() / 1e6 - saved);
    return saved;
}

// Saving again while the last save's preview is being drawn on its worker:
// the save must not wait for the page the worker is on.
double againDuringPreviewMs(BRBook &book, const QString &path)
{
    book.setIsModified(true);
    benchcheck::require(book.saveAtPath(path, true, nullptr), "a save failed");
    // The worker is on the preview's first page.
    QThread::msleep(5);
    book.setIsModified(true);
    QElapsedTimer timer;
    timer.start();
    benchcheck::require(book.saveAtPath(path, true, nullptr), "a save failed");
    const double saved = timer.nsecsElapsed() / 1e6;
    bookquicklook::waitUntilWritten();
    return saved;
}

// A resource package of 2,000 layouts: a page layout file and the automatic layouts.
QString layoutPackage(const QString &folder)
{
    const QString package = folder + QStringLiteral("/Big.tms_pb");
    QDir().mkpath(package);
    const auto file = [](int from, int to) {
        QByteArray xml = "<?xml version=\"1.0\"?>\n<pb_layouts>\n";
        for (int i = from; i < to; ++i) {
            xml += QStringLiteral("<print_def name=\"l%1\" tag=\"%2\" client_h_center=\"105\" client_h_size=\"210\" "
                                  "client_v_center=\"148.5\" client_v_size=\"297\">\n")
                       .arg(i)
                       .arg(1 + i % 2)
                       .toUtf8();
            for (int k = 0; k < 1 + i % 4; ++k)
                xml += QStringLiteral("<picture_def client_h_center=\"%1\" client_h_size=\"%2\" client_v_center=\"%3\" "
                                      "client_v_size=\"60\"></picture_def>\n<label_def client_h_center=\"100\" "
                                      "client_h_size=\"150\" client_v_center=\"280\" client_v_size=\"10\"><font "
                                      "name=\"DejaVu Sans\" size=\"12\"/></label_def>\n")
                           .arg(50 + k * 20)
                           .arg(40 + i % 50)
                           .arg(40 + k * 60)
                           .toUtf8();
            xml += "</print_def>\n";
        }
        return xml + "</pb_layouts>\n";
    };
    auto write = [&](const QString &name, const QByteArray &content) {
        QFile out(package + u'/' + name);
        if (out.open(QIODevice::WriteOnly))
            out.write(content);
    };
    write(LMResourceManager::LayoutsFileName, file(0, 200));
    write(LMResourceManager::QuillLayoutsFileName, file(200, kLayoutCount));
    write(LMResourceManager::FrozenDataFileName,
          layoutcachewriter::fileContent(*LMResourceManager::managerForPath(package, false)));
    return package;
}

// The first save of a process, and the copies it is held to. Whether a copy
// lands in memory the machine has not touched yet decides more than anything
// either does, so both go right after a copy of the same size was deleted
// (which leaves such memory at hand), in the order given. Prints the two
// times for the process that started this one.
int firstSaveOfProcess(const QString &folder, bool floorFirst)
{
    QStringList pictures;
    for (const QString &name : QDir(folder).entryList({QStringLiteral("photo*.jpg")}, QDir::Files, QDir::Name))
        pictures << folder + u'/' + name;
    const BRBookPtr book = demoBook(pictures);
    benchcheck::require(book != nullptr, "the demo edition's book did not open");
    const QString scratch = folder + QStringLiteral("/scratch");
    const QString copies = folder + QStringLiteral("/copies");
    const auto afterDeletingACopy = [&] {
        copyFloorMs(pictures, scratch);
        LMFileFormats::removeFileAtPath(scratch);
    };
    double floor = 0, saved = 0, preview = 1e300;
    for (const bool floorNow : {floorFirst, !floorFirst}) {
        afterDeletingACopy();
        if (floorNow) {
            floor = copyFloorMs(pictures, copies);
            LMFileFormats::removeFileAtPath(copies);
        } else {
            saved = saveMs(*book, folder + QStringLiteral("/First.pbf"), &preview);
            LMFileFormats::removeFileAtPath(folder + QStringLiteral("/First.pbf"));
        }
    }
    std::printf("first-save %f %f\n", floor, saved);
    return 0;
}

// The median of the ratio of the first save to its floor over processes of
// their own, which alternate at going first.
double medianFirstSaveRatio(const QString &folder)
{
    std::vector<double> ratios;
    for (int run = 0; run < kFirstSaveProcesses; ++run) {
        QProcess process;
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(QCoreApplication::applicationFilePath(),
                      {QStringLiteral("--first-save"), folder, run % 2 == 0 ? QStringLiteral("floor") : QStringLiteral("save")});
        benchcheck::require(process.waitForFinished(600000) && process.exitCode() == 0, "a first save's process failed");
        const QList<QByteArray> figures = process.readAllStandardOutput().trimmed().split('\n').last().split(' ');
        benchcheck::require(figures.size() == 3 && figures[0] == "first-save", "a first save's process printed no times");
        const double floor = figures[1].toDouble(), saved = figures[2].toDouble();
        benchcheck::requireTime(floor, "a first save's floor measured nothing");
        benchcheck::requireTime(saved, "a process's first save measured nothing");
        std::printf("      process %d (%s first): floor %8.1f ms, first save %8.1f ms, %.2fx\n", run + 1,
                    run % 2 == 0 ? "floor" : "save", floor, saved, saved / floor);
        ratios.push_back(saved / floor);
    }
    std::sort(ratios.begin(), ratios.end());
    return ratios[ratios.size() / 2];
}

template <typename Work>
double bestOfThree(Work work)
{
    double best = 1e300;
    for (int run = 0; run < 3; ++run) {
        QElapsedTimer timer;
        timer.start();
        work();
        best = std::min(best, timer.nsecsElapsed() / 1e6);
    }
    return best;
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
    const QStringList arguments = app.arguments();
    const int count = arguments.size() > 1 && arguments[1].toInt() > 0 ? arguments[1].toInt() : 100;
    QTemporaryDir work(QDir::currentPath() + QStringLiteral("/books-bench-XXXXXX"));
    work.setAutoRemove(!arguments.contains(QStringLiteral("--keep")));
    BRBookFileService::setShared(BRBookManager::defaultManager());
    if (const qsizetype at = arguments.indexOf(QStringLiteral("--first-save")); at > 0 && at + 2 < arguments.size())
        return firstSaveOfProcess(arguments[at + 1], arguments[at + 2] == QStringLiteral("floor"));

    // Saving.
    std::printf("generating %d pictures of 6000 x 4000 in %s\n", count, qPrintable(work.path()));
    const QStringList pictures = generatePictures(work.path(), count);
    const BRBookPtr book = demoBook(pictures);
    if (!book) {
        std::fprintf(stderr, "the demo edition's book did not open: is %s the built application folder?\n",
                     qPrintable(Bundle::main().bundlePath()));
        return 1;
    }
    // Best of three each, alternating, as other work on the machine shares the disk.
    double floor = 1e300, first = 1e300, second = 1e300, preview = 1e300, duringPreview = 0;
    for (int run = 0; run < 3; ++run) {
        const QString book1 = work.path() + QStringLiteral("/Book%1.pbf").arg(run);
        // The first save and the floor take turns at going first.
        if (run % 2 == 0)
            floor = std::min(floor, copyFloorMs(pictures, work.path() + QStringLiteral("/floor%1").arg(run)));
        first = std::min(first, saveMs(*book, book1, &preview));
        if (run % 2 == 1)
            floor = std::min(floor, copyFloorMs(pictures, work.path() + QStringLiteral("/floor%1").arg(run)));
        second = std::min(second, saveMs(*book, book1, &preview));
        duringPreview = std::max(duringPreview, againDuringPreviewMs(*book, book1));
        // Back to the pictures outside any book, for the next first save.
        const QList<BRDPhotoElementPtr> photos = book->photoBookElement()->allPhotoElements();
        for (int i = 0; i < pictures.size(); ++i)
            photos[i]->setImagePath(pictures[i], false);
        LMFileFormats::removeFileAtPath(book1);
        LMFileFormats::removeFileAtPath(work.path() + QStringLiteral("/floor%1").arg(run));
    }
    benchcheck::requireTime(floor, "the copy floor measured nothing");
    benchcheck::requireTime(first, "the first save measured nothing");
    std::printf("save  copy floor %8.1f ms\n", floor);
    std::printf("      first save %8.1f ms  %.2fx the floor (goal at most 1.2x)\n", first, first / floor);
    std::printf("      again      %8.1f ms  %.3fx the floor (goal under 0.1x)\n", second, second / floor);
    // The bench saves on its main thread, so a save's time is the longest the
    // main thread could be held by it.
    std::printf("      again while the last preview is drawn, slowest %8.1f ms (goal: at most 50 ms)\n",
                duringPreview);
    std::printf("      preview after the save, on a worker %8.1f ms (%.2fx the floor)\n", preview, preview / floor);
    std::printf("      peak memory %ld kB\n", peakRSSkB());
    // The process's very first save also draws the cover's pictures from their
    // files; the saves above find their previews in the image pool.
    std::printf("      the first save of a process, in %d processes:\n", kFirstSaveProcesses);
    const double firstOfProcess = medianFirstSaveRatio(work.path());
    std::printf("      the first save of a process, median %.2fx its floor (goal at most 1.2x)\n", firstOfProcess);
    bool met = first <= 1.2 * floor && firstOfProcess <= 1.2 && second < 0.1 * floor
               && duringPreview <= 50;
    {
        BRBookPDFCreator creator;
        creator.setBook(book.get());
        QElapsedTimer timer;
        timer.start();
        benchcheck::require(creator.savePDFToFile(work.path() + QStringLiteral("/Preview.pdf")),
                            "the quick look PDF was not written");
        const double perPage = timer.nsecsElapsed() / 1e6 / std::max<qsizetype>(1, book->pages().size());
        std::printf("quick look PDF   %lld pages, %.1f ms a page (goal under 1000 ms)\n",
                    static_cast<long long>(book->pages().size()), perPage);
        met = met && perPage < 1000;
        std::printf("      peak memory %ld kB\n", peakRSSkB());
    }

    // Layouts.
    const QString package = layoutPackage(work.path());
    const double compiled = bestOfThree([&] { LMResourceManager::managerForPath(package, false); });
    const double cached = bestOfThree([&] { LMResourceManager::managerForPath(package); });
    benchcheck::requireTime(compiled, "compiling the layouts measured nothing");
    std::printf("layouts %d: compiling %8.1f ms, through the cache %8.1f ms, %.3fx (goal at most 0.25x)\n",
                kLayoutCount, compiled, cached, cached / compiled);
    std::printf("peak memory %ld kB\n", peakRSSkB());
    BRBookFileService::setShared(nullptr);
    return benchcheck::goalStatus(met && cached <= 0.25 * compiled);
}
