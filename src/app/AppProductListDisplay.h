#pragma once

#include <QPointer>
#include <QVariantList>

#include "app/PlaceholderScreens.h"
#include "app/ProductDisplayInterface.h"
#include "prints/ListDisplay.h"


// The product display of the main window until the editors bring theirs:
// the real product list of a category with its picture, cells, information
// window, drops and pastes, whose opened products reach the placeholder
// panes of the designers. While its list is shown, Return, Space, the right
// arrow and a double click in the table open the selected row. Main thread
// only.
class AppProductListDisplay : public ListDisplay, public ProductDisplayInterface
{
    Q_OBJECT
public:
    AppProductListDisplay();
    ~AppProductListDisplay() override;

    // ListDisplayInterface
    void awakeWithAppController(ListDisplayHost *host) override;
    // The panel on screen: the detail panel while a product is open, else the list.
    QWidget *view() override;
    bool isHidden() const override { return ListDisplay::isHidden(); }
    void hide() override;
    void showListView(const QString &sender = {}) override;
    void setProductCategoryIdentifier(const QString &name) override { ListDisplay::setProductCategoryIdentifier(name); }
    void addProductCategoryIdentifier(const QString &name) override { ListDisplay::addProductCategoryIdentifier(name); }
    double determineNeededWidth() const override { return ListDisplay::determineNeededWidth(); }
    QWidget *detailView() override { return ListDisplay::detailView(); }
    void setKeyViewForAfterLast(QWidget *view) override;
    using ListDisplay::showDetailViewForCartItem;
    // cartItem: the cart item (BRCartItemPtr).
    void showDetailViewForCartItem(const QVariant &cartItem) override;
    // Kept for the editor, which lays them on the opened product.
    void addImagesWithAttributesToSelectedProduct(const QVariantList &images) override;
    bool willShowProductInfo() const override { return false; }
    using ListDisplay::showProductInfo;
    void showProductInfo() override {}

    // ProductDisplayInterface
    BRProductPtr selectedRootProductInListView() const override;
    int editModeForDesignerMode(int designerMode) const override { return ListDisplay::editModeForDesignerMode(designerMode); }
    int editModeForProduct(const BRProductPtr &product, int designerMode) const override;
    void saveProduct() override {}
    // The detail panel holds the editor.
    QWidget *editorView() override { return ListDisplay::detailView(); }
    QWidget *editorSidePanelView() override;

    // ListDisplay
    bool showDetailView() override;
    void updateDetailViewForCurrentProduct() override;
    // A drop: picture paths, else files the pool can load; always taken.
    bool listTableViewReceivedDrag(const QMimeData *data) override;
    // A paste of picture paths; false when the clipboard holds none.
    bool listTableViewReceivedPaste(QObject *sender) override;

    // The pictures handed to the selected product so far.
    QVariantList addedImages() const { return m_addedImages; }
    PlaceholderPane *editorPane() const { return m_editorPane; }

private:
    void updateEditorText();

    QPointer<PlaceholderPane> m_editorPane;
    QPointer<PlaceholderPane> m_sidePanel;
    QVariantList m_addedImages;
};
