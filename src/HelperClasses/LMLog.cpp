/*
 * Turns each message that passes the level into one line for stderr and, while a file is open, for
 * that file too. An open m_file is itself the "logging to file" state, so there is no separate
 * flag to keep in step. m_fileMutex guards that handle, while g_sharedMutex guards only the
 * pointer to the shared logger.
 */
#include "HelperClasses/LMLog.h"

#include "HelperClasses/LMFileFormats.h"

#include <QFileInfo>

#include <unistd.h>

namespace {
std::mutex g_sharedMutex;
LMLog *g_shared = nullptr;
} // namespace

LMLog *LMLog::sharedLogger()
{
    std::lock_guard lock(g_sharedMutex);
    if (!g_shared)
        g_shared = new LMLog;
    return g_shared;
}

void LMLog::releaseSharedLogger()
{
    LMLog *old = nullptr;
    {
        std::lock_guard lock(g_sharedMutex);
        old = g_shared;
        g_shared = nullptr;
    }
    // The destructor flushes and syncs the file, which can take time, so it runs after
    // g_sharedMutex is free again.
    delete old;
}

LMLog::~LMLog()
{
    std::lock_guard lock(m_fileMutex);
    if (m_file) {
        std::fflush(m_file);
        ::fsync(fileno(m_file));
        std::fclose(m_file);
        m_file = nullptr;
    }
}

QString LMLog::stringForLogLevel(int level)
{
    switch (level) {
    case Error:
        return QStringLiteral("ERROR");
    case Exception:
        return QStringLiteral("EXCEPTION");
    case Warn:
        return QStringLiteral("WARN");
    case Debug:
        return QStringLiteral("DEBUG");
    case Trace:
        return QStringLiteral("TRACE");
    default:
        return QStringLiteral("UNKOWN");
    }
}

QString LMLog::logFilePath()
{
    return LMFileFormats::cachesDirectory() + QStringLiteral("/log_file.txt");
}

void LMLog::log(int level, const char *sourceFile, int lineNumber, const char *function, const QString &message)
{
    // Smaller numbers are more severe: at the default level 2, Error (1) and Exception (2) pass
    // while Warn (3) is dropped.
    if (level > m_level)
        return;
    const QString functionName = QString::fromUtf8(function ? function : "");
    const QString levelName = stringForLogLevel(level);
    QString line;
    if (m_writesFilename) {
        const QString file = QFileInfo(QString::fromUtf8(sourceFile ? sourceFile : "")).fileName();
        line = QStringLiteral("[%1] %2:%3 in %4 %5").arg(levelName, file).arg(lineNumber).arg(functionName, message);
    } else {
        // One arg() call fills all three places in a single pass, so a "%1" inside the message
        // stays as text.
        line = QStringLiteral("[%1] %2 :: %3").arg(levelName, functionName, message);
    }
    // The line is one argument of a fixed format, so "%" inside it prints as it is.
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fprintf(stderr, "%s", bytes.constData());

    std::lock_guard lock(m_fileMutex);
    if (m_file) {
        std::fwrite(bytes.constData(), 1, size_t(bytes.size()), m_file);
        // Flushing after each line hands it to the system, so it outlives a crash of the program.
        std::fflush(m_file);
    }
}

bool LMLog::logToFile() const
{
    std::lock_guard lock(m_fileMutex);
    return m_file != nullptr;
}

void LMLog::setLogToFile(bool on)
{
    const QString path = logFilePath();
    if (on) {
        {
            std::lock_guard lock(m_fileMutex);
            if (m_file)
                return;
            // Appending keeps an earlier, longer run from leaving its tail behind our lines.
            m_file = std::fopen(QFile::encodeName(path).constData(), "a");
        }
        // The lock must be released by here: logToFile() and log() take the same mutex, which is
        // not recursive.
        if (logToFile())
            LMLogDebug("Set to log to file at %@", path);
        else
            LMLogException("Cannot write to file at to %@", path);
        return;
    }
    {
        std::lock_guard lock(m_fileMutex);
        if (!m_file)
            return;
        std::fflush(m_file);
        ::fsync(fileno(m_file));
        std::fclose(m_file);
        m_file = nullptr;
    }
    LMLogDebug("No longer logging to file");
}
