// What starting the program costs, against a Qt Widgets hello world built here
// (startup-hello) started the same way: each under Xvfb with a fresh home,
// taking turns, N times each. For each start: the milliseconds until its first
// top-level window is mapped, until its event loop first idles (no processor
// time used for kIdleMs) and its resident memory then.
// Usage: startup [runs] [-- program arguments]   (default 5 runs)
// The program: $LUMARO_PROGRAM, else ../Lumaro/Contents/bin/lumaro beside this
// program's folder, on the demo edition that folder holds.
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
};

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

Start measure(const QString &display, const QString &program, const QStringList &arguments)
{
    Start start;
    QTemporaryDir home;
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

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void printRow(const char *name, const std::vector<Start> &starts)
{
    std::vector<double> mapped, idle, resident;
    for (const Start &start : starts) {
        mapped.push_back(start.mappedMs);
        idle.push_back(start.idleMs);
        resident.push_back(start.residentMiB);
    }
    std::printf("%-12s mapped %8.1f ms  idle %8.1f ms  resident %7.1f MiB   (medians of %zu)\n", name, median(mapped),
                median(idle), median(resident), starts.size());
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
    const int runs = !arguments.isEmpty() && arguments.first().toInt() > 0 ? arguments.first().toInt() : 5;
    const QString folder = QCoreApplication::applicationDirPath();
    const QString program = qEnvironmentVariableIsSet("LUMARO_PROGRAM")
        ? qEnvironmentVariable("LUMARO_PROGRAM")
        : folder + QStringLiteral("/../Lumaro/Contents/bin/lumaro");
    const QString hello = folder + QStringLiteral("/startup-hello");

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
    std::vector<Start> programStarts, helloStarts;
    // One of each first, not counted: the files they read are then in the cache for both.
    measure(display, hello, {});
    measure(display, program, programArguments);
    std::vector<double> mappedRatios, residentDifferences;
    for (int run = 0; run < runs; ++run) {
        const Start floor = measure(display, hello, {});
        const Start start = measure(display, program, programArguments);
        helloStarts.push_back(floor);
        programStarts.push_back(start);
        if (floor.mappedMs > 0 && start.mappedMs > 0)
            mappedRatios.push_back(start.mappedMs / floor.mappedMs);
        residentDifferences.push_back(start.residentMiB - floor.residentMiB);
        std::printf("  run %d: program mapped %7.1f ms, idle %7.1f ms, %6.1f MiB; hello world %7.1f ms, %7.1f ms, "
                    "%6.1f MiB\n",
                    run + 1, start.mappedMs, start.idleMs, start.residentMiB, floor.mappedMs, floor.idleMs,
                    floor.residentMiB);
    }
    printRow("program", programStarts);
    printRow("hello world", helloStarts);
    std::printf("mapped: %.2fx the hello world (goal at most 2x); resident: %+.1f MiB (goal at most +50 MiB)\n",
                median(mappedRatios), median(residentDifferences));
    xvfb.terminate();
    xvfb.waitForFinished(5000);
    return 0;
}
