#include "FuzzSupport.h"

#include "model/cart/BRPrintsCartItem.h"
#include "model/cart/BRShoppingCart.h"
#include "model/product/BRProduct.h"
#include "protocols/korb/KORBProtocol.h"
#include "protocols/korb/KORBValues.h"
#include "protocols/korb/WSSOAPReply.h"

namespace {

// A cart of one prints format and one designed item, their identity numbers 1 and 2.
BRShoppingCart *g_cart = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzzsupport::setUp(argc, argv);
    g_cart = BRShoppingCart::sharedShoppingCart();
    const BRProductPtr format = BRProduct::create();
    format->setAttributes({{BRProduct::IDKey, QStringLiteral("9x13")}});
    g_cart->addPrintObject(format);
    const BRCartItemPtr item = BRCartItem::create();
    item->setProduct(format);
    item->setCount(2);
    g_cart->addItem(item);
    KORBProtocol::cartObjectID(*g_cart->prints().first());
    KORBProtocol::cartObjectID(*item);
    return 0;
}

// The input is one reply of the KORB service. Its result is read as the
// lab's cart totals, and as a shop model whose payment methods, card brands,
// product classes and fees are offered, chosen and charged.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::optional<QVariantMap> reply = WSSOAPReply::decode(fuzzsupport::bytes(data, size));
    const QVariant result = reply ? reply->value(QStringLiteral("result")) : QVariant();
    KORBProtocol::LM_cartTotalsFromReply(g_cart, result);
    if (!korbvalues::isMap(result))
        return 0;
    for (const char *version : {"1", "1.2"}) {
        for (const bool disc : {false, true}) {
            KORBProtocol protocol;
            protocol.attributes()->insert(KORBVersionKey, QString::fromLatin1(version));
            protocol.setCDOrder(disc);
            protocol.setShopModel(result.toMap());
            protocol.paymentInfoList();
            protocol.creditCardList();
            for (int type = -1; type <= TMSPaymentNothingToPay + 1; ++type) {
                protocol.setPaymentType(type);
                protocol.setPaymentData({{QStringLiteral("brand"), QStringLiteral("VISA")}, {QStringLiteral("number"), QStringLiteral("1")}});
            }
            protocol.setUsesZeroPayment();
            for (int tag = -1; tag <= TMSShippingDHLExpress + 1; ++tag)
                protocol.calculateFeesForGroup(TMSProductPrints, tag);
            protocol.canMixGroup(TMSProductPrints);
            protocol.LM_classMixIDByClassID(1);
            protocol.calculateCart(g_cart);
        }
    }
    return 0;
}
