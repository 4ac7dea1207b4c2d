#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QTextBrowser>

// A text browser for our own HTML pages: it opens no link itself, offers no
// context menu, and may be kept to files inside given folders (a page we
// write holds outside names, which must not reach other files or the
// network). Main thread only.
class LMHTMLBrowser : public QTextBrowser
{
    Q_OBJECT
public:
    explicit LMHTMLBrowser(QWidget *parent = nullptr);

    // Loads a local HTML file, its pictures relative to its folder; a
    // missing or unreadable file leaves the browser empty and answers false.
    // The same page again, with the same pictures, is kept as it is shown.
    bool loadFile(const QString &path);
    // Pages and pictures load only from inside these folders; empty, the
    // default: no restriction.
    void setAllowedFolders(const QStringList &folders) { m_allowedFolders = folders; }

    QVariant loadResource(int type, const QUrl &name) override;

private:
    // What the shown page was made from: laying out a long page again costs
    // the main thread far more than reading it, and a page written again
    // unchanged (a price list after an update that changed nothing) would
    // also lose its scroll position.
    struct LoadedPage
    {
        QString path;
        QByteArray html;
        const QTextDocument *document = nullptr;
        int revision = -1;
        // Each picture the page loaded, with its size and time; a picture
        // from where it cannot be watched makes the page always load anew.
        QHash<QString, std::pair<qint64, QDateTime>> pictures;
        bool unwatchedPicture = false;
    };
    bool isShowing(const QString &path, const QByteArray &html) const;

    QStringList m_allowedFolders;
    LoadedPage m_loaded;
};
