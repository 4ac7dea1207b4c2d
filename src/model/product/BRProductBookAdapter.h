#pragma once

#include "designer/BRBookProduct.h"
#include "model/product/BRProduct.h"

// A catalogue product as a photo book reads and extends it. Adapters are
// light: every call that hands out products wraps them anew, so compare the
// products (product()), never the adapters. Main thread.
class BRProductBookAdapter : public BRBookProduct
{
public:
    // nullptr for no product.
    static BRBookProductPtr adapterForProduct(const BRProductPtr &product);
    // The catalogue product behind a book's product; nullptr for other kinds.
    static BRProductPtr productOf(const BRBookProductPtr &bookProduct);

    BRProductPtr product() const { return m_product; }

    QVariantMap attributes() const override { return m_product->attributes(); }
    void setAttributes(const QVariantMap &attributes) override { m_product->setAttributes(attributes); }
    QList<BRBookProductPtr> children() const override;
    BRBookProductPtr parent() const override { return adapterForProduct(m_product->parent()); }
    void addChild(const BRBookProductPtr &child) override;
    BRBookProductPtr copy() const override { return adapterForProduct(m_product->copy()); }
    bool useParentProductInProtocol() const override { return m_product->useParentProductInProtocol(); }
    void setUseParentProductInProtocol(bool use) override { m_product->setUseParentProductInProtocol(use); }
    QString productIDPath() const override { return m_product->productIDPath(); }
    BRBookProductPtr productRoot() const override { return adapterForProduct(m_product->productRoot()); }
    QVariantMap labParameters() const override;

private:
    explicit BRProductBookAdapter(BRProductPtr product) : m_product(std::move(product)) {}

    BRProductPtr m_product;
};
