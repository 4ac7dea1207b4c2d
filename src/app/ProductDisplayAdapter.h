#pragma once

#include <memory>

#include "app/ListDisplayForwarding.h"
#include "app/ProductDisplayInterface.h"

class ProductDisplay;

// The main window's designed-product screen: the product list of the
// calendar, card and gift categories and the product editor behind it. The
// editor's detail pane is the editor view; a calendar's pages column is the
// side panel. The screen is made when first used: a start that shows
// another screen first does without it. Main thread only.
class ProductDisplayAdapter : public ListDisplayForwarding<ProductDisplayInterface>
{
public:
    ProductDisplayAdapter();
    ~ProductDisplayAdapter() override;

    // The screen, made (and set up, once the main window is) on first use.
    ProductDisplay *display() const;
    bool isBuilt() const { return m_display != nullptr; }

    // A screen not made yet is hidden and stays unmade.
    bool isHidden() const override;
    void hide() override;

    // ListDisplayInterface
    void awakeWithAppController(ListDisplayHost *host) override;
    void addImagesWithAttributesToSelectedProduct(const QVariantList &images) override;
    void showProductInfo() override;

    // ProductDisplayInterface
    BRProductPtr selectedRootProductInListView() const override;
    int editModeForDesignerMode(int designerMode) const override;
    int editModeForProduct(const BRProductPtr &product, int designerMode) const override;
    void saveProduct() override;
    QWidget *editorView() override;
    QWidget *editorSidePanelView() override;

protected:
    ListDisplay &listDisplay() const override;

private:
    void awake() const;

    ListDisplayHost *m_host = nullptr;
    mutable std::unique_ptr<ProductDisplay> m_display;
};
