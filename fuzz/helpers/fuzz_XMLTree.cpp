#include "helpers/XMLTree.h"

#include <cstddef>
#include <cstdint>

namespace {
// Walks every node the way the readers do, so each accessor meets damaged input.
void walk(const XMLTreePtr &node, int depth)
{
    if (!node || depth > 64)
        return;
    node->name();
    node->type();
    node->attributes();
    node->description();
    node->descendentNamed(QStringLiteral("page"));
    node->childNamed(QStringLiteral("item"), QStringLiteral("id"), QStringLiteral("1"));
    for (const XMLTreePtr &child : node->children())
        walk(child, depth + 1);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    if (XMLTreePtr tree = XMLTree::treeWithData(bytes)) {
        walk(tree, 0);
        tree->xmlData();
    }
    return 0;
}
