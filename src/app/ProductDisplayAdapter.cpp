#include "app/ProductDisplayAdapter.h"

#include "editors/ProductDisplay.h"
#include "model/cart/BRCartItem.h"
#include "prints/ListDisplayHost.h"

ProductDisplayAdapter::ProductDisplayAdapter()
    : m_display(std::make_unique<ProductDisplay>())
{
}

ProductDisplayAdapter::~ProductDisplayAdapter() = default;

void ProductDisplayAdapter::awakeWithAppController(ListDisplayHost *host)
{
    m_display->setAppController(host);
    m_display->setProductDisplayHost(dynamic_cast<ProductDisplayHost *>(host));
    m_display->awakeFromNib();
}

QWidget *ProductDisplayAdapter::view()
{
    return m_display->displayMode() == ListDisplay::DetailMode ? m_display->detailView() : m_display->contentView();
}

bool ProductDisplayAdapter::isHidden() const
{
    return m_display->isHidden();
}

void ProductDisplayAdapter::hide()
{
    m_display->hide();
}

void ProductDisplayAdapter::showListView(const QString &sender)
{
    m_display->showListView(sender);
}

void ProductDisplayAdapter::setProductCategoryIdentifier(const QString &name)
{
    m_display->setProductCategoryIdentifier(name);
}

void ProductDisplayAdapter::addProductCategoryIdentifier(const QString &name)
{
    m_display->addProductCategoryIdentifier(name);
}

double ProductDisplayAdapter::determineNeededWidth() const
{
    return m_display->determineNeededWidth();
}

QWidget *ProductDisplayAdapter::detailView()
{
    return m_display->detailView();
}

void ProductDisplayAdapter::setKeyViewForAfterLast(QWidget *view)
{
    m_display->setKeyViewForAfterLast(view);
}

void ProductDisplayAdapter::showDetailViewForCartItem(const QVariant &cartItem)
{
    m_display->showDetailViewForCartItem(cartItem.value<BRCartItemPtr>());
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
