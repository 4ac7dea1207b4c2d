/*
 * Drives the reply decoder, then the shop model, price and fee code behind it, with arbitrary
 * bytes. One map, the "result" of the reply, feeds every step after the error check. The returned
 * prices and fees are not looked at, so a run shows a problem only by crashing or hanging. The fee
 * look-ups come after setShopModel() because they ask the protocol for its current price model.
 */
#include "FuzzSupport.h"

#include "protocols/korb/KORBProtocol.h"
#include "protocols/korb/KORBValues.h"
#include "protocols/korb/LMKORBData.h"
#include "protocols/korb/WSSOAPReply.h"

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzzsupport::setUp(argc, argv);
    return 0;
}

// The input is one reply of the KORB service. Its result is read as every
// reply is checked, and as a shop model: compared, cleaned, its articles
// turned into product data and asked for prices, its fees looked up.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::optional<QVariantMap> reply = WSSOAPReply::decode(fuzzsupport::bytes(data, size));
    // A reply that does not decode and one without "result" both give an invalid QVariant, which
    // still passes through the error check.
    const QVariant result = reply ? reply->value(QStringLiteral("result")) : QVariant();
    KORBProtocol::LM_errorInResult(result, nullptr);
    if (!korbvalues::isMap(result))
        return 0;
    QVariantMap model = result.toMap();
    KORBProtocol protocol;
    protocol.attributes()->insert(KORBVersionKey, QStringLiteral("1.2"));
    protocol.compareShopModel(model, model);
    protocol.compareShopModel({}, model);
    // The comparisons above see the nulls as they arrived; setShopModel() and the loops below come
    // after the replacement.
    KORBProtocol::replaceNullsWithStringInDict(model);
    protocol.setShopModel(model);
    for (const QVariant &article : korbvalues::listOf(model.value(QStringLiteral("assortment")))) {
        LMKORBData product;
        // An article that is no map becomes an empty one, so the product also meets missing
        // parameters.
        product.setParameters(article.toMap());
        product.setParameters(article.toMap());
        for (int quantity : {0, 1, 10, 1000}) {
            const QVariantMap request{{LMKORBData::KORBPriceTypeKey, LMKORBData::defaultModelCD},
                                      {LMKORBData::KORBPriceQuantityKey, quantity},
                                      {LMKORBData::KORBPriceExclusiveKey, quantity == 1}};
            product.priceInfo(request);
            product.offsetPriceInfo(request);
            product.coveredQuantityForPrice(request);
            product.defaultPriceForExclusivlyOrderedProductOfQuantity(quantity);
        }
        product.quantityForPriceNumber(product.numberOfPrices());
        product.pictureSize();
    }
    for (int quantity : {0, 5, 100}) {
        protocol.shippingFeeForShippingID(2, 1, protocol.currentPriceModel(), quantity);
        protocol.baseFeeForShippingID(2, 1, protocol.currentPriceModel(), quantity);
    }
    for (const QVariant &payment : korbvalues::listOf(model.value(QStringLiteral("paymentMethods"))))
        KORBProtocol::paymentFeeForPayment(payment);
    return 0;
}
