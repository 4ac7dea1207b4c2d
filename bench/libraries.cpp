// How long reading a large photo library takes, against a plain reader that
// builds the same records.
// Generates an iPhoto library property list (default 100,000 pictures in
// 2,000 albums) and, each in a process of its own so that each peak memory
// is its own, measures:
//   records  - the floor: a plain reader on one thread, with the standard
//              library's containers: the file parsed with pugixml, the
//              property list into maps and lists, then for every picture of
//              every album and event a record of its nine values keyed by
//              name (as the library read makes them), warm as the read;
//   parse    - reading the file and parsing it into a DOM with pugixml alone,
//              once in a fresh heap (every page first touched, as the
//              library read's own allocations are) and once warm (the second
//              of two parses in one process whose heap keeps its pages);
//   libplist - reading the file and parsing it into libplist's tree alone;
//   library  - the iPhoto source's whole read: property list, node tree and
//              the image records of every node, first in a fresh heap,
//              then warm as the floor;
//   compare  - a change of the library compared on the comparison thread,
//              with the longest stall of the main thread meanwhile.
// Usage: libraries [pictures] [albums] [--keep] [--only records|floor|warmfloor|libplist|library|compare]

#include "BenchCheck.h"
#include "GeneratedLibrary.h"
#include "images/LMiPhotoModel.h"
#include "platform/NotificationCenter.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <plist/plist.h>
#include <pugixml.hpp>

#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <variant>
#include <vector>

namespace {

constexpr int kRuns = 3;

struct Figures
{
    double ms = 0;
    long peakKb = 0;
    double extra = 0; // phase-specific: records made, or the main thread's longest stall
    double fresh = 0; // the library read's first run, in a fresh heap
};

long peakResidentKb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

// Runs the phase in a child process and hands its figures back through a pipe.
Figures inChild(const std::function<Figures()> &phase)
{
    int fds[2];
    benchcheck::require(pipe(fds) == 0, "no pipe to a phase's process");
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        Figures figures = phase();
        figures.peakKb = peakResidentKb();
        (void)!write(fds[1], &figures, sizeof figures);
        _exit(0);
    }
    close(fds[1]);
    Figures figures;
    const ssize_t got = read(fds[0], &figures, sizeof figures);
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    benchcheck::require(got == ssize_t(sizeof figures) && WIFEXITED(status) && WEXITSTATUS(status) == 0,
                        "a phase's process failed before it reported its figures");
    return figures;
}

template <typename F>
double bestOf(F run)
{
    double best = 1e300;
    for (int i = 0; i < kRuns; ++i) {
        QElapsedTimer clock;
        clock.start();
        run();
        best = std::min(best, clock.nsecsElapsed() / 1e6);
    }
    return best;
}

void parseWithPugixml(const QString &file)
{
    const QByteArray bytes = readAll(file);
    pugi::xml_document document;
    document.load_buffer(bytes.constData(), size_t(bytes.size()));
}

// One parse in a fresh process: its time includes first touching every page.
Figures freshFloorPhase(const QString &file)
{
    QElapsedTimer clock;
    clock.start();
    parseWithPugixml(file);
    return {clock.nsecsElapsed() / 1e6, 0, 0};
}

// Large blocks would otherwise go back to the system and come back untouched.
void keepFreedPages()
{
    mallopt(M_MMAP_THRESHOLD, 1 << 30);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
}

// The parse again in a heap that keeps what the first one freed.
Figures warmFloorPhase(const QString &file)
{
    keepFreedPages();
    parseWithPugixml(file);
    return {bestOf([&] { parseWithPugixml(file); }), 0, 0};
}

// The best of a few fresh processes.
Figures bestFreshFloor(const QString &file)
{
    Figures best;
    for (int i = 0; i < kRuns; ++i) {
        const Figures run = inChild([&] { return freshFloorPhase(file); });
        if (i == 0 || run.ms < best.ms)
            best = run;
    }
    return best;
}

// The property list as a plain reader holds it.
struct PlistValue
{
    std::string text;
    double number = 0;
    std::vector<PlistValue> items;
    std::map<std::string, PlistValue> entries;
};

PlistValue plistValue(const pugi::xml_node &node)
{
    PlistValue value;
    const std::string_view type = node.name();
    if (type == "dict") {
        for (pugi::xml_node key = node.child("key"); key; key = key.next_sibling("key"))
            value.entries.emplace(key.child_value(), plistValue(key.next_sibling()));
    } else if (type == "array") {
        for (const pugi::xml_node &item : node.children())
            if (item.type() == pugi::node_element)
                value.items.push_back(plistValue(item));
    } else if (type == "integer" || type == "real") {
        value.number = node.text().as_double();
    } else if (type == "true" || type == "false") {
        value.number = type == "true";
    } else {
        value.text = node.child_value();
    }
    return value;
}

using Record = std::map<std::string, std::variant<std::string, double>>;

// A record of each picture of a list of keys: its nine values by name, the
// keyword numbers turned into their names.
void addRecords(const PlistValue &list, const PlistValue &pictures, const PlistValue &keywords, std::vector<Record> &records)
{
    const auto found = list.entries.find("KeyList");
    if (found == list.entries.end())
        return;
    for (const PlistValue &key : found->second.items) {
        const auto picture = pictures.entries.find(key.text);
        if (picture == pictures.entries.end())
            continue;
        const auto &values = picture->second.entries;
        const auto text = [&](const char *name) {
            const auto value = values.find(name);
            return value == values.end() ? std::string() : value->second.text;
        };
        const auto number = [&](const char *name) {
            const auto value = values.find(name);
            return value == values.end() ? 0.0 : value->second.number;
        };
        std::string names;
        if (const auto words = values.find("Keywords"); words != values.end())
            for (const PlistValue &word : words->second.items)
                if (const auto name = keywords.entries.find(word.text); name != keywords.entries.end())
                    names += (names.empty() ? "" : ", ") + name->second.text;
        records.push_back(Record{{"id", key.text},
                                 {"caption", text("Caption")},
                                 {"comment", text("Comment")},
                                 {"rating", number("Rating")},
                                 {"date", number("DateAsTimerInterval")},
                                 {"modified", number("ModDateAsTimerInterval")},
                                 {"path", text("ImagePath")},
                                 {"thumbnail", text("ThumbPath")},
                                 {"keywords", names}});
    }
}

size_t readRecords(const QString &file)
{
    const QByteArray bytes = readAll(file);
    pugi::xml_document document;
    document.load_buffer(bytes.constData(), size_t(bytes.size()));
    const PlistValue root = plistValue(document.child("plist").first_child());
    const PlistValue none;
    const auto entry = [&](const char *name) -> const PlistValue & {
        const auto found = root.entries.find(name);
        return found == root.entries.end() ? none : found->second;
    };
    std::vector<Record> records;
    for (const char *lists : {"List of Albums", "List of Rolls"})
        for (const PlistValue &list : entry(lists).items)
            addRecords(list, entry("Master Image List"), entry("List of Keywords"), records);
    return records.size();
}

// The records floor in a heap that keeps what the runs before freed, as the
// library read's warm runs; each run is timed up to its last record.
Figures recordsPhase(const QString &file)
{
    keepFreedPages();
    size_t records = 0;
    const double ms = bestOf([&] { records = readRecords(file); });
    return {ms, 0, double(records)};
}

Figures libplistPhase(const QString &file)
{
    return {bestOf([&] {
                const QByteArray bytes = readAll(file);
                plist_t root = nullptr;
                plist_from_xml(bytes.constData(), uint32_t(bytes.size()), &root);
                plist_free(root);
            }),
            0, 0};
}

// The library's property list is read on a worker; the tree is made from it
// on the main thread when first asked for. The main thread sleeps between
// looks, as in the event loop: processEvents with a time limit spins, and took
// a core from the two the read's threads have.
void waitForRead(LMiPhotoModel &model)
{
    while (model.isReading()) {
        QCoreApplication::processEvents();
        QThread::msleep(1);
    }
}

LMImageNode::Ptr rootOf(LMiPhotoModel &model)
{
    const QList<LMImageNode::Ptr> nodes = model.nodes();
    benchcheck::require(!nodes.isEmpty(), "the library was read into no tree");
    return nodes.first();
}

int countRecords(const LMImageNode::Ptr &node)
{
    int records = int(node->images().size());
    for (const LMImageNode::Ptr &child : node->children())
        records += countRecords(child);
    return records;
}

long minorFaults()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// The first run in a fresh heap, as a customer's first read; then the best of
// kRuns in a heap that keeps the pages the runs before freed, as the warm
// floor's. Each run is timed up to its last record: teardown is no part of it.
Figures libraryPhase(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    keepFreedPages();
    Figures figures{1e300, 0, 0, 0};
    for (int run = 0; run <= kRuns; ++run) {
        const long faults = minorFaults();
        QElapsedTimer clock;
        clock.start();
        LMiPhotoModel model;
        model.start();
        waitForRead(model);
        const double read = clock.nsecsElapsed() / 1e6;
        const LMImageNode::Ptr root = rootOf(model);
        const double tree = clock.nsecsElapsed() / 1e6;
        figures.extra = countRecords(root);
        const double all = clock.nsecsElapsed() / 1e6;
        std::printf("library:  run %d (%s): property list %.0f ms, node tree %.0f ms, image records %.0f ms, "
                    "whole %.0f ms, %ld pages first touched\n",
                    run + 1, run == 0 ? "fresh" : "warm", read, tree - read, all - tree, all, minorFaults() - faults);
        std::fflush(stdout);
        if (run == 0)
            figures.fresh = all;
        else
            figures.ms = std::min(figures.ms, all);
        model.stop();
    }
    return figures;
}

Figures comparePhase(int argc, char **argv, const QString &file, const QByteArray &changed)
{
    QGuiApplication app(argc, argv);
    LMiPhotoModel model;
    model.start();
    waitForRead(model);
    rootOf(model);
    QFile out(file);
    out.open(QIODevice::WriteOnly);
    out.write(changed);
    out.close();
    double compareSeconds = 0;
    bool done = false;
    QObject context;
    NotificationCenter::defaultCenter()->addObserver(
        &context, LMProviderNotesChanged,
        [&](const Notification &note) {
            if (!note.userInfo.contains(LMPhotoModelCompareTime))
                return;
            compareSeconds = note.userInfo.value(LMPhotoModelCompareTime).toDouble();
            done = true;
        },
        static_cast<const LMImageProvider *>(&model));
    // The main thread ticks every 5 ms; the longest gap is its longest stall.
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 longestGap = 0;
    QTimer ticker;
    ticker.setInterval(5);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        longestGap = std::max(longestGap, now - last);
        last = now;
    });
    clock.start();
    ticker.start();
    model.watcher(nullptr, QString(), QFileInfo(file).absolutePath());
    // The ticker wakes the wait at least every 5 ms.
    while (!done)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const double totalMs = clock.nsecsElapsed() / 1e6;
    std::printf("compare:  %.0f ms from the change to the report (0.5 s of it the re-read delay), comparison "
                "%.0f ms\n",
                totalMs, compareSeconds * 1000);
    std::fflush(stdout);
    model.stop();
    return {compareSeconds * 1000, 0, longestGap / 1e6};
}

} // namespace

int main(int argc, char **argv)
{
    int pictures = 100000;
    int albums = 2000;
    bool keep = false;
    // One phase alone, run in this process: for profiling.
    QByteArray only;
    int number = 0;
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg(argv[i]);
        if (arg == "--keep")
            keep = true;
        else if (arg == "--only" && i + 1 < argc)
            only = argv[++i];
        else if (number++ == 0)
            pictures = arg.toInt();
        else
            albums = arg.toInt();
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    QTemporaryDir home;
    home.setAutoRemove(!keep);
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toUtf8());
    qputenv("XDG_CACHE_HOME", (home.path() + "/cache").toUtf8());
    const QString library = home.path() + "/Pictures/iPhoto Library";
    QDir().mkpath(library);
    const QString file = library + "/AlbumData.xml";
    const QByteArray xml = generateLibrary(pictures, albums);
    {
        QFile out(file);
        out.open(QIODevice::WriteOnly);
        out.write(xml);
    }
    // One album renamed and one rating changed.
    QByteArray changed = xml;
    changed.replace("<string>Album 7</string>", "<string>Album seven</string>");
    changed.replace("<key>Rating</key>\n\t\t\t<integer>1</integer>", "<key>Rating</key>\n\t\t\t<integer>5</integer>");
    std::printf("library: %d pictures in %d albums, %.1f MB property list (%s)\n", pictures, albums,
                xml.size() / 1e6, qPrintable(file));
    if (!only.isEmpty()) {
        const std::map<QByteArray, std::function<Figures()>> phases = {
            {"records", [&] { return recordsPhase(file); }},
            {"floor", [&] { return freshFloorPhase(file); }},
            {"warmfloor", [&] { return warmFloorPhase(file); }},
            {"libplist", [&] { return libplistPhase(file); }},
            {"library", [&] { return libraryPhase(argc, argv); }},
            {"compare", [&] { return comparePhase(argc, argv, file, changed); }},
        };
        const auto phase = phases.find(only);
        if (phase == phases.end()) {
            std::fprintf(stderr, "unknown phase: %s\n", only.constData());
            return 1;
        }
        const Figures figures = phase->second();
        benchcheck::require(only != "library" || figures.extra >= pictures,
                            "the library read found fewer records than the library holds");
        std::printf("%s: %.0f ms, peak %.1f MB, %.1f (records, or the main thread's longest stall in ms)\n",
                    only.constData(), figures.ms, peakResidentKb() / 1024.0, figures.extra);
        return 0;
    }
    std::printf("each phase in a process of its own, best of %d runs; peak = the process's peak resident memory; "
                "%d threads\n\n",
                kRuns, QThread::idealThreadCount());
    std::fflush(stdout);

    const Figures baseline = inChild([] { return Figures{}; });
    const Figures records = inChild([&] { return recordsPhase(file); });
    const Figures floor = bestFreshFloor(file);
    const Figures warm = inChild([&] { return warmFloorPhase(file); });
    const Figures plist = inChild([&] { return libplistPhase(file); });
    const Figures whole = inChild([&] { return libraryPhase(argc, argv); });
    const Figures compare = inChild([&] { return comparePhase(argc, argv, file, changed); });
    benchcheck::requireTime(records.ms, "the records floor measured nothing");
    benchcheck::require(records.extra >= pictures, "the records floor made fewer records than the library holds");
    benchcheck::requireTime(floor.ms, "the fresh floor measured nothing");
    benchcheck::requireTime(warm.ms, "the warm floor measured nothing");
    benchcheck::requireTime(whole.ms, "the library read measured nothing");
    benchcheck::requireTime(whole.fresh, "the library read measured nothing");
    // The master album alone lists every picture made.
    benchcheck::require(whole.extra >= pictures, "the library read found fewer records than the library holds");

    std::printf("records:  plain reader, warm     %8.0f ms   peak %7.1f MB   %.0f records\n", records.ms,
                records.peakKb / 1024.0, records.extra);
    std::printf("parse:    pugixml parse, fresh   %8.0f ms   peak %7.1f MB\n", floor.ms, floor.peakKb / 1024.0);
    std::printf("parse:    pugixml parse, warm    %8.0f ms   peak %7.1f MB\n", warm.ms, warm.peakKb / 1024.0);
    std::printf("libplist: libplist parse         %8.0f ms   peak %7.1f MB   %.2f x fresh parse\n", plist.ms,
                plist.peakKb / 1024.0, plist.ms / floor.ms);
    std::printf("library:  whole read, fresh heap  %8.0f ms   peak %7.1f MB   %.2f x fresh parse\n", whole.fresh,
                whole.peakKb / 1024.0, whole.fresh / floor.ms);
    std::printf("library:  whole read, warm heap   %8.0f ms   %.0f records   %.2f x the records floor (goal: at most 1), "
                "%.2f x warm parse\n",
                whole.ms, whole.extra, whole.ms / records.ms, whole.ms / warm.ms);
    std::printf("compare:  comparison thread      %8.0f ms   peak %7.1f MB   main thread's longest stall %.1f ms\n",
                compare.ms, compare.peakKb / 1024.0, compare.extra);
    std::printf("(an empty process peaks at %.1f MB)\n", baseline.peakKb / 1024.0);
    return benchcheck::goalStatus(whole.ms <= records.ms);
}
