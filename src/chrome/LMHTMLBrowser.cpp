/*
 * Shows local HTML pages and skips the reload when nothing they were made from has changed.
 * loadFile asks isShowing first; otherwise it starts a new record and sets the HTML, and
 * loadResource adds each picture to that record as the page asks for it. loadResource also applies
 * the folder restriction.
 */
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
    const QByteArray html = file.readAll();
    if (isShowing(path, html))
        return true;
    // Must come before setHtml, because loadResource writes its pictures into this record; a later
    // reset would lose them.
    m_loaded = LoadedPage();
    m_loaded.path = path;
    m_loaded.html = html;
    setSearchPaths({QFileInfo(path).absolutePath()});
    setHtml(QString::fromUtf8(html));
    // Taken after setHtml, so any later change to the document, such as a direct setHtml, no
    // longer matches and the file is loaded again.
    m_loaded.document = document();
    m_loaded.revision = document()->revision();
    return true;
}

bool LMHTMLBrowser::isShowing(const QString &path, const QByteArray &html) const
{
    if (m_loaded.unwatchedPicture || m_loaded.document != document() || m_loaded.revision != document()->revision()
        || m_loaded.path != path || m_loaded.html != html)
        return false;
    for (auto it = m_loaded.pictures.cbegin(); it != m_loaded.pictures.cend(); ++it) {
        const QFileInfo info(it.key());
        if (!info.exists() || info.size() != it.value().first || info.lastModified() != it.value().second)
            return false;
    }
    return true;
}

QVariant LMHTMLBrowser::loadResource(int type, const QUrl &name)
{
    if (m_allowedFolders.isEmpty()) {
        // The base class finds the file itself here, so there is no path to watch and the next
        // loadFile lays the page out again.
        m_loaded.unwatchedPicture = true;
        return QTextBrowser::loadResource(type, name);
    }
    if (!name.scheme().isEmpty() && !name.isLocalFile()) {
        m_loaded.unwatchedPicture = true;
        LMLogWarn("Not loaded into the page: %@", name.toString());
        return {};
    }
    const QString path = name.isLocalFile() ? name.toLocalFile() : name.path();
    // An absolute path is tried once as it stands, through the empty base; a relative one is tried
    // under each search path in turn.
    const QStringList bases = QDir::isAbsolutePath(path) ? QStringList{QString()} : searchPaths();
    for (const QString &base : bases) {
        const QString file = base.isEmpty() ? path : base + u'/' + path;
        const QFileInfo info(file);
        for (const QString &folder : m_allowedFolders) {
            if (isPathInside(file, folder) && info.exists()) {
                m_loaded.pictures.insert(info.absoluteFilePath(), {info.size(), info.lastModified()});
                return QTextBrowser::loadResource(type, QUrl::fromLocalFile(QDir::cleanPath(file)));
            }
        }
    }
    // A picture that may yet turn up cannot be watched for.
    m_loaded.unwatchedPicture = true;
    LMLogWarn("Not loaded into the page: %@", path);
    return {};
}
