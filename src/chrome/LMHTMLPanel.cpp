#include "chrome/LMHTMLPanel.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

#include "helpers/LMLocalizedString.h"
#include "helpers/LMLog.h"
#include "platform/Bundle.h"

namespace {
// A browser that loads files from the allowed folders only, and nothing
// from the network.
class LMHTMLPanelBrowser : public QTextBrowser
{
public:
    using QTextBrowser::QTextBrowser;
    QStringList allowedFolders;

    QVariant loadResource(int type, const QUrl &name) override
    {
        if (allowedFolders.isEmpty())
            return QTextBrowser::loadResource(type, name);
        if (!name.scheme().isEmpty() && !name.isLocalFile()) {
            LMLogWarn("Not loaded into the panel: %@", name.toString());
            return {};
        }
        const QString path = name.isLocalFile() ? name.toLocalFile() : name.path();
        const QStringList bases = QDir::isAbsolutePath(path) ? QStringList{QString()} : searchPaths();
        for (const QString &base : bases) {
            const QString file = base.isEmpty() ? path : base + u'/' + path;
            for (const QString &folder : allowedFolders) {
                if (isPathInside(file, folder) && QFileInfo::exists(file))
                    return QTextBrowser::loadResource(type, QUrl::fromLocalFile(QDir::cleanPath(file)));
            }
        }
        LMLogWarn("Not loaded into the panel: %@", path);
        return {};
    }
};
} // namespace

LMHTMLPanel::LMHTMLPanel(const QString &title, QWidget *parent) : QDialog(parent)
{
    setWindowTitle(title);
    auto *layout = new QVBoxLayout(this);
    m_browser = new LMHTMLPanelBrowser(this);
    m_browser->setOpenLinks(false);
    m_browser->setContextMenuPolicy(Qt::NoContextMenu);
    connect(m_browser, &QTextBrowser::anchorClicked, this, &LMHTMLPanel::linkActivated);
    layout->addWidget(m_browser);
    m_buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(m_buttons);
    resize(560, 480);
}

void LMHTMLPanel::loadFile(const QString &path)
{
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly)) {
        m_browser->clear();
        return;
    }
    m_browser->setSearchPaths({QFileInfo(path).absolutePath()});
    m_browser->setHtml(QString::fromUtf8(file.readAll()));
}

void LMHTMLPanel::setAllowedFolders(const QStringList &folders)
{
    static_cast<LMHTMLPanelBrowser *>(m_browser)->allowedFolders = folders;
}

void LMHTMLPanel::setHtml(const QString &html)
{
    m_browser->setHtml(html);
}

QString LMHTMLPanel::html() const
{
    return m_browser->toHtml();
}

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
