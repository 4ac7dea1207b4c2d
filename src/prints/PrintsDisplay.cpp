// The prints screen: its grid and data, opening and leaving the detail panel
// in its two modes, the list's double click, the grid's double click and
// putting the prints into the cart.
#include "prints/PrintsDisplay.h"

#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>

#include "capture/LMCaptureWindowController.h"
#include "chrome/LMPocketIndicator.h"
#include "helpers/LMConfiguration.h"
#include "helpers/LMLocalizedString.h"
#include "helpers/LMLog.h"
#include "helpers/LMSpinner.h"
#include "images/BRImage.h"
#include "images/BRImagePool.h"
#include "model/cart/BRShoppingCart.h"
#include "model/printing/BRPrintProduct.h"
#include "model/printing/LMPrintsCutter.h"
#include "model/product/BRProtocolData.h"
#include "platform/NotificationCenter.h"
#include "preferences/LMProtocolWork.h"
#include "prints/BRListTableView.h"
#include "prints/BRPrintsCell.h"
#include "prints/BRPrintsImageView.h"
#include "prints/ListDisplayHost.h"
#include "prints/LMPrintImageViewCell.h"
#include "prints/LMPrintOptionsPopup.h"
#include "prints/LMProductInfoWindowController.h"
#include "prints/QualityPopup.h"

namespace {
// ImagePath, PrintInfo, Cut and Product name the entries that reloadImageViewForProduct writes
// into the grid's records, so the readers of those records must use the same words.
const QString kPrintsImagePathKey = QStringLiteral("ImagePath");
const QString kPrintsPrintInfoKey = QStringLiteral("PrintInfo");
const QString kPrintsCutKey = QStringLiteral("Cut");
const QString kPrintsProductKey = QStringLiteral("Product");
const QString kPrintsPocketKey = QStringLiteral("is_pocket");
const QString kPrintsDisplayNameKey = QStringLiteral("dispname");
const QString kPrintsPocketPhotoKey = QStringLiteral("PocketPhoto");
const QString kPrintsShoppingCartName = QStringLiteral("ShoppingCart");
} // namespace

PrintsDisplay::PrintsDisplay(QObject *parent) : ListDisplay(parent)
{
    m_labWork = new LMProtocolWork(this);
    buildPrintsDetailView();
    // Connected after buildPrintsDetailView, since the lambda uses the spinner without a check.
    connect(m_labWork, &LMProtocolWork::runningChanged, this, [this](bool running) {
        m_spinner->setVisible(running);
        running ? m_spinner->startAnimation() : m_spinner->stopAnimation();
    });
}

PrintsDisplay::~PrintsDisplay()
{
    // The observer's lambda holds this object, so a notification posted after its destruction
    // would call into freed memory.
    NotificationCenter::defaultCenter()->removeObserver(this);
}

// ---- Set-up and data

void PrintsDisplay::awakeFromNib()
{
    // 1. Title the panel and follow requests to refresh.
    ListDisplay::awakeFromNib();
    titleView()->setTitle(LMLocalizedString(QStringLiteral("Prints")));
    // The base made itself the title's delegate. Here the title has one only while the detail
    // panel is open: updateDetailViewForCurrentProduct sets it and finishEditing takes it away.
    titleView()->setDelegate(nullptr);
    NotificationCenter::defaultCenter()->addObserver(this, RefreshAllViewsNotification,
                                                     [this](const Notification &) { refreshAllViews(); });
}

BRProductCell *PrintsDisplay::customCell()
{
    // The base's installCell recognises this type and connects it to the cart, the services and
    // the quality sheet.
    return new BRPrintsCell;
}

bool PrintsDisplay::isPocket() const
{
    // Reads the table's row, not selectedProduct(), so the two must agree when this is asked. No
    // selected row, or a row without the attribute, counts as not pocket.
    const BRProductPtr row = selectedProductInListView();
    const bool pocket = row && row->attribute(kPrintsPocketKey).toInt() != 0;
    LMLogTrace("isPocket: %d", int(pocket));
    return pocket;
}

bool PrintsDisplay::listsProduct(const BRProductPtr &product) const
{
    return offersFormat(product);
}

// An ordinary format is offered without further conditions. A pocket format needs protocol data
// that covers at least one: a count of 0, or no data at all, leaves it out, while 2 lists it. The
// product must not be null.
bool PrintsDisplay::offersFormat(const BRProductPtr &product)
{
    if (product->attribute(kPrintsPocketKey).toInt() == 0)
        return true;
    const BRProtocolDataPtr data = product->protocolData();
    return data && data->coveredByPocket() > 0;
}

BRPrintsCartItemPtr PrintsDisplay::currentPrintsCartItem() const
{
    // Looked up anew on each call, so the answer follows the selected product. It can be null, and
    // the callers here test for that.
    return shoppingCart()->printsCartItemForProduct(selectedProduct());
}

// The cells an operation applies to: with 2 of 5 pictures selected it gives those 2, with none
// selected all 5. Outside DetailMode the answer is empty. The casts rely on the grid holding no
// other type of cell.
std::vector<LMPrintImageViewCell *> PrintsDisplay::imageCells()
{
    std::vector<LMPrintImageViewCell *> cells;
    if (displayMode() != DetailMode || !m_imageView)
        return cells;
    for (BRImageViewCell *cell : m_imageView->selectedCells())
        cells.push_back(static_cast<LMPrintImageViewCell *>(cell));
    if (!cells.empty())
        return cells;
    m_imageView->images();
    for (int index = 0; index < m_imageView->numberOfImages(); ++index)
        if (BRImageViewCell *cell = m_imageView->objectAtIndex(index))
            cells.push_back(static_cast<LMPrintImageViewCell *>(cell));
    return cells;
}

LMPrintEntryList PrintsDisplay::displayedImages() const
{
    const BRPrintsCartItemPtr item = currentPrintsCartItem();
    if (!item)
        return {};
    // The same choice as in reloadImageViewForProduct; the two must stay alike, or this list would
    // differ from the pictures in the grid.
    return m_editMode ? item->imagesToOrder() : item->notOrderedImages();
}

void PrintsDisplay::endEditing()
{
    if (!m_imageView)
        return;
    for (BRImageViewCell *cell : m_imageView->selectedCells())
        if (cell->isEditing())
            cell->setEditing(false);
    m_imageView->viewport()->update();
}

// Rebuilds the grid from the cart. This also writes to the cart: the item's order flag follows the
// edit mode, and pictures without print settings are given default ones. Without an item the grid
// stays empty.
void PrintsDisplay::reloadImageViewForProduct(const BRProductPtr &format)
{
    // 1. Empty the grid.
    m_imageView->removeAllImages();
    // 2. The format's prints item.
    const BRPrintsCartItemPtr item = shoppingCart()->printsCartItemForProduct(format);
    // The grid's format has no item to stand for without one.
    m_printsObject = item;
    if (item) {
        // 3. The item follows the display's edit mode.
        item->setWillOrder(m_editMode);
        // 4. Every record first, then one reload of the grid.
        const LMPrintProductPtr printFormat = BRPrintProduct::forProduct(format);
        // Records and counts run in parallel, the count at a position belonging to the record at
        // the same position. A skipped picture must therefore add to neither.
        QVariantList records;
        QList<int> counts;
        for (const LMPrintEntry &entry : m_editMode ? item->imagesToOrder() : item->notOrderedImages()) {
            const std::shared_ptr<BRImage> image = BRImagePool::pool()->imageForPath(entry.path);
            // A picture the pool cannot supply is left out of the grid, but its entry stays in the
            // cart item.
            if (!image)
                continue;
            QVariantMap record = image->attributes();
            // A picture without attributes still gets a record that carries its path.
            if (record.isEmpty())
                record = {{kPrintsImagePathKey, entry.path}};
            const int cut = item->appliedCutForImageAtPath(entry.path);
            // Only pictures without settings get the defaults, so earlier choices survive a
            // reload. The print info comes first because the paper type and the original path are
            // stored into it.
            if (!entry.printInfo && printFormat) {
                item->setPrintInfo(LMPrintsCutter::sharedCutter()->printInfoForProduct(printFormat, cut), entry.path);
                item->setPaperTypeForImageAtPath(item->defaultPaperType(), entry.path);
                item->setPrintInfoObject(entry.path, LMPrintInfoOriginalPathKey, entry.path);
            }
            // Taken after the settings: each of them stores a new print info.
            record.insert(kPrintsPrintInfoKey, QVariant::fromValue(item->printInfoForImageAtPath(entry.path)));
            record.insert(kPrintsCutKey, cut);
            record.insert(kPrintsProductKey, QVariant::fromValue(format));
            records.append(record);
            counts.append(entry.count);
        }
        if (!records.isEmpty())
            m_imageView->addImagesWithAttributes(records, counts);
    }
    // 5. Redraw the grid.
    m_imageView->viewport()->update();
}

void PrintsDisplay::setSelectedProduct(const BRProductPtr &product)
{
    // The base goes first, so that the menus are updated for the new product.
    ListDisplay::setSelectedProduct(product);
    updateMenus();
}

// ---- Opening and showing

void PrintsDisplay::showProductInfo(LMResizableTitleView *)
{
    if (const BRProductPtr product = selectedProduct())
        LMProductInfoWindowController::sharedInfo()->showWindowForProduct(product);
}

bool PrintsDisplay::showDetailView()
{
    // Cleared before anything is filled in, because the price, the choice of pictures and the
    // item's order flag all depend on it. When the base answers false, the detail panel is not
    // filled.
    m_editMode = false;
    if (!ListDisplay::showDetailView())
        return false;
    // The row just opened becomes the selected product before the panel and the grid look up its
    // cart item.
    setSelectedProduct(selectedProductInListView());
    updateDetailViewForCurrentProduct();
    reloadImageViewForProduct(selectedProduct());
    // Prints laid before a restart were never added on this screen, which
    // is where Add to Cart learns that there are some.
    updateSummary();
    disableSelectionButtons();
    linkKeyViews();
    return true;
}

void PrintsDisplay::showDetailViewForCartItem(const BRCartItemPtr &item)
{
    m_editMode = true;
    ListDisplay::showDetailViewForCartItem(item);
    // The table's row has to follow the opened item, because isPocket and showOptions read the
    // row. A product that is not in the list gives -1 and leaves the selection alone.
    const int row = productList().indexOf(selectedProduct());
    if (row >= 0 && tableView()->model())
        tableView()->selectionModel()->setCurrentIndex(tableView()->model()->index(row, 0),
                                                        QItemSelectionModel::ClearAndSelect);
    reloadImageViewForProduct(selectedProduct());
    disableSelectionButtons();
    linkKeyViews();
}

void PrintsDisplay::showListView(const QString &sender)
{
    setObserveDoubleClick(true);
    // Must come before the base call, because finishEditing acts only while the display is still
    // in DetailMode. The edit mode is then off by the time the base shows the list.
    finishEditing();
    updateSummary();
    ListDisplay::showListView(sender);
}

void PrintsDisplay::hide()
{
    setObserveDoubleClick(false);
    finishEditing();
    ListDisplay::hide();
}

void PrintsDisplay::finishEditing()
{
    // Outside DetailMode this does nothing, so showListView and hide can call it whatever is on
    // show.
    if (displayMode() != DetailMode)
        return;
    m_editMode = false;
    titleView()->setDelegate(nullptr);
}

void PrintsDisplay::setObserveDoubleClick(bool observe)
{
    observeDoubleClicks(observe);
}

void PrintsDisplay::listRowDoubleClicked()
{
    printsDoubleClick();
}

void PrintsDisplay::printsDoubleClick()
{
    showDetailView();
}

QualityPopup *PrintsDisplay::qualityPopup()
{
    // Made on first use and kept for later ones; as a child of this display it goes when the
    // display does.
    if (!m_qualityPopup)
        m_qualityPopup = new QualityPopup(this);
    return m_qualityPopup;
}

LMPrintOptionsPopup *PrintsDisplay::optionsPopup()
{
    if (!m_optionsPopup)
        m_optionsPopup = new LMPrintOptionsPopup(this);
    return m_optionsPopup;
}

void PrintsDisplay::showOptions()
{
    // Brings the selected product in line with the table's row first, since isPocket judges the
    // row. Pocket formats get no options sheet.
    setSelectedProduct(selectedProductInListView());
    if (isPocket())
        return;
    optionsPopup()->showOptionsAsSheet(detailView()->window());
}

// The row number is not used: the sheet works on the product of the row selected in the table.
void PrintsDisplay::showQualityPopup(int)
{
    setSelectedProduct(selectedProductInListView());
    qualityPopup()->showPopupAsSheet(detailView()->window());
    updateSummary();
}

void PrintsDisplay::showISightGrabber()
{
    LMCaptureWindowController::runModalSheetForWindow(detailView()->window(), this);
}

void PrintsDisplay::refreshAllViews()
{
    // The cart is recalculated first, because the panel, the title and the order button below take
    // their prices and counts from it.
    recalculateCart();
    updateDetailViewForCurrentProduct();
    updateSummary();
    resetMixableGroupsWhenEmpty();
    // A screen not on show stays off it: its pane belongs to another screen.
    if (!isHidden())
        showListView(OwnSender);
    m_imageView->reloadData();
    m_imageView->viewport()->update();
    // The rows draw their counts and prices from the cart: a list already
    // on show (its quality sheet just closed) shows the moves at once.
    tableView()->viewport()->update();
}

// Has two ways out. A cart item being edited is in the cart already, so only the editing ends.
// Otherwise the waiting prints of the formats on this screen are marked for ordering and the cart
// is shown.
void PrintsDisplay::putInCart()
{
    BRShoppingCart *cart = shoppingCart();
    // The edit mode is cleared here, but the selected cart item is kept, so the base's
    // showListView can still return to the cart.
    if (m_editMode && selectedCartItem()) {
        m_editMode = false;
        endEditing();
        showListView(OwnSender);
        return;
    }
    endEditing();
    const LMPrintsPriceCalculation prices = priceCalculation();
    for (const BRPrintsCartItemPtr &item : cart->prints()) {
        // Taken as a copy before the item is changed below. An item with 3 waiting pictures passes
        // on those 3; one with none, or one that does not belong to this screen, keeps its order
        // flag as it was.
        const LMPrintEntryList waiting = item->notOrderedImages();
        if (!prices.isScreenItem(*item) || waiting.isEmpty())
            continue;
        item->setWillOrder(true);
        item->willOrderImages(waiting);
    }
    // Once, after the loop, so the totals take in all the items just marked.
    recalculateCart();
    showContentView();
    if (appController())
        appController()->changeProductCategory(kPrintsShoppingCartName);
}

// ---- The grid's double click

void PrintsDisplay::imageViewDoubleClickedIndex(BRImageView *, int)
{
    // Acts on all selected cells, not on the index clicked. With two editable cells and one index
    // print selected, the two switch their editing state and the index print is opened.
    const BRPrintsCartItemPtr item = currentPrintsCartItem();
    bool toggled = false;
    for (BRImageViewCell *selected : m_imageView->selectedCells()) {
        auto *cell = static_cast<LMPrintImageViewCell *>(selected);
        if (cell->canEdit()) {
            cell->setEditing(!cell->isEditing());
            toggled = true;
            continue;
        }
        const QString path = cell->image() ? cell->image()->path() : QString();
        // Without a cart item the entry is null, so a cell that cannot be edited does nothing.
        const LMPrintEntry entry = item ? item->dictionaryForImageAtPath(path) : LMPrintEntry();
        if (!entry.isNull() && entry.indexPrint)
            openIndexPrint(path);
    }
    if (toggled)
        m_imageView->viewport()->update();
}

// ---- Detail panel

void PrintsDisplay::updateDetailViewForCurrentProduct()
{
    // 1. Nothing to show without a prints item.
    const BRPrintsCartItemPtr item = currentPrintsCartItem();
    // The texts already in the panel stay as they are in this case.
    if (!item)
        return;
    // 2. The format's name, marked as a pocket photo where it is one.
    const bool pocket = isPocket();
    QString name = LMConfiguration::shared()->localizedString(selectedProduct()->attribute(kPrintsDisplayNameKey));
    if (pocket)
        name = platform::format(QStringLiteral("%@ %@"), LMLocalizedString(kPrintsPocketPhotoKey), name);
    // The information label shows the name alone, while the title adds the price: a name "10x15"
    // with a price of "1.20" gives "10x15 (1.20)". An empty price leaves out the brackets too.
    productInfo()->setText(name);
    // 3. The price of the prints shown.
    const QString price = priceCalculation().printsPriceStringForItem(
        item, m_editMode ? LMPrintsPriceCalculation::Ordered : LMPrintsPriceCalculation::NotOrdered);
    productPrice()->setText(price);
    productTitle()->setTitle(price.isEmpty() ? name : platform::format(QStringLiteral("%@ (%@)"), name, price));
    productTitle()->update();
    // 4. The detail panel's own header shows the information button too.
    LMTitleViewDelegate *delegate = displayMode() == DetailMode ? this : nullptr;
    // Outside DetailMode both titles lose their delegate, which matters because refreshAllViews
    // calls this while the list is on show as well.
    titleView()->setDelegate(delegate);
    productTitle()->setDelegate(delegate);
    // 5. and 6. The pocket controls.
    updatePocketControls(pocket);
}

QString PrintsDisplay::productListTitleString() const
{
    const QString title = ListDisplay::productListTitleString();
    // Sums the prints not yet ordered, so the amount in the title falls once putInCart has marked
    // them. An empty title stays empty and never becomes a price on its own.
    const QString price = priceCalculation().sumPrintsPriceStringForMode(LMPrintsPriceCalculation::NotOrdered);
    if (title.isEmpty() || price.isEmpty())
        return title;
    return platform::format(QStringLiteral("%@ (%@)"), title, price);
}

void PrintsDisplay::updateSummary()
{
    titleView()->setTitle(productListTitleString());
    titleView()->update();
    // Counts prints not yet ordered, so the button is off when nothing is waiting. Call
    // updateSummary after a change to the cart, because title and button do not follow it by
    // themselves.
    m_orderButton->setEnabled(priceCalculation().sumCountPrintsForMode(LMPrintsPriceCalculation::NotOrdered) > 0);
    m_orderButton->update();
}

LMPrintsPriceCalculation PrintsDisplay::priceCalculation() const
{
    // Built anew for each question, so it works with the cart, protocol and categories of that
    // moment and no total has to be kept up to date here.
    return LMPrintsPriceCalculation(*shoppingCart(), protocol(), productCategoryIdentifiers());
}
