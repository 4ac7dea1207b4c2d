#pragma once

#include <QObject>
#include <QPointer>
#include <QVariantMap>

#include "browser/LMImageInfoView.h"

#include <memory>
#include <optional>

#include "browser/LMHUDContentView.h"
#include "images/LMInfoPanel.h"

class BRImage;
class LMImageInfoView;
class QMenu;
class QWidget;

// The one floating photo information panel: the facts of one picture as
// rows of grey labels and white values, with the print rows for a picture
// laid on a print format. Views that show pictures open and close it and ask
// it to follow their selection while it is visible. Main thread only.
class LMImageInfoWindowController : public QObject, public LMInfoPanel
{
    Q_OBJECT

public:
    // Made on first use, lives for the run.
    static LMImageInfoWindowController *sharedInfo();
    // A picture's context menu: photo info, reveal, open, and for pictures
    // of the photo library showing and editing there. Each item's "lmAction"
    // property names its command. The caller owns the menu.
    static QMenu *infoMenuForImage(const std::shared_ptr<BRImage> &image);

    void showWindowWithInfo(const std::optional<QVariantMap> &info);
    // The first selected picture of a grid or of any other data source;
    // empty rows for none.
    void showWindowForSender(LMInfoDataSource *sender) override;
    bool isVisible() const override;
    QSize windowSize() const override;
    void moveWindowTo(const QPoint &topLeft) override;
    void orderOut() override { close(); }
    void close();
    // Follows the main window as its floating child; null: a window of its own.
    // The panel itself is made when first needed.
    void setParentWindow(QWidget *window);

    // Made on first use, and again when its parent window went.
    LMInfoWindow *window();
    LMImageInfoView *infoView();

private:
    LMImageInfoWindowController();
    void makeWindow(QWidget *parentWindow, const QVariantMap &shown);

    QPointer<QWidget> m_parentWindow;
    QPointer<LMInfoWindow> m_window;
    QPointer<LMImageInfoView> m_infoView;
};
