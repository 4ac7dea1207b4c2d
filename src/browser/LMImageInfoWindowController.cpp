/*
 * Builds the floating information panel on demand and decides when it shows, where it stands and
 * which picture's facts it holds. Requests to show it end in showWindowWithInfo(), which goes
 * through window() so that the panel exists, hands the dictionary to the view and then shows the
 * window if it is hidden. QPointers hold the window and its view, so when a parent window is
 * destroyed they turn null and the next window() call builds both again.
 */
#include "browser/LMImageInfoWindowController.h"

#include <QMenu>
#include <QScreen>

#include "browser/BRImageView.h"
#include "browser/LMHUDContentView.h"
#include "helpers/LMLocalizedString.h"
#include "images/BRImage.h"
#include "images/LMInfo.h"
#include "images/LMiPhotoModel.h"
#include "platform/NotificationCenter.h"

namespace {
const QString kPrintInfoChanged = QStringLiteral("LMPrintInfoChanged");
constexpr int kPanelWidth = 250;
constexpr int kPanelHeight = 260;

std::optional<QVariantMap> infoOfSender(LMInfoDataSource *sender)
{
    if (!sender)
        return std::nullopt;
    for (LMInfo *object : sender->selectedObjects()) {
        // Null entries are passed over; the first real object settles the result, even if its
        // dictionary is empty.
        if (object)
            return object->userInfoForObject();
    }
    return std::nullopt;
}
} // namespace

LMImageInfoWindowController *LMImageInfoWindowController::sharedInfo()
{
    // The pointer is never deleted, so the panel registered by the constructor stays valid until
    // the process ends.
    static LMImageInfoWindowController *controller = new LMImageInfoWindowController;
    return controller;
}

LMImageInfoWindowController::LMImageInfoWindowController()
{
    // The grids reach the panel through the interface of their own layer.
    LMInfoPanel::registerPanel(this);
}

void LMImageInfoWindowController::setParentWindow(QWidget *parentWindow)
{
    m_parentWindow = parentWindow;
    // The start-up names the parent long before anyone asks for the panel:
    // only a panel already made moves to its new parent.
    if (!m_window || m_window->parentWidget() == parentWindow)
        return;
    // The rows are copied out first, because deleting the window also deletes the view that holds
    // them.
    const QVariantMap shown = m_infoView ? m_infoView->infoDictionary() : QVariantMap();
    delete m_window;
    makeWindow(parentWindow, shown);
}

LMInfoWindow *LMImageInfoWindowController::window()
{
    if (!m_window || !m_infoView)
        makeWindow(m_parentWindow, {});
    return m_window;
}

LMImageInfoView *LMImageInfoWindowController::infoView()
{
    window();
    return m_infoView;
}

void LMImageInfoWindowController::makeWindow(QWidget *parentWindow, const QVariantMap &shown)
{
    // 1. Make the window.
    m_window = new LMInfoWindow(parentWindow);
    m_window->resize(kPanelWidth, kPanelHeight);
    auto *content = new LMHUDContentView(m_window);
    content->setGeometry(0, 0, kPanelWidth, kPanelHeight);
    content->setTitle(LMLocalizedString(QStringLiteral("Information")));
    m_infoView = new LMImageInfoView(content);
    m_infoView->setGeometry(0, 0, kPanelWidth, kPanelHeight);
    m_infoView->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Print changes are followed only while the panel is on screen.
    connect(m_window, &LMInfoWindow::shown, this, [this] {
        NotificationCenter::defaultCenter()->addObserver(this, kPrintInfoChanged, [this](const Notification &note) {
            m_infoView->printInfoUpdate(note.object);
        });
    });
    connect(m_window, &LMInfoWindow::hidden, this,
            [this] { NotificationCenter::defaultCenter()->removeObserver(this); });
    m_infoView->setInfoDictionary(shown);
}

void LMImageInfoWindowController::showWindowWithInfo(const std::optional<QVariantMap> &info)
{
    // Called for its effect: afterwards m_infoView is not null.
    window();
    m_infoView->setInfoDictionary(info.value_or(QVariantMap()));
    if (!m_window->isVisible()) {
        // First shown at the right of its parent window, or of the screen.
        const QWidget *parent = m_window->parentWidget();
        const QRect area = parent ? parent->window()->geometry()
                                  : (m_window->screen() ? m_window->screen()->availableGeometry() : QRect(0, 0, 1024, 768));
        // A position of (0, 0) counts as not yet placed, so a panel moved earlier keeps its spot.
        // With a parent at x 100, y 50, 1000 wide and a panel 250 wide, right() is 1099 and the
        // panel goes to (809, 130).
        if (m_window->pos().isNull())
            m_window->move(area.right() - m_window->width() - 40, area.top() + 80);
        m_window->show();
    }
    m_window->raise();
}

void LMImageInfoWindowController::showWindowForSender(LMInfoDataSource *sender)
{
    showWindowWithInfo(infoOfSender(sender));
}

QSize LMImageInfoWindowController::windowSize() const
{
    // Asking for the size does not build the panel; until it exists the starting size is reported.
    return m_window ? m_window->size() : QSize(kPanelWidth, kPanelHeight);
}

void LMImageInfoWindowController::moveWindowTo(const QPoint &topLeft)
{
    window()->move(topLeft);
}

bool LMImageInfoWindowController::isVisible() const
{
    return m_window && m_window->isVisible();
}

void LMImageInfoWindowController::close()
{
    // The window is hidden, not destroyed, so its rows and position are still there at the next
    // show.
    if (m_window)
        m_window->hide();
}

QMenu *LMImageInfoWindowController::infoMenuForImage(const std::shared_ptr<BRImage> &image)
{
    auto *menu = new QMenu(LMLocalizedString(QStringLiteral("Information")));
    auto add = [menu](const char *title, const char *action) {
        QAction *item = menu->addAction(LMLocalizedString(QString::fromUtf8(title)));
        item->setProperty("lmAction", QString::fromLatin1(action));
    };
    // The title follows the panel's state at the moment the menu is built; the command is the same
    // for both titles.
    add(sharedInfo()->isVisible() ? "Hide Photo Info" : "Show Photo Info", "toggleInformation:");
    add("Show Original File", "revealInFinder:");
    add("Open With Finder", "openWithFinder:");
    // A null image gets only the three items above.
    if (image && LMiPhotoModel::sharedModel()->isImageInLibrary(*image)) {
        menu->addSeparator();
        add("Show in iPhoto", "showInEditor:");
        add("Edit in iPhoto", "editInEditor:");
    }
    return menu;
}
