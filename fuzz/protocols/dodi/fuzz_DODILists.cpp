/*
 * Offers one input in three roles: as the article list and the transfer list of key account K1,
 * and as the reply to the country requests. The exchange configuration is fixed at start-up, so
 * only the lists vary. Each run writes both files before the protocol loads and sets up its
 * products, then reads the lists back by account and questions each article.
 */
#include "FuzzSupport.h"

#include "helpers/LMFileFormats.h"
#include "helpers/XMLTree.h"
#include "model/product/BRProduct.h"
#include "platform/Bundle.h"
#include "platform/Error.h"
#include "protocols/dodi/BRXTCIData.h"
#include "protocols/dodi/DODICore.h"
#include "protocols/dodi/DODIProtocol.h"

#include <QFile>

namespace {

QString resources()
{
    return fuzzsupport::home().path() + QStringLiteral("/Edition/Contents/Resources");
}

// A file that cannot be opened is passed over without a word; otherwise the old content is
// replaced, and the file is closed as it goes out of scope.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(bytes);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzzsupport::setUp(argc, argv);
    QDir().mkpath(resources());
    Bundle::setMainBundlePath(fuzzsupport::home().path() + QStringLiteral("/Edition"));
    // The ids have to agree with the rest of the code: K1 is the account whose lists are written
    // as alK1.xml and tlK1.xml, and Prints.10x15 is the path of the product built for each input.
    writeFile(resources() + QStringLiteral("/xchg.xml"),
              "<xchgdef><protocol_config type=\"dodi\"><servers><server controller_url=\"https://lab.invalid/c\"/></servers>"
              "<keyaccounts master_key_account_id=\"M\"><ka groupids=\"Prints\" id=\"K1\"/></keyaccounts></protocol_config>"
              "<xchg type=\"dodi\" id=\"Prints.10x15\" formatid=\"P10x15\"/></xchgdef>");
    return 0;
}

// The input is a list of the lab: read as the key account's article list and
// transfer list (the bundle's copies) and as the country list reply; every
// article element of it becomes product data and answers its questions.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = fuzzsupport::bytes(data, size);
    writeFile(resources() + QStringLiteral("/alK1.xml"), bytes);
    writeFile(resources() + QStringLiteral("/tlK1.xml"), bytes);
    DODIProtocol protocol;
    protocol.loadProtocolConfiguration(nullptr);
    // A new tree of root, Prints and 10x15 for each input, so product data from an earlier list
    // cannot linger.
    const BRProductPtr root = BRProduct::create();
    root->setAttribute(BRProduct::IDKey, QStringLiteral("root"));
    const BRProductPtr prints = BRProduct::create();
    prints->setAttribute(BRProduct::IDKey, QStringLiteral("Prints"));
    root->addChild(prints);
    const BRProductPtr format = BRProduct::create();
    format->setAttribute(BRProduct::IDKey, QStringLiteral("10x15"));
    prints->addChild(format);
    protocol.setupProducts(root, nullptr);
    protocol.LM_calculateFeesForGroup(QStringLiteral("Prints"), 1);

    const XMLTreePtr transfers = protocol.transferListContent(QStringLiteral("K1"));
    for (const XMLTreePtr &article : childElements(protocol.articleListContent(QStringLiteral("K1")))) {
        BRXTCIData product;
        product.setXMLTree(article);
        product.setTransferData(transfers);
        product.pictureSize();
        // The count itself is included, so one number past the last price is asked for too: with 3
        // prices n runs from 0 to 3. The cap of 8 ends the loop at 7 however many prices the list
        // claims.
        for (int n = 0; n <= product.numberOfPrices() && n < 8; ++n)
            product.quantityForPriceNumber(n);
        product.defaultPriceForExclusivlyOrderedProductOfQuantity(10);
        product.priceInfo(*protocol.attributes());
    }

    // The poster answers each request with the input instead of a server's reply. It holds bytes
    // by reference, which lives until this function returns.
    protocol.core().setPoster([&bytes](const QUrl &, const QString &) { return XMLTree::treeWithData(bytes); });
    protocol.countryList();
    protocol.extendedCountryList();
    return 0;
}
