/*
 * Wraps the HTML browser in a dialog with a row of buttons. Page calls pass straight to the
 * browser, which opens no links, so a click leaves the panel as linkActivated for the owner to
 * handle. Allowed folders are checked as pictures load, so set them before the page.
 */
#include "chrome/LMHTMLPanel.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include "helpers/LMLocalizedString.h"

LMHTMLPanel::LMHTMLPanel(const QString &title, QWidget *parent) : QDialog(parent)
{
    setWindowTitle(title);
    auto *layout = new QVBoxLayout(this);
    m_browser = new LMHTMLBrowser(this);
    connect(m_browser, &QTextBrowser::anchorClicked, this, &LMHTMLPanel::linkActivated);
    layout->addWidget(m_browser);
    m_buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(m_buttons);
    resize(560, 480);
}

void LMHTMLPanel::loadFile(const QString &path)
{
    m_browser->loadFile(path);
}

void LMHTMLPanel::setAllowedFolders(const QStringList &folders)
{
    m_browser->setAllowedFolders(folders);
}

void LMHTMLPanel::setHtml(const QString &html)
{
    m_browser->setHtml(html);
}

QString LMHTMLPanel::html() const
{
    return m_browser->toHtml();
}

// Clearing removes the Close button but keeps the box's rejected connection from the constructor,
// which then serves the decline button; only accepted has to be connected here.
void LMHTMLPanel::useAgreementButtons(const QString &acceptTitle, const QString &declineTitle)
{
    m_buttons->clear();
    m_buttons->addButton(acceptTitle, QDialogButtonBox::AcceptRole);
    m_buttons->addButton(declineTitle, QDialogButtonBox::RejectRole);
    connect(m_buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
}

void LMHTMLPanel::setHeaderWidget(QWidget *widget)
{
    auto *box = qobject_cast<QVBoxLayout *>(layout());
    widget->setParent(this);
    box->insertWidget(0, widget, 0, Qt::AlignHCenter);
}
