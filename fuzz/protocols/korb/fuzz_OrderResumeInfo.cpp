#include "FuzzSupport.h"

#include "platform/Error.h"
#include "protocols/korb/KORBProtocol.h"
#include "protocols/korb/WSSOAPReply.h"

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzzsupport::setUp(argc, argv);
    return 0;
}

// The input is the lab's answer to getOrderResumeInfo: the files an order still lacks.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::optional<QVariantMap> reply = WSSOAPReply::decode(fuzzsupport::bytes(data, size));
    Error error;
    const std::optional<QStringList> names =
        KORBProtocol::LM_missingFilesFromReply(reply ? reply->value(QStringLiteral("result")) : QVariant(), &error);
    // Every listed name is then checked against the order folder.
    if (names)
        for (const QString &name : *names)
            KORBProtocol::orderFilePath(fuzzsupport::home().path(), name);
    return 0;
}
