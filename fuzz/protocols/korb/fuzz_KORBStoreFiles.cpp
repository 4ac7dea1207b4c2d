#include "FuzzSupport.h"

#include "core/BRPreferences.h"
#include "platform/Bundle.h"
#include "platform/Error.h"
#include "protocols/korb/KORBProtocol.h"

namespace {

QString g_stateList;

} // namespace

// An edition of its own, whose state list is the input.
extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzzsupport::setUp(argc, argv);
    const QString bundle = fuzzsupport::home().path() + QStringLiteral("/Edition");
    QDir().mkpath(bundle + QStringLiteral("/Contents/Resources"));
    Bundle::setMainBundlePath(bundle);
    BRPreferences::resetForTests();
    g_stateList = bundle + QStringLiteral("/Contents/Resources/StateList.xml");
    return 0;
}

// The input read as the preset store file and as the state list of a disc order.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input = fuzzsupport::bytes(data, size);
    KORBProtocol protocol;
    Error error;
    protocol.readShopIniFileAtPath(fuzzsupport::writeInput(input, QStringLiteral("ShopIni.xml")), &error);
    QFile file(g_stateList);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        std::abort();
    file.write(input);
    file.close();
    protocol.attributes()->insert(KORBVersionKey, QStringLiteral("1.2"));
    protocol.setCDOrder(true);
    protocol.subdivisionsForCountry(QStringLiteral("DE"));
    return 0;
}
