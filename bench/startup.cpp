// What starting the program costs, against a Qt Widgets hello world built here
// (startup-hello) started the same way: each under Xvfb with a fresh home,
// taking turns, N times each. For each start: the milliseconds until its first
// top-level window is mapped, until its event loop first idles (no processor
// time used for kIdleMs) and its resident memory then, and how the main
// thread spent the time until the window mapped: running, ready but waiting
// for a processor (queued), or asleep (the rest).
// Usage: startup [runs] [--library N] [--before PROGRAM] [-- program arguments]
// (default 5 runs).
// The program: $LUMARO_PROGRAM, else ../Lumaro/Contents/bin/lumaro beside this
// program's folder, on the demo edition that folder holds. --library puts a
// generated photo library of N pictures into each fresh home; --before takes
// turns with a second build of the program (its own application folder), for
// figures before and after a change in one run.
#include "BenchCheck.h"
#include "GeneratedLibrary.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

#include <unistd.h>

namespace {

constexpr int kIdleMs = 200;
constexpr int kTimeoutMs = 30000;

struct Start
{
    double mappedMs = -1;
    double idleMs = -1;
    double residentMiB = -1;
    double mainThreadMs = -1;
    // Time the main thread was ready to run but waited for a processor.
    double mainThreadQueuedMs = -1;
};

// The process's main thread so far, in milliseconds: its processor time and
// its wait for a processor while ready to run. The rest of its time it slept.
std::pair<double, double> mainThreadMs(qint64 pid)
{
    QFile schedstat(QStringLiteral("/proc/%1/schedstat").arg(pid));
    if (!schedstat.open(QIODevice::ReadOnly))
        return {-1, -1};
    const QList<QByteArray> fields = schedstat.readAll().split(' ');
    return {fields.value(0).toDouble() / 1e6, fields.value(1).toDouble() / 1e6};
}

// Processor time used by the process so far, in clock ticks.
long cpuTicks(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray line = stat.readAll();
    // The fields after the command's name, which may hold spaces, in parentheses.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    return fields.size() > 12 ? fields[11].toLong() + fields[12].toLong() : -1;
}

double residentMiB(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    return -1;
}

bool anyWindowMapped(xcb_connection_t *connection, xcb_window_t root)
{
    xcb_query_tree_reply_t *tree = xcb_query_tree_reply(connection, xcb_query_tree(connection, root), nullptr);
    if (!tree)
        return false;
    bool mapped = false;
    const xcb_window_t *children = xcb_query_tree_children(tree);
    for (int i = 0; i < xcb_query_tree_children_length(tree) && !mapped; ++i) {
        xcb_get_window_attributes_reply_t *attributes = xcb_get_window_attributes_reply(
            connection, xcb_get_window_attributes(connection, children[i]), nullptr);
        mapped = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        free(attributes);
    }
    free(tree);
    return mapped;
}

Start measure(const QString &display, const QString &program, const QStringList &arguments,
              const QString &library = QString())
{
    Start start;
    QTemporaryDir home;
    if (!library.isEmpty()) {
        // Where the photo library source looks first; a hard link, as the file is tens of megabytes.
        const QString folder = home.filePath(QStringLiteral("Pictures/iPhoto Library"));
        QDir().mkpath(folder);
        const QString target = folder + QStringLiteral("/AlbumData.xml");
        if (::link(QFile::encodeName(library).constData(), QFile::encodeName(target).constData()) != 0)
            QFile::copy(library, target);
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), display);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    for (const char *name : {"HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME"})
        environment.insert(QString::fromLatin1(name), home.path());
    environment.remove(QStringLiteral("LUMARO_BUNDLE"));
    xcb_connection_t *connection = xcb_connect(display.toLatin1().constData(), nullptr);
    if (xcb_connection_has_error(connection)) {
        std::fprintf(stderr, "cannot reach the display %s\n", qPrintable(display));
        xcb_disconnect(connection);
        return start;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer clock;
    clock.start();
    process.start(program, arguments);
    if (!process.waitForStarted()) {
        std::fprintf(stderr, "cannot start %s\n", qPrintable(program));
        xcb_disconnect(connection);
        return start;
    }
    const qint64 pid = process.processId();
    while (clock.elapsed() < kTimeoutMs && process.state() == QProcess::Running) {
        if (anyWindowMapped(connection, root)) {
            start.mappedMs = clock.nsecsElapsed() / 1e6;
            std::tie(start.mainThreadMs, start.mainThreadQueuedMs) = mainThreadMs(pid);
            break;
        }
        QThread::usleep(500);
    }
    // Idle: the first stretch of kIdleMs after the mapping in which it used no processor time.
    long ticks = cpuTicks(pid);
    double since = clock.nsecsElapsed() / 1e6;
    while (start.mappedMs >= 0 && clock.elapsed() < kTimeoutMs && ticks >= 0) {
        QThread::msleep(10);
        const long now = cpuTicks(pid);
        const double at = clock.nsecsElapsed() / 1e6;
        if (now != ticks) {
            ticks = now;
            since = at;
        } else if (at - since >= kIdleMs) {
            start.idleMs = since;
            start.residentMiB = residentMiB(pid);
            break;
        }
    }
    process.terminate();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished();
    }
    xcb_disconnect(connection);
    return start;
}

// What the main thread spent neither running nor waiting for a processor
// until the window mapped (with the fork and the bench's polling).
double sleptMs(const Start &start)
{
    return start.mappedMs - start.mainThreadMs - start.mainThreadQueuedMs;
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void printRow(const char *name, const std::vector<Start> &starts)
{
    std::vector<double> mapped, idle, resident, mainThread, queued, slept;
    for (const Start &start : starts) {
        mapped.push_back(start.mappedMs);
        idle.push_back(start.idleMs);
        resident.push_back(start.residentMiB);
        mainThread.push_back(start.mainThreadMs);
        queued.push_back(start.mainThreadQueuedMs);
        slept.push_back(sleptMs(start));
    }
    std::printf("%-12s mapped %8.1f ms  idle %8.1f ms  resident %7.1f MiB  main thread %7.1f ms, queued %6.1f ms, "
                "slept %6.1f ms   (medians of %zu)\n",
                name, median(mapped), median(idle), median(resident), median(mainThread), median(queued),
                median(slept), starts.size());
}

// Prints the ratios to the floor's starts; answers whether the goals were met:
// mapped at most 2x by the median and no start over 2x the floor's slowest,
// resident at most 50 MiB more.
bool printRatios(const char *name, const std::vector<Start> &starts, const std::vector<Start> &floors)
{
    std::vector<double> mappedRatios, threadRatios, residentDifferences;
    double slowest = 0, floorSlowest = 0;
    for (size_t i = 0; i < starts.size() && i < floors.size(); ++i) {
        benchcheck::require(starts[i].mappedMs > 0 && floors[i].mappedMs > 0, "a start never mapped its window");
        mappedRatios.push_back(starts[i].mappedMs / floors[i].mappedMs);
        if (floors[i].mainThreadMs > 0 && starts[i].mainThreadMs > 0)
            threadRatios.push_back(starts[i].mainThreadMs / floors[i].mainThreadMs);
        residentDifferences.push_back(starts[i].residentMiB - floors[i].residentMiB);
        slowest = std::max(slowest, starts[i].mappedMs);
        floorSlowest = std::max(floorSlowest, floors[i].mappedMs);
    }
    std::printf("%s: mapped %.2fx the hello world (goal at most 2x), main thread %.2fx; resident %+.1f MiB (goal at "
                "most +50 MiB); slowest start %.2fx the hello world's slowest (goal at most 2x)\n",
                name, median(mappedRatios), median(threadRatios), median(residentDifferences), slowest / floorSlowest);
    return median(mappedRatios) <= 2 && median(residentDifferences) <= 50 && slowest <= 2 * floorSlowest;
}

void printStart(const char *name, const Start &start)
{
    std::printf("  %-12s mapped %7.1f ms, idle %7.1f ms, %6.1f MiB, main thread %6.1f ms (queued %6.1f, slept %6.1f)\n",
                name, start.mappedMs, start.idleMs, start.residentMiB, start.mainThreadMs, start.mainThreadQueuedMs,
                sleptMs(start));
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList arguments = app.arguments().mid(1);
    const int separator = int(arguments.indexOf(QStringLiteral("--")));
    const QStringList programArguments = separator >= 0 ? arguments.mid(separator + 1) : QStringList();
    if (separator >= 0)
        arguments = arguments.mid(0, separator);
    int runs = 5;
    int libraryPictures = 0;
    QString before;
    for (int i = 0; i < arguments.size(); ++i) {
        if (arguments.at(i) == QLatin1String("--library") && i + 1 < arguments.size())
            libraryPictures = arguments.at(++i).toInt();
        else if (arguments.at(i) == QLatin1String("--before") && i + 1 < arguments.size())
            before = arguments.at(++i);
        else if (arguments.at(i).toInt() > 0)
            runs = arguments.at(i).toInt();
    }
    const QString folder = QCoreApplication::applicationDirPath();
    const QString program = qEnvironmentVariableIsSet("LUMARO_PROGRAM")
        ? qEnvironmentVariable("LUMARO_PROGRAM")
        : folder + QStringLiteral("/../Lumaro/Contents/bin/lumaro");
    const QString hello = folder + QStringLiteral("/startup-hello");

    QTemporaryDir work;
    QString library;
    if (libraryPictures > 0) {
        library = work.filePath(QStringLiteral("AlbumData.xml"));
        QFile file(library);
        if (!file.open(QIODevice::WriteOnly) || file.write(generateLibrary(libraryPictures, libraryPictures / 50)) < 0) {
            std::fprintf(stderr, "cannot write the library to %s\n", qPrintable(library));
            return 1;
        }
        std::printf("a photo library of %d pictures in every program's home (%.1f MB)\n", libraryPictures,
                    file.size() / 1e6);
    }

    // A display of our own, so that no other window counts.
    int number = 90 + int(getpid() % 500);
    while (QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(number)))
        ++number;
    const QString display = QStringLiteral(":%1").arg(number);
    QProcess xvfb;
    xvfb.setStandardOutputFile(QProcess::nullDevice());
    xvfb.setStandardErrorFile(QProcess::nullDevice());
    xvfb.start(QStringLiteral("Xvfb"), {display, QStringLiteral("-screen"), QStringLiteral("0"),
                                          QStringLiteral("1440x900x24"), QStringLiteral("-nolisten"),
                                          QStringLiteral("tcp")});
    QElapsedTimer waiting;
    waiting.start();
    while (!QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(number)) && waiting.elapsed() < 10000)
        QThread::msleep(20);

    std::printf("%d starts each on %s, taking turns: %s against %s\n", runs, qPrintable(display),
                qPrintable(QDir::cleanPath(program)), qPrintable(hello));
    if (!before.isEmpty())
        std::printf("taking turns with the build before: %s\n", qPrintable(QDir::cleanPath(before)));
    std::vector<Start> programStarts, beforeStarts, helloStarts;
    // One of each first, not counted: the files they read are then in the cache for all.
    measure(display, hello, {});
    measure(display, program, programArguments, library);
    if (!before.isEmpty())
        measure(display, before, programArguments, library);
    for (int run = 0; run < runs; ++run) {
        std::printf("run %d\n", run + 1);
        helloStarts.push_back(measure(display, hello, {}));
        printStart("hello world", helloStarts.back());
        if (!before.isEmpty()) {
            beforeStarts.push_back(measure(display, before, programArguments, library));
            printStart("before", beforeStarts.back());
        }
        programStarts.push_back(measure(display, program, programArguments, library));
        printStart("program", programStarts.back());
    }
    printRow("hello world", helloStarts);
    if (!before.isEmpty())
        printRow("before", beforeStarts);
    printRow("program", programStarts);
    if (!before.isEmpty())
        printRatios("before", beforeStarts, helloStarts);
    const bool met = printRatios("program", programStarts, helloStarts);
    xvfb.terminate();
    xvfb.waitForFinished(5000);
    return benchcheck::goalStatus(met);
}
