#pragma once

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
    bool loadFile(const QString &path);
    // Pages and pictures load only from inside these folders; empty, the
    // default: no restriction.
    void setAllowedFolders(const QStringList &folders) { m_allowedFolders = folders; }

    QVariant loadResource(int type, const QUrl &name) override;

private:
    QStringList m_allowedFolders;
};
