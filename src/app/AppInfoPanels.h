#pragma once

#include <QObject>
#include <QPointer>

#include <functional>

class LMHTMLPanel;
class QUrl;
class QWidget;

// The main window's HTML panels: the price list, the terms and conditions,
// the About panel and the edition's three information windows. Each is a
// child of the main window, made when first needed; their links open in the
// desktop's browser. Main thread only.
class AppInfoPanels : public QObject
{
    Q_OBJECT
public:
    static constexpr int InformationWindowCount = 3;

    explicit AppInfoPanels(std::function<void(const QUrl &)> openUrl, QObject *parent = nullptr);
    // The window the panels belong to; set before any is made.
    void setWindow(QWidget *window) { m_window = window; }

    // Null until the price list was first shown.
    LMHTMLPanel *pricesPanel() const { return m_pricesPanel; }
    // Shows the page at path, which may come from outside the resources.
    void showPriceList(const QString &title, const QString &path, const QStringList &allowedFolders);
    // The terms panel, now showing html.
    LMHTMLPanel *termsPanel(const QString &title, const QString &html);
    // Null until made.
    LMHTMLPanel *aboutPanel() const { return m_aboutPanel; }
    LMHTMLPanel *makeAboutPanel(const QString &title, const QString &html, QWidget *header);
    void makeInformationWindow(int index, const QString &title, const QString &path);
    // Null where the edition has none.
    LMHTMLPanel *informationWindow(int index) const;
    // Ends the panel's sheet, if one runs, and hides the panel.
    void orderOutTerms() { orderOut(m_termsPanel); }
    void orderOutPrices() { orderOut(m_pricesPanel); }

private:
    LMHTMLPanel *makePanel(const QString &title, const QString &name, bool webLinksOnly = false);
    static void orderOut(LMHTMLPanel *panel);

    std::function<void(const QUrl &)> m_openUrl;
    QPointer<QWidget> m_window;
    LMHTMLPanel *m_pricesPanel = nullptr;
    LMHTMLPanel *m_termsPanel = nullptr;
    LMHTMLPanel *m_aboutPanel = nullptr;
    LMHTMLPanel *m_infoWindows[InformationWindowCount] = {nullptr, nullptr, nullptr};
};
