#pragma once

#include <QTextBrowser>

// A browser for the edition's own HTML pages: it loads a page, and the
// pictures and style sheets a page names, only from inside the resource
// folder; anything else (another folder, a remote address) stays unloaded
// and is logged. Links are not followed. Main thread only.
class LMResourceTextBrowser : public QTextBrowser
{
    Q_OBJECT
public:
    explicit LMResourceTextBrowser(QWidget *parent = nullptr);

    // The file of a stored page path ("\" or "/" separators, a "{Data}"
    // prefix or relative to the resource folder) when it lies inside the
    // resource folder and exists; empty otherwise, with a log line.
    static QString resourcePagePath(const QString &storedPath);
    // Shows the page; false (and an empty browser) when it is refused or unreadable.
    bool loadPage(const QString &storedPath);

    QVariant loadResource(int type, const QUrl &name) override;

private:
    static bool isInsideResources(const QString &path);
};
