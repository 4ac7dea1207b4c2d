#include "FuzzSupport.h"

#include "images/LMPropertyListReader.h"
#include "images/LMiPhotoModel.h"

namespace {
// Visits what the sources list and the picture grid ask of each node.
void walk(const LMImageNode::Ptr &node, int depth)
{
    if (!node || depth > 32)
        return;
    node->images();
    node->keyImage();
    for (const LMImageNode::Ptr &child : node->children())
        walk(child, depth + 1);
}
} // namespace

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
    model->resetCachedNodes();
    model->initData(map);
    for (const LMImageNode::Ptr &root : model->nodes())
        walk(root, 0);
    // A second build over the cached nodes, as on a library change.
    model->nodes();
    model->initData(QVariantMap());
    return 0;
}
