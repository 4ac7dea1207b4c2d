#pragma once

#include "model/product/BRProtocolData.h"

#include <QSizeF>
#include <QString>
#include <QVariantMap>

// Keys of the DODI price selection (the protocol's attribute table serves as one).
inline const QString DODIDeliveryType = QStringLiteral("DODIDeliveryType");
inline const QString DODIInputSource = QStringLiteral("DODIInputSource");
inline const QString DODIDiscountLevel = QStringLiteral("DODIDiscountLevel");
// Keys of a price entry: the lab's article id and the price in cents (text).
inline const QString DODIPriceArtID = QStringLiteral("DODIPriceArtID");
inline const QString DODIPrice = QStringLiteral("DODIPrice");

// The lab data of one catalogue product when the edition talks DODI: its
// article element of the key account's article list (picture size, print
// resolution, prices by delivery type, input source and discount level) and
// the key account's transfer list content (the quantity thresholds of the
// discount levels). The lists give cents; prices leave here in currency units.
class BRXTCIData : public BRProtocolData
{
public:
    // Reads "size" of the article; a null tree keeps the previous values.
    void setXMLTree(const XMLTreePtr &tree) override;
    QSizeF pictureSize() const override { return m_pictureSize; }
    int dotsPerMm() const override { return m_dotsPerMM; }

    // Priced by the quantity of the product in the shared cart.
    float defaultPriceForProduct(const BRProduct *product) const override;
    using BRProtocolData::defaultPriceForProduct;
    // The first price whose selectors equal the selection's texts: a map with
    // DODIPriceArtID and DODIPrice; invalid when none matches.
    QVariant priceInfo(const QVariant &selection) const override;
    int numberOfPrices() const override;
    int quantityForPriceNumber(int number) const override;
    float defaultPriceForExclusivlyOrderedProductOfQuantity(int quantity) const override;

    void setTransferData(const XMLTreePtr &transferData) { m_transferData = transferData; }
    XMLTreePtr transferData() const { return m_transferData; }
    int levelForQuantity(int quantity) const;

private:
    float priceForQuantity(int quantity) const;

    int m_dotsPerMM = 0;
    QSizeF m_pictureSize{0, 0};
    XMLTreePtr m_transferData;
};
