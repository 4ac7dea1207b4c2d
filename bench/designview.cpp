// How long one step of dragging a frame takes in the design view, against
// the floor of drawing the whole page once.
//   move   - a frame dragged by its move knob over 200 steps of 3 points;
//   resize - a frame resized by its bottom-right knob over 200 steps of 3 points;
//   each step is the mouse event and the drawing of the area it marked
//   (repaint() of that area), timed together.
//   floor  - one drawing of the whole page into an image of the view's size.
// The view is 1600 × 1000 points on a spread of the demo photo book product
// with 20 filled frames whose 1200-pixel previews are loaded first; the
// alignment guides are on. Goals: no step over 16 ms, the 99th percentile
// at most half the floor (only the old and the new frame areas are drawn).
//   drag over - 300 moves of a dragged picture across the spread in normal
//   mode, each the move event and the drawing of what it marked (the old and
//   the new target's areas when the target changes);
//   drop      - 30 pictures dropped on a free spot of the left side: the drop
//   event (30 frames made and filled) and the drawing of the whole view.
// Goals: no update over 16 ms, the drop under 0.3 s.
// Usage: LUMARO_BUNDLE=build-release/Lumaro taskset -c 0,1 designview

#include "BenchCheck.h"
#include "BenchHome.h"
#include "GeneratedPhoto.h"
#include "PeakMemory.h"
#include "designer/BRDPageElement.h"
#include "designer/BRDPhotoElement.h"
#include "designer/BRDPictureElement.h"
#include "designer/BRDXMLReader.h"
#include "designview/BRDPasteboard.h"
#include "designview/BRDView.h"
#include "helpers/LMAlertPresenter.h"
#include "images/BRImage.h"
#include "images/BRImagePool.h"
#include "model/product/BRProduct.h"
#include "model/product/BRProductDesign.h"
#include "model/protocol/LMProductModel.h"
#include "renderer/BRRenderer.h"

#include <QApplication>
#include <QDragMoveEvent>
#include <QMimeData>
#include <QDir>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

const QSize kViewSize(1600, 1000);
const int kSteps = benchcheck::unlessSmoke(200, 12);
constexpr double kStep = 3.0;
const QString kProduct = QStringLiteral("PhotoBooks.Softcover.A4Landscape24");

// The demo product's inner spread, each side holding a grid of 2 × 5 frames.
BRDElementPtr spreadWithTwentyFrames(const QString &folder)
{
    const BRProductPtr product = LMProductModel::sharedModel()->rootProduct()->childForProductIDPath(kProduct);
    if (!product || !product->design() || !product->design()->element())
        return nullptr;
    const BRDElementPtr spread = product->design()->element()->childAtIndex(1)->copy();
    int seed = 0;
    for (const BRDElementPtr &side : spread->childrenWithType(BRDElement::PrintType, false)) {
        side->removeAllChildrenWithType(BRDElement::PictureType);
        const QSizeF size = side->size();
        const double w = size.width() / 5.0;
        const double h = size.height() / 2.0;
        for (int row = 0; row < 2; ++row) {
            for (int column = 0; column < 5; ++column) {
                const QString xml = QStringLiteral(R"(<picture_def client_h_center="%1" client_v_center="%2" client_h_size="%3" client_v_size="%4"><photo_def><file filename="%5"/></photo_def></picture_def>)")
                                        .arg(w * (column + 0.5)).arg(h * (row + 0.5)).arg(w * 0.8).arg(h * 0.8)
                                        .arg(generatedphoto::generatePhoto(folder, seed++));
                side->addChild(BRDXMLReader::elementWithXMLData(xml.toUtf8(), nullptr));
            }
        }
    }
    spread->createPhotoElements();
    for (const BRDPhotoElementPtr &photo : spread->allPhotoElements()) {
        if (const std::shared_ptr<BRImage> image = BRImagePool::pool()->imageForPath(photo->imagePath()))
            image->synchron_loadVeryBigImage();
    }
    return spread;
}

// The editors' part: the product of the page, none here.
class BenchDelegate : public BRDViewDelegate
{
public:
    QString className() const override { return QStringLiteral("BenchDelegate"); }
    bool answersCurrentProduct() const override { return true; }
};

// A view that remembers every area it marks, so that each step draws just those.
class MarkingView : public BRDView
{
public:
    void setNeedsDisplayInRect(const QRectF &rect) override
    {
        marked += rect.toAlignedRect();
        BRDView::setNeedsDisplayInRect(rect);
    }
    QRegion marked;
};

struct Figures
{
    double worst = 0.0;
    double p99 = 0.0;
    double median = 0.0;
    int drawn = 0; // steps that drew an area
};

struct Step
{
    double ms;
    bool drawn;
};

Figures figuresOf(const std::vector<Step> &steps)
{
    std::vector<double> times;
    Figures figures;
    for (const Step &step : steps) {
        times.push_back(step.ms);
        figures.drawn += step.drawn ? 1 : 0;
    }
    std::sort(times.begin(), times.end());
    const std::size_t index = std::min(times.size() - 1, std::size_t(double(times.size()) * 0.99));
    figures.worst = times.back();
    figures.p99 = times[index];
    figures.median = times[times.size() / 2];
    return figures;
}

// One drag from the point along the path, each step timed with its drawing.
std::vector<Step> timedDrag(MarkingView &view, QPointF from, const std::vector<QPointF> &path)
{
    QMouseEvent press(QEvent::MouseButtonPress, from, view.mapToGlobal(from), Qt::LeftButton, Qt::LeftButton, {});
    QApplication::sendEvent(&view, &press);
    std::vector<Step> steps;
    QPointF point = from;
    QElapsedTimer timer;
    for (const QPointF &step : path) {
        point += step;
        view.marked = QRegion();
        timer.start();
        QMouseEvent move(QEvent::MouseMove, point, view.mapToGlobal(point), Qt::NoButton, Qt::LeftButton, {});
        QApplication::sendEvent(&view, &move);
        const bool drawn = !view.marked.isEmpty();
        view.repaint(view.marked);
        steps.push_back({double(timer.nsecsElapsed()) / 1e6, drawn});
    }
    QMouseEvent release(QEvent::MouseButtonRelease, point, view.mapToGlobal(point), Qt::LeftButton, Qt::NoButton, {});
    QApplication::sendEvent(&view, &release);
    QApplication::processEvents();
    return steps;
}

// 200 steps of 3 points: out along a square and back again.
std::vector<QPointF> squarePath(bool back)
{
    const QPointF directions[] = {{kStep, 0}, {0, kStep}, {-kStep, 0}, {0, -kStep}};
    const QPointF growing[] = {{kStep, kStep}, {-kStep, -kStep}, {kStep, kStep}, {-kStep, -kStep}};
    std::vector<QPointF> path;
    for (int i = 0; i < kSteps; ++i)
        path.push_back(back ? growing[i / (kSteps / 4)] : directions[i / (kSteps / 4)]);
    return path;
}

// The customer agrees to drop many pictures at once.
class AgreeingPresenter : public LMAlertPresenter
{
public:
    LMAlertButton run(const LMAlert &) override { return LMAlertButton::Default; }
};

QMimeData *picturePasteboard(const QStringList &paths)
{
    auto *data = new QMimeData;
    designpasteboard::setPropertyList(*data, designpasteboard::PictureType, QVariant(paths));
    return data;
}

// 300 moves of a dragged picture, back and forth across the spread's middle line.
std::vector<Step> timedDragOver(MarkingView &view, const QMimeData &data)
{
    const double y = kViewSize.height() / 2.0;
    QDragEnterEvent enter(QPoint(10, int(y)), Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(&view, &enter);
    std::vector<Step> steps;
    QElapsedTimer timer;
    for (int i = 0; i < 300; ++i) {
        const int leg = i % 150;
        const double x = 10.0 + (i < 150 ? leg : 150 - leg) * (kViewSize.width() - 20.0) / 150.0;
        const BRDElementPtr before = view.selectedElement();
        timer.start();
        QDragMoveEvent move(QPoint(int(x), int(y)), Qt::CopyAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(&view, &move);
        const bool drawn = view.selectedElement() != before;
        // Draws what the move marked, as the next turn of the event loop would.
        QApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
        steps.push_back({double(timer.nsecsElapsed()) / 1e6, drawn});
    }
    QDragLeaveEvent leave;
    QApplication::sendEvent(&view, &leave);
    return steps;
}

// A point of the side where the pointer finds the side itself.
QPointF freePointOf(MarkingView &view, const BRDElementPtr &side, const BRDElementPtr &root)
{
    const QRectF rect = view.renderer()->drawingRectForElement(*side, root.get(), view);
    const std::optional<QTransform> print = view.manipulator()->printTransform();
    for (double y = rect.top() + 2; y < rect.bottom(); y += 4) {
        for (double x = rect.left() + 2; x < rect.right(); x += 4) {
            const QPointF point = print ? print->map(QPointF(x, y)) : QPointF(x, y);
            if (view.renderer()->elementUnderPoint(point, view) == side)
                return point;
        }
    }
    return rect.topLeft();
}

double floorMs(MarkingView &view)
{
    std::vector<double> runs;
    QImage image(kViewSize, QImage::Format_ARGB32_Premultiplied);
    for (int run = 0; run < 5; ++run) {
        QPainter painter(&image);
        QElapsedTimer timer;
        timer.start();
        view.drawRect(painter, QRectF(QPointF(0, 0), QSizeF(kViewSize)));
        runs.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(runs.begin(), runs.end());
    return runs[runs.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir home;
    benchhome::useHomeIn(home);
    QApplication app(argc, argv);
    const BRDElementPtr spread = spreadWithTwentyFrames(home.path());
    if (!spread) {
        std::fprintf(stderr, "The demo product %s was not found: set LUMARO_BUNDLE\n", qPrintable(kProduct));
        return 1;
    }
    QScrollArea area;
    area.setFrameShape(QFrame::NoFrame);
    area.resize(kViewSize);
    auto *view = new MarkingView;
    BenchDelegate delegate;
    view->setDelegate(&delegate);
    view->resize(kViewSize);
    area.setWidget(view);
    view->setRootElement(spread);
    // The demo edition has no guides of its own: Alt switches them on.
    view->setAlternateKeyDown(true);
    area.show();
    QApplication::processEvents();
    view->repaint();

    const double floor = floorMs(*view);
    const BRDElementPtr frame = spread->childAtIndex(0)->childrenWithType(BRDElement::PictureType, false).at(2);
    view->selectElement(frame);
    view->repaint();
    peakmemory::resetPeakRSS();
    const QRectF rect = view->renderer()->drawingRectForElement(*frame, spread.get(), *view);
    const std::optional<QTransform> print = view->manipulator()->printTransform();
    auto shown = [&](QPointF point) { return print ? print->map(point) : point; };
    const Figures move = figuresOf(timedDrag(*view, shown(rect.topLeft()), squarePath(false)));
    view->repaint();
    const QRectF moved = view->renderer()->drawingRectForElement(*frame, spread.get(), *view);
    const Figures resize = figuresOf(timedDrag(*view, shown(moved.bottomRight()), squarePath(true)));
    const long rss = peakmemory::peakRSSkB();

    // Drags of pictures: normal mode, the pictures already previewed.
    view->setUseQuillet(false);
    QStringList paths;
    for (int seed = 0; seed < 30; ++seed) {
        paths << generatedphoto::generatePhoto(home.path(), seed);
        if (const std::shared_ptr<BRImage> image = BRImagePool::pool()->imageForPath(paths.last()))
            image->synchron_loadVeryBigImage();
    }
    AgreeingPresenter presenter;
    LMAlertPresenter::setShared(&presenter);
    const std::unique_ptr<QMimeData> one(picturePasteboard(paths.mid(0, 1)));
    const Figures over = figuresOf(timedDragOver(*view, *one));
    const BRDElementPtr left = spread->childAtIndex(0);
    left->removeAllChildrenWithType(BRDElement::PictureType);
    view->selectElement(nullptr);
    view->repaint();
    const std::unique_ptr<QMimeData> thirty(picturePasteboard(paths));
    const QPointF spot = freePointOf(*view, left, spread);
    QElapsedTimer dropTimer;
    dropTimer.start();
    QDragEnterEvent enter(spot.toPoint(), Qt::CopyAction, thirty.get(), Qt::LeftButton, {});
    QApplication::sendEvent(view, &enter);
    QDragMoveEvent dragMove(spot.toPoint(), Qt::CopyAction, thirty.get(), Qt::LeftButton, {});
    QApplication::sendEvent(view, &dragMove);
    QDropEvent drop(spot, Qt::CopyAction, thirty.get(), Qt::LeftButton, {});
    QApplication::sendEvent(view, &drop);
    view->repaint();
    const double dropMs = double(dropTimer.nsecsElapsed()) / 1e6;
    const qsizetype made = left->childrenWithType(BRDElement::PictureType, false).size();
    LMAlertPresenter::setShared(nullptr);

    benchcheck::requireTime(floor, "the floor measured nothing");
    benchcheck::require(move.drawn > 0 && resize.drawn > 0, "a drag drew no step");
    benchcheck::require(made == 30, "the drop of 30 pictures did not make 30 frames");
    std::printf("design view, %d × %d, 20 frames, guides on\n", kViewSize.width(), kViewSize.height());
    std::printf("floor (whole page):   %7.2f ms\n", floor);
    for (const auto &[name, figures] : {std::pair{"move:  ", move}, std::pair{"resize:", resize}})
        std::printf("%s worst %6.2f ms, 99th percentile %6.2f ms (%.0f%% of the floor), median %5.2f ms, %d of %d steps drew\n",
                    name, figures.worst, figures.p99, 100.0 * figures.p99 / floor, figures.median, figures.drawn, kSteps);
    std::printf("peak RSS during the drags: %ld MB\n", rss / 1024);
    std::printf("drag over: worst %6.2f ms, 99th percentile %6.2f ms, median %5.2f ms, %d of 300 updates redrew\n",
                over.worst, over.p99, over.median, over.drawn);
    std::printf("drop of 30 pictures: %7.2f ms, %d frames made\n", dropMs, int(made));
    const bool dropMet = over.worst <= 16.0 && dropMs < 300.0 && made == 30;
    std::printf("drop goals (no update over 16 ms, the drop under 0.3 s): %s\n", dropMet ? "met" : "NOT met");
    const bool met = move.worst <= 16.0 && resize.worst <= 16.0 && move.p99 <= floor / 2 && resize.p99 <= floor / 2;
    std::printf("goals (no step over 16 ms, 99th percentile at most half the floor): %s\n", met ? "met" : "NOT met");
    return benchcheck::goalStatus(met && dropMet);
}
