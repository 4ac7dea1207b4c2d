/*
 * Reads the input as a property list, passes its dictionary to the photo and keyword lookups, then
 * builds and walks the iPhoto tree, on one model kept for all runs.
 */
#include "FuzzLibrarySupport.h"
#include "FuzzSupport.h"

#include "images/LMPropertyListReader.h"
#include "images/LMiPhotoModel.h"

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzzsupport::setUp(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static LMiPhotoModel *model = new LMiPhotoModel;
    const std::optional<QVariant> plist = LMPropertyListReader::fromData(fuzzsupport::bytes(data, size));
    if (!plist)
        return 0;
    const QVariantMap map = plist->toMap();
    LMiPhotoModel::photoDictionary(map);
    LMiPhotoModel::keywordsFromDictionary(map);
    fuzzsupport::buildAndWalkLibrary(model, map);
    return 0;
}
