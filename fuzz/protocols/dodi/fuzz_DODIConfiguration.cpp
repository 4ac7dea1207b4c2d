/*
 * Writes each input as the exchange configuration of a made-up edition, loads it into a new
 * protocol object and lets that set up a small catalogue. The protocol is then asked about key
 * accounts, mixing and fees by group. Start-up makes the folder, sets the bundle path and lays
 * down fixed article lists that stay the same for all inputs.
 */
#include "FuzzSupport.h"

#include "helpers/LMFileFormats.h"
#include "model/product/BRProduct.h"
#include "platform/Bundle.h"
#include "platform/Error.h"
#include "protocols/dodi/DODIProtocol.h"

#include <QFile>

namespace {

QString resources()
{
    return fuzzsupport::home().path() + QStringLiteral("/Edition/Contents/Resources");
}

BRProductPtr catalogue()
{
    const auto node = [](const QString &id, const BRProductPtr &parent) {
        BRProductPtr product = BRProduct::create();
        product->setAttribute(BRProduct::IDKey, id);
        if (parent)
            parent->addChild(product);
        return product;
    };
    const BRProductPtr root = node(QStringLiteral("root"), nullptr);
    // The innermost call runs first, giving the chain root, Prints, 10x15, glossy; each call
    // returns the new product to serve as the next parent.
    node(QStringLiteral("glossy"), node(QStringLiteral("10x15"), node(QStringLiteral("Prints"), root)));
    node(QStringLiteral("B24"), node(QStringLiteral("PhotoBooks"), root));
    return root;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzzsupport::setUp(argc, argv);
    QDir().mkpath(resources());
    Bundle::setMainBundlePath(fuzzsupport::home().path() + QStringLiteral("/Edition"));
    // Lists for the key accounts the seeds name, so that products get data.
    const QByteArray articles = "<content><article format_id=\"P10x15\"><size dots_per_mm=\"12\" width=\"102\" height=\"152\"/>"
                                "<prices><price delivery_type=\"0\" input_source=\"0\" discount_level=\"0\" art_id=\"1\" price=\"19\"/>"
                                "</prices></article></content>";
    // The two names give al1001.xml and al1003.xml, both holding the same single article.
    for (const char *keyAccount : {"1001", "1003"}) {
        QFile file(resources() + QStringLiteral("/al%1.xml").arg(QLatin1String(keyAccount)));
        if (file.open(QIODevice::WriteOnly))
            file.write(articles);
    }
    return 0;
}

// The input is the edition's exchange configuration.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QFile file(resources() + QStringLiteral("/xchg.xml"));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 0;
    file.write(fuzzsupport::bytes(data, size));
    // Closing flushes the buffered bytes, so the protocol finds the whole input when it loads the
    // file.
    file.close();
    DODIProtocol protocol;
    Error error;
    protocol.loadProtocolConfiguration(&error);
    // The catalogue is built anew for each input, so nothing attached to its products carries over
    // to the next one.
    protocol.setupProducts(catalogue(), &error);
    // Prints is in the catalogue, Poster is not, and the null string stands for no group at all.
    for (const QString &group : {QStringLiteral("Prints"), QStringLiteral("Poster"), QString()}) {
        protocol.keyAccountForGroup(group);
        protocol.canMixGroup(group);
        protocol.LM_calculateFeesForGroup(group, 1);
    }
    protocol.updateAvailable(&error);
    return 0;
}
