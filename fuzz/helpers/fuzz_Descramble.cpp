#include "helpers/LMFileCrypter.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString key = QStringLiteral("FUZZKEY");
    const QByteArray plain = LMFileCrypter::defaultDecrypter()->decryptedDataFromData(bytes, key);
    // A write and a second read must not fault. (They need not give the same
    // bytes: masked data can begin like one of the longer headers.)
    LMFileCrypter::defaultDecrypter()->decryptedDataFromData(
        LMFileCrypter::defaultEncrypter()->encryptedDataFromData(plain, key), key);
    cryptography::inflate(bytes);
    return 0;
}
