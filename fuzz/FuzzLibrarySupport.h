#pragma once

// What the photo-library targets share: building a source's tree from a
// damaged library and asking every node what the sources list and the
// picture grid ask of it.

#include "images/LMImageNode.h"

#include <QVariantMap>

namespace fuzzsupport {

inline void walkNodes(const LMImageNode::Ptr &node, int depth = 0)
{
    if (!node || depth > 32)
        return;
    node->images();
    node->keyImage();
    for (const LMImageNode::Ptr &child : node->children())
        walkNodes(child, depth + 1);
}

template <typename Model>
void buildAndWalkLibrary(Model *model, const QVariantMap &library)
{
    model->resetCachedNodes();
    model->initData(library);
    for (const LMImageNode::Ptr &root : model->nodes())
        walkNodes(root);
    // A second build over the cached nodes, as on a library change.
    model->nodes();
    model->initData(QVariantMap());
}

} // namespace fuzzsupport
