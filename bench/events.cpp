// The events overview of a photo library, the events mode of the grid bench:
//   scrolling - frame times scrolling top to bottom in 60-point steps over an
//               overview of many events (previews drawn in memory), each frame
//               painted into an image; goal: no frame over 16 ms;
//   skimming  - the longest main-thread stall of one mouse movement while
//               skimming an event of 300 generated 24-megapixel JPEGs (each
//               movement asks the loader's workers for the next picture's
//               preview; the cell shows it when it comes), beside the floor: reading and decoding the same preview with
//               the JPEG codec alone; goal: no movement over 100 ms.
// Usage: events [events] [distinct files]   (default 2000 events, 300 files;
//        fewer files are repeated under links, so that 300 paths remain)

#include "BenchCheck.h"
#include "PeakMemory.h"
#include "PhotoLikeJpeg.h"
#include "browser/BRImageViewCell.h"
#include "browser/BRImageViewDataSource.h"
#include "browser/LMIPEventsView.h"
#include "core/BRPreferences.h"
#include "images/BRImage.h"
#include "images/BRImageLoadingSystem.h"
#include "images/LMImageConverter.h"
#include "images/LMImageConverterFactory.h"
#include "images/LMJpegCodec.h"

#include <QApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <numeric>
#include <string>
#include <vector>

namespace {

const int kSkimPictures = benchcheck::unlessSmoke(300, 10);

// Events of the given picture paths; the key picture is an event's first.
class EventsSource : public BRImageViewDataSource, public LMIPEventsViewDataSource
{
public:
    explicit EventsSource(std::vector<QStringList> events) : m_events(std::move(events))
    {
        m_starts.push_back(0);
        for (const QStringList &event : m_events)
            m_starts.push_back(m_starts.back() + unsigned(event.size()));
    }

    unsigned numberOfCellsInImageView(BRImageView *) override { return m_starts.back(); }
    QVariantMap imageViewNeedsImageAtIndex(BRImageView *, int index) override
    {
        return eventsViewNeedsImageAtIndex(nullptr, index, LMIPEventsKeyPictureModifier);
    }
    unsigned numberOfGoupsInImageView(BRImageView *) override { return unsigned(m_events.size()); }
    unsigned numberOfCellsGroupNumber(unsigned group, BRImageView *) override
    {
        return group < m_events.size() ? unsigned(m_events[group].size()) : 0;
    }
    unsigned indexOfGroupNumber(unsigned group, BRImageView *) override
    {
        return m_starts[std::min<std::size_t>(group, m_events.size())];
    }
    unsigned numberOfGroupAtIndex(unsigned index, BRImageView *) override
    {
        return unsigned(std::upper_bound(m_starts.begin(), m_starts.end(), index) - m_starts.begin()) - 1;
    }
    unsigned numberOfCellsInGroupAtIndex(unsigned index, BRImageView *view) override
    {
        return numberOfCellsGroupNumber(numberOfGroupAtIndex(index, view), view);
    }
    QVariantMap imageViewNeedsGroupAtIndex(BRImageView *, unsigned) override { return {}; }
    void prepareImagesForView(BRImageView *) override {}

    QVariantMap eventsViewNeedsImageAtIndex(LMIPEventsView *, int index, int modifier) override
    {
        if (index < 0 || std::size_t(index) >= m_events.size() || m_events[std::size_t(index)].isEmpty())
            return {};
        const QStringList &event = m_events[std::size_t(index)];
        const int n = int(event.size());
        const int m = modifier == LMIPEventsKeyPictureModifier ? 0 : ((modifier % n) + n) % n;
        const QDate first = QDate(2020, 1, 1).addDays(index * 3);
        return {{QStringLiteral("ImagePath"), event.at(m)},
                {QStringLiteral("Date"), first},
                {QStringLiteral("Date2"), first.addDays(2)},
                {QStringLiteral("name"), QStringLiteral("Event %1").arg(index)},
                {QStringLiteral("Keywords"), QStringList{QStringLiteral("%1 images").arg(n)}}};
    }
    bool eventsViewIsFiltered(LMIPEventsView *) override { return false; }

private:
    std::vector<QStringList> m_events;
    std::vector<unsigned> m_starts;
};

// Previews of the overview's pictures in a hue of their own, drawn on the loader's threads.
class MemoryConverter : public LMImageConverter
{
public:
    bool canLoadImage(const BRImage &, int) override { return true; }
    LMImageRepResult imageRepForImage(BRImage &image, int size) override
    {
        const int number = image.path().section(QLatin1Char('/'), -1).section(QLatin1Char('.'), 0, 0).toInt();
        QImage preview(size, size * 2 / 3, QImage::Format_RGB32);
        preview.fill(QColor::fromHsv((number * 41) % 360, 150, 210));
        return {preview, false};
    }
    QString localPathForImage(const BRImage &image) override { return image.path(); }
    BRImageData dataForImage(const BRImage &) override { return {QSizeF(6000, 4000), 5000000}; }
};

struct Figures
{
    double worst = 0;
    double median = 0;
    double p99 = 0;
};

Figures figuresOf(std::vector<double> values)
{
    Figures figures;
    if (values.empty())
        return figures;
    std::sort(values.begin(), values.end());
    figures.worst = values.back();
    figures.median = values[values.size() / 2];
    figures.p99 = values[std::min(values.size() - 1, values.size() * 99 / 100)];
    return figures;
}

QTimer *redrawTimerOf(QWidget &view)
{
    for (QTimer *timer : view.findChildren<QTimer *>())
        if (timer->isSingleShot() && timer->interval() == 250)
            return timer;
    return nullptr;
}

std::vector<double> scrollOverview(QApplication &app, LMIPEventsView &view)
{
    std::vector<double> frames;
    QTimer *redrawTimer = redrawTimerOf(view);
    QImage canvas(view.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    QScrollBar *bar = view.verticalScrollBar();
    view.viewport()->render(&canvas);
    for (int y = 0;; y += 60) {
        bar->setValue(std::min(y, bar->maximum()));
        // The scrolling frame, then the one after the redraw timer has fired.
        for (int pass = 0; pass < 2; ++pass) {
            QElapsedTimer timer;
            timer.start();
            view.viewport()->render(&canvas);
            frames.push_back(timer.nsecsElapsed() / 1e6);
            if (redrawTimer)
                redrawTimer->setInterval(0);
            app.processEvents();
        }
        if (y >= bar->maximum())
            break;
    }
    return frames;
}

void moveMouse(QWidget *viewport, const QPointF &point)
{
    QMouseEvent move(QEvent::MouseMove, point, viewport->mapToGlobal(point), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(viewport, &move);
}

// Movements of one point to the right across the cell, each the event
// handling and the frame after it; at the cell's right edge the mouse jumps
// back to its left edge (that jump is not counted: it steps back to a picture
// already shown).
std::vector<double> skim(LMIPEventsView &view, int movements)
{
    std::vector<double> stalls;
    QImage canvas(view.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    view.viewport()->render(&canvas);
    view.viewport()->render(&canvas);
    const BRImageViewCell *cell = view.objectAtIndex(0);
    const QRectF content = cell ? cell->contentFrame() : QRectF();
    if (content.width() < 4) {
        std::fprintf(stderr, "the event's cell was not drawn\n");
        return stalls;
    }
    const qreal left = content.x() + 1;
    QPointF p(left, content.center().y());
    moveMouse(view.viewport(), p);
    while (int(stalls.size()) < movements) {
        p.rx() += 1;
        if (p.x() >= content.right() - 1) {
            p.setX(left);
            moveMouse(view.viewport(), p);
            view.viewport()->render(&canvas);
            continue;
        }
        QElapsedTimer timer;
        timer.start();
        moveMouse(view.viewport(), p);
        view.viewport()->render(&canvas);
        stalls.push_back(timer.nsecsElapsed() / 1e6);
    }
    return stalls;
}

std::vector<double> decodeFloor(const QStringList &paths)
{
    std::vector<double> times;
    for (const QString &path : paths) {
        QElapsedTimer timer;
        timer.start();
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray data = file.readAll();
        const QImage preview = jpegcodec::decodeScaled(data, QSize(400, 267));
        times.push_back(timer.nsecsElapsed() / 1e6);
        if (preview.isNull())
            std::fprintf(stderr, "could not decode %s\n", qPrintable(path));
    }
    return times;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int eventCount = argc > 1 ? std::max(1, std::stoi(argv[1])) : 2000;
    const int fileCount = argc > 2 ? std::clamp(std::stoi(argv[2]), 1, kSkimPictures) : kSkimPictures;
    MemoryConverter converter;
    LMImageConverterFactory::setCameraConverter(&converter);
    BRPreferences::preferences();

    // Scrolling: events of 1 to 9 pictures.
    std::vector<QStringList> events;
    int number = 0;
    for (int e = 0; e < eventCount; ++e) {
        QStringList paths;
        for (int i = 0; i < 1 + e % 9; ++i)
            paths << QStringLiteral("ica://bench/%1.jpg").arg(number++);
        events.push_back(paths);
    }
    EventsSource overviewSource(events);
    LMIPEventsView overview;
    overview.resize(1200, 800);
    overview.setDataSource(&overviewSource);
    overview.setEventsDataSource(&overviewSource);
    overview.show();
    app.processEvents();
    std::printf("Events overview: %d events, %d pictures, viewport %dx%d\n", eventCount, number,
                overview.viewport()->width(), overview.viewport()->height());
    bool met = true;
    for (float zoom : {15.f, 40.f, 66.f}) {
        overview.setZoomValue(zoom);
        overview.reloadData();
        overview.verticalScrollBar()->setValue(0);
        app.processEvents();
        const std::vector<double> drawn = scrollOverview(app, overview);
        benchcheck::require(!drawn.empty(), "a scroll of the events overview drew no frame");
        const Figures frames = figuresOf(drawn);
        std::printf("  zoom %2.0f: worst frame %6.2f ms  p99 %6.2f ms  median %6.2f ms  (goal: worst <= 16)\n",
                    double(zoom), frames.worst, frames.p99, frames.median);
        met = met && frames.worst <= 16;
    }

    // Skimming one event of 24-megapixel JPEGs.
    QTemporaryDir dir;
    std::printf("Generating %d photo-like %dx%d JPEGs ...\n", fileCount, photolike::kWidth, photolike::kHeight);
    std::fflush(stdout);
    const QStringList files = photolike::generateFiles(dir.path(), fileCount);
    QStringList paths;
    for (int i = 0; i < kSkimPictures; ++i) {
        const QString link = dir.filePath(QStringLiteral("skim%1.jpg").arg(i));
        QFile::link(files.at(i % files.size()), link);
        paths << link;
    }
    // Read once, so that every way reads from memory alike.
    decodeFloor(paths);
    EventsSource skimSource({paths});
    LMIPEventsView skimView;
    skimView.resize(600, 400);
    skimView.setDataSource(&skimSource);
    skimView.setEventsDataSource(&skimSource);
    skimView.setZoomValue(40);
    skimView.show();
    skimView.reloadData();
    // Cells are drawn once the window's first resizes have passed.
    QElapsedTimer settling;
    settling.start();
    const auto laid = [&skimView] {
        const BRImageViewCell *cell = skimView.objectAtIndex(0);
        return cell && !cell->imageFrame().isEmpty();
    };
    while ((skimView.inLiveResize() || settling.elapsed() < 500 || !laid()) && settling.elapsed() < 10000)
        app.processEvents(QEventLoop::AllEvents, 50);
    const Figures stalls = figuresOf(skim(skimView, kSkimPictures));
    // The workers decode the skimmed pictures' previews meanwhile; the floor is measured once they are done.
    QElapsedTimer catchUp;
    catchUp.start();
    BRImageLoadingSystem::sharedLoadingSystem()->waitUntilIdle(600000);
    const qint64 catchUpMs = catchUp.elapsed();
    const Figures floor = figuresOf(decodeFloor(paths));
    benchcheck::require(stalls.worst > 0, "skimming measured nothing");
    benchcheck::requireTime(floor.median, "the decode floor measured nothing");
    std::printf("Skimming %d pictures (%d distinct files), one per movement:\n", kSkimPictures, fileCount);
    std::printf("  stall per movement: worst %7.1f ms  p99 %7.1f ms  median %7.1f ms  (goal: worst <= 100)\n",
                stalls.worst, stalls.p99, stalls.median);
    std::printf("  the loader's workers finished the skimmed previews %lld ms after the last movement\n",
                catchUpMs);
    std::printf("  floor (read + scaled decode to 400): worst %7.1f ms  median %7.1f ms  ratio of medians %5.2f\n",
                floor.worst, floor.median, floor.median > 0 ? stalls.median / floor.median : 0.0);
    std::printf("Peak RSS: %ld MB\n", peakmemory::peakRSSkB() / 1024);
    LMImageConverterFactory::setCameraConverter(nullptr);
    return benchcheck::goalStatus(met && stalls.worst <= 100);
}
