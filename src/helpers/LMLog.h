#pragma once

#include "platform/Format.h"

#include <QString>

#include <atomic>
#include <cstdio>
#include <mutex>

// The system's one levelled logger. Lines go to the console and, while file
// logging is on, to "log_file.txt" in the caches folder; past
// MaximumFileBytes that file is moved to "log_file.old.txt" (replacing the
// one before) and a new one begins. Safe from any thread.
class LMLog
{
public:
    enum Level { Error = 1, Exception = 2, Warn = 3, Debug = 4, Trace = 5 };

    static LMLog *sharedLogger();
    // Closes an open log file and forgets the logger; the next sharedLogger() makes a fresh one.
    // A thread still holding the old pointer may go on logging to the console.
    static void releaseSharedLogger();
    static QString stringForLogLevel(int level);

    ~LMLog();

    // Writes message (already formatted) when level is at most the current level.
    void log(int level, const char *sourceFile, int lineNumber, const char *function, const QString &message);

    void setLogLevel(int level) { m_level.store(level, std::memory_order_relaxed); }
    int logLevel() const { return m_level.load(std::memory_order_relaxed); }
    // On appends to "log_file.txt" in the caches folder; answers through logToFile().
    void setLogToFile(bool on);
    // Whether a log file is open.
    bool logToFile() const;
    // Long line form: source file name and line number before the function name.
    void setWritesFilename(bool on) { m_writesFilename.store(on, std::memory_order_relaxed); }
    bool writesFilename() const { return m_writesFilename.load(std::memory_order_relaxed); }

    static QString logFilePath();
    static QString oldLogFilePath();
    static constexpr qint64 MaximumFileBytes = qint64(8) << 20;
    // Tests rotate after a few lines.
    void setMaximumFileBytesForTests(qint64 bytes);

private:
    LMLog() = default;
    // The line as written, without its line end.
    QString lineFor(int level, const char *sourceFile, int lineNumber, const char *function,
                    const QString &message) const;
    // Synchronises and closes the log file; false when none was open.
    bool closeFile();
    // Moves the full file aside and opens a new one; with m_fileMutex held.
    void rotateFile();

    std::atomic<int> m_level = Exception;
    std::atomic<bool> m_writesFilename = false;
    mutable std::mutex m_fileMutex;
    std::FILE *m_file = nullptr;
    qint64 m_fileBytes = 0;
    qint64 m_maximumFileBytes = MaximumFileBytes;
};

// Logs through the shared logger with the caller's file, line and function.
// Arguments are evaluated only when the level passes.
#define LMLOG(level, fmt, ...)                                                                         \
    do {                                                                                               \
        LMLog *lmlog_ = LMLog::sharedLogger();                                                         \
        if ((level) <= lmlog_->logLevel())                                                             \
            lmlog_->log((level), __FILE__, __LINE__, Q_FUNC_INFO,                                      \
                        platform::format((fmt) __VA_OPT__(, ) __VA_ARGS__));                              \
    } while (0)

#define LMLogError(fmt, ...) LMLOG(LMLog::Error, fmt __VA_OPT__(, ) __VA_ARGS__)
#define LMLogException(fmt, ...) LMLOG(LMLog::Exception, fmt __VA_OPT__(, ) __VA_ARGS__)
#define LMLogWarn(fmt, ...) LMLOG(LMLog::Warn, fmt __VA_OPT__(, ) __VA_ARGS__)
#define LMLogDebug(fmt, ...) LMLOG(LMLog::Debug, fmt __VA_OPT__(, ) __VA_ARGS__)
#define LMLogTrace(fmt, ...) LMLOG(LMLog::Trace, fmt __VA_OPT__(, ) __VA_ARGS__)
