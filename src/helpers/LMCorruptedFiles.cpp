/*
 * Keeps one process-wide table from picture path to load error, with each access under a mutex so
 * that several threads can add and ask at once.
 */
#include "helpers/LMCorruptedFiles.h"

#include "helpers/LMLog.h"

namespace {
const char *const EmptyPathMessage = "path can't be nil";
} // namespace

LMCorruptedFiles *LMCorruptedFiles::sharedInstance()
{
    static LMCorruptedFiles registry;
    return &registry;
}

void LMCorruptedFiles::addFilePath(const QString &path, const std::optional<Error> &error)
{
    // A caller's mistake; a loader thread must not take the program down for it.
    if (path.isEmpty()) {
        LMLogError(EmptyPathMessage);
        return;
    }
    std::lock_guard lock(m_mutex);
    // Adding a known path again replaces its earlier error, even when the new call brings none.
    m_files.insert(path, error);
}

bool LMCorruptedFiles::isFileCorrupted(const QString &path, Error *error) const
{
    if (path.isEmpty()) {
        LMLogError(EmptyPathMessage);
        return false;
    }
    std::lock_guard lock(m_mutex);
    const auto it = m_files.constFind(path);
    if (it == m_files.cend())
        return false;
    // Reached only for a known path; otherwise the caller's error object stays as it was.
    setError(error, it->value_or(Error()));
    return true;
}

void LMCorruptedFiles::clearForTests()
{
    std::lock_guard lock(m_mutex);
    m_files.clear();
}
