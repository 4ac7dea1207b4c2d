// How fast the image browser's stage sorts, groups and filters a large
// library, against the floors of the same work done bare. Reads the
// generated 100,000-picture iPhoto library (GeneratedLibrary.h) and times,
// best of three:
//   day groups  - the master album grouped by day, against a stable sort of
//                 (date, index) pairs;
//   two albums  - two 50,000-picture albums sharing half, all in one group
//                 (duplicates removed), against a QSet of the paths;
//   text filter - "IMG_4*" over the master album, against the same QSet;
//   every sort  - each criterion both ways, against a stable sort by the same key;
// and the time from a reload of the grid to its first drawn frame.
// Goal: each step within 3x its floor and under 250 ms; the first frame under 500 ms.
// Usage: browser [pictures]

#include "BenchCheck.h"
#include "GeneratedLibrary.h"

#include "browser/BRImageView.h"
#include "browser/LMImageDisplay.h"
#include "browser/LMImageDisplayHost.h"
#include "browser/LMImageSortController.h"
#include "browser/LMSourceListModel.h"
#include "core/BRPreferences.h"
#include "core/BRPrefsKeys.h"
#include "images/LMImageProviderFactory.h"
#include "images/LMiPhotoModel.h"
#include "platform/Bundle.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <QTreeView>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <numeric>
#include <vector>

namespace {

double bestOf(const std::function<void()> &work)
{
    double best = 1e300;
    for (int run = 0; run < 3; ++run) {
        QElapsedTimer clock;
        clock.start();
        work();
        best = std::min(best, clock.nsecsElapsed() / 1e6);
    }
    return best;
}

bool report(const char *step, double ms, double floorMs)
{
    benchcheck::requireTime(ms, step);
    const double ratio = ms / std::max(floorMs, 0.001);
    const bool ok = ratio <= 3 && ms < 250;
    std::printf("%-28s %8.1f ms   floor %7.1f ms   ratio %5.2f   %s\n", step, ms, floorMs, ratio, ok ? "ok" : "MISSED");
    return ok;
}

// The floor of a sort: the keys taken out once and (key, index) pairs sorted
// stably in the same direction, since a stable sort of presorted keys costs
// less one way than the other.
template <typename Key>
double sortFloor(const QVariantList &records, Key key, bool descending = false)
{
    return bestOf([&] {
        std::vector<std::pair<decltype(key(QVariantMap())), qsizetype>> pairs;
        pairs.reserve(records.size());
        for (qsizetype i = 0; i < records.size(); ++i)
            pairs.emplace_back(key(records[i].toMap()), i);
        std::stable_sort(pairs.begin(), pairs.end(), [descending](const auto &a, const auto &b) {
            return descending ? b.first < a.first : a.first < b.first;
        });
    });
}

double pathSetFloor(const QVariantList &records)
{
    return bestOf([&] {
        QSet<QString> paths;
        paths.reserve(records.size());
        for (const QVariant &record : records)
            paths.insert(record.toMap().value(QStringLiteral("ImagePath")).toString());
    });
}

double stageTime(const LMImageGroups &input, int grouping, int criterion, int order,
                 const std::optional<LMImageFilter> &filter = std::nullopt)
{
    return bestOf([&] {
        LMImageSortController stage;
        stage.setImageArrays(input, QVariant());
        stage.setGroupCriteria(grouping);
        stage.setSortCriteria(criterion);
        stage.setSortOrder(order);
        stage.setPredicate(filter);
        stage.finalImageArrays();
    });
}

class BenchHost : public LMImageDisplayHost
{
public:
    void reloadImageViewForNodes(const QList<LMImageNode::Ptr> &, bool) override {}
    void abortLoadingImages() override {}
    void showImageLoadProgress() override {}
    void showNumberOfSelectedImages(int) override {}
    void processImages(const QVariantList &) override {}
    bool showingEvents() const override { return false; }
    BRImageView *browserImageView() const override { return grid; }
    BRImageView *browserEventsView() const override { return nullptr; }
    QWidget *sheetWindow() const override { return nullptr; }
    BRImageView *grid = nullptr;
};

LMImageNode::Ptr masterAlbum(const LMImageNode::Ptr &node)
{
    for (const LMImageNode::Ptr &child : node->children()) {
        if (child->attributeForKey(LMNodeMasterKey).toBool())
            return child;
        if (const LMImageNode::Ptr found = masterAlbum(child))
            return found;
    }
    return nullptr;
}

// The records without their node, so that no album counts as the master album.
QVariantList albumOf(const QVariantList &all, qsizetype from, qsizetype count)
{
    QVariantList album;
    for (qsizetype i = from; i < std::min(all.size(), from + count); ++i) {
        QVariantMap record = all[i].toMap();
        record.remove(QStringLiteral("node"));
        album << record;
    }
    return album;
}

} // namespace

int main(int argc, char **argv)
{
    const int pictures = argc > 1 ? std::max(1000, QByteArray(argv[1]).toInt()) : 100000;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toUtf8());
    qputenv("XDG_CACHE_HOME", (home.path() + "/cache").toUtf8());
    const QString library = home.path() + "/Pictures/iPhoto Library";
    QDir().mkpath(library);
    {
        QFile out(library + "/AlbumData.xml");
        out.open(QIODevice::WriteOnly);
        out.write(generateLibrary(pictures, 2000));
    }
    QApplication app(argc, argv);
    Bundle::setMainBundlePath(QCoreApplication::applicationDirPath() + "/../Lumaro");

    LMiPhotoModel model;
    LMImageProviderFactory::defaultFactory()->registerProviderClass("BenchLibrary", {[&model] { return &model; }, {}});
    BRPreferences::preferences()->setValue(QVariantList{QVariantMap{{"class", "BenchLibrary"}, {"enabled", true}}},
                                           BRPrefsAvailableProviders);
    BenchHost host;
    LMImageDisplay display(&host);
    display.awakeFromNib();
    // The library is read on a worker once its source starts; the timings begin after it has filled in.
    LMImageNode::Ptr master = masterAlbum(display.rootNode());
    for (bool reading = true; !master && reading;) {
        // Sampled before the events, which may hold the read's last step.
        reading = model.isReading();
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        master = masterAlbum(display.rootNode());
    }
    if (!master) {
        std::printf("the library has no master album\n");
        return 1;
    }
    const QVariantList all = master->images();
    std::printf("browser: %d pictures in the master album\n", int(all.size()));
    benchcheck::require(all.size() == pictures, "the master album holds fewer pictures than the library made");

    bool ok = true;
    auto dateKey = [](const QVariantMap &record) { return record.value("Date").toDateTime().toMSecsSinceEpoch() / 1000; };
    const LMImageGroups masterInput{all};
    ok &= report("master album by day", stageTime(masterInput, 1, 10, 11), sortFloor(all, dateKey));
    const LMImageGroups twoAlbums{albumOf(all, 0, pictures / 2), albumOf(all, pictures / 4, pictures / 2)};
    QVariantList joined = twoAlbums[0] + twoAlbums[1];
    const double setFloor = pathSetFloor(joined);
    ok &= report("two albums, one group", stageTime(twoAlbums, 4, 10, 11), setFloor);
    ok &= report("text filter", stageTime(masterInput, 4, 10, 11, LMImageFilter::textFilter("IMG_4*")), pathSetFloor(all));
    const std::pair<const char *, int> criteria[] = {{"caption", 1}, {"date", 2}, {"rating", 3}, {"first keyword", 4}};
    for (const auto &[name, criterion] : criteria) {
        for (int order : {11, 22}) {
            const bool down = order == 22;
            double floorMs = 0;
            if (criterion == 1 || criterion == 4) {
                const QString key = criterion == 1 ? "Caption" : "Keywords";
                // A copy: clang cannot capture a structured binding.
                const int by = criterion;
                floorMs = sortFloor(all, [key, by](const QVariantMap &record) {
                    return by == 1 ? record.value(key).toString() : record.value(key).toStringList().value(0);
                }, down);
            } else if (criterion == 2) {
                floorMs = sortFloor(all, dateKey, down);
            } else {
                floorMs = sortFloor(all, [](const QVariantMap &record) { return record.value("Rating").toInt(); }, down);
            }
            const QByteArray step = QByteArray("sort by ") + name + (down ? " down" : " up");
            ok &= report(step.constData(), stageTime(masterInput, 4, criterion, order), floorMs);
        }
    }

    // From a reload to the first frame of the grid.
    BRImageView grid;
    grid.resize(1000, 700);
    grid.setDataSource(&display);
    grid.setDelegate(&display);
    host.grid = &grid;
    display.outlineView()->selectionModel()->select(display.outlineModel()->indexForNode(master.get()),
                                                    QItemSelectionModel::ClearAndSelect);
    display.applyGroupingFromTag(LMImageSortController::GroupByDay);
    QElapsedTimer clock;
    clock.start();
    LMImageSortController::sharedController()->setImageArrays(std::nullopt, QVariant());
    grid.reloadData();
    const double reloaded = clock.nsecsElapsed() / 1e6;
    grid.grab();
    const double firstFrame = clock.nsecsElapsed() / 1e6;
    const bool frameOk = firstFrame < 500;
    std::printf("%-28s %8.1f ms   goal  500 ms   %s\n", "reload to first frame", firstFrame, frameOk ? "ok" : "MISSED");
    std::printf("%-28s %8.1f ms\n", "  of which the reload", reloaded);
    // What of it the stage took: the same reload without drawing.
    LMImageSortController::sharedController()->setImageArrays(std::nullopt, QVariant());
    QElapsedTimer stageClock;
    stageClock.start();
    display.prepareImagesForView(nullptr);
    display.numberOfCellsInImageView(nullptr);
    std::printf("%-28s %8.1f ms\n", "  of which collecting, grouping", stageClock.nsecsElapsed() / 1e6);
    display.setHost(nullptr);
    return benchcheck::goalStatus(ok && frameOk);
}
