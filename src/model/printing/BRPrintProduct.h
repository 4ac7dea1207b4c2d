#pragma once

#include "model/printing/LMPrintProduct.h"

#include <memory>

class BRProduct;

// A catalogue product seen as a print format: its size and resolution come
// from the lab data the protocol attached (BRProtocolData), the variable
// width range from their parameters. Main thread, like the catalogue; the
// order thread reads it while the catalogue stays unchanged.
class BRPrintProduct : public LMPrintProduct
{
public:
    explicit BRPrintProduct(std::shared_ptr<BRProduct> product);
    static LMPrintProductPtr forProduct(const std::shared_ptr<BRProduct> &product);

    std::shared_ptr<BRProduct> product() const { return m_product; }

    QString identifier() const override;
    float minWidthInMillimeter() const override;
    float maxWidthInMillimeter() const override;
    float dotsPerMillimeter() const override;
    QSizeF sizeInMillimeter() const override;
    QString familyAttribute(const QString &key) const override;

private:
    float widthParameter(const QString &key) const;

    std::shared_ptr<BRProduct> m_product;
};
