// The product editor's life and the list display's operations it takes over:
// opening a product or a cart item, returning to the list, hiding.
#include "editors/ProductDisplay.h"

#include <QEvent>
#include <QPushButton>

#include "editors/LMZoomSliderOverlay.h"
#include "chrome/LMResizableTitleView.h"
#include "chrome/LMSplitView.h"
#include "designer/BRDElement.h"
#include "designview/BRDView.h"
#include "helpers/LMLocalizedString.h"
#include "model/product/BRProduct.h"
#include "model/product/BRProductCategory.h"
#include "model/product/LMCalendarPageModel.h"
#include "platform/NotificationCenter.h"
#include "prints/BRListTableView.h"
#include "prints/LMProductInfoWindowController.h"
#include "prints/ListDisplayHost.h"

namespace {
constexpr int kCalendarDesignerMode = 3;
constexpr int kProductDesignerMode = 2;
// Moving only photos with the move knob.
constexpr int kPhotosOnlyMoveMask = 8;
} // namespace

ProductDisplay::ProductDisplay(QObject *parent)
    : ListDisplay(parent)
{
    m_pageController = new LMPageController(this);
    m_pageController->setDelegate(this);
    m_openingClick = new LMDoubleClickGuard(this);
    buildEditorViews();
    buildPagesView();
    buildTextPanel();
    buildZoomSliderWindow();
}

ProductDisplay::~ProductDisplay()
{
    // The observers added in awakeFromNib() capture this and must not outlive it.
    NotificationCenter::defaultCenter()->removeObserver(this);
    delete m_zoomSliderWindow;
    delete m_textPanel;
    // A pages view that sits in a parent is deleted by that parent.
    if (m_pagesView && !m_pagesView->parentWidget())
        delete m_pagesView;
}

void ProductDisplay::awakeFromNib()
{
    ListDisplay::awakeFromNib();
    titleView()->setTitle(LMLocalizedString(QStringLiteral("Products")));
    m_pagesTitleView->setTitle(LMLocalizedString(QStringLiteral("Pages")));
    m_designView->setMoveMask(kPhotosOnlyMoveMask);
    m_designView->setAllowsEmptySelection(true);
    m_designView->setUseQuillet(false);
    m_designView->setDrawsManipulator(true);
    m_pageController->awakeFromNib();
    // A table's mouse events arrive at its viewport, not at the table itself.
    if (tableView())
        m_openingClick->watch(tableView()->viewport());
    auto *center = NotificationCenter::defaultCenter();
    // Collapsing and expanding share one handler. The notification carries the subview as a
    // QObject, and the static cast relies on it being a widget.
    const auto toggle = [this](const Notification &note) {
        splitViewWillToggle(static_cast<QWidget *>(
            note.userInfo.value(QString::fromLatin1(LMSplitView::SubviewKey)).value<QObject *>()));
    };
    center->addObserver(this, QString::fromLatin1(LMSplitView::WillCollapseNotification), toggle);
    center->addObserver(this, QString::fromLatin1(LMSplitView::WillExpandNotification), toggle);
    if (appController() && appController()->mainRightView())
        appController()->mainRightView()->window()->installEventFilter(this);
}

void ProductDisplay::mainWindowWillClose(QWidget *window)
{
    // Only the window that holds the right pane matters; when another one closes, the slider
    // stays.
    if (appController() && appController()->mainRightView() && window == appController()->mainRightView()->window())
        m_zoomSliderWindow->orderOut();
}

// ---- List display overrides

bool ProductDisplay::showDetailView()
{
    // 1. Open the detail view.
    m_openingClick->rowOpened();
    m_orderButton->setEnabled(true);
    // Marks a product opened from the list; showDetailViewForCartItem() sets true.
    m_editMode = false;
    if (!ListDisplay::showDetailView())
        return false;
    // Opened, the product stays: a stray double click would start it afresh.
    setObserveDoubleClick(false);
    // 2. A calendar's edits are followed.
    const BRProductPtr product = editingProduct(selectedProductInListView());
    if (product && product->categoryOfProduct() == BRCategoryCalendars)
        observeCalendarEdits(true);
    // 3. Show the product.
    setSelectedProduct(product);
    // Reads the selected product and returns early without one, so the selection has to be set
    // before this call.
    updateDetailViewForCurrentProduct();
    m_designView->repaint();
    return true;
}

void ProductDisplay::showDetailViewForCartItem(const BRCartItemPtr &item)
{
    // 1. Open the cart item for editing.
    m_editMode = true;
    // Opens an item already in the cart. The base class runs first, since the product is then read
    // from its selection.
    m_orderButton->setEnabled(true);
    ListDisplay::showDetailViewForCartItem(item);
    const BRProductPtr product = ListDisplay::selectedProduct();
    // 2. A calendar of several pages takes the centre pane.
    const bool multiPage = product && product->categoryOfProduct() == BRCategoryCalendars
        && editModeForProduct(product, kCalendarDesignerMode) == kCalendarDesignerMode;
    // A calendar counts as multi-page when editModeForProduct() keeps the calendar mode, that is,
    // from two pages on.
    if (multiPage && appController())
        appController()->placeViewInPane(detailView(), appController()->mainCenterView());
    // 3. The options and picture of the product.
    m_optionsView->setSelectedProduct(product);
    showProductPicture();
    // 4. The item's design.
    const BRDElementPtr design = item ? item->design() : nullptr;
    if (design)
        design->makeFixed(1);
    // Also set when the item has no design, so that the design of an earlier item doesn't linger.
    m_rootDesign = design;
    if (multiPage) {
        m_pageController->setPageModel(std::make_shared<LMCalendarPageModel>());
        m_pageController->setProduct(product, design);
    } else {
        // Clears what a calendar opened before may have left in the controller.
        m_pageController->setPageModel(nullptr);
        m_pageController->setProduct(nullptr);
    }
}

void ProductDisplay::showListView(const QString &sender)
{
    // Back in the list, a double click may open a product again; showDetailView() had switched
    // that off. Editing is finished before the base class changes the view.
    setObserveDoubleClick(true);
    finishEditing();
    m_zoomSliderWindow->orderOut();
    m_orderButton->setEnabled(false);
    ListDisplay::showListView(sender);
}

void ProductDisplay::hide()
{
    // The same ending as showListView(), except that double clicks stay off while the list is
    // hidden.
    setObserveDoubleClick(false);
    finishEditing();
    m_zoomSliderWindow->orderOut();
    ListDisplay::hide();
}

void ProductDisplay::updateDetailViewForCurrentProduct()
{
    // The base opens the panel before a product is chosen.
    const BRProductPtr product = ListDisplay::selectedProduct();
    if (!product)
        return;
    m_optionsView->setSelectedProduct(product);
    m_optionsView->update();
    const BRProductPtr root = product->productRoot();
    // The name comes from the root of the product's tree, while the price below is that of the
    // chosen product itself.
    productInfo()->setText(LMLocalizedString(root->attribute(QStringLiteral("dispname"))));
    updatePriceForProduct(product);
    showProductPicture();
    updateDesignerForCurrentProduct();
}

// Decides whether a calendar needs the multi-page designer. Other modes are returned unchanged.
// For the calendar mode the pages are loaded into a temporary model and counted: one page gives
// kProductDesignerMode, twelve keep kCalendarDesignerMode. A null product stands for the one
// selected in the list.
int ProductDisplay::editModeForProduct(const BRProductPtr &product, int designerMode) const
{
    if (designerMode != kCalendarDesignerMode)
        return designerMode;
    LMCalendarPageModel model;
    model.loadPagesForProduct(editingProduct(product ? product : selectedProductInListView()));
    return model.numberOfPages() >= 2 ? kCalendarDesignerMode : kProductDesignerMode;
}

void ProductDisplay::setKeyViewForAfterLast(QWidget *view)
{
    const auto link = [](QWidget *from, QWidget *to) {
        // Qt can link the tab order only within one window, and either widget may be absent or
        // placed elsewhere.
        if (from && to && from->window() == to->window())
            QWidget::setTabOrder(from, to);
    };
    // Two chains end at view: one from the table, the other from the back button through the order
    // button.
    link(tableView(), view);
    link(m_backButton, m_orderButton);
    link(m_orderButton, view);
}

void ProductDisplay::showProductInfo(LMResizableTitleView *)
{
    LMProductInfoWindowController::sharedInfo()->showWindowForProduct(ListDisplay::selectedProduct());
}

void ProductDisplay::setObserveDoubleClick(bool observe)
{
    // Callers repeat themselves: hide() after showDetailView() passes false twice. Only a real
    // change reaches observeDoubleClicks().
    if (observe == m_observeDoubleClick)
        return;
    m_observeDoubleClick = observe;
    observeDoubleClicks(observe);
}

void ProductDisplay::didSelectPage(int, const BRDElementPtr &design)
{
    // A page without a design leaves the one on show in place.
    if (!design)
        return;
    m_designView->setRootElement(design);
    m_designView->setNeedsDisplay();
}
