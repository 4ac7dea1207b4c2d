#pragma once

#include <QObject>
#include <QPointer>
#include <QStringList>

#include <functional>

#include "chrome/LMResizableTitleView.h"
#include "helpers/LMExtensions.h"
#include "model/cart/BRCartItem.h"
#include "model/product/BRProduct.h"
#include "prints/BRListTableView.h"
#include "prints/BRProductImageView.h"

class BRPrintsCellServices;
class BRProductCell;
class BRShoppingCart;
class ListDisplayHost;
class LMProductListModel;
class QLabel;
class QPushButton;
class QMimeData;

// The order of a category's children in a product list: their info
// attribute "position" as a number, 0 or missing counting as 100000;
// negative, zero or positive as a sorts before, with or after b.
int tagSort(const BRProductPtr &a, const BRProductPtr &b);

// The controller of the product list in the main window's right pane: the
// products of one or more categories in a table, the picture of the selected
// product above it, and a detail panel that takes the list's place when a
// product is opened. Prints stay in the detail panel; calendars, designed
// products and photo books go to the application's designers. The base of
// the prints screen and of the product editor's list, which override the
// operations marked as theirs. Main thread only.
class ListDisplay : public QObject, public LMTitleViewDelegate, public BRListTableViewDelegate
{
    Q_OBJECT
public:
    enum DisplayMode { ListMode = 0, DetailMode = 1, HiddenMode = 2 };
    // The sender a category button's click shows the list with: such a
    // click never returns to the cart.
    static inline const QString CategoryTabSender = QStringLiteral("category tab");
    // The table column the product cell draws.
    static inline const QString ProductsColumn = QStringLiteral("Products");
    // The least width a list of pocket formats needs.
    static constexpr double PocketListWidth = 230;

    explicit ListDisplay(QObject *parent = nullptr);
    ~ListDisplay() override;

    // The application controller; not owned. Set before awakeFromNib.
    void setAppController(ListDisplayHost *host) { m_appController = host; }
    // The cart the list lays pictures into and its rows draw from; not
    // owned, it outlives the list. The shared one until set. Set before awakeFromNib.
    void setShoppingCart(BRShoppingCart *cart) { m_shoppingCart = cart; }
    BRShoppingCart *shoppingCart() const;
    // What a print format's row draws from; not owned. The program's own
    // until set. Set before awakeFromNib.
    void setPrintsCellServices(BRPrintsCellServices *services) { m_printsCellServices = services; }
    // Set-up once the controller has its application controller: the
    // panels, the table's cell and the picture view; ends hidden. Kinds
    // call the base first.
    virtual void awakeFromNib();

    // The row whose "id" is the first category's "defchild"; else 0.
    int indexForDefaultProduct() const;
    int displayMode() const { return m_displayMode; }
    void setDisplayMode(int mode) { m_displayMode = mode; }

    // Shows the list with its default row selected. From a category tab
    // (CategoryTabSender) it stays; else it returns to the cart when a cart
    // item was being edited, or leaves a product designer back to the list.
    // Kinds do their own work first and call the base at the end.
    virtual void showListView(const QString &sender = {});
    // Gives the edited cart item the product and shows the cart.
    void returnToCartViewWithProduct(const BRProductPtr &product);
    void showContentView();
    BRProductList productList() const { return m_productList; }
    const QStringList &productCategoryIdentifiers() const { return m_productCategoryIdentifiers; }

    // The title bar's questions.
    QString defaultProductCategoryIdentifier() const override;
    bool willShowProductInfo() const override { return false; }
    void showProductInfo(LMResizableTitleView *sender) override;

    // The top-level catalogue node of the identifier: by "id", else by
    // category number; null when none matches.
    BRProductPtr LM_rootProductOfCategory(const QString &identifier) const;
    void hideListButton();
    void showListButton();
    // Replaces the list by the products of one category.
    virtual void setProductCategoryIdentifier(const QString &identifier);
    // The translated name of the rows' category, else of the first identifier.
    virtual QString productListTitleString() const;
    // Appends the visible products of another category.
    virtual void addProductCategoryIdentifier(const QString &identifier);
    // Whether a category's child not hidden by its information is listed:
    // always here; the kinds may leave out what they cannot offer.
    virtual bool listsProduct(const BRProductPtr &) const { return true; }

    BRProductPtr selectedProduct() const { return m_selectedProduct; }
    virtual void setSelectedProduct(const BRProductPtr &product) { m_selectedProduct = product; }
    BRCartItemPtr selectedCartItem() const { return m_selectedCartItem; }
    void setSelectedCartItem(const BRCartItemPtr &item) { m_selectedCartItem = item; }
    bool isHidden() const { return m_hidden; }
    // Hiding also forgets the way back to the cart.
    void setHidden(bool hidden);
    bool returnsToCart() const { return m_returnToCartView; }
    // Takes both panels off the screen. Kinds call the base at the end.
    virtual void hide();

    // The designer mode an opened product needs; unchanged here.
    virtual int editModeForProduct(const BRProductPtr &product, int designerMode) const;
    int editModeForDesignerMode(int designerMode) const { return editModeForProduct(nullptr, designerMode); }
    // Opens the selected row (the rows' open button): photo books go to the
    // book designer and answer false with the list left as it is; anything
    // else shows the detail panel, asking the product or calendar designer
    // first. Kinds call the base first and go on only when it answers true.
    virtual bool showDetailView();
    // Opens a cart item for editing in the detail panel.
    virtual void showDetailViewForCartItem(const BRCartItemPtr &item);
    // While on, a double click on a row of a list calls listRowDoubleClicked.
    void observeDoubleClicks(bool observe);
    // A new row cell, owned by the caller: a product cell here.
    virtual BRProductCell *customCell();

    // Panels and controls.
    LMResizableTitleView *titleView() const { return m_titleView; }
    ListDisplayHost *appController() const { return m_appController; }
    BRListTableView *tableView() const { return m_tableView; }
    QWidget *contentView() const { return m_contentView; }
    QWidget *detailView() const { return m_detailView; }
    BRProductImageView *productImageView() const { return m_productImageView; }
    LMResizableTitleView *productTitle() const { return m_detailTitleView; }
    QLabel *productInfo() const { return m_productInfo; }
    QLabel *productPrice() const { return m_productPrice; }
    QLabel *productImage() const { return m_productImage; }
    QPushButton *listButton() const { return m_listButton; }
    // The detail panel's price field shows amounts through this formatter.
    const extensions::NumberFormatter &priceFormatter() const { return m_priceFormatter; }
    BRProductPtr LM_rootProduct() const { return m_rootProduct.lock(); }
    void LM_setRootProduct(const BRProductPtr &product) { m_rootProduct = product; }

    // The selected row's product and picture become the list's.
    void syncProductImageView();
    void tableViewSelectionDidChange();
    // Fills the detail panel for the selected product; the kinds' work.
    virtual void updateDetailViewForCurrentProduct();
    // Ends the list's key-view chain at view; the kinds' work.
    virtual void setKeyViewForAfterLast(QWidget *view);
    // The widest row's needed width; at least 230 for a list of pocket formats.
    double determineNeededWidth() const;
    int numberOfRowsInTableView() const { return int(m_productList.size()); }
    // The row's product root; null outside the rows.
    BRProductPtr objectValueForRow(int row) const;
    BRProductPtr selectedProductInListView() const;

    // Drops and pastes on the table and the picture view: the kinds take
    // the pictures; the base takes none.
    bool listTableViewReceivedPaste(QObject *sender) override;
    bool listTableViewReceivedDrag(const QMimeData *data) override;
    // The warning button of a prints row; the prints screen's work.
    virtual void showQualityPopup(int row);

protected:
    // What an observed double click on a row does: opens the detail panel here.
    virtual void listRowDoubleClicked() { showDetailView(); }
    // Writes the diagnostic line of an operation the kinds own.
    void logKindsOperation(const char *operation) const;
    // Selects the key view after the grid 0.1 s from now.
    void selectKeyViewAfterGridSoon();

private:
    void buildContentView();
    void buildDetailView();
    void installCell();
    void reloadTable();
    // Puts a panel into one of the application's panes.
    void placePanel(QWidget *panel, QWidget *pane);
    void removePanel(QWidget *panel);
    // The panel after the grid in the key-view chain.
    void linkKeyViewAfterGrid(QWidget *view);

    BRCartItemPtr m_selectedCartItem;
    int m_doubleClickObserver = -1;
    bool m_returnToCartView = false;
    ListDisplayHost *m_appController = nullptr;
    BRShoppingCart *m_shoppingCart = nullptr;
    BRPrintsCellServices *m_printsCellServices = nullptr;
    QPointer<BRListTableView> m_tableView;
    QPointer<QWidget> m_contentView;
    QPointer<QWidget> m_detailView;
    QPointer<BRProductImageView> m_productImageView;
    QPointer<LMResizableTitleView> m_titleView;
    QLabel *m_productPrice = nullptr;
    QLabel *m_productInfo = nullptr;
    QPushButton *m_listButton = nullptr;
    QPointer<LMResizableTitleView> m_detailTitleView;
    bool m_hidden = true;
    std::weak_ptr<BRProduct> m_rootProduct;
    BRProductList m_productList;
    QStringList m_productCategoryIdentifiers;
    QLabel *m_productImage = nullptr;
    BRProductPtr m_selectedProduct;
    int m_displayMode = HiddenMode;
    LMProductListModel *m_model = nullptr;
    extensions::NumberFormatter m_priceFormatter;
    std::function<void()> m_listButtonAction;
};
