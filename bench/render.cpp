// How long the renderer takes for the pages of a photo book in large-preview
// mode, against the floor of drawing the same previews alone.
//   render - BRRenderer::imageOfDesign of each page of a 24-page book of the
//            demo photo book product, 1200 points wide, large preview;
//   floor  - the same 1200-pixel previews drawn into the same rectangles of
//            an equal image, nothing else.
// Every frame holds a generated photo whose 1200-pixel preview is loaded first.
// Then the same pages again with every picture frame decorated by the demo
// edition's gold frame (shadow, nine-slice overlay, photo area), each
// preview made anew, against the same floor.
// Usage: LUMARO_BUNDLE=build-bench/Lumaro render [pages]   (default 24)

#include "BenchCheck.h"
#include "DemoSoftcoverBook.h"
#include "GeneratedPhoto.h"
#include "PeakMemory.h"
#include "designer/BRBook.h"
#include "designer/BRBookFileService.h"
#include "designer/BRDPageElement.h"
#include "designer/BRDPhotoElement.h"
#include "designer/BRDPictureElement.h"
#include "documents/BRBookManager.h"
#include "images/BRImage.h"
#include "images/BRImagePool.h"
#include "layouts/DecoInventoryController.h"
#include "model/product/BRProduct.h"
#include "model/product/BRProductDesign.h"
#include "model/protocol/LMProductModel.h"
#include "renderer/BRRenderer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr double kWidth = 1200.0;
constexpr int kRuns = 5;

struct Placed
{
    QImage preview;
    QRectF target;
    QRectF source;
};

struct Totals
{
    double renderMs = 0.0;
    double floorMs = 0.0;
};

// Each page rendered in large-preview mode against its previews drawn alone.
Totals timePages(const BRBook &book)
{
    Totals totals;
    std::printf("%5s %10s %10s %7s\n", "page", "render ms", "floor ms", "ratio");
    int index = 0;
    for (const BRDPageElementPtr &page : book.pages()) {
        const QSizeF box(kWidth, std::ceil(kWidth * page->size().height() / page->size().width()));
        // An editing pass (not timed) records where each photo goes.
        BRRenderer layout;
        layout.setPrinting(true);
        layout.imageOfDesign(page, box, nullptr);
        std::vector<Placed> placed;
        for (const BRDPhotoElementPtr &photo : page->allPhotoElements()) {
            if (photo->imagePath().isEmpty())
                continue;
            const QImage preview = BRImagePool::pool()->imageForPath(photo->imagePath())->veryBigImage();
            photo->setDisplayImageSize(QSizeF(preview.size()));
            const QRectF source = photo->isBackgroundImage() ? QRectF(QPointF(0, 0), QSizeF(preview.size()))
                                                             : photo->visibleImageRect();
            placed.push_back({preview, photo->drawingRect(), source});
        }

        // Best of five runs each, so that a busy machine's hiccups count less.
        double pageRender = 1e9;
        double pageFloor = 1e9;
        for (int run = 0; run < kRuns; ++run) {
            BRRenderer renderer;
            renderer.setDrawsLargePreview(true);
            QElapsedTimer timer;
            timer.start();
            const QImage rendered = renderer.imageOfDesign(page, box, nullptr);
            pageRender = std::min(pageRender, timer.nsecsElapsed() / 1e6);

            timer.restart();
            QImage bare(rendered.size(), QImage::Format_ARGB32_Premultiplied);
            bare.fill(Qt::transparent);
            {
                QPainter painter(&bare);
                painter.setRenderHint(QPainter::SmoothPixmapTransform);
                for (const Placed &each : placed)
                    painter.drawImage(each.target, each.preview, each.source);
            }
            pageFloor = std::min(pageFloor, timer.nsecsElapsed() / 1e6);
        }
        totals.renderMs += pageRender;
        totals.floorMs += pageFloor;
        std::printf("%5d %10.2f %10.2f %7.2f\n", index++, pageRender, pageFloor, pageRender / std::max(pageFloor, 1e-3));
    }
    return totals;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const int pageCount = argc > 1 ? std::max(2, QString::fromLocal8Bit(argv[1]).toInt()) : 24;
    QTemporaryDir dir;
    BRBookFileService::setShared(BRBookManager::defaultManager());
    const BRBookPtr book = demosoftcover::bookWithPages(pageCount);
    if (!book) {
        std::fprintf(stderr, "The demo edition's photo book product did not load: set LUMARO_BUNDLE to the built Lumaro folder.\n");
        return 1;
    }
    // Every frame's photo gets a picture of its own, its 1200-pixel preview loaded first.
    int seed = 0;
    for (const BRDPageElementPtr &page : book->pages()) {
        for (const BRDPhotoElementPtr &photo : page->allPhotoElements()) {
            if (!photo->imagePath().isEmpty() || photo->isBackgroundImage())
                continue;
            photo->setImagePath(generatedphoto::generatePhoto(dir.path(), ++seed), true);
        }
        for (const BRDPhotoElementPtr &photo : page->allPhotoElements()) {
            if (!photo->imagePath().isEmpty())
                BRImagePool::pool()->imageForPath(photo->imagePath())->synchron_loadVeryBigImage();
        }
    }
    std::printf("%d pages, %d generated photos, %.0f points wide, large preview\n", int(book->pages().size()), seed, kWidth);
    const long baseline = peakmemory::peakRSSkB();

    const Totals plain = timePages(*book);
    const int pages = int(book->pages().size());
    benchcheck::require(seed > 0, "no frame took a picture");
    benchcheck::requireTime(plain.floorMs, "the floor measured nothing");
    benchcheck::requireTime(plain.renderMs, "the renderer measured nothing");
    const double plainRatio = plain.renderMs / std::max(plain.floorMs, 1e-3);
    std::printf("\nmean per page: render %.2f ms, floor %.2f ms, ratio %.2f (goal: at most 1.5)\n", plain.renderMs / pages,
                plain.floorMs / pages, plainRatio);

    // The same pages with every frame decorated.
    BRDPictureElement::setEffectInventory(DecoInventoryController::sharedController());
    DecoInventoryController::loadDecoEffects();
    const BREffectGroupPtr gold = DecoInventoryController::sharedController()->effectGroupForName(QStringLiteral("gold"));
    if (!gold) {
        std::fprintf(stderr, "The demo edition's decoration inventory did not load.\n");
        return 1;
    }
    int decorated = 0;
    for (const BRDPageElementPtr &page : book->pages()) {
        for (const BRDElementPtr &element : page->childrenWithType(BRDElement::PictureType, true)) {
            auto *frame = dynamic_cast<BRDPictureElement *>(element.get());
            if (frame && !frame->isEmpty()) {
                frame->insertEffect(gold->bestEffectForElementSize(frame->size()), 0);
                ++decorated;
            }
        }
    }
    std::printf("\n%d frames decorated with the gold frame\n", decorated);
    const Totals decoratedTotals = timePages(*book);
    benchcheck::require(decorated > 0, "no frame was decorated");
    benchcheck::requireTime(decoratedTotals.floorMs, "the decorated floor measured nothing");
    const double decoratedRatio = decoratedTotals.renderMs / std::max(decoratedTotals.floorMs, 1e-3);
    std::printf("\nmean per decorated page: render %.2f ms, floor %.2f ms, ratio %.2f (goal: at most 3)\n",
                decoratedTotals.renderMs / pages, decoratedTotals.floorMs / pages, decoratedRatio);
    std::printf("peak resident memory: %ld MB (%ld MB before rendering)\n", peakmemory::peakRSSkB() / 1024, baseline / 1024);
    return benchcheck::goalStatus(plainRatio <= 1.5 && decoratedRatio <= 3);
}
