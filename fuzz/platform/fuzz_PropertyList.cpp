/*
 * Parses the input as a property list and, if that yields a value, writes it out both as XML and
 * as binary.
 */
#include "platform/PropertyList.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    if (auto value = PropertyList::fromData(bytes)) {
        // Whatever reads back must write out again.
        PropertyList::toXml(*value);
        PropertyList::toBinary(*value);
    }
    return 0;
}
