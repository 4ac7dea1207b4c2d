/*
 * Decodes each input as a service reply and hands its result to the coupon reader, then, if it is
 * a map, uses it as a shop model to ask for the shipping methods of a fixed cart. The cart is
 * built once at start-up and shared by all inputs, while the protocol object is new for each.
 */
#include "FuzzSupport.h"

#include "model/cart/BRCartItem.h"
#include "model/cart/BRPrintsCartItem.h"
#include "model/cart/BRShoppingCart.h"
#include "model/product/BRProduct.h"
#include "model/product/BRProtocolData.h"
#include "platform/Error.h"
#include "protocols/korb/KORBProtocol.h"
#include "protocols/korb/KORBValues.h"
#include "protocols/korb/WSSOAPReply.h"

namespace {

BRShoppingCart *g_cart = nullptr;

// The class number serves twice, in the product's id and as the productClassID parameter of its
// data: 2 gives the id class2.
BRProductPtr productOfClass(int productClass)
{
    const BRProductPtr node = BRProduct::create();
    node->setAttributes({{BRProduct::IDKey, QStringLiteral("class%1").arg(productClass)}});
    auto data = std::make_shared<BRProtocolData>();
    data->setParameters({{QStringLiteral("productClassID"), productClass}});
    node->setProtocolData(data);
    return node;
}

} // namespace

// A cart of prints of class 1 and a designed product of class 2.
extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzzsupport::setUp(argc, argv);
    g_cart = new BRShoppingCart;
    const BRProductPtr format = productOfClass(1);
    g_cart->addPrintObject(format);
    // The prints item is looked up by the same format object that was added just before; the
    // images are then added to it and marked for ordering.
    const BRPrintsCartItemPtr prints = g_cart->printsItemForProduct(format);
    prints->addImage(QStringLiteral("/pictures/a.jpg"), 3);
    prints->willOrderImages(prints->images());
    const BRCartItemPtr design = BRCartItem::create();
    design->setProduct(productOfClass(2));
    design->setCount(1);
    g_cart->addItem(design);
    return 0;
}

// The input is one reply of the KORB service, read as the answer to a coupon
// check and as a shop model whose shipping fees decide the cart's methods.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::optional<QVariantMap> reply = WSSOAPReply::decode(fuzzsupport::bytes(data, size));
    // A reply that cannot be decoded, or that has no result entry, becomes an invalid QVariant,
    // and the coupon reader below is still given it.
    const QVariant result = reply ? reply->value(QStringLiteral("result")) : QVariant();
    KORBProtocol protocol;
    Error error;
    protocol.LM_takeCouponReply(result, QStringLiteral("CODE"), &error);
    protocol.couponReductionTypes();
    // The shop model takes a map, so any other kind of result ends the run after the coupon part.
    if (!korbvalues::isMap(result))
        return 0;
    protocol.setShopModel(result.toMap());
    // The model is set once and then asked under four settings, two versions with and without a
    // disc order, all on the same protocol object.
    for (const char *version : {"1.2", "1"}) {
        protocol.attributes()->insert(KORBVersionKey, QString::fromLatin1(version));
        for (bool disc : {false, true}) {
            protocol.setCDOrder(disc);
            protocol.availableShippingMethodsForCart(g_cart);
        }
    }
    return 0;
}
