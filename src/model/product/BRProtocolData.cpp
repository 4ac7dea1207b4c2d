/*
 * Neutral answers for a product without lab data of a particular kind: prices and surcharges are
 * 0, price entries are invalid, and the quantity asked for is one piece. The non-virtual prices
 * pass the attached product to the virtual calls, so a subclass that overrides only those changes
 * both.
 */
#include "model/product/BRProtocolData.h"

#include "helpers/XMLTree.h"
#include "model/product/BRProduct.h"

BRProtocolData::~BRProtocolData() = default;

void BRProtocolData::setXMLString(const QString &text)
{
    if (text != m_XMLString)
        m_XMLString = text;
}

float BRProtocolData::defaultPriceForProduct(const BRProduct *) const
{
    return 0.0f;
}

float BRProtocolData::defaultPriceForProduct(const BRProduct *, bool) const
{
    return 0.0f;
}

float BRProtocolData::defaultPrice() const
{
    // product() locks the weak pointer, and the temporary keeps the product alive until the call
    // returns. An override gets null once the product is gone or when none was set.
    return defaultPriceForProduct(product().get());
}

float BRProtocolData::defaultPriceForCD(bool forCD) const
{
    return defaultPriceForProduct(product().get(), forCD);
}

QVariant BRProtocolData::priceInfo(const QVariant &) const
{
    return {};
}

float BRProtocolData::offsetPriceForProduct(const BRProduct *) const
{
    return 0.0f;
}

float BRProtocolData::offsetPriceForProduct(const BRProduct *, bool) const
{
    return 0.0f;
}

float BRProtocolData::offsetPrice() const
{
    return offsetPriceForProduct(product().get());
}

float BRProtocolData::offsetPriceForCD(bool forCD) const
{
    return offsetPriceForProduct(product().get(), forCD);
}

QVariant BRProtocolData::offsetPriceInfo(const QVariant &) const
{
    return {};
}

int BRProtocolData::quantityForPriceNumber(int) const
{
    return 1;
}

float BRProtocolData::defaultPriceForExclusivlyOrderedProductOfQuantity(int) const
{
    return 0.0f;
}

float BRProtocolData::offsetPriceForExclusivlyOrderedProductOfQuantity(int) const
{
    return 0.0f;
}
