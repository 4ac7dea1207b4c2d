// The main window's views: the category bar above the main view (the split
// view of picture sources, pictures and the screen in front) and the
// navigation bar below it.
#include "app/AppController.h"
#include "app/AppInfoPanels.h"
#include "app/AppPictureLoading.h"

#include <QLabel>
#include <QMenuBar>
#include <QResizeEvent>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "app/AppControllerSupport.h"
#include "app/LMMainWindow.h"
#include "browser/BRImageView.h"
#include "browser/BRZoomSlider.h"
#include "browser/LMZoomSliderWindow.h"
#include "editors/BRBookPreview.h"
#include "chrome/BRBackgroundView.h"
#include "chrome/LMBottomView.h"
#include "chrome/LMButtonsController.h"
#include "chrome/LMTitleView.h"

using namespace appsupport;

namespace {
constexpr int ButtonBarHeight = 58;
constexpr int BottomBarHeight = 26;
constexpr int EventDetailsHeight = 40;
constexpr int InitialWidth = 1200;
constexpr int InitialHeight = 780;
constexpr int ZoomSliderWidth = 120;

// Lays its children out by hand so the navigation bar can slide.
class ContentView : public QWidget
{
public:
    // Holds the callback that places the children; the widget itself knows nothing of what it
    // contains.
    explicit ContentView(std::function<void()> layout) : m_layout(std::move(layout)) {}

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        m_layout();
    }

private:
    std::function<void()> m_layout;
};

// A container whose single child fills it.
QWidget *fillingContainer(QWidget *parent)
{
    // The layout is a QVBoxLayout, and buildMainWindow relies on that when it casts layout() to
    // insert a title at the top or to add a stretch.
    auto *container = new QWidget(parent);
    auto *layout = new QVBoxLayout(container);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return container;
}

QLabel *countLabel(QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setAlignment(Qt::AlignCenter);
    label->setContentsMargins(4, 3, 4, 3);
    return label;
}
} // namespace

// Builds the views once, from the outside in. The screens, the panels, the picture loading and the
// button list must exist beforehand, since their views and data are fitted in here. The menus and
// the first layout come last, when the views they work on are there.
void AppController::buildMainWindow()
{
    m_mainWindow = new LMMainWindow(this);
    m_panels->setWindow(m_mainWindow);
    m_mainWindow->resize(InitialWidth, InitialHeight);
    // The zoom overlay and the information panel ride above it.
    LMZoomSliderWindow::setMainWindow(m_mainWindow);
    // The book preview covers this window's screen; its panel is modal to it.
    BRBookPreview::setMainWindow(m_mainWindow);
    m_content = new ContentView([this] { layoutContent(); });
    m_mainWindow->setCentralWidget(m_content);

    m_buttonsController = new LMButtonsController(this);
    m_buttonsView = new LMButtonsView(m_content);
    m_buttonsView->setObjectName(QStringLiteral("categoryBar"));
    m_buttonsView->setDelegate(this);
    m_buttonsController->setContent(m_buttons);

    m_mainView = new QWidget(m_content);
    m_mainView->setObjectName(QStringLiteral("mainView"));
    auto *mainLayout = new QVBoxLayout(m_mainView);
    mainLayout->setContentsMargins(0, 0, 0, 0);
    m_splitView = new LMSplitView(m_mainView);
    m_splitView->setVertical(true);
    m_splitView->setDelegate(this);
    mainLayout->addWidget(m_splitView);

    m_mainLeftView = makePaneView();
    m_mainCenterView = makePaneView();
    m_mainRightView = makePaneView();
    // The starting widths add up to 240 + 560 + 380 = 1180, just under the window's initial 1200.
    m_mainLeftView->resize(240, 600);
    m_mainCenterView->resize(560, 600);
    m_mainRightView->resize(380, 600);
    // The order of adding gives the order of the panes: sources, pictures, then the screen in
    // front.
    m_splitView->addSubview(m_mainLeftView);
    m_splitView->addSubview(m_mainCenterView);
    m_splitView->addSubview(m_mainRightView);

    // Left pane: source list, or the editors' source list and grids.
    m_title = new LMTitleView(m_mainLeftView);
    // The fixed height leaves the spare room of the pane to the containers below the title.
    m_title->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_mainLeftView->layout()->addWidget(m_title);
    m_iPhotoContainerView = fillingContainer(m_mainLeftView);
    m_mainLeftView->layout()->addWidget(m_iPhotoContainerView);
    m_bookImagesContainerView = fillingContainer(m_mainLeftView);
    // The source browser's own split pane carries the list above the editors'
    // grids (m_bookSourceContainer stays null: the list goes "beside the editors").
    QWidget *gridPane = m_bookImagesContainerView;
    if (QWidget *designerPane = m_screens.imageDisplay->designerSourceView()) {
        m_bookImagesContainerView->layout()->addWidget(designerPane);
        gridPane = m_screens.imageDisplay->designerGridPane();
    } else {
        m_bookSourceContainer = fillingContainer(m_bookImagesContainerView);
        // Stretch 1 here against 2 for the grids below: of 600 spare pixels the source list gets
        // 200 and the grids 400.
        static_cast<QVBoxLayout *>(m_bookImagesContainerView->layout())->addWidget(m_bookSourceContainer, 1);
    }
    m_altSourceTitle = new LMTitleView(gridPane);
    m_altSourceTitle->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // The cast is unchecked, so the pane returned by designerGridPane must have a QVBoxLayout too.
    // Index 0 puts the title above whatever the pane already holds.
    static_cast<QVBoxLayout *>(gridPane->layout())->insertWidget(0, m_altSourceTitle);
    m_booksTab = new QStackedWidget(gridPane);
    // Page 0 holds the pictures and page 1 the events, the same order as in m_mainTab.
    m_booksTab->addWidget(m_screens.smallImageView->view());
    m_booksTab->addWidget(m_screens.smallEventsView->view());
    static_cast<QVBoxLayout *>(gridPane->layout())->addWidget(m_booksTab, 2);
    m_displayedImageNumberBookView = countLabel(gridPane);
    gridPane->layout()->addWidget(m_displayedImageNumberBookView);
    m_mainLeftView->layout()->addWidget(m_bookImagesContainerView);
    // Hidden until setupViewsForDisplayMode enters an editor; the source list's browsing container
    // occupies the pane until then.
    m_bookImagesContainerView->hide();

    // Centre pane: the browsing grids with their count and spinner.
    m_imagesContainerView = fillingContainer(m_mainCenterView);
    // Above the grid: the container's layout gives the grid what the bar leaves.
    m_eventDetailsView = m_screens.imageDisplay->eventDetailsView();
    if (m_eventDetailsView) {
        m_eventDetailsView->setParent(m_imagesContainerView);
    } else {
        m_eventDetailsView = new QLabel(m_imagesContainerView);
        m_eventDetailsView->setFixedHeight(EventDetailsHeight);
    }
    // Hidden at first; being in the container's layout, it takes no height from the grid while
    // hidden.
    m_eventDetailsView->hide();
    m_imagesContainerView->layout()->addWidget(m_eventDetailsView);
    m_mainTab = new QStackedWidget(m_imagesContainerView);
    m_mainTab->addWidget(m_screens.bigImageView->view());
    m_mainTab->addWidget(m_screens.bigEventsView->view());
    m_imagesContainerView->layout()->addWidget(m_mainTab);
    auto *status = new QWidget(m_imagesContainerView);
    auto *statusLayout = new QHBoxLayout(status);
    statusLayout->setContentsMargins(0, 0, 0, 0);
    auto *spinner = new QLabel(QStringLiteral("\u25CC"), status);
    spinner->hide();
    m_pictureLoading->setSpinner(spinner);
    m_displayedImageNumber = countLabel(status);
    m_zoomSlider = new BRZoomSlider(status);
    m_zoomSlider->setObjectName(QStringLiteral("zoomSlider"));
    m_zoomSlider->setFixedWidth(ZoomSliderWidth);
    statusLayout->addWidget(spinner);
    // The count takes all the spare width, which keeps the spinner at the left edge and the zoom
    // slider at the right.
    statusLayout->addWidget(m_displayedImageNumber, 1);
    statusLayout->addWidget(m_zoomSlider);
    statusLayout->addSpacing(8);
    m_imagesContainerView->layout()->addWidget(status);
    m_mainCenterView->layout()->addWidget(m_imagesContainerView);

    m_bottomView = new LMBottomView(m_content);
    m_bottomView->setObjectName(QStringLiteral("navigationBar"));

    // The window starts in the browsing arrangement, so the current grids are the large ones;
    // entering and leaving an editor swaps these pointers.
    m_imageView = m_screens.bigImageView.get();
    m_eventsView = m_screens.bigEventsView.get();
    attachZoomSlider();
    buildMenus();
    layoutContent();
}

// Gives the one zoom slider to the large grid that is shown, pictures or events by m_eventsShown.
// The small grids beside the editors are not involved.
void AppController::attachZoomSlider()
{
    BRImageView *pictures = m_screens.bigImageView->imageView();
    BRImageView *events = m_screens.bigEventsView->imageView();
    BRImageView *shown = m_eventsShown ? events : pictures;
    // The grid out of view lets go of the slider before the shown one takes it, so the two never
    // hold it together. A grid that is missing is skipped.
    for (BRImageView *grid : {pictures, events})
        if (grid && grid != shown && grid->slider() == m_zoomSlider)
            grid->setSlider(nullptr);
    if (shown && shown->slider() != m_zoomSlider)
        shown->setSlider(m_zoomSlider);
}

BRBackgroundView *AppController::makePaneView()
{
    auto *pane = new BRBackgroundView;
    auto *layout = new QVBoxLayout(pane);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return pane;
}

QWidget *AppController::currentMainView() const
{
    // The answer depends on the mode alone, so whoever swaps the cart and the main view must set
    // the mode as well.
    return m_displayMode == ShoppingCart ? m_screens.cartDisplay->cartView() : m_mainView;
}

void AppController::layoutContent()
{
    // While the navigation bar is being animated the geometry is left alone, as setting it here
    // would disturb the slide.
    if (!m_content || m_navigationAnimation)
        return;
    const int width = m_content->width();
    const int height = m_content->height();
    m_buttonsView->setGeometry(0, 0, width, ButtonBarHeight);
    const int bottom = m_navigationShown ? BottomBarHeight : 0;
    // With a content height of 780 and the navigation bar shown, 780 - 58 - 26 = 696 remain for
    // the main view, or 722 without the bar. The lower limit of 0 prevents a negative height in a
    // very small window.
    const QRect mainFrame(0, ButtonBarHeight, width, std::max(0, height - ButtonBarHeight - bottom));
    currentMainView()->setGeometry(mainFrame);
    // Without the bar, bottom is 0 and the bar's top lands on the lower edge of the content, so it
    // lies just outside at its full height.
    m_bottomView->setGeometry(0, height - bottom, width, BottomBarHeight);
    m_bottomView->setVisible(m_navigationShown);
}

QRect AppController::mainViewFrame() const
{
    return currentMainView()->geometry();
}

void AppController::placeMainView(QWidget *view, const QRect &frame)
{
    // Qt hides a widget when its parent changes, so show() is needed even for a view that was
    // visible. The geometry follows the new parent because it is relative to it.
    view->setParent(m_content);
    view->setGeometry(frame);
    view->show();
}

// Empties the pane without destroying the screens' views. They are left with no parent, so the
// screens must keep hold of them and can be put back later.
void AppController::removeRightPaneViews()
{
    QLayout *layout = m_mainRightView->layout();
    // Last first, as the screens expect to find the pane empty.
    for (int i = layout->count() - 1; i >= 0; --i) {
        QLayoutItem *item = layout->takeAt(i);
        if (QWidget *widget = item->widget()) {
            widget->hide();
            widget->setParent(nullptr);
        }
        // takeAt hands the layout item to the caller. Deleting it does not delete the widget it
        // referred to.
        delete item;
    }
}

void AppController::showInCentrePane(QWidget *view)
{
    // A screen may have moved the view to another pane since it was put
    // here (the calendar's page goes to the right pane and back when a cart
    // item is edited): only a view still in the centre is shown already.
    const auto inCentre = [this](QWidget *shown) {
        return shown && shown->parentWidget() == m_mainCenterView && !shown->isHidden();
    };
    // Asking for null when the centre is already empty also ends here.
    if (m_centreEditorView == view && (!view || inCentre(view)))
        return;
    // A view that has moved to another pane is left where it is; only the pointer to it is
    // replaced below.
    if (m_centreEditorView && m_centreEditorView->parentWidget() == m_mainCenterView) {
        m_mainCenterView->layout()->removeWidget(m_centreEditorView);
        m_centreEditorView->hide();
        m_centreEditorView->setParent(nullptr);
    }
    m_centreEditorView = view;
    if (view) {
        m_mainCenterView->layout()->addWidget(view);
        view->show();
    }
}

void AppController::showInRightPane(QWidget *view)
{
    // isVisible is also false when a parent is hidden, so in that case the view is taken out and
    // placed again. The view must not be null here; placeViewInPane tests for that.
    if (view->parentWidget() == m_mainRightView && view->isVisible())
        return;
    removeRightPaneViews();
    m_mainRightView->layout()->addWidget(view);
    view->show();
}

void AppController::placeViewInPane(QWidget *view, QWidget *pane)
{
    if (!view)
        return;
    // Only the centre and right panes accept views this way; any other pane leaves the view
    // untouched.
    if (pane == m_mainCenterView)
        showInCentrePane(view);
    else if (pane == m_mainRightView)
        showInRightPane(view);
}

QWidget *AppController::imageGridView() const
{
    // Follows the current grid, so it returns the small grid's view while an editor is open and
    // the large one's when browsing.
    return m_imageView ? m_imageView->view() : nullptr;
}
