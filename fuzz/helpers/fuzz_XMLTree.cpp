#include "helpers/XMLTree.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {
// Walks every node the way the readers do, so each accessor meets damaged
// input. The accessors that read a whole subtree (its text, a search below
// it) run once, on the top: at every node they made the walk quadratic in
// the depth, and a deep seed ran into the time limit.
void walk(const XMLTreePtr &top)
{
    top->description();
    top->descendentNamed(QStringLiteral("page"));
    std::vector<XMLTreePtr> pending{top};
    while (!pending.empty()) {
        const XMLTreePtr node = pending.back();
        pending.pop_back();
        node->name();
        node->attributes();
        if (node->type() != XMLTree::Element)
            node->description();
        node->childNamed(QStringLiteral("item"), QStringLiteral("id"), QStringLiteral("1"));
        for (const XMLTreePtr &child : node->children())
            pending.push_back(child);
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    if (XMLTreePtr tree = XMLTree::treeWithData(bytes)) {
        walk(tree);
        tree->xmlData();
    }
    return 0;
}
