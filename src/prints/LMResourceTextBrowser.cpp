/*
 * Shows HTML pages named by a stored path and keeps all loading to files inside the bundle's
 * resource folder. loadPage has the path resolved and checked by resourcePagePath, then gives it
 * to the base class, which calls loadResource for the page and for what it names. Both ways go
 * through isInsideResources.
 */
#include "prints/LMResourceTextBrowser.h"

#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include "helpers/LMFileFormats.h"
#include "helpers/LMLog.h"
#include "platform/Bundle.h"

LMResourceTextBrowser::LMResourceTextBrowser(QWidget *parent) : QTextBrowser(parent)
{
    setOpenLinks(false);
    setOpenExternalLinks(false);
}

bool LMResourceTextBrowser::isInsideResources(const QString &path)
{
    // Canonical paths have links and ".." resolved, so a link leading out of the folder is
    // refused. They are empty for a missing file, which is refused too.
    const QString resources = QFileInfo(Bundle::main().resourcePath()).canonicalFilePath();
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return !canonical.isEmpty() && !resources.isEmpty() && isPathInside(canonical, resources);
}

QString LMResourceTextBrowser::resourcePagePath(const QString &storedPath)
{
    const QString trimmed = storedPath.trimmed();
    // A stored page is a path, never an address to fetch.
    const QUrl url(trimmed);
    // A scheme of one letter is taken for a drive, as in "C:", and so still counts as a path.
    const bool remote = url.isValid() && url.scheme().size() > 1;
    const QString path = remote ? QString() : LMFileFormats::pathForImageWithPath(trimmed);
    if (trimmed.isEmpty() || remote || !QFileInfo(path).isFile() || !isInsideResources(path)) {
        LMLogWarn("Refused the product page %@: only pages inside the resource folder are shown", trimmed);
        return {};
    }
    return path;
}

bool LMResourceTextBrowser::loadPage(const QString &storedPath)
{
    const QString path = resourcePagePath(storedPath);
    QFile file(path);
    // The file is opened only to learn whether it can be read, since setSource returns no result.
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly)) {
        clear();
        return false;
    }
    setSearchPaths({QFileInfo(path).absolutePath()});
    setSource(QUrl::fromLocalFile(path));
    return true;
}

QVariant LMResourceTextBrowser::loadResource(int type, const QUrl &name)
{
    QString path;
    // A relative name is resolved against the folder of the current page; any other address leaves
    // the path empty and is refused below.
    if (name.isLocalFile())
        path = name.toLocalFile();
    else if (name.isRelative())
        path = QFileInfo(QFileInfo(source().toLocalFile()).absolutePath() + u'/' + name.path()).absoluteFilePath();
    if (path.isEmpty() || !isInsideResources(path)) {
        LMLogWarn("Refused to load %@ into a product page", name.toString());
        return {};
    }
    return QTextBrowser::loadResource(type, QUrl::fromLocalFile(path));
}
