#pragma once

#include "platform/Format.h"

#include <QString>

#include <cstdio>
#include <memory>
#include <mutex>

// The system's one levelled logger. Lines go to the console and, while file
// logging is on, to "log_file.txt" in the caches folder. Safe from any thread.
class LMLog
{
public:
    enum Level { Error = 1, Exception = 2, Warn = 3, Debug = 4, Trace = 5 };

    static LMLog *sharedLogger();
    // Closes an open log file and forgets the logger; the next sharedLogger() makes a fresh one.
    static void releaseSharedLogger();
    static QString stringForLogLevel(int level);

    ~LMLog();

    // Writes message (already formatted) when level is at most the current level.
    void log(int level, const char *sourceFile, int lineNumber, const char *function, const QString &message);

    void setLogLevel(int level) { m_level = level; }
    int logLevel() const { return m_level; }
    void setLogToFile(bool on);
    bool logToFile() const;
    void setWritesFilename(bool on) { m_writesFilename = on; }
    bool writesFilename() const { return m_writesFilename; }

    static QString logFilePath();

private:
    LMLog() = default;

    int m_level = 2;
    bool m_writesFilename = false;
    mutable std::mutex m_fileMutex;
    std::FILE *m_file = nullptr;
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
