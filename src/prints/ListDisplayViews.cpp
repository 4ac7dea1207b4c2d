// The product list's panels: building them, placing them into the
// application's panes, the picture of the selected product and the width
// the list needs.
#include "prints/ListDisplay.h"

#include <algorithm>

#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "chrome/LMChromeFont.h"
#include "helpers/LMFileCrypter.h"
#include "helpers/LMFileFormats.h"
#include "helpers/LMLocalizedString.h"
#include "helpers/LMLog.h"
#include "model/cart/BRShoppingCart.h"
#include "prints/BRPrintsCell.h"
#include "prints/BRProductCell.h"
#include "prints/BRProductImageView.h"
#include "prints/ListDisplayHost.h"
#include "prints/LMProductListModel.h"

namespace {
const QString kListImageKey = QStringLiteral("image");
const QString kListPocketAttribute = QStringLiteral("is_pocket");
constexpr int kProductImageViewHeight = 170;
constexpr int kListButtonGap = 7;
constexpr int kDetailPictureSide = 140;
} // namespace

// The model must exist before buildContentView hands it to the table. Both panels are built
// without a parent and belong to no pane until they are placed, the list panel by awakeFromNib.
ListDisplay::ListDisplay(QObject *parent) : QObject(parent), m_priceFormatter(extensions::currencyFormatter())
{
    m_model = new LMProductListModel(this);
    buildContentView();
    buildDetailView();
    setHidden(true);
}

// Both panels are held by QPointer: if a pane that had become a panel's parent was destroyed
// first, the pointer is already null and delete does nothing. The labels and the button are plain
// pointers owned by the panels, so they must not be touched after this.
ListDisplay::~ListDisplay()
{
    // The panels go with the controller their controls call, wherever they are shown.
    delete m_contentView;
    delete m_detailView;
}

// Stacks title, picture, table, spacer and button from top to bottom. The table alone has a
// stretch factor, so it takes up the height the others leave.
void ListDisplay::buildContentView()
{
    m_contentView = new QWidget;
    m_contentView->setObjectName(QStringLiteral("mContentView"));
    auto *layout = new QVBoxLayout(m_contentView);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_titleView = new LMResizableTitleView(m_contentView);
    m_titleView->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_titleView->setDelegate(this);
    layout->addWidget(m_titleView);
    m_productImageView = new BRProductImageView(m_contentView);
    m_productImageView->setFixedHeight(kProductImageViewHeight);
    m_productImageView->setProductDisplay(this);
    layout->addWidget(m_productImageView);
    m_tableView = new BRListTableView(m_contentView);
    m_tableView->setObjectName(QStringLiteral("mTableView"));
    m_tableView->setModel(m_model);
    m_tableView->setListDelegate(this);
    layout->addWidget(m_tableView, 1);
    // A spacer of no height that holds the place for the gap above the button. hideListButton and
    // showListButton find it as the item just before the button, so nothing may be inserted
    // between the two.
    layout->addSpacing(0);
    m_listButton = new QPushButton(LMLocalizedString(QStringLiteral("Open Photo Book…")), m_contentView);
    m_listButton->setObjectName(QStringLiteral("listButton"));
    m_listButton->hide();
    // The action is looked up at the moment of the click, so it may be set or exchanged after the
    // button is built; an empty one makes the click do nothing.
    connect(m_listButton, &QPushButton::clicked, this, [this] {
        if (m_listButtonAction)
            m_listButtonAction();
    });
    layout->addWidget(m_listButton, 0, Qt::AlignHCenter);
    // Connected after setModel, because the table gets a new selection model with its model.
    // Giving the table another model later would need this connection made again.
    connect(m_tableView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { tableViewSelectionDidChange(); });
}

// Builds the panel with empty texts and no title delegate; updateDetailViewForCurrentProduct of
// the kinds fills them in.
void ListDisplay::buildDetailView()
{
    m_detailView = new QWidget;
    m_detailView->setObjectName(QStringLiteral("mDetailView"));
    auto *layout = new QVBoxLayout(m_detailView);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_detailTitleView = new LMResizableTitleView(m_detailView);
    m_detailTitleView->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    layout->addWidget(m_detailTitleView);
    auto *row = new QHBoxLayout;
    row->setContentsMargins(10, 10, 10, 10);
    m_productImage = new QLabel(m_detailView);
    m_productImage->setFixedSize(kDetailPictureSide, kDetailPictureSide);
    m_productImage->setAlignment(Qt::AlignCenter);
    row->addWidget(m_productImage, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    m_productPrice = new QLabel(m_detailView);
    m_productPrice->setObjectName(QStringLiteral("mProductPrice"));
    m_productPrice->setFont(LMChromeFont::systemFont(12, true));
    texts->addWidget(m_productPrice);
    m_productInfo = new QLabel(m_detailView);
    m_productInfo->setObjectName(QStringLiteral("mProductInfo"));
    m_productInfo->setWordWrap(true);
    m_productInfo->setFont(LMChromeFont::systemFont(11));
    // Names from the catalogue and the lab: shown as written, never as markup.
    for (QLabel *label : {m_productPrice, m_productInfo})
        label->setTextFormat(Qt::PlainText);
    texts->addWidget(m_productInfo);
    // Takes up the spare height, so price and information stay together at the top beside the
    // picture.
    texts->addStretch(1);
    row->addLayout(texts, 1);
    layout->addLayout(row);
}

void ListDisplay::awakeFromNib()
{
    // 1. Start with nothing selected and the panel in place.
    m_selectedProduct = nullptr;
    m_selectedCartItem = nullptr;
    if (m_appController)
        placePanel(m_contentView, m_appController->mainRightView());
    // Done here and not in the constructor, because customCell is virtual and a kind's override is
    // not reached while the base is being constructed. The cart and the services are handed over
    // in this call, which is why they must be set earlier.
    installCell();
    m_productImageView->setupDrag();
    // The end state: hidden.
    m_displayMode = HiddenMode;
    // The mode is already HiddenMode here, so clean-up that a kind does for DetailMode, such as
    // the prints screen's finishEditing, finds nothing to do.
    hide();
}

BRShoppingCart *ListDisplay::shoppingCart() const
{
    // The fallback is asked for on each call and not stored, so a cart set later still takes over
    // here. A prints cell keeps the cart it was given in installCell.
    return m_shoppingCart ? m_shoppingCart : BRShoppingCart::sharedShoppingCart();
}

void ListDisplay::installCell()
{
    BRProductCell *cell = customCell();
    if (auto *prints = qobject_cast<BRPrintsCell *>(cell)) {
        prints->setShoppingCart(shoppingCart());
        prints->setServices(m_printsCellServices);
        prints->setQualityButtonTarget([this](const QModelIndex &index) { showQualityPopup(index.row()); });
    }
    // The row whose button was pressed is the one opened.
    cell->buttonCell().action = [this](const QModelIndex &index) {
        // Selecting the row emits selectionChanged at once, so outside DetailMode
        // tableViewSelectionDidChange has made its product the selected one before showDetailView
        // runs. An invalid index keeps the present selection.
        if (index.isValid())
            m_tableView->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
        showDetailView();
    };
    // The lambda keeps the host known at this moment; without one the second button gets no
    // target.
    if (m_appController)
        cell->setAltButtonTarget([host = m_appController](const QModelIndex &) { host->openPhotoBook(); });
    // The table keeps the cell.
    QAbstractItemDelegate *old = m_tableView->itemDelegate();
    // A view does not own the delegate it is given, so the parent is what ties the cell's life to
    // the table. The old delegate is deleted only if the table was its parent.
    cell->setParent(m_tableView);
    m_tableView->setItemDelegate(cell);
    if (old && old->parent() == m_tableView)
        old->deleteLater();
}

BRProductCell *ListDisplay::customCell()
{
    return new BRProductCell;
}

void ListDisplay::reloadTable()
{
    m_model->setProducts(m_productList);
}

// ---- Placing the panels

void ListDisplay::placePanel(QWidget *panel, QWidget *pane)
{
    // Without a host or a pane the panel stays where it is.
    if (!panel || !pane || !m_appController)
        return;
    m_appController->placeViewInPane(panel, pane);
    pane->update();
}

void ListDisplay::removePanel(QWidget *panel)
{
    if (!panel || !panel->parentWidget())
        return;
    // Without a parent the panel would be a window of its own, so it is hidden first. It is not
    // deleted: the controller keeps it for the next placePanel.
    panel->hide();
    panel->setParent(nullptr);
}

void ListDisplay::linkKeyViewAfterGrid(QWidget *view)
{
    // Qt can chain two widgets only within one window. A grid that is its own window has not been
    // placed in a pane yet, so it is left out.
    QWidget *grid = m_appController ? m_appController->imageGridView() : nullptr;
    if (grid && view && grid->window() == view->window() && grid->window() != grid)
        QWidget::setTabOrder(grid, view);
}

void ListDisplay::hideListButton()
{
    // isHidden tells whether the button itself was hidden, whatever its panel's state, so the test
    // also holds while the panel is off the screen.
    if (m_listButton->isHidden())
        return;
    m_listButton->hide();
    if (auto *layout = qobject_cast<QVBoxLayout *>(m_contentView->layout()))
        layout->itemAt(layout->indexOf(m_listButton) - 1)->spacerItem()->changeSize(0, 0);
    // A changed spacer size takes effect only once the layout is told to compute again.
    m_contentView->layout()->invalidate();
}

void ListDisplay::showListButton()
{
    if (!m_listButton->isHidden())
        return;
    // The table's bottom edge stays 7 above the button.
    if (auto *layout = qobject_cast<QVBoxLayout *>(m_contentView->layout()))
        layout->itemAt(layout->indexOf(m_listButton) - 1)->spacerItem()->changeSize(0, kListButtonGap);
    m_listButton->show();
    m_contentView->layout()->invalidate();
}

// ---- The selected product

void ListDisplay::tableViewSelectionDidChange()
{
    // While a product is open, a change of row must not replace the selected product that the
    // detail panel stands for.
    if (m_displayMode == DetailMode)
        return;
    syncProductImageView();
}

void ListDisplay::syncProductImageView()
{
    const BRProductPtr node = selectedProductInListView();
    if (!node)
        return;
    // Goes through the virtual setter, so a kind's additions run too; the prints screen updates
    // its menus there. With no row selected, the early return above keeps both product and
    // picture.
    setSelectedProduct(node);
    const QString path = LMFileFormats::pathForImageWithPath(node->infoAttributes().value(kListImageKey).toString());
    const QImage picture = cryptography::imageWithContentsOfEncryptedFile(path);
    // An unreadable picture leaves the one shown.
    if (!picture.isNull())
        m_productImageView->setImage(picture);
}

double ListDisplay::determineNeededWidth() const
{
    // The table's own cell does the measuring: it is given one row after another and ends up
    // holding the last one. With another kind of delegate no row is measured.
    auto *cell = qobject_cast<BRProductCell *>(m_tableView->itemDelegate());
    double width = 0;
    for (const BRProductPtr &row : m_productList) {
        if (!cell)
            break;
        cell->setObjectValue(QVariant::fromValue(row));
        width = std::max(width, double(cell->determineNeededWidth()));
    }
    if (!m_productList.isEmpty()) {
        const BRProductPtr first = m_productList.first();
        LMLogDebug("needed width asked for the list of %@", first->productIDPath());
        // The first row decides for the whole list. If the widest row needs 210, a pocket list
        // answers 230 and another list 210; an empty list answers 0.
        if (first->attribute(kListPocketAttribute).toInt() != 0)
            width = std::max(width, PocketListWidth);
    }
    return width;
}
