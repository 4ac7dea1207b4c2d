/*
 * Checks the shared logger from the outside by comparing what reaches the console and the log file
 * with expected text. A typical test sets the level or the file switch through
 * LMLog::sharedLogger(), starts a ConsoleCapture, logs by macro or by log(), and then splits the
 * captured text into lines. State lives in the one shared logger and in the home folder its file
 * is found in, so both are renewed around each test. Many expected line counts rest on the default
 * level 2, which drops the DEBUG lines the logger writes about its own file switching.
 */
#include "helpers/LMLog.h"

#include "support/TestSupport.h"

#include <QDir>
#include <QTemporaryFile>
#include <QtTest>

#include <atomic>
#include <thread>
#include <vector>

#include <unistd.h>

namespace {

// Log output ends in a newline, so a plain split would yield one extra empty entry; skipping empty
// parts makes size() equal the number of written lines. Blank lines therefore go unnoticed here.
QStringList lines(const QString &text)
{
    return text.split(u'\n', Qt::SkipEmptyParts);
}

// Asks for the path on each call, so it reads the file under the temporary home of the running
// test.
QString logFileText()
{
    return QString::fromUtf8(testsupport::readFile(LMLog::logFilePath()));
}

} // namespace

// QtTest runs init() and cleanup() around each test function, and around each row where a _data()
// function supplies a table, so no row inherits a level or file switch from the one before.
class tst_LMLog : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void levelNames_data();
    void levelNames();
    void levelFiltering_data();
    void levelFiltering();
    void lineForm_data();
    void lineForm();
    void percentSignsInArgumentsPrintUnchanged();
    void fileLoggingOnAndOff();
    void fileIsAppendedNotOverwritten();
    void fullFileIsMovedAsideOnce();
    void unwritableFileKeepsFileLoggingOff();
    void releaseClosesFileAndNextCallStartsFresh();
    void linesOfThreadsNeverMix();

private:
    std::unique_ptr<TemporaryHome> m_home;
};

// The new home comes first, then the release, so that the logger made by the next sharedLogger()
// call starts with default settings and finds its file in this home.
void tst_LMLog::init()
{
    m_home = std::make_unique<TemporaryHome>();
    LMLog::releaseSharedLogger();
}

// Releasing first closes a log file that is still open before the folder holding it goes away.
void tst_LMLog::cleanup()
{
    LMLog::releaseSharedLogger();
    m_home.reset();
}

void tst_LMLog::levelNames_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<QString>("name");
    QTest::newRow("1") << 1 << "ERROR";
    QTest::newRow("2") << 2 << "EXCEPTION";
    QTest::newRow("3") << 3 << "WARN";
    QTest::newRow("4") << 4 << "DEBUG";
    QTest::newRow("5") << 5 << "TRACE";
    QTest::newRow("0") << 0 << "UNKOWN";
    QTest::newRow("6") << 6 << "UNKOWN";
    QTest::newRow("negative") << -1 << "UNKOWN";
}

// Level 10 lies above each level in the table, so even 6 is not filtered out: it prints "[UNKOWN]
// fn :: m". Numbers outside 1 to 5 share that one name.
void tst_LMLog::levelNames()
{
    QFETCH(int, level);
    QFETCH(QString, name);
    QCOMPARE(LMLog::stringForLogLevel(level), name);
    LMLog::sharedLogger()->setLogLevel(10);
    ConsoleCapture console;
    LMLog::sharedLogger()->log(level, "f.cpp", 1, "fn", QStringLiteral("m"));
    QCOMPARE(console.text(), QStringLiteral("[%1] fn :: m\n").arg(name));
}

// A message is written when its level is at most the current one. The -1 row is a marker for
// leaving the level alone, which shows that the default behaves like 2.
void tst_LMLog::levelFiltering_data()
{
    QTest::addColumn<int>("current");
    QTest::addColumn<QStringList>("written");
    QTest::newRow("default") << -1 << QStringList{"ERROR", "EXCEPTION"};
    QTest::newRow("0 writes nothing") << 0 << QStringList{};
    QTest::newRow("1") << 1 << QStringList{"ERROR"};
    QTest::newRow("2") << 2 << QStringList{"ERROR", "EXCEPTION"};
    QTest::newRow("3") << 3 << QStringList{"ERROR", "EXCEPTION", "WARN"};
    QTest::newRow("4") << 4 << QStringList{"ERROR", "EXCEPTION", "WARN", "DEBUG"};
    QTest::newRow("5 writes all") << 5 << QStringList{"ERROR", "EXCEPTION", "WARN", "DEBUG", "TRACE"};
}

void tst_LMLog::levelFiltering()
{
    QFETCH(int, current);
    QFETCH(QStringList, written);
    if (current >= 0)
        LMLog::sharedLogger()->setLogLevel(current);
    int evaluated = 0;
    // Counts how many macro arguments really get evaluated. At level 3 the first three calls raise
    // it to 3 and the DEBUG and TRACE calls leave it there.
    auto counted = [&evaluated] { return ++evaluated; };
    ConsoleCapture console;
    LMLogError("e %d", counted());
    LMLogException("x %d", counted());
    LMLogWarn("w %d", counted());
    LMLogDebug("d %d", counted());
    LMLogTrace("t %d", counted());
    QStringList names;
    // Cuts the level name out of each line: "[WARN] fn :: w 3" becomes "[WARN" up to the bracket,
    // then "WARN" without its first character.
    for (const QString &line : lines(console.text()))
        names << line.section(u']', 0, 0).mid(1);
    QCOMPARE(names, written);
    // Arguments of dropped messages are never evaluated.
    QCOMPARE(evaluated, int(written.size()));
}

// Function name, path and message all carry percent sequences, which must come out as plain text.
// The short form separates function and message with " :: ", the long form has file, line number
// and " in " instead.
void tst_LMLog::lineForm_data()
{
    QTest::addColumn<bool>("writesFilename");
    QTest::addColumn<QByteArray>("sourceFile");
    QTest::addColumn<QString>("expected");
    const QString fn = QStringLiteral("-[BRPreferences(Keys) set%d:]");
    QTest::newRow("short form") << false << QByteArray("/src/app/BRPreferences.cpp")
                                << "[WARN] " + fn + " :: 100% of %@ and %d";
    QTest::newRow("long form shows only the file name")
        << true << QByteArray("/src/app/BRPreferences.cpp") << "[WARN] BRPreferences.cpp:42 in " + fn + " 100% of %@ and %d";
    QTest::newRow("long form with percent in the path")
        << true << QByteArray("/tmp/50%/a%s.cpp") << "[WARN] a%s.cpp:42 in " + fn + " 100% of %@ and %d";
}

void tst_LMLog::lineForm()
{
    QFETCH(bool, writesFilename);
    QFETCH(QByteArray, sourceFile);
    QFETCH(QString, expected);
    LMLog *log = LMLog::sharedLogger();
    QVERIFY(!log->writesFilename());
    log->setWritesFilename(writesFilename);
    // Level 3 lets the WARN line through but drops the DEBUG line about switching the file on, so
    // the file can be compared with exactly one line.
    log->setLogLevel(3);
    log->setLogToFile(true);
    ConsoleCapture console;
    log->log(LMLog::Warn, sourceFile.constData(), 42, "-[BRPreferences(Keys) set%d:]",
             QStringLiteral("100% of %@ and %d"));
    QCOMPARE(console.text(), expected + u'\n');
    QCOMPARE(logFileText(), expected + u'\n');
}

// Only the format string is interpreted: %d%% with 5 gives "5%", while the %d and %@ inside the
// inserted path must not be expanded a second time.
void tst_LMLog::percentSignsInArgumentsPrintUnchanged()
{
    LMLog::sharedLogger()->setLogToFile(true);
    ConsoleCapture console;
    LMLogError("Cannot open %@ (%d%%)", QStringLiteral("/home/u/%d %@ 100%.jpg"), 5);
    const QString line = lines(console.text()).value(0);
    QVERIFY2(line.startsWith(QStringLiteral("[ERROR] ")), qPrintable(line));
    QVERIFY2(line.endsWith(QStringLiteral(" :: Cannot open /home/u/%d %@ 100%.jpg (5%)")), qPrintable(line));
    QCOMPARE(lines(logFileText()), QStringList{line});
}

void tst_LMLog::fileLoggingOnAndOff()
{
    LMLog *log = LMLog::sharedLogger();
    // The messages about switching the file on and off are DEBUG lines, so level 4 is needed to
    // see them.
    log->setLogLevel(4);
    // In the edition's cache folder (no edition here: the default identifier).
    const QString path = m_home->cachePath() + QStringLiteral("/org.lumaro.Lumaro/log_file.txt");
    QCOMPARE(LMLog::logFilePath(), path);
    QVERIFY(!QFile::exists(path));

    ConsoleCapture console;
    log->setLogToFile(true);
    // Repeating a switch must have no effect and log nothing; otherwise the console would hold
    // more than the four lines counted below.
    log->setLogToFile(true);
    QVERIFY(log->logToFile());
    QVERIFY(QFile::exists(path));
    // The mask drops Qt's separate owner bits and keeps those for user, group and others, so
    // equality also proves that group and others have no access.
    QCOMPARE(QFileInfo(path).permissions() & 0x0fff, QFile::ReadUser | QFile::WriteUser);
    LMLogWarn("into the file");
    log->setLogToFile(false);
    log->setLogToFile(false);
    QVERIFY(!log->logToFile());
    LMLogWarn("console only");

    const QStringList consoleLines = lines(console.text());
    QCOMPARE(consoleLines.size(), 4);
    QVERIFY(consoleLines.at(0).endsWith(QStringLiteral(" :: Set to log to file at ") + path));
    QVERIFY(consoleLines.at(0).startsWith(QStringLiteral("[DEBUG] ")));
    QVERIFY(consoleLines.at(1).endsWith(QStringLiteral(" :: into the file")));
    QVERIFY(consoleLines.at(2).startsWith(QStringLiteral("[DEBUG] ")));
    QVERIFY(consoleLines.at(2).endsWith(QStringLiteral(" :: No longer logging to file")));
    QVERIFY(consoleLines.at(3).endsWith(QStringLiteral(" :: console only")));
    // The switch-on line is logged after the file opened, so the file holds it too.
    QCOMPARE(lines(logFileText()), consoleLines.mid(0, 2));
}

void tst_LMLog::fileIsAppendedNotOverwritten()
{
    const QByteArray earlier = QByteArray(2000, 'x') + '\n';
    QVERIFY(testsupport::writeFile(LMLog::logFilePath(), earlier));
    // An earlier run's file readable by all becomes the customer's own: it may hold what they typed.
    QVERIFY(QFile::setPermissions(LMLog::logFilePath(), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup
                                                            | QFile::ReadOther));
    LMLog *log = LMLog::sharedLogger();
    log->setLogToFile(true);
    LMLogError("short");
    log->setLogToFile(false);
    QCOMPARE(QFile::permissions(LMLog::logFilePath()) & 0x0fff, QFile::ReadUser | QFile::WriteUser);
    const QString text = logFileText();
    QVERIFY(text.startsWith(QString::fromLatin1(earlier)));
    // The earlier content is 2001 bytes of ASCII, so skipping as many characters leaves just what
    // this run added. The DEBUG switch lines are dropped at the default level, which leaves one
    // line.
    const QStringList added = lines(text.mid(earlier.size()));
    QCOMPARE(added.size(), 1);
    QVERIFY(added.at(0).endsWith(QStringLiteral(" :: short")));
}

void tst_LMLog::fullFileIsMovedAsideOnce()
{
    // A run before this one left a full file: it is moved aside at the start.
    QVERIFY(testsupport::writeFile(LMLog::logFilePath(), QByteArray(3000, 'x') + '\n'));
    LMLog *log = LMLog::sharedLogger();
    // The limit has to be lowered before the file is switched on, because the 3001 bytes already
    // there are expected to be moved aside during that call.
    log->setMaximumFileBytesForTests(1000);
    log->setLogToFile(true);
    QVERIFY(testsupport::readFile(LMLog::oldLogFilePath()).startsWith(QByteArray(3000, 'x')));
    // Then whenever this run fills it; only the latest full file is kept.
    for (int i = 0; i < 100; ++i)
        LMLogError("line %d of this run", i);
    log->setLogToFile(false);
    const QString current = logFileText();
    const QString old = QString::fromUtf8(testsupport::readFile(LMLog::oldLogFilePath()));
    // A file may pass the limit of 1000 by the line that fills it; 200 leaves room for that line.
    QVERIFY(current.size() <= 1000 + 200);
    QVERIFY(old.size() <= 1000 + 200);
    // The hundred lines come to well over 1000 bytes, so the file fills again and the old file
    // made of x characters has to be replaced.
    QVERIFY(!old.contains(u'x'));
    QVERIFY(old.contains(QStringLiteral("line ")));
    QVERIFY((current + old).contains(QStringLiteral("line 99 of this run")));
    QCOMPARE(QDir(QFileInfo(LMLog::logFilePath()).path()).entryList({"log_file*"}, QDir::Files).size(), 2);
    for (const QString &path : {LMLog::logFilePath(), LMLog::oldLogFilePath()})
        QCOMPARE(QFile::permissions(path) & 0x0fff, QFile::ReadUser | QFile::WriteUser);
}

// The failure is reported as an EXCEPTION line, which passes the default level 2, and console
// logging carries on as before.
void tst_LMLog::unwritableFileKeepsFileLoggingOff()
{
    // A folder in the file's place cannot be opened for writing, not even by root.
    QVERIFY(QDir().mkpath(LMLog::logFilePath()));
    LMLog *log = LMLog::sharedLogger();
    ConsoleCapture console;
    log->setLogToFile(true);
    QVERIFY(!log->logToFile());
    LMLogError("still on the console");
    const QStringList consoleLines = lines(console.text());
    QCOMPARE(consoleLines.size(), 2);
    QVERIFY(consoleLines.at(0).startsWith(QStringLiteral("[EXCEPTION] ")));
    QVERIFY(consoleLines.at(0).endsWith(QStringLiteral(" :: Cannot write to file at to ") + LMLog::logFilePath()));
    QVERIFY(consoleLines.at(1).endsWith(QStringLiteral(" :: still on the console")));
}

void tst_LMLog::releaseClosesFileAndNextCallStartsFresh()
{
    LMLog *log = LMLog::sharedLogger();
    log->setLogLevel(5);
    log->setWritesFilename(true);
    log->setLogToFile(true);
    LMLogDebug("Closing Log");
    LMLog::releaseSharedLogger();
    // The long form has no " :: ", hence the bare space before the text. Finding the line here
    // shows that releasing the logger left it complete on disk.
    QVERIFY(logFileText().endsWith(QStringLiteral(" Closing Log\n")));

    ConsoleCapture console;
    LMLogDebug("dropped at the default level");
    LMLogException("after release");
    // Fetched again because log belongs to the released logger. The macros above have already
    // created the new one, with level 2 and the file switched off.
    LMLog *fresh = LMLog::sharedLogger();
    QCOMPARE(fresh->logLevel(), 2);
    QVERIFY(!fresh->logToFile());
    QVERIFY(!fresh->writesFilename());
    const QStringList consoleLines = lines(console.text());
    QCOMPARE(consoleLines.size(), 1);
    QVERIFY(consoleLines.at(0).endsWith(QStringLiteral(" :: after release")));
    QVERIFY(!logFileText().contains(QStringLiteral("after release")));
}

void tst_LMLog::linesOfThreadsNeverMix()
{
    LMLog *log = LMLog::sharedLogger();
    log->setLogToFile(true);
    constexpr int kThreads = 4, kLines = 200;
    const QString payload(300, u'p');
    ConsoleCapture console;
    std::atomic<bool> switched = false;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value since it changes with each pass; payload and switched are shared
        // by reference and outlive the threads, which are joined below.
        threads.emplace_back([t, &payload, &switched] {
            int i = 0;
            for (; i < kLines; ++i)
                LMLogError("%d/%d %@", t, i, payload);
            // On a busy core all of the lines above may come while the file
            // is off; this last one comes while it is surely on.
            while (!switched)
                std::this_thread::yield();
            // i has reached 200 here, so each thread writes 201 lines, numbered 0 to 200.
            LMLogError("%d/%d %@", t, i, payload);
        });
    }
    // Switching the file while lines are written must not write to a closed handle.
    for (int i = 0; i < 20; ++i) {
        log->setLogToFile(false);
        log->setLogToFile(true);
    }
    // Set only after the final switch-on, and the file stays on until all threads are joined. That
    // guarantees at least four lines in the file, one for each thread.
    switched = true;
    for (auto &thread : threads)
        thread.join();
    log->setLogToFile(false);
    const QRegularExpression form(QStringLiteral("^\\[(ERROR\\] .* :: \\d/\\d+ p{300}|DEBUG\\] .*)$"));
    const QStringList fileLines = lines(logFileText());
    QVERIFY(fileLines.size() >= kThreads);
    for (const QString &line : fileLines)
        QVERIFY2(form.match(line).hasMatch(), qPrintable(line.left(80)));
    // The console is unaffected by the file switching, so it must hold all 4 * 201 = 804 lines;
    // the DEBUG switch lines are dropped at the default level.
    QCOMPARE(lines(console.text()).size(), kThreads * (kLines + 1));
}

// The logger needs no window, so a main without a GUI application is enough and the test runs
// without a display.
QTEST_GUILESS_MAIN(tst_LMLog)
#include "tst_LMLog.moc"
