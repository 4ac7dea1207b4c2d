// The prints screen with 1,000 photo-like pictures of 3000 x 2000 pixels in
// the pool, on a catalogue like the demo edition's. It measures, in one run:
// - laying all 1,000 on the 10 x 15 format through
//   addImagesWithAttributesToSelectedProduct, until the prints grid's first
//   paint, against the floor of BRPrintsCartItem::addImage for the same
//   paths plus one reload and paint of a plain BRImageView over the same
//   records;
// - Add Copy with all 1,000 selected, until the grid's next paint;
// - meanwhile, a 5 ms timer records the longest main-thread stall;
// - scrolling the prints grid top to bottom at zoom 0.4 and 1.0, each frame
//   painted, once every preview has come, against the floor of the same
//   visible previews drawn with bare QPainter::drawImage.
// - the index pages of the first 500 prints (with a title), from the index
//   print sheet's OK until its end, against the floor of the same 180-pixel
//   previews drawn into one page-sized QImage per page and encoded by
//   QImageWriter, one page after the other; the longest main-thread stall
//   meanwhile; then a second run cancelled after its first page.
// It prints times, ratios, the worst and 99th-percentile frame, the longest
// stall and the peak resident memory. Goals: laying and Add Copy each under
// 1 s with no main-thread stall over 50 ms, no frame over 16 ms; index pages
// within 1.5x their floor, no stall over 50 ms while they are made, Cancel
// taking effect within one page. The exit status is 2 when a goal is missed.
// Usage: prints [pictures] [distinct files]   (default 1000 20; the
//        pictures beyond the distinct files are hard links to them)

#include "BenchCheck.h"
#include "FrameTiming.h"
#include "GeneratedPhoto.h"
#include "PeakMemory.h"
#include "PrivateEdition.h"
#include "StallWatch.h"
#include "browser/BRImageView.h"
#include "browser/BRImageViewDataSource.h"
#include "core/BRPreferences.h"
#include "images/BRImage.h"
#include "images/BRImagePool.h"
#include "model/cart/BRPrintsCartItem.h"
#include "model/cart/BRShoppingCart.h"
#include "model/printing/BRPrintProduct.h"
#include "model/product/BRProduct.h"
#include "model/product/BRProtocolData.h"
#include "model/protocol/LMProductModel.h"
#include "model/protocol/LMProtocolController.h"
#include "model/protocol/TMSProtocol.h"
#include "prints/BRListTableView.h"
#include "prints/BRPrintsImageView.h"
#include "prints/IndexPrintController.h"
#include "prints/ListDisplayHost.h"
#include "prints/PrintsDisplay.h"

#include <QApplication>
#include <QBuffer>
#include <QImageWriter>
#include <QLineEdit>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImage>
#include <QItemSelectionModel>
#include <QPainter>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

namespace {

class PrintsBenchData : public BRProtocolData
{
public:
    PrintsBenchData(float price, QSizeF millimetres) : m_price(price), m_millimetres(millimetres) {}
    QSizeF pictureSize() const override { return m_millimetres; }
    int dotsPerMm() const override { return 12; }
    float defaultPriceForProduct(const BRProduct *) const override { return m_price; }

private:
    float m_price;
    QSizeF m_millimetres;
};

// Prices prints at the format's price per print and totals the cart, as
// the demo labs do, in cents.
class PrintsBenchProtocol : public TMSProtocol
{
public:
    float calculatedPriceForPrints(const QVariantList &entries, const BRProductPtr &format) override
    {
        const BRProtocolDataPtr data = format ? format->protocolData() : nullptr;
        return data ? float(printentries::countPrints(printentries::fromVariantList(entries))) * data->defaultPrice() * 100.0f
                    : 0.0f;
    }
    std::optional<QVariantMap> calculateCart(BRShoppingCart *cart) override
    {
        qlonglong total = 0;
        for (const BRPrintsCartItemPtr &item : cart->prints()) {
            item->setPrice(calculatedPriceForPrints(printentries::toVariantList(item->imagesToOrder()), item->product()));
            total += qlonglong(item->price());
        }
        const QVariantMap totals{{TMSCartProducts, total}, {TMSCartTotal, total}};
        cart->setPriceInfo(totals);
        return totals;
    }
    std::optional<QStringList> canMixGroup(const QString &group) override
    {
        if (group.isNull())
            return std::nullopt;
        return QStringList{group};
    }
};

// The main window's two panes, as the application controller offers them.
class PrintsBenchHost : public ListDisplayHost
{
public:
    PrintsBenchHost()
    {
        auto *layout = new QHBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        centre = pane();
        right = pane();
        layout->addWidget(centre, 3);
        layout->addWidget(right, 1);
        window.resize(1280, 800);
    }
    QWidget *mainRightView() const override { return right; }
    QWidget *mainCenterView() const override { return centre; }
    void placeViewInPane(QWidget *view, QWidget *target) override
    {
        QLayout *layout = target->layout();
        while (QLayoutItem *item = layout->takeAt(0)) {
            if (item->widget() && item->widget() != view) {
                item->widget()->hide();
                item->widget()->setParent(nullptr);
            }
            delete item;
        }
        layout->addWidget(view);
        view->show();
    }
    QWidget *imageGridView() const override { return nullptr; }
    void showPhotoBookDesigner() override {}
    void showProductDesigner() override {}
    void showCalendarDesigner() override {}
    bool revertProductDesignerViewsForCategoryName(const QString &) override { return true; }
    void showShoppingCart() override {}
    void changeProductCategory(const QString &) override {}
    void openPhotoBook() override {}

    QWidget window;
    QWidget *centre = nullptr;
    QWidget *right = nullptr;

private:
    QWidget *pane()
    {
        auto *widget = new QWidget(&window);
        auto *layout = new QHBoxLayout(widget);
        layout->setContentsMargins(0, 0, 0, 0);
        return widget;
    }
};

// The floor's grid: the same records in one group, no prints of its own.
class PlainRecordsSource : public BRImageViewDataSource
{
public:
    explicit PlainRecordsSource(QVariantList records) : m_records(std::move(records)) {}
    unsigned numberOfCellsInImageView(BRImageView *) override { return unsigned(m_records.size()); }
    QVariantMap imageViewNeedsImageAtIndex(BRImageView *, int index) override { return m_records.value(index).toMap(); }
    unsigned numberOfGoupsInImageView(BRImageView *) override { return 1; }
    unsigned numberOfCellsGroupNumber(unsigned, BRImageView *) override { return unsigned(m_records.size()); }
    unsigned indexOfGroupNumber(unsigned, BRImageView *) override { return 0; }
    unsigned numberOfGroupAtIndex(unsigned, BRImageView *) override { return 0; }
    unsigned numberOfCellsInGroupAtIndex(unsigned, BRImageView *) override { return unsigned(m_records.size()); }
    QVariantMap imageViewNeedsGroupAtIndex(BRImageView *, unsigned) override { return {}; }
    void prepareImagesForView(BRImageView *) override {}

private:
    QVariantList m_records;
};

BRProductPtr printsBenchNode(const BRProductPtr &parent, const QString &id, const QString &name)
{
    const BRProductPtr product = BRProduct::create();
    product->setAttributes({{QStringLiteral("id"), id}, {QStringLiteral("dispname"), name}});
    product->setCategoryName(QStringLiteral("Prints"));
    if (parent)
        parent->addChild(product);
    return product;
}

BRProductPtr printsBenchFormat(const BRProductPtr &parent, const QString &id, float price, QSizeF millimetres)
{
    const BRProductPtr format = printsBenchNode(parent, id, id);
    auto data = std::make_shared<PrintsBenchData>(price, millimetres);
    data->setProduct(format);
    format->setProtocolData(data);
    return format;
}

double elapsedMs(const QElapsedTimer &clock)
{
    return double(clock.nsecsElapsed()) / 1e6;
}

// Runs work from the event loop and returns its time until the widget's
// next paint, the loop turning meanwhile.
double untilPainted(QWidget *widget, const std::function<void()> &work)
{
    QElapsedTimer clock;
    clock.start();
    work();
    widget->repaint();
    return elapsedMs(clock);
}

void waitFor(const std::function<bool()> &done, int timeoutMs)
{
    // The loop sleeps between events as the application's does: spinning
    // would take a core from the workers the screen hands its work to.
    QTimer wake;
    wake.start(5);
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

double percentile(std::vector<double> values, double share)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(share * double(values.size())))];
}

struct ScrollFigures
{
    std::vector<double> frames;
    std::vector<double> floors;
    // The paints the event loop did on its own meanwhile: previews arriving.
    std::vector<double> loopPaints;
    // Of the slowest frame, the main thread's processor time: far below its
    // wall time, the frame waited for a core rather than worked.
    double worstFrameCpuMs = 0;
};

double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// Scrolls the grid top to bottom in 80-point steps, each frame painted, and
// draws the same visible previews with bare QPainter calls for the floor.
ScrollFigures scrollPrintsGrid(BRPrintsImageView *grid, bool withFloor = true)
{
    ScrollFigures figures;
    QScrollBar *bar = grid->verticalScrollBar();
    QImage canvas(grid->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    const double trace = frametiming::traceThresholdMs();
    frametiming::LoopPaints loop(grid->viewport(), figures.loopPaints);
    for (int value = 0;; value += 80) {
        bar->setValue(std::min(value, bar->maximum()));
        loop.active = true;
        QCoreApplication::processEvents();
        loop.active = false;
        const double cpu = threadCpuMs();
        const double ms = frametiming::timeFrame(figures.frames, [&] { grid->viewport()->repaint(); });
        const double cpuMs = threadCpuMs() - cpu;
        if (ms >= frametiming::worst(figures.frames))
            figures.worstFrameCpuMs = cpuMs;
        if (trace >= 0 && ms > trace)
            std::fprintf(stderr, "frame %zu at %d: %.1f ms, %.1f ms on the processor\n", figures.frames.size(), value,
                         ms, cpuMs);
        if (!withFloor) {
            if (value >= bar->maximum())
                break;
            continue;
        }
        // The floor: each visible cell's preview scaled into its rectangle.
        const QRectF visible = grid->visibleRect();
        std::vector<std::pair<QImage, QRectF>> shown;
        for (int index = 0; index < grid->numberOfImages(); ++index) {
            const QRectF cell = grid->cellRectForCellAtIndex(index);
            if (!cell.intersects(visible))
                continue;
            const std::shared_ptr<BRImage> image = grid->imageAtIndex(index);
            for (BRImage::Slot slot : {BRImage::Slot::Mid, BRImage::Slot::Big, BRImage::Slot::Small}) {
                if (image && image->hasImage(slot)) {
                    shown.emplace_back(image->previewForSlot(slot, std::nullopt), cell.translated(-visible.topLeft()));
                    break;
                }
            }
        }
        frametiming::timeFrame(figures.floors, [&] {
            QPainter painter(&canvas);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            for (const auto &[preview, rect] : shown)
                painter.drawImage(rect, preview);
        });
        if (value >= bar->maximum())
            break;
    }
    return figures;
}

// Receives the index pages instead of the prints screen: they are counted
// and removed, not laid.
class IndexBenchDelegate : public LMIndexPrintDelegate
{
public:
    explicit IndexBenchDelegate(BRProductPtr format) : m_format(std::move(format)) {}
    void didCreateIndexPrints(const QVariantList &pages) override
    {
        ++ends;
        delivered += int(pages.size());
        for (const QVariant &page : pages)
            QFile::remove(page.toMap().value(QStringLiteral("ImagePath")).toString());
    }
    BRProductPtr selectedProduct() const override { return m_format; }
    int ends = 0;
    int delivered = 0;

private:
    BRProductPtr m_format;
};

// The floor of the index pages: each page's previews drawn into a white
// page-sized image on an even grid, then encoded as the sheet encodes them.
double indexPagesFloor(const QList<std::shared_ptr<BRImage>> &images, QSizeF page, int perPage, int *pages)
{
    QElapsedTimer clock;
    clock.start();
    const int columns = std::max(1, int(std::ceil(std::sqrt(double(perPage) * page.width() / page.height()))));
    const int rows = std::max(1, (perPage + columns - 1) / columns);
    const QSizeF cell(page.width() / columns, page.height() / rows);
    *pages = 0;
    for (qsizetype start = 0; start < images.size(); start += perPage) {
        QImage sheet(page.toSize(), QImage::Format_RGB32);
        sheet.fill(Qt::white);
        QPainter painter(&sheet);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        for (int i = 0; i < perPage && start + i < images.size(); ++i) {
            const QImage preview = images.at(start + i)->midImage();
            const QRectF frame(QPointF((i % columns) * cell.width(), (i / columns) * cell.height()), cell);
            const QSizeF fitted = QSizeF(preview.size()).scaled(frame.size() * 0.8, Qt::KeepAspectRatio);
            painter.drawImage(QRectF(frame.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted), preview);
        }
        painter.end();
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "jpeg");
        writer.setQuality(IndexPrintController::JpegQuality);
        writer.write(sheet);
        ++*pages;
    }
    return elapsedMs(clock);
}

struct IndexFigures
{
    double pagesMs = 0;
    double floorMs = 0;
    double stallMs = 0;
    int pages = 0;
    int floorPages = 0;
    int pagesAfterCancel = -1;
    bool cancelLaidNothing = false;
};

// The index pages of the first prints of the grid, through the sheet as a
// customer starts it, against their floor; then a run cancelled at its first page.
IndexFigures benchIndexPages(QWidget *window, BRPrintsImageView *grid, const BRProductPtr &format, int count)
{
    IndexFigures figures;
    QList<QVariantMap> records;
    QList<std::shared_ptr<BRImage>> images;
    for (int index = 0; index < std::min(count, grid->numberOfImages()); ++index) {
        records << grid->attributesAtIndex(index);
        images << BRImagePool::pool()->imageForPath(records.last().value(QStringLiteral("ImagePath")).toString());
    }
    // Both start from loaded previews.
    for (const std::shared_ptr<BRImage> &image : std::as_const(images))
        image->midImage();
    waitFor(
        [&] {
            return std::all_of(images.cbegin(), images.cend(), [](const std::shared_ptr<BRImage> &image) {
                return image->hasImage(BRImage::Slot::Mid) || image->failedToLoad();
            });
        },
        300000);
    const LMPrintProductPtr printFormat = BRPrintProduct::forProduct(format);
    const QSizeF page = IndexPrintController::pageSizeForWidth(std::floor(printFormat->sizeInPixel().width()));
    const int perPage = IndexPrintController::picturesPerPageForPageSize(page, true);
    figures.floorMs = indexPagesFloor(images, QSizeF(page.width(), page.height()), perPage, &figures.floorPages);

    IndexPrintController *sheet = IndexPrintController::sharedController();
    IndexBenchDelegate delegate(format);
    sheet->showAsSheet(window, records, &delegate);
    sheet->titleField()->setText(QStringLiteral("Summer at the lake"));
    {
        StallWatch watch;
        QElapsedTimer clock;
        QTimer::singleShot(20, [&] {
            clock.start();
            sheet->okButtonClicked();
        });
        waitFor([&] { return delegate.ends > 0; }, 600000);
        figures.pagesMs = elapsedMs(clock);
        figures.stallMs = watch.longestMs();
    }
    figures.pages = delegate.delivered;

    // Cancel as the first page is written: no further page may follow.
    IndexBenchDelegate cancelled(format);
    sheet->showAsSheet(window, records, &cancelled);
    int written = 0;
    int afterCancel = 0;
    bool cancelSent = false;
    const QMetaObject::Connection connection =
        QObject::connect(sheet, &IndexPrintController::progressed, [&](int pages, int) {
            written = pages;
            if (cancelSent) {
                ++afterCancel;
                return;
            }
            cancelSent = true;
            sheet->cancelButtonClicked();
        });
    sheet->okButtonClicked();
    waitFor([&] { return !sheet->isMakingPages() && !sheet->isVisible(); }, 600000);
    QObject::disconnect(connection);
    figures.pagesAfterCancel = afterCancel;
    figures.cancelLaidNothing = cancelled.delivered == 0 && written >= 1;
    return figures;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int count = argc > 1 ? std::max(1, atoi(argv[1])) : 1000;
    const int distinct = argc > 2 ? std::clamp(atoi(argv[2]), 1, count) : std::min(count, 20);

    // A private home and edition.
    QTemporaryDir home;
    if (!privateedition::useEditionIn(home))
        return 1;
    LMProtocolController::setProtocolFactory([](LMProtocolController::ProtocolKind) -> std::unique_ptr<TMSProtocol> {
        return std::make_unique<PrintsBenchProtocol>();
    });

    // The catalogue: the demo's print formats.
    const BRProductPtr root = printsBenchNode(nullptr, QStringLiteral("root"), QString());
    const BRProductPtr prints = printsBenchNode(root, QStringLiteral("Prints"), QStringLiteral("Prints"));
    // Cut options as the demo's prints have them, so that every cell and index page draws its print.
    prints->setAttribute(QStringLiteral("default_fitting"), QStringLiteral("fill_in"));
    prints->setAttribute(QStringLiteral("fill_in_support"), QStringLiteral("1"));
    prints->setAttribute(QStringLiteral("fit_in_support"), QStringLiteral("1"));
    printsBenchFormat(prints, QStringLiteral("9x13"), 0.15f, QSizeF(89, 127));
    const BRProductPtr tenByFifteen = printsBenchFormat(prints, QStringLiteral("10x15"), 0.19f, QSizeF(102, 152));
    printsBenchFormat(prints, QStringLiteral("10x13"), 0.17f, QSizeF(102, 136));
    printsBenchFormat(prints, QStringLiteral("13x18"), 0.49f, QSizeF(127, 178));
    printsBenchFormat(prints, QStringLiteral("20x30"), 2.49f, QSizeF(203, 305));
    LMProductModel::sharedModel()->setRootProduct(root);
    BRShoppingCart::sharedShoppingCart()->addPrintObject(prints);

    // The pictures, in the pool.
    const QString folder = home.path() + QStringLiteral("/Pictures");
    QDir().mkpath(folder);
    QStringList paths;
    for (int index = 0; index < count; ++index) {
        QString path;
        if (index < distinct) {
            path = generatedphoto::generatePhoto(folder, index);
        } else {
            path = folder + QStringLiteral("/link%1.jpg").arg(index, 4, 10, QLatin1Char('0'));
            if (::link(QFile::encodeName(paths.at(index % distinct)).constData(), QFile::encodeName(path).constData()) != 0)
                path.clear();
        }
        if (path.isEmpty() || !QFileInfo::exists(path)) {
            std::fprintf(stderr, "cannot write picture %d\n", index);
            return 1;
        }
        paths << path;
        BRImagePool::pool()->imageForPath(path);
    }
    QVariantList records;
    for (const QString &path : std::as_const(paths))
        records << QVariantMap{{QStringLiteral("ImagePath"), path}};

    // The floor: the cart item's entries and one plain grid over the records.
    BRPrintsCartItem floorItem;
    floorItem.setProduct(tenByFifteen);
    PlainRecordsSource plainSource(records);
    QWidget plainWindow;
    plainWindow.resize(960, 800);
    auto *plainGrid = new BRImageView(&plainWindow);
    plainGrid->resize(plainWindow.size());
    plainGrid->setDataSource(&plainSource);
    plainWindow.show();
    QCoreApplication::processEvents();
    const double floorMs = untilPainted(plainGrid->viewport(), [&] {
        for (const QString &path : std::as_const(paths))
            floorItem.addImage(path, 1);
        plainGrid->reloadData();
    });
    plainWindow.hide();

    // The screen, the 10 x 15 row selected and its panel open.
    PrintsBenchHost host;
    auto display = std::make_unique<PrintsDisplay>();
    display->setAppController(&host);
    display->awakeFromNib();
    display->showListView();
    display->setProductCategoryIdentifier(QStringLiteral("Prints"));
    host.window.show();
    const int row = int(display->productList().indexOf(tenByFifteen));
    display->tableView()->selectionModel()->setCurrentIndex(display->tableView()->model()->index(row, 0),
                                                            QItemSelectionModel::ClearAndSelect);
    display->syncProductImageView();
    display->showDetailView();
    QCoreApplication::processEvents();
    BRPrintsImageView *grid = display->imageView();
    peakmemory::resetPeakRSS();

    // Laying, then Add Copy, the stall watch running from the event loop.
    // The stall counts until every laid picture's size has come in from the
    // size reader and been taken in on the main thread.
    double layingMs = 0, sizesMs = 0, addCopyMs = 0, layingStall = 0, addCopyStall = 0;
    {
        StallWatch watch;
        QElapsedTimer clock;
        QTimer::singleShot(20, [&] {
            clock.start();
            layingMs = untilPainted(grid->viewport(), [&] { display->addImagesWithAttributesToSelectedProduct(records); });
        });
        waitFor([&] { return layingMs > 0; }, 60000);
        waitFor(
            [&] {
                return std::all_of(paths.cbegin(), paths.cend(), [](const QString &path) {
                    return BRImagePool::pool()->imageForPath(path)->knownImageData().has_value();
                });
            },
            60000);
        for (int turn = 0; turn < 20; ++turn) {
            QCoreApplication::processEvents();
            QThread::msleep(5);
        }
        grid->viewport()->repaint();
        sizesMs = elapsedMs(clock);
        layingStall = watch.longestMs();
    }
    // A customer scrolling at once, the cells made and their previews asked
    // for as they come into view.
    const ScrollFigures cold = scrollPrintsGrid(grid, false);
    benchcheck::require(!cold.frames.empty(), "the first scroll drew no frame");
    const double coldWorst = std::max(frametiming::worst(cold.frames), frametiming::worst(cold.loopPaints));
    std::printf("zoom 1.0 at once after laying (previews coming in):\n");
    frametiming::printRow("frames", cold.frames);
    frametiming::printRow("paints of the loop", cold.loopPaints);
    std::printf("  slowest frame's processor time %.1f ms\n", cold.worstFrameCpuMs);
    grid->verticalScrollBar()->setValue(0);
    {
        grid->selectAll();
        display->imageViewChangedSelection(grid);
        StallWatch watch;
        QTimer::singleShot(20, [&] { addCopyMs = untilPainted(grid->viewport(), [&] { display->addCopy(); }); });
        waitFor([&] { return addCopyMs > 0; }, 60000);
        QCoreApplication::processEvents();
        addCopyStall = watch.longestMs();
    }
    const BRPrintsCartItemPtr item = BRShoppingCart::sharedShoppingCart()->printsCartItemForProduct(tenByFifteen);
    const int laid = item ? int(item->images().size()) : 0;
    const int printCount = item ? printentries::countPrints(item->images()) : 0;
    benchcheck::require(layingMs > 0 && addCopyMs > 0, "laying or Add Copy never painted");
    benchcheck::require(laid >= count, "fewer entries were laid than pictures given");
    benchcheck::requireTime(floorMs, "the floor measured nothing");

    // Scrolling at both ends of the zoom, once the previews of every cell came.
    std::vector<double> worst, p99, floorMedian;
    for (float zoom : {0.4f, 1.0f}) {
        grid->changeZoom(zoom);
        QCoreApplication::processEvents();
        for (int index = 0; index < grid->numberOfImages(); ++index) {
            grid->scrollCellAtIndexToVisible(index);
            grid->viewport()->repaint();
        }
        waitFor(
            [&] {
                QCoreApplication::processEvents();
                for (int index = 0; index < grid->numberOfImages(); ++index) {
                    const std::shared_ptr<BRImage> image = grid->imageAtIndex(index);
                    if (image && !image->hasImage(BRImage::Slot::Mid) && !image->hasImage(BRImage::Slot::Big)
                        && !image->failedToLoad())
                        return false;
                }
                return true;
            },
            120000);
        grid->verticalScrollBar()->setValue(0);
        const ScrollFigures figures = scrollPrintsGrid(grid);
        benchcheck::require(!figures.frames.empty() && !figures.floors.empty(), "a scroll drew no frame");
        worst.push_back(std::max(frametiming::worst(figures.frames), frametiming::worst(figures.loopPaints)));
        p99.push_back(percentile(figures.frames, 0.99));
        floorMedian.push_back(percentile(figures.floors, 0.5));
        std::printf("zoom %.1f: %zu frames, worst %.1f ms, p99 %.1f ms, median %.1f ms; floor median %.1f ms\n",
                    double(zoom), figures.frames.size(), worst.back(), p99.back(), percentile(figures.frames, 0.5),
                    floorMedian.back());
        std::printf("  slowest frame's processor time %.1f ms; %zu paints of the loop, worst %.1f ms\n",
                    figures.worstFrameCpuMs, figures.loopPaints.size(), frametiming::worst(figures.loopPaints));
    }

    const double ratio = layingMs / std::max(floorMs, 0.001);
    std::printf("%d pictures (%d distinct files), %d entries laid, %d prints after Add Copy\n", count, distinct, laid,
                printCount);
    std::printf("laying until the first paint %8.1f ms   longest stall %6.1f ms (goal <= 50)\n", layingMs, layingStall);
    std::printf("every size read and shown after %6.1f ms\n", sizesMs);
    // The floor is made of our own calls, so its ratio is shown, not held to a goal.
    std::printf("floor (addImage + plain grid) %7.1f ms   ratio %.2f\n", floorMs, ratio);
    std::printf("Add Copy of all until painted %7.1f ms   longest stall %6.1f ms (goal <= 50)\n", addCopyMs,
                addCopyStall);
    std::printf("peak resident memory %ld MB\n", peakmemory::peakRSSkB() / 1024);
    const bool framesOk = coldWorst <= 16 && std::all_of(worst.begin(), worst.end(), [](double ms) { return ms <= 16; });

    const IndexFigures index = benchIndexPages(&host.window, grid, tenByFifteen, 500);
    benchcheck::require(index.pages > 0 && index.floorPages > 0, "no index page was made");
    const double indexRatio = index.pagesMs / std::max(index.floorMs, 0.001);
    std::printf("index pages of %d prints: %d pages in %8.1f ms   longest stall %6.1f ms\n",
                std::min(500, grid->numberOfImages()), index.pages, index.pagesMs, index.stallMs);
    std::printf("floor (previews drawn and encoded) %d pages in %7.1f ms   ratio %.2f (goal <= 1.5)\n", index.floorPages,
                index.floorMs, indexRatio);
    std::printf("cancelled at the first page: %d pages after Cancel, %s\n", index.pagesAfterCancel,
                index.cancelLaidNothing ? "none laid" : "PAGES LAID");
    const bool indexOk = index.pages == index.floorPages && indexRatio <= 1.5 && index.stallMs <= 50
                         && index.pagesAfterCancel <= 1 && index.cancelLaidNothing;
    display.reset();
    return benchcheck::goalStatus(layingMs < 1000 && layingStall <= 50 && addCopyMs < 1000 && addCopyStall <= 50
                                  && framesOk && indexOk);
}
