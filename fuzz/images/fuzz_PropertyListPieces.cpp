// A large XML property list read in pieces on several threads must give
// exactly what the same list gives read whole; any difference aborts.

#include "FuzzSupport.h"

#include "images/LMPropertyListReader.h"

#include <cmath>

namespace {

// Equal values, a NaN equal to a NaN.
bool same(const QVariant &a, const QVariant &b)
{
    if (a.typeId() != b.typeId())
        return false;
    switch (a.typeId()) {
    case QMetaType::QVariantMap: {
        const QVariantMap x = a.toMap();
        const QVariantMap y = b.toMap();
        if (x.size() != y.size())
            return false;
        for (auto i = x.cbegin(), j = y.cbegin(); i != x.cend(); ++i, ++j) {
            if (i.key() != j.key() || !same(i.value(), j.value()))
                return false;
        }
        return true;
    }
    case QMetaType::QVariantList: {
        const QVariantList x = a.toList();
        const QVariantList y = b.toList();
        if (x.size() != y.size())
            return false;
        for (qsizetype i = 0; i < x.size(); ++i) {
            if (!same(x.at(i), y.at(i)))
                return false;
        }
        return true;
    }
    case QMetaType::Double:
        return (std::isnan(a.toDouble()) && std::isnan(b.toDouble())) || a.toDouble() == b.toDouble();
    default:
        return a == b;
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzzsupport::setUp(argc, argv);
    return 0;
}

// The first byte picks the size of the outline's chunks, the rest is the list.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    LMPropertyListReader::setSplitReading({0, qsizetype(data[0] % 32) + 1, 2});
    const QByteArray bytes = fuzzsupport::bytes(data + 1, size - 1);
    const std::optional<QVariant> pieces = LMPropertyListReader::fromDataInPieces(bytes);
    if (!pieces)
        return 0;
    const std::optional<QVariant> whole
        = LMPropertyListReader::fromData(bytes, nullptr, LMPropertyListReader::Threads::Caller);
    if (!whole || !same(*pieces, *whole))
        std::abort();
    return 0;
}
