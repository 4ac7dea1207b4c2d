#pragma once

#include <QDate>
#include <QDialog>
#include <QHash>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

#include "chrome/LMLimitingTextField.h"
#include "designview/BRDView.h"
#include "designview/BRDViewDelegate.h"
#include "editors/BRProductOptionsView.h"
#include "editors/LMDoubleClickGuard.h"
#include "editors/LMPageController.h"
#include "editors/LMZoomSliderOverlay.h"
#include "editors/ProductDisplayHost.h"
#include "prints/ListDisplay.h"

class LMDarkGradientView;
class LMSplitView;
class QScrollArea;
class QSlider;

// The product list of the designed-product categories and the editor of one
// designed product: calendars, cards and other gifts. The user opens a
// product from the list (or a designed item from the cart), fills its frames
// with photos, edits its texts, switches variants with the option popups,
// pages through a calendar's months and puts the design into the cart. The
// design shown is the catalogue product's own template, so edits survive
// leaving and reopening the product within the run. Main thread only.
class ProductDisplay : public ListDisplay,
                       public BRDViewDelegate,
                       public BRProductOptionsViewDelegate,
                       public LMPageDelegate
{
    Q_OBJECT
public:
    static inline const QString ElementWasEditedNotification = QStringLiteral("BRDElementWasEditedNotification");
    static inline const QString PageNeedsDisplayNotification = QStringLiteral("LMPageNeedsDisplay");
    static inline const QString ShoppingCartCategory = QStringLiteral("ShoppingCart");
    // The group whose products always show their whole width.
    static inline const QString VorirazaCategory = QStringLiteral("Voriraza");
    // The page list refreshes this long after a frame was selected or pictures were added.
    static constexpr int SelectRefreshDelayMs = 100;
    static constexpr int AddRefreshDelayMs = 300;

    explicit ProductDisplay(QObject *parent = nullptr);
    ~ProductDisplay() override;

    void setProductDisplayHost(ProductDisplayHost *host) { m_productHost = host; } // not owned

    // ---- Life (ProductDisplay.cpp)
    void awakeFromNib() override;
    // The zoom slider goes with the main window.
    void mainWindowWillClose(QWidget *window);

    // ---- List display overrides (ProductDisplay.cpp)
    bool showDetailView() override;
    void showDetailViewForCartItem(const BRCartItemPtr &item) override;
    void showListView(const QString &sender = {}) override;
    void hide() override;
    void updateDetailViewForCurrentProduct() override;
    // Designer mode 3: 3 for a calendar of two or more pages, else 2; other modes unchanged.
    // Without a product, the one selected in the table.
    int editModeForProduct(const BRProductPtr &product, int designerMode) const override;
    void setKeyViewForAfterLast(QWidget *view) override;
    bool willShowProductInfo() const override { return true; }
    void showProductInfo(LMResizableTitleView *sender) override;
    void productListDoubleClick() { showDetailView(); }
    void setObserveDoubleClick(bool observe);
    bool observesDoubleClick() const { return m_observeDoubleClick; }
    bool observesCalendarEdits() const { return !m_calendarObservers.isEmpty(); }
    void clickInList() {}
    bool listTableViewReceivedPaste(QObject *sender) override;
    bool listTableViewReceivedDrag(const QMimeData *data) override;

    // ---- Queries (ProductDisplayQueries.cpp)
    BRProductPtr selectedRootProduct() const;
    BRProductPtr selectedRootProductInListView() const;
    BRDElementPtr rootDesign() const { return m_rootDesign; }
    void setRootDesign(const BRDElementPtr &design) { m_rootDesign = design; }
    int productCategory() const;
    bool isCalendar() const;
    BRDView *designView() const override { return m_designView; }
    QString BR_selectedProductcategoryName() const;
    // The variant a family root opens on: the one last switched to, a
    // calendar's by start month, else down the "defchild" attributes.
    BRProductPtr editingProduct(const BRProductPtr &product) const;
    BRProductPtr currentStartmonthNodeForCalendar(const BRProductPtr &calendar) const;
    static BRProductPtr currentStartmonthNodeForCalendar(const BRProductPtr &calendar, QDate today);
    void BR_addEditedProduct(const BRProductPtr &product);
    BRProductPtr BR_editedProductForIDPath(const QString &path) const { return m_editedProducts.value(path); }
    // Today as the calendar choice sees it; tests set their own (none: the real date).
    static void setTodayForTests(const std::optional<QDate> &today);
    static QDate today();
    // The design a variant switch hands on: a fixed copy of the new product's
    // template with the old design's photos and texts carried over.
    static BRDElementPtr designCarriedOver(const BRDElementPtr &oldDesign, const BRProductPtr &newProduct);

    // ---- Editing (ProductDisplayEditing.cpp)
    void updateDesignerForCurrentProduct();
    void updatePriceForProduct(const BRProductPtr &product) override;
    bool answersUpdatePriceForProduct() const override { return true; }
    void saveDesignForSelectedProduct();
    void finishEditing();
    // Picture paths, image records ("ImagePath") or picture objects.
    void addImagesWithAttributesToSelectedProduct(const QVariantList &images);
    // The order button.
    void putProductInCart(const QString &sender = {});
    void saveProduct();
    bool editMode() const { return m_editMode; }

    // ---- Text sheet (ProductDisplayText.cpp)
    void doubleClickedElement(BRDView &view, const BRDElementPtr &element) override;
    void textInputOK();
    void textInputCanceled();
    // Editing begins unless the label's limit is 0.
    bool textShouldBeginEditing() const;

    // ---- Design view delegate (ProductDisplayDesignDelegate.cpp)
    QString className() const override { return QStringLiteral("ProductDisplay"); }
    bool answersSelectedProduct() const override { return true; }
    std::shared_ptr<BRProduct> selectedProduct() const override { return ListDisplay::selectedProduct(); }
    void clickedIndicatorForElement(BRDView &view, const BRDElementPtr &element) override;
    bool shouldSelectElement(BRDView &view, const BRDElementPtr &element) override;
    bool shouldAddImages(BRDView &view, const QStringList &images, QPointF point, const BRDElementPtr &pastedTo,
                         std::optional<QList<BRDPhotoElementPtr>> &photoElements) override;
    void didAddImages(BRDView &view, const QStringList &images, const BRDElementPtr &element) override;
    void didSelectElement(BRDView &view, const BRDElementPtr &element, bool allowsManipulation,
                          bool whileDragging) override;
    void draggingOverElement(BRDView &view, const BRDElementPtr &element) override;
    bool receivedPasteboard(BRDView &view, const QMimeData *pasteboard) override;
    void didPerformQuillDragOnPage(BRDView &view, const BRDElementPtr &page) override;

    // ---- Option popups delegate (ProductDisplayEditing.cpp)
    bool answersOptionsViewShouldChangeToProduct() const override { return true; }
    bool optionsViewShouldChangeToProduct(BRProductOptionsView &view, const BRProductPtr &product) override;

    // ---- Page list delegate
    void didSelectPage(int page, const BRDElementPtr &design) override;

    // ---- Layout (ProductDisplayLayout.cpp)
    // Moves the order and back buttons to toolbar (the detail or the pages toolbar).
    void moveOrderButtonToView(QWidget *toolbar);
    // subview: the pane about to collapse or expand.
    void splitViewWillToggle(QWidget *subview);
    void splitViewDidResizeSubviews(LMSplitView *splitView);
    void moveZoomSliderWindow(const BRDElementPtr &element, bool show);
    void elementWasEdited();
    void pageNeedsDisplay();

    // ---- Views
    QWidget *pagesView() const { return m_pagesView; }
    LMResizableTitleView *pagesTitleView() const { return m_pagesTitleView; }
    QWidget *detailToolbar() const;
    QWidget *pagesToolbar() const;
    QWidget *pageBox() const { return m_pageBox; }
    QPushButton *orderButton() const { return m_orderButton; }
    QPushButton *backButton() const { return m_backButton; }
    LMPageController *pageController() const { return m_pageController; }
    BRProductOptionsView *optionsView() const { return m_optionsView; }
    LMZoomSliderOverlay *zoomSliderWindow() const { return m_zoomSliderWindow; }
    QDialog *textPanel() const { return m_textPanel; }
    LMLimitingTextField *textInputField() const { return m_textInputField; }

private:
    // ProductDisplayLayout.cpp
    void buildEditorViews();
    void buildPagesView();
    void buildTextPanel();
    void buildZoomSliderWindow();
    void fitDesignViewToScrollArea();
    // The order and back buttons sit in the pages column's toolbar only
    // while both fit there whole, else under the page beside the page box.
    bool buttonsFitInPagesColumn() const;
    void placeOrderAndBackButtons();
    bool eventFilter(QObject *watched, QEvent *event) override;
    // ProductDisplayEditing.cpp
    void showProductPicture();
    void refreshPagesSoon(int delayMs);
    void observeCalendarEdits(bool observe);
    bool answersNoMoreRoom(int answer);
    BRDElementPtr selectedTextElement() const;

    ProductDisplayHost *m_productHost = nullptr;
    QPointer<LMZoomSliderOverlay> m_zoomSliderWindow;
    QPointer<QSlider> m_zoomSlider;
    QPointer<BRDView> m_designView;
    QPointer<QScrollArea> m_designScrollArea;
    QPointer<QWidget> m_pagesView;
    QPointer<LMResizableTitleView> m_pagesTitleView;
    QPointer<LMDarkGradientView> m_detailToolbar;
    QPointer<LMDarkGradientView> m_pagesToolbar;
    QPointer<QWidget> m_pageBox;
    LMPageController *m_pageController = nullptr;
    // The rest of the click that opened a row stays off the editor in its place.
    LMDoubleClickGuard *m_openingClick = nullptr;
    QPointer<BRProductOptionsView> m_optionsView;
    QPointer<QPushButton> m_orderButton;
    QPointer<QPushButton> m_backButton;
    QPointer<LMLimitingTextField> m_textInputField;
    QPointer<QDialog> m_textPanel;
    bool m_editMode = false;
    bool m_observeDoubleClick = false;
    QList<int> m_calendarObservers;
    BRDElementPtr m_rootDesign;
    BRDElementPtr m_editedTextElement;
    QHash<QString, BRProductPtr> m_editedProducts;
};
