#include "helpers/LMLog.h"

#include "helpers/LMFileFormats.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
const QString kLogFileName = QStringLiteral("log_file.txt");
const QString kOldLogFileName = QStringLiteral("log_file.old.txt");
const QString kSetToLogToFile = QStringLiteral("Set to log to file at %@");
const QString kCannotWriteToFile = QStringLiteral("Cannot write to file at to %@");
const QString kNoLongerLoggingToFile = QStringLiteral("No longer logging to file");

std::mutex g_sharedMutex;
// Read without the lock on every message, so that dropping one stays cheap.
std::atomic<LMLog *> g_shared = nullptr;
// Released loggers stay allocated for the run: a worker thread that fetched
// the shared logger just before the release at quit must not write into
// freed memory. Their files are closed at release.
std::vector<std::unique_ptr<LMLog>> g_released;

// One write call for the line (the file is opened for appending, so even
// another process's lines land between ours, not inside them); a failure is
// not reported to the caller.
void writeWhole(int fd, const QByteArray &bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        done += n;
    }
}
// Opens path for appending, creating it if need be. The log may hold what a
// customer typed (support asks for it): only its owner reads it, whatever
// mode an earlier run left the file in.
std::FILE *openForAppending(const QByteArray &path)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return nullptr;
    ::fchmod(fd, 0600);
    std::FILE *file = ::fdopen(fd, "a");
    if (!file)
        ::close(fd);
    return file;
}
} // namespace

LMLog *LMLog::sharedLogger()
{
    if (LMLog *logger = g_shared.load(std::memory_order_acquire))
        return logger;
    std::lock_guard lock(g_sharedMutex);
    if (!g_shared.load())
        g_shared.store(new LMLog, std::memory_order_release);
    return g_shared.load();
}

void LMLog::releaseSharedLogger()
{
    std::lock_guard lock(g_sharedMutex);
    LMLog *old = g_shared.exchange(nullptr);
    if (!old)
        return;
    old->closeFile();
    g_released.emplace_back(old);
}

LMLog::~LMLog()
{
    closeFile();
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
    return LMFileFormats::cachesDirectory() + u'/' + kLogFileName;
}

QString LMLog::oldLogFilePath()
{
    return LMFileFormats::cachesDirectory() + u'/' + kOldLogFileName;
}

void LMLog::setMaximumFileBytesForTests(qint64 bytes)
{
    std::lock_guard lock(m_fileMutex);
    m_maximumFileBytes = bytes;
}

void LMLog::rotateFile()
{
    std::fclose(m_file);
    const QByteArray path = QFile::encodeName(logFilePath());
    // One older file is kept; a failed move leaves the lines in the one file.
    std::rename(path.constData(), QFile::encodeName(oldLogFilePath()).constData());
    m_file = openForAppending(path);
    m_fileBytes = 0;
}

QString LMLog::lineFor(int level, const char *sourceFile, int lineNumber, const char *function,
                       const QString &message) const
{
    const QString functionName = QString::fromUtf8(function ? function : "");
    const QString levelName = stringForLogLevel(level);
    // Values go in through format arguments, never into the format itself,
    // so "%" inside a message or path prints as it stands.
    if (writesFilename()) {
        const QString file = QFileInfo(QString::fromUtf8(sourceFile ? sourceFile : "")).fileName();
        return platform::format("[%@] %@:%d in %@ %@", levelName, file, lineNumber, functionName, message);
    }
    return platform::format("[%@] %@ :: %@", levelName, functionName, message);
}

void LMLog::log(int level, const char *sourceFile, int lineNumber, const char *function, const QString &message)
{
    if (level > logLevel())
        return;
    const QByteArray bytes = lineFor(level, sourceFile, lineNumber, function, message).toUtf8() + '\n';
    // The console gets a fixed format with the line as its one argument.
    std::fprintf(stderr, "%s", bytes.constData());

    std::lock_guard lock(m_fileMutex);
    if (!m_file)
        return;
    writeWhole(fileno(m_file), bytes);
    m_fileBytes += bytes.size();
    if (m_fileBytes > m_maximumFileBytes)
        rotateFile();
}

bool LMLog::logToFile() const
{
    std::lock_guard lock(m_fileMutex);
    return m_file != nullptr;
}

void LMLog::setLogToFile(bool on)
{
    if (!on) {
        if (closeFile())
            log(Debug, __FILE__, __LINE__, Q_FUNC_INFO, kNoLongerLoggingToFile);
        return;
    }
    const QString path = logFilePath();
    {
        std::lock_guard lock(m_fileMutex);
        if (m_file)
            return;
        // Appending (and creating a missing file) keeps an earlier, longer run
        // from leaving its tail behind this run's lines.
        m_file = openForAppending(QFile::encodeName(path));
        struct stat status {};
        m_fileBytes = m_file && ::fstat(fileno(m_file), &status) == 0 ? qint64(status.st_size) : 0;
        // A run before this one may have filled it.
        if (m_file && m_fileBytes > m_maximumFileBytes)
            rotateFile();
    }
    if (logToFile())
        log(Debug, __FILE__, __LINE__, Q_FUNC_INFO, platform::format(kSetToLogToFile, path));
    else
        log(Exception, __FILE__, __LINE__, Q_FUNC_INFO, platform::format(kCannotWriteToFile, path));
}

bool LMLog::closeFile()
{
    std::lock_guard lock(m_fileMutex);
    if (!m_file)
        return false;
    ::fsync(fileno(m_file));
    std::fclose(m_file);
    m_file = nullptr;
    return true;
}
