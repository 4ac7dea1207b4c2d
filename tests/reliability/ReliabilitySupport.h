#pragma once

#include <QString>
#include <QStringList>

#include <memory>
#include <thread>

// What the reliability tests share: the run's seed, one tally per family of
// faults that ends up as a row of scripts/reliability's table, a watchdog of
// the main thread, and the secrets every fault case plants.
namespace reliability {

// The seed of this run: LUMARO_RELIABILITY_SEED, else 1, so that a failing
// run can be repeated with the seed its table printed.
quint64 seed();

// Counts the faults one test injected into a family and how many the client
// survived, and appends them as one line to the report file named by
// LUMARO_RELIABILITY_REPORT when it goes out of scope, so that a test that
// fails half way still reports what it injected. Without the variable
// nothing is written.
class Tally
{
public:
    explicit Tally(const QString &family);
    ~Tally();
    Tally(const Tally &) = delete;
    Tally &operator=(const Tally &) = delete;

    void injected(int count = 1) { m_injected += count; }
    void survived(int count = 1) { m_survived += count; }
    // The longest main-thread stall seen while the faults were in force.
    void stall(double milliseconds);

    int injectedCount() const { return m_injected; }
    int survivedCount() const { return m_survived; }

private:
    QString m_family;
    int m_injected = 0;
    int m_survived = 0;
    double m_stall = -1;
};

// Measures the main thread's longest stall while it lives: a thread of its
// own posts a queued call to the main thread every few milliseconds and
// times how long it waits for it to run. Only time the main thread spends in
// an event loop (QTRY_*, QSignalSpy::wait, a nested loop) can answer, so wait
// for results through one. Time the two threads spent waiting for a busy
// machine's processors is not counted.
class MainThreadWatchdog
{
public:
    MainThreadWatchdog();
    ~MainThreadWatchdog();
    MainThreadWatchdog(const MainThreadWatchdog &) = delete;
    MainThreadWatchdog &operator=(const MainThreadWatchdog &) = delete;

    double longestStallMs() const;

private:
    struct Pings;
    std::shared_ptr<Pings> m_pings;
    std::thread m_thread;
};

// Watches the main thread while the client waits on a lab, and judges the
// wait by what a busy machine cannot change. A lab call made on the main
// thread holds it for the whole wait, seconds of a time-out; scheduling on a
// loaded machine only adds gaps far shorter than that. So the verdict is a
// ratio of figures from the same run, never a fixed limit: the longest stall
// under a quarter of the wait, and the event loop turning meanwhile. The
// absolute stall is for the benches (bench/labstall) and the run's table.
class WaitWatch
{
public:
    // Starts watching; wait through an event loop (QTRY_*, QTest::qWaitFor).
    WaitWatch();
    ~WaitWatch();
    WaitWatch(const WaitWatch &) = delete;
    WaitWatch &operator=(const WaitWatch &) = delete;

    // Ends the watch; the figures stay as they were then.
    void stop();
    double waitedMs() const;
    double longestStallMs() const;
    // Ticks of a 10 ms timer of the main thread's event loop during the watch.
    int turns() const;
    // Never held for a quarter of the wait, and the event loop turned at least ten times.
    bool responsive() const;
    // "waited 6012 ms, longest stall 18.2 ms, 580 turns", for the messages.
    QString figures() const;

private:
    struct Running;
    std::unique_ptr<Running> m_running;
    double m_waitedMs = 0;
    double m_stallMs = 0;
    int m_turns = 0;
};

// The secrets the fault cases plant: where a case needs a password, a card
// or a bank account it uses these, so that one scan finds any of them in a
// log or a file.
struct PlantedSecrets
{
    static QString password() { return QStringLiteral("Pl4nted-Passw0rd"); }
    static QString cardNumber() { return QStringLiteral("4556737586899855"); }
    // Four digits, so that a scan of picture data does not find it by chance.
    static QString cvv() { return QStringLiteral("4739"); }
    static QString bankAccount() { return QStringLiteral("9876543210"); }
    static QString cardHolder() { return QStringLiteral("Hollis-Quenby"); }
    // The fixed ones; add the session ids and ocsids a case was handed.
    static QStringList all();
};

// Where the secret first stands in the log, or -1; a secret of digits only
// where no letter or digit borders it.
qsizetype indexOfSecret(const QString &log, const QString &secret);

// "where: secret" for every secret found in the log text or in a file below
// any of the folders; empty when none leaked.
QStringList leakedSecrets(const QStringList &secrets, const QString &log, const QStringList &folders);

} // namespace reliability
