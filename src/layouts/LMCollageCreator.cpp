/*
 * Hands out copies of a product's design with all elements fixed or all free, depending on the
 * collage switch. Changes of product, book or selection end in refresh, which signals the screen
 * and then passes the switch to the delegate, while setUseCollageMode does its own signalling.
 */
#include "layouts/LMCollageCreator.h"

#include <QDebug>

#include "designer/BRDElement.h"
#include "helpers/LMLog.h"
#include "model/product/BRProduct.h"
#include "model/product/BRProductDesign.h"
#include "platform/Format.h"

namespace {
constexpr int kCollageAllFixed = 1;
constexpr int kCollageAllFree = -1;
} // namespace

LMCollageCreator::LMCollageCreator(QObject *parent)
    : QObject(parent)
{
}

std::shared_ptr<BRProductDesign> LMCollageCreator::designForProduct(const std::shared_ptr<BRProduct> &product) const
{
    // This is a warning alone: the design is still made from the product passed in.
    if (!m_productWasSet)
        LMLogWarn("Asked to return design for not yet set product during load");
    qInfo().noquote() << platform::format(QStringLiteral("Design for %@ in collage mode(%d)"),
                                          product ? product->productIDPath() : QStringLiteral("(null)"),
                                          int(useCollageMode()));
    if (!product)
        return nullptr;
    const BRProductDesignPtr original = product->design();
    if (!original)
        return nullptr;
    // makeFixed below changes the element tree, so it works on a copy and the product's own design
    // keeps its flags.
    BRProductDesignPtr design = original->copy();
    if (const BRDElementPtr root = design->element())
        root->makeFixed(useCollageMode() ? kCollageAllFree : kCollageAllFixed);
    return design;
}

void LMCollageCreator::setUseCollageMode(bool on)
{
    emit collageModeAvailableChanged();
    // Set before the delegate is called, because a delegate that rebuilds through designForProduct
    // reads it there.
    m_useCollageMode = on;
    emit useCollageModeChanged();
    if (m_delegate)
        m_delegate->enableCollageModeForCurrentProduct(on);
}

void LMCollageCreator::setProduct(const std::shared_ptr<BRProduct> &product)
{
    m_product = product;
    // Stays true once set, even if the product is later cleared.
    if (product)
        m_productWasSet = true;
    refresh();
}

void LMCollageCreator::setBook(BRBook *book)
{
    m_book = book;
    refresh();
}

void LMCollageCreator::setDesign(const QVariantList &selection)
{
    m_design = selection.isEmpty() ? QVariant() : selection.first();
    refresh();
}

void LMCollageCreator::refresh()
{
    // 1. Without product or book the collage mode is off.
    if (!m_product.lock() && !m_book) {
        // A product that has been destroyed counts as none too, since lock() then returns null.
        m_collageModeAvailable = true;
        m_useCollageMode = false;
    }
    // 2. Tell the screen.
    emit collageModeHiddenChanged();
    emit collageModeAvailableChanged();
    emit useCollageModeChanged();
    // 3. Tell the delegate.
    if (m_delegate)
        m_delegate->enableCollageModeForCurrentProduct(m_useCollageMode);
}
