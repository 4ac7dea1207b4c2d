/*
 * Turns the outcome of the regular-file check into localized sentences that name the file. Reading
 * comes first; only when it fails is the path checked again to word the refusal, so the log gets
 * the reader's own reason and the caller gets the customer's sentence. Such a sentence can then be
 * packed into an Error as its recovery suggestion. Nothing is kept between calls.
 */
#include "helpers/HandedFiles.h"

#include "helpers/LMLocalizedString.h"
#include "helpers/LMLog.h"

#include <QDir>
#include <QFileInfo>

namespace handedfiles {

QString refusal(const QString &path, qint64 maxBytes)
{
    const QString shown = QDir::toNativeSeparators(path);
    switch (regularfile::refusalOf(path, maxBytes)) {
    case regularfile::Refusal::None:
        return {};
    case regularfile::Refusal::Folder:
        return LMLocalizedString(QStringLiteral("“%@” is a folder where a file was expected, and was not read."), shown);
    case regularfile::Refusal::NotRegular:
        return LMLocalizedString(
            QStringLiteral("“%@” is not an ordinary file (it may be a pipe or a device), and was not read."), shown);
    case regularfile::Refusal::TooLarge:
        return LMLocalizedString(QStringLiteral("“%@” is larger than any file of its kind, and was not read."), shown);
    // Shares the general sentence below, which also ends the function for a value the switch does
    // not name.
    case regularfile::Refusal::Unreadable:
        break;
    }
    return LMLocalizedString(QStringLiteral("The file “%@” could not be read."), shown);
}

std::optional<QByteArray> read(const QString &path, qint64 maxBytes, QString *why)
{
    QString reason;
    QByteArray bytes = regularfile::readAll(path, maxBytes, &reason);
    // Null, not empty, means failure: an array that is empty but not null is returned as the
    // file's contents.
    if (!bytes.isNull())
        return bytes;
    // The folders name the customer; the file's name is enough to find it.
    LMLogWarn("not reading %@: %@", QFileInfo(path).fileName(), reason);
    if (why) {
        // A name switched back to a regular file after the open refused it
        // still was not read.
        *why = refusal(path, maxBytes);
        if (why->isEmpty())
            *why = LMLocalizedString(QStringLiteral("The file “%@” could not be read."), QDir::toNativeSeparators(path));
    }
    return std::nullopt;
}

Error refused(const QString &domain, int code, const QString &titleKey, const QString &path, const QString &why)
{
    return Error(domain, code,
                 {{Error::LocalizedDescriptionKey, LMLocalizedString(titleKey)},
                  {Error::LocalizedRecoverySuggestionKey, why},
                  {Error::FilePathKey, path}});
}

} // namespace handedfiles
