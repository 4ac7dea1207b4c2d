/*
 * Passes the main window's calls on to a ProductDisplay that is built on first need. Most calls go
 * through display(), which creates and sets up the screen; isHidden(), hide() and
 * awakeWithAppController() look at m_display directly so that they do not build it. The set-up
 * needs both the screen and its host, and runs as soon as the second of the two is there.
 */
#include "app/ProductDisplayAdapter.h"

#include "editors/ProductDisplay.h"
#include "model/cart/BRCartItem.h"
#include "prints/ListDisplayHost.h"

ProductDisplayAdapter::ProductDisplayAdapter() = default;

ProductDisplayAdapter::~ProductDisplayAdapter() = default;

ProductDisplay *ProductDisplayAdapter::display() const
{
    if (!m_display) {
        // Assigned before awake(), which works on m_display. The member is mutable so that const
        // questions can build the screen too.
        m_display = std::make_unique<ProductDisplay>();
        awake();
    }
    return m_display.get();
}

void ProductDisplayAdapter::awake() const
{
    if (!m_host)
        return;
    m_display->setAppController(m_host);
    // Null when the host does not also implement ProductDisplayHost.
    m_display->setProductDisplayHost(dynamic_cast<ProductDisplayHost *>(m_host));
    m_display->awakeFromNib();
}

ListDisplay &ProductDisplayAdapter::listDisplay() const
{
    return *display();
}

bool ProductDisplayAdapter::isHidden() const
{
    // The inherited version would go through listDisplay() and build the screen just to answer
    // this.
    return !m_display || m_display->isHidden();
}

void ProductDisplayAdapter::hide()
{
    if (m_display)
        m_display->hide();
}

void ProductDisplayAdapter::awakeWithAppController(ListDisplayHost *host)
{
    m_host = host;
    // A screen used before the host was known missed its set-up, so it gets it now; otherwise
    // display() does it later.
    if (m_display)
        awake();
}

void ProductDisplayAdapter::addImagesWithAttributesToSelectedProduct(const QVariantList &images)
{
    display()->addImagesWithAttributesToSelectedProduct(images);
}

void ProductDisplayAdapter::showProductInfo()
{
    display()->showProductInfo(nullptr);
}

BRProductPtr ProductDisplayAdapter::selectedRootProductInListView() const
{
    return display()->selectedRootProductInListView();
}

int ProductDisplayAdapter::editModeForDesignerMode(int designerMode) const
{
    return display()->editModeForDesignerMode(designerMode);
}

int ProductDisplayAdapter::editModeForProduct(const BRProductPtr &product, int designerMode) const
{
    return display()->editModeForProduct(product, designerMode);
}

void ProductDisplayAdapter::saveProduct()
{
    display()->saveProduct();
}

QWidget *ProductDisplayAdapter::editorView()
{
    return display()->detailView();
}

QWidget *ProductDisplayAdapter::editorSidePanelView()
{
    return display()->pagesView();
}
