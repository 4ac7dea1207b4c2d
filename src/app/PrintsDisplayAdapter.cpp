#include "app/PrintsDisplayAdapter.h"

#include "model/cart/BRCartItem.h"
#include "prints/PrintsDisplay.h"

PrintsDisplayAdapter::PrintsDisplayAdapter() : m_display(std::make_unique<PrintsDisplay>()) {}

PrintsDisplayAdapter::~PrintsDisplayAdapter() = default;

QWidget *PrintsDisplayAdapter::view()
{
    return m_display->displayMode() == ListDisplay::DetailMode ? m_display->detailView() : m_display->contentView();
}

bool PrintsDisplayAdapter::isHidden() const
{
    return m_display->isHidden();
}

void PrintsDisplayAdapter::hide()
{
    m_display->hide();
}

void PrintsDisplayAdapter::showListView(const QString &sender)
{
    m_display->showListView(sender);
}

void PrintsDisplayAdapter::setProductCategoryIdentifier(const QString &name)
{
    m_display->setProductCategoryIdentifier(name);
}

void PrintsDisplayAdapter::addProductCategoryIdentifier(const QString &name)
{
    m_display->addProductCategoryIdentifier(name);
}

double PrintsDisplayAdapter::determineNeededWidth() const
{
    return m_display->determineNeededWidth();
}

QWidget *PrintsDisplayAdapter::detailView()
{
    return m_display->detailView();
}

void PrintsDisplayAdapter::setKeyViewForAfterLast(QWidget *view)
{
    m_display->setKeyViewForAfterLast(view);
}

void PrintsDisplayAdapter::showDetailViewForCartItem(const QVariant &cartItem)
{
    m_display->showDetailViewForCartItem(cartItem.value<BRCartItemPtr>());
}

void PrintsDisplayAdapter::addImagesWithAttributesToSelectedProduct(const QVariantList &images)
{
    m_display->addImagesWithAttributesToSelectedProduct(images);
}

void PrintsDisplayAdapter::awakeWithAppController(ListDisplayHost *host)
{
    m_display->setAppController(host);
    m_display->awakeFromNib();
}

QMenu *PrintsDisplayAdapter::productMenu()
{
    return m_display->productMenu();
}

void PrintsDisplayAdapter::showProductInfo()
{
    m_display->showProductInfo(nullptr);
}

void PrintsDisplayAdapter::showISightGrabber()
{
    m_display->showISightGrabber();
}

void PrintsDisplayAdapter::addCapturedImages(const QVariantList &records)
{
    m_display->addCapturedImages(records);
}
