// The product list: which catalogue nodes it lists and in which order, and
// how its pane switches between the list, the detail panel and nothing.
#include "prints/ListDisplay.h"

#include <algorithm>

#include <QItemSelectionModel>
#include <QTimer>

#include "core/BRBundleKeys.h"
#include "core/BRPreferences.h"
#include "helpers/LMConfiguration.h"
#include "helpers/LMLog.h"
#include "model/product/BRProductCategory.h"
#include "model/protocol/LMProductModel.h"
#include "platform/NotificationCenter.h"
#include "prints/BRListTableView.h"
#include "prints/ListDisplayHost.h"
#include "prints/LMProductListModel.h"

namespace {
const QString kListDefChildKey = QStringLiteral("defchild");
const QString kListDisplayNameKey = QStringLiteral("dispname");
const QString kListPositionKey = QStringLiteral("position");
const QString kListHiddenKey = QStringLiteral("hidden");
const QString kListPhotoBooksIdentifier = QStringLiteral("PhotoBooks");
// Puts nodes without a position behind those with a smaller number.
constexpr int kUnplacedPosition = 100000;
constexpr int kKeyViewDelayMs = 100;

int listPositionOf(const BRProductPtr &node)
{
    // A missing, zero or non-numeric position gives 0 here and so counts as unplaced. Positions 2,
    // none and 1 are listed as 1, 2, none.
    const int position = node->infoAttributes().value(kListPositionKey).toString().toInt();
    return position == 0 ? kUnplacedPosition : position;
}

bool isHiddenInList(const BRProductPtr &node)
{
    const QVariantMap &info = node->infoAttributes();
    // A node without the key is visible. The value is put in lower case first, so "YES" and "yes"
    // read alike.
    return info.contains(kListHiddenKey) && extensions::boolValue(info.value(kListHiddenKey).toString().toLower());
}
} // namespace

// Compares by position and gives -1, 0 or 1. Equal positions, such as those of two unplaced nodes,
// give 0 and keep their catalogue order under the stable sort.
int tagSort(const BRProductPtr &a, const BRProductPtr &b)
{
    const int first = listPositionOf(a);
    const int second = listPositionOf(b);
    return first < second ? -1 : first > second ? 1 : 0;
}

// ---- Category list

BRProductPtr ListDisplay::LM_rootProductOfCategory(const QString &identifier) const
{
    const BRProductPtr root = LMProductModel::sharedModel()->rootProduct();
    if (!root)
        return nullptr;
    for (const BRProductPtr &child : root->children()) {
        if (child->productID() == identifier)
            return child;
    }
    // Reached only when no child bears the identifier itself; the first child of the same category
    // then stands in.
    const int category = LMProductModelExtensions::categoryOfProduct(identifier);
    for (const BRProductPtr &child : root->children()) {
        if (child->categoryOfProduct() == category)
            return child;
    }
    return nullptr;
}

void ListDisplay::setProductCategoryIdentifier(const QString &identifier)
{
    LMLogDebug("changing to product category %@", identifier);
    hideListButton();
    // Cleared first, so that the photo book action does not remain when another category is
    // chosen.
    m_listButtonAction = nullptr;
    if (identifier == kListPhotoBooksIdentifier && m_appController)
        m_listButtonAction = [host = m_appController] { host->openPhotoBook(); };
    // Set here and not in addProductCategoryIdentifier, so adding further categories keeps the
    // first one's root. The two lists must be emptied before the add, which only appends to them.
    m_rootProduct = LM_rootProductOfCategory(identifier);
    m_productCategoryIdentifiers.clear();
    m_productList.clear();
    addProductCategoryIdentifier(identifier);
}

void ListDisplay::addProductCategoryIdentifier(const QString &identifier)
{
    if (const BRProductPtr root = LM_rootProductOfCategory(identifier)) {
        // The children are sorted in a copy, which leaves the catalogue's own order alone.
        BRProductList children = root->children();
        std::stable_sort(children.begin(), children.end(),
                         [](const BRProductPtr &a, const BRProductPtr &b) { return tagSort(a, b) < 0; });
        for (const BRProductPtr &child : children) {
            // The last test keeps a node from being listed twice when the same category is added
            // again.
            if (!isHiddenInList(child) && listsProduct(child) && !m_productList.contains(child))
                m_productList.append(child);
        }
    }
    // Appended even when no root was found, so that an empty list still has an identifier to use
    // as its title.
    m_productCategoryIdentifiers.append(identifier);
    // The table takes the rows before the default row is selected in them.
    reloadTable();
    if (m_titleView)
        m_titleView->setTitle(productListTitleString());
    showListView();
    if (m_tableView)
        m_tableView->viewport()->update();
    syncProductImageView();
    if (BRPreferences::preferences()->bundleBoolValue(BRBundleShowTableFooter) && m_tableView) {
        m_tableView->setFooterImage(QImage());
        m_tableView->setFooterText(QString());
    }
}

QString ListDisplay::productListTitleString() const
{
    // The title comes from the parent of the first listed node. With an empty list, or a parent
    // without a display name, the first category identifier is translated instead.
    QString key;
    if (!m_productList.isEmpty()) {
        if (const BRProductPtr parent = m_productList.first()->parent())
            key = parent->attribute(kListDisplayNameKey);
    }
    if (key.isEmpty())
        key = defaultProductCategoryIdentifier();
    return LMConfiguration::shared()->localizedString(key);
}

QString ListDisplay::defaultProductCategoryIdentifier() const
{
    // value(0) gives an empty string when no category is set, where at(0) would fail.
    return m_productCategoryIdentifiers.value(0);
}

int ListDisplay::indexForDefaultProduct() const
{
    const BRProductPtr root = LM_rootProduct();
    const QString defaultChild = root ? root->attribute(kListDefChildKey) : QString();
    for (int row = 0; row < m_productList.size(); ++row) {
        if (m_productList.at(row)->productID() == defaultChild)
            return row;
    }
    // Row 0 is also the answer for an empty list, so a caller must check it against the list's
    // size, as showListView does.
    return 0;
}

BRProductPtr ListDisplay::objectValueForRow(int row) const
{
    // Gives the product root of the row, while selectedProductInListView gives the listed node
    // itself.
    return row >= 0 && row < m_productList.size() ? m_productList.at(row)->productRoot() : nullptr;
}

BRProductPtr ListDisplay::selectedProductInListView() const
{
    if (!m_tableView || !m_tableView->selectionModel())
        return nullptr;
    const QModelIndexList rows = m_tableView->selectionModel()->selectedRows();
    // value() gives null if the table's row lies beyond m_productList.
    return rows.isEmpty() ? nullptr : m_productList.value(rows.first().row());
}

// ---- Switching the pane

void ListDisplay::setHidden(bool hidden)
{
    m_hidden = hidden;
    // Hiding gives up a pending return to the cart; showing leaves it as it is.
    if (hidden)
        m_returnToCartView = false;
}

void ListDisplay::showListView(const QString &sender)
{
    // The mode and the product are read before anything changes: showContentView sets ListMode,
    // and selecting the default row may change the selected product.
    const int previousMode = m_displayMode;
    const int defaultRow = indexForDefaultProduct();
    const BRProductPtr product = selectedProduct();
    if (m_tableView && m_tableView->model() && defaultRow < m_productList.size()) {
        const QModelIndex index = m_tableView->model()->index(defaultRow, 0);
        m_tableView->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    }
    const bool returnToCart = m_returnToCartView;
    showContentView();
    linkKeyViewAfterGrid(m_tableView);
    if (!sender.isEmpty())
        selectKeyViewAfterGridSoon();
    LMLogDebug("showListView");
    // At most one of these follows. A category tab only drops the pending return, a pending return
    // hands the product to the cart item, and otherwise leaving the detail panel reverts the
    // designer's views.
    if (sender == CategoryTabSender)
        m_returnToCartView = false;
    else if (returnToCart)
        returnToCartViewWithProduct(product);
    else if (previousMode == DetailMode && m_appController)
        m_appController->revertProductDesignerViewsForCategoryName(product ? product->categoryName() : QString());
}

void ListDisplay::returnToCartViewWithProduct(const BRProductPtr &product)
{
    // The product read at the start of showListView goes into the cart item. Item and flag are
    // then dropped, so that the next showListView stays with the list.
    if (m_selectedCartItem)
        m_selectedCartItem->setProduct(product);
    m_selectedCartItem = nullptr;
    if (m_appController)
        m_appController->showShoppingCart();
    m_returnToCartView = false;
}

void ListDisplay::showContentView()
{
    m_displayMode = ListMode;
    m_hidden = false;
    // The detail panel goes first because both panels can be placed in the main right view.
    removePanel(m_detailView);
    if (m_appController)
        placePanel(m_contentView, m_appController->mainRightView());
}

void ListDisplay::hide()
{
    m_displayMode = HiddenMode;
    setHidden(true);
    removePanel(m_detailView);
    removePanel(m_contentView);
}

int ListDisplay::editModeForProduct(const BRProductPtr &, int designerMode) const
{
    return designerMode;
}

bool ListDisplay::showDetailView()
{
    // Cleared before the photo book case can return, so opening any row ends a pending return to
    // the cart.
    m_returnToCartView = false;
    m_selectedCartItem = nullptr;
    const BRProductPtr node = selectedProductInListView();
    // Without a selected row the product counts as a print: no designer.
    const int category = node ? node->categoryOfProduct() : BRCategoryPrints;
    // Photo books have their own designer. The mode and the panels stay as they are, and false
    // tells the caller that no detail panel was shown.
    if (category == BRCategoryPhotoBooks) {
        if (m_appController)
            m_appController->showPhotoBookDesigner();
        return false;
    }
    if (m_appController) {
        if (category == BRCategoryPhotoFun)
            m_appController->showProductDesigner();
        else if (category == BRCategoryCalendars)
            m_appController->showCalendarDesigner();
    }
    m_displayMode = DetailMode;
    removePanel(m_contentView);
    if (m_appController) {
        // The centre is used for calendars alone, and only when editModeForDesignerMode gives back
        // the 3 it was passed.
        const bool centre = category == BRCategoryCalendars && editModeForDesignerMode(3) == 3;
        placePanel(m_detailView, centre ? m_appController->mainCenterView() : m_appController->mainRightView());
    }
    linkKeyViewAfterGrid(m_detailView);
    selectKeyViewAfterGridSoon();
    // Cleared before the update, so that the panel does not pick up a product kept from an earlier
    // showing.
    setSelectedProduct(nullptr);
    updateDetailViewForCurrentProduct();
    return true;
}

void ListDisplay::showDetailViewForCartItem(const BRCartItemPtr &item)
{
    // Makes the next showListView go back to the cart, unless a category tab asked for it.
    m_returnToCartView = true;
    m_displayMode = DetailMode;
    removePanel(m_contentView);
    // Kept so that returnToCartViewWithProduct can write the product back into this item. Item and
    // product must both be set before the panel is updated below.
    m_selectedCartItem = item;
    setSelectedProduct(item ? item->product() : nullptr);
    if (m_appController)
        placePanel(m_detailView, m_appController->mainRightView());
    linkKeyViewAfterGrid(m_detailView);
    selectKeyViewAfterGridSoon();
    updateDetailViewForCurrentProduct();
}

void ListDisplay::observeDoubleClicks(bool observe)
{
    // An observer number of 0 or more means that clicks are observed. Asking for the present state
    // does nothing, so a repeated call does not register a second observer.
    if (observe == (m_doubleClickObserver >= 0))
        return;
    auto *center = NotificationCenter::defaultCenter();
    if (!observe) {
        center->removeObserver(m_doubleClickObserver);
        m_doubleClickObserver = -1;
        return;
    }
    m_doubleClickObserver = center->addObserver(this, BRListTableView::DoubleClickNotification,
                                                [this](const Notification &) { listRowDoubleClicked(); });
}

void ListDisplay::selectKeyViewAfterGridSoon()
{
    // The grid is looked up when the timer fires, not when it is started. With this object as
    // context the call is dropped if the list is deleted in the meantime.
    QTimer::singleShot(kKeyViewDelayMs, this, [this] {
        QWidget *grid = m_appController ? m_appController->imageGridView() : nullptr;
        if (!grid || !grid->window()->isVisible())
            return;
        // The focus chain is a ring, so the walk ends when it comes back to the grid. The first
        // visible, enabled widget that accepts Tab takes the focus; if there is none, the focus
        // stays where it is.
        for (QWidget *next = grid->nextInFocusChain(); next && next != grid; next = next->nextInFocusChain()) {
            if (next->isVisible() && next->isEnabled() && (next->focusPolicy() & Qt::TabFocus)) {
                next->setFocus(Qt::TabFocusReason);
                return;
            }
        }
    });
}

// ---- Operations of the kinds

void ListDisplay::logKindsOperation(const char *operation) const
{
    // The operations that call this do nothing else, so the log line is the only trace of a call
    // that ends here.
    LMLogDebug("%s is the work of the list's kinds", operation);
}

void ListDisplay::updateDetailViewForCurrentProduct()
{
    logKindsOperation("updateDetailViewForCurrentProduct");
}

void ListDisplay::setKeyViewForAfterLast(QWidget *)
{
    logKindsOperation("setKeyViewForAfterLast");
}

void ListDisplay::showProductInfo(LMResizableTitleView *)
{
}

bool ListDisplay::listTableViewReceivedPaste(QObject *)
{
    // False reports the paste as not taken, as the drag method below does for drags.
    return false;
}

bool ListDisplay::listTableViewReceivedDrag(const QMimeData *)
{
    return false;
}

void ListDisplay::showQualityPopup(int)
{
    logKindsOperation("showQualityPopup");
}
