// What a frame of the photo book editor's page list costs, against the floor
// of drawing the same pages by bare renderer calls.
//   scroll - a 100-page book of the demo product with 200 generated pictures
//            (their 400-pixel previews loaded first), the list 260 points
//            wide in a 900-point viewport, scrolled top to bottom in
//            20-point steps, each frame painted into an image;
//   drag   - 60 frames with the page drag's state set, as a drag over the list paints them;
//   floor  - per frame, the visible pages drawn by BRRenderer::renderDesign
//            into the same rectangles.
// Prints the worst and 99th-percentile frame, the ratio to the floor and the
// peak RSS. Goals on 2 cores: no frame over 16 ms, a ratio of at most 1.3.
// Usage: LUMARO_BUNDLE=build-bench/Lumaro taskset -c 6,7 pagelist

#include "BenchCheck.h"
#include "BenchHome.h"
#include "DemoSoftcoverBook.h"
#include "FrameTiming.h"
#include "GeneratedPhoto.h"
#include "PeakMemory.h"
#include "core/BRPreferences.h"
#include "designer/BRBook.h"
#include "designer/BRBookFileService.h"
#include "documents/BRBookManager.h"
#include "designer/BRDPageElement.h"
#include "designer/BRDPhotoElement.h"
#include "editors/BRBookListView.h"
#include "images/BRImage.h"
#include "images/BRImagePool.h"
#include "model/product/BRProduct.h"
#include "model/product/BRProductBookAdapter.h"
#include "model/protocol/LMProductModel.h"
#include "platform/Bundle.h"
#include "renderer/BRRenderer.h"

#include <QApplication>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>

#include <cstdio>
#include <numeric>

namespace {
const int kPages = benchcheck::unlessSmoke(100, 40);
const int kPictures = benchcheck::unlessSmoke(200, 8);
constexpr int kWidth = 260;
constexpr int kViewport = 900;
const int kStep = benchcheck::unlessSmoke(20, 100);
const int kDragFrames = benchcheck::unlessSmoke(60, 4);

BRBookPtr hundredPageBook(const QString &folder)
{
    BRBookPtr book = demosoftcover::bookWithPages(kPages);
    if (!book)
        return nullptr;
    QStringList pictures;
    for (int i = 0; i < kPictures; ++i)
        pictures << generatedphoto::generatePhoto(folder, i);
    const QList<BRDPhotoElementPtr> photos = book->photoBookElement()->allPhotoElements();
    int next = 0;
    for (const BRDPhotoElementPtr &photo : photos) {
        if (photo->isBackgroundImage())
            continue;
        photo->setImagePath(pictures.at(next % kPictures), true);
        if (const std::shared_ptr<BRImage> image = BRImagePool::pool()->imageForPath(photo->imagePath()))
            image->synchron_loadBigImage();
        ++next;
    }
    return book;
}

// One frame of the list at the scroll position: the visible rectangle painted into an image.
void paintListFrame(BRBookListView &list, QImage &canvas, int top)
{
    QPainter painter(&canvas);
    painter.translate(0, -top);
    list.drawRect(painter, QRectF(0, top, kWidth, kViewport));
}

// The same pages by bare renderer calls: the floor of a frame.
void paintFloorFrame(BRRenderer &renderer, BRRendererView &view, const BRBook &book, const BRBookListView &list,
                     QImage &canvas, int top)
{
    QPainter painter(&canvas);
    painter.translate(0, -top);
    const QRectF visible(0, top, kWidth, kViewport);
    const QList<BRDPageElementPtr> pages = book.pages();
    for (int i = 0; i < pages.size(); ++i) {
        if (!list.rectForRow(i).intersects(visible))
            continue;
        const QRectF thumb = list.thumbnailRectForRow(i);
        renderer.calculateScalingFactorForElement(*pages.at(i), &view, thumb);
        renderer.renderDesign(pages.at(i), &view, thumb, visible, painter);
    }
}

class PagelistDelegate : public BRDViewDelegate
{
public:
    QString className() const override { return QStringLiteral("BookDisplay"); }
    bool answersSelectedProduct() const override { return true; }
    std::shared_ptr<BRProduct> selectedProduct() const override { return product; }
    BRProductPtr product;
};

struct PagelistFigures
{
    double worst = 0;
    double p99 = 0;
    double total = 0;
};

PagelistFigures pagelistFiguresOf(const std::vector<double> &frames)
{
    return {frametiming::worst(frames), frametiming::percentile(frames, 0.99),
            std::accumulate(frames.begin(), frames.end(), 0.0)};
}
} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir home;
    benchhome::useHomeIn(home);
    QApplication app(argc, argv);
    BRPreferences::preferences();
    BRBookFileService::setShared(BRBookManager::defaultManager());
    const BRBookPtr book = hundredPageBook(home.path());
    if (!book) {
        std::fprintf(stderr, "The demo photo book was not found: set LUMARO_BUNDLE\n");
        return 1;
    }
    QScrollArea area;
    area.setFrameShape(QFrame::NoFrame);
    area.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area.resize(kWidth, kViewport);
    auto *list = new BRBookListView;
    // The book editor is the list's delegate and names the product.
    PagelistDelegate delegate;
    delegate.product = LMProductModel::sharedModel()->rootProduct()->childForProductIDPath(
        QStringLiteral("PhotoBooks.Softcover"));
    list->setDelegate(&delegate);
    list->resize(kWidth, kViewport);
    area.setWidget(list);
    list->setBook(book);
    list->setNeedsDisplay();
    list->selectPageAtIndex(1);
    area.show();
    QApplication::processEvents();

    BRRenderer floorRenderer;
    floorRenderer.setDrawsPreview(true);
    floorRenderer.setDrawsPrintDefsInPreview(true);
    floorRenderer.setDrawsEmptyBackgroundImages(false);
    floorRenderer.setDrawsQualityIndicator(true);
    floorRenderer.setAntiAliased(false);
    floorRenderer.setDrawsCutAreas(false);
    floorRenderer.setDocumentElementsSize(book->documentElementsSize());
    // The list stands in as the view of the bare calls, so that both draw the same binding images.
    BRRendererView &floorView = *list;
    floorRenderer.setView(&floorView);

    QImage canvas(kWidth, kViewport, QImage::Format_ARGB32_Premultiplied);
    // One untimed pass of each warms the caches both use.
    paintListFrame(*list, canvas, 0);
    paintFloorFrame(floorRenderer, floorView, *book, *list, canvas, 0);
    peakmemory::resetPeakRSS();

    std::vector<double> frames;
    std::vector<double> floorFrames;
    const int bottom = list->height() - kViewport;
    for (int top = 0; top <= bottom; top += kStep) {
        area.verticalScrollBar()->setValue(top);
        // Each frame's pictures are scaled once for whichever draws first: the order alternates.
        const bool listFirst = (top / kStep) % 2 == 0;
        if (listFirst)
            frametiming::timeFrame(frames, [&] { paintListFrame(*list, canvas, top); });
        frametiming::timeFrame(floorFrames,
                               [&] { paintFloorFrame(floorRenderer, floorView, *book, *list, canvas, top); });
        if (!listFirst)
            frametiming::timeFrame(frames, [&] { paintListFrame(*list, canvas, top); });
    }
    const PagelistFigures scroll = pagelistFiguresOf(frames);
    const PagelistFigures scrollFloor = pagelistFiguresOf(floorFrames);

    std::vector<double> dragFrames;
    std::vector<double> dragFloor;
    list->setDraggingPages(true);
    list->setOnlySelectPage(true);
    list->setDrawsInsertMarks(true);
    const int dragTop = bottom / 2;
    area.verticalScrollBar()->setValue(dragTop);
    for (int i = 0; i < kDragFrames; ++i) {
        list->setCurrentMousePoint(QPointF(kWidth / 2.0, dragTop + i * 10.0));
        frametiming::timeFrame(dragFrames, [&] { paintListFrame(*list, canvas, dragTop); });
        frametiming::timeFrame(dragFloor,
                               [&] { paintFloorFrame(floorRenderer, floorView, *book, *list, canvas, dragTop); });
    }
    const PagelistFigures drag = pagelistFiguresOf(dragFrames);
    const PagelistFigures dragFloorFigures = pagelistFiguresOf(dragFloor);
    const long rss = peakmemory::peakRSSkB();

    benchcheck::require(!frames.empty() && !dragFrames.empty(), "the page list drew no frame");
    benchcheck::requireTime(scrollFloor.total, "the scroll's floor measured nothing");
    benchcheck::requireTime(dragFloorFigures.total, "the drag's floor measured nothing");
    std::printf("%-8s %8s %8s %8s %10s %7s\n", "case", "frames", "worst", "p99", "floor p99", "ratio");
    std::printf("%-8s %8zu %6.2fms %6.2fms %8.2fms %7.2f\n", "scroll", frames.size(), scroll.worst, scroll.p99,
                scrollFloor.p99, scroll.total / std::max(scrollFloor.total, 1e-9));
    std::printf("%-8s %8zu %6.2fms %6.2fms %8.2fms %7.2f\n", "drag", dragFrames.size(), drag.worst, drag.p99,
                dragFloorFigures.p99, drag.total / std::max(dragFloorFigures.total, 1e-9));
    std::printf("peak RSS %ld kB\n", rss);
    const bool met = scroll.worst <= frametiming::kBudgetMs && drag.worst <= frametiming::kBudgetMs
        && scroll.total <= 1.3 * scrollFloor.total && drag.total <= 1.3 * dragFloorFigures.total;
    std::printf("goals (no frame over %.0f ms, a ratio of at most 1.3): %s\n", frametiming::kBudgetMs,
                met ? "met" : "missed");
    return benchcheck::goalStatus(met);
}
