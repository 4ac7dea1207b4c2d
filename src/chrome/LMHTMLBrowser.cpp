#include "chrome/LMHTMLBrowser.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include "helpers/LMLog.h"
#include "platform/Bundle.h"

LMHTMLBrowser::LMHTMLBrowser(QWidget *parent) : QTextBrowser(parent)
{
    setOpenLinks(false);
    setContextMenuPolicy(Qt::NoContextMenu);
}

bool LMHTMLBrowser::loadFile(const QString &path)
{
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly)) {
        clear();
        return false;
    }
    setSearchPaths({QFileInfo(path).absolutePath()});
    setHtml(QString::fromUtf8(file.readAll()));
    return true;
}

QVariant LMHTMLBrowser::loadResource(int type, const QUrl &name)
{
    if (m_allowedFolders.isEmpty())
        return QTextBrowser::loadResource(type, name);
    if (!name.scheme().isEmpty() && !name.isLocalFile()) {
        LMLogWarn("Not loaded into the page: %@", name.toString());
        return {};
    }
    const QString path = name.isLocalFile() ? name.toLocalFile() : name.path();
    const QStringList bases = QDir::isAbsolutePath(path) ? QStringList{QString()} : searchPaths();
    for (const QString &base : bases) {
        const QString file = base.isEmpty() ? path : base + u'/' + path;
        for (const QString &folder : m_allowedFolders) {
            if (isPathInside(file, folder) && QFileInfo::exists(file))
                return QTextBrowser::loadResource(type, QUrl::fromLocalFile(QDir::cleanPath(file)));
        }
    }
    LMLogWarn("Not loaded into the page: %@", path);
    return {};
}
