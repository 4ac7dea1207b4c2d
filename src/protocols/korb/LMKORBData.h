#pragma once

#include "model/product/BRProtocolData.h"

#include <QSizeF>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <optional>

// The KORB lab's data about one catalogue product: its price entries for
// every input source (uploads and disc orders), print resolution and size.
// The price entries are in cents; every price answered is in currency units.
// The quantities come from the shared cart. Main thread.
class LMKORBData : public BRProtocolData
{
public:
    // Keys of a price entry and of a price request.
    static inline const QString KORBPriceTypeKey = QStringLiteral("price_type");
    static inline const QString KORBPriceQuantityKey = QStringLiteral("quantity");
    static inline const QString KORBPriceKey = QStringLiteral("price");
    static inline const QString KORBPriceExclusiveKey = QStringLiteral("exclusive");
    // The price lists: uploads (and every input source but discs), disc orders.
    static inline const QString defaultModelPrices = QStringLiteral("default");
    static inline const QString defaultModelCD = QStringLiteral("korb_cd");

    // Once per input source of the product: the new entries go first,
    // labelled with their list; the other fields are the new ones.
    void setParameters(const QVariantMap &parameters) override;
    QSizeF pictureSize() const override { return m_pictureSize; }
    int dotsPerMm() const override { return m_dotsPerMM; }

    float defaultPriceForProduct(const BRProduct *product) const override;
    float defaultPriceForProduct(const BRProduct *product, bool forCD) const override;
    // request: "price_type", "quantity", "exclusive"; answers {"price": cents} or invalid.
    QVariant priceInfo(const QVariant &request) const override;
    float offsetPriceForProduct(const BRProduct *product) const override;
    float offsetPriceForProduct(const BRProduct *product, bool forCD) const override;
    // {"price": the entry's "offset" in cents, "quantity": the entry's}; 0 and 0 without one.
    QVariant offsetPriceInfo(const QVariant &request) const override;
    int numberOfPrices() const override;
    int quantityForPriceNumber(int number) const override;
    float defaultPriceForExclusivlyOrderedProductOfQuantity(int quantity) const override;
    float offsetPriceForExclusivlyOrderedProductOfQuantity(int quantity) const override;
    int coveredByPocket() const override;
    // {"quantity": the next tier's above the request's}, or invalid.
    QVariant coveredQuantityForPrice(const QVariant &request) const;

private:
    enum class Lookup { Found, NoEntry, NoPrices };
    // The entry that applies to a request, by the three passes.
    std::optional<QVariantMap> entryForRequest(const QVariantMap &request, Lookup *lookup) const;
    // The cart's pieces of product and whether it is alone there, as a request.
    static QVariantMap cartRequest(const BRProduct *product, bool forCD, int *quantity);
    static bool isPocket(const BRProduct *product);
    QString productPath() const;

    int m_dotsPerMM = 0;
    QSizeF m_pictureSize = QSizeF(0, 0);
    mutable int m_coveredByPocket = 0;
};
