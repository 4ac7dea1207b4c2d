/*
 * Creates HTML panels through one factory, which parents them to the window and routes their
 * activated links to the openUrl callback. The price list and terms panels are made once and then
 * reloaded, while the About panel and information windows are built by explicit calls. The window
 * has to be set before the first panel is made, since the parent is taken at that moment.
 */
#include "app/AppInfoPanels.h"

#include <QUrl>

#include "chrome/LMHTMLPanel.h"

AppInfoPanels::AppInfoPanels(std::function<void(const QUrl &)> openUrl, QObject *parent)
    : QObject(parent), m_openUrl(std::move(openUrl))
{
}

LMHTMLPanel *AppInfoPanels::makePanel(const QString &title, const QString &name, bool webLinksOnly)
{
    auto *panel = new LMHTMLPanel(title, m_window);
    if (!name.isEmpty())
        panel->setObjectName(name);
    connect(panel, &LMHTMLPanel::linkActivated, this, [this, webLinksOnly](const QUrl &url) {
        if (!webLinksOnly || url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"))
            m_openUrl(url);
    });
    return panel;
}

void AppInfoPanels::showPriceList(const QString &title, const QString &path, const QStringList &allowedFolders)
{
    if (!m_pricesPanel) {
        // The page holds names from the catalogue: only web addresses go to the browser.
        m_pricesPanel = makePanel(title, QStringLiteral("pricesPanel"), true);
        // Title and allowed folders take effect on the first call only; later calls change just
        // the page. The folders are set before the first load.
        m_pricesPanel->setAllowedFolders(allowedFolders);
    }
    m_pricesPanel->loadFile(path);
    m_pricesPanel->show();
}

LMHTMLPanel *AppInfoPanels::termsPanel(const QString &title, const QString &html)
{
    if (!m_termsPanel)
        m_termsPanel = makePanel(title, QStringLiteral("termsPanel"));
    m_termsPanel->setHtml(html);
    return m_termsPanel;
}

LMHTMLPanel *AppInfoPanels::makeAboutPanel(const QString &title, const QString &html, QWidget *header)
{
    m_aboutPanel = makePanel(title, QStringLiteral("aboutPanel"));
    m_aboutPanel->resize(480, 320);
    m_aboutPanel->setHtml(html);
    m_aboutPanel->setHeaderWidget(header);
    return m_aboutPanel;
}

void AppInfoPanels::makeInformationWindow(int index, const QString &title, const QString &path)
{
    // Valid indexes are 0 to 2; for 3 or -1 no panel is made, matching the null that
    // informationWindow() returns for them.
    if (index < 0 || index >= InformationWindowCount)
        return;
    m_infoWindows[index] = makePanel(title, {});
    m_infoWindows[index]->loadFile(path);
}

LMHTMLPanel *AppInfoPanels::informationWindow(int index) const
{
    return index >= 0 && index < InformationWindowCount ? m_infoWindows[index] : nullptr;
}

void AppInfoPanels::orderOut(LMHTMLPanel *panel)
{
    if (!panel)
        return;
    // done() ends a running sheet or modal loop and hides the panel.
    if (panel->isVisible())
        panel->done(QDialog::Rejected);
    panel->hide();
}
