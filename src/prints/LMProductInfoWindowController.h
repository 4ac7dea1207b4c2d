#pragma once

#include <QObject>
#include <QPointer>

#include "model/product/BRProduct.h"

class LMResourceTextBrowser;
class LMTextView;
class QLabel;
class QWidget;

// The shared product information window: a product's picture and
// description, or the product's own HTML page from the edition, as
// productinfo.xml names them. Main thread only.
class LMProductInfoWindowController : public QObject
{
    Q_OBJECT
public:
    // Created on first use and kept for the run.
    static LMProductInfoWindowController *sharedInfo();
    // Shows the window for the product's root, reading productinfo.xml afresh.
    void showWindowForProduct(const BRProductPtr &product);

    QWidget *window();
    QLabel *infoImage();
    LMTextView *infoText();
    LMResourceTextBrowser *infoWebView();
    // The window's content height never goes below this.
    static constexpr int MinimumContentHeight = 180;
    // Room around the text: the window is the text's height and this much.
    static constexpr int TextMargin = 80;

    // The description shown for a product without a page: the translation
    // of the "description" text of its entry, else of "{name description}"
    // made from a "{name}" display name; empty without either.
    static QString descriptionForProduct(const BRProduct &product, const QString *description);

private:
    LMProductInfoWindowController();
    ~LMProductInfoWindowController() override;
    void loadWindow();
    void showDescription(const BRProduct &product, const QString *description);
    void fitWindowToText();

    QPointer<QWidget> m_window;
    QLabel *m_infoImage = nullptr;
    LMTextView *m_infoText = nullptr;
    LMResourceTextBrowser *m_infoWebView = nullptr;
};
