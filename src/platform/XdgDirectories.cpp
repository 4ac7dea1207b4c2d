/*
 * Finds the user's configuration, cache and pictures folders anew on each call; it keeps no state
 * and creates no folder.
 */
#include "platform/XdgDirectories.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace xdg {
namespace {
QString baseFolder(const char *variable, const QString &fallback)
{
    const QString value = qEnvironmentVariable(variable);
    if (!value.isEmpty() && QDir::isAbsolutePath(value))
        return QDir::cleanPath(value);
    return QDir::homePath() + u'/' + fallback;
}
} // namespace

QString configHome()
{
    return baseFolder("XDG_CONFIG_HOME", QStringLiteral(".config"));
}

QString cacheHome()
{
    return baseFolder("XDG_CACHE_HOME", QStringLiteral(".cache"));
}

QString picturesFolder()
{
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    // isDir() also turns down a path that exists but is a plain file; the result is the home
    // folder then.
    return !pictures.isEmpty() && QFileInfo(pictures).isDir() ? pictures : QDir::homePath();
}
} // namespace xdg
