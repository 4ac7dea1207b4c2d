/*
 * Lets photo book code work on catalogue products through the BRBookProduct interface.
 * adapterForProduct wraps a product and productOf unwraps it again; adapters hold no state but the
 * shared product, so changes made through one show in all others of the same product.
 */
#include "model/product/BRProductBookAdapter.h"

#include "helpers/LMLog.h"
#include "model/product/BRProtocolData.h"

BRBookProductPtr BRProductBookAdapter::adapterForProduct(const BRProductPtr &product)
{
    return product ? BRBookProductPtr(new BRProductBookAdapter(product)) : nullptr;
}

BRProductPtr BRProductBookAdapter::productOf(const BRBookProductPtr &bookProduct)
{
    const auto adapter = std::dynamic_pointer_cast<BRProductBookAdapter>(bookProduct);
    return adapter ? adapter->m_product : nullptr;
}

QList<BRBookProductPtr> BRProductBookAdapter::children() const
{
    QList<BRBookProductPtr> result;
    for (const BRProductPtr &child : m_product->children())
        result.append(adapterForProduct(child));
    return result;
}

void BRProductBookAdapter::addChild(const BRBookProductPtr &child)
{
    // Null covers both a missing child and a book product of another kind.
    const BRProductPtr product = productOf(child);
    if (!product) {
        LMLogError("Only catalogue products can be added to a catalogue product");
        return;
    }
    m_product->addChild(product);
}

QVariantMap BRProductBookAdapter::labParameters() const
{
    // Includes lab data inherited from an ancestor.
    const BRProtocolDataPtr data = m_product->protocolData();
    return data ? data->parameters() : QVariantMap();
}
