#include "platform/StringsFile.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    StringsFile::fromData(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    return 0;
}
