// The fees of the KORB shop model, in cents.

#include "protocols/korb/KORBProtocol.h"

#include "protocols/korb/KORBValues.h"

#include "helpers/LMLog.h"

#include <algorithm>

using korbvalues::isList;
using korbvalues::isMap;
using korbvalues::listOf;
using korbvalues::wholeNumber;

namespace {

const QString PriceModelIDKey = QStringLiteral("priceModelID");
const QString ProductClassIDKey = QStringLiteral("productClassID");
const QString PriceKey = QStringLiteral("price");
const QString QuantityKey = QStringLiteral("quantity");

// A fee's price out of its tiers: the first tier as listed, then every tier in
// ascending order up to the quantity. A tier that is no record ends the walk.
int tieredPrice(const QVariantList &tiers, int quantity)
{
    // The list must not be empty; the caller checks that. This price has to be taken before
    // sorting, since it applies when the quantity lies below even the lowest tier.
    int price = int(wholeNumber(tiers.first().toMap().value(PriceKey)));
    QVariantList sorted = tiers;
    // The sort is stable, so of two tiers with the same quantity the one listed later sets the
    // price.
    std::stable_sort(sorted.begin(), sorted.end(), KORBProtocol::shippingFeesCompare);
    for (const QVariant &tier : sorted) {
        // Example: tiers listed as 10 for 300 and 1 for 500, quantity 5. The walk starts with 300,
        // takes 500 from tier 1 and stops at tier 10, giving 500. Quantity 0 would keep 300.
        if (!isMap(tier) || wholeNumber(tier.toMap().value(QuantityKey)) > quantity)
            break;
        price = int(wholeNumber(tier.toMap().value(PriceKey)));
    }
    return price;
}

} // namespace

// The result 0 can mean a free shipment, unreadable fees or no match; only unreadable fees are
// logged as an error.
int KORBProtocol::shippingFeeForShippingID(int shippingID, int productClass, const QString &priceModel,
                                           int quantity) const
{
    // 1. Read the fees.
    LMLogDebug("shippingFeeForShippingID %d andProductClass %d priceModel %@", shippingID, productClass, priceModel);
    const QVariant fees = m_shopModel.value(QStringLiteral("shippingFees"));
    LMLogTrace("Checking fees %@", korbvalues::text(fees));
    // 2. Refuse fees that do not read.
    if (!isList(fees) && !isMap(fees)) {
        LMLogError("Could not read shippingFees! Is class %@", QString::fromLatin1(fees.typeName()));
        return 0;
    }
    // 3. Find the fee that matches.
    for (const QVariant &entry : listOf(fees)) {
        const QVariantMap fee = entry.toMap();
        LMLogTrace("Checking feeDict %@", korbvalues::text(fee));
        if (fee.value(PriceModelIDKey).toString() != priceModel
            || wholeNumber(fee.value(QStringLiteral("shippingID"))) != shippingID
            || wholeNumber(fee.value(ProductClassIDKey)) != productClass)
            continue;
        LMLogDebug("Fee chosen: %@ for ids: shipping %d and class %d", korbvalues::text(fee),
                   shippingID, productClass);
        // 4./5.
        const QVariant prices = fee.value(QStringLiteral("prices"));
        // A single record is a flat price and ignores the quantity; a list is priced by tiers.
        if (isMap(prices))
            return int(wholeNumber(prices.toMap().value(PriceKey)));
        if (isList(prices) && !prices.toList().isEmpty())
            return tieredPrice(prices.toList(), quantity);
        // The first matching fee decides even when it holds no usable prices; later entries are
        // not tried.
        return 0;
    }
    // 6. None matches.
    return 0;
}

// The shipping ID and the quantity are left unnamed because they have no influence here: price
// model and product class alone select the fee, and the first match wins.
int KORBProtocol::baseFeeForShippingID(int, int productClass, const QString &priceModel, int) const
{
    for (const QVariant &entry : listOf(m_shopModel.value(QStringLiteral("baseFees")))) {
        const QVariantMap fee = entry.toMap();
        if (fee.value(PriceModelIDKey).toString() == priceModel && wholeNumber(fee.value(ProductClassIDKey)) == productClass)
            return int(wholeNumber(fee.value(PriceKey)));
    }
    return 0;
}

// Reads the fee from the payment record itself, not from the shop model. Anything that is not a
// record, at either level, costs 0.
int KORBProtocol::paymentFeeForPayment(const QVariant &payment)
{
    if (!isMap(payment))
        return 0;
    const QVariant fees = payment.toMap().value(QStringLiteral("paymentFees"));
    return isMap(fees) ? int(wholeNumber(fees.toMap().value(PriceKey))) : 0;
}

// Must stay a strict "less than": std::stable_sort in tieredPrice requires that equal quantities
// compare false both ways.
bool KORBProtocol::shippingFeesCompare(const QVariant &tier, const QVariant &otherTier)
{
    return wholeNumber(tier.toMap().value(QuantityKey)) < wholeNumber(otherTier.toMap().value(QuantityKey));
}
