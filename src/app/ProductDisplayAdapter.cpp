#include "app/ProductDisplayAdapter.h"

#include "editors/ProductDisplay.h"
#include "model/cart/BRCartItem.h"
#include "prints/ListDisplayHost.h"

ProductDisplayAdapter::ProductDisplayAdapter()
    : m_display(std::make_unique<ProductDisplay>())
{
}

ProductDisplayAdapter::~ProductDisplayAdapter() = default;

ListDisplay &ProductDisplayAdapter::listDisplay() const
{
    return *m_display;
}

void ProductDisplayAdapter::awakeWithAppController(ListDisplayHost *host)
{
    m_display->setAppController(host);
    m_display->setProductDisplayHost(dynamic_cast<ProductDisplayHost *>(host));
    m_display->awakeFromNib();
}

void ProductDisplayAdapter::addImagesWithAttributesToSelectedProduct(const QVariantList &images)
{
    m_display->addImagesWithAttributesToSelectedProduct(images);
}

void ProductDisplayAdapter::showProductInfo()
{
    m_display->showProductInfo(nullptr);
}

BRProductPtr ProductDisplayAdapter::selectedRootProductInListView() const
{
    return m_display->selectedRootProductInListView();
}

int ProductDisplayAdapter::editModeForDesignerMode(int designerMode) const
{
    return m_display->editModeForDesignerMode(designerMode);
}

int ProductDisplayAdapter::editModeForProduct(const BRProductPtr &product, int designerMode) const
{
    return m_display->editModeForProduct(product, designerMode);
}

void ProductDisplayAdapter::saveProduct()
{
    m_display->saveProduct();
}

QWidget *ProductDisplayAdapter::editorView()
{
    return m_display->detailView();
}

QWidget *ProductDisplayAdapter::editorSidePanelView()
{
    return m_display->pagesView();
}
