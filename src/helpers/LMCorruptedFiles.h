#pragma once

#include "platform/Error.h"

#include <QHash>
#include <QString>

#include <mutex>
#include <optional>

// Picture paths that failed to load, with the error of the failed load.
class LMCorruptedFiles
{
public:
    static LMCorruptedFiles *sharedInstance();

    // Remembers path with its error, or with none.
    void addFilePath(const QString &path, const std::optional<Error> &error = std::nullopt);
    // Whether path is known; hands out its error (a null Error when none was given).
    bool isFileCorrupted(const QString &path, Error *error = nullptr) const;
    void clearForTests();

private:
    mutable std::mutex m_mutex;
    QHash<QString, std::optional<Error>> m_files;
};
