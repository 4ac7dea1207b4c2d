/*
 * Parses each input as a checksum list twice, once descrambled with a fixed key and once as it
 * came, so plain-text seeds need no scrambling to reach the parser.
 */
#include "FuzzSupport.h"

#include "helpers/LMFileCrypter.h"

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzzsupport::setUp(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = fuzzsupport::bytes(data, size);
    // The list as stored (scrambled) and as plain text.
    cryptography::checksumsFromData(
        LMFileCrypter::defaultDecrypter()->decryptedDataFromData(bytes, QStringLiteral("FUZZKEY")));
    cryptography::checksumsFromData(bytes);
    return 0;
}
