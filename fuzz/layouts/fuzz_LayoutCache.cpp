#include "FuzzSupport.h"

#include "helpers/LMFileCrypter.h"
#include "layouts/LMResourceManager.h"
#include "layouts/LazyArray.h"

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzzsupport::setUp(argc, argv);
    return 0;
}

// The input is a layout cache as a package carries it (zlib or gzip), or its
// inflated content, which is compressed here so that mutations reach the reader.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QByteArray input = fuzzsupport::bytes(data, size);
    const bool compressed = input.size() > 1 && ((uchar(input[0]) == 0x78) || (uchar(input[0]) == 0x1f && uchar(input[1]) == 0x8b));
    if (!compressed)
        input = cryptography::deflate(input);
    const auto manager = LMResourceManager::managerWithFrozenData(input, QStringLiteral("fuzz"));
    if (!manager)
        return 0;
    for (const QString &key : manager->keys()) {
        const std::shared_ptr<LazyArray> layouts = manager->layoutsForKey(key);
        for (int i = 0; layouts && i < layouts->count(); ++i)
            layouts->at(i);
        manager->defaultLayoutForKey(key);
        manager->defaultDoubleLayoutForKey(key);
    }
    return 0;
}
