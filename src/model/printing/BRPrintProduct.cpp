/*
 * Answers the questions put to a print format from a catalogue product and its protocol data.
 * Nothing is cached, so each call sees the data attached at that moment; a product without such
 * data answers with zero or an invalid size.
 */
#include "model/printing/BRPrintProduct.h"

#include "model/product/BRProduct.h"
#include "model/product/BRProtocolData.h"

namespace {
const QString kMinWidthKey = QStringLiteral("width_range_min_mm");
const QString kMaxWidthKey = QStringLiteral("width_range_max_mm");
// Spelt as the labs' data spell it.
const QString kNodeAttributesKey = QStringLiteral("node_attribues");
} // namespace

BRPrintProduct::BRPrintProduct(std::shared_ptr<BRProduct> product) : m_product(std::move(product)) {}

LMPrintProductPtr BRPrintProduct::forProduct(const std::shared_ptr<BRProduct> &product)
{
    // A null product gives a null format. The methods use the product unchecked, so an object made
    // directly needs a non-null one.
    return product ? std::make_shared<BRPrintProduct>(product) : nullptr;
}

QString BRPrintProduct::identifier() const
{
    return m_product->productIDPath();
}

float BRPrintProduct::widthParameter(const QString &key) const
{
    const BRProtocolDataPtr data = m_product->protocolData();
    if (!data)
        return 0;
    const QVariantMap parameters = data->parameters();
    // The nested attributes are asked only when the key is absent above them; a 0 stated there
    // stands. A key missing from both gives 0.
    QVariant value = parameters.value(key);
    if (!value.isValid())
        value = parameters.value(kNodeAttributesKey).toMap().value(key);
    return value.toFloat();
}

float BRPrintProduct::minWidthInMillimeter() const
{
    return widthParameter(kMinWidthKey);
}

float BRPrintProduct::maxWidthInMillimeter() const
{
    return widthParameter(kMaxWidthKey);
}

float BRPrintProduct::dotsPerMillimeter() const
{
    const BRProtocolDataPtr data = m_product->protocolData();
    return data ? float(data->dotsPerMm()) : 0.0f;
}

QSizeF BRPrintProduct::sizeInMillimeter() const
{
    const BRProtocolDataPtr data = m_product->protocolData();
    return data ? data->pictureSize() : QSizeF();
}

QString BRPrintProduct::familyAttribute(const QString &key) const
{
    // The attribute is read from the parent, not from the product itself.
    const std::shared_ptr<BRProduct> parent = m_product->parent();
    return parent ? parent->attribute(key) : QString();
}
