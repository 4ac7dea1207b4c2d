#pragma once

#include <memory>

#include "app/ProductDisplayInterface.h"

class ProductDisplay;

// The main window's designed-product screen: the product list of the
// calendar, card and gift categories and the product editor behind it. The
// editor's detail pane is the editor view; a calendar's pages column is the
// side panel. Main thread only.
class ProductDisplayAdapter : public ProductDisplayInterface
{
public:
    ProductDisplayAdapter();
    ~ProductDisplayAdapter() override;

    ProductDisplay *display() const { return m_display.get(); }

    // ListDisplayInterface
    void awakeWithAppController(ListDisplayHost *host) override;
    // The detail pane while a product is open, else the list.
    QWidget *view() override;
    bool isHidden() const override;
    void hide() override;
    void showListView(const QString &sender = {}) override;
    void setProductCategoryIdentifier(const QString &name) override;
    void addProductCategoryIdentifier(const QString &name) override;
    double determineNeededWidth() const override;
    QWidget *detailView() override;
    void setKeyViewForAfterLast(QWidget *view) override;
    // cartItem: the cart item (BRCartItemPtr).
    void showDetailViewForCartItem(const QVariant &cartItem) override;
    void addImagesWithAttributesToSelectedProduct(const QVariantList &images) override;
    bool willShowProductInfo() const override { return true; }
    void showProductInfo() override;

    // ProductDisplayInterface
    BRProductPtr selectedRootProductInListView() const override;
    int editModeForDesignerMode(int designerMode) const override;
    int editModeForProduct(const BRProductPtr &product, int designerMode) const override;
    void saveProduct() override;
    QWidget *editorView() override;
    QWidget *editorSidePanelView() override;

private:
    std::unique_ptr<ProductDisplay> m_display;
};
