/*
 * Names the paths a book save uses and tidies them after a save that was cut off.
 * recoverCutOffSave() tells how far the save got from which of these paths still exist, so the
 * names beside the book are the only record it goes by.
 */
#include "documents/BookFileSwitch.h"

#include <cstdio>
#include <fcntl.h>

#include <QFile>
#include <QFileInfo>

#include "helpers/LMFileFormats.h"
#include "helpers/LMLog.h"
#include "helpers/LMPathSwitch.h"

namespace bookfileswitch {

namespace {
const QString kStagingSuffix = QStringLiteral(".saving");
const QString kPictureFolderSuffixBookFileSwitch = QStringLiteral("-Data");

bool exists(const QString &path)
{
    // exists() follows links and is false for a dangling one, which still occupies the path.
    return QFileInfo(path).exists() || QFileInfo(path).isSymLink();
}

void removeIfThere(const QString &path)
{
    if (exists(path) && !LMFileFormats::removeFileAtPath(path))
        LMLogError("could not remove %@ left by a cut-off save", path);
}
} // namespace

QString stagingPath(const QString &bookPath)
{
    return bookPath + kStagingSuffix;
}

QString sideFolderPath(const QString &bookPath)
{
    const QFileInfo info(bookPath);
    // Only the last suffix goes: My.Trip.pbf gives My.Trip-Data.
    return info.absolutePath() + u'/' + info.completeBaseName() + kPictureFolderSuffixBookFileSwitch;
}

QString keptFolderPath(const QString &pictureFolder)
{
    return pictureFolder + u'_';
}

void recoverCutOffSave(const QString &bookPath)
{
    const QString staged = stagingPath(bookPath);
    const QString folder = sideFolderPath(bookPath);
    const QString kept = keptFolderPath(folder);
    const QString stagedFolder = stagingPath(folder);
    if (exists(kept) && QFileInfo(staged).isFile() && !QFileInfo(staged).isSymLink()) {
        // A plain save that never reached its book file's rename: the old book stands.
        LMLogWarn("undoing a cut-off save of %@", bookPath);
        removeIfThere(stagedFolder);
        removeIfThere(folder);
        if (!pathswitch::move(kept, folder))
            LMLogError("could not put the picture folder %@ back", kept);
        // Has to go last: kept and staged together mark an undo still to be done, so a cut-off
        // before the move runs this branch again instead of deleting kept as a leftover.
        removeIfThere(staged);
        return;
    }
    if (exists(kept))
        LMLogWarn("finishing a cut-off save of %@", bookPath);
    // Otherwise the book at its path is whole (old or new); what lies beside it is a leftover.
    removeIfThere(kept);
    removeIfThere(staged);
    removeIfThere(stagedFolder);
}

bool writeFile(const QString &path, const QByteArray &data)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // A short write counts as failed, such as 4096 of 5000 bytes.
    const bool written = file.write(data) == data.size() && file.flush();
    file.close();
    return written && file.error() == QFileDevice::NoError;
}

} // namespace bookfileswitch
