// The automatic page layout: how long choosing a layout, one live layout
// step of a drag and a whole auto fill take, each against a floor measured
// in the same run.
//   chooser  - bestLayoutForImages for 1 to 20 pictures among 500, 2,000 and
//   5,000 generated layouts (1 to 20 frames, as many of each count), the
//   pictures' sizes known (warm) or read from their files first (cold). Floor:
//   the differences of the same candidates in a plain loop over presorted
//   quotients. Goals (warm): at most 2× the floor, under 2 ms at 5,000.
//   drag     - one automatic-layout update while a picture is dragged over a
//   side of the demo book holding four pictures, the space bar held: the
//   move event (chooser, fit, replace, fill) and the drawing of what it
//   invalidated in the 1600 × 1000 view, with 2,000 layouts. Floor: one
//   drawing of the whole view.
//   Goal: under 16 ms.
//   auto fill - 200 pictures into the demo book from its first inner side,
//   style 1 (2 to 4 a side), 2,000 layouts, the book growing through its
//   variants of 24, 48 and 96 pages; without the wait for previews. Floor:
//   the chooser alone on the same groups. Goals: at most 3× the floor, under
//   1 s, no gap over 100 ms between two progress steps.
// Usage: LUMARO_BUNDLE=build-bench/Lumaro taskset -c 0,1 build-bench/bench/autolayout

#include "BenchCheck.h"
#include "BenchHome.h"
#include "PeakMemory.h"
#include "core/BRPreferences.h"
#include "core/BRPrefsKeys.h"
#include "designer/BRBook.h"
#include "designer/BRBookFileService.h"
#include "designer/BRDPageElement.h"
#include "designer/BRDPhotoElement.h"
#include "designer/BRDXMLReader.h"
#include "designview/BRDPasteboard.h"
#include "designview/BRDView.h"
#include "designview/BRDViewDelegate.h"
#include "designview/LMEventHandler.h"
#include "documents/BRBookManager.h"
#include "images/BRImage.h"
#include "images/BRImagePool.h"
#include "images/LMImageUseTracker.h"
#include "layouts/LMAutoFillController.h"
#include "layouts/LMBookEditorHost.h"
#include "layouts/LMQuilletChoosers.h"
#include "layouts/LazyArray.h"
#include "layouts/QuilletController.h"
#include "layouts/QuilletDesigner.h"
#include "model/product/BRProduct.h"
#include "model/product/BRProductBookAdapter.h"
#include "model/product/BRProtocolData.h"
#include "model/protocol/LMProductModel.h"
#include "platform/Bundle.h"
#include "renderer/BRRenderer.h"

#include <QApplication>
#include <QDragMoveEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QMimeData>
#include <QPaintEvent>
#include <QPainter>
#include <QRandomGenerator>
#include <QScrollArea>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {

const QSize kViewSize(1600, 1000);
const QString kBookProduct = QStringLiteral("PhotoBooks.Softcover");
const int kMaxFrames = benchcheck::unlessSmoke(20, 3);
const int kFillPictures = benchcheck::unlessSmoke(200, 20);

double medianOf(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

double msSince(const QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

// The processor time of the calling thread: on a shared machine a step's
// wall time also holds the time other processes had its core.
double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// How long the calling thread was runnable but had no core (ms), as the
// scheduler counts it: what of a step's wall time is neither this nor its
// processor time, it slept, waiting for another thread.
double threadWaitForCoreMs()
{
    QFile file(QStringLiteral("/proc/thread-self/schedstat"));
    if (!file.open(QIODevice::ReadOnly))
        return 0.0;
    return file.readAll().simplified().split(' ').value(1).toDouble() / 1e6;
}

// count layouts of one side (210 × 297 mm), as many of each frame count
// from 1 to 20, each frame of a shape of its own.
std::shared_ptr<LazyArray> generatedLayouts(int count)
{
    auto layouts = std::make_shared<LazyArray>();
    QRandomGenerator random{quint32(count)};
    for (int i = 0; i < count; ++i) {
        const int frames = 1 + i % kMaxFrames;
        QString xml = QStringLiteral(R"(<print_def client_h_center="105" client_v_center="148.5" client_h_size="210" client_v_size="297" tag="1">)");
        const int columns = int(std::ceil(std::sqrt(double(frames))));
        const int rows = (frames + columns - 1) / columns;
        for (int f = 0; f < frames; ++f) {
            const double cellW = 190.0 / columns;
            const double cellH = 277.0 / rows;
            const double w = cellW * (0.4 + 0.55 * random.generateDouble());
            const double h = cellH * (0.4 + 0.55 * random.generateDouble());
            xml += QStringLiteral(R"(<picture_def client_h_center="%1" client_v_center="%2" client_h_size="%3" client_v_size="%4"><photo_def/></picture_def>)")
                       .arg(10 + cellW * (f % columns + 0.5)).arg(10 + cellH * (f / columns + 0.5)).arg(w).arg(h);
        }
        xml += QStringLiteral("</print_def>");
        layouts->append(BRDXMLReader::elementWithXMLData(xml.toUtf8(), nullptr));
    }
    return layouts;
}

// Small JPEGs of five shapes, so that the chooser has something to tell apart.
QStringList writePictures(const QString &folder, int count)
{
    static const QSize shapes[] = {{600, 400}, {400, 600}, {500, 500}, {800, 400}, {450, 600}};
    QStringList paths;
    for (int i = 0; i < count; ++i) {
        QImage image(shapes[i % 5], QImage::Format_RGB32);
        image.fill(QColor::fromHsv((i * 37) % 360, 180, 200));
        const QString path = folder + QStringLiteral("/picture%1.jpg").arg(i, 3, 10, QLatin1Char('0'));
        image.save(path, "JPEG", 80);
        paths << path;
    }
    return paths;
}

QuilletPictureList picturesOf(const QStringList &paths)
{
    QuilletPictureList pictures;
    for (const QString &path : paths)
        pictures.append(BRImagePool::pool()->imageForPath(path));
    return pictures;
}

// One sample times this many choices in a row: a single choice of few
// pictures lasts a tenth of a microsecond, about what reading the clock costs.
constexpr int kChoicesASample = 64;

// The candidates' sorted frame quotients, one candidate after another in one
// piece of memory: a list a candidate would put each wherever the heap had
// room, and the floor of a few frames would then measure where that was.
struct FlatCandidates
{
    std::vector<float> quotients;
    std::size_t frames = 0;
    std::size_t count() const { return frames ? quotients.size() / frames : 0; }
};

// The floor: the candidates' differences, the smallest kept, over the
// candidates' and the pictures' quotients both sorted beforehand; one
// sample of kChoicesASample of them, in ms a choice.
double floorSample(const FlatCandidates &candidates, const std::vector<float> &sortedPictures)
{
    volatile float sink = 0.0f;
    const std::size_t n = candidates.frames;
    const std::size_t count = candidates.count();
    QElapsedTimer timer;
    timer.start();
    for (int repeat = 0; repeat < kChoicesASample; ++repeat) {
        // Each repeat reads the quotients anew, as a choice would: the
        // compiler must not keep the first result for all of them.
        asm volatile("" ::: "memory");
        float best = 1e30f;
        for (std::size_t c = 0; c < count; ++c) {
            const float *frames = candidates.quotients.data() + c * n;
            float sum = 0.0f;
            for (std::size_t i = 0; i < n; ++i)
                sum += sortedPictures[i] != 0.0f ? std::fabs(sortedPictures[i] - frames[i]) : 0.0f;
            best = std::min(best, sum);
        }
        sink = best;
    }
    (void)sink;
    return msSince(timer) / kChoicesASample;
}

FlatCandidates sortedFramesOf(LazyArray &layouts, int frames)
{
    FlatCandidates candidates;
    candidates.frames = std::size_t(frames);
    for (int i = 0; i < layouts.count(); ++i) {
        const BRDElementPtr layout = layouts.at(i);
        const BRDElementList photos = layout->childrenWithType(BRDElement::PhotoType, true);
        if (photos.size() != frames)
            continue;
        std::vector<float> quotients;
        for (const BRDElementPtr &photo : photos)
            quotients.push_back(float(photo->parent()->size().width() / photo->parent()->size().height()));
        std::sort(quotients.begin(), quotients.end());
        candidates.quotients.insert(candidates.quotients.end(), quotients.begin(), quotients.end());
    }
    return candidates;
}

bool benchChooser(const QStringList &paths)
{
    std::printf("chooser: median of one choice in ms, warm / cold sizes, against the floor\n");
    std::printf("%9s %3s %9s %9s %9s %9s %7s\n", "layouts", "n", "warm", "cold", "floor", "copy", "ratio");
    bool met = true;
    for (int count : benchcheck::smoke() ? std::vector<int>{50} : std::vector<int>{500, 2000, 5000}) {
        const std::shared_ptr<LazyArray> layouts = generatedLayouts(count);
        QuilletController chooser;
        chooser.setLayouts(layouts, QuilletController::layoutValuesOfLayouts(*layouts));
        double worstRatio = 0.0, worstWarm = 0.0;
        for (int n = 1; n <= kMaxFrames; ++n) {
            const QStringList chosen = paths.mid(0, n);
            std::vector<float> quotients;
            for (const QString &path : chosen) {
                const QSizeF size = BRImagePool::pool()->imageForPath(path)->imageData().pixelSize;
                quotients.push_back(float(size.width() / size.height()));
            }
            const int runs = 41;
            // Cold: image objects made anew, whose sizes the choice reads from the files.
            std::vector<double> cold;
            for (int run = 0; run < 5; ++run) {
                BRImagePool::pool()->removeAllImagesForTests();
                QuilletPictureList pictures = picturesOf(chosen);
                int choice = 0;
                QElapsedTimer timer;
                timer.start();
                chooser.bestLayoutForImages(pictures, choice);
                cold.push_back(msSince(timer));
            }
            // Warm: the same pictures chosen for again and again, as the floor
            // loops; the two take turns, so that a slow moment of the machine
            // falls on both.
            const QuilletPictureList same = picturesOf(chosen);
            const FlatCandidates candidates = sortedFramesOf(*layouts, n);
            std::vector<float> sortedQuotients = quotients;
            std::sort(sortedQuotients.begin(), sortedQuotients.end());
            std::vector<double> warm, floors;
            for (int run = 0; run < runs; ++run) {
                // Lists of their own, as the designer and the auto fill hand over.
                std::vector<QuilletPictureList> lists(kChoicesASample, same);
                for (QuilletPictureList &pictures : lists)
                    pictures.detach();
                int choice = 0;
                QElapsedTimer timer;
                timer.start();
                for (QuilletPictureList &pictures : lists)
                    chooser.bestLayoutForImages(pictures, choice);
                warm.push_back(msSince(timer) / kChoicesASample);
                floors.push_back(floorSample(candidates, sortedQuotients));
            }
            const double floor = medianOf(floors);
            // What placing the chosen layout adds: its copy (the choice hands back the stored one).
            std::vector<double> copies;
            for (int run = 0; run < runs; ++run) {
                QElapsedTimer timer;
                timer.start();
                const BRDElementPtr copy = layouts->at(n - 1)->copy();
                copies.push_back(msSince(timer));
            }
            const double w = medianOf(warm);
            std::printf("%9d %3d %9.6f %9.4f %9.6f %9.4f %7.2f\n", count, n, w, medianOf(cold), floor, medianOf(copies),
                        w / std::max(floor, 1e-6));
            worstRatio = std::max(worstRatio, w / std::max(floor, 1e-6));
            worstWarm = std::max(worstWarm, w);
        }
        std::printf("%d layouts: worst warm %.4f ms, worst ratio %.2f\n", count, worstWarm, worstRatio);
        if (count == 5000)
            met = met && worstWarm < 2.0;
        met = met && worstRatio <= 2.0;
    }
    std::printf("chooser goals (at most 2x the floor, under 2 ms at 5,000): %s\n\n", met ? "met" : "NOT met");
    return met;
}

// The book editor's part around the view: the book, its choosers and the
// view's question before pictures forwarded to the designer.
class BenchHost : public LMBookEditorHost, public BRDViewDelegate
{
public:
    BenchHost(const BRBookPtr &book, BRDView *view) : m_book(book), m_view(view), designer(*this)
    {
        m_product = LMProductModel::sharedModel()->rootProduct()->childForProductIDPath(kBookProduct);
        view->setDelegate(this);
    }
    std::shared_ptr<BRBook> book() const override { return m_book; }
    BRDView *bookView() const override { return m_view; }
    BRDElementPtr selectedPrintDef() const override { return m_selected; }
    void selectPrintDef(const BRDElementPtr &side) override { m_selected = side; }
    int indexOfPage() const override { return 1; }
    std::shared_ptr<BRProduct> currentProduct() const override { return m_product; }
    void redisplaySpreadView() override { m_view->setNeedsDisplay(); }
    void redisplayPageList() override {}
    void setOptionsProduct(const std::shared_ptr<BRBookProduct> &) override {}
    LMQuilletChoosers &choosers() override { return m_choosers; }

    QString className() const override { return QStringLiteral("BenchHost"); }
    bool answersSelectedProduct() const override { return true; }
    std::shared_ptr<BRProduct> selectedProduct() const override { return m_product; }
    bool shouldAddImages(BRDView &view, const QStringList &images, QPointF point, const BRDElementPtr &pastedTo,
                         std::optional<QList<BRDPhotoElementPtr>> &photoElements) override
    {
        return designer.designViewShouldAddImages(view, images, point, pastedTo, photoElements);
    }

private:
    BRBookPtr m_book;
    BRDView *m_view;
    BRDElementPtr m_selected;
    std::shared_ptr<BRProduct> m_product;
    LMQuilletChoosers m_choosers;

public:
    QuilletDesigner designer;
};

// The pixels the view draws, from its paint events' regions.
class PaintedArea : public QObject
{
public:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            for (const QRect &rect : static_cast<QPaintEvent *>(event)->region())
                pixels += qint64(rect.width()) * rect.height();
        }
        return QObject::eventFilter(watched, event);
    }
    qint64 pixels = 0;
};

// The space bar, held while the bench says so.
class HeldSpace : public LMKeyboardState
{
public:
    bool isKeyHeld(int key) const override { return held && key == Qt::Key_Space; }
    bool held = false;
};

// The demo book's variants with the page counts the fake lab gives them.
void attachPageCounts()
{
    const BRProductPtr root = LMProductModel::sharedModel()->rootProduct()->childForProductIDPath(kBookProduct);
    for (const BRProductPtr &variant : root ? root->children() : BRProductList()) {
        const QString id = variant->attributes().value(QStringLiteral("id")).toString();
        auto data = std::make_shared<BRProtocolData>();
        data->setParameters({{QStringLiteral("book_pages_max"), id.right(2)}});
        variant->setProtocolData(data);
    }
}

BRBookPtr newDemoBook()
{
    const BRBookPtr book =
        BRBook::bookWithPath(Bundle::main().resourcePath() + QStringLiteral("/Catalogue/Books/Softcover.tms_pb"));
    if (!book)
        return nullptr;
    book->configureWithProduct(BRProductBookAdapter::adapterForProduct(
        LMProductModel::sharedModel()->rootProduct()->childForProductIDPath(kBookProduct)));
    book->enableQuilletOnAllPages(false);
    return book;
}

void feed(LMQuilletChoosers &choosers, const std::shared_ptr<LazyArray> &layouts)
{
    choosers.singlePageController().setLayouts(layouts, QuilletController::layoutValuesOfLayouts(*layouts));
}

bool benchDrag(const QStringList &paths, const std::shared_ptr<LazyArray> &layouts)
{
    const BRBookPtr book = newDemoBook();
    QScrollArea area;
    area.setFrameShape(QFrame::NoFrame);
    area.resize(kViewSize);
    auto *view = new BRDView;
    view->resize(kViewSize);
    area.setWidget(view);
    view->setRootElement(book->pages().at(1));
    BenchHost host(book, view);
    feed(host.choosers(), layouts);
    view->setUseQuillet(true);
    area.show();
    QApplication::processEvents();
    const BRDElementPtr left = book->pages().at(1)->childrenWithType(BRDElement::PrintType, false).first();
    const QRectF rect = view->renderer()->drawingRectForElement(*left, view->rootElement().get(), *view);
    const std::optional<QTransform> print = view->manipulator()->printTransform();
    const QPointF point = print ? print->map(rect.center()) : rect.center();

    // Three pictures laid on the side, a fourth dragged over it.
    auto *three = new QMimeData;
    designpasteboard::setPropertyList(*three, designpasteboard::PictureType, QVariant(paths.mid(0, 3)));
    QDragEnterEvent enter(point.toPoint(), Qt::CopyAction, three, Qt::LeftButton, {});
    QApplication::sendEvent(view, &enter);
    QDragMoveEvent move(point.toPoint(), Qt::CopyAction, three, Qt::LeftButton, {});
    QApplication::sendEvent(view, &move);
    QDropEvent drop(point, Qt::CopyAction, three, Qt::LeftButton, {});
    QApplication::sendEvent(view, &drop);
    view->repaint();

    std::vector<double> floors;
    for (int run = 0; run < 15; ++run) {
        QElapsedTimer timer;
        timer.start();
        view->repaint();
        floors.push_back(msSince(timer));
    }
    HeldSpace space;
    LMEventHandler::sharedEventHandler()->setKeyboardState(&space);
    QMimeData one;
    designpasteboard::setPropertyList(one, designpasteboard::PictureType, QVariant(paths.mid(3, 1)));
    QDragEnterEvent enterOne(point.toPoint(), Qt::CopyAction, &one, Qt::LeftButton, {});
    QApplication::sendEvent(view, &enterOne);
    QDragMoveEvent first(point.toPoint(), Qt::CopyAction, &one, Qt::LeftButton, {});
    QApplication::sendEvent(view, &first);
    view->repaint();
    PaintedArea painted;
    view->installEventFilter(&painted);
    std::vector<double> steps, updates, areas, cpus, waits;
    for (int run = 0; run < 60; ++run) {
        space.held = true;
        const double waitBefore = threadWaitForCoreMs();
        const double cpuBefore = threadCpuMs();
        QElapsedTimer timer;
        timer.start();
        QDragMoveEvent step(point.toPoint() + QPoint(run % 2, 0), Qt::CopyAction, &one, Qt::LeftButton, {});
        QApplication::sendEvent(view, &step);
        updates.push_back(msSince(timer));
        painted.pixels = 0;
        // What the event loop draws next: the parts of the view the step invalidated.
        QCoreApplication::sendPostedEvents(area.window(), QEvent::UpdateRequest);
        steps.push_back(msSince(timer));
        cpus.push_back(threadCpuMs() - cpuBefore);
        waits.push_back(threadWaitForCoreMs() - waitBefore);
        areas.push_back(100.0 * double(painted.pixels) / (kViewSize.width() * kViewSize.height()));
        space.held = false;
    }
    view->removeEventFilter(&painted);
    QDragLeaveEvent leave;
    QApplication::sendEvent(view, &leave);
    LMEventHandler::sharedEventHandler()->setKeyboardState(nullptr);
    delete three;
    benchcheck::require(!steps.empty() && !floors.empty(), "the drag made no step");
    const double worst = *std::max_element(steps.begin(), steps.end());
    std::printf("drag: one layout step with its drawing, %d layouts, %d × %d view\n", layouts->count(),
                kViewSize.width(), kViewSize.height());
    std::vector<double> sorted = steps;
    std::sort(sorted.begin(), sorted.end());
    std::printf("step: median %6.2f ms, 90th percentile %6.2f ms, worst %6.2f ms; the update without its drawing: median %6.2f ms\n",
                medianOf(steps), sorted[sorted.size() * 9 / 10], worst, medianOf(updates));
    std::printf("the main thread's processor time a step: median %6.2f ms, worst %6.2f ms\n", medianOf(cpus),
                *std::max_element(cpus.begin(), cpus.end()));
    const std::size_t worstStep = std::size_t(std::max_element(steps.begin(), steps.end()) - steps.begin());
    std::printf("the worst step: %.2f ms, of it %.2f ms on a core, %.2f ms waiting for a core, %.2f ms asleep\n",
                steps[worstStep], cpus[worstStep], waits[worstStep],
                std::max(0.0, steps[worstStep] - cpus[worstStep] - waits[worstStep]));
    std::printf("drawn a step: median %.0f %% of the view\n", medianOf(areas));
    std::printf("floor (whole view drawn): median %6.2f ms\n", medianOf(floors));
    std::printf("drag goal (under 16 ms): %s\n\n", worst < 16.0 ? "met" : "NOT met");
    return worst < 16.0;
}

// A source of draws that a second run repeats.
LMAutoFillController::RandomSource seededDraws()
{
    auto generator = std::make_shared<QRandomGenerator>(2024u);
    return [generator] { return int(generator->generate() & 0x7FFFFFFF); };
}

// The browser's part in a fill: the pictures it would hand over.
class BenchPictureSource : public LMAutoFillPictureSource
{
public:
    explicit BenchPictureSource(QList<std::shared_ptr<BRImage>> images) : m_images(std::move(images))
    {
        LMAutoFillPictureSource::setShared(this);
    }
    ~BenchPictureSource() override { LMAutoFillPictureSource::setShared(nullptr); }
    QList<std::shared_ptr<BRImage>> picturesForAutoFill() const override { return m_images; }

private:
    QList<std::shared_ptr<BRImage>> m_images;
};

bool benchAutoFill(const QStringList &paths, const std::shared_ptr<LazyArray> &layouts)
{
    const BRBookPtr book = newDemoBook();
    BRDView view;
    view.resize(kViewSize);
    view.setRootElement(book->pages().at(1));
    BenchHost host(book, &view);
    feed(host.choosers(), layouts);
    BRPreferences::preferences()->setValue(true, BRPrefsDesignerViewUsesQuillet);
    QList<std::shared_ptr<BRImage>> images;
    for (const QString &path : paths.mid(0, kFillPictures))
        images << BRImagePool::pool()->imageForPath(path);
    const BenchPictureSource source(images);
    const BRDElementPtr first = book->pages().at(1)->childrenWithType(BRDElement::PrintType, false).first();
    const int pagesBefore = int(book->pages().size());

    // The groups as the fill draws them, and the chooser alone on them.
    LMAutoFillController groups;
    groups.setRandomSource(seededDraws());
    const QVariantMap options{{LMAutoFillController::AlgorithmAttributeName, LMAutoFillController::RandomAlgorithm}};
    const LMAutoFillController::Groups drawn = groups.LM_imagesForPagesFromStaples({Staple{images}}, 2, 4, options);
    QElapsedTimer floorTimer;
    floorTimer.start();
    for (const auto &group : drawn) {
        QuilletPictureList pictures(group.cbegin(), group.cend());
        int choice = 0;
        host.choosers().singlePageController().bestLayoutForImages(pictures, choice);
    }
    const double floor = msSince(floorTimer);

    // The fill itself, its sheet answered at once and the fill's steps run
    // as OK runs them, but without the wait for previews afterwards.
    LMAutoFillController fill;
    fill.setRandomSource(seededDraws());
    fill.setSheetRunner([](LMAutoFillController &, bool) { return false; });
    host.selectPrintDef(first);
    fill.autoFillPhotoBookWithBookDisplay(host);
    fill.setArrangeType(1);
    fill.setReplaceExistingPhotos(true);
    int steps = 0;
    double longestGap = 0.0;
    QElapsedTimer gap;
    QObject::connect(&fill, &LMAutoFillController::groupFilled, [&] {
        longestGap = std::max(longestGap, msSince(gap));
        gap.restart();
        ++steps;
    });
    const auto usesOfPictures = [&paths] {
        int uses = 0;
        for (const QString &path : paths.mid(0, kFillPictures))
            uses += LMImageUseTracker::sharedTracker()->allUseCountForKey(path);
        return uses;
    };
    const int usesBefore = usesOfPictures();
    peakmemory::resetPeakRSS();
    QElapsedTimer timer;
    timer.start();
    gap.start();
    fill.LM_photobookAutoFillQuilletEnabled({Staple{images}});
    host.redisplaySpreadView();
    const double wall = msSince(timer);
    longestGap = std::max(longestGap, msSince(gap));
    const long rss = peakmemory::peakRSSkB();
    const int uses = usesOfPictures() - usesBefore;

    benchcheck::requireTime(floor, "the auto fill's floor measured nothing");
    benchcheck::require(uses > 0, "the auto fill placed no picture");
    std::printf("auto fill: %d pictures, style 1, %d layouts\n", int(images.size()), layouts->count());
    std::printf("wall %8.1f ms (without the preview wait); floor (chooser alone on the %d groups) %8.1f ms; ratio %.2f\n",
                wall, int(drawn.size()), floor, wall / std::max(floor, 1e-6));
    std::printf("chooser calls %d, pictures counted by the use tracker %d, unplaced %d, pages %d -> %d\n", steps, uses,
                fill.unplacedPictureCount(), pagesBefore, int(book->pages().size()));
    std::printf("longest gap between progress steps %.1f ms; peak RSS %ld MB\n", longestGap, rss / 1024);
    const bool met = wall <= 3.0 * floor && wall < 1000.0 && longestGap <= 100.0;
    std::printf("auto fill goals (at most 3x the floor, under 1 s, no gap over 100 ms): %s\n", met ? "met" : "NOT met");
    return met;
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir home;
    benchhome::useHomeIn(home);
    QApplication app(argc, argv);
    BRBookFileService::setShared(BRBookManager::defaultManager());
    if (!LMProductModel::sharedModel()->rootProduct()
        || !LMProductModel::sharedModel()->rootProduct()->childForProductIDPath(kBookProduct)) {
        std::fprintf(stderr, "The demo product %s was not found: set LUMARO_BUNDLE\n", qPrintable(kBookProduct));
        return 1;
    }
    attachPageCounts();
    const QStringList paths = writePictures(home.path(), kFillPictures);
    const bool chooserMet = benchChooser(paths);
    const std::shared_ptr<LazyArray> layouts = generatedLayouts(benchcheck::unlessSmoke(2000, 50));
    const bool dragMet = benchDrag(paths, layouts);
    const bool fillMet = benchAutoFill(paths, layouts);
    BRBookFileService::setShared(nullptr);
    return benchcheck::goalStatus(chooserMet && dragMet && fillMet);
}
