// What opening a saved photo book in the book editor costs, against a floor
// of the bare calls beneath it:
//   setup  - a 100-page package of the demo product with 200 generated
//            24-megapixel pictures (kept in build-bench/bench/bookeditor
//            between runs), opened through BookDisplay in a 1440 x 900
//            offscreen window;
//   first  - from loadBookAtPath to the first painted spread, and that spread
//            again once its 400 px previews are in;
//   floor  - BRBook::bookWithPath, configureWithProduct and one
//            BRRenderer::imageOfDesign of the same spread at the editor's size.
// Prints each loading step, the figures and the peak RSS; exits with 2 when
// the first painted spread takes more than 1.5 x the floor.
// Usage: LUMARO_BUNDLE=build-bench/Lumaro taskset -c 6,7 bookeditor [distinct files]

#include "BenchHome.h"
#include "DemoSoftcoverBook.h"
#include "PeakMemory.h"
#include "PhotoLikeJpeg.h"
#include "designer/BRBookFileService.h"
#include "designer/BRDPhotoElement.h"
#include "documents/BRBookManager.h"
#include "editors/BRDBookView.h"
#include "editors/BookDisplay.h"
#include "editors/BookDisplayHost.h"
#include "editors/BookDisplayWindow.h"
#include "images/BRImageLoadingSystem.h"
#include "model/product/BRProductBookAdapter.h"
#include "model/protocol/LMProductModel.h"
#include "platform/Bundle.h"
#include "platform/Error.h"
#include "renderer/BRRenderer.h"

#include <QApplication>
#include <QBoxLayout>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <unistd.h>

#include <cstdio>
#include <functional>

namespace
{
constexpr int kPages = 100;
constexpr int kPictures = 200;
const QSize kWindow(1440, 900);

class BenchHost : public BookDisplayHost
{
public:
    BenchHost()
    {
        auto *layout = new QHBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        for (QWidget **pane : {&centre, &right}) {
            *pane = new QWidget(&window);
            new QVBoxLayout(*pane);
            (*pane)->layout()->setContentsMargins(0, 0, 0, 0);
        }
        layout->addWidget(centre, 5);
        layout->addWidget(right, 1);
        window.resize(kWindow);
    }
    QWidget *mainCenterView() const override { return centre; }
    QWidget *mainRightView() const override { return right; }
    bool revertPhotoBookDesignerViews() override { return true; }
    bool revertPhotoBookDesignerViewsToCart() override { return true; }
    bool savePhotoBookWithError(Error *) override { return false; }
    bool savePhotoBookAsWithError(Error *) override { return false; }
    void presentBookError(const Error &error) override
    {
        std::fprintf(stderr, "error: %s\n", qPrintable(error.localizedDescription()));
    }

    QWidget window;
    QWidget *centre = nullptr;
    QWidget *right = nullptr;
};

// Counts the spread editor's paints.
class PaintWatch : public QObject
{
public:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
    int paints = 0;
};

bool spinUntil(const std::function<bool()> &done, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (!done())
            usleep(1000);
    }
    return true;
}

// The package of the benchmark, made once: its pictures are copied into it.
QString cachedPackage(const QString &folder, int distinct)
{
    const QString package = folder + QStringLiteral("/Holiday.tms_pb");
    if (QFileInfo(package).isDir())
        return package;
    const QString pictures = folder + QStringLiteral("/pictures");
    QDir().mkpath(pictures);
    QStringList paths;
    for (int i = 0; i < kPictures; ++i) {
        const QString path = QStringLiteral("%1/photo%2.jpg").arg(pictures).arg(i, 4, 10, QLatin1Char('0'));
        const QString source = QStringLiteral("%1/photo%2.jpg").arg(pictures).arg(i % distinct, 4, 10, QLatin1Char('0'));
        if (!QFileInfo::exists(path)) {
            QFile file(path);
            if (i < distinct) {
                if (file.open(QIODevice::WriteOnly))
                    file.write(photolike::photoLikeJPEG(i));
            } else {
                QFile::copy(source, path);
            }
        }
        paths << path;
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
    return package;
}
} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir home;
    benchhome::useHomeIn(home);
    QApplication app(argc, argv);
    const int distinct = argc > 1 ? std::max(1, atoi(argv[1])) : 20;
    Bundle::setMainBundlePath(qEnvironmentVariable("LUMARO_BUNDLE"));
    BRBookFileService::setShared(BRBookManager::defaultManager());
    BRRenderer::registerDesignServices();
    LMProductModel::sharedModel();

    const QString cache = QFileInfo(qEnvironmentVariable("LUMARO_BUNDLE")).absolutePath() + QStringLiteral("/bench/bookeditor");
    const QString package = cachedPackage(cache, distinct);
    if (package.isEmpty())
        return 1;
    peakmemory::resetPeakRSS();

    // The editor: from the request to the first painted spread.
    BenchHost host;
    BookDisplay display;
    display.setHost(&host);
    display.awakeFromNib();
    host.window.show();
    QCoreApplication::processEvents();
    PaintWatch watch;
    display.views().mDesignView->installEventFilter(&watch);
    bool loaded = false;
    QElapsedTimer clock;
    qint64 finished = 0;
    QObject::connect(&display, &BookDisplay::bookLoaded, [&](bool success) {
        loaded = success;
        finished = clock.elapsed();
        watch.paints = 0;
    });
    clock.start();
    display.loadBookAtPath(package);
    if (!spinUntil([&] { return finished > 0 && watch.paints > 0; }, 120000) || !loaded) {
        std::fprintf(stderr, "the book did not open\n");
        return 1;
    }
    const qint64 firstPaint = clock.elapsed();
    BRImageLoadingSystem::sharedLoadingSystem()->waitUntilIdleForTests(120000);
    QCoreApplication::processEvents();
    display.views().mDesignView->repaint();
    const qint64 withPreviews = clock.elapsed();
    const QSize editorSize = display.views().mDesignView->size();
    const int index = display.indexOfPage();

    // The floor: the same book read, configured and its spread drawn once.
    QElapsedTimer floorClock;
    floorClock.start();
    Error error;
    const BRBookPtr book = BRBook::bookWithPath(package, &error);
    const qint64 read = floorClock.elapsed();
    book->configureWithProduct(book->product());
    const qint64 configured = floorClock.elapsed();
    BRRenderer renderer;
    const QImage spread = renderer.imageOfDesign(book->pageAtIndex(index), QSizeF(editorSize),
                                                 BRProductBookAdapter::productOf(book->product()));
    const qint64 floor = floorClock.elapsed();

    std::printf("bookeditor: %d pages, %d pictures (%d distinct), editor %dx%d\n", int(book->pages().size()),
                kPictures, distinct, editorSize.width(), editorSize.height());
    std::printf("  editor: book loaded and swapped in  %6lld ms\n", static_cast<long long>(finished));
    std::printf("  editor: first painted spread        %6lld ms\n", static_cast<long long>(firstPaint));
    std::printf("  editor: spread with 400 px previews %6lld ms\n", static_cast<long long>(withPreviews));
    std::printf("  floor:  bookWithPath                %6lld ms\n", static_cast<long long>(read));
    std::printf("  floor:  + configureWithProduct      %6lld ms\n", static_cast<long long>(configured));
    std::printf("  floor:  + imageOfDesign (%s)     %6lld ms\n", spread.isNull() ? "null" : "ok", static_cast<long long>(floor));
    const double ratio = floor > 0 ? double(firstPaint) / double(floor) : 0.0;
    std::printf("  first painted spread / floor: %.2f x (goal <= 1.5 x)\n", ratio);
    std::printf("  peak RSS: %ld MB\n", peakmemory::peakRSSkB() / 1024);
    return ratio <= 1.5 ? 0 : 2;
}
