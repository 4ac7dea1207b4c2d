/*
 * Reads the input as a property list and builds and walks the Aperture tree from it, on one model
 * kept for all runs.
 */
#include "FuzzLibrarySupport.h"
#include "FuzzSupport.h"

#include "images/LMApertureModel.h"
#include "images/LMPropertyListReader.h"

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzzsupport::setUp(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static LMApertureModel *model = new LMApertureModel;
    const std::optional<QVariant> plist = LMPropertyListReader::fromData(fuzzsupport::bytes(data, size));
    if (!plist)
        return 0;
    // A list whose top is no dictionary gives an empty map, which is still built.
    const QVariantMap map = plist->toMap();
    fuzzsupport::buildAndWalkLibrary(model, map);
    return 0;
}
