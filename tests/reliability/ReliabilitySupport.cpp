#include "ReliabilitySupport.h"

#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>
#include <QtTest/QTest>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include <fcntl.h>
#include <unistd.h>

namespace reliability {

quint64 seed()
{
    bool ok = false;
    const quint64 value = qEnvironmentVariable("LUMARO_RELIABILITY_SEED").toULongLong(&ok);
    return ok ? value : 1;
}

Tally::Tally(const QString &family)
    : m_family(family)
{
}

void Tally::stall(double milliseconds)
{
    m_stall = std::max(m_stall, milliseconds);
}

Tally::~Tally()
{
    const QString path = qEnvironmentVariable("LUMARO_RELIABILITY_REPORT");
    if (path.isEmpty())
        return;
    QJsonObject line{{QStringLiteral("family"), m_family},
                     {QStringLiteral("test"), QCoreApplication::applicationName()},
                     {QStringLiteral("function"), QString::fromUtf8(QTest::currentTestFunction())},
                     {QStringLiteral("injected"), m_injected},
                     {QStringLiteral("survived"), m_survived},
                     {QStringLiteral("seed"), QString::number(seed())}};
    if (m_stall >= 0)
        line.insert(QStringLiteral("stall_ms"), m_stall);
    // Tests run side by side append to one file: one write of a whole line
    // in append mode keeps the lines apart.
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Append))
        file.write(QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n');
}

// Shared with the pings still queued, which may run after the watchdog is gone.
struct MainThreadWatchdog::Pings
{
    std::mutex mutex;
    std::condition_variable answered;
    bool stop = false;
    quint64 received = 0;
    std::atomic<qint64> longestMicroseconds{0};
};

namespace {

// How long a thread has waited, runnable, for a processor: the kernel's
// scheduler statistics, in nanoseconds; -1 where they cannot be read.
qint64 runQueueWaitNs(const char *schedstatPath)
{
    const int fd = ::open(schedstatPath, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    char line[128];
    const ssize_t size = ::read(fd, line, sizeof line - 1);
    ::close(fd);
    if (size <= 0)
        return -1;
    line[size] = '\0';
    const QList<QByteArray> fields = QByteArray(line).simplified().split(' ');
    bool ok = false;
    const qint64 wait = fields.size() >= 2 ? fields.at(1).toLongLong(&ok) : -1;
    return ok ? wait : -1;
}

} // namespace

MainThreadWatchdog::MainThreadWatchdog()
    : m_pings(std::make_shared<Pings>())
{
    // A busy machine (CI's two cores, a test run beside builds) keeps both
    // threads off the processor for a while now and then; that is not the
    // program's stall, so the time either thread waited, runnable, for a
    // processor is taken off. A main thread blocked in a call sleeps, which
    // still counts in full.
    const QByteArray mainThreadStats = "/proc/self/task/" + QByteArray::number(gettid()) + "/schedstat";
    m_thread = std::thread([pings = m_pings, mainThreadStats] {
        using Clock = std::chrono::steady_clock;
        // Both threads' waits, or -1 when either cannot be read: then nothing is taken off.
        const auto queued = [&mainThreadStats]() -> qint64 {
            const qint64 main = runQueueWaitNs(mainThreadStats.constData());
            const qint64 self = runQueueWaitNs("/proc/thread-self/schedstat");
            return main < 0 || self < 0 ? -1 : main + self;
        };
        for (quint64 number = 1;; ++number) {
            const auto sent = Clock::now();
            const qint64 queuedAtSend = queued();
            QMetaObject::invokeMethod(qApp, [pings, number] {
                std::lock_guard lock(pings->mutex);
                pings->received = std::max(pings->received, number);
                pings->answered.notify_all();
            }, Qt::QueuedConnection);
            std::unique_lock lock(pings->mutex);
            // Short steps, so that a stall is measured while it lasts, not only once it ends.
            while (!pings->stop && pings->received < number) {
                pings->answered.wait_for(lock, std::chrono::milliseconds(5));
                const qint64 queuedNow = queued();
                const qint64 waitedForProcessor = queuedAtSend < 0 || queuedNow < queuedAtSend ? 0 : queuedNow - queuedAtSend;
                const qint64 waited = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - sent).count()
                    - waitedForProcessor / 1000;
                if (waited > pings->longestMicroseconds)
                    pings->longestMicroseconds = waited;
            }
            if (pings->stop || pings->answered.wait_for(lock, std::chrono::milliseconds(5), [&] { return pings->stop; }))
                return;
        }
    });
}

MainThreadWatchdog::~MainThreadWatchdog()
{
    {
        std::lock_guard lock(m_pings->mutex);
        m_pings->stop = true;
    }
    m_pings->answered.notify_all();
    m_thread.join();
}

double MainThreadWatchdog::longestStallMs() const
{
    return m_pings->longestMicroseconds.load() / 1000.0;
}

struct WaitWatch::Running
{
    MainThreadWatchdog watchdog;
    QElapsedTimer clock;
    QTimer ticker;
    int turns = 0;
};

WaitWatch::WaitWatch()
    : m_running(std::make_unique<Running>())
{
    Running *running = m_running.get();
    running->ticker.setInterval(10);
    QObject::connect(&running->ticker, &QTimer::timeout, [running] { ++running->turns; });
    running->ticker.start();
    running->clock.start();
}

WaitWatch::~WaitWatch() = default;

void WaitWatch::stop()
{
    if (!m_running)
        return;
    m_waitedMs = double(m_running->clock.nsecsElapsed()) / 1e6;
    m_stallMs = m_running->watchdog.longestStallMs();
    m_turns = m_running->turns;
    m_running.reset();
}

double WaitWatch::waitedMs() const
{
    return m_running ? double(m_running->clock.nsecsElapsed()) / 1e6 : m_waitedMs;
}

double WaitWatch::longestStallMs() const
{
    return m_running ? m_running->watchdog.longestStallMs() : m_stallMs;
}

int WaitWatch::turns() const
{
    return m_running ? m_running->turns : m_turns;
}

bool WaitWatch::responsive() const
{
    return longestStallMs() * 4 < waitedMs() && turns() >= 10;
}

QString WaitWatch::figures() const
{
    return QStringLiteral("waited %1 ms, longest stall %2 ms, %3 turns")
        .arg(waitedMs(), 0, 'f', 0)
        .arg(longestStallMs(), 0, 'f', 1)
        .arg(turns());
}

QStringList PlantedSecrets::all()
{
    return {password(), cardNumber(), cvv(), bankAccount(), cardHolder()};
}

qsizetype indexOfSecret(const QString &log, const QString &secret)
{
    const bool digits = std::all_of(secret.begin(), secret.end(), [](QChar c) { return c.isDigit(); });
    for (qsizetype at = log.indexOf(secret); at >= 0; at = log.indexOf(secret, at + 1)) {
        const qsizetype end = at + secret.size();
        // A secret of digits counts only as a word of its own: the CVV's four
        // digits inside a pointer, a process id or a byte count are no leak.
        if (!digits || ((at == 0 || !log.at(at - 1).isLetterOrNumber()) && (end == log.size() || !log.at(end).isLetterOrNumber())))
            return at;
    }
    return -1;
}

QStringList leakedSecrets(const QStringList &secrets, const QString &log, const QStringList &folders)
{
    QStringList found;
    for (const QString &secret : secrets) {
        if (!secret.isEmpty() && indexOfSecret(log, secret) >= 0)
            found << QStringLiteral("log: ") + secret;
    }
    for (const QString &folder : folders)
        found += testsupport::secretsInFiles(folder, secrets);
    return found;
}

} // namespace reliability
