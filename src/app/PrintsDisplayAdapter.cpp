/*
 * Passes the main window's calls on to one PrintsDisplay, which is created with the adapter and
 * lives as long as it does. The calls common to list screens reach it through listDisplay().
 */
#include "app/PrintsDisplayAdapter.h"

#include "model/cart/BRCartItem.h"
#include "prints/PrintsDisplay.h"

PrintsDisplayAdapter::PrintsDisplayAdapter() : m_display(std::make_unique<PrintsDisplay>()) {}

// Defined here because deleting the display needs its full type, which the header only
// forward-declares.
PrintsDisplayAdapter::~PrintsDisplayAdapter() = default;

ListDisplay &PrintsDisplayAdapter::listDisplay() const
{
    return *m_display;
}

void PrintsDisplayAdapter::addImagesWithAttributesToSelectedProduct(const QVariantList &images)
{
    m_display->addImagesWithAttributesToSelectedProduct(images);
}

void PrintsDisplayAdapter::awakeWithAppController(ListDisplayHost *host)
{
    // Set first, so the controller is in place when awakeFromNib() runs.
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
