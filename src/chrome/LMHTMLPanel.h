#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

#include "chrome/LMHTMLBrowser.h"

class QDialogButtonBox;

// A window that shows one of the edition's HTML pages or converted texts
// (information windows, About panel, price list, terms, agreement). Links
// open in the desktop's browser; the pane offers no context menu.
// Main thread only.
class LMHTMLPanel : public QDialog
{
    Q_OBJECT
public:
    LMHTMLPanel(const QString &title, QWidget *parent = nullptr);

    // Loads a local HTML file; a missing file leaves the panel empty.
    void loadFile(const QString &path);
    void setHtml(const QString &html);
    QString html() const;
    LMHTMLBrowser *browser() const { return m_browser; }
    // Pages and pictures load only from inside these folders (a page we
    // write holds outside names); empty, the default: no restriction.
    void setAllowedFolders(const QStringList &folders);
    // Replaces the Close button by Accept and Decline (the agreement).
    void useAgreementButtons(const QString &acceptTitle, const QString &declineTitle);
    // Puts widget above the text (the About panel's logo); the panel takes it.
    void setHeaderWidget(QWidget *widget);

signals:
    void linkActivated(const QUrl &url);

private:
    LMHTMLBrowser *m_browser = nullptr;
    QDialogButtonBox *m_buttons = nullptr;
};
