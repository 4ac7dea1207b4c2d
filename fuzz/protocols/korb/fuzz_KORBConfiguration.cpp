/*
 * Writes each input as the protocol configuration of a made-up edition, loads it, and builds a
 * shop model from the article map it yields. That model and a small catalogue then go through
 * product set-up. The order matters: the article map and the price model are asked for after
 * loading, and the shop model is in place before the products are set up.
 */
#include "FuzzSupport.h"

#include "core/BRPreferences.h"
#include "model/product/BRProduct.h"
#include "platform/Bundle.h"
#include "platform/Error.h"
#include "protocols/korb/KORBProtocol.h"

namespace {

// Path of the configuration file, set once at start-up and rewritten for each input.
QString g_configuration;

BRProductPtr node(const BRProductPtr &parent, const QString &id)
{
    const BRProductPtr product = BRProduct::create();
    product->setAttributes({{BRProduct::IDKey, id}});
    if (parent)
        parent->addChild(product);
    return product;
}

} // namespace

// An edition of its own, whose protocol configuration is the input.
extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzzsupport::setUp(argc, argv);
    const QString bundle = fuzzsupport::home().path() + QStringLiteral("/Edition");
    QDir().mkpath(bundle + QStringLiteral("/Contents/Resources"));
    QFile info(bundle + QStringLiteral("/Contents/Info.plist"));
    if (!info.open(QIODevice::WriteOnly))
        std::abort();
    info.write("<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>CFBundleIdentifier</key>"
               "<string>org.lumaro.fuzz</string><key>protocol</key><string>korb</string></dict></plist>");
    // The property list has to be complete on disk before the bundle path points at it.
    info.close();
    Bundle::setMainBundlePath(bundle);
    // The reset follows the change of bundle, so preferences read from here on are read with this
    // edition in place.
    BRPreferences::resetForTests();
    g_configuration = bundle + QStringLiteral("/Contents/Resources/korb_xchg.xml");
    return 0;
}

// The configuration is read, and its article table used to attach a shop
// model's prices to a small catalogue.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QFile file(g_configuration);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        std::abort();
    file.write(fuzzsupport::bytes(data, size));
    file.close();
    KORBProtocol protocol;
    Error error;
    protocol.loadProtocolConfiguration(&error);
    QVariantList assortment;
    // Each article gets one entry under the price model in use, so a map with two product ids
    // gives an assortment of two. The prices are a single map with quantity 0, not a list.
    for (const QString &productID : protocol.articleMap().keys())
        assortment.append(QVariantMap{{QStringLiteral("productID"), productID},
                                      {QStringLiteral("priceModelID"), protocol.currentPriceModel()},
                                      {QStringLiteral("prices"), QVariantMap{{QStringLiteral("quantity"), 0}}}});
    protocol.setShopModel({{QStringLiteral("assortment"), assortment}});
    const BRProductPtr root = node(nullptr, QStringLiteral("root"));
    // The nested calls build Prints, 9x13, glossy from the inside out; Poster below stops one
    // level earlier, at A3.
    node(node(node(root, QStringLiteral("Prints")), QStringLiteral("9x13")), QStringLiteral("glossy"));
    node(node(root, QStringLiteral("Poster")), QStringLiteral("A3"));
    protocol.setupProducts(root, nullptr);
    protocol.clientName();
    return 0;
}
